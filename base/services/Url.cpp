// The page table pairs each id with a kind that says how its address is composed; the addresses
// themselves are this build's configuration.
#include "base/services/Url.h"

#include <atomic>
#include <iterator>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"

namespace {
// Composes web addresses from a table indexed by URL id and passes them to a registered opener.
// UrlBuild does the composing: the entry's kind picks the format, and the current language
// supplies a segment for some kinds. UrlGet, UrlOpenId and UrlBuildSearch all go through it, and
// the open calls end in UrlOpen, which runs the callback. The language and the callback are the
// only changing state, both atomic. UrlSetLanguage must run before an address that contains a
// language is built.
enum : uint32_t {
    URL_KIND_SITE,       // site address, the entry's path segment, the language
    URL_KIND_ACCOUNT,    // account site followed by the entry's path
    URL_KIND_NEWS,       // news address with the entry as article id, no page name
    URL_KIND_FIXED,      // the entry is the whole address
    URL_KIND_HELP,       // help-centre article in the language's locale
    URL_KIND_WIKI,       // wiki page: the page name, else the entry, else the main page
    URL_KIND_RECOVERY,   // the language's account-recovery help page
    URL_KIND_NEWS_ANY,   // news as above; a page name is ignored
};

struct UrlData {
    uint32_t type;
    const char* data;
};
}   // namespace

// Indexed by language number, so the order is fixed: 0 is "en", 2 is "fr", 10 is "ru". UrlBuild
// also tests for some of these numbers directly.
static const char* const s_languageAbbrev[] = {"en",  "kr",  "fr",  "de", "it", "es",
                                               "cht", "chs", "jpn", "pl", "ru"};
static_assert(std::size(s_languageAbbrev) == URL_LANGUAGE_COUNT);

// The base addresses end in a slash, so the formats in UrlBuild append the next part directly.
// s_recoveryPath starts with one instead, because it follows a locale.
static const char s_siteUrl[] = "https://www.quelvane.example/";
static const char s_accountUrl[] = "https://account.quelvane.example/";
static const char s_newsUrl[] = "https://www.quelvane.example/news/";
static const char s_helpUrl[] = "https://support.quelvane.example/hc/";
static const char s_wikiUrl[] = "https://wiki.quelvane.example/";
static const char s_recoveryPath[] = "/articles/account-recovery";

// The position is the URL id. The assertion below checks only the number of entries, so inserting
// or reordering would silently give ids the wrong page. Entries without data use an empty string,
// not null, since UrlBuild looks at the first character.
static const UrlData s_urls[] = {
    {URL_KIND_FIXED, ""},                                    // URL_ID_NONE
    {URL_KIND_HELP, "getting-started"},                      // 1
    {URL_KIND_HELP, "system-requirements"},                  // 2
    {URL_KIND_WIKI, ""},                                     // 3 wiki main page
    {URL_KIND_SITE, "download"},                             // 4
    {URL_KIND_WIKI, "Game_Updates"},                         // 5
    {URL_KIND_HELP, "connection-problems"},                  // 6
    {URL_KIND_HELP, "graphics-problems"},                    // 7
    {URL_KIND_HELP, "sound-problems"},                       // 8
    {URL_KIND_HELP, "install-problems"},                     // 9
    {URL_KIND_FIXED, "https://support.quelvane.example/"},   // 10 support home
    {URL_KIND_ACCOUNT, "manage"},                            // 11
    {URL_KIND_FIXED, "https://account.quelvane.example/create"},
    {URL_KIND_HELP, "account-security"},   // 13
    {URL_KIND_HELP, "billing"},            // 14
    {URL_KIND_FIXED, "https://account.quelvane.example/password"},
    {URL_KIND_HELP, "reporting-players"},   // 16
    {URL_KIND_FIXED, "https://www.quelvane.example/terms"},
    {URL_KIND_RECOVERY, ""},        // 18
    {URL_KIND_WIKI, "Controls"},    // 19
    {URL_KIND_WIKI, "Main_Page"},   // 20 URL_ID_WIKI
    {URL_KIND_NEWS, "1001"},        // 21
    {URL_KIND_NEWS, "1002"},
    {URL_KIND_NEWS, "1003"},
    {URL_KIND_NEWS, "1004"},
    {URL_KIND_NEWS, "1005"},                                    // 25
    {URL_KIND_FIXED, "https://www.quelvane.example/privacy"},   // 26
    {URL_KIND_FIXED, "https://www.quelvane.example/rules"},
    {URL_KIND_FIXED, "https://www.quelvane.example/forums"},
    {URL_KIND_FIXED, "https://www.quelvane.example/store"},
    {URL_KIND_FIXED, "https://www.quelvane.example/events"},   // 30
    {URL_KIND_FIXED, "https://www.quelvane.example/media"},
    {URL_KIND_FIXED, "https://www.quelvane.example/community"},
    {URL_KIND_FIXED, "https://www.quelvane.example/tournaments"},
    {URL_KIND_FIXED, "https://www.quelvane.example/ladder"},
    {URL_KIND_FIXED, "https://www.quelvane.example/guilds"},   // 35
    {URL_KIND_FIXED, "https://www.quelvane.example/credits"},
    {URL_KIND_FIXED, "https://www.quelvane.example/licence"},
    {URL_KIND_FIXED, "https://www.quelvane.example/contact"},   // 38
    {URL_KIND_HELP, "parental-controls"},                       // 39
    {URL_KIND_NEWS_ANY, "2001"},                                // 40
    {URL_KIND_NEWS_ANY, "2002"},
    {URL_KIND_NEWS_ANY, "2003"},
    {URL_KIND_NEWS_ANY, "2004"},
    {URL_KIND_NEWS_ANY, "2005"},
    {URL_KIND_NEWS_ANY, "2006"},   // 45
    {URL_KIND_NEWS_ANY, "2007"},
    {URL_KIND_NEWS_ANY, "2008"},                               // 47
    {URL_KIND_FIXED, "https://www.quelvane.example/status"},   // 48
    {URL_KIND_NEWS_ANY, "2009"},                               // 49
    {URL_KIND_NEWS_ANY, "2010"},
    {URL_KIND_NEWS_ANY, "2011"},   // 51
};
static_assert(std::size(s_urls) == URL_ID_COUNT);

