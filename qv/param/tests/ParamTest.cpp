/*
 * Checks the parameter store through its public getters and setters, feeding it text by
 * ParamParseText or a made-up process command line. The store is global and parses once, so the
 * fixture empties it around each test, and a test that parses several texts in turn must call
 * ParamReset between them. The cases cover each switch alone, flag signs, the parse-once rule, bad
 * input, string cutting and ids out of range.
 */
#include "qv/param/Param.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/OsPath.h"
#include "qv/param/ParamInt.h"

namespace {

// Resetting on both sides keeps a test from inheriting a parsed store and from leaving one to
// tests outside this fixture.
class Param : public testing::Test {
protected:
    void SetUp() override { ParamReset(); }
    void TearDown() override { ParamReset(); }
};

// Converts unit by unit, which is enough for the ASCII switch names it puts into failure traces.
std::string Narrow(const char16_t* text) {
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

}   // namespace

// Goes through all 27 flag switches first, then the string and value switches in a single text.
TEST_F(Param, EverySwitchFillsItsParameter) {
    struct Flag {
        const char16_t* name;
        uint32_t id;
    };
    const Flag flags[] = {
        {u"bmp", PARAM_FLAG_BMP},
        {u"diag", PARAM_FLAG_DIAG},
        {u"dsound", PARAM_FLAG_DSOUND},
        {u"dx8", PARAM_FLAG_DX8},
        {u"exit", PARAM_FLAG_EXIT},
        {u"fqdn", PARAM_FLAG_FQDN},
        {u"lodfull", PARAM_FLAG_LODFULL},
        {u"image", PARAM_FLAG_IMAGE},
        {u"mce", PARAM_FLAG_MCE},
        {u"mute", PARAM_FLAG_MUTE},
        {u"newauth", PARAM_FLAG_NEWAUTH},
        {u"oldauth", PARAM_FLAG_OLDAUTH},
        {u"oldfov", PARAM_FLAG_OLDFOV},
        {u"perf", PARAM_FLAG_PERF},
        {u"repair", PARAM_FLAG_REPAIR},
        {u"resetmap", PARAM_FLAG_RESETMAP},
        {u"nofqdn", PARAM_FLAG_NOFQDN},
        {u"noshaders", PARAM_FLAG_NOSHADERS},
        {u"nosound", PARAM_FLAG_NOSOUND},
        {u"noui", PARAM_FLAG_NOUI},
        {u"sndasio", PARAM_FLAG_SNDASIO},
        {u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
        {u"sndwinmm", PARAM_FLAG_SNDWINMM},
        {u"uninstall", PARAM_FLAG_UNINSTALL},
        {u"update", PARAM_FLAG_UPDATE},
        {u"windowed", PARAM_FLAG_WINDOWED},
        {u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
    };
    // Each flag alone, so that one switch cannot set another's parameter unnoticed.
    for (const Flag& flag : flags) {
        SCOPED_TRACE(Narrow(flag.name));
        // Without this the parse-once guard would make every pass after the first a no-op.
        ParamReset();
        ParamParseText((std::u16string(u"-") + flag.name).c_str());
        // Reads all 39 flag ids, those without a switch included, so a stray write to an unnamed
        // id also fails.
        for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAG_COUNT; ++id)
            EXPECT_EQ(ParamGetFlag(id), id == flag.id ? 1u : 0u) << "flag " << id;
    }

    ParamReset();
    // Mixes the accepted spellings: a value after a space, after = or after a colon, a quoted
    // value with a space in it, and a slash with upper-case letters. Having portal and portaldll
    // together also checks that the longer name wins.
    ParamParseText(
        u"-authsrv auth.example -character \"Mira Vell\" -email=a@b.c -map:7 "
        u"-password secret -portal portal.example -portaldll pd.dll -port 6112 "
        u"/FPS=60");
    struct String {
        uint32_t id;
        const char16_t* want;
    };
    // Ids 44, 46, 47 and 50 lie in the string range but have no switch, so they must stay empty.
    for (const String& s :
         {String{PARAM_STRING_AUTHSRV, u"auth.example"},
          String{PARAM_STRING_CHARACTER, u"Mira Vell"}, String{PARAM_STRING_EMAIL, u"a@b.c"},
          String{PARAM_STRING_MAP, u"7"}, String{PARAM_STRING_PASSWORD, u"secret"},
          String{PARAM_STRING_PORTAL, u"portal.example"}, String{PARAM_STRING_PORTALDLL, u"pd.dll"},
          String{44, u""}, String{46, u""}, String{47, u""}, String{50, u""}}) {
        EXPECT_EQ(std::u16string(ParamGetString(s.id)), s.want) << "string " << s.id;
    }
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_PORT), 6112u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 60u);
    // 52 and 54 are the value ids without a switch.
    EXPECT_EQ(ParamGetValue(52), 0u);
    EXPECT_EQ(ParamGetValue(54), 0u);
    // No string or value switch may have touched a flag.
    for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAG_FIRST + PARAM_FLAG_COUNT; ++id)
        EXPECT_EQ(ParamGetFlag(id), 0u) << "flag " << id;
}

