// Installing and uninstalling as one list of actions.
// Invariants:
// 1. InstallRun runs the actions in list order and InstallRemove / a failed install undo them in
//    reverse order; both skip the actions of the mode not chosen.
// 2. The mode is chosen by the first variant action that succeeds (all users or per user); the
//    first variant action that fails before any is chosen picks the other mode instead of
//    stopping the install.
// 3. An action that fails forgets its target, so undoing it touches nothing it did not make.
// 4. A failed non-optional action stops the install; everything done so far is undone and the
//    new program is not started.
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"

#include <cstdio>
#include <cstring>

#include "base/os/win32/OsFs.h"
#include "base/os/win32/OsPatch.h"
#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsStr.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Path.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32MsgBox.h"
#include "platform/win32/Win32Shell.h"

static std::string InstallUtf8(const char16_t* text) {
    char buffer[INSTALL_PATH_CHARS * 3];
    StrToUtf8(buffer, text, sizeof(buffer));
    return buffer;
}

static std::string InstallFlagsText(uint32_t flags) {
    char text[16];
    snprintf(text, sizeof(text), " (%x)", flags);
    return text;
}

// Writes the whole buffer at the start of the file; false when any byte is not written.
static bool InstallWriteAll(Win32File* file, const void* data, uint32_t bytes) {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    uint64_t offset = 0;
    while (offset < bytes) {
        uint32_t done = 0;
        if (!Win32FileWriteAt(file, offset, at + offset, uint32_t(bytes - offset), &done) || !done)
            return false;
        offset += done;
    }
    return true;
}

namespace {

class CFolderAction : public CInstallAction {
public:
    CFolderAction(const char16_t* path, uint32_t flags, bool removes)
        : CInstallAction(flags), m_removes(removes) {
        StrCopy(m_path, path, INSTALL_PATH_CHARS);
    }
    bool Do() override {
        if (OsPathCreateFolders(m_path, OS_CREATE_FOLDERS_ALL) == OS_CREATE_FOLDERS_OK)
            return true;
        m_path[0] = 0;
        return false;
    }
    void Undo() override {
        if (m_removes && m_path[0])
            OsPathRemoveEmptyFolders(m_path, OS_REMOVE_FOLDERS_PARENTS);
    }
    std::string Describe() const override {
        return (m_removes ? "folder " : "shortcut folder ") + InstallUtf8(m_path) +
               InstallFlagsText(m_flags);
    }

private:
    char16_t m_path[INSTALL_PATH_CHARS];
    bool m_removes;
};

class CProgramFileAction : public CInstallAction {
public:
    CProgramFileAction(const char16_t* path, const void* data, uint32_t bytes)
        : CInstallAction(0), m_data(data), m_bytes(bytes) {
        StrCopy(m_path, path, INSTALL_PATH_CHARS);
    }
    bool Do() override {
        Win32File* file = Open();
        char16_t aside[INSTALL_PATH_CHARS] = {};
        if (!file) {
            // A file that cannot be opened (a running program) can still be renamed.
            for (uint32_t i = 0; i < 100 && !aside[0]; ++i) {
                StrPrintf(aside, INSTALL_PATH_CHARS, u"%s.%03u", m_path, i);
                OsFileDelete(aside);
                if (!OsMoveFile(m_path, aside))
                    aside[0] = 0;
            }
            file = Open();
        }
        bool written = file && InstallWriteAll(file, m_data, m_bytes) &&
                       Win32FileSetEnd(file, m_bytes) && Win32FileFlush(file);
        if (file)
            Win32FileClose(file);
        if (!written) {
            // A half-written program must not stay behind in the old one's place.
            if (file)
                OsFileDelete(m_path);
            if (aside[0])
                OsMoveFile(aside, m_path);
            m_path[0] = 0;
            return false;
        }
        OsFileSetOpenAccess(m_path);
        return true;
    }
    void Undo() override {
        if (!m_path[0] || OsFileDelete(m_path) ||
            OsGetFileAttributes(m_path) == WIN32_INVALID_FILE_ATTRIBUTES)
            return;   // deleted, or already gone
        char16_t program[INSTALL_PATH_CHARS];
        IInstallGetProgramPath(program, INSTALL_PATH_CHARS);
        if (!StrCmpI(program, m_path))
            StartRemovalBatch();
    }
    std::string Describe() const override {
        return "program file " + InstallUtf8(m_path) + " " + std::to_string(m_bytes) + " bytes" +
               InstallFlagsText(m_flags);
    }

private:
    Win32File* Open() const {
        return Win32FileCreate(m_path, WIN32_GENERIC_WRITE, 0, WIN32_OPEN_ALWAYS, 0);
    }