// Holds LANGUAGE_INVALID until UrlSetLanguage is first called, which lets UrlLanguageAbbrev catch
// an address built too early.
static std::atomic<int32_t> s_language{LANGUAGE_INVALID};
static std::atomic<FUrlShellOpen> s_shellOpen{nullptr};

void UrlSetLanguage(int32_t language) {
    // Numbers outside the table fall back to 0, English: both -1 and 11 do. What is stored here is
    // therefore always a valid index into s_languageAbbrev.
    s_language.store(language >= 0 && language < URL_LANGUAGE_COUNT ? language : 0);
}

int32_t UrlGetLanguage() {
    return s_language.load();
}

static const char* UrlLanguageAbbrev() {
    // Loads once, so the checks and the lookup use the same number even if another thread changes
    // the language in between.
    int32_t language = s_language.load();
    ASSERT(LANGUAGE_INVALID != language);
    // The cast turns a negative number into a huge one, so a single comparison covers both ends of
    // the range.
    ASSERT((unsigned)language < std::size(s_languageAbbrev));
    return s_languageAbbrev[language];
}

// pageName must not be null but may be empty. The wiki kind alone puts it into the address; the
// news, fixed and help kinds assert that it is empty, and the others ignore it. chars is the full
// size of the buffer.
void UrlBuild(uint32_t urlId, const char* pageName, uint32_t chars, char* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < std::size(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
        case URL_KIND_SITE:
            // Without a path segment the format must drop its slash too, or the address would have
            // two in a row. With "download" in French the part after the site is "download/fr".
            if (urlData.data[0])
                StrPrintfA(buffer, chars, "%s%s/%s", s_siteUrl, urlData.data, UrlLanguageAbbrev());
            else
                StrPrintfA(buffer, chars, "%s%s", s_siteUrl, UrlLanguageAbbrev());
            break;
        case URL_KIND_ACCOUNT:
            StrPrintfA(buffer, chars, "%s%s", s_accountUrl, urlData.data);
            break;
        case URL_KIND_NEWS:
        case URL_KIND_NEWS_ANY:
            // The two news kinds build the same address and differ only in this check.
            if (urlData.type == URL_KIND_NEWS)
                ASSERT(!pageName[0]);
            StrPrintfA(buffer, chars, "%s?id=%s&lang=%s", s_newsUrl, urlData.data,
                       UrlLanguageAbbrev());
            break;
        case URL_KIND_FIXED:
            ASSERT(!pageName[0]);
            StrCopyA(buffer, urlData.data, chars);
            break;
        case URL_KIND_HELP: {
            ASSERT(!pageName[0]);
            const char* abbrev = UrlLanguageAbbrev();
            // The help centre's name for English differs from the abbreviation "en". The other
            // languages use theirs unchanged, such as "de".
            const char* locale = s_language.load() == 0 ? "en-us" : abbrev;
            StrPrintfA(buffer, chars, "%s%s/articles/%s", s_helpUrl, locale, urlData.data);
            break;
        }
        case URL_KIND_WIKI: {
            // The name goes directly behind the wiki's base address, so it may also be a query:
            // UrlBuildSearch passes "?search=..." here.
            const char* page = pageName[0]       ? pageName
                               : urlData.data[0] ? urlData.data
                                                 : "Main_Page";
            StrPrintfA(buffer, chars, "%s%s", s_wikiUrl, page);
            break;
        }
        case URL_KIND_RECOVERY: {
            const char* abbrev = UrlLanguageAbbrev();
            int32_t language = s_language.load();
            // These are French, German, Italian, Spanish and Japanese. The rest get the English
            // page: language 8 gives "jpn" before the path, language 1 gives "en-us".
            bool own =
                language == 2 || language == 3 || language == 4 || language == 5 || language == 8;
            StrPrintfA(buffer, chars, "%s%s%s", s_helpUrl, own ? abbrev : "en-us", s_recoveryPath);
            break;
        }
        default:
            ASSERT_NO_CASE(urlData.type);
    }
}

