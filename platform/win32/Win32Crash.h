// platform/win32/Win32Crash.h: what the crash report needs of the system: fatal-signal handling
// on an alternate stack, register capture, the call trace, reading memory that may not be
// mapped, raw pages, and ending the process at once. Any thread; the handler runs on the
// faulting thread.
#pragma once
#include <cstddef>
#include <cstdint>

// x86-64 registers under their own names; segment registers read from the context where it
// has them (cs, fs, gs), else 0.
struct Win32CrashRegs {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, ss, ds, es, fs, gs;
};

// Exception codes the fatal signals are reported under.
enum : uint32_t {
    WIN32_EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    WIN32_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    WIN32_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    WIN32_EXCEPTION_FLT_INVALID = 0xC0000090,
    WIN32_EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
    WIN32_EXCEPTION_BREAKPOINT = 0x80000003,
    WIN32_EXCEPTION_ABORT = 0x40000015,
};

struct Win32CrashInfo {
    int signal;
    uint32_t code;           // one of WIN32_EXCEPTION_*
    uint64_t faultAddress;   // the address touched, for an access violation
    bool isWrite;            // the access was a write
    Win32CrashRegs regs;
};

// Returns true to resume the faulting thread (a breakpoint), false when the handler did not end
// the process itself (the stand-in then ends it with exit code 1).
using FWin32CrashHandler = bool (*)(const Win32CrashInfo* info);

// Installs handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGTRAP, replacing what any
// runtime installed before, and gives the calling thread an alternate signal stack.
void Win32CrashInstall(FWin32CrashHandler handler);
// Gives the calling thread its own alternate signal stack (threads started after the install).
void Win32CrashThreadInit();

// The calling thread's registers where this is called.
void Win32CrashCaptureRegs(Win32CrashRegs* out);

// The registers of a signal handler's context (its ucontext_t); ss, ds and es read as 0.
void Win32CrashRegsFromContext(const void* context, Win32CrashRegs* out);

// Return addresses of the calling thread's stack, innermost first; the count stored.
size_t Win32CrashBacktrace(uint64_t* frames, size_t maxFrames);

// Copies bytes from address, never faulting: false when any of it is not readable.
[[nodiscard]] bool Win32CrashReadMemory(void* dest, uint64_t address, size_t bytes);

// The program image's load address.
uint64_t Win32CrashGetModuleBase();

// Committed read-write pages outside the C heap, zero-filled; null on failure.
void* Win32VirtualAlloc(size_t bytes);
void Win32VirtualFree(void* pages, size_t bytes);

// Appends bytes to the file at a Windows-form path, creating it when missing; false when it
// cannot be opened or written.
[[nodiscard]] bool Win32CrashAppendFile(const char16_t* path, const char* data, size_t bytes);

// Writes to the standard error stream without buffering.
void Win32CrashWriteStderr(const char* text, size_t bytes);

// Ends the process at once: no exit handler, no buffered stream is flushed.
[[noreturn]] void Win32CrashExit(int code);
