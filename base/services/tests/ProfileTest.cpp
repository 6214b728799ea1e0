/*
 * Tests the reading, changing and saving of profile files: sections of keys, each key with a list
 * of values picked by index. Most tests write a small UTF-16 file into a temporary directory, add
 * it to a profile and look values up; the save tests then compare the written text or load it
 * again. Bad numbers are checked through the lines they leave in a log queue. Profiles and
 * enumerators are handles that each test releases, and the fixture waits for the file layer to go
 * quiet at the end.
 */
#include "base/services/Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/exe/tests/ExeFileTestUtil.h"

namespace {
using Lines = std::vector<std::pair<uint32_t, std::u16string>>;

using namespace std::string_literals;

const char16_t* const NONE = u"<none>";   // the default: missing and empty values give it

// Low byte first, to match the FF FE mark in front.
std::vector<uint8_t> Utf16File(const std::u16string& text, bool mark = true) {
    std::vector<uint8_t> bytes;
    if (mark)
        bytes = {0xFF, 0xFE};
    for (char16_t ch : text) {
        bytes.push_back(uint8_t(ch));
        bytes.push_back(uint8_t(ch >> 8));
    }
    return bytes;
}

// Since the default is NONE, a missing section, key or index and an empty value all look the same
// to a test.
std::u16string Get(HProfile profile, const char16_t* section, const char16_t* key,
                   uint32_t index = 0) {
    return ProfileGetString(profile, section, key, NONE, index);
}

// Takes over the enumerator: it is read to its closing null and then released, so the caller must
// not use it again.
std::vector<std::u16string> Names(HHandle enumerator, const char16_t* (*next)(HHandle)) {
    std::vector<std::u16string> names;
    while (const char16_t* name = next(enumerator))
        names.push_back(name);
    HandleRelease(enumerator);
    return names;
}

// Empties the queue, so the next call returns only what was logged in between.
Lines ReadLog(LogQueueReader* reader) {
    Lines lines;
    uint32_t severity;
    while (const char16_t* line = LogQueueRead(reader, &severity))
        lines.push_back({severity, line});
    return lines;
}

// The directory lives as long as the test object, and googletest calls TearDown before destroying
// that object, so file work is over before the directory goes.
class ProfileTest : public testing::Test {
protected:
    void TearDown() override {
        ASSERT_TRUE(ExeFileTestQuiet() || ExeFileTestWait(ExeFileTestQuiet));
    }

    // A profile holding one file with this text.
    HProfile Load(const std::u16string& text) {
        // The running number gives every load its own file, so a test that loops over cases never
        // writes over a file an earlier case used.
        std::string name = "p" + std::to_string(m_files++) + ".ini";
        m_dir.Write(name.c_str(), Utf16File(text));
        HProfile profile = ProfileCreate();
        EXPECT_EQ(ProfileAddFile(profile, m_dir.Path(name.c_str()).c_str()), 1);
        return profile;
    }

    // The saved file's text, read back through the file layer.
    std::u16string SavedText(const char* name) {
        HFile file = FileOpen(m_dir.Path(name).c_str(), FILE_OPEN_READ, nullptr);
        EXPECT_NE(file, nullptr);
        if (!file)
            return {};
        uint32_t bytes = 0;
        const char16_t* text = FileLockText(file, &bytes);
        // The size is in bytes and the text in two-byte units. The copy must be made before the
        // unlock gives the buffer back. A byte order mark at the start stays in the result.
        std::u16string result(text, bytes / 2);
        FileUnlock(file, text);
        HandleRelease(file);
        return result;
    }

    CExeFileTestDir m_dir;
    int m_files = 0;
};
}   // namespace

