// base/services/Url.h: the program's numbered web pages (help articles, account pages, news,
// the wiki) as addresses in the current language, and opening addresses in the browser.
// Any thread: the language is set once at start-up, the page table never changes.
#pragma once
#include <cstdint>

enum : int32_t {
    LANGUAGE_INVALID = -1,
    URL_LANGUAGE_COUNT = 11,
};

enum : uint32_t {
    URL_ID_NONE = 0,
    URL_ID_WIKI = 20,   // the wiki, and its search page
    URL_ID_COUNT = 52,
};

// Stores language when it is 0 to 10, else 0.
void UrlSetLanguage(int32_t language);
// LANGUAGE_INVALID until UrlSetLanguage runs.
int32_t UrlGetLanguage();

// The address of urlId (narrow, at most chars - 1 characters, always terminated). pageName is
// used by the wiki pages and must be empty for the kinds that take none.
void UrlBuild(uint32_t urlId, const char* pageName, uint32_t chars, char* buffer);
void UrlGet(uint32_t urlId, uint32_t chars, char* buffer);
// The wiki's search page for a non-empty text.
void UrlBuildSearch(const char16_t* searchText, uint32_t chars, char* buffer);

// Space becomes '+', [0-9A-Za-z_] stay, every other byte "%XX". A byte's piece is written whole
// or not at all. Returns dest.
char* UrlEscape(char* dest, const char* source, uint32_t destChars);
// 3 x the length of source + 1: room for any escaped form.
uint32_t UrlEscapeSize(const char* source);

// Opening with the shell's "open" verb; the shell's result (above 32 when it opened).
// The platform layer hands in its shell at start-up; without one nothing opens and 0 comes back.
using FUrlShellOpen = intptr_t (*)(const char16_t* address);
void UrlSetShellOpen(FUrlShellOpen proc);
// Whether addresses can be opened at all: a shell was handed in.
bool UrlCanOpen();
intptr_t UrlOpenId(uint32_t urlId);
intptr_t UrlOpenA(const char* address);
intptr_t UrlOpen(const char16_t* address);
