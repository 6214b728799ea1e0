/*
 * Carries out Windows-style file calls on POSIX descriptors. Win32FileCreate converts the path,
 * opens it, takes a lock that stands for the share mode and only then truncates. The handle holds
 * just the descriptor: each read and write brings its own offset, so threads using one file share
 * no position. A failed system call in a read or write goes through Win32FileFail, which stores
 * the translated errno and supplies the 0 to return.
 */
#include "platform/win32/Win32File.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Fs.h"

// Seconds between 1601-01-01 and 1970-01-01.
static constexpr uint64_t WIN32_FILE_EPOCH_DELTA = 11644473600ull;

struct Win32File {
    int fd;
};

// Process-wide: a nonzero errno here fails reads on every open file, before the file is touched,
// until 0 is stored.
static std::atomic<int> s_injectRead{0};
static std::atomic<int> s_injectWrite{0};

void Win32FileInjectError(bool read, int err) {
    (read ? s_injectRead : s_injectWrite).store(err);
}

static int Win32FileFail(int err) {
    Win32SetLastError(Win32ErrorFromErrno(err));
    return 0;
}

// ENOENT from open means either the name or a folder above it is missing; Windows tells the two
// apart.
static uint32_t Win32FileMissingError(const std::string& posix) {
    size_t slash = posix.find_last_of('/');
    // A bare name lies in the current folder, so only the file itself can be missing.
    if (slash == std::string::npos)
        return WIN32_ERROR_FILE_NOT_FOUND;
    // "/a/b/c.txt" gives "/a/b". For "/c.txt" the slash is at index 0 and the prefix would be
    // empty, so the root is named outright.
    std::string folder = slash ? posix.substr(0, slash) : std::string("/");
    struct stat info;
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return WIN32_ERROR_FILE_NOT_FOUND;
    return WIN32_ERROR_PATH_NOT_FOUND;
}

Win32File* Win32FileCreate(const char16_t* path, uint32_t access, uint32_t share,
                           uint32_t disposition, uint32_t) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return nullptr;
    // With neither access bit set the file opens read-only. O_CLOEXEC keeps the descriptor from
    // passing into a program started by exec.
    int flags = O_CLOEXEC;
    if ((access & WIN32_GENERIC_READ) && (access & WIN32_GENERIC_WRITE))
        flags |= O_RDWR;
    else if (access & WIN32_GENERIC_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (disposition) {
        case WIN32_CREATE_NEW:
            // O_EXCL makes the existence check and the creation one step, so of two racing
            // creators only one succeeds.
            flags |= O_CREAT | O_EXCL;
            break;
        case WIN32_CREATE_ALWAYS:
            flags |= O_CREAT;
            break;
        case WIN32_OPEN_EXISTING:
            break;
        case WIN32_OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case WIN32_TRUNCATE_EXISTING:
            break;
        default:
            Win32SetLastError(WIN32_ERROR_INVALID_PARAMETER);
            return nullptr;
    }
    int fd = open(posix.c_str(), flags, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT)
            Win32SetLastError(Win32FileMissingError(posix));
        else if (err == EEXIST)
            Win32SetLastError(WIN32_ERROR_FILE_EXISTS);
        else
            Win32FileFail(err);
        return nullptr;
    }
    // Share 0 takes LOCK_EX, read alone takes LOCK_SH, and read with write takes no lock. Two
    // read-sharing opens coexist, while an exclusive one conflicts with either kind of lock; an
    // open that takes no lock is not checked against the others.
    int lock = !(share & WIN32_FILE_SHARE_READ)    ? LOCK_EX
               : !(share & WIN32_FILE_SHARE_WRITE) ? LOCK_SH
                                                   : 0;
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder to close.
    if (lock && flock(fd, lock | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno.
        int err = errno;
        close(fd);
        Win32FileFail(err == EWOULDBLOCK ? EWOULDBLOCK : err);
        return nullptr;
    }
    // Truncate only once the share check has passed, as the system would.
    if (disposition == WIN32_CREATE_ALWAYS || disposition == WIN32_TRUNCATE_EXISTING) {
        // ftruncate works only on a descriptor open for writing, so both dispositions need
        // WIN32_GENERIC_WRITE.
        if (ftruncate(fd, 0) != 0) {
            int err = errno;
            close(fd);
            Win32FileFail(err);
            return nullptr;
        }
    }
    // Opening clears the last error; the read, write and size calls leave it alone when they
    // succeed.
    Win32SetLastError(WIN32_ERROR_SUCCESS);
    return new Win32File{fd};
}

