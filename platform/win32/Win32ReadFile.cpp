/*
 * Reads a regular file into memory in 4096-byte pieces, refusing it as soon as it proves larger
 * than the caller's limit.
 */
#include "platform/win32/Win32ReadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

bool Win32ReadWholeFile(const char16_t* path, size_t maxBytes, std::vector<uint8_t>* out) {
    out->clear();
    std::string posix;
    if (!path || !Win32PathToPosix(path, &posix))
        return false;
    int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The error is taken from errno before any further system call can overwrite it.
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    struct stat info;
    // Checks the descriptor already open, so the file tested is the file read, even if the path is
    // replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Win32SetLastError(WIN32_ERROR_ACCESS_DENIED);
        close(fd);
        return false;
    }
    // The size is only a hint: the file may change while it is read, so the limit is enforced on
    // what actually arrives.
    uint8_t buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Win32SetLastError(Win32ErrorFromErrno(errno));
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        // out->size() never exceeds maxBytes here, so the subtraction cannot wrap. With a limit of
        // 5000, a first piece of 4096 leaves 904; a file of exactly maxBytes still passes.
        if (size_t(got) > maxBytes - out->size()) {
            Win32SetLastError(WIN32_ERROR_NOT_ENOUGH_MEMORY);
            close(fd);
            out->clear();
            return false;
        }
        out->insert(out->end(), buffer, buffer + got);
    }
    close(fd);
    return true;
}
