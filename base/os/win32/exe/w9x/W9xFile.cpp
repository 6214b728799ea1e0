// File objects over the kernel stand-in's files. Reads, writes, flushes and barriers run either
// at once on the caller's thread or as worker tasks; a task runs under the file's own lock, so
// the tasks of one file run one at a time in the order queued, and its notification is called
// after that lock is released. The count of queued operations has a lock of its own, so that
// queueing never waits for a write or a flush in progress.
// The OS file is closed (and truncated) once its opener has closed it and the last queued
// operation has done its I/O, before that operation's notification: a reopen of the path never
// meets the share lock of a file that is only waiting for a notification to end, and the
// truncation of the close never runs ahead of the writes queued before it. The object itself
// lives until the last task that carries it has finished.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32File.h"
#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32MsgBox.h"

namespace {
struct CW9xFileOp {
    uint32_t code;
    uint32_t notify;
    ExeIoRecord record;
};
}   // namespace

struct ExeFile final : CExeTarget {
    std::recursive_mutex m_lock;   // held for the I/O itself; taken before m_stateLock
    Win32File* m_handle;           // under m_lock
    FExeFileNotify m_notify;
    uintptr_t m_userValue;
    std::mutex m_stateLock;
    // Under m_stateLock.
    uint32_t m_ioPending = 0;   // queued operations whose I/O has not run yet
    bool m_closed = false;
    uint64_t m_closeSize = IO_FILE_DONT_TRUNCATE;

    ExeFile(Win32File* handle, FExeFileNotify notify, uintptr_t userValue)
        : m_handle(handle), m_notify(notify), m_userValue(userValue) {}

    ~ExeFile() override {
        if (m_handle)
            Win32FileClose(m_handle);
        if (m_refCount.load())
            ErrAssertFailed("!m_refCount", __FILE__, __LINE__);
    }

    void Run(void* op, std::unique_lock<std::recursive_mutex>& workerLock,
             uint32_t taskId) override;
    void FreeOp(void* op) override { delete static_cast<CW9xFileOp*>(op); }
    // Under m_lock and m_stateLock.
    void CloseHandleIfDone();
};

static std::atomic<FExeMessageBoxHook> s_messageBoxHook{nullptr};

void ExeSetMessageBoxHook(FExeMessageBoxHook hook) {
    s_messageBoxHook.store(hook);
}

static std::atomic<void (*)()> s_abnormalExitProc{nullptr};

void ExeSetAbnormalExitProc(void (*proc)()) {
    s_abnormalExitProc.store(proc);
}

