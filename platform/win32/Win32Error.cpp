/*
 * Keeps one error code per thread, translates errno values into that set of codes, and turns codes
 * into English sentences. A failing call passes its errno through Win32ErrorFromErrno and stores
 * the result with Win32SetLastError, and the same thread reads it back later. The two translations
 * are plain lookups that neither read nor change the stored code.
 */
#include "platform/win32/Win32Error.h"

#include <cerrno>

// Starts at zero, so a thread that has stored nothing reads WIN32_ERROR_SUCCESS.
static thread_local uint32_t s_lastError;

// Reading does not clear the code; it stays until this thread stores another.
uint32_t Win32GetLastError() {
    return s_lastError;
}

void Win32SetLastError(uint32_t error) {
    s_lastError = error;
}

uint32_t Win32ErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return WIN32_ERROR_SUCCESS;
        case ENOENT:
            return WIN32_ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return WIN32_ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return WIN32_ERROR_ACCESS_DENIED;
        case EBADF:
            return WIN32_ERROR_INVALID_HANDLE;
        case ENOMEM:
            return WIN32_ERROR_NOT_ENOUGH_MEMORY;
        case EXDEV:
            return WIN32_ERROR_NOT_SAME_DEVICE;
        case EROFS:
            return WIN32_ERROR_WRITE_PROTECT;
        case EBUSY:
        case ETXTBSY:
        // A refused non-blocking flock in Win32FileCreate arrives here. Linux gives EAGAIN the
        // same value, so a separate case for it would not compile.
        case EWOULDBLOCK:
            return WIN32_ERROR_SHARING_VIOLATION;
        // Win32FileCreate catches EEXIST earlier and reports WIN32_ERROR_FILE_EXISTS instead.
        case EEXIST:
            return WIN32_ERROR_ALREADY_EXISTS;
        case EINVAL:
            return WIN32_ERROR_INVALID_PARAMETER;
        case ENOSPC:
            return WIN32_ERROR_DISK_FULL;
        case ENOTEMPTY:
            return WIN32_ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG:
            return WIN32_ERROR_FILENAME_EXCED_RANGE;
        default:
            return WIN32_ERROR_GEN_FAILURE;
    }
}

const char* Win32ErrorMessage(uint32_t error) {
    switch (error) {
        case WIN32_ERROR_SUCCESS:
            return "The operation completed successfully.";
        case WIN32_ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case WIN32_ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case WIN32_ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case WIN32_ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory resources are available to process this command.";
        case WIN32_ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        // Several known codes, WIN32_ERROR_SHARING_VIOLATION among them, end here, so the text
        // alone does not identify the error.
        default:
            return "The operation failed.";
    }
}
