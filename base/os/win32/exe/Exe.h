// base/os/win32/exe/Exe.h: the executive: worker threads, asynchronous file operations, timers,
// named threads and the shut-down events. Any thread unless a call says otherwise.
// Every call goes through one table of operating-system operations filled before main. File
// objects are owned by their opener until ExeFileClose; timers until ExeTimerDelete.
#pragma once
#include <cstdint>

#include "base/os/win32/exe/ExeAddr.h"
#include "base/os/win32/exe/ExeTime.h"

// Executive error codes of file operations.
enum : uint32_t {
    EXE_ERROR_NONE = 0,
    EXE_ERROR_NOT_FOUND = 2,
    EXE_ERROR_BAD_PATH = 3,   // also every unexpected operating-system error
    EXE_ERROR_ACCESS = 4,     // access denied or the file exists
    EXE_ERROR_SHARING = 5,
};

constexpr uint32_t EXE_INFINITE = 0xFFFFFFFF;

// I/O performance counters (ExeGetPerfCounter); the ids not listed stay 0.
constexpr uint32_t NUM_IOPERF_COUNTERS = 17;
enum : uint32_t {
    IOPERF_THREADS_RUNNING = 1,
    IOPERF_THREADS_STARTED = 2,
    IOPERF_LOOKUPS_PENDING = 14,
    IOPERF_LOOKUPS_STARTED = 15,
};

// ---- Start and end ----
// Sets the shut-down event; it stays set.
void ExeSignalShutdown();
// Entry thread only: wakes the workers once, then waits without limit for the shut-down event.
void ExeWaitShutdown();
// Stops the workers, the timer thread and the named threads, waiting up to ms per thread. Runs
// from the exit handler that the first file open or idle registration installs; callable once
// more after that only as a no-op.
void ExeShutdown(uint32_t ms);

void ExeSleep(uint32_t ms);
// While the calling thread holds (counted), the tasks it queues wake no worker at once: the wake
// is owed, and paid when its last hold ends or before it sleeps or blocks in a wait. A thread
// that will run its requests itself, or whose workers would only block on a lock it holds, so
// spares the workers a wake-up that finds nothing to do.
void ExeTaskWakeHold();
void ExeTaskWakeRelease();
uint32_t ExeGetPerfCounter(uint32_t id);
// Formats into 256 characters and ends the process through the assertion handler.
[[noreturn]] void ExeFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Maps the calling thread's last operating-system error to an executive error code; an
// unexpected error is logged and becomes EXE_ERROR_BAD_PATH.
uint32_t ExeTranslateError();
uint32_t ExeTranslateErrorCode(uint32_t osError);

// ---- Named threads ----
struct Win32Thread;
using HExeThread = Win32Thread*;
using FExeThreadProc = uint32_t (*)(void* data);

// Starts a thread in the named-thread list (name cut to 15 characters). Never fails: a failure
// to start ends the process.
HExeThread ExeThreadCreate(FExeThreadProc proc, void* data, const char16_t* name);
void ExeThreadWaitAndClose(HExeThread thread);
// Watchdog flags: flags = (flags | set) & ~clear. Bit 0 arms the key-combination deadlock check
// (D, L, Alt, Shift and Ctrl held together); the first set starts the watchdog thread.
enum : uint32_t { EXE_WATCH_KEY_CHECK = 1 };
void ExeThreadSetWatchFlags(uint32_t set, uint32_t clear);
// Calls proc for every named thread under the thread-list lock (for the deadlock report).
using FExeThreadVisit = void (*)(const char16_t* name, uint64_t threadId, void* param);
void ExeThreadEnumerate(FExeThreadVisit proc, void* param);

// ---- Idle procedures ----
// Called on a worker as (now from the worker's high-resolution clock, worker number 1 or 2);
// returns the ms until it wants to run again: 0 at once, EXE_INFINITE no wish. At most one
// worker runs the idle procedures at a time, and it must not block on a timer's callback.
using FExeIdleProc = uint32_t (*)(uint32_t now, uint32_t worker);
void ExeIdleProcRegister(FExeIdleProc proc);
void ExeIdleProcUnregister(FExeIdleProc proc);

