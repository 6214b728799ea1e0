// Self-patching. One update chain, for a program P.exe:
//  1. OsPatchRun (old process A): takes the mutex, writes P.tmp (or P.000 ... when P.tmp is held
//     by a running copy), starts it with A's arguments and keeps the mutex until A ends.
//  2. OsPatchStartup (P.tmp): waits for the mutex (A's end abandons it), copies its own image over
//     P.exe (moving a held P.exe aside to P.000 ...), starts P.exe and ends holding the mutex.
//  3. OsPatchStartup (P.exe): waits for the mutex, empties P.tmp, deletes every P.000 ... P.999
//     (moved-aside copies and images written beside a held P.tmp), releases the mutex and goes
//     on with start-up.
// A full disk ends step 1 at its first failed write: the names it created are removed, a P.tmp
// that was there is emptied, and the program ends on the disk-full road ("Disk full!").
#include "base/os/win32/OsPatch.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/win32/OsPath.h"
#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Path.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Process.h"
#include "platform/win32/Win32Thread.h"

namespace {

constexpr uint32_t OSPATCH_PATH_CHARS = 260;
constexpr uint32_t OSPATCH_WRITE_PIECE = 0x10000;
constexpr uint32_t OSPATCH_ASIDE_NAMES = 100;
constexpr uint32_t OSPATCH_PATCH_NAMES = 1000;

// The patch mutex's handle: held from the first acquire until OsPatchStartup releases it or the
// process ends. Guarded by s_lock (only the entry thread calls, the lock keeps tests honest).
std::mutex s_lock;
Win32Mutex* s_mutex = nullptr;

std::atomic<FOsPatchStart> s_startProc{nullptr};
std::atomic<FOsPatchRun> s_runProc{nullptr};
std::mutex s_programLock;
std::u16string s_programPath;   // under s_programLock; empty: the real path

}   // namespace

void OsPatchSetStartProc(FOsPatchStart proc) {
    s_startProc.store(proc);
}

void OsPatchSetRunProc(FOsPatchRun proc) {
    s_runProc.store(proc);
}

void OsPatchSetProgramPath(const char16_t* path) {
    std::lock_guard hold(s_programLock);
    s_programPath = path ? path : u"";
}

static void OsPatchGetProgram(char16_t* dest) {
    {
        std::lock_guard hold(s_programLock);
        if (!s_programPath.empty()) {
            StrCopy(dest, s_programPath.c_str(), OSPATCH_PATH_CHARS);
            return;
        }
    }
    OsPathGetProgram(dest, OSPATCH_PATH_CHARS);
}

static void OsPatchNumberedName(char16_t* dest, const char16_t* path, uint32_t number) {
    char16_t ext[8];
    StrPrintf(ext, 8, u".%03u", number);
    PathReplaceExt(dest, path, ext, OSPATCH_PATH_CHARS);
}

static bool OsPatchFileExists(const char16_t* path) {
    uint32_t attributes = Win32GetFileAttributes(path);
    return attributes != WIN32_INVALID_FILE_ATTRIBUTES &&
           !(attributes & WIN32_FILE_ATTRIBUTE_DIRECTORY);
}

void OsPatchAcquireMutex() {
    std::lock_guard hold(s_lock);
    bool exists = false;
    if (!s_mutex) {
        s_mutex = Win32MutexCreateOwned(u"TM-Mutex-OsPatch", &exists);
        ASSERT(s_mutex);
    } else if (Win32MutexWait(s_mutex) == EWin32MutexWait::Owned) {
        return;   // this process holds it already
    }
    if (!exists)
        return;
    if (Win32MutexWait(s_mutex) != EWin32MutexWait::Abandoned)
        return;
    // The last owner ended without releasing: start over with a fresh handle.
    Win32MutexClose(s_mutex);
    s_mutex = Win32MutexCreateOwned(u"TM-Mutex-OsPatch", &exists);
    ASSERT(s_mutex);
    while (exists) {
        Win32Sleep(100);
        Win32MutexClose(s_mutex);
        s_mutex = Win32MutexCreateOwned(u"TM-Mutex-OsPatch", &exists);
        ASSERT(s_mutex);
    }
}

