/*
 * Checks how the installer proposes a target folder, judges one and lets the user pick one. The
 * tests lay out real folders, files and registry values below the fixture's root, call the
 * installer and compare the resulting path in Windows form. Dialog answers are scripted ahead of
 * the call, and message boxes are counted and read afterwards. Where one test goes through several
 * situations, the order of its steps matters, because each builds on what the previous one left.
 */
#include "base/os/win32/install/tests/InstallFixture.h"

// Walks the sources one at a time: each step removes the source that answered before, or adds one
// that outranks it, so the next result can only come from the source under test.
TEST_F(InstallTest, DefaultFolderPrefersRecordedInstallThenOwnFolder) {
    char16_t folder[260];
    // A setup program proposes a usable folder under program files.
    std::filesystem::create_directories(m_root / "shell/csidl-38");
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), Path("shell/csidl-38/Quelvane"));
    EXPECT_FALSE(Exists("shell/csidl-38/Quelvane"));   // the test's folder is gone again
    // Without program files: the documents folder.
    std::filesystem::remove_all(m_root / "shell/csidl-38");
    std::filesystem::create_directories(m_root / "shell/csidl-5");
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), Path("shell/csidl-5/Quelvane"));
    // Neither: the machine's recorded program-files folder, else the fixed one.
    std::filesystem::remove_all(m_root / "shell/csidl-5");
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), u"C:\\Quelvane");
    // The same call now answers from this value, although nothing else changed since the fixed
    // folder was returned.
    OsRegKey key =
        OsRegCreateKey(OS_REG_HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion",
                       OS_REG_KEY_ALL_ACCESS);
    OsRegSetString(key, u"ProgramFilesDir", Path("pf").c_str());
    OsRegCloseKey(key);
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), Path("pf/Quelvane"));

    // Any other program name: its own folder.
    InstallTestSetProgramPath(Path("run/Qv.exe").c_str());
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), Path("run"));
    // A recorded install comes first, whatever the program is called.
    InstallTestSetProgramPath(Path("run/QvSetup.exe").c_str());
    key = OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, u"Software\\Tolmarch\\Quelvane",
                         OS_REG_KEY_ALL_ACCESS);
    // The value names the program file, while the answer is its folder: "games/Qv/Qv.exe" gives
    // "games/Qv".
    OsRegSetString(key, u"Path", Path("games/Qv/Qv.exe").c_str());
    OsRegCloseKey(key);
    InstallGetDefaultFolder(260, folder);
    EXPECT_EQ(std::u16string(folder), Path("games/Qv"));
}

// Each refusal must show exactly one box with the right reason, and an accepted folder none.
TEST_F(InstallTest, ValidateRefusesUnusableFoldersWithTheirReason) {
    // A plain file where a folder would have to be; the last two cases run into it, once as a
    // parent and once as the target itself.
    std::ofstream(m_root / "file") << "x";
    struct Case {
        std::u16string path;
        uint32_t ok;
        // The start of the expected box text; null for an accepted folder, which shows no box.
        const char16_t* text;
    };
    const Case cases[] = {
        {Path("new/folder"), 1, nullptr},
        {u"", 0, u"Invalid folder name The system cannot find the path specified. (3)"},
        // A drive that does not exist: its path is not found, as a file in the way is.
        {u"Y:\\games", 0, u"Invalid folder name The system cannot find the path specified. (3)"},
        {Path("file/sub"), 0, u"Invalid folder name The system cannot find the path specified."},
        {Path("file"), 0, u"Error: unable to create folder. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok);
        // Forgets the previous case's box, so the count below is this case's alone.
        Win32MessageBoxReset();
        char16_t path[260];
        StrCopy(path, c.path.c_str(), 260);
        EXPECT_EQ(InstallValidateFolder(nullptr, 260, path), c.ok);
        // Fatal on a mismatch, because the code below reads call 0.
        ASSERT_EQ(Win32MessageBoxCallCount(), c.ok ? 0u : 1u);
        if (!c.ok) {
            Win32MessageBoxCall call;
            ASSERT_TRUE(Win32MessageBoxGetCall(0, &call));
            // rfind with position 0 matches only at the start, so this is a prefix test. The
            // "file" case thus fixes the message but leaves open the system reason that follows
            // it.
            EXPECT_EQ(std::u16string(call.text).rfind(c.text, 0), 0u);
            EXPECT_EQ(std::u16string(call.caption), u"Invalid folder name");
        }
    }
    EXPECT_FALSE(Exists("new"));   // accepted, and its test folders are removed again
}

// One call uses up both scripted answers: the first is refused with a box, the second is accepted
// and comes back with its ".." resolved.
TEST_F(InstallTest, ChooseFolderKeepsAskingUntilAValidChoiceOrCancel) {
    std::ofstream(m_root / "file") << "x";
    Win32ShellFolderDialogScript(Path("file/sub").c_str());   // refused: the dialog stays open
    Win32ShellFolderDialogScript(Path("games/../games/Qv").c_str());
    char16_t path[260];
    StrCopy(path, Path("start").c_str(), 260);
    EXPECT_EQ(InstallChooseFolder(260, path), 1u);
    EXPECT_EQ(std::u16string(path), Path("games/Qv"));
    EXPECT_EQ(Win32MessageBoxCallCount(), 1u);
    // Empties the notes, so the comparison at the end sees the cancelled dialog alone.
    Win32ShellTakeNotes();

    // A null answer stands for Cancel: the result is 0 and the buffer keeps the earlier choice.
    Win32ShellFolderDialogScript(nullptr);
    EXPECT_EQ(InstallChooseFolder(260, path), 0u);
    EXPECT_EQ(std::u16string(path), Path("games/Qv"));
    // Notes are narrow text, so the path is converted before comparing. It also shows that the
    // dialog opens at the path passed in.
    char start[260];
    StrToUtf8(start, path, 260);
    EXPECT_EQ(Win32ShellTakeNotes(),
              std::vector<std::string>{"FolderDialog(" + std::string(start) + ")"});
}

// Calls the text helper directly, without a dialog. The title is appended only to a real folder;
// the start text comes back unchanged.
TEST_F(InstallTest, SelectionWithoutFileSystemPathRestoresStartText) {
    char16_t text[260];
    IInstallFolderSelectionText(nullptr, u"Z:\\start", 260, text);
    EXPECT_EQ(std::u16string(text), u"Z:\\start");
    IInstallFolderSelectionText(u"Z:\\games", u"Z:\\start", 260, text);
    EXPECT_EQ(std::u16string(text), u"Z:\\games\\Quelvane");
}
