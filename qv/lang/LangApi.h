// qv/lang/LangApi.h: the text languages the client knows, their menu order, the user's system
// language as the fallback, and the text ids of their names. Any thread; the menu order is built
// once from the system language and read-only afterwards.
#pragma once
#include <cstdint>

// Language ids, as the string files and OsGetUserLanguage number them.
enum : uint32_t {
    LANG_ENGLISH = 0,
    LANG_KOREAN = 1,
    LANG_FRENCH = 2,
    LANG_GERMAN = 3,
    LANG_ITALIAN = 4,
    LANG_SPANISH = 5,
    LANG_CHINESE_TRADITIONAL = 6,
    LANG_CHINESE_SIMPLIFIED = 7,
    LANG_JAPANESE = 8,
    LANG_POLISH = 9,
    LANG_RUSSIAN = 10,
    LANG_EXTRA = 17,
    LANG_COUNT = 12,   // ids in the menu order
};

// LANG_COUNT.
uint32_t LangGetCount();
// The index-th language of the menu order: the user's system language first when it is one of
// ours (else English), then the others in id order. index < LANG_COUNT (asserted).
uint32_t LangEnum(uint32_t index);
// Builds the menu order again from the current system language. The initialiser sequence calls
// it before any other thread exists; without that the first LangEnum builds it.
void LangEnumBuild();

// 1 when the language has spoken dialogue: below 6 or 7.
uint32_t LangIsValid(uint32_t language);
// 1 when the texts exist in the language: any but 7.
uint32_t LangIsSupported(uint32_t language);
// language when it is valid, else the user's language when that is valid, else English (0).
uint32_t LangGetDefault(uint32_t language);

// The string ids of a language's name and of its second (native) name; the no-text id 100298
// for an id that is not ours.
uint32_t LangGetNameTextId(uint32_t language);
uint32_t LangGetNameTextId2(uint32_t language);