static void OsPatchMoveAside(const char16_t* path) {
    char16_t candidate[OSPATCH_PATH_CHARS];
    for (uint32_t i = 0; i < OSPATCH_ASIDE_NAMES; ++i) {
        OsPatchNumberedName(candidate, path, i);
        Win32DeleteFile(candidate);
        if (Win32MoveFile(path, candidate))
            return;
    }
}

Win32File* OsPatchOpen(const char16_t* path, bool forWrite, uint32_t waitMs) {
    for (bool first = true;; first = false) {
        Win32File* file = forWrite
                              ? Win32FileCreate(path, WIN32_GENERIC_WRITE, 0, WIN32_OPEN_ALWAYS, 0)
                              : Win32FileCreate(path, WIN32_GENERIC_READ, WIN32_FILE_SHARE_READ,
                                                WIN32_OPEN_EXISTING, 0);
        if (file)
            return file;
        uint32_t error = Win32GetLastError();
        if (first) {
            // Only a file that is there can be in the way; moving a missing one would only
            // delete the earlier moved-aside copies.
            if (OsPatchFileExists(path))
                OsPatchMoveAside(path);
            continue;
        }
        if (error != WIN32_ERROR_SHARING_VIOLATION || !waitMs)
            return nullptr;
        uint32_t step = waitMs < 50 ? waitMs : 50;
        Win32Sleep(step);
        waitMs -= step;
    }
}

// OsPatch with the system error of the failure in *error (0 on success).
static int OsPatchWrite(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs,
                        uint32_t* error) {
    *error = 0;
    uint32_t attributes = Win32GetFileAttributes(path);
    if (attributes != WIN32_INVALID_FILE_ATTRIBUTES && (attributes & WIN32_FILE_ATTRIBUTE_READONLY))
        Win32SetFileAttributes(path, attributes & ~WIN32_FILE_ATTRIBUTE_READONLY);
    Win32File* file = OsPatchOpen(path, true, waitMs);
    if (!file) {
        *error = Win32GetLastError();
        return 0;
    }
    int result = 1;
    uint64_t offset = 0;
    const auto* bytesIn = static_cast<const uint8_t*>(data);
    while (offset < bytes) {
        uint32_t piece = bytes - uint32_t(offset);
        if (piece > OSPATCH_WRITE_PIECE)
            piece = OSPATCH_WRITE_PIECE;
        uint32_t done = 0;
        if (!Win32FileWriteAt(file, offset, bytesIn + offset, piece, &done) || done != piece) {
            *error = Win32GetLastError();
            LogMsg(2, "OsPatch: write failed [%u]", *error);
            result = 0;
            offset += done;
            break;
        }
        offset += piece;
    }
    Win32FileSetEnd(file, offset);
    Win32FileClose(file);
    OsFileSetOpenAccess(path);
    return result;
}

int OsPatch(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs) {
    uint32_t error;
    return OsPatchWrite(path, data, bytes, waitMs, &error);
}

// The arguments of this process: the command line after the program's name, from the first blank
// on (a quoted name is skipped to its closing quote).
static const char16_t* OsPatchArguments(const char16_t* line) {
    const char16_t* s = line;
    if (*s == u'"') {
        const char16_t* close = s + 1;
        while (*close && *close != u'"')
            ++close;
        s = close;
    }
    while (*s && *s != u' ')
        ++s;
    return s;
}

int OsPatchExecute(const char16_t* path, uint32_t imageFlag) {
    std::u16string line = u"\"";
    line += path;
    line += u"\"";
    line += OsPatchArguments(OsGetCommandLine());
    if (imageFlag)
        line += u" -image";

    if (FOsPatchStart proc = s_startProc.load())
        return proc(path, line.c_str());
    Win32Process* process = Win32ProcessCreate(path, line.c_str());
    if (!process) {
        // No second way to start a program exists here: report it to the caller.
        LogMsgW(2, u"CreateProcess(%s) failed [%u]", line.c_str(), Win32GetLastError());
        return 0;
    }
    Win32ProcessClose(process);
    return 1;
}

// format names the path with %S.
[[noreturn]] static void OsPatchFail(const char* format, const char16_t* path) {
    char message[600];
    StrPrintfA(message, sizeof(message), format, path);
    ErrAssertFailed(message, __FILE__, __LINE__);
}

