// base/os/win32/install/tests/InstallFixture.h: the installer against a registry, shell folders,
// a program and a temporary folder of the test's own; the self-patching start and the shell's
// process starts are recorded instead of run.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/win32/OsReg.h"
#include "base/os/win32/OsPatch.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32MsgBox.h"
#include "platform/win32/Win32Security.h"
#include "platform/win32/Win32Shell.h"

// One start that InstallTestPatchRun received. The program data itself is not kept, only its size.
struct InstallPatchCall {
    std::u16string path;
    uint32_t bytes;
    uint32_t imageFlag;
};
// Inline variables, so every test file that includes this header shares one set of lists with the
// hooks.
inline std::vector<InstallPatchCall> g_installPatchCalls;
// The copied requests still hold the caller's pointers, which may be gone after the call; read
// file, parameters and directory from the three lists below. Entry i of all four describes the
// same request only while they are cleared together.
inline std::vector<Win32ShellRequest> g_installShellCalls;
inline std::vector<std::u16string> g_installShellFiles;   // the requests' texts, kept alive
inline std::vector<std::u16string> g_installShellParams;
inline std::vector<std::u16string> g_installShellDirs;

// Takes the place of the self-patching start: notes path, size and flag, and runs nothing.
inline void InstallTestPatchRun(const void*, uint32_t bytes, const char16_t* path, uint32_t flag) {
    g_installPatchCalls.push_back({path, bytes, flag});
}

// Appends to all four lists at once, which keeps their indexes in step. Null parameters or
// directory become empty texts, but the file must not be null, since it is turned into a string
// unchecked. The caller sees success with process id 0.
inline bool InstallTestShellHook(const Win32ShellRequest& request, uint32_t* processId) {
    g_installShellCalls.push_back(request);
    g_installShellFiles.push_back(request.file);
    g_installShellParams.push_back(request.parameters ? request.parameters : u"");
    g_installShellDirs.push_back(request.directory ? request.directory : u"");
    if (processId)
        *processId = 0;
    return true;
}

// Points process-wide settings at a temporary folder for one test and puts them back afterwards.
// Because those settings are global, tests built on this class cannot run side by side in one
// process.
class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_install_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        ASSERT_TRUE(mkdtemp(pattern));
        m_root = pattern;
        std::filesystem::create_directories(m_root / "registry");
        std::filesystem::create_directories(m_root / "shell");
        std::filesystem::create_directories(m_root / "run");
        Win32RegSetStoreFolder((m_root / "registry").c_str());
        Win32ShellSetFolderRoot((m_root / "shell").c_str());
        Win32ShellSetExecuteHook(InstallTestShellHook);
        // The result is dropped on purpose: this empties the notes left by earlier tests.
        Win32ShellTakeNotes();
        Win32SecuritySetAdmin(1);
        Win32MessageBoxReset();
        OsPatchSetRunProc(InstallTestPatchRun);
        g_installPatchCalls.clear();
        g_installShellCalls.clear();
        g_installShellFiles.clear();
        g_installShellParams.clear();
        g_installShellDirs.clear();
        // Must come before InstallSetIdentity below, which asserts when an identity is already
        // set. It also drops earlier overrides, so the version and program path are set after it.
        InstallTestReset();
        InstallTestSetSystemVersion(6, 1);
        // Only the path is set, no such file is created. The name matters: the default-folder test
        // expects a proposed folder for this one and the program's own folder for "Qv.exe".
        InstallTestSetProgramPath(Path("run/QvSetup.exe").c_str());
        // Static because InstallSetIdentity keeps the pointers, not the texts. The position in the
        // array is the index given to InstallGetString.
        static const char* const s_texts[INSTALL_TEXTS] = {
            "Quelvane",
            "&Location",
            "&Folders",
            "Select installation folder",
            "Invalid folder name",
            "Error: unable to create folder.",
            "OK",
            "Cancel",
            "C:\\Program Files",
            "Quelvane Web Site",
            "Quelvane Support Web Site",
            "https://www.quelvane.example/",
            "https://support.quelvane.example/",
            "Not enough space.\n    Required:  %u MB\n    Available: %u MB",
            "Uninstall Successful"};
        static const uint8_t s_id[INSTALL_IDENTIFIER_BYTES] = {0x5e, 0x2b, 0x6a, 0x91, 0xc4, 0x07,
                                                               0x4d, 0x3f, 0x9b, 0x18, 0x73, 0xe0,
                                                               0x2c, 0x55, 0xa6, 0xd4};
        InstallSetIdentity(s_texts, s_id);
    }

    // Takes the hooks and folder settings back before the folder they point into is deleted. The
    // recorded calls stay until the next SetUp clears them.
    void TearDown() override {
        OsPatchSetRunProc(nullptr);
        Win32ShellSetExecuteHook(nullptr);
        Win32ShellSetFolderRoot(nullptr);
        Win32RegSetStoreFolder(nullptr);
        Win32SecuritySetAdmin(1);
        Win32MessageBoxReset();
        InstallTestReset();
        std::filesystem::remove_all(m_root);
    }

    // A path below the test folder in Windows form.
    std::u16string Path(const std::string& relative) const {
        // The path need not exist; tests also use this for folders that the installer is to find
        // missing.
        char16_t path[260];
        EXPECT_TRUE(Win32PathFromPosix((m_root / relative).c_str(), path, 260));
        return path;
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(m_root / relative);
    }
    // A text value of the product's key in a root; "" when missing.
    static std::u16string RegText(OsRegKey root, const char16_t* keyPath, const char16_t* name) {
        OsRegKey key = OsRegOpenKey(root, keyPath, OS_REG_KEY_READ);
        char16_t text[260];
        OsRegGetString(key, name, 260, text);
        OsRegCloseKey(key);
        return text;
    }
    static bool RegKeyExists(OsRegKey root, const char16_t* keyPath) {
        OsRegKey key = OsRegOpenKey(root, keyPath, OS_REG_KEY_READ);
        OsRegCloseKey(key);
        // The key is closed by now; only the handle's value is compared, and null means it could
        // not be opened.
        return key != nullptr;
    }

    // The test's folder in POSIX form, for std::filesystem; Path turns it into the form the
    // installer takes.
    std::filesystem::path m_root;
};