    // The running program cannot delete itself: a batch file does it once this process ends.
    void StartRemovalBatch() const {
        char16_t temp[INSTALL_PATH_CHARS], batch[INSTALL_PATH_CHARS];
        char16_t folder[INSTALL_PATH_CHARS];
        OsPathGetTemp(temp, INSTALL_PATH_CHARS);
        PathJoin(batch, temp, u"_uninqv$.bat", INSTALL_PATH_CHARS);
        PathRemoveFileName(folder, m_path, INSTALL_PATH_CHARS);
        size_t length = StrLen(folder);
        if (length > 3 && (folder[length - 1] == u'\\' || folder[length - 1] == u'/'))
            folder[length - 1] = 0;
        char program8[INSTALL_PATH_CHARS], folder8[INSTALL_PATH_CHARS], batch8[INSTALL_PATH_CHARS];
        OsWideToAnsi(program8, m_path, INSTALL_PATH_CHARS);
        OsWideToAnsi(folder8, folder, INSTALL_PATH_CHARS);
        OsWideToAnsi(batch8, batch, INSTALL_PATH_CHARS);
        std::string text = IInstallBatchText(program8, folder8, batch8);
        Win32File* file = Win32FileCreate(batch, WIN32_GENERIC_WRITE, 0, WIN32_CREATE_ALWAYS, 0);
        if (!file)
            return;
        bool written = InstallWriteAll(file, text.data(), uint32_t(text.size()));
        Win32FileClose(file);
        if (!written)
            return;   // a partial batch could loop on a deleted line: never start one
        InstallShellRequest request = {INSTALL_SEE_MASK_UNICODE | INSTALL_SEE_MASK_NOCLOSEPROCESS |
                                           INSTALL_SEE_MASK_FLAG_NO_UI,
                                       u"open",
                                       batch,
                                       nullptr,
                                       temp,
                                       0,
                                       0};
        if (InstallShellExecute(&request) && request.processId)
            (void)Win32SetProcessIdlePriority(request.processId);
    }

