/*
 * Drives the command line parser through its handle interface. Each test builds a parser from a
 * table of switches and positionals, parses a UTF-16 command line, then reads values back by id
 * and compares the errors that the callback collected. The fixture owns the table, the parser and
 * the error list. Errors are cleared at each parse, but values stay with the parser, so a test
 * that needs defaults creates a new one. A derived fixture adds argument files on disk, and the
 * last test covers misuse that asserts.
 */
#include "base/rtl/CmdParse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    ID_SOUND = 1,
    ID_PORT,
    ID_A,
    ID_B,
    ID_EMAIL,
    ID_COUNT_INT,
    ID_SCALE,
    ID_FIRST,
    ID_SECOND,
    ID_OPTIONAL
};

// One call of the error procedure. Missing texts are stored as empty strings, so an expected u""
// matches both a null and an empty text.
struct Reported {
    uint32_t code;
    std::u16string message, text1, text2;
    bool operator==(const Reported&) const = default;
};

// GoogleTest finds this by argument lookup when a comparison fails. Each UTF-16 unit is cut to one
// char, so only ASCII text prints faithfully.
void PrintTo(const Reported& r, std::ostream* os) {
    auto narrow = [](const std::u16string& s) { return std::string(s.begin(), s.end()); };
    *os << "{" << r.code << ", \"" << narrow(r.message) << "\", \"" << narrow(r.text1) << "\", \""
        << narrow(r.text2) << "\"}";
}

// One parser over a table; records what the error procedure receives.
class CmdParse : public testing::Test {
protected:
    void TearDown() override { Release(); }

    void Create(std::vector<CmdArgDef> defs) {
        // The old parser goes before its table is replaced, so it never outlives the definitions
        // it was created from.
        Release();
        m_defs = std::move(defs);
        // Points into the member vector, which must stay unchanged while this parser is in use.
        m_parser = CmdParserCreate(m_defs.data(), uint32_t(m_defs.size()));
    }
    // Clears the handle so that a second call, such as TearDown after a test that never created a
    // parser, does nothing.
    void Release() {
        if (m_parser)
            HandleRelease(m_parser);
        m_parser = nullptr;
    }
    // Returns the parser's own result, 1 for success. Passing this as user data lets the static
    // OnError reach the fixture; an extra procedure receives the same pointer.
    int Parse(const char16_t* text, FCmdExtraArg extra = nullptr) {
        m_errors.clear();
        return CmdParserParse(m_parser, extra, &CmdParse::OnError, text, this);
    }
    uintptr_t Value(uint32_t id) { return CmdParserGetValue(m_parser, id); }
    std::u16string String(uint32_t id) { return CmdParserGetString(m_parser, id); }

    static void OnError(const char16_t* message, uint32_t code, const char16_t* text1,
                        const char16_t* text2, void* userData) {
        static_cast<CmdParse*>(userData)->m_errors.push_back(
            {code, message, text1 ? text1 : u"", text2 ? text2 : u""});
    }

    std::vector<CmdArgDef> m_defs;
    HCmdParser m_parser = nullptr;
    std::vector<Reported> m_errors;
};

const std::vector<CmdArgDef> SWITCHES = {
    {CMD_TYPE_FLAG, u"sound", ID_SOUND},   {CMD_TYPE_UINT, u"port", ID_PORT},
    {CMD_TYPE_FLAG, u"a", ID_A},           {CMD_TYPE_FLAG, u"b", ID_B},
    {CMD_TYPE_STRING, u"email", ID_EMAIL}, {CMD_TYPE_INT, u"count", ID_COUNT_INT},
    {CMD_TYPE_FLOAT, u"scale", ID_SCALE},
};

}   // namespace

