/*
 * Runs the installer against the fixture's test folder and emulated registry and shell, and checks
 * both what it plans and what it leaves behind. The first test compares the ordered action list as
 * text, for an install and for a removal. The others call InstallRun, most after arranging a
 * refusal, a running program or a missing image, and look at files, registry values, patch calls
 * and shell notes. Removal tests install first, because InstallRemove works from what the install
 * recorded. Writable roots, the program path and the media center switch are set before the call
 * that must see them.
 */
#include "base/os/win32/install/tests/InstallFixture.h"

static const char16_t* const RUN_PRODUCT_KEY = u"Software\\Tolmarch\\Quelvane";
// The same subkey is used under both the machine and the user root; the mode chosen during the run
// decides which of them holds it.
static const char16_t* const UNINSTALL_KEY =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane";

// The kinds, roots and flags of the actions, with the test folder's prefix dropped.
static std::vector<std::string> Shorten(const std::vector<std::string>& texts,
                                        const std::string& prefix) {
    std::vector<std::string> out;
    for (std::string text : texts) {
        // Replaces every occurrence, since one text can name the folder twice: with prefix R,
        // "link R\shell\a -> R\games\b" becomes "link $\shell\a -> $\games\b". The prefix must not
        // be empty, or find would match at 0 forever.
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text = text.substr(0, at) + '$' + text.substr(at + prefix.size());
        out.push_back(text);
    }
    return out;
}

TEST_F(InstallTest, BuildsActionsInInstallOrder) {
    // One path serves both path arguments of the describe calls, so the links and the registry
    // values in the list name the same program.
    std::u16string exe = Path("games/Qv/Qv.exe");
    char prefix[260];
    StrToUtf8(prefix, Path("").c_str(), 260);
    std::string root = prefix;
    root.pop_back();   // the trailing backslash stays in the shortened texts
    // The list holds the entries of both modes, and a run later skips those of the other one. The
    // number in parentheses is the entry's flags in hexadecimal. Entries for all users have bit 1
    // and their per-user twins bit 2 instead, so the pairs read 1 and 2, 5 and 6, d and e. The
    // order is part of the expectation: a folder comes before what is put into it.
    std::vector<std::string> want = {
        "folder $\\games\\Qv (0)",
        "program file $\\games\\Qv\\Qv.exe 3 bytes (0)",
        "registry HKLM Software\\Tolmarch\\ (1)",
        "registry HKCU Software\\Tolmarch\\ (2)",
        "registry HKLM Software\\Tolmarch\\Quelvane Path=$\\games\\Qv\\Qv.exe (1)",
        "registry HKCU Software\\Tolmarch\\Quelvane Path=$\\games\\Qv\\Qv.exe (2)",
        "registry HKLM Software\\Tolmarch\\Quelvane Src=$\\run\\QvSetup.exe (1)",
        "registry HKCU Software\\Tolmarch\\Quelvane Src=$\\run\\QvSetup.exe (2)",
        "shortcut folder $\\shell\\csidl-23\\Quelvane (5)",
        "link $\\shell\\csidl-23\\Quelvane\\Quelvane.desktop -> $\\games\\Qv\\Qv.exe (5)",
        "url $\\shell\\csidl-23\\Quelvane\\Quelvane Web Site.desktop -> "
        "https://www.quelvane.example/ (5)",
        "url $\\shell\\csidl-23\\Quelvane\\Quelvane Support Web Site.desktop -> "
        "https://support.quelvane.example/ (5)",
        "shortcut folder $\\shell\\csidl-2\\Quelvane (6)",
        "link $\\shell\\csidl-2\\Quelvane\\Quelvane.desktop -> $\\games\\Qv\\Qv.exe (6)",
        "url $\\shell\\csidl-2\\Quelvane\\Quelvane Web Site.desktop -> "
        "https://www.quelvane.example/ (6)",
        "url $\\shell\\csidl-2\\Quelvane\\Quelvane Support Web Site.desktop -> "
        "https://support.quelvane.example/ (6)",
        "shortcut folder $\\shell\\csidl-25 (d)",
        "link $\\shell\\csidl-25\\Quelvane.desktop -> $\\games\\Qv\\Qv.exe (d)",
        "shortcut folder $\\shell\\csidl-16 (e)",
        "link $\\shell\\csidl-16\\Quelvane.desktop -> $\\games\\Qv\\Qv.exe (e)",
        "registry HKLM Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane (1)",
        "registry HKCU Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane (2)",
        "registry HKLM Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane "
        "DisplayName=Quelvane (1)",
        "registry HKCU Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane "
        "DisplayName=Quelvane (2)",
        "registry HKLM Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane "
        "UninstallString=\"$\\games\\Qv\\Qv.exe\" -uninstall (1)",
        "registry HKCU Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quelvane "
        "UninstallString=\"$\\games\\Qv\\Qv.exe\" -uninstall (2)",
    };
    // The image "abc" with length 3 gives the "3 bytes" of the program file entry, and build flags
    // of 0 leave the sweeps out.
    EXPECT_EQ(Shorten(InstallTestDescribeActions(exe.c_str(), exe.c_str(), "abc", 3, 0), root),
              want);

    // The uninstall's list adds the game-library entries after the registration and the sweeps
    // at the end.
    std::vector<std::string> removal = Shorten(
        InstallTestDescribeActions(exe.c_str(), exe.c_str(), nullptr, 0, INSTALL_BUILD_SWEEPS),
        root);
    // The 26 install entries, two sets of seven game-library entries and three sweeps make 43.
    // This has to be an ASSERT, because the iterator arithmetic below relies on the size.
    ASSERT_EQ(removal.size(), want.size() + 2 * 7 + 3);
    // Entries 0 to 7 are the folder, the program file and the six product key entries, so the
    // first game set fills 8 to 14. The second set is only counted, in the size above.
    std::vector<std::string> games(removal.begin() + 8, removal.begin() + 15);
    EXPECT_EQ(
        games,
        (std::vector<std::string>{
            "game explorer {916A2B5E-07C4-3F4D-9B18-73E02C55A6D4} (d)",
            "folder $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\PlayTasks\\0\\ (d)",
            "link $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\PlayTasks\\0\\Play.desktop -> "
            "$\\games\\Qv\\Qv.exe (d)",
            "folder $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\SupportTasks\\0\\ (d)",
            "link $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\SupportTasks\\0\\Quelvane Web Site.desktop -> "
            "https://www.quelvane.example/ (d)",
            "folder $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\SupportTasks\\1\\ (d)",
            "link $\\shell\\csidl-35\\Microsoft\\Windows\\GameExplorer\\"
            "{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}\\SupportTasks\\1\\Quelvane Support Web "
            "Site.desktop -> https://support.quelvane.example/ (d)",
        }));
    // Removal walks the list backwards, so entries at the very end run first. That clears these
    // files before the install folder, entry 0, is removed last.
    std::vector<std::string> sweeps(removal.end() - 3, removal.end());
    EXPECT_EQ(sweeps, (std::vector<std::string>{"sweep $\\games\\Qv\\Qv.dat (0)",
                                                "sweep $\\games\\Qv\\Qv.tmp (0)",
                                                "sweep $\\games\\Qv\\*.log (0)"}));
}