    char16_t m_path[INSTALL_PATH_CHARS];
    const void* m_data;
    uint32_t m_bytes;
};

class CDataFileAction : public CInstallAction {
public:
    CDataFileAction(const char16_t* path, std::string data, uint32_t flags)
        : CInstallAction(flags), m_data(std::move(data)) {
        StrCopy(m_path, path, INSTALL_PATH_CHARS);
    }
    bool Do() override {
        Win32File* file = Win32FileCreate(m_path, WIN32_GENERIC_WRITE, 0, WIN32_CREATE_ALWAYS, 0);
        if (!file) {
            m_path[0] = 0;
            return false;
        }
        bool written = InstallWriteAll(file, m_data.data(), uint32_t(m_data.size()));
        Win32FileClose(file);
        return written;
    }
    void Undo() override {
        if (m_path[0])
            OsFileDelete(m_path);
    }
    std::string Describe() const override {
        return "data file " + InstallUtf8(m_path) + InstallFlagsText(m_flags);
    }

private:
    char16_t m_path[INSTALL_PATH_CHARS];
    std::string m_data;
};

class CLinkAction : public CInstallAction {
public:
    CLinkAction(const char16_t* folder, const char16_t* name, const char16_t* target,
                const char16_t* arguments, uint32_t flags)
        : CInstallAction(flags) {
        StrCopy(m_folder, folder, INSTALL_PATH_CHARS);
        PathJoin(m_path, folder, name, INSTALL_PATH_CHARS);
        StrAppend(m_path, WIN32_SHELL_LINK_EXT, INSTALL_PATH_CHARS);
        StrCopy(m_target, target, INSTALL_PATH_CHARS);
        StrCopy(m_arguments, arguments ? arguments : u"", INSTALL_PATH_CHARS);
    }
    bool Do() override {
        if (!Win32ShellCreateLink(m_path, m_target, m_arguments)) {
            m_path[0] = 0;
            return false;
        }
        if (m_flags & INSTALL_ACTION_DESKTOP)
            Win32ShellNotifyUpdateDir(m_folder);
        return true;
    }
    void Undo() override {
        if (m_path[0])
            OsFileDelete(m_path);
    }
    std::string Describe() const override {
        std::string text = "link " + InstallUtf8(m_path) + " -> " + InstallUtf8(m_target);
        if (m_arguments[0]) {
            text += ' ';
            text += InstallUtf8(m_arguments);
        }
        return text + InstallFlagsText(m_flags);
    }

private:
    char16_t m_folder[INSTALL_PATH_CHARS];
    char16_t m_path[INSTALL_PATH_CHARS];
    char16_t m_target[INSTALL_PATH_CHARS];
    char16_t m_arguments[INSTALL_PATH_CHARS];
};

class CUrlAction : public CInstallAction {
public:
    CUrlAction(const char16_t* folder, const char16_t* name, const char* address, uint32_t flags)
        : CInstallAction(flags) {
        PathJoin(m_path, folder, name, INSTALL_PATH_CHARS);
        StrAppend(m_path, WIN32_SHELL_LINK_EXT, INSTALL_PATH_CHARS);
        StrCopyA(m_address, address, INSTALL_PATH_CHARS);
    }
    bool Do() override {
        if (Win32ShellCreateUrlShortcut(m_path, m_address))
            return true;
        m_path[0] = 0;
        return false;
    }
    void Undo() override {
        if (m_path[0])
            OsFileDelete(m_path);
    }
    std::string Describe() const override {
        return "url " + InstallUtf8(m_path) + " -> " + m_address + InstallFlagsText(m_flags);
    }

private:
    char16_t m_path[INSTALL_PATH_CHARS];
    char m_address[INSTALL_PATH_CHARS];
};

class CRegAction : public CInstallAction {
public:
    CRegAction(OsRegKey root, const char16_t* keyPath, const char16_t* name, const char16_t* text,
               uint32_t number, uint32_t flags)
        : CInstallAction(flags), m_root(root), m_isText(text != nullptr), m_number(number) {
        StrCopy(m_keyPath, keyPath, INSTALL_PATH_CHARS);
        StrCopy(m_name, name ? name : u"", INSTALL_PATH_CHARS);
        StrCopy(m_text, text ? text : u"", INSTALL_PATH_CHARS);
    }
    ~CRegAction() override { OsRegCloseKey(m_key); }
    bool Do() override {
        m_key = OsRegCreateKey(m_root, m_keyPath, OS_REG_KEY_ALL_ACCESS);
        if (!m_key) {
            m_keyPath[0] = 0;
            return false;
        }
        if (!m_name[0])
            return true;
        // The value's write is checked too: an install whose "Path" was never recorded could
        // not be found or removed again.
        int32_t err =
            m_isText ? Win32RegSetValueEx(m_key, m_name, WIN32_REG_SZ, m_text, StrBytes(m_text))
                     : Win32RegSetValueEx(m_key, m_name, WIN32_REG_DWORD, &m_number, 4);
        return err == WIN32_REG_OK;
    }
    void Undo() override {
        if (!m_keyPath[0])
            return;
        if (m_name[0]) {
            OsRegKey key = m_key ? m_key : OsRegOpenKey(m_root, m_keyPath, OS_REG_KEY_ALL_ACCESS);
            OsRegDeleteValue(key, m_name);
            if (key != m_key)
                OsRegCloseKey(key);
        }
        OsRegDeleteKey(m_root, m_keyPath);
    }
    std::string Describe() const override {
        std::string text =
            m_root == OS_REG_HKEY_LOCAL_MACHINE ? "registry HKLM " : "registry HKCU ";
        text += InstallUtf8(m_keyPath);
        if (m_name[0]) {
            text += ' ';
            text += InstallUtf8(m_name);
            text += '=';
            text += m_isText ? InstallUtf8(m_text) : std::to_string(m_number);
        }
        return text + InstallFlagsText(m_flags);
    }

private:
    OsRegKey m_root;
    OsRegKey m_key = nullptr;
    char16_t m_keyPath[INSTALL_PATH_CHARS];
    char16_t m_name[INSTALL_PATH_CHARS];
    char16_t m_text[INSTALL_PATH_CHARS];
    bool m_isText;
    uint32_t m_number;
};

class CSweepAction : public CInstallAction {
public:
    explicit CSweepAction(const char16_t* pattern) : CInstallAction(0) {
        StrCopy(m_pattern, pattern, INSTALL_PATH_CHARS);
    }
    bool Do() override { return true; }
    void Undo() override {
        TArray<OsDirEntry> files;
        PathFindFiles(&files, m_pattern, OS_DIR_FILE);
        for (const OsDirEntry& entry : files)
            OsFileDelete(entry.path);
    }
    std::string Describe() const override {
        return "sweep " + InstallUtf8(m_pattern) + InstallFlagsText(m_flags);
    }

private:
    char16_t m_pattern[INSTALL_PATH_CHARS];
};

class CGameExplorerAction : public CInstallAction {
public:
    CGameExplorerAction(const char16_t* identifier, uint32_t flags) : CInstallAction(flags) {
        StrCopy(m_identifier, identifier, 40);
    }
    bool Do() override { return true; }
    void Undo() override { (void)Win32ShellRemoveGame(m_identifier); }
    std::string Describe() const override {
        return "game explorer " + InstallUtf8(m_identifier) + InstallFlagsText(m_flags);
    }

private:
    char16_t m_identifier[40];
};

}   // namespace

