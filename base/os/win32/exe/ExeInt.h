// base/os/win32/exe/ExeInt.h: the executive's private seam. Only the executive's own units
// (exe, exe/w9x) include it.
// The table of operating-system operations is filled once before main (ExeIo.cpp) and only read
// afterwards; every public call forwards through one of its slots.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/os/win32/exe/Exe.h"

using FExeVoid = void (*)();

struct ExeApi {
    void (*signalShutdown)();               // 0
    void (*waitShutdown)();                 // 1
    void (*initialize)();                   // 2
    void (*destroy)(uint32_t ms);           // 3
    void (*sleep)(uint32_t ms);             // 4
    void (*notImplemented)();               // 5
    void* (*allocBuffer)(uint32_t bytes);   // 6
    void (*freeBuffer)(void* block);        // 7
    ExeFile* (*openFile)(const char16_t* fullPath, FExeFileNotify notifyProc, uint32_t* error,
                         uint32_t flags, uintptr_t userValue, uint64_t* size,
                         uint64_t* lastWriteTime);   // 8
    ExeFile* (*createFile)(const char16_t* path, FExeFileNotify notifyProc, uint32_t* error,
                           uint32_t access, uint32_t disposition, uint32_t share,
                           uint32_t attributes, uintptr_t userValue, uint64_t* size,
                           uint64_t* lastWriteTime);   // 9
    void (*closeFile)(ExeFile* file, uint64_t size);   // 10
    uint32_t (*read)(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t param);   // 11
    uint32_t (*write)(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      uint32_t flags, uintptr_t param);                                  // 12
    uint32_t (*flush)(ExeFile* file, uint64_t size, uint32_t notify, uintptr_t param);   // 13
    uint32_t (*constantOne)();                                                           // 14
    uint32_t (*waitTask)(ExeFile* file, uint32_t taskId, uint32_t ms);                   // 15
    uint32_t (*barrier)(ExeFile* file, uint32_t notify, uintptr_t param);                // 16
    void (*setFileTime)(ExeFile* file, uint64_t lastWriteTime);                          // 17
    uint32_t (*socketConnect)(uint32_t* socketId, const ExeAddr* addr, FExeSocketNotify notifyProc,
                              uintptr_t key, const void* data, uint32_t bytes, uint32_t unused1,
                              uint32_t unused2, uint32_t unused3, uint32_t sendBytes,
                              uint32_t receiveBytes);                               // 18
    void (*socketCancelConnects)(FExeSocketNotify notifyProc, uint32_t socketId);   // 19
    uint32_t (*socketWrite)(ExeSocket* socket, const void* data, uint32_t bytes);   // 20
    uint32_t (*socketWriteNotify)(ExeSocket* socket, const void* data, uint32_t bytes,
                                  uintptr_t value);                  // 21
    void (*socketShutdown)(ExeSocket* socket, uint32_t postClose);   // 22
    void (*socketDelete)(ExeSocket* socket);                         // 23
    FExeVoid socketSetNotifyProc;                                    // 24
    FExeVoid noOp25;                                                 // 25
    void (*socketSetDelay)(ExeSocket* socket, uint32_t flag);        // 26
    uint32_t (*constantZero)();                                      // 27
    FExeVoid noOp28;                                                 // 28
    FExeVoid noOp29;                                                 // 29
};
static_assert(sizeof(ExeApi) == 30 * sizeof(void*), "thirty slots");

// The table, filled on first use (the process set-up reaches it before main).
const ExeApi& ExeGetApi();

// Starts the worker machinery on first use and registers the exit handler once.
void ExeLazyStart();

// Per-thread "must not block" flag: a worker sets it once it has run the idle procedures and
// clears it while it runs them again, so its other callbacks (notifications) never block.
void ExeSetFailWaitCall(uint32_t value);
uint32_t ExeGetFailWaitCall();
// Asserts "AssertCanWait" when the calling thread must not block.
void ExeAssertCanWait();

void ExePerfIncrement(uint32_t id);
void ExePerfDecrement(uint32_t id);

