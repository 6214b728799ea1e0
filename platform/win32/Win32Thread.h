// platform/win32/Win32Thread.h: threads of the kernel stand-in. Any thread.
// A thread object lives until Win32ThreadClose; closing a thread that still runs lets it run on.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Crash.h"

struct Win32Thread;
using FWin32ThreadProc = uint32_t (*)(void* param);

// Starts proc(param) on a new thread named name (cut to 15 bytes). Null when it cannot start.
Win32Thread* Win32ThreadStart(FWin32ThreadProc proc, void* param, const char* name);
// True when the thread ended within ms (WIN32_WAIT_INFINITE waits without limit).
bool Win32ThreadWait(Win32Thread* thread, uint32_t ms);
// The procedure's result; valid once Win32ThreadWait returned true.
uint32_t Win32ThreadExitCode(Win32Thread* thread);
void Win32ThreadClose(Win32Thread* thread);
// Raises the thread to the highest priority the process may set; ignored when refused.
void Win32ThreadSetHighestPriority(Win32Thread* thread);

// The calling thread's system id.
uint64_t Win32ThreadCurrentId();
void Win32Sleep(uint32_t ms);

// ---- Stopping a thread to look at it (the deadlock check) ----
// The stopped thread waits inside a signal handler until it is resumed, so the caller must not
// take a lock, allocate or log between the two calls: the stopped thread may hold what it needs.

constexpr uint32_t WIN32_CAPTURE_FRAMES = 100;

struct Win32ThreadCapture {
    uint64_t threadId;                       // the stopped thread's system id
    Win32CrashRegs regs;                     // where it was stopped
    uint64_t frames[WIN32_CAPTURE_FRAMES];   // return addresses from regs.rip outwards
    uint32_t frameCount;
};

enum EWin32Suspend : uint32_t {
    WIN32_SUSPEND_STOPPED,     // stopped and captured: resume it with Win32ThreadResume
    WIN32_SUSPEND_SELF,        // the calling thread: captured where it called, not stopped
    WIN32_SUSPEND_ENDED,       // its procedure already returned: nothing captured
    WIN32_SUSPEND_NO_ANSWER,   // it did not stop within the bound: nothing captured, still running
};

struct Win32Suspension;

// Stops thread and captures its registers and stack trace into out, waiting at most ms on the
// real clock (not the process clock: the watchdog must never hang on a manual clock). *token is
// set only for WIN32_SUSPEND_STOPPED. A thread that answers after the bound runs on unharmed.
EWin32Suspend Win32ThreadSuspendAndCapture(Win32Thread* thread, uint32_t ms,
                                           Win32ThreadCapture* out, Win32Suspension** token);
void Win32ThreadResume(Win32Suspension* token);