TEST_F(InstallTest, FallsBackToPerUserWhenMachineRootIsUnwritable) {
    // The refusal has to be in place before the run, because the mode is settled by the first
    // machine-wide entry that fails.
    Win32RegSetRootWritable(WIN32_HKEY_LOCAL_MACHINE, false);
    std::u16string exe = Path("games/Qv/Qv.exe");
    // The last argument is not used to pick the mode here; it must arrive unchanged as imageFlag
    // in the patch call checked below.
    ASSERT_EQ(InstallRun("image", 5, exe.c_str(), 1), 1u);

    ASSERT_EQ(g_installPatchCalls.size(), 1u);
    EXPECT_EQ(g_installPatchCalls[0].path, exe);
    EXPECT_EQ(g_installPatchCalls[0].bytes, 5u);
    EXPECT_EQ(g_installPatchCalls[0].imageFlag, 1u);
    std::ifstream written(m_root / "games/Qv/Qv.exe");
    // The file must hold exactly the five bytes handed to InstallRun.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "image");

    EXPECT_EQ(RegText(OS_REG_HKEY_CURRENT_USER, RUN_PRODUCT_KEY, u"Path"), exe);
    // The program path is stored in quotes, so a folder name with spaces still reads as one
    // program followed by its -uninstall argument.
    EXPECT_EQ(RegText(OS_REG_HKEY_CURRENT_USER, UNINSTALL_KEY, u"UninstallString"),
              u"\"" + exe + u"\" -uninstall");
    // The refused root must not be left with even an empty product key.
    EXPECT_FALSE(RegKeyExists(OS_REG_HKEY_LOCAL_MACHINE, RUN_PRODUCT_KEY));
    // Only the per-user shortcuts: the all-users ones are skipped once the mode is chosen.
    EXPECT_TRUE(Exists("shell/csidl-2/Quelvane/Quelvane.desktop"));
    EXPECT_TRUE(Exists("shell/csidl-2/Quelvane/Quelvane Web Site.desktop"));
    EXPECT_TRUE(Exists("shell/csidl-16/Quelvane.desktop"));
    // Not even the shortcut folder may appear, so this looks at the folder and not at a link
    // inside it.
    EXPECT_FALSE(Exists("shell/csidl-23/Quelvane"));
    EXPECT_FALSE(Exists("shell/csidl-25/Quelvane.desktop"));
    char desktop[260];
    StrToUtf8(desktop, Path("shell/csidl-16").c_str(), 260);
    // Exactly one folder refresh is expected, for the per-user desktop folder that received a
    // link.
    EXPECT_EQ(Win32ShellTakeNotes(),
              std::vector<std::string>{"UpdateDir(" + std::string(desktop) + ")"});
    char16_t path[260];
    // InstallGetPath has to find the program in per-user mode too, where the machine root holds no
    // product key.
    EXPECT_EQ(InstallGetPath(260, path), 1u);
    EXPECT_EQ(std::u16string(path), exe);
}