void Win32FileClose(Win32File* file) {
    close(file->fd);   // also drops the share lock
    delete file;
}

int Win32FileReadAt(Win32File* file, uint64_t offset, void* buffer, uint32_t bytes,
                    uint32_t* done) {
    *done = 0;
    if (int err = s_injectRead.load())
        return Win32FileFail(err);
    auto* out = static_cast<uint8_t*>(buffer);
    // pread may return less than asked, so the loop goes on from *done. Asking for 100 bytes at
    // offset 40 of a 60-byte file gets 20, then 0, and succeeds with *done at 20.
    while (*done < bytes) {
        ssize_t got = pread(file->fd, out + *done, bytes - *done, off_t(offset + *done));
        if (got < 0) {
            // A signal interrupted the call before it moved any data; the same range is tried
            // again.
            if (errno == EINTR)
                continue;
            return Win32FileFail(errno);
        }
        if (got == 0)
            break;
        *done += uint32_t(got);
    }
    return 1;
}

int Win32FileWriteAt(Win32File* file, uint64_t offset, const void* buffer, uint32_t bytes,
                     uint32_t* done) {
    *done = 0;
    if (int err = s_injectWrite.load())
        return Win32FileFail(err);
    auto* in = static_cast<const uint8_t*>(buffer);
    // After a failure partway, *done still tells how many bytes were written before it.
    while (*done < bytes) {
        ssize_t put = pwrite(file->fd, in + *done, bytes - *done, off_t(offset + *done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return Win32FileFail(errno);
        }
        *done += uint32_t(put);
    }
    return 1;
}

int Win32FileSetEnd(Win32File* file, uint64_t size) {
    if (ftruncate(file->fd, off_t(size)) != 0)
        return Win32FileFail(errno);
    return 1;
}

int Win32FileFlush(Win32File* file) {
    if (fsync(file->fd) != 0)
        return Win32FileFail(errno);
    return 1;
}

int Win32FileGetSize(Win32File* file, uint64_t* size) {
    struct stat info;
    if (fstat(file->fd, &info) != 0)
        return Win32FileFail(errno);
    *size = uint64_t(info.st_size);
    return 1;
}

// Shifts the modification time to the 1601 epoch and drops what is finer than 100 ns. 1970-01-01
// itself gives 116444736000000000.
int Win32FileGetTime(Win32File* file, uint64_t* lastWriteTime) {
    struct stat info;
    if (fstat(file->fd, &info) != 0)
        return Win32FileFail(errno);
    *lastWriteTime = (uint64_t(info.st_mtim.tv_sec) + WIN32_FILE_EPOCH_DELTA) * 10000000ull +
                     uint64_t(info.st_mtim.tv_nsec) / 100;
    return 1;
}

int Win32FileSetTime(Win32File* file, uint64_t lastWriteTime) {
    uint64_t seconds = lastWriteTime / 10000000ull;
    // Times before 1970 are refused, as the unsigned subtraction below would wrap.
    if (seconds < WIN32_FILE_EPOCH_DELTA) {
        Win32SetLastError(WIN32_ERROR_INVALID_PARAMETER);
        return 0;
    }
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;   // access time stays
    times[1].tv_sec = time_t(seconds - WIN32_FILE_EPOCH_DELTA);
    // The remainder is in 100-ns units: 5000000 becomes 500000000 ns, half a second.
    times[1].tv_nsec = long(lastWriteTime % 10000000ull) * 100;
    if (futimens(file->fd, times) != 0)
        return Win32FileFail(errno);
    return 1;
}

// A failed fstat also answers false, and the last error is not set.
bool Win32FileIsDisk(Win32File* file) {
    struct stat info;
    return fstat(file->fd, &info) == 0 && S_ISREG(info.st_mode);
}