// Severity 1 = information, 2 = error.
void ExeLog(uint32_t severity, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Test hook: receives every executive log line instead of standard error; null restores it.
using FExeLogHook = void (*)(uint32_t severity, const char* text);
void ExeSetLogHook(FExeLogHook hook);

// A reference-counted target of worker tasks (the file object). The count changes under the
// worker lock; the last release destroys the target.
class CExeTarget {
public:
    std::atomic<int32_t> m_refCount{1};
    // Changed under the worker lock: tasks of this target taken to run whose I/O has not ended
    // yet. A waiter that runs the target's tasks itself also watches it without the lock.
    std::atomic<uint32_t> m_ioRunning{0};
    // Under the worker lock: waiters that run this target's pending tasks themselves, ahead of
    // their own (W9xWaitTask); workers leave the target to them meanwhile.
    uint32_t m_claimed = 0;
    // Under the worker lock: tasks of this target on the pending list.
    uint32_t m_pending = 0;

    virtual ~CExeTarget() = default;
    // Called on a worker with workerLock held; takes the target's own lock first, then releases
    // workerLock, so no worker lock is held while the operation touches the disk. Calls
    // W9xTargetIoDone once its own lock is released, before the notification.
    virtual void Run(void* op, std::unique_lock<std::recursive_mutex>& workerLock,
                     uint32_t taskId) = 0;
    virtual void FreeOp(void* op) = 0;
};

std::recursive_mutex& W9xWorkerLock();
// Queues op on target; returns the task id (never 0).
uint32_t W9xTaskQueue(CExeTarget* target, void* op);
// Without the worker lock: the task's I/O has ended, so the target's next task may start while
// this one's notification runs.
void W9xTargetIoDone(CExeTarget* target);
// With the worker lock held: drops one reference.
void W9xTargetRelease(CExeTarget* target);

// Worker machinery (slots 0-4 and 15).
void W9xSignalShutdown();
void W9xWaitShutdown();
void W9xInitialize();
void W9xDestroy(uint32_t ms);
void W9xSleep(uint32_t ms);
uint32_t W9xWaitTask(ExeFile* file, uint32_t taskId, uint32_t ms);
// Test hook: the task id the next queued task gets minus one.
void W9xSetLastTaskId(uint32_t id);

// File slots (8-13, 16, 17).
ExeFile* W9xFileOpen(const char16_t* fullPath, FExeFileNotify notifyProc, uint32_t* error,
                     uint32_t flags, uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime);
ExeFile* W9xFileCreate(const char16_t* path, FExeFileNotify notifyProc, uint32_t* error,
                       uint32_t access, uint32_t disposition, uint32_t share, uint32_t attributes,
                       uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime);
void W9xFileClose(ExeFile* file, uint64_t size);
uint32_t W9xFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t flags,
                     uintptr_t param);
uint32_t W9xFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      uint32_t flags, uintptr_t param);
uint32_t W9xFileFlush(ExeFile* file, uint64_t size, uint32_t notify, uintptr_t param);
uint32_t W9xFileBarrier(ExeFile* file, uint32_t notify, uintptr_t param);
void W9xFileSetTime(ExeFile* file, uint64_t lastWriteTime);

uint32_t W9xIdleProcCount();

// Watchdog: reports whether the deadlock-check keys are held (the asynchronous key state). By
// default the keyboard stand-in's state; a test may put its own in (null restores the default).
using FExeKeysHeld = bool (*)();
void ExeThreadSetKeysHeldProc(FExeKeysHeld proc);
uint32_t ExeThreadGetWatchFlags();
// Test hook: receives the deadlock reports in place of the crash log; null restores it.
struct ErrDeadlockThread;
using FExeDeadlockReport = void (*)(const ErrDeadlockThread* threads, uint32_t count);
void ExeThreadSetDeadlockReportProc(FExeDeadlockReport proc);

// Stops of the exit handler.
void ExeTimerShutdown(uint32_t ms);
void ExeThreadShutdown(uint32_t ms);

// Test hook: receives the "Disk full!" box (text, caption) before the process ends.
using FExeMessageBoxHook = void (*)(const char* text, const char* caption);
void ExeSetMessageBoxHook(FExeMessageBoxHook hook);

// Milliseconds from a performance counter, kept in step with ExeTimeGetMs and never going back.
// One per worker thread.
class ExeHiResClock {
public:
    void Init();
    uint32_t Read();

private:
    uint64_t m_frequency = 0;
    uint64_t m_baseCounter = 0;
    uint32_t m_baseTime = 0;
    uint32_t m_lastResult = 0;
};
// Test hook: the counter source of every high-resolution clock (null: the steady clock, in ns).
void ExeHiResSetCounter(const uint64_t* counter, uint64_t frequency);

// Sockets (slots 18-23, 26) and the socket thread's stop (part of slot 3).
uint32_t W9xSocketConnect(uint32_t* socketId, const ExeAddr* addr, FExeSocketNotify notifyProc,
                          uintptr_t key, const void* data, uint32_t bytes, uint32_t unused1,
                          uint32_t unused2, uint32_t unused3, uint32_t sendBytes,
                          uint32_t receiveBytes);
void W9xSocketCancelConnects(FExeSocketNotify notifyProc, uint32_t socketId);
uint32_t W9xSocketWrite(ExeSocket* socket, const void* data, uint32_t bytes);
uint32_t W9xSocketWriteNotify(ExeSocket* socket, const void* data, uint32_t bytes, uintptr_t value);
void W9xSocketShutdown(ExeSocket* socket, uint32_t postClose);
void W9xSocketDelete(ExeSocket* socket);
void W9xSocketSetDelay(ExeSocket* socket, uint32_t flag);
void W9xSocketStop(uint32_t ms);
// Sockets in the socket table (connecting or connected, not yet disconnected).
uint32_t W9xSocketCount();

// The lookup thread's stop (exit handler), waiting up to ms.
void ExeAddrLookupStop(uint32_t ms);
// Test hook: while held, the lookup thread starts no new lookup (cancels still complete).
void ExeAddrSetLookupHold(bool hold);