// The box is system-modal: with a display the player sees it before the program ends; headless
// the message box writes it on standard error.
void ExeDiskFull() {
    if (FExeMessageBoxHook hook = s_messageBoxHook.load())
        hook("Disk full!", "Error");
    else
        (void)Win32MessageBox(nullptr, u"Disk full!", u"Error",
                              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    fflush(stderr);
    if (void (*note)() = s_abnormalExitProc.load())
        note();
    std::_Exit(1);
}

// ---- The work of one operation ----

// Returns the executive error code; a short read leaves zeros after what the file held.
static uint32_t W9xFileDoRead(Win32File* handle, uint64_t offset, void* buffer, uint32_t bytes) {
    uint32_t done = 0;
    uint32_t result = EXE_ERROR_NONE;
    if (!Win32FileReadAt(handle, offset, buffer, bytes, &done)) {
        uint32_t osError = Win32GetLastError();
        result = ExeTranslateErrorCode(osError);
        ExeLog(2, "ExeFile: read of %u bytes at %llu failed [%#x]", bytes,
               (unsigned long long)offset, osError);
    }
    if (done < bytes)
        memset(static_cast<uint8_t*>(buffer) + done, 0, bytes - done);
    return result;
}

static uint32_t W9xFileDoWrite(Win32File* handle, uint64_t offset, const void* buffer,
                               uint32_t bytes) {
    uint32_t done = 0;
    if (Win32FileWriteAt(handle, offset, buffer, bytes, &done))
        return EXE_ERROR_NONE;
    uint32_t osError = Win32GetLastError();
    if (osError == WIN32_ERROR_DISK_FULL)
        ExeDiskFull();
    ExeLog(2, "ExeFile: write of %u bytes at %llu failed [%#x]", bytes, (unsigned long long)offset,
           osError);
    return ExeTranslateErrorCode(osError);
}

static uint32_t W9xFileTruncate(Win32File* handle, uint64_t size) {
    ASSERT(size != IO_FILE_DONT_TRUNCATE);
    return Win32FileSetEnd(handle, size) ? EXE_ERROR_NONE : ExeTranslateError();
}

void ExeFile::CloseHandleIfDone() {
    if (!m_closed || m_ioPending || !m_handle)
        return;
    if (m_closeSize != IO_FILE_DONT_TRUNCATE)
        (void)W9xFileTruncate(m_handle, m_closeSize);
    Win32FileClose(m_handle);
    m_handle = nullptr;
}

void ExeFile::Run(void* opData, std::unique_lock<std::recursive_mutex>& workerLock,
                  uint32_t taskId) {
    auto* op = static_cast<CW9xFileOp*>(opData);
    ExeIoRecord& record = op->record;
    std::unique_lock<std::recursive_mutex> own(m_lock);
    workerLock.unlock();
    switch (op->code) {
        case EXE_OP_FLUSH:
            record.result = EXE_ERROR_NONE;
            if (record.size != IO_FILE_DONT_TRUNCATE)
                record.result = W9xFileTruncate(m_handle, record.size);
            if (!Win32FileFlush(m_handle) && !record.result)
                record.result = ExeTranslateError();
            break;
        case EXE_OP_READ:
            record.result = W9xFileDoRead(m_handle, record.offset, record.buffer, record.bytes);
            break;
        case EXE_OP_BARRIER:
            break;
        case EXE_OP_WRITE:
            record.result = W9xFileDoWrite(m_handle, record.offset, record.buffer, record.bytes);
            break;
        default:
            ErrAssertFailed("op->code", __FILE__, __LINE__);
    }
    {
        std::lock_guard<std::mutex> state(m_stateLock);
        ASSERT(m_ioPending);
        --m_ioPending;
        CloseHandleIfDone();
    }
    own.unlock();
    W9xTargetIoDone(this);
    if (op->notify) {
        record.taskId = taskId;
        m_notify(this, op->code, &record, &m_userValue);
    }
}

// ---- Operations table slots ----

static ExeFile* W9xFileFinish(Win32File* handle, FExeFileNotify notifyProc, uint32_t* error,
                              uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime) {
    if (!Win32FileIsDisk(handle)) {
        *error = EXE_ERROR_NOT_FOUND;
        Win32FileClose(handle);
        return nullptr;
    }
    if (size && !Win32FileGetSize(handle, size)) {
        *error = ExeTranslateError();
        Win32FileClose(handle);
        return nullptr;
    }
    if (lastWriteTime && !Win32FileGetTime(handle, lastWriteTime))
        *lastWriteTime = 0;
    return new ExeFile(handle, notifyProc, userValue);
}

ExeFile* W9xFileOpen(const char16_t* fullPath, FExeFileNotify notifyProc, uint32_t* error,
                     uint32_t flags, uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime) {
    constexpr uint32_t FLAGS = EXE_OPEN_WRITE | EXE_OPEN_READ_ONLY;
    if ((flags & FLAGS) == FLAGS)
        ErrAssertFailed("(flags & FLAGS) != FLAGS", __FILE__, __LINE__);
    Win32File* handle = nullptr;
    if (!(flags & EXE_OPEN_READ_ONLY)) {
        uint32_t disposition = (flags & (EXE_OPEN_WRITE | EXE_OPEN_NO_CREATE)) == EXE_OPEN_WRITE
                                   ? WIN32_OPEN_ALWAYS
                                   : WIN32_OPEN_EXISTING;
        handle = Win32FileCreate(fullPath, WIN32_GENERIC_READ | WIN32_GENERIC_WRITE, 0, disposition,
                                 WIN32_FILE_ATTRIBUTE_NORMAL);
        *error = handle ? EXE_ERROR_NONE : ExeTranslateError();
    } else {
        *error = EXE_ERROR_SHARING;
    }
    if (!handle) {
        if (flags & EXE_OPEN_WRITE)
            return nullptr;
        // Read-only: *error keeps why write access is missing.
        handle = Win32FileCreate(fullPath, WIN32_GENERIC_READ, WIN32_FILE_SHARE_READ,
                                 WIN32_OPEN_EXISTING, WIN32_FILE_ATTRIBUTE_NORMAL);
        if (!handle) {
            *error = ExeTranslateError();
            return nullptr;
        }
    }
    return W9xFileFinish(handle, notifyProc, error, userValue, size, lastWriteTime);
}

ExeFile* W9xFileCreate(const char16_t* path, FExeFileNotify notifyProc, uint32_t* error,
                       uint32_t access, uint32_t disposition, uint32_t share, uint32_t attributes,
                       uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime) {
    Win32File* handle = Win32FileCreate(path, access, share, disposition, attributes);
    if (!handle) {
        *error = ExeTranslateError();
        return nullptr;
    }
    *error = EXE_ERROR_NONE;
    return W9xFileFinish(handle, notifyProc, error, userValue, size, lastWriteTime);
}

void W9xFileClose(ExeFile* file, uint64_t size) {
    {
        std::lock_guard<std::recursive_mutex> own(file->m_lock);
        std::lock_guard<std::mutex> state(file->m_stateLock);
        ASSERT(!file->m_closed);
        file->m_closed = true;
        file->m_closeSize = size;
        file->CloseHandleIfDone();
    }
    std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
    W9xTargetRelease(file);
}

static uint32_t W9xFileQueue(ExeFile* file, uint32_t code, uint32_t notify, uintptr_t param,
                             uint64_t offset, void* buffer, uint32_t bytes, uint64_t size) {
    auto* op = new CW9xFileOp{code, notify, ExeIoRecord{param, 0, 0, offset, buffer, bytes, size}};
    {
        // Not held across the queueing: a worker takes the worker lock before the file's.
        std::lock_guard<std::mutex> state(file->m_stateLock);
        ASSERT(!file->m_closed);
        ++file->m_ioPending;
    }
    return W9xTaskQueue(file, op);
}

uint32_t W9xFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t param) {
    if (flags & EXE_IO_IMMEDIATE) {
        std::lock_guard<std::recursive_mutex> own(file->m_lock);
        return W9xFileDoRead(file->m_handle, offset, buffer, bytes);
    }
    return W9xFileQueue(file, EXE_OP_READ, flags & EXE_IO_NOTIFY, param, offset, buffer, bytes, 0);
}