// ---- Timers ----
// Timer procedures run on the timer thread, one at a time, with the timer's property context
// installed. They return the ms until the next call; EXE_INFINITE leaves the timer unqueued
// until ExeTimerSet; any other negative value is taken as 120000 (logged once per timer).
struct ExeTimer;
struct PropContext;
using FExeTimerProc = uint32_t (*)(uintptr_t param);
enum : uint32_t {
    EXE_TIMER_EARLIER_ONLY = 1,   // ExeTimerSet: only ever move the wake time earlier
    EXE_TIMER_WAIT = 1,           // ExeTimerDelete: return only once its procedure is not running
};
// ms EXE_INFINITE creates the timer unqueued.
void ExeTimerCreate(ExeTimer** timer, FExeTimerProc proc, uint32_t ms, uintptr_t param,
                    PropContext* context);
void ExeTimerSet(ExeTimer* timer, uint32_t ms, uint32_t flags);
void ExeTimerDelete(ExeTimer* timer, uint32_t flags);

// ---- Files ----
constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0);

enum : uint32_t {
    EXE_OPEN_WRITE = 1,       // write access required
    EXE_OPEN_NO_CREATE = 4,   // with EXE_OPEN_WRITE: never create the file
    EXE_OPEN_READ_ONLY = 8,
};
enum : uint32_t {
    EXE_IO_NOTIFY = 1,      // call the notify procedure when done
    EXE_IO_IMMEDIATE = 2,   // do it at once on the calling thread (no task, no notification)
};
enum : uint32_t { EXE_OP_FLUSH = 0, EXE_OP_READ = 1, EXE_OP_BARRIER = 2, EXE_OP_WRITE = 3 };

// What a notification sees of a finished operation.
struct ExeIoRecord {
    uintptr_t param;   // the caller's value
    uint32_t taskId;   // as the queueing call returned it
    uint32_t result;   // executive error code; reads and writes report their failures too
    uint64_t offset;   // read and write
    void* buffer;      // read and write
    uint32_t bytes;    // read and write: bytes asked for; a short read is zero-filled
    uint64_t size;     // flush: truncation size or IO_FILE_DONT_TRUNCATE
};

struct ExeFile;
// Called on a worker thread after the file's lock is released; for a task that a waiter ran
// itself (ExeFileWait), on the waiting thread.
using FExeFileNotify = void (*)(ExeFile* file, uint32_t opCode, ExeIoRecord* record,
                                uintptr_t* userValue);

// fullPath is a full Windows-form path. Returns null with *error set on failure; a file opened
// read-only because write access was refused comes back with *error saying why.
[[nodiscard]] ExeFile* ExeFileOpen(const char16_t* fullPath, FExeFileNotify notifyProc,
                                   uint32_t* error, uint32_t flags, uintptr_t userValue,
                                   uint64_t* size, uint64_t* lastWriteTime);
// Once the tasks queued before it have done their I/O, truncates at size unless
// IO_FILE_DONT_TRUNCATE and closes the OS file (before their notifications end, so the path can
// be opened again at once); drops the opener's reference.
void ExeFileClose(ExeFile* file, uint64_t size);
// Return the task id, or 0 when done at once (EXE_IO_IMMEDIATE); a read done at once returns its
// executive error code instead (0 when it succeeded).
uint32_t ExeFileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                     uintptr_t param);
uint32_t ExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                      uint32_t flags, uintptr_t param);
uint32_t ExeFileFlush(ExeFile* file, uint32_t notify, uint64_t size, uintptr_t param);
uint32_t ExeFileBarrier(ExeFile* file, uint32_t notify, uintptr_t param);
// True once the task is done (or no such task exists); false when not done within ms. A wait
// without limit runs the tasks of its file still queued up to its own on the calling thread, in
// their order, instead of waiting for a worker to take them; workers leave the file to it
// meanwhile. Their notifications then run on the calling thread too.
bool ExeFileWait(ExeFile* file, uint32_t taskId, uint32_t ms);
void ExeFileSetTime(ExeFile* file, uint64_t lastWriteTime);
// The file objects register their abnormal-exit note here at start-up; the disk-full end of the
// program calls it before the process ends.
void ExeSetAbnormalExitProc(void (*proc)());
// The disk-full end: the system-modal "Disk full!" box (headless: its line on standard error),
// the abnormal-exit note, then exit code 1. For every write that found no room.
[[noreturn]] void ExeDiskFull();
// Deletes the file at once; returns an executive error code.
uint32_t ExeFileDelete(const char16_t* path);

