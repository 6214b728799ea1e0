// The two fatal reports: a failed assertion and a fatal signal. Both end the process with exit
// code 1 and run no exit handler: the state that failed may be what those handlers would touch.
#include "base/os/win32/exe/errdump/Err.h"

#include <atomic>

#include "base/os/win32/exe/errdump/ErrInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Thread.h"

static constexpr const char* ERR_OWN_SOURCE = "base/os/win32/exe/errdump/ederror";

// One report per process: the first failing thread writes it, later ones wait for the end.
static std::atomic<uint64_t> s_reportingThread{0};
static thread_local bool t_inReport = false;

static void ErrEnterReport() {
    if (t_inReport)
        Win32CrashExit(1);   // the report itself failed: end without one
    t_inReport = true;
    uint64_t self = Win32ThreadCurrentId();
    uint64_t none = 0;
    if (!s_reportingThread.compare_exchange_strong(none, self)) {
        for (;;)
            Win32Sleep(1000);
    }
}

[[noreturn]] static void ErrEndProcess(ErrReport* report) {
    ErrReportFree(report);
    MemSetAbnormalExit();
    Win32CrashExit(1);
}

static void ErrFinish(ErrReport* report, const char* title, const char* file, int line) {
    ErrAppendLog(report);
    ErrShowCrashWindow(report, title, file, line);
    // No dump library here: the report has no memory dump beside it.
}

void ErrReportAssertion(const char* expression, const char* file, int line,
                        const Win32CrashRegs& regs) {
    ErrEnterReport();
    ErrReport* report = ErrReportCreate();
    if (!report) {
        Win32CrashWriteStderr("Assertion: ", 11);
        Win32CrashWriteStderr(expression, StrLenA(expression ? expression : ""));
        Win32CrashWriteStderr("\n", 1);
        Win32CrashExit(1);
    }
    ErrPrint(report, "*--> %s <--*\r\n", "Crash");
    ErrPrint(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expression, file, line);
    ErrPrintAppBlock(report);
    ErrPrintSystemBlock(report);
    static uint64_t s_frames[ERR_TRACE_FRAMES];   // only the one reporting thread gets here
    uint32_t frameCount = ErrCaptureTrace(regs.rip, s_frames, ERR_TRACE_FRAMES);
    ErrPrintThreadBlock(report, u"", Win32ThreadCurrentId(), regs, true, s_frames, frameCount);
    ErrPrintErrorLogs(report);
    ErrPrintExtraSections(report);
    ErrFinish(report, "Assertion", file, line);
    ErrEndProcess(report);
}

void ErrAssertFailed(const char* expression, const char* file, int line) {
    Win32CrashRegs regs;
    Win32CrashCaptureRegs(&regs);
    // Report the caller as it stood at the call: its next instruction, its stack pointer after
    // the return and its own frame pointer, saved at the bottom of this frame.
    auto* frame = static_cast<const uint64_t*>(__builtin_frame_address(0));
    regs.rip = uint64_t(uintptr_t(__builtin_return_address(0)));
    regs.rsp = uint64_t(uintptr_t(frame)) + 16;
    regs.rbp = frame[0];
    if (!expression)
        expression = "";
    if (!file)
        file = ERR_OWN_SOURCE;
    ErrReportAssertion(expression, file, line, regs);
}

// Record mode of the checks that go on past a failure. The text is kept whole in a fixed buffer so
// a test may read it after the failing call returned.
static std::atomic<bool> s_recordMode{false};
static std::atomic<uint32_t> s_recordedCount{0};
static char s_lastRecorded[512];
static std::atomic_flag s_lastRecordedLock = ATOMIC_FLAG_INIT;

static void ErrRecordFailure(const char* expression) {
    while (s_lastRecordedLock.test_and_set())
        ;
    StrCopyA(s_lastRecorded, expression ? expression : "", sizeof(s_lastRecorded));
    s_lastRecordedLock.clear();
    s_recordedCount.fetch_add(1);
}

bool ErrAssertCheck(bool ok, const char* expression, const char* file, int line) {
    if (ok)
        return true;
    if (!s_recordMode.load()) {
        Win32CrashRegs regs;
        Win32CrashCaptureRegs(&regs);
        regs.rip = uint64_t(uintptr_t(__builtin_return_address(0)));
        ErrReportAssertion(expression ? expression : "", file ? file : ERR_OWN_SOURCE, line, regs);
    }
    ErrRecordFailure(expression);
    return false;
}

bool ErrAssertReport(bool ok, const char* expression, const char* file, int line) {
    if (ok)
        return true;
    LogMsg(0, "Assertion: %s\r\n%s(%d)", expression ? expression : "", file ? file : ERR_OWN_SOURCE,
           line);
    ErrRecordFailure(expression);
    return false;
}

void ErrAssertSetRecordMode(bool on) {
    s_recordedCount.store(0);
    s_lastRecorded[0] = 0;
    s_recordMode.store(on);
}

uint32_t ErrAssertRecordedCount() {
    return s_recordedCount.load();
}

const char* ErrAssertLastRecorded() {
    return s_lastRecorded;
}

static thread_local ErrExceptionGuard t_exceptionGuard = {nullptr, nullptr};

