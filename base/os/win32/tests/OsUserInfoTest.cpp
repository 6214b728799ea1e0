/*
 * Checks what the system queries report about the user and machine: language, country, DirectX
 * level, names, GUIDs, drives and file access. The language tests cover two steps, the mapping
 * from a language id and the choice of locale from the environment variables. Outputs are often
 * preset to a wrong value, so that a query with nothing to report must still clear them.
 */
#include "base/os/win32/OsSystemInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// The user's locale comes from the environment; each test leaves it as it found it.
class OsUserLocale : public testing::Test {
protected:
    void SetUp() override {
        const char* all = getenv("LC_ALL");
        const char* lang = getenv("LANG");
        // Copied at once, because a later setenv or unsetenv may invalidate the pointers getenv
        // returned.
        m_all = all ? std::string(all) : std::string();
        m_lang = lang ? std::string(lang) : std::string();
        // Kept apart from the text, since a variable set to an empty string must not come back as
        // unset, or the other way round.
        m_hadAll = all != nullptr;
        m_hadLang = lang != nullptr;
    }
    void TearDown() override {
        Restore("LC_ALL", m_hadAll, m_all);
        Restore("LANG", m_hadLang, m_lang);
    }
    // Also serves the locale test as its setter: had = false removes the variable, whatever the
    // value.
    static void Restore(const char* name, bool had, const std::string& value) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    std::string m_all, m_lang;
    bool m_hadAll = false, m_hadLang = false;
};

// The id holds the primary language in its low 10 bits and the region above them, so 4 with region
// 2 is 4 + 2048 = 2052. The region decides for Chinese: 1, 3 and 5 give traditional, 2 and 4
// simplified, and others fall back to English, as unlisted languages do.
TEST(OsLanguageFromLangId, MapsPrimaryLanguageAndChineseRegion) {
    struct Case {
        uint32_t primary, sub, want;
    };
    const Case cases[] = {
        {9, 1, OS_LANGUAGE_ENGLISH},
        {3, 1, OS_LANGUAGE_SPANISH},
        {10, 2, OS_LANGUAGE_SPANISH},
        {45, 1, OS_LANGUAGE_SPANISH},
        {86, 1, OS_LANGUAGE_SPANISH},
        {7, 1, OS_LANGUAGE_GERMAN},
        {12, 1, OS_LANGUAGE_FRENCH},
        {16, 1, OS_LANGUAGE_ITALIAN},
        {17, 1, OS_LANGUAGE_JAPANESE},
        {18, 1, OS_LANGUAGE_KOREAN},
        {21, 1, OS_LANGUAGE_POLISH},
        {25, 1, OS_LANGUAGE_RUSSIAN},
        {4, 1, OS_LANGUAGE_CHINESE_TRADITIONAL},
        {4, 3, OS_LANGUAGE_CHINESE_TRADITIONAL},
        {4, 5, OS_LANGUAGE_CHINESE_TRADITIONAL},
        {4, 2, OS_LANGUAGE_CHINESE_SIMPLIFIED},
        {4, 4, OS_LANGUAGE_CHINESE_SIMPLIFIED},
        {4, 6, OS_LANGUAGE_ENGLISH},
        {4, 0, OS_LANGUAGE_ENGLISH},
        {5, 1, OS_LANGUAGE_ENGLISH},   // Czech: no texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.sub);
        EXPECT_EQ(OsLanguageFromLangId(c.primary | c.sub << 10), c.want);
    }
}

TEST_F(OsUserLocale, LanguageAndCountryFollowTheLocale) {
    struct Case {
        const char* all;
        const char* lang;
        uint32_t language;
        int32_t country;
    };
    // A null pointer stands for an unset variable. Encoding and modifier suffixes such as ".UTF-8"
    // and "@valencia" don't affect the result. In these rows the country is 0 for Canada and for
    // "C", 1 for Korea and -1 elsewhere; an unreadable locale gives English but still -1.
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, OS_LANGUAGE_GERMAN, -1},
        {"zh_TW.UTF-8", nullptr, OS_LANGUAGE_CHINESE_TRADITIONAL, -1},
        {"zh_CN", nullptr, OS_LANGUAGE_CHINESE_SIMPLIFIED, -1},
        {"ko_KR.EUC-KR", nullptr, OS_LANGUAGE_KOREAN, 1},
        {"en_CA", nullptr, OS_LANGUAGE_ENGLISH, 0},
        {"ca_ES@valencia", nullptr, OS_LANGUAGE_SPANISH, -1},
        {"C", "fr_FR", OS_LANGUAGE_ENGLISH, 0},   // LC_ALL wins; "C" is US English
        {nullptr, "ru_RU.UTF-8", OS_LANGUAGE_RUSSIAN, -1},
        {"", "pl_PL", OS_LANGUAGE_POLISH, -1},   // an empty LC_ALL is unset
        {"garbage!", nullptr, OS_LANGUAGE_ENGLISH, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-"));
        Restore("LC_ALL", c.all != nullptr, c.all ? c.all : "");
        Restore("LANG", c.lang != nullptr, c.lang ? c.lang : "");
        // The rows run in one process, so the locale has to be read afresh on each call; a cached
        // answer would fail from the second row on.
        EXPECT_EQ(OsGetUserLanguage(), c.language);
        EXPECT_EQ(OsGetUserCountry(), c.country);
    }
    EXPECT_EQ(OsGetCodePageId(), 1u);   // narrow text is always code page 1252
}