void OsPatchRun(const void* data, uint32_t bytes, const char16_t* path, uint32_t imageFlag) {
    if (FOsPatchRun proc = s_runProc.load()) {
        proc(data, bytes, path, imageFlag);
        return;
    }
    OsPatchAcquireMutex();
    char16_t target[OSPATCH_PATH_CHARS];
    if (path && OsPatchFileExists(path))
        StrCopy(target, path, OSPATCH_PATH_CHARS);
    else
        OsPatchGetProgram(target);
    if (bytes) {
        char16_t base[OSPATCH_PATH_CHARS];
        StrCopy(base, target, OSPATCH_PATH_CHARS);
        PathReplaceExt(target, base, u".tmp", OSPATCH_PATH_CHARS);
        // The names this attempt created, removed again when the disk is full.
        std::vector<std::u16string> created;
        for (uint32_t tried = 0;; ++tried) {
            bool existed = OsPatchFileExists(target);
            uint32_t error = 0;
            if (OsPatchWrite(target, data, bytes, 0, &error))
                break;
            if (!existed && OsPatchFileExists(target))
                created.emplace_back(target);
            if (error == WIN32_ERROR_DISK_FULL) {
                // Every further name would fail alike: leave no partial image behind. A name
                // that was there (the empty ".tmp") is emptied again.
                for (const std::u16string& name : created)
                    Win32DeleteFile(name.c_str());
                if (existed)
                    (void)OsPatch(target, nullptr, 0, 0);
                ExeDiskFull();
            }
            if (!OsPatchFileExists(target) || tried == OSPATCH_PATCH_NAMES)
                OsPatchFail("Unable to write patch file '%S'", target);
            OsPatchNumberedName(target, base, tried);
        }
    }
    if (!OsPatchExecute(target, imageFlag))
        OsPatchFail("Unable to execute patch file '%S'", target);
}

// Reads the whole of own into a new buffer (MemFree); null when it cannot.
static void* OsPatchReadSelf(const char16_t* own, uint32_t* bytes) {
    Win32File* file = OsPatchOpen(own, false, 0);
    if (!file)
        return nullptr;
    uint64_t size = 0;
    void* image = nullptr;
    uint32_t done = 0;
    if (Win32FileGetSize(file, &size) && size && size < 0x80000000ull) {
        image = MEMALLOC(uint32_t(size), 0);
        if (!Win32FileReadAt(file, 0, image, uint32_t(size), &done) || done != size) {
            MemFree(image);
            image = nullptr;
        }
    }
    Win32FileClose(file);
    *bytes = uint32_t(size);
    return image;
}

int OsPatchStartup() {
    OsPatchAcquireMutex();
    char16_t own[OSPATCH_PATH_CHARS];
    OsPatchGetProgram(own);
    const char16_t* ext = OsPathGetExtension(own);
    char16_t other[OSPATCH_PATH_CHARS];
    if (!ext || StrCmpI(ext, u".exe") != 0) {
        // A temporary copy: put itself in the real program's place and start that.
        PathReplaceExt(other, own, u".exe", OSPATCH_PATH_CHARS);
        uint32_t bytes = 0;
        if (void* image = OsPatchReadSelf(own, &bytes)) {
            bool done = OsPatch(other, image, bytes, 2000) && OsPatchExecute(other, 0);
            MemFree(image);
            if (done)
                return 0;
        }
    } else {
        PathReplaceExt(other, own, u".tmp", OSPATCH_PATH_CHARS);
        (void)OsPatch(other, nullptr, 0, 0);   // an empty file keeps the name ours
        // Every numbered name an update can have made: moved-aside copies and images written
        // beside a held ".tmp". A name may be missing before a later one is there.
        for (uint32_t i = 0; i < OSPATCH_PATCH_NAMES; ++i) {
            OsPatchNumberedName(other, own, i);
            (void)Win32DeleteFile(other);
        }
    }
    std::lock_guard hold(s_lock);
    bool result = Win32MutexRelease(s_mutex);
    ASSERT(result);
    Win32MutexClose(s_mutex);
    s_mutex = nullptr;
    return 1;
}
