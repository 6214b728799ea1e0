/*
 * Checks the addresses the URL service composes from an id, a page name and the current language,
 * then its searches, its escaping and the hand-over of an address to a shell function. Language
 * and shell outlive a single test, so the fixture resets both after each of its tests. The host
 * name formatter is checked at the end from a table of its own. Misuse is covered by death tests,
 * which look for part of the failed condition in the output.
 */
#include "base/services/Url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/DnsName.h"

namespace {
// A test may lower chars to provoke a cut, but must not pass more than the 256 bytes of the
// buffer.
std::string Get(uint32_t urlId, const char* pageName = "", uint32_t chars = 256) {
    char buffer[256];
    UrlBuild(urlId, pageName, chars, buffer);
    return buffer;
}

std::u16string s_opened;
// Keeps a copy of the address for the test to compare, and answers 42 so that the test can
// recognise the shell's own result when it comes back from the open calls.
intptr_t RecordOpen(const char16_t* address) {
    s_opened = address;
    return 42;
}

// The language is process-wide: each test sets the one it needs and leaves English behind.
class UrlTest : public testing::Test {
protected:
    void TearDown() override {
        UrlSetLanguage(0);
        // Without this a later test would start with a shell in place, and OpeningGoesToTheShell
        // expects none at its start.
        UrlSetShellOpen(nullptr);
    }
};
}   // namespace

