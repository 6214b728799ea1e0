#include "platform/win32/Win32Thread.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/Win32Crash.h"
#include "platform/win32/Win32Event.h"

struct Win32Thread {
    std::thread thread;
    FWin32ThreadProc proc;
    void* param;
    char name[16];
    Win32Event* done;           // manual reset, set when proc returned
    std::atomic<uint32_t> exitCode{0};
};

static void Win32ThreadMain(Win32Thread* thread) {
    pthread_setname_np(pthread_self(), thread->name);
    Win32CrashThreadInit();     // a crash on this thread still finds a stack for its report
    thread->exitCode.store(thread->proc(thread->param));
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
