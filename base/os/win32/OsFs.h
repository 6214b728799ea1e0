// base/os/win32/OsFs.h: file-system wrappers of the platform layer. Any thread.
// Same arguments and results as the Windows calls they are named after (0 / null / all bits set
// on failure, the reason in Win32GetLastError). There is no ANSI family here (OsIsAnsiMode() is
// 0), so every wrapper takes the wide path.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Fs.h"

using OsFindData = Win32FindData;
using OsFind = Win32Find;

int OsCreateDirectory(const char16_t* path);
int OsRemoveDirectory(const char16_t* path);
int OsFileDelete(const char16_t* path);   // 1 or 0
int OsMoveFile(const char16_t* from, const char16_t* to);
OsFind* OsFindFirstFile(const char16_t* pattern, OsFindData* out);
int OsFindNextFile(OsFind* find, OsFindData* out);
void OsFindClose(OsFind* find);
uint32_t OsGetCurrentDirectory(uint32_t destChars, char16_t* dest);
int OsSetCurrentDirectory(const char16_t* dir);   // asserts "dir"
uint32_t OsGetFileAttributes(const char16_t* path);
int OsSetFileAttributes(const char16_t* path, uint32_t attributes);
int OsFileExists(const char16_t* path);   // attributes valid and not a folder
uint32_t OsGetFullPathName(const char16_t* path, uint32_t destChars, char16_t* dest,
                           char16_t** filePart);
uint32_t OsGetModuleFileName(const void* module, char16_t* dest, uint32_t destChars);
uint32_t OsGetTempPath(uint32_t destChars, char16_t* dest);
// The user's documents folder, created when missing; requires chars >= 260 ("chars>=MAX_PATH").
// Returns the length, or 0 with an empty dest.
unsigned OsGetPersonalFolder(char16_t* dest, unsigned chars);
// The system's text for an error code (of Win32GetLastError) in dest; CR and LF become blanks.
// Asserts "chars". Returns the length.
unsigned OsGetSystemMessage(uint32_t error, char16_t* dest, unsigned chars);
