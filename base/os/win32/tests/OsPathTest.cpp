/*
 * Checks the path, string and file system helpers against fixed expectations. The plain tests pass
 * literal paths and compare the results, including cut buffers and asserted misuse. The
 * OsPathFolder tests work on real files in a folder of their own, prepared partly through the C
 * library, and then look at it through the helpers. Paths are Windows ones in which Z: is the
 * POSIX root. The current folder and the command line belong to the whole process, so tests that
 * change them have to mind what they leave behind.
 */
#include "base/os/win32/OsPath.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>
#include <string>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsStr.h"
#include "base/rtl/Array.h"
#include "base/rtl/Path.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Instance.h"

namespace {

// A fresh folder under the temporary folder, removed with its contents afterwards.
class OsPathFolder : public testing::Test {
protected:
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test programs that run together apart. Ids come round
        // again, so a folder left by an earlier run is removed first.
        m_posix = (std::filesystem::temp_directory_path() /
                   ("qv-ospath-" + std::to_string(Win32GetCurrentProcessId()) + "-" + test->name()))
                      .string();
        std::filesystem::remove_all(m_posix);
        ASSERT_TRUE(std::filesystem::create_directories(m_posix));
        m_root = u"Z:" + std::u16string(m_posix.begin(), m_posix.end());
        for (char16_t& ch : m_root)
            if (ch == u'/')
                ch = u'\\';
    }
    void TearDown() override {
        // Deleting an entry needs write permission on the folder that holds it, so the owner's
        // rights are restored before the removal.
        std::filesystem::permissions(m_posix, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(m_posix);
    }
    std::u16string At(const std::u16string& relative) const { return m_root + u"\\" + relative; }
    // Writes through the C library, so the helpers under test find files they didn't make. The
    // parent folder must already exist, and names must be ASCII because each unit is cut to one
    // char.
    void Touch(const std::u16string& relative, const char* text = "x") const {
        std::string posix = m_posix + "/";
        for (char16_t ch : relative)
            posix.push_back(ch == u'\\' ? '/' : static_cast<char>(ch));
        FILE* file = fopen(posix.c_str(), "w");
        ASSERT_TRUE(file);
        fputs(text, file);
        fclose(file);
    }

    std::string m_posix;
    std::u16string m_root;
};

}   // namespace

TEST(OsStr, ConvertsThroughCodePage1252AndCuts) {
    char ansi[8];
    // The euro sign maps to 0x80 and é to 0xE9, while U+4E00 has no place in the code page and
    // becomes '?'. The returned count leaves out the terminator.
    EXPECT_EQ(OsWideToAnsi(ansi, u"\u20AC\u00E9a\u4E00", 8), 4u);
    // The literal is split because "\xE9a" would be read as one longer hex escape.
    EXPECT_STREQ(ansi,
                 "\x80\xE9"
                 "a?");
    EXPECT_EQ(OsWideToAnsi(ansi, u"abcdefghij", 4), 3u);   // cut and terminated
    EXPECT_STREQ(ansi, "abc");
    EXPECT_EQ(OsWideToAnsi(nullptr, u"ab\U0001F600", 0), 3u);   // length query; a pair is one '?'
    char16_t wide[8];
    // 0x81 has no character in code page 1252 and passes through as U+0081, which is what lets the
    // round trip below hold for such bytes.
    EXPECT_EQ(OsAnsiToWide(wide, "\x80\x81\x9F\xFF", 8), 4u);
    EXPECT_EQ(std::u16string(wide), u"\u20AC\u0081\u0178\u00FF");
    EXPECT_EQ(OsAnsiToWide(wide, "abcdefghij", 3), 2u);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(OsIsAnsiMode(), 0u);
    // A size of -1 is refused by an assertion rather than taken as "no limit".
    EXPECT_DEATH(OsWideToAnsi(ansi, u"a", (unsigned)-1), "destChars != \\(unsigned\\)-1");
    // Every byte survives the round trip.
    for (unsigned byte = 1; byte < 256; ++byte)
        EXPECT_EQ(OsWideCharToAnsi(OsAnsiCharToWide(static_cast<uint8_t>(byte))), byte);
}

