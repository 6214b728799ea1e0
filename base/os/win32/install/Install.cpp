// The installer's queries: recorded install values, user-data and shell folders, the
// administrator check with its elevated restart, shell execution and the media-center shell.
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"

#include <atomic>
#include <cstdlib>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsReg.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32MsgBox.h"
#include "platform/win32/Win32Security.h"
#include "platform/win32/Win32Shell.h"

// Set by the administrator check on the entry thread, read at exit on the same thread.
static std::atomic<uint32_t> s_elevationRequested{0};

// Reports no status; the caller tells success from the text left in dest.
static void InstallReadStringIn(OsRegKey root, uint32_t chars, char16_t* dest,
                                const char16_t* valueName) {
    OsRegKey key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_REG_KEY_READ);
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}

void InstallReadString(uint32_t chars, char16_t* dest, const char16_t* valueName, uint32_t* where) {
    ASSERT(dest);
    ASSERT(chars);
    ASSERT(valueName);
    uint32_t found = INSTALL_WHERE_NONE;
    // Emptied first because a hit is judged by dest[0] alone. An empty text under the user's root
    // therefore counts as missing, and the machine's root is tried next.
    dest[0] = 0;
    InstallReadStringIn(OS_REG_HKEY_CURRENT_USER, chars, dest, valueName);
    if (dest[0]) {
        found = INSTALL_WHERE_USER;
    } else {
        InstallReadStringIn(OS_REG_HKEY_LOCAL_MACHINE, chars, dest, valueName);
        if (dest[0])
            found = INSTALL_WHERE_MACHINE;
    }
    if (where)
        *where = found;
}

// The recorded "Path" as a full path; 0 with an empty dest when missing or unusable.
static uint32_t InstallReadPath(uint32_t chars, char16_t* dest, uint32_t* where) {
    char16_t raw[INSTALL_PATH_CHARS];
    InstallReadString(INSTALL_PATH_CHARS, raw, u"Path", where);
    // A relative text was not written by an install: it would resolve against whatever the
    // current folder happens to be.
    if (!raw[0] || OsPathIsRelative(raw) || !OsPathGetFull(dest, raw, chars)) {
        // Clears what a failed conversion may have left, and takes back the root that
        // InstallReadString reported, so text and root agree that nothing usable was found.
        dest[0] = 0;
        if (where)
            *where = INSTALL_WHERE_NONE;
        return 0;
    }
    return 1;
}

uint32_t InstallGetPath(uint32_t chars, char16_t* dest) {
    IInstallNote("InstallGetPath", "%u", chars);
    ASSERT(dest);
    ASSERT(chars);
    return InstallReadPath(chars, dest, nullptr);
}

// Hands the text over as recorded, without the full-path check that InstallReadPath makes.
void InstallGetCdPath(char16_t* dest, uint32_t chars) {
    InstallReadString(chars, dest, u"CD", nullptr);
}

int32_t InstallGetTerritory() {
    IInstallNote("InstallGetTerritory", "%s", "");
    for (OsRegKey root : {OS_REG_HKEY_CURRENT_USER, OS_REG_HKEY_LOCAL_MACHINE}) {
        OsRegKey key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_REG_KEY_READ);
        uint32_t territory = 0;
        uint32_t found = OsRegGetDword(key, u"Territory", &territory);
        OsRegCloseKey(key);
        // Decided by whether the value was read, not by its content, so a territory of 0 in the
        // user's root is returned and hides the machine's value.
        if (found)
            return int32_t(territory);
    }
    return -1;
}

// The root that holds the recorded install, or null when there is none.
static OsRegKey InstallOpenRecordedKey() {
    char16_t path[INSTALL_PATH_CHARS];
    uint32_t where = INSTALL_WHERE_NONE;
    // Goes by the raw text, so a relative "Path" still marks its root as the one to write to,
    // although InstallGetPath would refuse it.
    InstallReadString(INSTALL_PATH_CHARS, path, u"Path", &where);
    if (where == INSTALL_WHERE_NONE)
        return nullptr;
    OsRegKey root =
        where == INSTALL_WHERE_USER ? OS_REG_HKEY_CURRENT_USER : OS_REG_HKEY_LOCAL_MACHINE;
    // Opened for writing, unlike the read-only queries. The caller closes the key.
    return OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_REG_KEY_ALL_ACCESS);
}

