#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <execinfo.h>
#include <iterator>
#include <linux/futex.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "platform/win32/Win32Crash.h"
#include "platform/win32/Win32Event.h"

struct Win32Thread {
    std::thread thread;
    FWin32ThreadProc proc;
    void* param;
    char name[16];
    Win32Event* done;   // manual reset, set when proc returned
    std::atomic<uint32_t> exitCode{0};
    // Kept apart from the std::thread, which forgets its handle once detached.
    pthread_t handle;
    // Under lifeLock: a signal is only sent while the thread has not passed its procedure, so
    // the pthread it goes to still exists.
    std::mutex lifeLock;
    bool ended = false;
};

static void Win32ThreadMain(Win32Thread* thread) {
    pthread_setname_np(pthread_self(), thread->name);
    Win32CrashThreadInit();   // a crash on this thread still finds a stack for its report
    thread->exitCode.store(thread->proc(thread->param));
    {
        std::lock_guard<std::mutex> guard(thread->lifeLock);
        thread->ended = true;
    }
    Win32EventSet(thread->done);
}

Win32Thread* Win32ThreadStart(FWin32ThreadProc proc, void* param, const char* name) {
    auto* thread = new Win32Thread;
    thread->proc = proc;
    thread->param = param;
    strncpy(thread->name, name ? name : "", sizeof(thread->name) - 1);
    thread->name[sizeof(thread->name) - 1] = 0;
    thread->done = Win32EventCreate(true, false);
    try {
        thread->thread = std::thread(Win32ThreadMain, thread);
        thread->handle = thread->thread.native_handle();
    } catch (...) {
        Win32EventClose(thread->done);
        delete thread;
        return nullptr;
    }
    return thread;
}

bool Win32ThreadWait(Win32Thread* thread, uint32_t ms) {
    return Win32EventWait(thread->done, ms);
}

uint32_t Win32ThreadExitCode(Win32Thread* thread) {
    return thread->exitCode.load();
}

void Win32ThreadClose(Win32Thread* thread) {
    if (Win32EventWait(thread->done, 0)) {
        if (thread->thread.joinable())
            thread->thread.join();
        Win32EventClose(thread->done);
        delete thread;
        return;
    }
    // Still running: it keeps its record (and its done event) for good, as a closed handle on
    // Windows leaves the thread running.
    thread->thread.detach();
}

void Win32ThreadSetHighestPriority(Win32Thread* thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    pthread_t handle = thread->thread.native_handle();
    if (pthread_setschedparam(handle, SCHED_RR, &param) != 0) {
        // Unprivileged processes may not use real-time policies: keep the default.
    }
}

uint64_t Win32ThreadCurrentId() {
    return uint64_t(syscall(SYS_gettid));
}

void Win32Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Stopping a thread. The requester sends a real-time signal carrying a slot; the handler, on the
// stopped thread, fills the slot and then waits on it until released. Slot states (one atomic,
// also the futex word both sides wait on):
//   FREE      -> CLAIMED    requester takes the slot (Win32ThreadSuspendAndCapture)
//   CLAIMED   -> REQUESTED  just before the signal is sent
//   REQUESTED -> CAPTURING  handler starts (Win32ThreadSuspendSignal)
//   CAPTURING -> CAPTURED   handler done, wakes the requester and waits
//   CAPTURED  -> RELEASED   Win32ThreadResume, wakes the handler
//   RELEASED  -> FREE       handler leaves; its last touch of the slot
//   REQUESTED or CAPTURING -> ABANDONED  requester gave up at its bound. The slot is never used
//                          again, so a handler that comes late finds it abandoned and returns
//                          at once, and one that was capturing never waits.
// Slots live in a static pool so that no signal can point at freed memory.
namespace {
enum : int {
    SUSPEND_FREE,
    SUSPEND_CLAIMED,
    SUSPEND_REQUESTED,
    SUSPEND_CAPTURING,
    SUSPEND_CAPTURED,
    SUSPEND_RELEASED,
    SUSPEND_ABANDONED,
};
}   // namespace

struct Win32Suspension {
    std::atomic<int> state{SUSPEND_FREE};
    Win32ThreadCapture capture;
};

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the slot state doubles as a futex word");

// More than the program ever has threads; a pool lost to abandoned slots makes later requests
// report no answer.
static constexpr size_t SUSPEND_SLOTS = 64;
static Win32Suspension s_suspendSlots[SUSPEND_SLOTS];

static int Win32ThreadSuspendSignalNumber() {
    // The first real-time signals above what the C library keeps for itself are left to others.
    return SIGRTMIN + 3;
}

static int* Win32SuspendWord(Win32Suspension* slot) {
    return reinterpret_cast<int*>(&slot->state);
}