static void InstallAdd(CInstallList* list, CInstallAction* action) {
    list->LinkTail(action);
}

static void InstallAddRegText(CInstallList* list, const char16_t* keyPath, const char16_t* name,
                              const char16_t* text) {
    InstallAdd(list, new CRegAction(OS_REG_HKEY_LOCAL_MACHINE, keyPath, name, text, 0,
                                    INSTALL_ACTION_ALL_USERS));
    InstallAdd(list, new CRegAction(OS_REG_HKEY_CURRENT_USER, keyPath, name, text, 0,
                                    INSTALL_ACTION_PER_USER));
}

static void InstallTextW(uint32_t index, char16_t* dest) {
    InstallGetStringW(index, INSTALL_PATH_CHARS, dest);
}

// The folder of a path, without its trailing backslash.
static void InstallFolderOf(char16_t* dest, const char16_t* path) {
    PathRemoveFileName(dest, path, INSTALL_PATH_CHARS);
    size_t length = StrLen(dest);
    if (length > 3 && (dest[length - 1] == u'\\' || dest[length - 1] == u'/'))
        dest[length - 1] = 0;
}

// The media-center entry's picture: an 8x8 grey baseline JPEG (one quantisation table of ones,
// one-code Huffman tables, a single block with DC difference 0 and end of block).
static const uint8_t s_mediaCenterPicture[] = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08,
    0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9,
};

static std::string InstallMediaCenterText(const char* title, const char* linkPath) {
    char text[2048];
    snprintf(text, sizeof(text),
             "<application\r\n"
             "\tTitle = \"%s\"\r\n"
             "\tID = \"\"\r\n"
             "\tRun = \"%s\"\r\n"
             "\tBGColor = \"RGB(0,0,0)\" \r\n"
             "\tName = \"%s\"\r\n"
             "\tCompanyName = \"Tolmarch\"\r\n"
             "\tStartImage = \"%s.jpg\" \r\n"
             "\tThumbnailImage = \"%s.jpg\" \r\n"
             "\tSharedViewport = \"\"\r\n"
             "\tNowPlayingDirective = \"\"\r\n"
             ">\r\n"
             "    <capabilitiesRequired\r\n"
             "        directX=\"True\"\r\n"
             "        audio=\"False\"\r\n"
             "        video=\"False\"\r\n"
             "        intensiveRendering=\"True\"\r\n"
             "        console=\"False\"\r\n"
             "    />\r\n"
             "</application>\r\n",
             title, linkPath, title, title, title);
    return text;
}

