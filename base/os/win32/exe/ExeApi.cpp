// The public executive calls: each checks its arguments and forwards through the operations
// table. Also the executive's counters, error codes, log and fatal end, and its start and end.
#include "base/os/win32/exe/Exe.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "platform/win32/Win32Error.h"

// Windows error codes the translation names that no stand-in produces today.
enum : uint32_t {
    // These five codes translate to EXE_ERROR_BAD_PATH, which is also the answer for an unknown
    // code; listing them keeps them out of the "Unexpected Win32 error" log line.
    EXE_OS_ERROR_BAD_NETPATH = 53,
    EXE_OS_ERROR_BAD_NET_NAME = 67,
    EXE_OS_ERROR_NETWORK_UNREACHABLE = 1231,
    EXE_OS_ERROR_HOST_UNREACHABLE = 1232,
    EXE_OS_ERROR_CANT_ACCESS_DOMAIN_INFO = 1351,
};

// Changed without a lock: each counter is exact by itself, but two read one after the other are
// not a snapshot of one moment.
static std::atomic<uint32_t> s_perfCounters[NUM_IOPERF_COUNTERS];
static std::atomic<FExeLogHook> s_logHook{nullptr};
// 1 until the first lazy start has registered the exit handler.
static std::atomic<uint32_t> s_firstUse{1};
// Set by the first ExeShutdown and not cleared again.
static std::atomic<uint32_t> s_shutdownDone{0};
// Serialises the lazy start.
static std::recursive_mutex& ExeLock() {
    // Never destroyed: used until the exit handler ends.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

void ExePerfIncrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    s_perfCounters[id].fetch_add(1);
}

void ExePerfDecrement(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    // Must pair with an earlier increment: the counter is unsigned, so going below 0 wraps to
    // 4294967295.
    s_perfCounters[id].fetch_sub(1);
}

uint32_t ExeGetPerfCounter(uint32_t id) {
    ASSERT(id < NUM_IOPERF_COUNTERS);
    return s_perfCounters[id].load();
}

void ExeSetLogHook(FExeLogHook hook) {
    // A null hook sends the log back to LogMsg.
    s_logHook.store(hook);
}

void ExeLog(uint32_t severity, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters and still terminated.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot become a null call.
    if (FExeLogHook hook = s_logHook.load()) {
        hook(severity, text);
        return;
    }
    // Passed through "%s" because the text is already formatted: a percent sign in it would
    // otherwise be read as a new conversion.
    LogMsg(severity, "%s", text);
}

void ExeFatal(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrAssertFailed(text, nullptr, 0);
}

uint32_t ExeTranslateErrorCode(uint32_t osError) {
    switch (osError) {
        case WIN32_ERROR_SUCCESS:
            return EXE_ERROR_NONE;
        case WIN32_ERROR_FILE_NOT_FOUND:
            return EXE_ERROR_NOT_FOUND;
        case WIN32_ERROR_PATH_NOT_FOUND:
        case EXE_OS_ERROR_BAD_NETPATH:
        case EXE_OS_ERROR_BAD_NET_NAME:
        case WIN32_ERROR_INVALID_NAME:
        case EXE_OS_ERROR_NETWORK_UNREACHABLE:
        case EXE_OS_ERROR_HOST_UNREACHABLE:
        case EXE_OS_ERROR_CANT_ACCESS_DOMAIN_INFO:
            return EXE_ERROR_BAD_PATH;
        case WIN32_ERROR_ACCESS_DENIED:
        case WIN32_ERROR_FILE_EXISTS:
        case WIN32_ERROR_ALREADY_EXISTS:
            return EXE_ERROR_ACCESS;
        case WIN32_ERROR_SHARING_VIOLATION:
            return EXE_ERROR_SHARING;
        default:
            // An unknown code is logged but still comes back as a failure, so no caller mistakes
            // it for success.
            ExeLog(1, "Unexpected Win32 error [%#x]", osError);
            return EXE_ERROR_BAD_PATH;
    }
}

uint32_t ExeTranslateError() {
    // Call this straight after the failing call, on the same thread: a later system call may
    // overwrite the last error.
    return ExeTranslateErrorCode(Win32GetLastError());
}

// ---- Start and end ----

static void ExeExitHandler() {
    ExeShutdown(EXE_INFINITE);
}

void ExeLazyStart() {
    // The exchange lets exactly one thread see 1, so the exit handler is registered once even when
    // several threads start together.
    if (s_firstUse.exchange(0) == 1)
        atexit(ExeExitHandler);
    std::lock_guard<std::recursive_mutex> guard(ExeLock());
    // Runs on every lazy start, not just the first, so initialize has to accept repeated calls.
    ExeGetApi().initialize();
}

void ExeShutdown(uint32_t ms) {
    // Only the first caller does the work. A later one, such as the exit handler after an explicit
    // shutdown, returns at once without waiting for the first to finish.
    if (s_shutdownDone.exchange(1))
        return;
    // Each of the three steps is given the full ms, not what the previous one left over.
    ExeGetApi().destroy(ms);
    ExeTimerShutdown(ms);
    ExeThreadShutdown(ms);
}

void ExeSignalShutdown() {
    ExeGetApi().signalShutdown();
}

void ExeWaitShutdown() {
    ExeGetApi().waitShutdown();
}

void ExeSleep(uint32_t ms) {
    ExeGetApi().sleep(ms);
}

// ---- Files ----