// timeout null: without limit.
static void Win32SuspendFutexWait(Win32Suspension* slot, int expected, const timespec* timeout) {
    syscall(SYS_futex, Win32SuspendWord(slot), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

static void Win32SuspendFutexWake(Win32Suspension* slot) {
    syscall(SYS_futex, Win32SuspendWord(slot), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// Runs on the stopped thread: async-signal-safe calls only (the stack trace's unwinder is loaded
// before the first signal is sent).
static void Win32ThreadSuspendSignal(int, siginfo_t* info, void* context) {
    auto* slot = static_cast<Win32Suspension*>(info->si_value.sival_ptr);
    if (info->si_code != SI_QUEUE || info->si_pid != getpid() || slot < s_suspendSlots ||
        slot >= s_suspendSlots + SUSPEND_SLOTS)
        return;   // not one of ours
    int savedErrno = errno;
    int expected = SUSPEND_REQUESTED;
    if (slot->state.compare_exchange_strong(expected, SUSPEND_CAPTURING)) {
        Win32ThreadCapture& capture = slot->capture;
        capture.threadId = uint64_t(syscall(SYS_gettid));
        Win32CrashRegsFromContext(context, &capture.regs);
        // The trace begins with this handler and the signal return: start it where the thread
        // was stopped.
        void* raw[WIN32_CAPTURE_FRAMES + 8];
        int count = backtrace(raw, int(std::size(raw)));
        int first = 0;
        for (int i = 0; i < count; ++i) {
            if (uint64_t(uintptr_t(raw[i])) == capture.regs.rip) {
                first = i;
                break;
            }
        }
        capture.frameCount = 0;
        for (int i = first; i < count && capture.frameCount < WIN32_CAPTURE_FRAMES; ++i)
            capture.frames[capture.frameCount++] = uint64_t(uintptr_t(raw[i]));
        expected = SUSPEND_CAPTURING;
        if (slot->state.compare_exchange_strong(expected, SUSPEND_CAPTURED)) {
            Win32SuspendFutexWake(slot);
            while (slot->state.load() == SUSPEND_CAPTURED)
                Win32SuspendFutexWait(slot, SUSPEND_CAPTURED, nullptr);
            slot->state.store(SUSPEND_FREE);
        }
    }
    errno = savedErrno;
}

static void Win32ThreadSuspendInstall() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The first trace loads the unwinder, which allocates: never in the handler.
        void* warm[4];
        backtrace(warm, 4);
        struct sigaction action = {};
        action.sa_sigaction = Win32ThreadSuspendSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(Win32ThreadSuspendSignalNumber(), &action, nullptr);
    });
}

static uint64_t Win32SuspendNowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

static void Win32ThreadCaptureSelf(Win32ThreadCapture* out) {
    out->threadId = Win32ThreadCurrentId();
    Win32CrashCaptureRegs(&out->regs);
    out->frameCount = uint32_t(Win32CrashBacktrace(out->frames, WIN32_CAPTURE_FRAMES));
}

EWin32Suspend Win32ThreadSuspendAndCapture(Win32Thread* thread, uint32_t ms,
                                           Win32ThreadCapture* out, Win32Suspension** token) {
    *token = nullptr;
    if (pthread_equal(thread->handle, pthread_self())) {
        Win32ThreadCaptureSelf(out);
        return WIN32_SUSPEND_SELF;
    }
    Win32ThreadSuspendInstall();
    Win32Suspension* slot = nullptr;
    for (Win32Suspension& candidate : s_suspendSlots) {
        int expected = SUSPEND_FREE;
        if (candidate.state.compare_exchange_strong(expected, SUSPEND_CLAIMED)) {
            slot = &candidate;
            break;
        }
    }
    if (!slot)
        return WIN32_SUSPEND_NO_ANSWER;

    {
        std::lock_guard<std::mutex> guard(thread->lifeLock);
        if (thread->ended) {
            slot->state.store(SUSPEND_FREE);
            return WIN32_SUSPEND_ENDED;
        }
        slot->state.store(SUSPEND_REQUESTED);
        sigval value;
        value.sival_ptr = slot;
        if (pthread_sigqueue(thread->handle, Win32ThreadSuspendSignalNumber(), value) != 0) {
            // No signal is on its way: the slot can go back.
            slot->state.store(SUSPEND_FREE);
            return WIN32_SUSPEND_NO_ANSWER;
        }
    }

    uint64_t deadline = Win32SuspendNowNs() + uint64_t(ms) * 1000000u;
    for (;;) {
        int state = slot->state.load();
        if (state == SUSPEND_CAPTURED) {
            *out = slot->capture;
            *token = slot;
            return WIN32_SUSPEND_STOPPED;
        }
        uint64_t now = Win32SuspendNowNs();
        if (now >= deadline) {
            if (slot->state.compare_exchange_strong(state, SUSPEND_ABANDONED))
                return WIN32_SUSPEND_NO_ANSWER;
            continue;   // it answered just now
        }
        uint64_t left = deadline - now;
        timespec timeout = {time_t(left / 1000000000u), long(left % 1000000000u)};
        Win32SuspendFutexWait(slot, state, &timeout);
    }
}

void Win32ThreadResume(Win32Suspension* token) {
    if (!token)
        return;
    token->state.store(SUSPEND_RELEASED);
    Win32SuspendFutexWake(token);
}
