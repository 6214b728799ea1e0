// base/os/win32/OsReg.h: registry wrappers shared by the installer, the folder choice, the input
// methods and the sound system. Any thread. Every wrapper takes UTF-16 names; a null key stands
// for "no key" and makes every call do nothing (readers then report their failure). Failures of
// the registry itself are never reported beyond a null key, an empty text or 0.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Reg.h"

using OsRegKey = Win32HKey;

inline OsRegKey const OS_REG_HKEY_CURRENT_USER = WIN32_HKEY_CURRENT_USER;
inline OsRegKey const OS_REG_HKEY_LOCAL_MACHINE = WIN32_HKEY_LOCAL_MACHINE;

enum : uint32_t {
    OS_REG_KEY_READ = WIN32_KEY_READ,
    OS_REG_KEY_ALL_ACCESS = WIN32_KEY_ALL_ACCESS,
};

// Creates the key or opens it when it exists; null on failure. Asserts "key" and "keyName".
OsRegKey OsRegCreateKey(OsRegKey key, const char16_t* keyName, uint32_t access);
// Opens an existing key; null on failure. Asserts "key" and "keyName".
OsRegKey OsRegOpenKey(OsRegKey key, const char16_t* keyName, uint32_t access);
void OsRegCloseKey(OsRegKey key);
// Deletes the sub-key keyName of key (asserts "keyName").
void OsRegDeleteKey(OsRegKey key, const char16_t* keyName);
// Asserts "value".
void OsRegDeleteValue(OsRegKey key, const char16_t* value);
// The text of a REG_SZ value in string (chars units, asserts "value", "chars", "string"); any
// other type, a missing value or one that does not fit leaves string empty. The last cell is
// always a terminator.
void OsRegGetString(OsRegKey key, const char16_t* value, uint32_t chars, char16_t* string);
// 1 and the value in *result for a REG_DWORD value; else *result = 0 and 0. A null key gives 0
// and leaves *result as it was. Asserts "value" and "result".
uint32_t OsRegGetDword(OsRegKey key, const char16_t* value, uint32_t* result);
// Asserts "value" and "string".
void OsRegSetString(OsRegKey key, const char16_t* value, const char16_t* string);
// Asserts "value".
void OsRegSetDword(OsRegKey key, const char16_t* value, uint32_t data);
// The text value valueName of the key "Software\" + programName, looked up under the machine
// root and, only when the key is not there, under the user root; empty when neither opens.
// Asserts "programName", "valueName", "dest", "chars".
void OsRegGetProgramValue(const char16_t* programName, const char16_t* valueName, char16_t* dest,
                          uint32_t chars);
