// platform/win32/Win32Reg.h: the registry stand-in. Any thread; one process-wide store under its
// own lock. Each root (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT) is a text file in
// the store folder ($XDG_CONFIG_HOME/Quelvane/, else $HOME/.config/Quelvane/), read on first use
// and rewritten whole (through a temporary file and a rename) after every change. Key paths and
// value names compare without regard to case, as on Windows. Calls return Windows error codes.
#pragma once
#include <cstdint>

struct Win32RegKey;
using Win32HKey = Win32RegKey*;

// The predefined roots are fixed handle values, never freed.
inline Win32HKey const WIN32_HKEY_CLASSES_ROOT = reinterpret_cast<Win32HKey>(uintptr_t(0x80000000));
inline Win32HKey const WIN32_HKEY_CURRENT_USER = reinterpret_cast<Win32HKey>(uintptr_t(0x80000001));
inline Win32HKey const WIN32_HKEY_LOCAL_MACHINE =
    reinterpret_cast<Win32HKey>(uintptr_t(0x80000002));

enum : uint32_t {
    WIN32_REG_NONE = 0,
    WIN32_REG_SZ = 1,
    WIN32_REG_EXPAND_SZ = 2,
    WIN32_REG_BINARY = 3,
    WIN32_REG_DWORD = 4,
};

enum : uint32_t {
    WIN32_KEY_QUERY_VALUE = 0x1,
    WIN32_KEY_SET_VALUE = 0x2,
    WIN32_KEY_CREATE_SUB_KEY = 0x4,
    WIN32_KEY_READ = 0x20019,
    WIN32_KEY_WRITE = 0x20006,
    WIN32_KEY_ALL_ACCESS = 0xF003F,
};

enum : int32_t {
    WIN32_REG_OK = 0,
    WIN32_REG_NOT_FOUND = 2,       // no such key or value
    WIN32_REG_ACCESS_DENIED = 5,   // an unwritable root, or a handle without the right
    WIN32_REG_INVALID_HANDLE = 6,
    WIN32_REG_INVALID_PARAMETER = 87,
    WIN32_REG_MORE_DATA = 234,      // the value does not fit the caller's buffer
    WIN32_REG_KEY_DELETED = 1018,   // the key was deleted while this handle was open
};

// Creates every missing key along path below root, or opens it; *created (optional) tells which.
int32_t Win32RegCreateKeyEx(Win32HKey root, const char16_t* path, uint32_t access, Win32HKey* out,
                            bool* created);
int32_t Win32RegOpenKeyEx(Win32HKey root, const char16_t* path, uint32_t access, Win32HKey* out);
int32_t Win32RegCloseKey(Win32HKey key);
// Deletes the key at path below root; a key that still has sub-keys is refused (access denied).
int32_t Win32RegDeleteKey(Win32HKey root, const char16_t* path);
int32_t Win32RegDeleteValue(Win32HKey key, const char16_t* name);
// Reads a value: *type (optional) gets its type; with data null only the size is reported. *bytes
// holds the room on entry and the value's size on return; too little room gives MORE_DATA and
// leaves data untouched.
int32_t Win32RegQueryValueEx(Win32HKey key, const char16_t* name, uint32_t* type, void* data,
                             uint32_t* bytes);
int32_t Win32RegSetValueEx(Win32HKey key, const char16_t* name, uint32_t type, const void* data,
                           uint32_t bytes);

// Test and set-up controls. The store folder (Windows or Linux form is not mixed: a Linux path)
// replaces the default and forgets everything loaded; null goes back to the default.
void Win32RegSetStoreFolder(const char* posixFolder);
// A root that refuses every change and every opening with write access, as the machine root
// does for an ordinary user. Reset by Win32RegSetStoreFolder.
void Win32RegSetRootWritable(Win32HKey root, bool writable);
