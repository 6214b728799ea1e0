// base/os/win32/install/Install.h: installing, repairing and removing the program, the install
// folder choice, and the small queries around them (installed folder, territory, user-data
// folder, administrator check, install texts). Entry thread, or the downloader's thread for
// InstallRun and the folder choice; InstallSetIdentity runs first, once, during start-up.
#pragma once
#include <cstdint>

constexpr uint32_t INSTALL_TEXTS = 15;
constexpr uint32_t INSTALL_IDENTIFIER_BYTES = 16;

// Indices of the install texts.
enum : uint32_t {
    INSTALL_TEXT_TITLE = 0,
    INSTALL_TEXT_LOCATION = 1,
    INSTALL_TEXT_FOLDERS = 2,
    INSTALL_TEXT_SELECT_FOLDER = 3,
    INSTALL_TEXT_INVALID_FOLDER = 4,
    INSTALL_TEXT_CANNOT_CREATE = 5,
    INSTALL_TEXT_OK = 6,
    INSTALL_TEXT_CANCEL = 7,
    INSTALL_TEXT_PROGRAM_FILES = 8,
    INSTALL_TEXT_WEB_SITE = 9,
    INSTALL_TEXT_SUPPORT_SITE = 10,
    INSTALL_TEXT_WEB_ADDRESS = 11,
    INSTALL_TEXT_SUPPORT_ADDRESS = 12,
    INSTALL_TEXT_NO_SPACE = 13,
    INSTALL_TEXT_UNINSTALLED = 14,
};

// Where InstallReadString found a value.
enum : uint32_t {
    INSTALL_WHERE_NONE = 0,
    INSTALL_WHERE_MACHINE = 1,   // HKEY_LOCAL_MACHINE: the install was made for all users
    INSTALL_WHERE_USER = 2,      // HKEY_CURRENT_USER: a per-user install
};

// Shell folders of InstallGetFolderPath (the shell's CSIDL numbers); OR INSTALL_FOLDER_CREATE to
// create a missing folder.
enum : uint32_t {
    INSTALL_FOLDER_PROGRAMS = 0x02,
    INSTALL_FOLDER_PERSONAL = 0x05,
    INSTALL_FOLDER_DESKTOP = 0x10,
    INSTALL_FOLDER_COMMON_STARTMENU = 0x16,
    INSTALL_FOLDER_COMMON_PROGRAMS = 0x17,
    INSTALL_FOLDER_COMMON_DESKTOP = 0x19,
    INSTALL_FOLDER_LOCAL_APPDATA = 0x1C,
    INSTALL_FOLDER_COMMON_APPDATA = 0x23,
    INSTALL_FOLDER_PROGRAM_FILES = 0x26,
    INSTALL_FOLDER_CREATE = 0x8000,
};

// Once, before any other call of the installer: its localized texts (kept, not copied) and the
// product's install identifier (copied). Asserts when called twice.
void InstallSetIdentity(const char* const texts[INSTALL_TEXTS],
                        const uint8_t identifier[INSTALL_IDENTIFIER_BYTES]);
// Text index (< INSTALL_TEXTS) as given, or converted to UTF-16 into dest (chars units).
const char* InstallGetString(uint32_t index);
void InstallGetStringW(uint32_t index, uint32_t chars, char16_t* dest);
// The product's title (text 0) in UTF-16.
const char16_t* IInStrGetLocalizedGameName();

// A text value of the product's registry key: the user's root first, then the machine's. *where
// (optional) tells which root held a non-empty text (INSTALL_WHERE_*). dest is emptied first.
void InstallReadString(uint32_t chars, char16_t* dest, const char16_t* valueName, uint32_t* where);
// The installed program's full path (registry value "Path"); empty and 0 when none is recorded
// or the recorded text is not a usable full path.
uint32_t InstallGetPath(uint32_t chars, char16_t* dest);
// The recorded disc folder (value "CD"); empty when none.
void InstallGetCdPath(char16_t* dest, uint32_t chars);
// The recorded territory, -1 when none.
int32_t InstallGetTerritory();
// Recorded in the root that holds "Path"; nothing when no install is recorded.
void InstallSetTerritory(uint32_t territory);
// Marks chapter n as installed ("Chapter n" := "1") in the root that holds "Path".
void InstallSetChapter(uint32_t chapter);
// The folder for user data: the program's folder on old systems, else the documents folder
// joined with the product's title; empty when that cannot be found.
void InstallGetUserDataPath(char16_t* dest, uint32_t chars);
// A shell folder (INSTALL_FOLDER_*); 1, or 0 with an empty dest when it has no path.
uint32_t InstallGetFolderPath(uint32_t folder, uint32_t chars, char16_t* dest);

// 1 when the program may go on with the rights it has; 0 when it must quit (an elevated
// restart is then arranged for the exit, or the player was told).
uint32_t InstallCheckAdmin();
// At exit: restarts the program elevated when the administrator check asked for it.
void InstallRelaunchElevated();

// Installs the new program image (data, bytes; none: repair the registration of exePath) as
// exePath and starts it through the self-patching sequence, which does not return. When this
// program is itself exePath the image goes to exePath with ".tmp" and that copy is started.
// Returns 0 when an action failed: everything done so far is undone and nothing is started.
uint32_t InstallRun(const void* data, uint32_t bytes, const char16_t* exePath, uint32_t imageFlag);
// Uninstalls the recorded install and tells the player.
void InstallRemove();
// At exit: opens the media-center shell when the system has one.
void InstallStartMediaCenter();

// Folder choice before a first install.
// The proposed install folder: the recorded install's folder, this program's folder, or a
// usable folder under the program-files or documents folder. Asserts "chars" and "directory".
void InstallGetDefaultFolder(uint32_t chars, char16_t* directory);
// Lets the player pick a folder (start text path); 1 and the choice in path after OK.
uint32_t InstallChooseFolder(uint32_t chars, char16_t* path);
// 1 when path can be created, written and has room; else tells the player (message box over
// owner, a window handle or null for the main window) and returns 0. path gets the full path.
uint32_t InstallValidateFolder(const void* owner, uint32_t chars, char16_t* path);
// 0 when path is usable (its full path copied back), else a system error code (3 for an empty
// path). created (260 units) gets the full path whose new folders the caller removes again.
uint32_t InstallTestFolder(uint32_t chars, char16_t* path, char16_t* created);

// A shell execution request: the wide request of the platform's shell (fMask must hold
// INSTALL_SEE_MASK_UNICODE). With INSTALL_SEE_MASK_NOCLOSEPROCESS the started process's id is
// returned in processId.
enum : uint32_t {
    INSTALL_SEE_MASK_NOCLOSEPROCESS = 0x40,
    INSTALL_SEE_MASK_FLAG_NO_UI = 0x400,
    INSTALL_SEE_MASK_UNICODE = 0x4000,
};
struct InstallShellRequest {
    uint32_t fMask;
    const char16_t* lpVerb;
    const char16_t* lpFile;
    const char16_t* lpParameters;
    const char16_t* lpDirectory;
    int32_t nShow;
    uint32_t processId;   // out
};
// 1 when the request was started. Asserts "cmd", "cmd->lpVerb" and the Unicode flag.
uint32_t InstallShellExecute(InstallShellRequest* cmd);