TEST_F(ProfileTest, ParsesValueListsCommentsAndQuotes) {
    struct Case {
        std::u16string text;
        const char16_t* section;
        const char16_t* key;
        std::vector<std::u16string> want;   // values 0, 1, ...; NONE for missing or empty
    };
    // Blanks around a value go, blanks inside it stay. A ';' opens a comment after a blank or at
    // the start of a line, so "v;w" is one value while "v ;w,x" is just "v". In the case with "[]"
    // the parser returns to the unnamed section: "9,," sets value 0 to 9 and empties value 1,
    // while value 2 keeps its 3. The NUL case uses a string literal with the s suffix, because a
    // plain one would be cut at the NUL.
    const Case cases[] = {
        {u"a = 1 , x y ,, 2 \r\n", u"", u"a", {u"1", u"x y", NONE, u"2", NONE}},
        {u"a = 1 , x y ,, 2 ", u"", u"a", {u"1", u"x y", NONE, u"2 "}},   // end of text keeps it
        {u"k=v;w", u"", u"k", {u"v;w"}},
        {u"k=v ;w,x\r\nj=2", u"", u"k", {u"v", NONE}},
        {u"k=v ;w,x\r\nj=2", u"", u"j", {u"2"}},
        {u"k=\"a,b\"c", u"", u"k", {u"a,bc"}},
        {u"k=\" a ; b \" , c", u"", u"k", {u" a ; b ", u"c"}},
        {u"k=\"a\r\nb\r\n\"\r\nj=1", u"", u"k", {u"a\nb\n"}},   // CR dropped, LF kept
        {u"k=\"a\r\nb\r\n\"\r\nj=1", u"", u"j", {u"1"}},
        {u"[sec] x=1", u"sec", u"x", {u"1"}},
        {u"[sec]\r\n  x  =\t1\t\r\n", u"SEC", u"X", {u"1"}},
        {u";k=1\r\nk=2", u"", u"k", {u"2"}},   // a comment right after the mark
        {u"k;x=1", u"", u"k;x", {u"1"}},       // ';' after a character is text
        {u"k=1,2,3\r\n[s]\r\n[]\r\nk=9,,", u"", u"k", {u"9", NONE, u"3"}},   // set again by index
        {u"k=,", u"", u"k", {NONE, NONE}},
        {u"[a b ]\r\nk=1", u"a b ", u"k", {u"1"}},   // section names are taken exactly
        {u"k=1\0j=2"s, u"", u"j", {NONE}},           // a NUL ends the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        HProfile profile = Load(c.text);
        for (uint32_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(Get(profile, c.section, c.key, i), c.want[i]) << "index " << i;
        HandleRelease(profile);
    }
}

TEST_F(ProfileTest, NamesIgnoreCaseAndEnumerateInCreationOrder) {
    // The section and the key B each occur twice in different case. The later one adds to the
    // first, whose spelling and place remain, while its value becomes 3.
    HProfile profile = Load(
        u"top=1\r\n[Section]\r\nname\r\nB=2\r\n[Other]\r\nx=1\r\n"
        u"[SECTION]\r\nb=3\r\nc=4");
    EXPECT_EQ(Get(profile, u"section", u"b"), u"3");
    EXPECT_EQ(Names(ProfileEnumSections(profile), ProfileSectionEnumNext),
              (std::vector<std::u16string>{u"", u"Section", u"Other"}));
    EXPECT_EQ(Names(ProfileEnumKeys(profile, u"sEcTiOn"), ProfileKeyEnumNext),
              (std::vector<std::u16string>{u"name", u"B", u"c"}));
    // A section that does not exist still yields an enumerator; it just has no names.
    EXPECT_EQ(Names(ProfileEnumKeys(profile, u"missing"), ProfileKeyEnumNext),
              std::vector<std::u16string>{});
    EXPECT_EQ(Get(profile, u"Section", u"name"), NONE);   // the key exists with no values

    // An enumerator keeps the profile alive after its own handle goes.
    HProfKeyEnum keys = ProfileEnumKeys(profile, u"Other");
    HandleRelease(profile);
    // The profile's own handle is already released here, so the enumerator alone has to keep the
    // names valid.
    EXPECT_EQ(Names(keys, ProfileKeyEnumNext), std::vector<std::u16string>{u"x"});
}

TEST_F(ProfileTest, FilesParseInOrderAtFirstAccess) {
    m_dir.Write("one.ini", Utf16File(u"[s]\r\nk=1,2\r\n"));
    m_dir.Write("two.ini", Utf16File(u"[S]\r\nk=9\r\n"));
    // 8-bit text: the file layer turns it into marked UTF-16.
    m_dir.Write("ansi.ini", {'[', 's', ']', '\r', '\n', 'a', '=', 0xE9});
    HProfile profile = ProfileCreate();
    EXPECT_EQ(ProfileAddFile(profile, m_dir.Path("one.ini").c_str()), 1);
    EXPECT_EQ(ProfileAddFile(profile, m_dir.Path("two.ini").c_str()), 1);
    EXPECT_EQ(ProfileAddFile(profile, m_dir.Path("ansi.ini").c_str()), 1);
    // A file that cannot be opened gives 0 and leaves the files queued before it in force.
    EXPECT_EQ(ProfileAddFile(profile, m_dir.Path("none.ini").c_str()), 0);
    // The second file sets value 0 of the same key again and says nothing about value 1, so the 2
    // from the first file remains.
    EXPECT_EQ(Get(profile, u"s", u"k", 0), u"9");
    EXPECT_EQ(Get(profile, u"s", u"k", 1), u"2");
    EXPECT_EQ(Get(profile, u"s", u"a"), u"\u00e9");
    HandleRelease(profile);

    // Files still queued are closed with the profile.
    profile = ProfileCreate();
    EXPECT_EQ(ProfileAddFile(profile, m_dir.Path("one.ini").c_str()), 1);
    HandleRelease(profile);
}

TEST_F(ProfileTest, TypedGettersParseBaseZeroAndLogBadText) {
    HProfile profile = Load(
        u"[n]\r\nhex=0x10\r\noct=010\r\ntail=12abc\r\nbad=abc\r\n"
        u"neg=-5\r\nspace=7 \r\nf=2.5\r\nfbad=x1\r\nwide=3\u00e9");
    LogQueueReader* log = LogQueueCreate(0);
    struct Case {
        const char16_t* key;
        int32_t want;
        Lines lines;
    };
    // Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. Text after a number costs a severity
    // 1 line but the number counts; text without a number costs a severity 2 line and gives the
    // default, 99. Trailing blanks and a missing key log nothing.
    const Case cases[] = {
        {u"hex", 16, {}},
        {u"oct", 8, {}},
        {u"neg", -5, {}},
        {u"space", 7, {}},
        {u"missing", 99, {}},
        {u"tail",
         12,
         {{1,
           u"The profile string [n]:tail:'12abc' contains trailing "
           u"non-whitespace characters."}}},
        {u"bad", 99, {{2, u"The profile string [n]:bad:'abc' is not a valid integer."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        EXPECT_EQ(ProfileGetInt(profile, u"n", c.key, 99, 0), c.want);
        EXPECT_EQ(ReadLog(log), c.lines);
    }
    // A negative number is accepted by the unsigned getter and wraps: -5 becomes 4294967291. It
    // logs nothing, as the queue read below holds just the line for "bad".
    EXPECT_EQ(ProfileGetUnsigned(profile, u"n", u"neg", 1, 0), uint32_t(-5));
    EXPECT_EQ(ProfileGetUnsigned(profile, u"n", u"bad", 1, 0), 1u);
    EXPECT_EQ(ReadLog(log),
              (Lines{{2, u"The profile string [n]:bad:'abc' is not a valid unsigned integer."}}));
    EXPECT_EQ(ProfileGetFloat(profile, u"n", u"f", 1.0f, 0), 2.5f);
    EXPECT_EQ(ProfileGetFloat(profile, u"n", u"wide", 1.0f, 0), 3.0f);
    EXPECT_EQ(ProfileGetFloat(profile, u"n", u"fbad", 1.0f, 0), 1.0f);
    Lines lines = ReadLog(log);
    // One line is for the character after the 3 in "wide", the other for "fbad"; the good 2.5 adds
    // none.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].second, u"The profile string [n]:fbad:'x1' is not a valid float.");
    LogQueueDestroy(log);
    HandleRelease(profile);
}

TEST_F(ProfileTest, SaveWritesSectionsKeysAndMissingValues) {
    HProfile profile = Load(u"name\r\n[Prefs]\r\na=1\r\n");
    // Setting value 3 of a new key leaves values 0 to 2 empty, which the saved text shows as three
    // commas before "value".
    ProfileSetString(profile, u"Prefs", u"key", u"value", 3);
    // The section name differs in case, so this adds to [Prefs] instead of making a new section.
    // The number is above the signed range and must be saved unsigned.
    ProfileSetUnsigned(profile, u"prefs", u"a", 4000000000u, 1);
    ProfileSetString(profile, u"Prefs", u"a", u"2", 0);
    ASSERT_EQ(ProfileSave(profile, m_dir.Path("out.ini").c_str()), 1);
    // The unnamed section is written as "[]" and a key without values as "name=". A blank line
    // follows each section.
    EXPECT_EQ(SavedText("out.ini"),
              u"\uFEFF[]\r\nname=\r\n\r\n"
              u"[Prefs]\r\na=2,4000000000\r\nkey=,,,value\r\n\r\n");
    EXPECT_EQ(Get(profile, u"Prefs", u"key", 2), NONE);
    // Saving into a folder that does not exist reports 0; the missing folder is not created.
    EXPECT_EQ(ProfileSave(profile, m_dir.Path("no\\such\\folder\\out.ini").c_str()), 0);
    HandleRelease(profile);
}

TEST_F(ProfileTest, SaveThenReloadKeepsEveryValue) {
    std::u16string longValue(5000, u'x');
    longValue += u"end";
    // These hold characters with a meaning in the file format, such as commas, semicolons,
    // brackets and line breaks, as well as outer blanks that an unquoted value would lose. The
    // long one has 5003 characters.
    const std::vector<std::u16string> values = {
        u"plain",    u"a,b",         u"x;y",   u"v ;w",         u" lead",  u"trail ",
        u"\tboth\t", u"line\nbreak", u"=eq[]", u"\u00e9\u4e2d", longValue, u"last"};
    HProfile profile = ProfileCreate();
    for (uint32_t i = 0; i < values.size(); ++i) {
        // Each value is stored twice, as one of a list and alone under the keys ka to kl, so it is
        // tested both next to commas and as the whole of a line.
        ProfileSetString(profile, u"Values", u"list", values[i].c_str(), i);
        ProfileSetString(profile, u"Values", std::u16string{u'k', char16_t(u'a' + i)}.c_str(),
                         values[i].c_str(), 0);
    }
    ProfileSetString(profile, u"Second", std::u16string(5000, u'n').c_str(), u"1", 0);
    ASSERT_EQ(ProfileSave(profile, m_dir.Path("round.ini").c_str()), 1);
    HandleRelease(profile);

    profile = ProfileCreate();
    ASSERT_EQ(ProfileAddFile(profile, m_dir.Path("round.ini").c_str()), 1);
    for (uint32_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Get(profile, u"Values", u"list", i), values[i]);
        EXPECT_EQ(Get(profile, u"Values", std::u16string{u'k', char16_t(u'a' + i)}.c_str()),
                  values[i]);
    }
    // Index 12 is one past the last value: no text may have been split into extra values on the
    // way.
    EXPECT_EQ(Get(profile, u"Values", u"list", uint32_t(values.size())), NONE);
    EXPECT_EQ(Get(profile, u"Second", std::u16string(5000, u'n').c_str()), u"1");
    EXPECT_EQ(Names(ProfileEnumSections(profile), ProfileSectionEnumNext),
              (std::vector<std::u16string>{u"Values", u"Second"}));
    HandleRelease(profile);
}

TEST_F(ProfileTest, ArchiveEntriesSaveAndLoadByPseudoPath) {
    std::u16string archivePath = m_dir.Path("Files.dat");
    HArchive archive =
        FileOpenArchive(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(archive, nullptr);
    // Saving and adding are handed nothing but the path, so the archive has to be made the default
    // before the path is used.
    FileSetDefaultArchive(archive);
    char16_t path[3];
    BuildArchiveFilePath(3, path);

    HProfile profile = ProfileCreate();
    // The same path gives 0 now and 1 after the save, which shows that the save created the entry.
    EXPECT_EQ(ProfileAddFile(profile, path), 0);   // no entry yet
    ProfileSetString(profile, u"Prefs", u"volume", u"80", 0);
    EXPECT_EQ(ProfileSave(profile, path), 1);
    HandleRelease(profile);

    profile = ProfileCreate();
    ASSERT_EQ(ProfileAddFile(profile, path), 1);
    EXPECT_EQ(ProfileGetUnsigned(profile, u"Prefs", u"volume", 0, 0), 80u);
    HandleRelease(profile);

    // The archive must have finished its work before its handle is released; after that the test
    // expects the file on disk to be closed.
    ASSERT_TRUE(ExeFileTestArchiveQuiet(static_cast<ExeArchive*>(FileGetConn(archive))));
    HandleRelease(archive);
    EXPECT_TRUE(ExeFileTestClosed(archivePath));
}

TEST(ProfileDeathTest, NullArgumentsAreInvariantViolations) {
    // Each death check starts the test again in a new process, which creates its own profile
    // before it reaches the failing call.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    HProfile profile = ProfileCreate();
    // The expected text is the name of the argument found to be null, so a check that fires on the
    // wrong argument fails the test.
    EXPECT_DEATH((void)ProfileGetString(profile, nullptr, u"k", u"", 0), "sectionStr");
    EXPECT_DEATH((void)ProfileGetString(profile, u"s", nullptr, u"", 0), "keyStr");
    EXPECT_DEATH(ProfileSetString(profile, u"s", u"k", nullptr, 0), "valueStr");
    EXPECT_DEATH((void)ProfileGetInt(nullptr, u"s", u"k", 0, 0), "handle");
    HandleRelease(profile);
}
