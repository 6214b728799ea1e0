// platform/win32/Win32Error.h: the per-thread "last error" of the kernel stand-ins. Any thread.
// A stand-in that fails sets a Windows error code here, as the system it replaces would, and the
// caller reads it with Win32GetLastError.
#pragma once
#include <cstdint>

enum : uint32_t {
    WIN32_ERROR_SUCCESS = 0,
    WIN32_ERROR_FILE_NOT_FOUND = 2,
    WIN32_ERROR_PATH_NOT_FOUND = 3,
    WIN32_ERROR_ACCESS_DENIED = 5,
    WIN32_ERROR_INVALID_HANDLE = 6,
    WIN32_ERROR_NOT_ENOUGH_MEMORY = 8,
    WIN32_ERROR_NOT_SAME_DEVICE = 17,
    WIN32_ERROR_NO_MORE_FILES = 18,
    WIN32_ERROR_WRITE_PROTECT = 19,
    WIN32_ERROR_GEN_FAILURE = 31,
    WIN32_ERROR_SHARING_VIOLATION = 32,
    WIN32_ERROR_FILE_EXISTS = 80,
    WIN32_ERROR_INVALID_PARAMETER = 87,
    WIN32_ERROR_DISK_FULL = 112,
    WIN32_ERROR_INSUFFICIENT_BUFFER = 122,
    WIN32_ERROR_INVALID_NAME = 123,
    WIN32_ERROR_DIR_NOT_EMPTY = 145,
    WIN32_ERROR_ALREADY_EXISTS = 183,
    WIN32_ERROR_FILENAME_EXCED_RANGE = 206,
    WIN32_ERROR_DIRECTORY = 267,
};

uint32_t Win32GetLastError();
void Win32SetLastError(uint32_t error);

// Maps a POSIX errno value to the nearest Windows error code.
uint32_t Win32ErrorFromErrno(int err);
// The system's one-sentence message for an error code, for logs that show it to a person.
const char* Win32ErrorMessage(uint32_t error);
