/*
 * Keeps the base path and the application's name and flag in the record of the current host, with
 * each access made under that record's lock. The path is fixed once, by the first non-empty set or
 * else by the first read, so a set has to come before any read to count. The name and flag can be
 * replaced at any time.
 */
#include "base/os/win32/OsBasePath.h"

#include <mutex>

#include "base/os/win32/OsHost.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Fs.h"

static OsBasePathRecord& OsBase() {
    return OsGetHost().BasePath();
}

// Creates every folder along path, the last name included; existing ones are fine and a
// failure is left for the first file written there to find.
static void OsBaseCreateFolders(const char16_t* path) {
    char16_t partial[OS_BASE_PATH_CHARS];
    unsigned length = StrLen(path);
    if (length >= OS_BASE_PATH_CHARS)
        return;
    // The loop includes the end of the text, so the last name needs no trailing backslash:
    // "C:\a\b" skips "C:", then creates "C:\a" and "C:\a\b".
    for (unsigned i = 1; i <= length; ++i) {
        if (i < length && path[i] != u'\\')
            continue;
        if (i >= 2 && path[i - 1] == u':')
            continue;   // "Z:" alone is the drive, not a folder
        // The size counts the terminator, so i + 1 copies the first i characters.
        StrCopy(partial, path, i + 1);
        Win32CreateDirectory(partial);
    }
}

// The caller holds base.lock, which is not recursive and must not be taken again here.
static void OsBaseSetLocked(OsBasePathRecord& base, const char16_t* path) {
    StrCopy(base.basePath, path, OS_BASE_PATH_CHARS);
    OsBaseCreateFolders(base.basePath);
}

void OsSetBasePath(const char16_t* path) {
    if (!path || !path[0])
        return;
    OsBasePathRecord& base = OsBase();
    std::lock_guard<std::mutex> hold(base.lock);
    if (!base.basePath[0])
        OsBaseSetLocked(base, path);
}

void OsGetBasePath(uint32_t chars, char16_t* dest) {
    OsBasePathRecord& base = OsBase();
    std::lock_guard<std::mutex> hold(base.lock);
    if (!base.basePath[0]) {
        char16_t program[OS_BASE_PATH_CHARS] = {};
        Win32GetModuleFileName(nullptr, program, OS_BASE_PATH_CHARS);
        // Cuts after the last backslash, so "C:\app\run.exe" leaves "C:\app\".
        if (const char16_t* slash = StrRChr(program, u'\\'))
            program[slash - program + 1] = 0;
        OsBaseSetLocked(base, program);
    }
    StrCopy(dest, base.basePath, chars);
}

void OsSetAppName(const char* name, uint32_t flag) {
    OsBasePathRecord& base = OsBase();
    std::lock_guard<std::mutex> hold(base.lock);
    // A null name is stored as empty text, which also replaces the default name.
    StrCopyA(base.appName, name ? name : "", sizeof(base.appName));
    base.appFlag = flag;
}

void OsGetAppName(uint32_t bytes, char* dest) {
    OsBasePathRecord& base = OsBase();
    std::lock_guard<std::mutex> hold(base.lock);
    StrCopyA(dest, base.appName, bytes);
}

uint32_t OsGetAppFlag() {
    OsBasePathRecord& base = OsBase();
    std::lock_guard<std::mutex> hold(base.lock);
    return base.appFlag;
}