TEST(OsPathParts, NameExtensionAndRelative) {
    struct Case {
        const char16_t* path;
        std::u16string name;
        std::u16string ext;
        int relative;
    };
    // A dot in a folder name gives no extension, and of several dots the last one counts. A server
    // and share together form a root, so they hold no file name. C:name.txt counts as not
    // relative, because it names a drive.
    for (const Case& c : {Case{u"C:\\a.b\\file", u"file", u"", 0},
                          Case{u"C:\\dir\\f.tar.gz", u"f.tar.gz", u".gz", 0},
                          Case{u"\\\\server\\share", u"", u"", 0},
                          Case{u"\\\\server\\share\\x.y", u"x.y", u".y", 0},
                          Case{u"C:name.txt", u"name.txt", u".txt", 0},
                          Case{u"sub/f.c", u"f.c", u".c", 1}, Case{u"", u"", u"", 1}}) {
        // The paths all differ in length, so the length identifies the failing case.
        SCOPED_TRACE(testing::Message() << std::u16string(c.path).size());
        EXPECT_EQ(std::u16string(OsPathGetFileName(c.path)), c.name);
        EXPECT_EQ(std::u16string(OsPathGetExtension(c.path)), c.ext);
        EXPECT_EQ(OsPathIsRelative(c.path), c.relative);
    }
}

TEST(OsPathSplit, SplitsDriveFolderNameAndExtension) {
    struct Case {
        const char16_t* path;
        std::u16string drive, dir, name, ext;
    };
    // The folder part keeps its separators at both ends, and a share takes the drive's place. A
    // name that starts with its only dot is all extension, so .profile leaves the name empty.
    for (const Case& c :
         {Case{u"C:\\dir\\sub\\file.txt", u"C:", u"\\dir\\sub\\", u"file", u".txt"},
          Case{u"\\\\srv\\share\\d\\f", u"\\\\srv\\share", u"\\d\\", u"f", u""},
          Case{u"dir.x/f", u"", u"dir.x/", u"f", u""},
          Case{u".profile", u"", u"", u"", u".profile"}, Case{u"C:", u"C:", u"", u"", u""}}) {
        char16_t drive[MAX_PATH], dir[MAX_PATH], name[MAX_PATH], ext[MAX_PATH];
        OsPathSplit(c.path, drive, dir, name, ext);
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_EQ(std::u16string(ext), c.ext);
        char16_t rebuilt[MAX_PATH];
        // Splitting and composing must be inverse, except that composing turns each '/' into a
        // backslash.
        OsPathMake(rebuilt, MAX_PATH, drive, dir, name, ext);
        std::u16string want(c.path);
        for (char16_t& ch : want)
            if (ch == u'/')
                ch = u'\\';
        EXPECT_EQ(std::u16string(rebuilt), want);
    }
    // A part longer than a path buffer is cut, never written past it.
    std::u16string longName(400, u'n');
    char16_t name[MAX_PATH];
    // Null skips a part. Of the 400 characters, MAX_PATH - 1 are kept to leave room for the
    // terminator.
    OsPathSplit((u"C:\\" + longName).c_str(), nullptr, nullptr, name, nullptr);
    EXPECT_EQ(std::u16string(name), longName.substr(0, MAX_PATH - 1));
    char16_t same[MAX_PATH] = u"x";
    // The source may not double as an output buffer.
    EXPECT_DEATH(OsPathSplit(same, same, nullptr, nullptr, nullptr), "path != drive");
}

