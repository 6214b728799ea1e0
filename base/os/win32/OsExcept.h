// base/os/win32/OsExcept.h: two helpers of the event system's context threads for exceptions
// they catch: let a lone breakpoint instruction compiled into the code pass, and re-arm the stack
// guard after a stack overflow. Called on the thread that took the exception.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Crash.h"

struct OsExceptionRecord {
    uint32_t code;      // WIN32_EXCEPTION_*
    uint64_t address;   // where the exception occurred
};

struct OsExceptionPointers {
    OsExceptionRecord* record;
    Win32CrashRegs* context;   // the processor context to resume with
};

enum : int32_t {
    OS_EXCEPTION_EXECUTE_HANDLER = 1,
    OS_EXCEPTION_CONTINUE_EXECUTION = -1,
};

// A breakpoint that is not followed by a return or another breakpoint is stepped over (the
// context's instruction pointer moves one byte on) and execution continues; anything else goes
// to the handler.
int32_t OsExceptionBreakpointFilter(OsExceptionPointers* pointers);
// 1 when the stack's guard region is armed again after a stack overflow (code
// WIN32_EXCEPTION_STACK_OVERFLOW); 0 for any other code.
uint32_t OsStackOverflowReset(uint32_t code);