// The counterpart of the fallback: both roots accept writes, so the first machine-wide entry
// succeeds and the per-user twins are skipped.
TEST_F(InstallTest, AllUsersInstallSkipsPerUserActions) {
    std::u16string exe = Path("games/Qv/Qv.exe");
    ASSERT_EQ(InstallRun("image", 5, exe.c_str(), 0), 1u);
    EXPECT_EQ(RegText(OS_REG_HKEY_LOCAL_MACHINE, RUN_PRODUCT_KEY, u"Path"), exe);
    EXPECT_FALSE(RegKeyExists(OS_REG_HKEY_CURRENT_USER, RUN_PRODUCT_KEY));
    EXPECT_TRUE(Exists("shell/csidl-23/Quelvane/Quelvane.desktop"));
    EXPECT_FALSE(Exists("shell/csidl-2/Quelvane"));
}

TEST_F(InstallTest, OverTheRunningProgramWritesTheTemporaryCopy) {
    std::u16string exe = Path("games/Qv/Qv.exe");
    // The program path must be compared without regard to case. An exact comparison would miss the
    // match and write to Qv.exe instead of Qv.tmp.
    InstallTestSetProgramPath(Path("games/Qv/QV.EXE").c_str());   // the same file, other case
    ASSERT_EQ(InstallRun("new", 3, exe.c_str(), 0), 1u);
    ASSERT_EQ(g_installPatchCalls.size(), 1u);
    EXPECT_EQ(g_installPatchCalls[0].path, Path("games/Qv/Qv.tmp"));
    EXPECT_TRUE(Exists("games/Qv/Qv.tmp"));
    // The registration names the final program path, although the image went to Qv.tmp.
    EXPECT_EQ(RegText(OS_REG_HKEY_LOCAL_MACHINE, RUN_PRODUCT_KEY, u"Path"), exe);
}

TEST_F(InstallTest, FailedActionRollsBackAndStartsNothing) {
    // Both roots refuse: the machine root's failure picks per-user mode, the user root's stops.
    Win32RegSetRootWritable(WIN32_HKEY_LOCAL_MACHINE, false);
    Win32RegSetRootWritable(WIN32_HKEY_CURRENT_USER, false);
    std::u16string exe = Path("games/Qv/Qv.exe");
    EXPECT_EQ(InstallRun("image", 5, exe.c_str(), 0), 0u);
    // The program file entry comes before the registry entries, so the image can already be on
    // disk when they fail. The patch call must still not have been made.
    EXPECT_TRUE(g_installPatchCalls.empty());
    EXPECT_FALSE(Exists("games/Qv/Qv.exe"));
    EXPECT_FALSE(Exists("games"));   // the created folders go as well
}

