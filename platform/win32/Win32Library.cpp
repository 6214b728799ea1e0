// Run-time libraries over the dynamic loader, and temporary names made by exclusive creation so
// two processes never pick the same one.
#include "platform/win32/Win32Library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <deque>
#include <string>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

namespace {

struct CBuiltinLibrary {
    std::string name;   // lower case
    FWin32LibraryLookup lookup;
};

// Registered at start-up, before any thread loads libraries; never removed. Entries never move
// (a deque keeps them in place): their addresses are the handles.
std::deque<CBuiltinLibrary>& BuiltinLibraries() {
    static std::deque<CBuiltinLibrary> libraries;
    return libraries;
}

std::string LowerFileName(const char16_t* path) {
    std::string name;
    for (const char16_t* c = path; *c; ++c) {
        if (*c == u'\\' || *c == u'/' || *c == u':')
            name.clear();
        else
            name += char(*c >= u'A' && *c <= u'Z' ? *c - u'A' + u'a' : *c < 0x80 ? *c : '_');
    }
    return name;
}

// A built-in library's handle: its entry, told apart from the loader's handles by the list.
CBuiltinLibrary* FindBuiltin(Win32Library* library) {
    for (CBuiltinLibrary& builtin : BuiltinLibraries())
        if (library == reinterpret_cast<Win32Library*>(&builtin))
            return &builtin;
    return nullptr;
}

// A bare name is never searched on the dynamic loader's path: it means the current folder, and
// failing that the system folder, where the run-time libraries that stand in for the system's
// own (the imaging library) are built. A name found in neither stays in the current folder, so
// that the error names the file missing there.
std::string SearchBareName(const std::string& name) {
    const std::string current = "./" + name;
#ifdef QV_SYSTEM_LIBRARY_DIR
    if (access(current.c_str(), F_OK) != 0) {
        const std::string system = std::string(QV_SYSTEM_LIBRARY_DIR) + "/" + name;
        if (access(system.c_str(), F_OK) == 0)
            return system;
    }
#endif
    return current;
}

}   // namespace

FWin32LibraryLookup Win32RegisterBuiltinLibrary(const char* name, FWin32LibraryLookup lookup) {
    for (CBuiltinLibrary& builtin : BuiltinLibraries()) {
        if (builtin.name == name) {
            FWin32LibraryLookup previous = builtin.lookup;
            builtin.lookup = lookup;
            return previous;
        }
    }
    BuiltinLibraries().push_back({name, lookup});
    return nullptr;
}

Win32Library* Win32LoadLibrary(const char16_t* path) {
    if (!path)
        return nullptr;
    const std::string fileName = LowerFileName(path);
    for (CBuiltinLibrary& builtin : BuiltinLibraries())
        if (builtin.name == fileName && builtin.lookup)
            return reinterpret_cast<Win32Library*>(&builtin);
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return nullptr;
    if (posix.find('/') == std::string::npos)
        posix = SearchBareName(posix);
    void* handle = dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        Win32SetLastError(access(posix.c_str(), F_OK) == 0 ? 193u /* bad image */
                                                           : uint32_t(WIN32_ERROR_FILE_NOT_FOUND));
        return nullptr;
    }
    return static_cast<Win32Library*>(handle);
}

void* Win32GetProcAddress(Win32Library* library, const char* name) {
    if (!library || !name)
        return nullptr;
    if (CBuiltinLibrary* builtin = FindBuiltin(library)) {
        void* proc = builtin->lookup ? builtin->lookup(name) : nullptr;
        if (!proc)
            Win32SetLastError(127);
        return proc;
    }
    void* proc = dlsym(library, name);
    if (!proc)
        Win32SetLastError(127);   // procedure not found
    return proc;
}

void* Win32GetProcAddressOrdinal(Win32Library* library, uint16_t ordinal) {
    char name[sizeof(WIN32_ORDINAL_PREFIX) + 5];
    snprintf(name, sizeof(name), WIN32_ORDINAL_PREFIX "%u", unsigned(ordinal));
    return Win32GetProcAddress(library, name);
}

int Win32FreeLibrary(Win32Library* library) {
    if (!library)
        return 0;
    if (FindBuiltin(library))
        return 1;
    if (dlclose(library) != 0) {
        Win32SetLastError(WIN32_ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

uint32_t Win32GetTempFileName(const char16_t* folder, const char16_t* prefix,
                              const char16_t* extension, uint32_t unique, char16_t* dest,
                              uint32_t destChars) {
    std::string posixFolder;
    if (!folder || !Win32PathToPosix(folder, &posixFolder))
        return 0;
    std::string narrowPrefix, narrowExt;
    for (const char16_t* c = prefix; c && *c; ++c)
        narrowPrefix += char(*c < 0x80 ? *c : '_');
    for (const char16_t* c = extension; c && *c; ++c)
        narrowExt += char(*c < 0x80 ? *c : '_');
    if (!posixFolder.empty() && posixFolder.back() != '/')
        posixFolder += '/';

    std::random_device device;
    for (uint32_t attempt = 0; attempt < 0x10000; ++attempt) {
        uint32_t number = unique ? unique : (device() & 0xFFFF) | 1;
        char name[16];
        snprintf(name, sizeof(name), "%X", number);
        const std::string posix = posixFolder + narrowPrefix + name + narrowExt;
        const int fd = open(posix.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) {
            if (errno == EEXIST && !unique)
                continue;
            Win32SetLastError(Win32ErrorFromErrno(errno));
            return 0;
        }
        close(fd);
        if (!Win32PathFromPosix(posix.c_str(), dest, destChars)) {
            unlink(posix.c_str());
            Win32SetLastError(WIN32_ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        return number;
    }
    Win32SetLastError(WIN32_ERROR_FILE_EXISTS);
    return 0;
}