TEST(OsPathMake, ComposesAndCuts) {
    char16_t dest[MAX_PATH];
    // The parts are joined with a single separator: the folder gains its missing backslash, the
    // name loses its leading slash and the extension gains its dot. Nothing is put after the
    // drive, so the result stays C:a\b and not C:\a\b.
    OsPathMake(dest, MAX_PATH, u"C:", u"a/b", u"/f", u"txt");
    EXPECT_EQ(std::u16string(dest), u"C:a\\b\\f.txt");
    // The size counts the terminator, so 6 leaves five characters.
    OsPathMake(dest, 6, u"C:", u"\\dir\\", u"file", u".txt");
    EXPECT_EQ(std::u16string(dest), u"C:\\di");
    // A drive must come without a trailing slash.
    EXPECT_DEATH(OsPathMake(dest, MAX_PATH, u"C:\\", nullptr, u"f", nullptr), "!IsSlash");
}

TEST(OsPathMakeRelative, WalksUpAndDownFromTheCommonPrefix) {
    // Without OS_PATH_FOLDER the last part of a path is taken as a file name and doesn't count as
    // a level to climb.
    struct Case {
        unsigned fromFlags;
        const char16_t* from;
        unsigned toFlags;
        const char16_t* to;
        int result;
        std::u16string want;
    };
    // In the third case x.exe is dropped, C:\a is common, and leaving c and b takes two steps up
    // before y\f.txt. Case is ignored, but whole parts must match: C:\ab and C:\a share just the
    // root. Between different drives there is no relative path.
    for (const Case& c :
         {Case{OS_PATH_FOLDER, u"C:\\a", 0, u"C:\\a\\sub\\file.txt", 1, u".\\sub\\file.txt"},
          Case{OS_PATH_FOLDER, u"C:\\a\\", 0, u"C:\\a\\sub\\file.txt", 1, u".\\sub\\file.txt"},
          Case{0, u"C:\\a\\b\\c\\x.exe", 0, u"C:\\a\\y\\f.txt", 1, u"..\\..\\y\\f.txt"},
          Case{OS_PATH_FOLDER, u"c:\\A\\b", OS_PATH_FOLDER, u"C:\\a", 1, u".."},
          Case{OS_PATH_FOLDER, u"C:\\x", 0, u"C:\\y\\f.txt", 1, u"..\\y\\f.txt"},
          Case{OS_PATH_FOLDER, u"C:\\ab", 0, u"C:\\a\\f", 1, u"..\\a\\f"},
          Case{OS_PATH_FOLDER, u"C:\\a", 0, u"D:\\a\\f", 0, u""}}) {
        SCOPED_TRACE(testing::Message() << std::u16string(c.to).size() << " " << c.result);
        // The junk shows that a failed call empties the buffer instead of leaving it alone.
        char16_t dest[MAX_PATH] = u"junk";
        EXPECT_EQ(OsPathMakeRelative(dest, c.fromFlags, c.from, c.toFlags, c.to, MAX_PATH),
                  c.result);
        EXPECT_EQ(std::u16string(dest), c.want);
    }
    char16_t small[4];
    // The result .\long.txt needs eleven units with its terminator. Unlike OsPathMake, the
    // function fails rather than cutting it.
    EXPECT_EQ(OsPathMakeRelative(small, OS_PATH_FOLDER, u"C:\\a", 0, u"C:\\a\\long.txt", 4), 0);
}