void InstallSetTerritory(uint32_t territory) {
    IInstallNote("InstallSetTerritory", "%u", territory);
    OsRegKey key = InstallOpenRecordedKey();
    OsRegSetDword(key, u"Territory", territory);
    OsRegCloseKey(key);
}

void InstallSetChapter(uint32_t chapter) {
    IInstallNote("InstallSetChapter", "%u", chapter);
    OsRegKey key = InstallOpenRecordedKey();
    char16_t name[32];
    // Chapter 3 gives the value name "Chapter 3". The longest number takes 11 characters, so 32
    // units are ample.
    StrPrintf(name, 32, u"%s %d", u"Chapter", int(chapter));
    OsRegSetString(key, name, u"1");
    OsRegCloseKey(key);
}

void InstallGetUserDataPath(char16_t* dest, uint32_t chars) {
    IInstallNote("InstallGetUserDataPath", "%u", chars);
    if (!dest)
        ErrAssertFailed("userDataPath", __FILE__, __LINE__);
    ASSERT(chars);
    uint32_t major, minor;
    IInstallGetSystemVersion(&major, &minor);
    // Versions below 6 are those before Windows Vista; there the program's own folder is used and
    // no documents folder is looked up.
    if (major < 6) {
        PathGetExeDir(dest, chars);
        return;
    }
    char16_t personal[INSTALL_PATH_CHARS];
    if (!GetPersonalDir(personal, INSTALL_PATH_CHARS)) {
        dest[0] = 0;
        return;
    }
    PathJoin(dest, personal, IInStrGetLocalizedGameName(), chars);
}

uint32_t InstallGetFolderPath(uint32_t folder, uint32_t chars, char16_t* dest) {
    ASSERT(dest);
    ASSERT(chars);
    // Splits the argument into the folder number and the create flag: 0x8005 becomes folder 0x05
    // with 0x8000 set.
    if (!Win32ShellGetFolderPath(folder & ~INSTALL_FOLDER_CREATE, folder & INSTALL_FOLDER_CREATE,
                                 dest, chars)) {
        dest[0] = 0;
        return 0;
    }
    return 1;
}

uint32_t InstallShellExecute(InstallShellRequest* cmd) {
    ASSERT(cmd);
    ASSERT(cmd->lpVerb);
    ASSERT(cmd->fMask & INSTALL_SEE_MASK_UNICODE);
    Win32ShellRequest request = {cmd->lpVerb, cmd->lpFile, cmd->lpParameters, cmd->lpDirectory,
                                 cmd->nShow};
    uint32_t processId = 0;
    if (!Win32ShellExecute(request, &processId))
        return 0;
    // Without this flag processId keeps whatever the caller had in it, so it must be read only
    // when the flag was given.
    if (cmd->fMask & INSTALL_SEE_MASK_NOCLOSEPROCESS)
        cmd->processId = processId;
    return 1;
}

// UAC counts as on unless the policy value says 0; a missing key or value counts as on.
static bool InstallIsUacOn() {
    const char16_t* keyPath = u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    OsRegKey key = OsRegOpenKey(OS_REG_HKEY_LOCAL_MACHINE, keyPath, OS_REG_KEY_READ);
    if (!key) {
        LogMsg(0, "Failed to open registry key (%u): %s", 2u, "Policies\\System");
        return true;
    }
    uint32_t enabled = 1;
    uint32_t found = OsRegGetDword(key, u"EnableLUA", &enabled);
    OsRegCloseKey(key);
    if (!found) {
        LogMsg(0, "Failed to read registry value(%u): %s", 2u, "EnableLUA");
        return true;
    }
    return enabled != 0;
}