TEST_F(InstallTest, UnwritableDesktopDoesNotStopTheInstall) {
    // A folder where the desktop shortcut would go: the link cannot be written.
    std::filesystem::create_directories(m_root / "shell/csidl-25/Quelvane.desktop");
    std::u16string exe = Path("games/Qv/Qv.exe");
    // A failed desktop link is tolerated, unlike the refused user root in the test above, which
    // makes the run return 0.
    EXPECT_EQ(InstallRun("image", 5, exe.c_str(), 0), 1u);
    EXPECT_EQ(g_installPatchCalls.size(), 1u);
    // This link comes before the desktop one in the list, so finding it shows that the failure did
    // not roll back earlier entries.
    EXPECT_TRUE(Exists("shell/csidl-23/Quelvane/Quelvane.desktop"));
}

TEST_F(InstallTest, RemoveUndoesPerUserInstallInReverse) {
    // Forces a per-user install, so that the removal has to work in that mode although the machine
    // root is writable again by then.
    Win32RegSetRootWritable(WIN32_HKEY_LOCAL_MACHINE, false);
    std::u16string exe = Path("games/Qv/Qv.exe");
    ASSERT_EQ(InstallRun("image", 5, exe.c_str(), 0), 1u);
    // The root must accept writes again for the value planted below. It also means that only the
    // removal's own choice of mode keeps that value, not a refused delete.
    Win32RegSetRootWritable(WIN32_HKEY_LOCAL_MACHINE, true);
    // A machine-wide value of another install of the product stays.
    OsRegKey other =
        OsRegCreateKey(OS_REG_HKEY_LOCAL_MACHINE, UNINSTALL_KEY, OS_REG_KEY_ALL_ACCESS);
    OsRegSetString(other, u"DisplayName", u"other");
    OsRegCloseKey(other);
    // One file for each sweep: Qv.dat and Qv.tmp by name, Crash.log through *.log. One left behind
    // would keep the install folder from being removed.
    for (const char* leftover : {"games/Qv/Qv.dat", "games/Qv/Qv.tmp", "games/Qv/Crash.log"})
        std::ofstream(m_root / leftover) << "x";
    // Drops the notes of the install, so that the check after the removal sees only the removal's
    // own.
    Win32ShellTakeNotes();

    InstallRemove();
    // Every file went before its folder could: the install folder is gone, which only the
    // reverse order allows. A shortcut folder is left, empty.
    EXPECT_FALSE(Exists("games/Qv"));
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "shell/csidl-2/Quelvane"));
    EXPECT_FALSE(Exists("shell/csidl-16/Quelvane.desktop"));
    EXPECT_FALSE(RegKeyExists(OS_REG_HKEY_CURRENT_USER, RUN_PRODUCT_KEY));
    EXPECT_FALSE(RegKeyExists(OS_REG_HKEY_CURRENT_USER, UNINSTALL_KEY));
    // Both installs use the same subkey name, so this value survives only if the removal keeps to
    // the user root.
    EXPECT_EQ(RegText(OS_REG_HKEY_LOCAL_MACHINE, UNINSTALL_KEY, u"DisplayName"), u"other");
    // The list has two sets of game entries but only one mode applies, hence a single note. It
    // comes although this install, made with an image, planned no game entry.
    EXPECT_EQ(Win32ShellTakeNotes(),
              std::vector<std::string>{"RemoveGame({916A2B5E-07C4-3F4D-9B18-73E02C55A6D4})"});
    // An ASSERT, since the call at index 0 is read next.
    ASSERT_EQ(Win32MessageBoxCallCount(), 1u);
    Win32MessageBoxCall call;
    ASSERT_TRUE(Win32MessageBoxGetCall(0, &call));
    EXPECT_EQ(std::u16string(call.text), u"Uninstall Successful");
    EXPECT_EQ(std::u16string(call.caption), u"Quelvane");
    // Nothing recorded any more: a second removal does nothing and says nothing.
    InstallRemove();
    EXPECT_EQ(Win32MessageBoxCallCount(), 1u);
}