// A trailing plus sets a flag and a trailing minus clears it. In the last argument winmm follows
// sndasio without its own snd, and both sound flags are still expected.
TEST_F(Param, FlagsTakeTheirSignAndRunTogether) {
    ParamParseText(u"-windowed+ -nosound- -mute -sndasiowinmm");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_NOSOUND), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_MUTE), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_SNDASIO), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_SNDWINMM), 1u);
}

// The flag set between the parses survives because the later calls return before the loop that
// writes the store. For the same reason the port stays 80, not 90.
TEST_F(Param, ParsesOnceAndKeepsWhatCodeSetsLater) {
    ParamParseText(u"-bmp -port=80");
    EXPECT_TRUE(ParamSetFlag(PARAM_FLAG_FQDN, 1));
    ParamParseText(u"-windowed -port=90");
    ParamParseCommandLine();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 1u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 0u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_FQDN), 1u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_PORT), 80u);
}

// The first argument is the program and must not be taken for a switch; "a b" must arrive as one
// string despite its space.
TEST_F(Param, ReadsTheProcessCommandLineWithoutTheProgram) {
    const char* argv[] = {"qv", "-bmp", "-email", "a b", "-fps=75"};
    OsSetCommandLineFromArgs(int(std::size(argv)), argv);
    ParamParseCommandLine();
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 1u);
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"a b");
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 75u);
    const char* none[] = {"qv"};
    // The command line belongs to the process, so it is put back to one without switches for
    // whatever test runs next.
    OsSetCommandLineFromArgs(1, none);
}

// The digits of 30x before the bad character still count as 30, while -windowed, behind the bad
// text, is never applied.
TEST_F(Param, BadArgumentKeepsWhatCameBefore) {
    // The parse stops at an argument it cannot place; nothing is reported at start-up.
    ParamParseText(u"-bmp -fps=30x -nosuch -windowed");
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_BMP), 1u);
    EXPECT_EQ(ParamGetValue(PARAM_VALUE_FPS), 30u);
    EXPECT_EQ(ParamGetFlag(PARAM_FLAG_WINDOWED), 0u);
}

// A buffer holds 260 units with its terminator, so 259 of the 300 remain. Parsing and
// ParamSetString are both checked since both must cut.
TEST_F(Param, StringsAreCutTo259Units) {
    std::u16string longName(300, u'n');
    ParamParseText((u"-character " + longName).c_str());
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_CHARACTER)), longName.substr(0, 259));
    EXPECT_TRUE(ParamSetString(PARAM_STRING_EMAIL, (longName + u"e").c_str()));
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), longName.substr(0, 259));
    // A shorter text over a full buffer must end at its own terminator and not show the old tail.
    EXPECT_TRUE(ParamSetString(PARAM_STRING_EMAIL, u"short"));
    EXPECT_EQ(std::u16string(ParamGetString(PARAM_STRING_EMAIL)), u"short");
}

// Tries both edges: 39 and 55 are one past the flag and value ranges and 51 one past the strings,
// while flag 38 read as a string gives 38 - 39, which wraps and must fail too. The patterns match
// the asserted expression, so rewording those conditions breaks this test.
TEST(ParamDeathTest, IdsOutsideTheirRangeAssert) {
    EXPECT_DEATH((void)ParamGetFlag(PARAM_STRING_FIRST), "flag - PARAM_FLAG_FIRST <");
    EXPECT_DEATH((void)ParamSetFlag(0xFFFFFFFF, 1), "flag - PARAM_FLAG_FIRST <");
    EXPECT_DEATH((void)ParamGetString(PARAM_FLAG_EXIT), "string - PARAM_STRING_FIRST <");
    EXPECT_DEATH((void)ParamSetString(PARAM_VALUE_FIRST, u"x"), "string - PARAM_STRING_FIRST <");
    EXPECT_DEATH((void)ParamGetValue(PARAM_COUNT), "value - PARAM_VALUE_FIRST <");
    EXPECT_DEATH((void)ParamGetValue(PARAM_STRING_FIRST), "value - PARAM_VALUE_FIRST <");
}
