// Test controls of the installer for the start-up's tests; see InstallStub.h.
#include "base/os/win32/install/tests/InstallStub.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/os/win32/OsReg.h"
#include "base/os/win32/install/Install.h"
#include "base/os/win32/install/InstallInt.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "platform/stub/Stub.h"
#include "platform/win32/Win32Instance.h"
#include "platform/win32/Win32Security.h"

static void InstallStubNote(const char* call, const char* args) {
    if (args[0])
        StubRecordf(call, "%s", args);
    else
        StubRecord(call);
}

// The product's key, known before the installer's identity is set.
static OsRegKey InstallStubOpenUserKey() {
    char16_t keyPath[INSTALL_PATH_CHARS];
    StrCopy(keyPath, u"Software\\Tolmarch\\", INSTALL_PATH_CHARS);
    StrAppend(keyPath, ProductGetName(), INSTALL_PATH_CHARS);
    return OsRegCreateKey(OS_REG_HKEY_CURRENT_USER, keyPath, OS_REG_KEY_ALL_ACCESS);
}

// One folder per test run: inside the test program's own temporary folder when it has one (it
// is removed when the tests end, before any exit handler could fail to run), else a folder of
// this process's. A death test's child is the same program started again and inherits the
// folder through the environment.
static const std::string& InstallStubRegistryFolder() {
    static const std::string s_folder = [] {
        const char* base = getenv("QV_TEST_BASE_FOLDER");
        if (base && *base)
            return (std::filesystem::path(base) / "registry").string();
        const char* inherited = getenv("QV_INSTALL_TEST_REGISTRY");
        if (inherited && *inherited)
            return std::string(inherited);
        std::string folder = (std::filesystem::temp_directory_path() /
                              ("qv_install_" + std::to_string(Win32GetCurrentProcessId())))
                                 .string();
        setenv("QV_INSTALL_TEST_REGISTRY", folder.c_str(), 1);
        return folder;
    }();
    return s_folder;
}

static void InstallStubRemoveRegistry() {
    std::error_code error;
    std::filesystem::remove_all(InstallStubRegistryFolder(), error);
}

void InstallStubSetPath(const char16_t* path) {
    OsRegKey key = InstallStubOpenUserKey();
    if (path && path[0])
        OsRegSetString(key, u"Path", path);
    else
        OsRegDeleteValue(key, u"Path");
    OsRegCloseKey(key);
}

void InstallStubSetCheckAdmin(uint32_t result) {
    Win32SecuritySetAdmin(result ? 1 : 0);
    if (!result)
        InstallTestSetSystemVersion(6, 1);
}

void InstallStubSetTerritory(int32_t territory) {
    OsRegKey key = InstallStubOpenUserKey();
    if (territory >= 0)
        OsRegSetDword(key, u"Territory", uint32_t(territory));
    else
        OsRegDeleteValue(key, u"Territory");
    OsRegCloseKey(key);
}

const char* InstallStubGetText(uint32_t index) {
    return InstallGetString(index);
}

void InstallStubRestore() {
    InstallTestReset();
}

void InstallStubReset() {
    static bool s_cleanupArmed = false;
    if (!s_cleanupArmed) {
        s_cleanupArmed = true;
        (void)InstallStubRegistryFolder();   // built first, so it outlives the exit handler
        atexit(InstallStubRemoveRegistry);
    }
    InstallStubRemoveRegistry();
    Win32RegSetStoreFolder(InstallStubRegistryFolder().c_str());
    InstallTestReset();
    InstallTestPresetRegistryFolder();
    InstallTestSetNote(InstallStubNote);
    InstallTestSetSystemVersion(5, 1);
    Win32SecuritySetAdmin(1);
}