TEST_F(InstallTest, RunningProgramThatCannotDeleteItselfLeavesRemovalBatch) {
    std::u16string exe = Path("games/Qv/Qv.exe");
    ASSERT_EQ(InstallRun("image", 5, exe.c_str(), 0), 1u);
    // The program runs and cannot be deleted (here: a folder with content in its place).
    std::filesystem::remove(m_root / "games/Qv/Qv.exe");
    std::filesystem::create_directories(m_root / "games/Qv/Qv.exe/busy");
    // Set only after the install; set earlier, it would have sent the image to Qv.tmp.
    InstallTestSetProgramPath(exe.c_str());

    InstallRemove();
    char16_t temp[260];
    OsPathGetTemp(temp, 260);
    // The name is appended without a separator, so the temporary path has to end in one.
    std::u16string batch = std::u16string(temp) + u"_uninqv$.bat";
    std::string posix;
    ASSERT_TRUE(Win32PathToPosix(batch.c_str(), &posix));
    std::ifstream file(posix, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(file), {});
    char exe8[260], batch8[260];
    StrToUtf8(exe8, exe.c_str(), 260);
    StrToUtf8(batch8, batch.c_str(), 260);
    // Everything before the last backslash: "R\games\Qv\Qv.exe" gives "R\games\Qv", the folder the
    // batch removes.
    std::string folder8 = std::string(exe8).substr(0, std::string(exe8).rfind('\\'));
    // The batch retries the delete until the program file is gone, which happens once the process
    // has ended. Only then can rmdir succeed, as it needs an empty folder. Deleting the batch
    // itself must come last, because the command interpreter reads the file while running it.
    EXPECT_EQ(text, ":l\r\ndel \"" + std::string(exe8) + "\"\r\nif exist \"" + exe8 +
                        "\" goto l\r\nrmdir \"" + folder8 + "\"\r\ndel \"" + batch8 + "\"\r\n");
    ASSERT_EQ(g_installShellCalls.size(), 1u);
    EXPECT_EQ(std::u16string(g_installShellCalls[0].verb), u"open");
    EXPECT_EQ(g_installShellFiles[0], batch);
    EXPECT_EQ(g_installShellDirs[0], temp);
    EXPECT_EQ(g_installShellCalls[0].show, 0);
    // The batch was still there to be read, so its last line has not deleted it and the test does
    // so.
    std::filesystem::remove(posix);
}

TEST_F(InstallTest, RegistrationWithoutImageAddsGameLibraryAndMediaCenterEntries) {
    Win32ShellSetMediaCenter(true);
    // The Media Center folder is created ahead of the run, which is expected to put its .mcl and
    // .jpg files there.
    std::filesystem::create_directories(m_root / "shell/csidl-35/Media Center Programs");
    std::u16string exe = Path("games/Qv/Qv.exe");
    // Without an image the run only registers the program, and this is the case in which the
    // game-library entries are carried out on install.
    ASSERT_EQ(InstallRun(nullptr, 0, exe.c_str(), 0), 1u);
    const std::string games =
        "shell/csidl-35/Microsoft/Windows/GameExplorer/{916A2B5E-07C4-3F4D-9B18-73E02C55A6D4}/";
    EXPECT_TRUE(Exists(games + "PlayTasks/0/Play.desktop"));
    EXPECT_TRUE(Exists(games + "SupportTasks/1/Quelvane Support Web Site.desktop"));
    EXPECT_TRUE(Exists("games/Qv/Quelvane.desktop"));   // the link the media center runs
    std::ifstream file(m_root / "shell/csidl-35/Media Center Programs/Quelvane.mcl",
                       std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(file), {});
    char link[260];
    StrToUtf8(link, Path("games/Qv/Quelvane.desktop").c_str(), 260);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the header.
    EXPECT_EQ(text.rfind("<application\r\n\tTitle = \"Quelvane\"\r\n\tID = \"\"\r\n", 0), 0u);
    EXPECT_NE(text.find("\tRun = \"" + std::string(link) + "\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tBGColor = \"RGB(0,0,0)\" \r\n"), std::string::npos);
    EXPECT_NE(text.find("\tStartImage = \"Quelvane.jpg\" \r\n"), std::string::npos);
    EXPECT_NE(text.find("        console=\"False\"\r\n    />\r\n</application>\r\n"),
              std::string::npos);
    std::ifstream picture(m_root / "shell/csidl-35/Media Center Programs/Quelvane.jpg",
                          std::ios::binary);
    std::string jpeg(std::istreambuf_iterator<char>(picture), {});
    // Keeps the substr at size minus 2 in range and rules out a file made of the two markers
    // alone.
    ASSERT_GT(jpeg.size(), 4u);
    // A JPEG stream starts with the marker FF D8 and ends with FF D9, so both ends present means
    // the picture was written whole.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");

    InstallRemove();
    EXPECT_FALSE(Exists(games + "PlayTasks"));
    EXPECT_FALSE(Exists("shell/csidl-35/Media Center Programs/Quelvane.mcl"));
    // The folder can only go once the link for the media center inside it has been deleted as
    // well.
    EXPECT_FALSE(Exists("games/Qv"));
    Win32ShellSetMediaCenter(false);
}
