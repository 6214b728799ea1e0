// base/os/win32/OsBasePath.h: the base path, the user-data folder that receives the crash log,
// and the application name and flag the crash report prints. Any thread: the crash report reads
// them from whichever thread failed, so they live here under one lock rather than with the
// thread-owned windows.
#pragma once
#include <cstdint>
#include <mutex>

constexpr uint32_t OS_BASE_PATH_CHARS = 260;

// Where the texts and the flag are kept: the process's own record, or a test's fresh one
// (base/os/win32/OsHost.h).
struct OsBasePathRecord {
    std::mutex lock;   // guards both texts and the flag
    char16_t basePath[OS_BASE_PATH_CHARS] = {};
    char appName[256] = "The application";
    uint32_t appFlag = 0;
};

// Takes effect only while the base path is empty (the first call wins), then creates its folders.
void OsSetBasePath(const char16_t* path);
// Copies the base path into dest (chars units with the terminator); while it is still empty it
// is first fixed to the program's folder, ending in a backslash.
void OsGetBasePath(uint32_t chars, char16_t* dest);

// The name (8-bit, at most 255 bytes kept) and the flag are set together.
void OsSetAppName(const char* name, uint32_t flag);
void OsGetAppName(uint32_t bytes, char* dest);
uint32_t OsGetAppFlag();
