// base/os/win32/install/InstallInt.h: shared inside the installer only: the install texts and
// identity, the action list, and the test controls of the whole installer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/os/win32/OsReg.h"
#include "base/rtl/List.h"

constexpr uint32_t INSTALL_PATH_CHARS = 260;

// The product's registry key "Software\Tolmarch\<product>"; asserts that the identity is set.
const char16_t* IInstallGetRegistryFolder();
// The install identifier as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
const char16_t* IInstallGetIdentifierText();

// The system the installer decides for: major and minor version of the Windows it stands in for
// (the user-data folder, the administrator check and the game-library entries depend on them).
void IInstallGetSystemVersion(uint32_t* major, uint32_t* minor);
// This program's own full path (the installed-over check and the removal batch).
void IInstallGetProgramPath(char16_t* dest, uint32_t chars);

enum : uint32_t {
    INSTALL_ACTION_ALL_USERS = 0x1,
    INSTALL_ACTION_PER_USER = 0x2,
    INSTALL_ACTION_OPTIONAL = 0x4,
    INSTALL_ACTION_DESKTOP = 0x8,
    INSTALL_ACTION_MODES = INSTALL_ACTION_ALL_USERS | INSTALL_ACTION_PER_USER,
};

// One step of an install; undone in reverse order by an uninstall or a failed install.
class CInstallAction {
public:
    explicit CInstallAction(uint32_t flags) : m_flags(flags) {}
    virtual ~CInstallAction() = default;   // the link leaves the list by itself
    CInstallAction(const CInstallAction&) = delete;
    CInstallAction& operator=(const CInstallAction&) = delete;
    [[nodiscard]] virtual bool Do() = 0;
    virtual void Undo() = 0;
    // "kind target" for tests and logs, with the flags in hex.
    virtual std::string Describe() const = 0;

    TLink m_link;
    uint32_t m_flags;
};

using CInstallList = TList<CInstallAction>;

enum : uint32_t {
    INSTALL_BUILD_SWEEPS = 0x1,   // the file sweeps that only an uninstall runs
};
void IInstallBuildActions(CInstallList* list, const char16_t* exePath, const char16_t* writePath,
                          const void* data, uint32_t bytes, uint32_t buildFlags);
// Undoes from stoppedAt (null: the last action) backwards, skipping the other mode's actions,
// then destroys every action of the list.
void IInstallUndo(CInstallList* list, CInstallAction* stoppedAt, uint32_t mode);
// The removal batch's text for a program that cannot delete itself.
std::string IInstallBatchText(const char* programPath, const char* programFolder,
                              const char* batchPath);

// The folder dialog's edit text for a selected tree item: the item's folder joined with the
// title, or the caller's start path for an item without a file-system path (the desktop root).
void IInstallFolderSelectionText(const char16_t* itemPath, const char16_t* startPath,
                                 uint32_t chars, char16_t* dest);

// Forgets an elevation request (test reset).
void IInstallResetElevation();

// Test controls. Reset forgets the identity (InstallSetIdentity may run again), the elevation
// request and every override below.
void InstallTestReset();
void InstallTestSetSystemVersion(uint32_t major, uint32_t minor);
// The product's registry folder without the rest of the identity, for tests that query the
// installer without the start-up having set it; InstallSetIdentity may still run after.
void InstallTestPresetRegistryFolder();
// Overrides this program's path (null or empty: the real one).
void InstallTestSetProgramPath(const char16_t* path);
// The descriptions of the action list InstallRun would build, in order.
std::vector<std::string> InstallTestDescribeActions(const char16_t* exePath,
                                                    const char16_t* writePath, const void* data,
                                                    uint32_t bytes, uint32_t buildFlags);
// Calls of the public operations are reported to note (null: nobody), for the start-up's tests
// that follow the order of calls across subsystems.
using FInstallNote = void (*)(const char* call, const char* args);
void InstallTestSetNote(FInstallNote note);
void IInstallNote(const char* call, const char* format, ...) __attribute__((format(printf, 2, 3)));