// Lets the program go on before Vista or when the user is already an administrator. Otherwise it
// returns 0, after either noting a restart for InstallRelaunchElevated or showing an error box.
// Nothing is restarted here.
uint32_t InstallCheckAdmin() {
    IInstallNote("InstallCheckAdmin", "%s", "");
    uint32_t major, minor;
    IInstallGetSystemVersion(&major, &minor);
    if (major <= 5)
        return 1;
    if (Win32IsUserAdmin())
        return 1;
    bool uac = InstallIsUacOn();
    char16_t program[INSTALL_PATH_CHARS];
    IInstallGetProgramPath(program, INSTALL_PATH_CHARS);
    // True from version 6.2 on, such as 6.2 or 10.0, but not for 6.0 or 6.1. On those two the UAC
    // setting decides whether a restart is worth trying; on newer systems it is tried whatever the
    // setting says.
    bool newer = major > 6 || (major == 6 && minor > 1);
    // StrCmpI gives 0 for equal texts, so the negation means the extension is .exe in any case.
    // Any other program name leads to the error box.
    if ((uac || newer) && !StrCmpI(OsPathGetExtension(program), u".exe")) {
        s_elevationRequested = 1;
        return 0;
    }
    char16_t text[INSTALL_PATH_CHARS], caption[INSTALL_PATH_CHARS];
    InstallGetStringW(INSTALL_TEXT_CANNOT_CREATE, INSTALL_PATH_CHARS, text);
    InstallGetStringW(INSTALL_TEXT_TITLE, INSTALL_PATH_CHARS, caption);
    Win32MessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
    return 0;
}

// The arguments of a command line: everything after the first token, without leading blanks.
static const char16_t* InstallSkipFirstToken(const char16_t* commandLine) {
    auto separates = [](char16_t ch) {
        return ch == u' ' || ch == u'"' || ch == u'\t' || ch == u'\r' || ch == u'\n' || ch == 0x1A;
    };
    const char16_t* p = commandLine;
    // A quote counts as a separator but must stop this loop, since it opens a quoted first token.
    while (*p && separates(*p) && *p != u'"')
        ++p;
    if (*p == u'"') {
        // Blanks inside the quotes belong to the token. If the closing quote is missing, the scan
        // ends at the final 0 and the arguments are empty.
        for (++p; *p && *p != u'"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && !separates(*p))
            ++p;
    }
    // Only spaces are skipped here; a tab after the token stays in the result.
    while (*p == u' ')
        ++p;
    return p;
}

void InstallRelaunchElevated() {
    IInstallNote("InstallRelaunchElevated", "%s", "");
    // Reads and clears the request in one step, so a second call does nothing.
    if (!s_elevationRequested.exchange(0))
        return;
    char16_t program[INSTALL_PATH_CHARS];
    IInstallGetProgramPath(program, INSTALL_PATH_CHARS);
    const char16_t* commandLine = OsGetCommandLine();
    // The "runas" verb makes the shell ask for administrator rights. The first token is dropped
    // from the parameters because program already names the file; passing it again would turn it
    // into an argument. The request borrows the local buffer, which lives until the call returns.
    InstallShellRequest request = {INSTALL_SEE_MASK_UNICODE,
                                   u"runas",
                                   program,
                                   InstallSkipFirstToken(commandLine ? commandLine : u""),
                                   nullptr,
                                   1,
                                   0};
    (void)InstallShellExecute(&request);
}

void InstallStartMediaCenter() {
    IInstallNote("InstallStartMediaCenter", "%s", "");
    if (!Win32ShellIsMediaCenter())
        return;
    const char* systemRoot = getenv("SystemRoot");
    if (!systemRoot || !*systemRoot)
        return;
    char16_t path[INSTALL_PATH_CHARS];
    // %S inserts the narrow text from getenv into the wide format. With SystemRoot as C:\Windows
    // the path is C:\Windows\ehome\ehshell.exe.
    StrPrintf(path, INSTALL_PATH_CHARS, u"%S\\ehome\\ehshell.exe", systemRoot);
    if (!OsFileExists(path))
        return;
    InstallShellRequest request = {INSTALL_SEE_MASK_UNICODE, u"open", path, nullptr, nullptr, 1, 0};
    (void)InstallShellExecute(&request);
}

// Drops a pending restart, so InstallRelaunchElevated does nothing until the administrator check
// asks again.
void IInstallResetElevation() {
    s_elevationRequested = 0;
}
