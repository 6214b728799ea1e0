// Registry wrappers. The platform has no 8-bit family here (OsIsAnsiMode() is 0), so every
// wrapper hands the caller's UTF-16 strings straight to the registry stand-in.
#include "base/os/win32/OsReg.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"

// Capacity, in UTF-16 units, of the stack buffer in which OsRegGetProgramValue builds its key
// path.
constexpr uint32_t OS_REG_PATH_CHARS = 260;

static bool OsRegIsNull(OsRegKey key) {
    return key == nullptr;
}

OsRegKey OsRegCreateKey(OsRegKey key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    OsRegKey result = nullptr;
    if (Win32RegCreateKeyEx(key, keyName, access, &result, nullptr) != WIN32_REG_OK)
        return nullptr;
    return result;
}

OsRegKey OsRegOpenKey(OsRegKey key, const char16_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    OsRegKey result = nullptr;
    if (Win32RegOpenKeyEx(key, keyName, access, &result) != WIN32_REG_OK)
        return nullptr;
    return result;
}

void OsRegCloseKey(OsRegKey key) {
    if (!OsRegIsNull(key))
        (void)Win32RegCloseKey(key);
}

void OsRegDeleteKey(OsRegKey key, const char16_t* keyName) {
    ASSERT(keyName);
    if (!OsRegIsNull(key))
        (void)Win32RegDeleteKey(key, keyName);
}

void OsRegDeleteValue(OsRegKey key, const char16_t* value) {
    ASSERT(value);
    if (!OsRegIsNull(key))
        (void)Win32RegDeleteValue(key, value);
}

void OsRegGetString(OsRegKey key, const char16_t* value, uint32_t chars, char16_t* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    if (OsRegIsNull(key))
        return;
    uint32_t type = 0;
    // The registry counts bytes, so a buffer of 64 units is offered as 128. The query replaces
    // this with the size of the data it found, and the terminator below is placed from that.
    uint32_t bytes = chars * uint32_t(sizeof(char16_t));
    if (Win32RegQueryValueEx(key, value, &type, string, &bytes) != WIN32_REG_OK ||
        type != WIN32_REG_SZ) {
        // A value of another type may already have put its raw bytes in the buffer by the time the
        // type is checked, so the text is emptied again.
        string[0] = 0;
        return;
    }
    // A stored text need not carry its terminator: end it where the data ends as well.
    if (bytes / sizeof(char16_t) < chars)
        string[bytes / sizeof(char16_t)] = 0;
    // Data that fills the buffer skips the step above. Eight unterminated units read into an
    // 8-unit buffer then lose their last one to the terminator.
    string[chars - 1] = 0;
}

uint32_t OsRegGetDword(OsRegKey key, const char16_t* value, uint32_t* result) {
    ASSERT(value);
    ASSERT(result);
    if (OsRegIsNull(key))
        return 0;
    uint32_t type = 0;
    uint32_t data = 0;
    // Goes in as the room in data and comes back as the stored size; a value that is not exactly
    // four bytes is refused.
    uint32_t bytes = sizeof(data);
    if (Win32RegQueryValueEx(key, value, &type, &data, &bytes) != WIN32_REG_OK ||
        type != WIN32_REG_DWORD || bytes != sizeof(data)) {
        *result = 0;
        return 0;
    }
    *result = data;
    return 1;
}

void OsRegSetString(OsRegKey key, const char16_t* value, const char16_t* string) {
    ASSERT(value);
    ASSERT(string);
    if (!OsRegIsNull(key))
        (void)Win32RegSetValueEx(key, value, WIN32_REG_SZ, string, StrBytes(string));
}

void OsRegSetDword(OsRegKey key, const char16_t* value, uint32_t data) {
    ASSERT(value);
    if (!OsRegIsNull(key))
        (void)Win32RegSetValueEx(key, value, WIN32_REG_DWORD, &data, sizeof(data));
}

void OsRegGetProgramValue(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                          uint32_t chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    // Set before the lookup, so that the early return below, when neither root has the key, leaves
    // an empty text.
    dest[0] = 0;
    char16_t keyPath[OS_REG_PATH_CHARS];
    PathJoin(keyPath, u"Software", programName, OS_REG_PATH_CHARS);
    OsRegKey key = OsRegOpenKey(OS_REG_HKEY_LOCAL_MACHINE, keyPath, OS_REG_KEY_READ);
    // Only a key that fails to open leads to the user root. A machine key that opens but lacks the
    // value ends the search with an empty text.
    if (!key)
        key = OsRegOpenKey(OS_REG_HKEY_CURRENT_USER, keyPath, OS_REG_KEY_READ);
    if (!key)
        return;
    OsRegGetString(key, valueName, chars, dest);
    // The key opened here belongs to this function, so it is closed whether or not the value was
    // read.
    OsRegCloseKey(key);
}