ErrExceptionGuard ErrReportSetExceptionGuard(ErrExceptionGuard guard) {
    ErrExceptionGuard replaced = t_exceptionGuard;
    t_exceptionGuard = guard;
    return replaced;
}

static bool ErrReportException(const Win32CrashInfo* info) {
    // A stray breakpoint is stepped over: the thread resumes after it.
    if (info->code == WIN32_EXCEPTION_BREAKPOINT)
        return true;
    ErrEnterReport();
    // The guard adds what only the failing thread's work knows; it runs once, first.
    ErrExceptionGuard guard = ErrReportSetExceptionGuard({nullptr, nullptr});
    if (guard.proc)
        guard.proc(guard.param);
    ErrReport* report = ErrReportCreate();
    if (!report)
        Win32CrashExit(1);
    ErrPrint(report, "*--> %s <--*\r\n", "Crash");
    ErrPrint(report, "%s: %08x %s\r\n", "Exception", info->code, "");
    if (info->code == WIN32_EXCEPTION_ACCESS_VIOLATION) {
        ErrPrint(report, "Memory at address %016llx could not be %s\r\n",
                 (unsigned long long)info->faultAddress, info->isWrite ? "written" : "read");
    }
    ErrPrintAppBlock(report);
    ErrPrintSystemBlock(report);
    // After a stack overflow the memory lines would only repeat the exhausted stack.
    static uint64_t s_frames[ERR_TRACE_FRAMES];   // only the one reporting thread gets here
    uint32_t frameCount = ErrCaptureTrace(info->regs.rip, s_frames, ERR_TRACE_FRAMES);
    ErrPrintThreadBlock(report, u"", Win32ThreadCurrentId(), info->regs,
                        info->code != WIN32_EXCEPTION_STACK_OVERFLOW, s_frames, frameCount);
    ErrPrintErrorLogs(report);
    ErrPrintExtraSections(report);
    ErrFinish(report, "Exception", __FILE__, __LINE__);
    ErrEndProcess(report);
}

void ErrReportInstallHandler() {
    Win32CrashInstall(ErrReportException);
}

void ErrReportThreadInit() {
    Win32CrashThreadInit();
}

static_assert(WIN32_CAPTURE_FRAMES <= ERR_TRACE_FRAMES, "a captured trace is printed whole");

namespace {
struct CErrStopped {
    EWin32Suspend result;
    Win32Suspension* token;
    Win32ThreadCapture capture;
};
}   // namespace

void ErrReportDeadlock(const ErrDeadlockThread* threads, uint32_t count) {
    ErrReport* report = ErrReportCreate();
    if (!report)
        return;
    ErrPrint(report, "*--> %s <--*\r\n", "Crash");
    ErrPrint(report, "%s\r\n", "Check Deadlock");
    // Everything that may allocate or take a lock comes before the threads stop: a stopped
    // thread may hold the heap's or the log's lock.
    ErrPrintAppBlock(report);
    ErrPrintSystemBlock(report);
    size_t stoppedBytes = size_t(count) * sizeof(CErrStopped);
    auto* stopped = count ? static_cast<CErrStopped*>(Win32VirtualAlloc(stoppedBytes)) : nullptr;
    for (uint32_t i = 0; stopped && i < count; ++i) {
        stopped[i].token = nullptr;
        stopped[i].result = WIN32_SUSPEND_ENDED;
        if (threads[i].thread)
            stopped[i].result = Win32ThreadSuspendAndCapture(
                threads[i].thread, ERR_DEADLOCK_STOP_MS, &stopped[i].capture, &stopped[i].token);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ErrDeadlockThread& thread = threads[i];
        const char16_t* label = thread.name ? thread.name : u"";
        if (!thread.thread) {
            uint32_t frameCount =
                thread.frameCount < ERR_TRACE_FRAMES ? thread.frameCount : ERR_TRACE_FRAMES;
            ErrPrintThreadBlock(report, label, thread.threadId, thread.regs, true, thread.frames,
                                frameCount);
            continue;
        }
        if (!stopped) {
            ErrPrint(report, "*--> %SThread %#llx <--*\r\nNot stopped: no memory\r\n\r\n", label,
                     (unsigned long long)thread.threadId);
            continue;
        }
        const CErrStopped& stop = stopped[i];
        switch (stop.result) {
            case WIN32_SUSPEND_STOPPED:
            case WIN32_SUSPEND_SELF:
                ErrPrintThreadBlock(report, label, stop.capture.threadId, stop.capture.regs, true,
                                    stop.capture.frames, stop.capture.frameCount);
                break;
            case WIN32_SUSPEND_NO_ANSWER:
                ErrPrint(report, "*--> %SThread %#llx <--*\r\nNot stopped within %u ms\r\n\r\n",
                         label, (unsigned long long)thread.threadId, ERR_DEADLOCK_STOP_MS);
                break;
            case WIN32_SUSPEND_ENDED:
                break;   // it finished: nothing of it is left to show
        }
    }
    for (uint32_t i = 0; stopped && i < count; ++i)
        Win32ThreadResume(stopped[i].token);
    Win32VirtualFree(stopped, stoppedBytes);
    ErrAppendLog(report);
    ErrReportFree(report);
}
