/*
 * Checks the helpers that join, split and edit UTF-16 Windows paths. They write into a caller's
 * buffer whose size is given in characters including the NUL, and several cases pass the same
 * buffer as source and destination. The last test compares the reported program folder with the
 * name under which the process was started.
 */
#include "base/rtl/Path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "base/os/win32/OsPath.h"

TEST(PathJoin, AddsOneBackslashAndTurnsSlashes) {
    struct Case {
        const char16_t* dir;
        const char16_t* name;
        std::u16string want;
    };
    // The cases cover a separator that is missing, present at the end of the folder or present at
    // the start of the name; each must end up as one backslash. An empty folder adds none, so the
    // name stays relative.
    for (const Case& c : {Case{u"C:\\dir", u"file.txt", u"C:\\dir\\file.txt"},
                          Case{u"C:\\dir\\", u"file.txt", u"C:\\dir\\file.txt"},
                          Case{u"C:/dir", u"sub/file.txt", u"C:\\dir\\sub\\file.txt"},
                          Case{u"C:\\dir", u"\\file.txt", u"C:\\dir\\file.txt"},
                          Case{u"", u"file.txt", u"file.txt"}}) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.dir, c.dir + std::u16string(c.dir).size()));
        char16_t dest[MAX_PATH];
        PathJoin(dest, c.dir, c.name, MAX_PATH);
        EXPECT_EQ(std::u16string(dest), c.want);
    }
    char16_t same[MAX_PATH] = u"C:\\dir";   // dest may be the folder's own buffer
    PathJoin(same, same, u"x", MAX_PATH);
    EXPECT_EQ(std::u16string(same), u"C:\\dir\\x");
    char16_t name[MAX_PATH] = u"y.txt";   // or the name's
    PathJoin(name, u"Z:\\a", name, MAX_PATH);
    EXPECT_EQ(std::u16string(name), u"Z:\\a\\y.txt");
    // Eight units hold the seven characters of "C:\dir\" and the NUL, so the name is dropped
    // entirely and the result is still terminated.
    char16_t small[8];
    PathJoin(small, u"C:\\dir", u"file.txt", 8);
    EXPECT_EQ(std::u16string(small), u"C:\\dir\\");
}

TEST(PathExt, DefaultReplaceAndRemove) {
    char16_t dest[MAX_PATH];
    PathSetDefaultExt(dest, u"a.b", u".c", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"a.b");
    PathSetDefaultExt(dest, u"a", u".c", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"a.c");
    // The extension is passed without its dot here, and the dot must be supplied.
    PathSetDefaultExt(dest, u"dir.x\\a", u"c", MAX_PATH);   // a dot in the folder is no extension
    EXPECT_EQ(std::u16string(dest), u"dir.x\\a.c");
    PathReplaceExt(dest, u"a.b", u".c", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"a.c");
    // Only the last extension is replaced, so ".tar" survives.
    PathReplaceExt(dest, u"C:\\x\\a.tar.gz", u"zip", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"C:\\x\\a.tar.zip");
    PathRemoveExt(dest, u"C:\\x\\a.b", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"C:\\x\\a");
    // Source and destination are the same buffer, and the new extension is longer than the old
    // one.
    char16_t inPlace[MAX_PATH] = u"C:\\x\\a.b";
    PathReplaceExt(inPlace, inPlace, u".dat", MAX_PATH);
    EXPECT_EQ(std::u16string(inPlace), u"C:\\x\\a.dat");
}

TEST(PathParts, FileNameAndFolder) {
    char16_t dest[MAX_PATH];
    // The trailing backslash stays, so a file name can be appended directly.
    PathRemoveFileName(dest, u"C:\\x\\y\\a.b", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"C:\\x\\y\\");
    PathRemoveFileName(dest, u"\\\\srv\\share\\a.b", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"\\\\srv\\share\\");
    PathExtractFileName(dest, u"C:\\x\\y\\a.b", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"a.b");
    // A path ending in a backslash has no file name, which gives an empty string rather than the
    // last folder.
    PathExtractFileName(dest, u"C:\\x\\y\\", MAX_PATH);
    EXPECT_EQ(std::u16string(dest), u"");
}

TEST(PathGetExeDir, NamesTheProgramsFolder) {
    char16_t dir[MAX_PATH];
    PathGetExeDir(dir, MAX_PATH);
    std::u16string text(dir);
    // Stops the test before substr and back are used on a string too short for them.
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(0, 3), u"Z:\\");
    EXPECT_EQ(text.back(), u'\\');
    char16_t program[MAX_PATH];
    OsPathGetProgram(program, MAX_PATH);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // folder is a prefix of the program path.
    EXPECT_EQ(std::u16string(program).rfind(text, 0), 0u);
    // The file this process runs, as the shell started it (which program holds these tests
    // depends on the build).
    const std::u16string file =
        std::filesystem::path(program_invocation_name).filename().generic_u16string();
    const std::u16string path(program);
    // Guarantees that the unsigned subtraction below cannot wrap.
    ASSERT_GT(path.size(), file.size());
    // Including the backslash in the comparison rejects a longer file name that merely ends in the
    // same text.
    EXPECT_EQ(path.substr(path.size() - file.size() - 1), u"\\" + file);
}