TEST(OsFileVersion, DirectXLevelFromLibraryVersions) {
    auto v = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return std::array<uint32_t, 2>{a << 16 | b, c << 16 | d};
    };
    const std::array<uint32_t, 2> none = {0, 0};
    struct Case {
        std::array<uint32_t, 2> d3d9, d3d8, ddraw;
        uint16_t want;
    };
    // The first library that qualifies decides, in the order d3d9, d3d8, ddraw. The d3d8 rows step
    // over the limits: under 4.8.1 a last part of 901 gives 0x8161, 900 and 881 give 0x8120, and
    // 880 is too old, so ddraw decides with 0x8020.
    const Case cases[] = {
        {v(5, 3, 2600, 1), v(4, 8, 1, 901), none, 0x9020},
        {none, v(4, 8, 1, 901), none, 0x8161},
        {none, v(4, 8, 1, 900), none, 0x8120},
        {none, v(4, 8, 1, 881), none, 0x8120},
        {none, v(4, 8, 1, 880), v(4, 8, 0, 400), 0x8020},
        {none, v(5, 1, 2600, 901), none, 0x8161},
        {none, v(5, 0, 9999, 9999), none, 0},           // major 5 below 5.1
        {none, v(6, 0, 0, 0), v(5, 1, 2258, 399), 0},   // another major counts for nothing
        {none, v(4, 9, 0, 0), none, 0x8161},            // a higher minor passes whatever c.d
        {none, none, none, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OsGetDirectXLevel(c.d3d9.data(), c.d3d8.data(), c.ddraw.data()), c.want)
            << std::hex << c.d3d8[0] << "." << c.d3d8[1];
    }
    // Preset to 1, so the call has to store zeros when it finds no version.
    uint32_t version[2] = {1, 1};
    OsGetFileVersion("d3d9.dll", version);   // no file carries a version resource here
    EXPECT_EQ(version[0], 0u);
    EXPECT_EQ(version[1], 0u);
}

TEST(OsSystemQueries, NamesAreCutAndTerminatedAndGuidsAreNew) {
    char16_t name[64];
    OsGetComputerName(64, name);
    EXPECT_NE(name[0], 0);
    // The size includes the terminator: of 3 places two hold characters and the last must be 0,
    // with no x left in it.
    char16_t shortName[3] = {u'x', u'x', u'x'};
    OsGetComputerName(3, shortName);
    EXPECT_EQ(shortName[2], 0);
    OsGetUserName(64, name);
    EXPECT_NE(name[0], 0);
    // One place has room for the terminator alone.
    OsGetUserName(1, shortName);
    EXPECT_EQ(shortName[0], 0);

    uint8_t a[16], b[16];
    ASSERT_EQ(OsCreateGuid(a), 1);
    ASSERT_EQ(OsCreateGuid(b), 1);
    EXPECT_NE(memcmp(a, b, 16), 0);
    EXPECT_EQ(a[7] >> 4, 4);        // version 4 (random)
    EXPECT_EQ(a[8] & 0xC0, 0x80);   // the standard variant

    // Preset to 1: a query that returns 0 must still clear its output.
    uint32_t isDvd = 1, isModem = 1;
    EXPECT_EQ(OsHasDvdDrive(&isDvd), 0);   // no device-setup or internet library here
    EXPECT_EQ(OsIsModemConnection(&isModem), 0);
    EXPECT_EQ(isDvd, 0u);
    EXPECT_EQ(isModem, 0u);
}

TEST(OsFileSetOpenAccess, GivesEveryoneReadAndWrite) {
    namespace fs = std::filesystem;
    // The random part keeps test runs at the same time from sharing a file.
    std::string name = "qv-open-access-" + std::to_string(std::random_device{}());
    fs::path file = fs::temp_directory_path() / name;
    // The temporary stream is closed at the end of this statement, so the file exists with its
    // content before its permissions change.
    std::ofstream(file) << "x";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The function takes a Windows path, with drive Z: standing for the root: "/tmp/x" is passed
    // as "Z:\tmp\x".
    std::u16string path = u"Z:";
    for (char ch : file.string())
        path += ch == '/' ? u'\\' : char16_t(ch);
    OsFileSetOpenAccess(path.c_str());
    fs::perms want = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                     fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, want);
    fs::remove(file);
    OsFileSetOpenAccess(u"Z:\\no\\such\\file");   // nothing to do, nothing reported
}