TEST_F(CmdParse, FlagsTakePlusMinusOrToggleTheirDefault) {
    struct Case {
        const char16_t* text;
        uint32_t extraFlags;
        uintptr_t want;
    };
    // A bare switch inverts the default, so with CMD_FLAG_DEFAULT_ON "-sound" gives 0 and an empty
    // line gives 1. An explicit plus or minus sets the value whatever the default is.
    for (const Case& c :
         {Case{u"-sound-", 0, 0}, Case{u"-sound+", 0, 1}, Case{u"-sound", 0, 1},
          Case{u"/sound", 0, 1}, Case{u"-SOUND", 0, 1}, Case{u"", 0, 0},
          Case{u"-sound", CMD_FLAG_DEFAULT_ON, 0}, Case{u"", CMD_FLAG_DEFAULT_ON, 1},
          Case{u"-sound+", CMD_FLAG_DEFAULT_ON, 1}, Case{u"-sound=-", 0, 0}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        // A new parser per case, because a value set by the previous case would otherwise remain.
        Create({{CMD_TYPE_FLAG | c.extraFlags, u"sound", ID_SOUND}});
        EXPECT_EQ(Parse(c.text), 1);
        EXPECT_EQ(Value(ID_SOUND), c.want);
        EXPECT_TRUE(m_errors.empty());
    }
}

TEST_F(CmdParse, ValuesAttachedOrSeparated) {
    // The value may follow '=', ':', nothing at all, or white space. Quotes may also enclose the
    // whole switch.
    for (const char16_t* text : {u"-port=6112", u"-port:6112", u"-port6112", u"-port 6112",
                                 u"/PORT 6112", u"  -port\t6112\r\n", u"\"-port=6112\""}) {
        SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
        Create(SWITCHES);
        EXPECT_EQ(Parse(text), 1);
        EXPECT_EQ(Value(ID_PORT), 6112u);
        EXPECT_TRUE(m_errors.empty());
    }
}

TEST_F(CmdParse, FlagsRunTogether) {
    struct Case {
        const char16_t* text;
        uintptr_t a, b;
    };
    // A minus right after a flag is its sign, not the start of the next switch: "-a-b" turns a off
    // and b on. A slash is no sign, so "/a/b" turns both on.
    for (const Case& c : {Case{u"-ab", 1, 1}, Case{u"/a/b", 1, 1}, Case{u"-a-b", 0, 1},
                          Case{u"-a+b-", 1, 0}, Case{u"-ba", 1, 1}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Create(SWITCHES);
        EXPECT_EQ(Parse(c.text), 1);
        EXPECT_EQ(Value(ID_A), c.a);
        EXPECT_EQ(Value(ID_B), c.b);
    }
}

TEST_F(CmdParse, LongestNameWinsAndSharedStartsMayBeLeftOut) {
    enum : uint32_t { NO = 1, NOSOUND, ASIO, WINMM };
    Create({{CMD_TYPE_FLAG, u"no", NO},
            {CMD_TYPE_FLAG, u"nosound", NOSOUND},
            {CMD_TYPE_FLAG, u"sndasio", ASIO},
            {CMD_TYPE_FLAG, u"sndwinmm", WINMM}});
    EXPECT_EQ(Parse(u"-nosound"), 1);
    // Had the shorter "no" matched first, it would be set here and "sound" left over.
    EXPECT_EQ(Value(NO), 0u);
    EXPECT_EQ(Value(NOSOUND), 1u);
    // After a flag, a name that shares its start may be given by the rest alone.
    EXPECT_EQ(Parse(u"-sndasiowinmm"), 1);
    // After "sndasio" the text left is "winmm"; with the shared start "snd" supplied, it names the
    // fourth switch.
    EXPECT_EQ(Value(ASIO), 1u);
    EXPECT_EQ(Value(WINMM), 1u);
}

TEST_F(CmdParse, CaseSensitiveNamesNeedTheirExactCase) {
    Create({{CMD_TYPE_UINT | CMD_FLAG_CASE_SENSITIVE, u"Port", ID_PORT},
            {CMD_TYPE_UINT, u"fps", ID_COUNT_INT}});
    // The case rule belongs to each table row: "-FPS" still finds "fps" beside the strict "Port".
    EXPECT_EQ(Parse(u"-Port=1 -FPS=2"), 1);
    EXPECT_EQ(Value(ID_PORT), 1u);
    EXPECT_EQ(Value(ID_COUNT_INT), 2u);
    EXPECT_EQ(Parse(u"-port=3"), 0);
    // Still the value of the parse before, since the rejected switch stored nothing.
    EXPECT_EQ(Value(ID_PORT), 1u);
    // The unknown name is reported first; then the argument is tried as a positional, and with
    // none in the table it is one too many.
    ASSERT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_ARGUMENT);
}

TEST_F(CmdParse, NumbersFollowTheirType) {
    struct Case {
        const char16_t* text;
        uint32_t id;
        uintptr_t want;
    };
    // Prefix 0x means hexadecimal and a leading 0 octal, so 010 is 8. Numbers too large stop at
    // the limit of their type without an error. A negative int comes back as its 32-bit pattern,
    // not sign-extended: -5 reads as 0xFFFFFFFB.
    for (const Case& c :
         {Case{u"-count=-5", ID_COUNT_INT, 0xFFFFFFFBu}, Case{u"-count=0x10", ID_COUNT_INT, 16},
          Case{u"-count=010", ID_COUNT_INT, 8},
          Case{u"-count=99999999999", ID_COUNT_INT, 0x7FFFFFFF},
          Case{u"-port=-1", ID_PORT, 0xFFFFFFFFu}, Case{u"-port=0xFFFFFFFF", ID_PORT, 0xFFFFFFFFu},
          Case{u"-port=99999999999", ID_PORT, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Create(SWITCHES);
        EXPECT_EQ(Parse(c.text), 1);
        EXPECT_EQ(Value(c.id), c.want);
        EXPECT_TRUE(m_errors.empty());
    }
    Create(SWITCHES);
    EXPECT_EQ(Parse(u"-scale 1.5"), 1);
    // 1.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(CmdParserGetFloat(m_parser, ID_SCALE), 1.5f);
}

TEST_F(CmdParse, BadValueIsReportedButKeptAndParsingGoesOn) {
    Create(SWITCHES);
    // The result is still 1: a bad value is only reported, and -a after the three bad ones proves
    // that parsing continued.
    EXPECT_EQ(Parse(u"-port=12x -scale=2.5q -sound=yes -a"), 1);
    EXPECT_EQ(Value(ID_PORT), 12u);
    EXPECT_EQ(CmdParserGetFloat(m_parser, ID_SCALE), 2.5f);
    // "yes" is no sign, so the flag keeps its default, while the number switches keep the digits
    // read before the bad character.
    EXPECT_EQ(Value(ID_SOUND), 0u);
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(m_errors,
              (std::vector<Reported>{{2, u"Argument port invalid value: 12x", u"port", u"12x"},
                                     {2, u"Argument scale invalid value: 2.5q", u"scale", u"2.5q"},
                                     {2, u"Argument sound invalid value: yes", u"sound", u"yes"}}));
}

TEST_F(CmdParse, StringsKeepQuotedSpacesAndTheLastValue) {
    Create(SWITCHES);
    // A string that was never given reads as empty text, not as a null pointer, which the
    // u16string in String() could not take.
    EXPECT_EQ(String(ID_EMAIL), u"");
    EXPECT_EQ(Parse(u"-email first \"-email=a b\""), 1);
    // The later value replaces "first", and the quotes around the whole switch keep its space.
    EXPECT_EQ(String(ID_EMAIL), u"a b");
    EXPECT_EQ(Parse(u"-email \"x  y\" -port 5"), 1);
    EXPECT_EQ(String(ID_EMAIL), u"x  y");
    EXPECT_EQ(Value(ID_PORT), 5u);
}

TEST_F(CmdParse, ValueSwitchLastLeavesItsValue) {
    Create(SWITCHES);
    EXPECT_EQ(Parse(u"-port=7"), 1);
    // The switch waits for a value that never comes; this is no error, and the 7 from the previous
    // parse stays.
    EXPECT_EQ(Parse(u"-port"), 1);
    EXPECT_EQ(Value(ID_PORT), 7u);
    EXPECT_TRUE(m_errors.empty());
    // An empty quoted argument is a switch without a name, except as a pending value.
    EXPECT_EQ(Parse(u"\"\" -email \"\" - /"), 1);
    // The second empty argument is consumed as the email value; the lone '-' and '/' pass as
    // switches without a name.
    EXPECT_EQ(String(ID_EMAIL), u"");
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(CmdParse, UnknownSwitchFallsToPositionalsThenExtraThenFails) {
    Create(SWITCHES);
    EXPECT_EQ(Parse(u"-nosuch -port=1"), 0);
    // The first report names the switch without its dash, the second gives the whole argument as a
    // would-be positional.
    EXPECT_EQ(m_errors,
              (std::vector<Reported>{{0, u"Invalid argument: nosuch", u"nosuch", u""},
                                     {4, u"Too many arguments: -nosuch", u"-nosuch", u""}}));
    EXPECT_EQ(Value(ID_PORT), 0u);   // parsing stops at the first failure

    // Static, because a lambda that becomes a plain function pointer cannot capture. Clearing it
    // keeps repeated runs in one process apart.
    static std::vector<std::u16string> s_extras;
    s_extras.clear();
    auto accept = [](const char16_t* argument, void*) {
        s_extras.push_back(argument);
        return 1;
    };
    EXPECT_EQ(Parse(u"-nosuch loose -port=1", accept), 1);
    EXPECT_EQ(s_extras, (std::vector<std::u16string>{u"-nosuch", u"loose"}));
    EXPECT_EQ(Value(ID_PORT), 1u);
    // "loose" has no switch mark, so it goes to the extra procedure without an invalid argument
    // report.
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_ARGUMENT);

    // A name after a flag that matches nothing reports the part left over.
    EXPECT_EQ(Parse(u"-az"), 0);
    // The leftover "z" is reported as invalid, then the argument fails as a positional because no
    // extra procedure is given this time.
    ASSERT_EQ(m_errors.size(), 2u);
    EXPECT_EQ(m_errors[0].text1, u"z");
}

TEST_F(CmdParse, PositionalsRequiredFirstThenOptional) {
    // The optional row stands first on purpose: required positionals are still filled first, in
    // table order, and switches between them take no place.
    std::vector<CmdArgDef> defs = {{CMD_KIND_OPTIONAL | CMD_TYPE_STRING, nullptr, ID_OPTIONAL},
                                   {CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FIRST},
                                   {CMD_TYPE_FLAG, u"a", ID_A},
                                   {CMD_KIND_REQUIRED | CMD_TYPE_UINT, nullptr, ID_SECOND}};
    Create(defs);
    EXPECT_EQ(Parse(u"one -a 2 \"three and more\""), 1);
    EXPECT_EQ(String(ID_FIRST), u"one");
    EXPECT_EQ(Value(ID_SECOND), 2u);
    EXPECT_EQ(String(ID_OPTIONAL), u"three and more");
    EXPECT_EQ(Value(ID_A), 1u);

    Create(defs);
    EXPECT_EQ(Parse(u"one"), 0);
    // "one" fills the first required positional and leaves the second empty, which shows only at
    // the end of the line and so carries no text.
    EXPECT_EQ(m_errors, (std::vector<Reported>{{3, u"Too few arguments", u"", u""}}));
    Create(defs);
    EXPECT_EQ(Parse(u"1 2 3 4"), 0);
    EXPECT_EQ(m_errors, (std::vector<Reported>{{4, u"Too many arguments: 4", u"4", u""}}));
}

TEST_F(CmdParse, WorksWithoutProcedures) {
    Create({{CMD_KIND_REQUIRED | CMD_TYPE_STRING, nullptr, ID_FIRST}});
    // An unknown switch can fill a positional, dash included, and null procedures are accepted. In
    // the second line "b" finds no place, so the parse fails silently.
    EXPECT_EQ(CmdParserParse(m_parser, nullptr, nullptr, u"-x", nullptr), 1);
    EXPECT_EQ(String(ID_FIRST), u"-x");
    EXPECT_EQ(CmdParserParse(m_parser, nullptr, nullptr, u"a b", nullptr), 0);
}

TEST_F(CmdParse, LargeIdsAreFoundBySearch) {
    // Ids need not follow the table size: 1000 works in a table of two rows, and 0 is an ordinary
    // id.
    Create({{CMD_TYPE_UINT, u"x", 1000}, {CMD_TYPE_UINT, u"y", 0}});
    EXPECT_EQ(Parse(u"-x 4 -y 5"), 1);
    EXPECT_EQ(Value(1000), 4u);
    EXPECT_EQ(Value(0), 5u);
}

namespace {

// Argument files in a folder of their own, named by Windows-form paths.
class CmdParseFile : public CmdParse {
protected:
    void SetUp() override {
        // Process id and test name together keep test processes that run at the same time out of
        // each other's folders.
        m_dir = std::filesystem::temp_directory_path() /
                ("cmdparse-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        // This override replaces the base version, so the parser must be released by an explicit
        // call before the folder goes.
        CmdParse::TearDown();
        std::filesystem::remove_all(m_dir);
    }
    std::u16string Write(const std::string& name, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a parse opens the file. Binary mode writes them unchanged.
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return WinPath(name);
    }
    std::u16string WinPath(const std::string& name) {
        // The path is rewritten from the root: /tmp/x becomes Z:\tmp\x. The uint8_t cast keeps
        // bytes above 0x7F from being sign-extended.
        std::string posix = (m_dir / name).string();
        std::u16string path = u"Z:";
        for (char ch : posix)
            path.push_back(ch == '/' ? u'\\' : char16_t(uint8_t(ch)));
        return path;
    }
    static std::string Utf16(const std::u16string& text, bool bigEndian = false) {
        // Starts with the byte-order mark, then writes each unit as two bytes: '-' becomes 2D 00,
        // or 00 2D in big-endian order.
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t ch : text) {
            char lo = char(ch & 0xFF), hi = char(ch >> 8);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    }
    std::filesystem::path m_dir;
};

}   // namespace

TEST_F(CmdParseFile, ArgumentFilesStandInTheirPlace) {
    Create(SWITCHES);
    std::u16string wide = Write("wide.txt", Utf16(u"-email \"J\u00e9r\u00f4me \u20ac\"\r\n-a"));
    // Switches before, inside and after the file all count, as if its text stood in place of the @
    // argument.
    EXPECT_EQ(Parse((u"-port=1 @" + wide + u" -b").c_str()), 1);
    EXPECT_EQ(String(ID_EMAIL), u"J\u00e9r\u00f4me \u20ac");
    EXPECT_EQ(Value(ID_PORT), 1u);
    EXPECT_EQ(Value(ID_A), 1u);
    EXPECT_EQ(Value(ID_B), 1u);

    // Code page 1252 without a byte-order mark; a pending switch takes its value across the file.
    std::u16string ansi = Write("ansi.txt", "-email \"caf\xE9 \x80\" -port");
    EXPECT_EQ(Parse((u"@" + ansi + u" 6112").c_str()), 1);
    EXPECT_EQ(String(ID_EMAIL), u"caf\u00e9 \u20ac");
    EXPECT_EQ(Value(ID_PORT), 6112u);

    std::u16string big = Write("big.txt", Utf16(u"-port=9", true));
    EXPECT_EQ(Parse((u"@" + big).c_str()), 1);
    EXPECT_EQ(Value(ID_PORT), 9u);
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(CmdParseFile, MissingFileFailsWithItsPath) {
    Create(SWITCHES);
    std::u16string missing = WinPath("missing.txt");
    // The failure ends the parse, so the -a behind the file name is not read.
    EXPECT_EQ(Parse((u"@" + missing + u" -a").c_str()), 0);
    EXPECT_EQ(Value(ID_A), 0u);
    EXPECT_EQ(m_errors, (std::vector<Reported>{{1, u"Invalid file: " + missing, missing, u""}}));
    EXPECT_EQ(Parse(u"@"), 0);
    // Parse cleared the earlier report, so this one belongs to the bare "@".
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST_F(CmdParseFile, NestingStopsAtTenFiles) {
    Create(SWITCHES);
    // level1 names level2 ... level10 holds the switch: ten files deep is allowed.
    Write("level10.txt", "-port=10");
    for (int level = 9; level >= 1; --level) {
        std::u16string next = WinPath("level" + std::to_string(level + 1) + ".txt");
        // Each level is one digit, which limits this loop to 1 through 9; level 3, for example,
        // holds "-count=3" and the name of level 4.
        Write("level" + std::to_string(level) + ".txt",
              Utf16(u"-count=" + std::u16string(1, char16_t(u'0' + level)) + u" @" + next));
    }
    EXPECT_EQ(Parse((std::u16string(u"@") + WinPath("level1.txt")).c_str()), 1);
    EXPECT_EQ(Value(ID_PORT), 10u);

    // An eleventh level, and a file that names itself, fail instead of reading on.
    std::u16string level11 = WinPath("level11.txt");
    Write("level10.txt", "-port=11 @" + std::string(level11.begin(), level11.end()));
    Write("level11.txt", "-a");
    EXPECT_EQ(Parse((std::u16string(u"@") + WinPath("level1.txt")).c_str()), 0);
    // The tenth file is still read up to its @ argument, so the port changes to 11, while the -a
    // in the eleventh is never seen.
    EXPECT_EQ(Value(ID_PORT), 11u);
    EXPECT_EQ(Value(ID_A), 0u);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0].code, CMD_ERROR_INVALID_FILE);

    std::u16string self = WinPath("self.txt");
    Write("self.txt", "-b @" + std::string(self.begin(), self.end()));
    EXPECT_EQ(Parse((u"@" + self).c_str()), 0);
    // The switch before the self-reference has taken effect, and the refusal is reported once, not
    // again for each enclosing file.
    EXPECT_EQ(Value(ID_B), 1u);
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST(CmdParseDeathTest, MisuseAsserts) {
    CmdArgDef named[] = {{CMD_KIND_REQUIRED | CMD_TYPE_STRING, u"name", 1}};
    // A positional must have no name; creating the parser already checks this.
    EXPECT_DEATH(CmdParserCreate(named, 1), "flagged \\|\\| !def");
    CmdArgDef one[] = {{CMD_TYPE_FLAG, u"a", 1}};
    // Reading an id that the table lacks asserts instead of returning 0.
    EXPECT_DEATH(
        {
            HCmdParser parser = CmdParserCreate(one, 1);
            (void)CmdParserGetValue(parser, 2);
        },
        "arg");
    CmdArgDef badType[] = {{0x700, u"a", 1}};
    // Creation accepts the unknown type; the assertion comes only when a value has to be
    // converted.
    EXPECT_DEATH(
        {
            HCmdParser parser = CmdParserCreate(badType, 1);
            (void)CmdParserParse(parser, nullptr, nullptr, u"-a=1", nullptr);
        },
        "No valid case for switch variable 'argType'");
    // Handles carry an access key, and a handle made with another key is refused before the parser
    // looks at the object.
    EXPECT_DEATH(
        {
            struct CObject : CRefObject {};
            HHandle other = HandleCreate(new CObject, "HFile", HandleKey("file"));
            (void)CmdParserParse(other, nullptr, nullptr, u"", nullptr);
        },
        "accessKey \\(0x636d64\\) != rec->accessKey");
}