TEST(OsPathFull, ResolvesDotsAgainstTheCurrentFolder) {
    char16_t dest[MAX_PATH];
    // The single dot vanishes, ".." takes b away and the forward slash is turned round.
    ASSERT_EQ(OsPathGetFull(dest, u"Z:\\a\\.\\b\\..\\c/d", MAX_PATH), 1);
    EXPECT_EQ(std::u16string(dest), u"Z:\\a\\c\\d");
    // The first ".." undoes x and the second has nothing left to undo, so it stays at the root.
    // The drive comes from the current folder, and the trailing backslash is kept.
    ASSERT_EQ(OsPathGetFull(dest, u"\\x\\..\\..\\y\\", MAX_PATH), 1);
    EXPECT_EQ(std::u16string(dest), u"Z:\\y\\");
    // A path that doesn't fit gives an empty result, not a cut one.
    EXPECT_EQ(OsPathGetFull(dest, u"Z:\\a\\long\\name", 8), 0);
    EXPECT_EQ(dest[0], 0);
    char16_t inPlace[MAX_PATH] = u"Z:\\q\\..\\r";
    // Source and destination may be the same buffer here, unlike in OsPathSplit.
    ASSERT_EQ(OsPathGetFull(inPlace, inPlace, MAX_PATH), 1);
    EXPECT_EQ(std::u16string(inPlace), u"Z:\\r");

    char16_t before[MAX_PATH];
    ASSERT_GT(OsGetCurrentDirectory(MAX_PATH, before), 0u);
    // The base folder is passed in, and the process's current folder has to be the same
    // afterwards.
    ASSERT_EQ(OsPathGetFullRelative(dest, u"sub\\f.txt", MAX_PATH, u"Z:\\tmp"), 1);
    EXPECT_EQ(std::u16string(dest), u"Z:\\tmp\\sub\\f.txt");
    char16_t after[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, after);
    EXPECT_EQ(std::u16string(after), std::u16string(before));   // restored
    // The base must exist, or the call fails with an empty result.
    EXPECT_EQ(OsPathGetFullRelative(dest, u"f", MAX_PATH, u"Z:\\no\\such\\folder"), 0);
    EXPECT_EQ(dest[0], 0);
}

TEST(OsPathTemp, EndsInABackslash) {
    char16_t temp[MAX_PATH];
    OsPathGetTemp(temp, MAX_PATH);
    std::u16string text(temp);
    EXPECT_EQ(text.substr(0, 3), u"Z:\\");
    EXPECT_EQ(text.back(), u'\\');
    char16_t tiny[3];
    OsPathGetTemp(tiny, 3);   // does not fit: the fixed fallback, cut
    EXPECT_EQ(std::u16string(tiny), u"C:");
}