// ---- Sockets ----
// TCP client sockets. Notifications run on the "W9xSock" thread, one at a time, with no
// executive lock held. A socket object is the caller's from its connected notification until
// ExeSocketDelete (after its disconnected notification, or before it ever connected).
struct ExeSocket;

// Notification codes.
enum : uint32_t {
    EXE_SOCKET_CONNECT_FAILED = 0,   // socket null: the object is already gone
    EXE_SOCKET_CONNECTED = 1,        // return 0 to close the connection at once
    EXE_SOCKET_DISCONNECTED = 2,     // no record
    EXE_SOCKET_DATA = 4,             // return 0 to shut the connection down
    EXE_SOCKET_WRITE_DONE = 5,       // return 0 to shut the connection down
};

struct ExeSocketConnectRecord {
    uintptr_t key;        // as given to ExeSocketConnect
    uint32_t reserved;    // 0
    ExeAddr local;        // all zero
    ExeAddr peer;         // zero when it cannot be read
    uint32_t firstByte;   // the first byte of the initial data, 0 without any
};
struct ExeSocketDataRecord {
    uintptr_t reserved0;
    uint32_t reserved1;
    uint8_t* data;       // the socket's receive buffer
    uint32_t bytes;      // at most EXE_SOCKET_RECEIVE_BYTES
    uint32_t consumed;   // set by the procedure; the rest comes again at the front
};
struct ExeSocketCompletionRecord {
    uintptr_t value;   // as given to ExeSocketWriteNotify
    uint32_t reserved0;
    const void* data;
    uint32_t bytes;
    uint32_t reserved1;
};

// Bytes a socket holds for its procedure; a procedure that keeps them all while the buffer is
// full is offered them again until it consumes some.
constexpr uint32_t EXE_SOCKET_RECEIVE_BYTES = 2920;

// Called as (socket or null, code, record or null, the socket's user area, 0 at creation).
using FExeSocketNotify = int (*)(ExeSocket* socket, uint32_t code, void* record,
                                 uintptr_t* userArea);

// Starts connecting to addr; initial data is sent first once the connection is up. Buffer
// sizes of 0 keep the system's. *socketId (never 0) names the connect for
// ExeSocketCancelConnect. Returns 0 or the socket error of the connect call (normally
// WIN32_WSAEWOULDBLOCK); either way exactly one connected or connect-failed notification follows.
uint32_t ExeSocketConnect(uint32_t* socketId, const ExeAddr* addr, FExeSocketNotify notifyProc,
                          void* unused, uintptr_t key, const void* data, uint32_t bytes,
                          uint32_t unused2, uint32_t unused3, uint32_t sendBytes,
                          uint32_t receiveBytes);
// Ends the pending connects of notifyProc (socketId 0), or that one, as failed; connected
// sockets are not touched.
void ExeSocketCancelConnect(FExeSocketNotify notifyProc, uint32_t socketId);
// 1 when the bytes were sent or queued in order, 0 when the socket is disconnected.
uint32_t ExeSocketWrite(ExeSocket* socket, const void* data, uint32_t bytes);
// As ExeSocketWrite, then a write-done notification with value, data and bytes.
uint32_t ExeSocketWriteNotify(ExeSocket* socket, const void* data, uint32_t bytes, uintptr_t value);
// Shuts both directions down; postClose makes the disconnected notification follow at once.
void ExeSocketShutdown(ExeSocket* socket, uint32_t postClose);
// The socket must be disconnected or never connected.
void ExeSocketDelete(ExeSocket* socket);
// flag 0 sends small writes at once (no coalescing delay).
void ExeSocketSetDelay(ExeSocket* socket, uint32_t flag);