// A full path is a drive or a UNC root followed by names, none of them "." or "..", with
// backslashes only: exactly what its own full-path form would repeat.
static bool ExeIsFullPath(const char16_t* path) {
    const char16_t* names;
    // Setting bit 0x20 folds upper case to lower, so 'C' (0x43) becomes 'c' (0x63). The tests run
    // left to right and stop at the terminator, so a short path is not read past its end.
    if (((path[0] | 0x20) >= u'a' && (path[0] | 0x20) <= u'z') && path[1] == u':' &&
        path[2] == u'\\')
        names = path + 3;
    else if (path[0] == u'\\' && path[1] == u'\\' && path[2] && path[2] != u'\\')
        names = path + 2;
    else
        return false;
    // name marks the start of the current component and p runs to its end. In C:\a\..\b the second
    // component has length 2 and is "..", so the path is refused.
    const char16_t* name = names;
    for (const char16_t* p = names;; ++p) {
        if (*p == u'/')
            return false;
        if (*p == u'\\' || !*p) {
            size_t length = size_t(p - name);
            if (length == 1 && name[0] == u'.')
                return false;
            if (length == 2 && name[0] == u'.' && name[1] == u'.')
                return false;
            if (length == 0 && *p == u'\\')
                return false;   // doubled backslash
            if (!*p)
                return true;
            name = p + 1;
        }
    }
}

ExeFile* ExeFileOpen(const char16_t* fullPath, FExeFileNotify notifyProc, uint32_t* error,
                     uint32_t flags, uintptr_t userValue, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    if (!ExeIsFullPath(fullPath))
        ErrAssertFailed("!StrCmpI(fullPath, temp)", __FILE__, __LINE__);
    ExeLazyStart();
    return ExeGetApi().openFile(fullPath, notifyProc, error, flags, userValue, size, lastWriteTime);
}

void ExeFileClose(ExeFile* file, uint64_t size) {
    ASSERT(file);
    ExeGetApi().closeFile(file, size);
}

uint32_t ExeFileRead(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                     uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    // The table takes the offset before the buffer, the other way round from this call.
    return ExeGetApi().read(file, offset, buffer, bytes, flags, param);
}

uint32_t ExeFileWrite(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                      uint32_t flags, uintptr_t param) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return ExeGetApi().write(file, offset, buffer, bytes, flags, param);
}

uint32_t ExeFileFlush(ExeFile* file, uint32_t notify, uint64_t size, uintptr_t param) {
    // Size and notify swap places here; both are integers, so a mix-up would compile.
    return ExeGetApi().flush(file, size, notify, param);
}

uint32_t ExeFileBarrier(ExeFile* file, uint32_t notify, uintptr_t param) {
    return ExeGetApi().barrier(file, notify, param);
}

bool ExeFileWait(ExeFile* file, uint32_t taskId, uint32_t ms) {
    return ExeGetApi().waitTask(file, taskId, ms) != 0;
}

void ExeFileSetTime(ExeFile* file, uint64_t lastWriteTime) {
    ExeGetApi().setFileTime(file, lastWriteTime);
}

// ---- High-resolution clock ----

static std::atomic<const uint64_t*> s_hiResCounter{nullptr};
static std::atomic<uint64_t> s_hiResFrequency{0};

void ExeHiResSetCounter(const uint64_t* counter, uint64_t frequency) {
    // Stored before the counter, so a thread that sees the new counter also sees its frequency.
    // The counter is kept by pointer and must outlive its use; null returns to the steady clock.
    s_hiResFrequency.store(frequency);
    s_hiResCounter.store(counter);
}

static void ExeHiResQuery(uint64_t* counter, uint64_t* frequency) {
    if (const uint64_t* manual = s_hiResCounter.load()) {
        *counter = *manual;
        *frequency = s_hiResFrequency.load();
        return;
    }
    *counter = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    *frequency = 1000000000ull;
}

void ExeHiResClock::Init() {
    ExeHiResQuery(&m_baseCounter, &m_frequency);
    ASSERT(m_frequency);
    m_baseTime = m_lastResult = ExeTimeGetMs();
}

// Scales the counter's ticks since the base to milliseconds and trusts them while they agree with
// the millisecond clock. Needs Init first, and changes the members without a lock, so threads
// sharing a clock must take turns.
uint32_t ExeHiResClock::Read() {
    uint64_t counter, frequency;
    ExeHiResQuery(&counter, &frequency);
    uint32_t ms = ExeTimeGetMs();
    // With a frequency of 1000000000, 2500000000 ticks give 2500 ms.
    uint32_t elapsed = uint32_t((counter - m_baseCounter) * 1000 / m_frequency);
    uint32_t drift = ms - m_baseTime;
    // Together the two unsigned differences test for at most 100 ms either way. With elapsed 1000
    // and drift 1050 the first wraps to a huge value, but the second is 50 and passes.
    if (elapsed - drift <= 100 || drift - elapsed <= 100) {
        uint32_t result = m_baseTime + elapsed;
        m_lastResult = result;
        if (elapsed > 1000 && drift > 1000) {
            // Keep the multiplication above far from overflow.
            m_baseCounter += m_frequency;
            m_baseTime += 1000;
        }
        return result;
    }
    // The sources disagree: follow the millisecond clock, but never back.
    uint32_t result = ms;
    // True when the last result is level with or ahead of ms, even across the 32-bit wrap. Last
    // 5200 against ms 5000 gives 200, so 5200 is repeated; last 5000 against 5200 wraps to a huge
    // value and ms stands.
    if (m_lastResult - ms < 0x7FFFFFFF)
        result = m_lastResult;
    // Both bases restart from this reading, so the next elapsed time counts from here.
    m_baseCounter = counter;
    m_baseTime = m_lastResult = result;
    return result;
}