uint32_t W9xFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      uint32_t flags, uintptr_t param) {
    if (flags & EXE_IO_IMMEDIATE) {
        std::lock_guard<std::recursive_mutex> own(file->m_lock);
        (void)W9xFileDoWrite(file->m_handle, offset, buffer, bytes);
        return 0;
    }
    return W9xFileQueue(file, EXE_OP_WRITE, flags & EXE_IO_NOTIFY, param, offset,
                        const_cast<void*>(buffer), bytes, 0);
}

uint32_t W9xFileFlush(ExeFile* file, uint64_t size, uint32_t notify, uintptr_t param) {
    return W9xFileQueue(file, EXE_OP_FLUSH, notify, param, 0, nullptr, 0, size);
}

uint32_t W9xFileBarrier(ExeFile* file, uint32_t notify, uintptr_t param) {
    return W9xFileQueue(file, EXE_OP_BARRIER, notify, param, 0, nullptr, 0, 0);
}

void W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime) {
    std::lock_guard<std::recursive_mutex> own(file->m_lock);
    (void)Win32FileSetTime(file->m_handle, lastWriteTime);
}

uint32_t ExeFileDelete(const char16_t* path) {
    ASSERT(path);
    return Win32DeleteFile(path) ? EXE_ERROR_NONE : ExeTranslateError();
}