void UrlGet(uint32_t urlId, uint32_t chars, char* buffer) {
    // The empty page name satisfies the kinds that assert on it and makes a wiki entry fall back
    // to its own page.
    UrlBuild(urlId, "", chars, buffer);
}

// Converts to UTF-8 first, because UrlEscape works on bytes. "a b" becomes "a+b" and reaches
// UrlBuild as "?search=a+b".
void UrlBuildSearch(const char16_t* searchText, uint32_t chars, char* buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(searchText));
    StrToUtf8(utf8.Ptr(), searchText, utf8.Count());
    TArray<char> escaped;
    // Sized for the worst case, so UrlEscape never has to stop early here.
    escaped.SetCount(UrlEscapeSize(utf8.Ptr()));
    UrlEscape(escaped.Ptr(), utf8.Ptr(), escaped.Count());
    char pageName[256];
    StrPrintfA(pageName, sizeof(pageName), "?search=%s", escaped.Ptr());
    UrlBuild(URL_ID_WIKI, pageName, chars, buffer);
}

// Writes as much of the escaped source as fits and always ends it with a terminator, so destChars
// must be at least 1. Digits, ASCII letters and '_' stay as they are, a space becomes '+', and
// other bytes become '%' with two hex digits: '&' (0x26) gives "%26".
char* UrlEscape(char* dest, const char* source, uint32_t destChars) {
    ASSERT(destChars);
    ASSERT(dest);
    ASSERT(source);
    uint32_t used = 0;
    for (; *source; ++source) {
        // Plain char may be signed. Unsigned, bytes from 0x80 up compare and shift as positive
        // numbers.
        uint8_t byte = uint8_t(*source);
        char piece[3];
        uint32_t pieceChars = 1;
        if (byte == ' ') {
            piece[0] = '+';
        } else if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                   (byte >= 'a' && byte <= 'z') || byte == '_') {
            piece[0] = char(byte);
        } else {
            piece[0] = '%';
            piece[1] = char(StrHexDigit(byte >> 4));
            piece[2] = char(StrHexDigit(byte));
            pieceChars = 3;
        }
        // One place is kept for the terminator, and a piece goes in whole or not at all. For "a&"
        // in 4 characters, 'a' leaves 4 - 1 - 1 = 2 places, too few for "%26", so the result is
        // "a"; 5 characters hold it all.
        if (destChars - 1 - used < pieceChars)
            break;
        for (uint32_t i = 0; i < pieceChars; ++i)
            dest[used++] = piece[i];
    }
    dest[used] = 0;
    return dest;
}

uint32_t UrlEscapeSize(const char* source) {
    ASSERT(source);
    // Three characters for each byte plus the terminator: "&&" needs 7.
    return 3 * StrLenA(source) + 1;
}

void UrlSetShellOpen(FUrlShellOpen proc) {
    // Passing null removes the opener, after which UrlCanOpen returns false and UrlOpen returns 0.
    s_shellOpen.store(proc);
}

bool UrlCanOpen() {
    return s_shellOpen.load() != nullptr;
}

intptr_t UrlOpenId(uint32_t urlId) {
    char url[256];
    UrlGet(urlId, sizeof(url), url);
    ASSERT(url[0]);
    return UrlOpenA(url);
}

intptr_t UrlOpenA(const char* address) {
    ASSERT(address);
    TArray<char16_t> wide;
    wide.SetCount(StrLenA(address) + 1);
    StrPrintf(wide.Ptr(), wide.Count(), u"%S", address);
    return UrlOpen(wide.Ptr());
}

intptr_t UrlOpen(const char16_t* address) {
    ASSERT(address);
    // Loads the pointer once, so the one tested is the one called even if it is replaced
    // meanwhile. Without an opener the result is 0; otherwise it is whatever the callback returns.
    FUrlShellOpen proc = s_shellOpen.load();
    return proc ? proc(address) : 0;
}