static void InstallBuildGameEntries(CInstallList* list, const char16_t* exePath, bool beforeVista) {
    const char16_t* identifier = IInstallGetIdentifierText();
    const char16_t* title = IInStrGetLocalizedGameName();
    char16_t site[INSTALL_PATH_CHARS], support[INSTALL_PATH_CHARS];
    char16_t siteAddress[INSTALL_PATH_CHARS], supportAddress[INSTALL_PATH_CHARS];
    InstallTextW(INSTALL_TEXT_WEB_SITE, site);
    InstallTextW(INSTALL_TEXT_SUPPORT_SITE, support);
    InstallTextW(INSTALL_TEXT_WEB_ADDRESS, siteAddress);
    InstallTextW(INSTALL_TEXT_SUPPORT_ADDRESS, supportAddress);
    struct Row {
        uint32_t folder;
        uint32_t flags;
    };
    for (const Row& row :
         {Row{INSTALL_FOLDER_COMMON_APPDATA, 0xD}, Row{INSTALL_FOLDER_LOCAL_APPDATA, 0xE}}) {
        char16_t folder[INSTALL_PATH_CHARS];
        if (!InstallGetFolderPath(row.folder | INSTALL_FOLDER_CREATE, INSTALL_PATH_CHARS, folder))
            continue;
        char16_t base[INSTALL_PATH_CHARS], tasks[INSTALL_PATH_CHARS];
        StrPrintf(base, INSTALL_PATH_CHARS, u"%s\\Microsoft\\Windows\\GameExplorer\\%s", folder,
                  identifier);
        if (!beforeVista)
            InstallAdd(list, new CGameExplorerAction(identifier, row.flags));
        StrPrintf(tasks, INSTALL_PATH_CHARS, u"%s\\PlayTasks\\0\\", base);
        InstallAdd(list, new CFolderAction(tasks, row.flags, true));
        InstallAdd(list, new CLinkAction(tasks, u"Play", exePath, nullptr, row.flags));
        StrPrintf(tasks, INSTALL_PATH_CHARS, u"%s\\SupportTasks\\0\\", base);
        InstallAdd(list, new CFolderAction(tasks, row.flags, true));
        InstallAdd(list, new CLinkAction(tasks, site, siteAddress, nullptr, row.flags));
        StrPrintf(tasks, INSTALL_PATH_CHARS, u"%s\\SupportTasks\\1\\", base);
        InstallAdd(list, new CFolderAction(tasks, row.flags, true));
        InstallAdd(list, new CLinkAction(tasks, support, supportAddress, nullptr, row.flags));
    }

    if (Win32ShellIsMediaCenter()) {
        char16_t folder[INSTALL_PATH_CHARS];
        bool found;
        if (beforeVista) {
            found =
                InstallGetFolderPath(INSTALL_FOLDER_COMMON_STARTMENU, INSTALL_PATH_CHARS, folder);
            StrAppend(folder, u"\\Programs\\Accessories\\Media Center\\Media Center Programs",
                      INSTALL_PATH_CHARS);
        } else {
            found = InstallGetFolderPath(INSTALL_FOLDER_COMMON_APPDATA, INSTALL_PATH_CHARS, folder);
            StrAppend(folder, u"\\Media Center Programs", INSTALL_PATH_CHARS);
        }
        if (found && (OsGetFileAttributes(folder) & WIN32_FILE_ATTRIBUTE_DIRECTORY) &&
            OsGetFileAttributes(folder) != WIN32_INVALID_FILE_ATTRIBUTES) {
            char16_t programFolder[INSTALL_PATH_CHARS], linkPath[INSTALL_PATH_CHARS];
            char16_t file[INSTALL_PATH_CHARS];
            InstallFolderOf(programFolder, exePath);
            InstallAdd(list, new CFolderAction(folder, 0x5, true));
            InstallAdd(list, new CLinkAction(programFolder, title, exePath, u"-mce", 0x5));
            PathJoin(linkPath, programFolder, title, INSTALL_PATH_CHARS);
            StrAppend(linkPath, WIN32_SHELL_LINK_EXT, INSTALL_PATH_CHARS);
            char title8[INSTALL_PATH_CHARS], link8[INSTALL_PATH_CHARS];
            OsWideToAnsi(title8, title, INSTALL_PATH_CHARS);
            OsWideToAnsi(link8, linkPath, INSTALL_PATH_CHARS);
            PathJoin(file, folder, title, INSTALL_PATH_CHARS);
            StrAppend(file, u".mcl", INSTALL_PATH_CHARS);
            InstallAdd(list, new CDataFileAction(file, InstallMediaCenterText(title8, link8), 0x5));
            PathJoin(file, folder, title, INSTALL_PATH_CHARS);
            StrAppend(file, u".jpg", INSTALL_PATH_CHARS);
            InstallAdd(list, new CDataFileAction(
                                 file,
                                 std::string(reinterpret_cast<const char*>(s_mediaCenterPicture),
                                             sizeof(s_mediaCenterPicture)),
                                 0x5));
        }
    }

    if (beforeVista) {
        char16_t exeFolder[INSTALL_PATH_CHARS], key[INSTALL_PATH_CHARS];
        InstallFolderOf(exeFolder, exePath);
        const char16_t* upgrade =
            u"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
        StrPrintf(key, INSTALL_PATH_CHARS, u"%s\\%s", upgrade, identifier);
        for (const char16_t* name : {u"GDFBinaryPath", u"GameInstallPath"})
            InstallAdd(list, new CRegAction(OS_REG_HKEY_LOCAL_MACHINE, key, name,
                                            name[1] == u'D' ? exePath : exeFolder, 0,
                                            INSTALL_ACTION_ALL_USERS));
        StrPrintf(key, INSTALL_PATH_CHARS, u"Software\\Classes\\%s\\%s", upgrade, identifier);
        for (const char16_t* name : {u"GDFBinaryPath", u"GameInstallPath"})
            InstallAdd(list, new CRegAction(OS_REG_HKEY_CURRENT_USER, key, name,
                                            name[1] == u'D' ? exePath : exeFolder, 0,
                                            INSTALL_ACTION_PER_USER));
    }
}