TEST_F(OsPathFolder, CreatesFoldersAndReportsWhatIsThere) {
    std::u16string deep = At(u"a\\b\\c");
    EXPECT_EQ(OsPathCreateFolders(deep.c_str(), 0), OS_CREATE_FOLDERS_ERROR);   // parents missing
    EXPECT_EQ(OsPathCreateFolders(deep.c_str(), OS_CREATE_FOLDERS_ALL), OS_CREATE_FOLDERS_OK);
    EXPECT_NE(OsGetFileAttributes(deep.c_str()) & WIN32_FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(OsPathCreateFolders(deep.c_str(), 0), OS_CREATE_FOLDERS_OK);   // already there
    EXPECT_EQ(OsPathCreateFolders(deep.c_str(), OS_CREATE_FOLDERS_FAIL_EXISTING),
              OS_CREATE_FOLDERS_EXISTS);
    // OS_CREATE_FOLDERS_WIN32_ERROR changes the kind of return value: the same situation now
    // yields a system error code.
    EXPECT_EQ(OsPathCreateFolders(deep.c_str(),
                                  OS_CREATE_FOLDERS_FAIL_EXISTING | OS_CREATE_FOLDERS_WIN32_ERROR),
              WIN32_ERROR_ALREADY_EXISTS);
    Touch(u"a\\file");
    EXPECT_EQ(OsPathCreateFolders(At(u"a\\file").c_str(), 0), OS_CREATE_FOLDERS_IS_FILE);
    // OS_CREATE_FOLDERS_FILE marks the last part as a file name: x and y are made, z.txt isn't.
    EXPECT_EQ(OsPathCreateFolders(At(u"x\\y\\z.txt").c_str(),
                                  OS_CREATE_FOLDERS_ALL | OS_CREATE_FOLDERS_FILE),
              OS_CREATE_FOLDERS_OK);
    EXPECT_NE(OsGetFileAttributes(At(u"x\\y").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OsGetFileAttributes(At(u"x\\y\\z.txt").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(OsPathCreateFolders(At(u"q\\r").c_str(), OS_CREATE_FOLDERS_WIN32_ERROR),
              WIN32_ERROR_PATH_NOT_FOUND);
}

TEST_F(OsPathFolder, RemovesEmptyFoldersUpToTheFirstThatStays) {
    ASSERT_EQ(OsPathCreateFolders(At(u"a\\b\\c").c_str(), OS_CREATE_FOLDERS_ALL), 0u);
    Touch(u"a\\keep");
    // The file part is dropped without gone.txt having to exist. Then c and b go, each empty by
    // its turn, and the climb stops at a because of the file in it.
    OsPathRemoveEmptyFolders(At(u"a\\b\\c\\gone.txt").c_str(),
                             OS_REMOVE_FOLDERS_PARENTS | OS_REMOVE_FOLDERS_FILE);
    EXPECT_EQ(OsGetFileAttributes(At(u"a\\b").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(OsGetFileAttributes(At(u"a").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(OsPathCreateFolders(At(u"d\\e").c_str(), OS_CREATE_FOLDERS_ALL), 0u);
    OsPathRemoveEmptyFolders(At(u"d\\e").c_str(), 0);   // without parents only the last goes
    EXPECT_EQ(OsGetFileAttributes(At(u"d\\e").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(OsGetFileAttributes(At(u"d").c_str()), WIN32_INVALID_FILE_ATTRIBUTES);
}

TEST_F(OsPathFolder, FindsFilesFoldersAndRecurses) {
    ASSERT_EQ(OsPathCreateFolders(At(u"sub\\deeper").c_str(), OS_CREATE_FOLDERS_ALL), 0u);
    ASSERT_EQ(OsPathCreateFolders(At(u".hid").c_str(), 0), 0u);
    Touch(u"one.txt", "12345");
    Touch(u"two.TXT");
    Touch(u"other.dat");
    Touch(u".secret.txt");
    Touch(u"sub\\three.txt");
    Touch(u"sub\\deeper\\four.txt");
    Touch(u".hid\\five.txt");
    // Cuts the root and its backslash off each path. Comparing sets leaves the order of the search
    // results open.
    auto names = [this](const TArray<OsDirEntry>& array) {
        std::set<std::u16string> found;
        for (const OsDirEntry& entry : array)
            found.insert(std::u16string(entry.path).substr(m_root.size() + 1));
        return found;
    };

    TArray<OsDirEntry> files;
    // The pattern ignores case, so two.TXT matches. Names that start with a dot count as hidden
    // and are left out unless asked for.
    PathFindFiles(&files, At(u"*.txt").c_str(), OS_DIR_FILE);
    EXPECT_EQ(names(files), (std::set<std::u16string>{u"one.txt", u"two.TXT"}));
    for (const OsDirEntry& entry : files) {
        EXPECT_EQ(entry.kind, OS_DIR_FILE);
        if (std::u16string(entry.path).ends_with(u"one.txt")) {
            EXPECT_EQ(entry.size, 5u);
        }
        // The time counts units of 100 ns from 1601, and the constant is the distance to 1970 in
        // those units.
        EXPECT_GT(entry.lastWriteTime, 116444736000000000ull);   // after 1970
    }

    TArray<OsDirEntry> folders;
    // OS_DIR_HIDDEN adds hidden entries to the ordinary ones; it doesn't narrow the search to
    // them.
    PathFindFiles(&folders, At(u"*").c_str(), OS_DIR_FOLDER | OS_DIR_HIDDEN);
    EXPECT_EQ(names(folders), (std::set<std::u16string>{u"sub", u".hid"}));

    TArray<OsDirEntry> deep;
    // Without OS_DIR_HIDDEN the recursion doesn't report five.txt from inside .hid either.
    PathFindFiles(&deep, At(u"*.txt").c_str(), OS_DIR_FILE | OS_DIR_RECURSE);
    EXPECT_EQ(names(deep), (std::set<std::u16string>{u"one.txt", u"two.TXT", u"sub\\three.txt",
                                                     u"sub\\deeper\\four.txt"}));
    TArray<OsDirEntry> starStar;
    // Two stars recurse without the flag. The six are one, two, .secret, three, four and five.
    PathFindFiles(&starStar, At(u"**.txt").c_str(), OS_DIR_FILE | OS_DIR_HIDDEN);
    EXPECT_EQ(names(starStar).size(), 6u);   // hidden ones too, below hidden folders as well

    TArray<OsDirEntry> none;
    PathFindFiles(&none, At(u"missing\\*").c_str(), OS_DIR_FILE);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(OsPathFolder, WrappersMoveDeleteAndTellFilesFromFolders) {
    Touch(u"f");
    EXPECT_EQ(OsFileExists(At(u"f").c_str()), 1);
    EXPECT_EQ(OsFileExists(m_root.c_str()), 0);   // a folder is not a file
    EXPECT_EQ(OsFileExists(At(u"nothing").c_str()), 0);
    EXPECT_EQ(OsMoveFile(At(u"f").c_str(), At(u"g").c_str()), 1);
    Touch(u"h");
    // The failed move leaves its source in place, which the delete of g below relies on.
    EXPECT_EQ(OsMoveFile(At(u"g").c_str(), At(u"h").c_str()), 0);   // never replaces
    // The last error is read straight after the failing call, before another call can change it.
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(OsFileDelete(At(u"g").c_str()), 1);
    EXPECT_EQ(OsFileDelete(At(u"g").c_str()), 0);
    EXPECT_EQ(Win32GetLastError(), WIN32_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OsSetFileAttributes(At(u"h").c_str(), WIN32_FILE_ATTRIBUTE_READONLY), 1);
    EXPECT_NE(OsGetFileAttributes(At(u"h").c_str()) & WIN32_FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_GT(OsGetDiskFreeSpace(m_root.c_str()), 0u);
    EXPECT_EQ(OsGetDiskFreeSpace(u"Q:\\"), 0u);
    char16_t message[128];
    EXPECT_GT(OsGetSystemMessage(WIN32_ERROR_ACCESS_DENIED, message, 128), 0u);
    // The text comes without a closing line break.
    EXPECT_EQ(std::u16string(message), u"Access is denied.");
}

TEST(OsCommandLine, QuotesArgumentsAfterTheProgramPath) {
    // The first argument gives way to the real program path. Arguments that are empty or hold a
    // space get quotes, inner quotes are dropped, and the UTF-8 bytes C3 A9 become one é.
    const char* argv[] = {"ignored", "-x", "two words", "", "caf\xC3\xA9", "say \"hi\""};
    OsSetCommandLineFromArgs(6, argv);
    std::u16string line(OsGetCommandLine());
    char16_t program[MAX_PATH];
    OsPathGetProgram(program, MAX_PATH);
    // Searching backwards from position 0 tests for a prefix, which makes the substr below valid.
    ASSERT_EQ(line.rfind(program, 0), 0u);
    EXPECT_EQ(line.substr(std::u16string(program).size()),
              u" -x \"two words\" \"\" caf\u00E9 \"say hi\"");
    OsSetCommandLineFromArgs(1, argv);
    EXPECT_EQ(std::u16string(OsGetCommandLine()), std::u16string(program));
}

TEST(OsSetCurrentDirToProgram, EntersTheProgramsFolder) {
    char16_t saved[MAX_PATH];
    // Saved because the current folder is shared by the whole process and later tests may depend
    // on it.
    ASSERT_GT(OsGetCurrentDirectory(MAX_PATH, saved), 0u);
    OsSetCurrentDirToProgram();
    char16_t now[MAX_PATH], exeDir[MAX_PATH];
    OsGetCurrentDirectory(MAX_PATH, now);
    PathGetExeDir(exeDir, MAX_PATH);
    // The current folder comes without a closing backslash and the program's folder with one.
    EXPECT_EQ(std::u16string(now) + u"\\", std::u16string(exeDir));
    ASSERT_EQ(OsSetCurrentDirectory(saved), 1);
}
