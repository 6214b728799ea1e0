#include "platform/win32/Win32Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/Win32Fs.h"

namespace {

class Win32ShellTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_shell_XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_root = pattern;
        Win32ShellSetFolderRoot(m_root.c_str());
        // Drops the notes left by earlier tests, because the dialog test counts its own.
        Win32ShellTakeNotes();
    }
    void TearDown() override {
        Win32ShellSetFolderRoot(nullptr);
        std::filesystem::remove_all(m_root);
    }
    std::u16string Path(const std::string& relative) const {
        char16_t path[260];
        // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function
        // that returns a string cannot do.
        EXPECT_TRUE(Win32PathFromPosix((m_root / relative).c_str(), path, 260));
        return path;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream file(m_root / relative);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::filesystem::path m_root;
};

}   // namespace

TEST_F(Win32ShellTest, ShortcutsAreDesktopEntries) {
    // The target decides the kind of entry: a file path makes an Application, a web address a
    // Link. The name is the file name without its extension, and the program path is turned into
    // native form and quoted because of its blank.
    ASSERT_TRUE(Win32ShellCreateLink(Path("Quelvane.desktop").c_str(), u"Z:\\opt\\my games\\Qv.exe",
                                     u"-mce"));
    EXPECT_EQ(Read("Quelvane.desktop"),
              "[Desktop Entry]\nType=Application\nName=Quelvane\n"
              "Exec=\"/opt/my games/Qv.exe\" -mce\n");
    ASSERT_TRUE(Win32ShellCreateLink(Path("Site.desktop").c_str(), u"https://a.example/", nullptr));
    EXPECT_EQ(Read("Site.desktop"),
              "[Desktop Entry]\nType=Link\nName=Site\nURL=https://a.example/\n");
    // A folder in the way: the shortcut cannot be written.
    std::filesystem::create_directories(m_root / "busy.desktop");
    EXPECT_FALSE(Win32ShellCreateUrlShortcut(Path("busy.desktop").c_str(), "https://a.example/"));
}

TEST_F(Win32ShellTest, SpecialFoldersExistOrAreCreatedOnRequest) {
    char16_t folder[260];
    // 0x10 is 16, hence the folder csidl-16 below the root. Until it exists, a call that may not
    // create it fails and leaves an empty string; once created, it is found without the flag.
    EXPECT_FALSE(Win32ShellGetFolderPath(0x10, false, folder, 260));
    EXPECT_EQ(folder[0], 0);
    EXPECT_TRUE(Win32ShellGetFolderPath(0x10, true, folder, 260));
    EXPECT_EQ(std::u16string(folder), Path("csidl-16"));
    EXPECT_TRUE(std::filesystem::is_directory(m_root / "csidl-16"));
    EXPECT_TRUE(Win32ShellGetFolderPath(0x10, false, folder, 260));
}

TEST_F(Win32ShellTest, ExecuteStartsProgramsAndRefusesMissingFiles) {
    uint32_t pid = 0;
    Win32ShellRequest program = {u"open", u"Z:\\bin\\true", nullptr, nullptr, 0};
    EXPECT_TRUE(Win32ShellExecute(program, &pid));
    EXPECT_NE(pid, 0u);
    std::u16string missingPath = Path("none.exe");
    Win32ShellRequest missing = {u"open", missingPath.c_str(), nullptr, nullptr, 0};
    EXPECT_FALSE(Win32ShellExecute(missing, &pid));
    // The first start left its process id here, so the zero shows that a failed start overwrites
    // it.
    EXPECT_EQ(pid, 0u);
}

TEST_F(Win32ShellTest, FolderDialogUsesScriptedAnswersThenCancels) {
    Win32ShellFolderDialogScript(u"Z:\\games");
    // A scripted null is a cancel. The second dialog below takes it, and the third cancels because
    // the script is empty.
    Win32ShellFolderDialogScript(nullptr);
    // Room for seven characters and the terminator, so the last letter of the scripted folder is
    // lost.
    char16_t chosen[8];
    EXPECT_TRUE(Win32ShellFolderDialog(u"Select", u"Z:\\start", chosen, 8));
    EXPECT_EQ(std::u16string(chosen), u"Z:\\game");   // cut to fit
    EXPECT_FALSE(Win32ShellFolderDialog(u"Select", u"Z:\\start", chosen, 8));
    EXPECT_FALSE(Win32ShellFolderDialog(u"Select", u"Z:\\start", chosen, 8));
    // Cancelled dialogs leave a note as well: one chosen and two cancelled make three.
    EXPECT_EQ(Win32ShellTakeNotes().size(), 3u);
}