void IInstallBuildActions(CInstallList* list, const char16_t* exePath, const char16_t* writePath,
                          const void* data, uint32_t bytes, uint32_t buildFlags) {
    ASSERT(list);
    ASSERT(exePath);
    const char16_t* title = IInStrGetLocalizedGameName();
    const char16_t* registryFolder = IInstallGetRegistryFolder();
    uint32_t major, minor;
    IInstallGetSystemVersion(&major, &minor);

    char16_t exeFolder[INSTALL_PATH_CHARS];
    InstallFolderOf(exeFolder, exePath);
    InstallAdd(list, new CFolderAction(exeFolder, 0, true));
    InstallAdd(list, new CProgramFileAction(writePath, data, bytes));
    InstallAddRegText(list, u"Software\\Tolmarch\\", nullptr, nullptr);
    InstallAddRegText(list, registryFolder, u"Path", exePath);
    char16_t ownPath[INSTALL_PATH_CHARS];
    IInstallGetProgramPath(ownPath, INSTALL_PATH_CHARS);
    InstallAddRegText(list, registryFolder, u"Src", ownPath);
    if (!bytes)
        InstallBuildGameEntries(list, exePath, major < 6);

    char16_t site[INSTALL_PATH_CHARS], support[INSTALL_PATH_CHARS];
    InstallTextW(INSTALL_TEXT_WEB_SITE, site);
    InstallTextW(INSTALL_TEXT_SUPPORT_SITE, support);
    struct Row {
        uint32_t folder;
        uint32_t flags;
        uint32_t options;
    };
    const Row rows[] = {{INSTALL_FOLDER_COMMON_PROGRAMS, 0x5, 3},
                        {INSTALL_FOLDER_PROGRAMS, 0x6, 3},
                        {INSTALL_FOLDER_COMMON_DESKTOP, 0xD, 0},
                        {INSTALL_FOLDER_DESKTOP, 0xE, 0}};
    for (const Row& row : rows) {
        char16_t folder[INSTALL_PATH_CHARS];
        if (!InstallGetFolderPath(row.folder | INSTALL_FOLDER_CREATE, INSTALL_PATH_CHARS, folder))
            continue;
        if (row.options & 2) {
            char16_t sub[INSTALL_PATH_CHARS];
            PathJoin(sub, folder, title, INSTALL_PATH_CHARS);
            StrCopy(folder, sub, INSTALL_PATH_CHARS);
        }
        InstallAdd(list, new CFolderAction(folder, row.flags, false));
        InstallAdd(list, new CLinkAction(folder, title, exePath, nullptr, row.flags));
        if (row.options & 1) {
            InstallAdd(list, new CUrlAction(folder, site,
                                            InstallGetString(INSTALL_TEXT_WEB_ADDRESS), row.flags));
            InstallAdd(list,
                       new CUrlAction(folder, support,
                                      InstallGetString(INSTALL_TEXT_SUPPORT_ADDRESS), row.flags));
        }
    }

    char16_t uninstallKey[INSTALL_PATH_CHARS], command[INSTALL_PATH_CHARS];
    StrPrintf(uninstallKey, INSTALL_PATH_CHARS,
              u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s", ProductGetName());
    InstallAddRegText(list, uninstallKey, nullptr, nullptr);
    InstallAddRegText(list, uninstallKey, u"DisplayName", title);
    StrPrintf(command, INSTALL_PATH_CHARS, u"\"%s\" -uninstall", exePath);
    InstallAddRegText(list, uninstallKey, u"UninstallString", command);

    if (!data && (buildFlags & INSTALL_BUILD_SWEEPS)) {
        char16_t pattern[INSTALL_PATH_CHARS];
        PathReplaceExt(pattern, exePath, u".dat", INSTALL_PATH_CHARS);
        InstallAdd(list, new CSweepAction(pattern));
        PathReplaceExt(pattern, exePath, u".tmp", INSTALL_PATH_CHARS);
        InstallAdd(list, new CSweepAction(pattern));
        PathJoin(pattern, exeFolder, u"*.log", INSTALL_PATH_CHARS);
        InstallAdd(list, new CSweepAction(pattern));
    }
}

static void InstallDestroy(CInstallList* list) {
    while (CInstallAction* action = list->Head())
        delete action;
}

// An action of the other mode than the chosen one is left alone.
static bool InstallSkips(const CInstallAction* action, uint32_t mode) {
    return ((mode & INSTALL_ACTION_ALL_USERS) && (action->m_flags & INSTALL_ACTION_PER_USER)) ||
           ((mode & INSTALL_ACTION_PER_USER) && (action->m_flags & INSTALL_ACTION_ALL_USERS));
}

void IInstallUndo(CInstallList* list, CInstallAction* stoppedAt, uint32_t mode) {
    for (CInstallAction* action = stoppedAt ? stoppedAt : list->Tail(); action;
         action = list->Prev(action)) {
        if (!InstallSkips(action, mode))
            action->Undo();
    }
    InstallDestroy(list);
}

std::string IInstallBatchText(const char* programPath, const char* programFolder,
                              const char* batchPath) {
    std::string text = ":l\r\n";
    text += std::string("del \"") + programPath + "\"\r\n";
    text += std::string("if exist \"") + programPath + "\" goto l\r\n";
    text += std::string("rmdir \"") + programFolder + "\"\r\n";
    text += std::string("del \"") + batchPath + "\"\r\n";
    return text;
}

uint32_t InstallRun(const void* data, uint32_t bytes, const char16_t* exePath, uint32_t imageFlag) {
    IInstallNote("InstallRun", "%u, %u", bytes, imageFlag);
    ASSERT(exePath);
    ASSERT(data || !bytes);
    char16_t writePath[INSTALL_PATH_CHARS], program[INSTALL_PATH_CHARS];
    StrCopy(writePath, exePath, INSTALL_PATH_CHARS);
    IInstallGetProgramPath(program, INSTALL_PATH_CHARS);
    if (!StrCmpI(program, exePath))
        PathReplaceExt(writePath, exePath, u".tmp", INSTALL_PATH_CHARS);

    // The sweeps that delete the archive and logs belong to the uninstall only: a failed install
    // must never take the player's data with it.
    CInstallList list(LIST_LINK_OFFSET(CInstallAction, m_link));
    IInstallBuildActions(&list, exePath, writePath, data, bytes, 0);
    uint32_t mode = 0;
    CInstallAction* stoppedAt = nullptr;
    for (CInstallAction* action = list.Head(); action; action = list.Next(action)) {
        if (InstallSkips(action, mode))
            continue;
        if (action->Do()) {
            mode |= action->m_flags & INSTALL_ACTION_MODES;
            continue;
        }
        if ((action->m_flags & INSTALL_ACTION_MODES) && !mode) {
            mode = (action->m_flags & INSTALL_ACTION_ALL_USERS) ? INSTALL_ACTION_PER_USER
                                                                : INSTALL_ACTION_ALL_USERS;
            continue;
        }
        if (action->m_flags & INSTALL_ACTION_OPTIONAL)
            continue;
        stoppedAt = action;
        break;
    }
    if (stoppedAt) {
        IInstallUndo(&list, stoppedAt, mode);
        return 0;
    }
    InstallDestroy(&list);
    OsPatchRun(data, bytes, writePath, imageFlag);
    return 1;
}

void InstallRemove() {
    IInstallNote("InstallRemove", "%s", "");
    char16_t path[INSTALL_PATH_CHARS];
    uint32_t where = INSTALL_WHERE_NONE;
    char16_t raw[INSTALL_PATH_CHARS];
    InstallReadString(INSTALL_PATH_CHARS, raw, u"Path", &where);
    if (!raw[0] || OsPathIsRelative(raw) || !OsPathGetFull(path, raw, INSTALL_PATH_CHARS))
        return;
    CInstallList list(LIST_LINK_OFFSET(CInstallAction, m_link));
    IInstallBuildActions(&list, path, path, nullptr, 0, INSTALL_BUILD_SWEEPS);
    uint32_t mode =
        where == INSTALL_WHERE_USER ? INSTALL_ACTION_PER_USER : INSTALL_ACTION_ALL_USERS;
    IInstallUndo(&list, nullptr, mode);
    OsRegDeleteKey(OS_REG_HKEY_LOCAL_MACHINE, IInstallGetRegistryFolder());
    OsRegDeleteKey(OS_REG_HKEY_CURRENT_USER, IInstallGetRegistryFolder());
    char16_t text[INSTALL_PATH_CHARS], caption[INSTALL_PATH_CHARS];
    InstallTextW(INSTALL_TEXT_UNINSTALLED, text);
    InstallTextW(INSTALL_TEXT_TITLE, caption);
    Win32MessageBox(nullptr, text, caption, MB_OK);
}

std::vector<std::string> InstallTestDescribeActions(const char16_t* exePath,
                                                    const char16_t* writePath, const void* data,
                                                    uint32_t bytes, uint32_t buildFlags) {
    CInstallList list(LIST_LINK_OFFSET(CInstallAction, m_link));
    IInstallBuildActions(&list, exePath, writePath, data, bytes, buildFlags);
    std::vector<std::string> texts;
    for (CInstallAction* action = list.Head(); action; action = list.Next(action))
        texts.push_back(action->Describe());
    InstallDestroy(&list);
    return texts;
}