TEST_F(UrlTest, LanguageOutsideTheTableSelectsEnglish) {
    struct Case {
        int32_t set, want;
    };
    // The order matters: 11 follows an accepted 3 and -3 follows an accepted 10, so a result of 0
    // shows that a value outside the table resets the language instead of keeping the previous
    // one.
    for (const Case& c : {Case{3, 3}, Case{11, 0}, Case{10, 10}, Case{-3, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.set);
        UrlSetLanguage(c.set);
        EXPECT_EQ(UrlGetLanguage(), c.want);
    }
}

TEST_F(UrlTest, EachKindComposesItsAddress) {
    struct Case {
        int32_t language;
        uint32_t id;
        const char* page;
        const char* want;
    };
    // The page name counts only for some ids: id 5 falls back to Game_Updates when it is empty,
    // while id 40 drops the name it is given. For id 18, languages 1 and 10 fall back to the en-us
    // article, and 8 has its own.
    const Case cases[] = {
        {0, 1, "", "https://support.quelvane.example/hc/en-us/articles/getting-started"},
        {2, 1, "", "https://support.quelvane.example/hc/fr/articles/getting-started"},
        {6, 39, "", "https://support.quelvane.example/hc/cht/articles/parental-controls"},
        {3, 4, "", "https://www.quelvane.example/download/de"},
        {3, 11, "", "https://account.quelvane.example/manage"},
        {9, 21, "", "https://www.quelvane.example/news/?id=1001&lang=pl"},
        {9, 40, "ignored", "https://www.quelvane.example/news/?id=2001&lang=pl"},
        {0, 10, "", "https://support.quelvane.example/"},
        {0, 3, "", "https://wiki.quelvane.example/Main_Page"},
        {0, 5, "", "https://wiki.quelvane.example/Game_Updates"},
        {0, 5, "Game_link:Quest_7", "https://wiki.quelvane.example/Game_link:Quest_7"},
        {8, 18, "", "https://support.quelvane.example/hc/jpn/articles/account-recovery"},
        {1, 18, "", "https://support.quelvane.example/hc/en-us/articles/account-recovery"},
        {10, 18, "", "https://support.quelvane.example/hc/en-us/articles/account-recovery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        UrlSetLanguage(c.language);
        EXPECT_EQ(Get(c.id, c.page), c.want);
    }
    // Every id builds a non-empty address with an empty page name.
    for (uint32_t id = 1; id < URL_ID_COUNT; ++id)
        EXPECT_FALSE(Get(id).empty()) << id;
    EXPECT_EQ(Get(10, "", 9), "https://");   // cut to chars - 1, terminated
}

TEST_F(UrlTest, SearchAndEscapeUseWholePieces) {
    char buffer[256];
    UrlBuildSearch(u"a b_c!", sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "https://wiki.quelvane.example/?search=a+b_c%21");
    UrlBuildSearch(u"\u00e9", sizeof(buffer), buffer);   // UTF-8 bytes, each escaped
    EXPECT_STREQ(buffer, "https://wiki.quelvane.example/?search=%C3%A9");

    // The size leaves room for three characters per source character and the terminator: 3 * 3 + 1
    // = 10, although "ab!" itself escapes to only five characters.
    EXPECT_EQ(UrlEscapeSize("ab!"), 10u);
    struct Case {
        const char* source;
        uint32_t chars;
        const char* want;
    };
    // An escape is written whole or not at all. With 4 chars there is room for three characters,
    // so after "a" the "%21" no longer fits and the output ends; with 5 it fits exactly and "b" is
    // left off.
    for (const Case& c : {Case{"a!b", 16, "a%21b"}, Case{"a!b", 4, "a"}, Case{"a!b", 5, "a%21"},
                          Case{"x y", 1, ""}, Case{"\x7f~", 16, "%7F%7E"}}) {
        SCOPED_TRACE(c.want);
        char dest[16];
        EXPECT_EQ(UrlEscape(dest, c.source, c.chars), dest);
        EXPECT_STREQ(dest, c.want);
    }
}

TEST_F(UrlTest, OpeningGoesToTheShell) {
    EXPECT_FALSE(UrlCanOpen());
    EXPECT_EQ(UrlOpenId(10), 0);   // no shell handed in: nothing opens
    UrlSetShellOpen(RecordOpen);
    EXPECT_TRUE(UrlCanOpen());
    EXPECT_EQ(UrlOpenId(10), 42);
    EXPECT_EQ(s_opened, u"https://support.quelvane.example/");
    EXPECT_EQ(UrlOpenA("https://x.example/"), 42);
    EXPECT_EQ(s_opened, u"https://x.example/");
}

TEST(UrlDeathTest, MisuseIsAnInvariantViolation) {
    // In this style the child process runs the test again from its start, so the setup before a
    // death check is repeated there.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    char buffer[64];
    UrlSetLanguage(0);
    EXPECT_DEATH(UrlGet(URL_ID_NONE, sizeof(buffer), buffer), "urlId != URL_ID_NONE");
    EXPECT_DEATH(UrlGet(URL_ID_COUNT, sizeof(buffer), buffer), "urlId < ");
    // Id 21 dies on a page name, unlike id 40 above, which ignores it. The expected text is a
    // regular expression, hence the escaped brackets.
    EXPECT_DEATH(UrlBuild(21, "page", sizeof(buffer), buffer), "!pageName\\[0\\]");
    EXPECT_DEATH(UrlBuildSearch(u"", sizeof(buffer), buffer), "searchText\\[0\\]");
    EXPECT_DEATH(UrlGet(10, 0, buffer), "chars > 0");
}

TEST(DnsName, FormatsPrefixIndexNumberAndBase) {
    struct Case {
        uint32_t base, index, number, flags;
        std::u16string want;
    };
    // Flags of 1 add the closing dot; 3 also shows a number of 1, which is otherwise left out,
    // while 7 appears with no flags set.
    const Case cases[] = {
        {0, 3, 1, 0, u"File3.quelvane.test"},        {0, 3, 1, 3, u"File3.1.quelvane.test."},
        {0, 3, 1, 1, u"File3.quelvane.test."},       {1, 12, 7, 0, u"File12.7.quelvane-beta.test"},
        {0, 1, 12345, 0, u"File1.12.quelvane.test"},   // the number part keeps two digits
    };
    for (const Case& c : cases) {
        char16_t dest[128];
        uint32_t written = DnsNameFormat(c.base, u"File", c.index, c.number, 128, dest, c.flags);
        EXPECT_EQ(std::u16string(dest), c.want);
        EXPECT_EQ(written, c.want.size());
    }
    // Room for five characters and the terminator: the name is cut after "Auth1", and the result
    // counts what was written, not the full length.
    char16_t small[6];
    EXPECT_EQ(DnsNameFormat(0, u"Auth", 1, 1, 6, small, 0), 5u);
    EXPECT_EQ(std::u16string(small), u"Auth1");
    EXPECT_STREQ(DnsNameGetBase(1), "quelvane-beta.test");
}

TEST(DnsNameDeathTest, BaseOutsideTheTableIsAnInvariantViolation) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    char16_t dest[64];
    EXPECT_DEATH((void)DnsNameFormat(2, u"Auth", 1, 1, 64, dest, 0), "dnsBase");
}
