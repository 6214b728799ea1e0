// Single-instance lock over flock(). The lock file is never removed: removing it would let a
// third copy lock a fresh file while the second still holds the old, unlinked one.
#include "platform/win32/Win32Instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "platform/win32/Win32Error.h"

struct Win32InstanceLock {
    int fd;
};

// Every name maps to its own file name: letters, digits, '-', '.' and '_' stay, any other unit
// becomes "%XXXX". A name too long for a file name keeps its first part and adds a 64-bit hash
// of the whole.
static std::string Win32InstanceFileName(const std::string& dir, const char16_t* name) {
    std::string file = "qv-";
    uint64_t hash = 0xCBF29CE484222325ull;   // FNV-1a over the UTF-16 units
    for (const char16_t* s = name; *s; ++s) {
        char16_t ch = *s;
        hash = (hash ^ (ch & 0xFF)) * 0x100000001B3ull;
        hash = (hash ^ (ch >> 8)) * 0x100000001B3ull;
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
            (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'_' || (ch == u'.' && s != name)) {
            file.push_back(static_cast<char>(ch));
        } else {
            char code[8];
            snprintf(code, sizeof(code), "%%%04X", static_cast<unsigned>(ch));
            file += code;
        }
    }
    if (file.size() > 200) {
        char tail[24];
        snprintf(tail, sizeof(tail), "~%016llX", static_cast<unsigned long long>(hash));
        file = file.substr(0, 150) + tail;
    }
    return dir + "/" + file + ".lock";
}

// The record is "<pid>\n" followed by the owner's text as UTF-16 code units in hex, so that any
// title survives unchanged.
static void Win32InstanceWriteOwner(int fd, const char16_t* text) {
    std::string record = std::to_string(getpid()) + "\n";
    for (; text && *text; ++text) {
        char code[8];
        snprintf(code, sizeof(code), "%04X", static_cast<unsigned>(*text));
        record += code;
    }
    record += "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, record.data(), record.size(), 0) < 0)
        return;   // the record is informative only; the lock itself is held
}

static void Win32InstanceReadOwner(const std::string& path, Win32InstanceOwner* owner) {
    memset(owner, 0, sizeof(*owner));
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[2048];
    ssize_t bytes = read(fd, buffer, sizeof(buffer) - 1);
    close(fd);
    if (bytes <= 0)
        return;
    buffer[bytes] = 0;
    char* end = nullptr;
    unsigned long pid = strtoul(buffer, &end, 10);
    if (end == buffer || *end != '\n' || pid == 0 || pid > 0xFFFFFFFFul)
        return;
    size_t chars = 0;
    for (const char* hex = end + 1; chars + 1 < std::size(owner->text); hex += 4) {
        unsigned unit = 0;
        int k = 0;
        for (; k < 4; ++k) {
            char c = hex[k];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                break;
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        if (k < 4)
            break;
        owner->text[chars++] = static_cast<char16_t>(unit);
    }
    owner->text[chars] = 0;
    owner->pid = static_cast<uint32_t>(pid);
}

EWin32InstanceResult Win32InstanceTryLock(const char16_t* name, const char16_t* ownerText,
                                          Win32InstanceLock** lock, Win32InstanceOwner* owner) {
    *lock = nullptr;
    if (owner)
        memset(owner, 0, sizeof(*owner));
    // The runtime folder is private to the user; /tmp serves when it is unset or unusable.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::string path;
    int fd = -1;
    if (runtime && runtime[0] == '/') {
        path = Win32InstanceFileName(runtime, name);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        path = Win32InstanceFileName("/tmp", name);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return EWin32InstanceResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        if (err != EWOULDBLOCK) {
            Win32SetLastError(Win32ErrorFromErrno(err));
            return EWin32InstanceResult::Failed;
        }
        if (owner)
            Win32InstanceReadOwner(path, owner);
        Win32SetLastError(WIN32_ERROR_ALREADY_EXISTS);
        return EWin32InstanceResult::HeldByOther;
    }
    Win32InstanceWriteOwner(fd, ownerText);
    *lock = new Win32InstanceLock{fd};
    return EWin32InstanceResult::Acquired;
}

void Win32InstanceUnlock(Win32InstanceLock* lock) {
    if (!lock)
        return;
    close(lock->fd);   // closing the only descriptor drops the flock
    delete lock;
}

uint32_t Win32GetCurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}
