// Choosing the install folder before a first install: the proposal, the player's choice and the
// check that a folder can be created, written and has room.
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsReg.h"
#include "base/os/win32/OsStr.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32MsgBox.h"
#include "platform/win32/Win32Shell.h"

// Free space the program and its archive need, in millions of bytes.
constexpr uint64_t INSTALL_REQUIRED_MB = 3600;

static void InstallFolderWithoutSlash(char16_t* path) {
    size_t length = StrLen(path);
    if (length > 3 && (path[length - 1] == u'\\' || path[length - 1] == u'/'))
        path[length - 1] = 0;
}

// Tests folder + title; on success dest holds it and the test's folders are gone again.
static bool InstallTryFolder(const char16_t* folder, uint32_t chars, char16_t* dest) {
    if (!folder[0])
        return false;
    char16_t candidate[INSTALL_PATH_CHARS], created[INSTALL_PATH_CHARS];
    PathJoin(candidate, folder, IInStrGetLocalizedGameName(), INSTALL_PATH_CHARS);
    uint32_t err = InstallTestFolder(INSTALL_PATH_CHARS, candidate, created);
    if (created[0])
        OsPathRemoveEmptyFolders(created, OS_REMOVE_FOLDERS_PARENTS);
    if (err)
        return false;
    StrCopy(dest, candidate, chars);
    return true;
}

void InstallGetDefaultFolder(uint32_t chars, char16_t* directory) {
    ASSERT(chars);
    ASSERT(directory);
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[INSTALL_PATH_CHARS];
    if (InstallGetPath(INSTALL_PATH_CHARS, path)) {
        PathRemoveFileName(directory, path, chars);
        InstallFolderWithoutSlash(directory);
        return;
    }
    IInstallGetProgramPath(path, INSTALL_PATH_CHARS);
    const char16_t* name = OsPathGetFileName(path);
    if (StrCmp(name, u"QvSetup.exe") && StrCmp(name, u"QvSetupFull.exe")) {
        PathRemoveFileName(directory, path, chars);
        InstallFolderWithoutSlash(directory);
        return;
    }
    char16_t folder[INSTALL_PATH_CHARS];
    for (uint32_t shellFolder : {INSTALL_FOLDER_PROGRAM_FILES, INSTALL_FOLDER_PERSONAL}) {
        if (InstallGetFolderPath(shellFolder, INSTALL_PATH_CHARS, folder) &&
            InstallTryFolder(folder, chars, directory))
            return;
    }
    OsRegKey key = OsRegOpenKey(OS_REG_HKEY_LOCAL_MACHINE,
                                u"Software\\Microsoft\\Windows\\CurrentVersion", OS_REG_KEY_READ);
    OsRegGetString(key, u"ProgramFilesDir", INSTALL_PATH_CHARS, folder);
    OsRegCloseKey(key);
    if (key && InstallTryFolder(folder, chars, directory))
        return;
    PathJoin(directory, u"C:\\", IInStrGetLocalizedGameName(), chars);
}

uint32_t InstallTestFolder(uint32_t chars, char16_t* path, char16_t* created) {
    ASSERT(path);
    ASSERT(created);
    created[0] = 0;
    if (chars && !path[0])
        return WIN32_ERROR_PATH_NOT_FOUND;
    char16_t full[INSTALL_PATH_CHARS];
    if (!OsPathGetFull(full, path, INSTALL_PATH_CHARS)) {
        uint32_t err = Win32GetLastError();
        return err ? err : WIN32_ERROR_PATH_NOT_FOUND;
    }
    StrCopy(created, full, INSTALL_PATH_CHARS);
    uint32_t err = OsPathCreateFolders(full, OS_CREATE_FOLDERS_ALL | OS_CREATE_FOLDERS_WIN32_ERROR);
    if (err)
        return err;
    char16_t probe[INSTALL_PATH_CHARS];
    PathJoin(probe, full, u"_temp$.dat", INSTALL_PATH_CHARS);
    Win32File* file = Win32FileCreate(probe, WIN32_GENERIC_WRITE, 0, WIN32_CREATE_ALWAYS, 0);
    if (!file) {
        err = Win32GetLastError();
        return err ? err : WIN32_ERROR_ACCESS_DENIED;
    }
    Win32FileClose(file);
    OsFileDelete(probe);
    StrCopy(path, full, chars);
    return 0;
}

uint32_t InstallValidateFolder(const void* owner, uint32_t chars, char16_t* path) {
    char16_t created[INSTALL_PATH_CHARS];
    char16_t message[1024] = {};
    uint32_t err = InstallTestFolder(chars, path, created);
    if (err) {
        char16_t system[512];
        OsGetSystemMessage(err, system, 512);
        StrPrintf(message, 1024, u"%S %s (%u)",
                  InstallGetString(err == WIN32_ERROR_PATH_NOT_FOUND ? INSTALL_TEXT_INVALID_FOLDER
                                                                     : INSTALL_TEXT_CANNOT_CREATE),
                  system, err);
    } else {
        uint64_t freeMb = OsGetDiskFreeSpace(path) / 1000000;
        if (freeMb < INSTALL_REQUIRED_MB) {
            char text[1024];
            StrPrintfA(text, sizeof(text), InstallGetString(INSTALL_TEXT_NO_SPACE),
                       unsigned(INSTALL_REQUIRED_MB), unsigned(freeMb));
            OsAnsiToWide(message, text, 1024);
        }
    }
    if (created[0])
        OsPathRemoveEmptyFolders(created, OS_REMOVE_FOLDERS_PARENTS);
    if (!message[0])
        return 1;
    char16_t caption[INSTALL_PATH_CHARS];
    InstallGetStringW(INSTALL_TEXT_INVALID_FOLDER, INSTALL_PATH_CHARS, caption);
    Win32MessageBox(static_cast<Win32Hwnd>(const_cast<void*>(owner)), message, caption, MB_OK);
    return 0;
}

uint32_t InstallChooseFolder(uint32_t chars, char16_t* path) {
    ASSERT(path);
    ASSERT(chars);
    char16_t caption[INSTALL_PATH_CHARS], edit[INSTALL_PATH_CHARS];
    InstallGetStringW(INSTALL_TEXT_SELECT_FOLDER, INSTALL_PATH_CHARS, caption);
    StrCopy(edit, path, INSTALL_PATH_CHARS);
    // A refused folder leaves the dialog open with the player's text in it.
    while (Win32ShellFolderDialog(caption, edit, edit, INSTALL_PATH_CHARS)) {
        char16_t chosen[INSTALL_PATH_CHARS];
        StrCopy(chosen, edit, INSTALL_PATH_CHARS);
        if (InstallValidateFolder(nullptr, INSTALL_PATH_CHARS, chosen)) {
            StrCopy(path, chosen, chars);   // as validated: the full path
            return 1;
        }
    }
    return 0;
}

void IInstallFolderSelectionText(const char16_t* itemPath, const char16_t* startPath,
                                 uint32_t chars, char16_t* dest) {
    if (!itemPath || !itemPath[0]) {
        StrCopy(dest, startPath, chars);
        return;
    }
    PathJoin(dest, itemPath, IInStrGetLocalizedGameName(), chars);
}
