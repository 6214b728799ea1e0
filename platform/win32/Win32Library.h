// platform/win32/Win32Library.h: libraries loaded at run time and unique temporary file names,
// standing in for the kernel's library loader. Any thread. Paths are Windows-form (Win32Fs.h).
// A call that fails returns null or 0 and sets the last error (Win32Error.h).
#pragma once
#include <cstdint>

struct Win32Library;

// Loads the shared object at path; null when it is missing or cannot be loaded.
Win32Library* Win32LoadLibrary(const char16_t* path);
// The exported function or object of that name, or null.
void* Win32GetProcAddress(Win32Library* library, const char* name);
// A shared object has names only: the export of an ordinal is the function or object named
// WIN32_ORDINAL_PREFIX followed by the ordinal in decimal ("Ordinal1"), which a library that
// stands in for one exporting by ordinal defines. Null when it is missing.
#define WIN32_ORDINAL_PREFIX "Ordinal"
void* Win32GetProcAddressOrdinal(Win32Library* library, uint16_t ordinal);
// 1, or 0 when the loader refused to unload it.
int Win32FreeLibrary(Win32Library* library);

// A library of ours that stands in for a system one: loading a path whose file name is name
// (ASCII case ignored) gives it instead of a shared object, and its exports come from lookup.
// name is lower case. Registering a name again replaces its lookup (a handle already loaded then
// reads the new one) and returns the one replaced; a null lookup makes the name unloadable.
using FWin32LibraryLookup = void* (*)(const char* export_);
FWin32LibraryLookup Win32RegisterBuiltinLibrary(const char* name, FWin32LibraryLookup lookup);

// Creates an empty file folder\prefix<hex>extension that did not exist before and writes its path
// into dest (destChars with the terminator); unique is 0 to let the call choose the number.
// Returns the number used, 0 on failure.
uint32_t Win32GetTempFileName(const char16_t* folder, const char16_t* prefix,
                              const char16_t* extension, uint32_t unique, char16_t* dest,
                              uint32_t destChars);
