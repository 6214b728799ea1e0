// platform/win32/Win32Thread.h: threads of the kernel stand-in. Any thread.
// A thread object lives until Win32ThreadClose; closing a thread that still runs lets it run on.
#pragma once
#include <cstdint>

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
