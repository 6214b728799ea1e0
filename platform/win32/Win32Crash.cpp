#include "platform/win32/Win32Crash.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <string>
#include <unistd.h>

#include "platform/win32/Win32Fs.h"

extern "C" char __executable_start;

static std::atomic<FWin32CrashHandler> s_handler{nullptr};
static constexpr int s_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// The report runs here after a stack overflow, so this holds the whole report writer (64 KB)
// and the signal frame.
static constexpr size_t CRASH_ALT_STACK_BYTES = 96 * 1024;

void Win32CrashRegsFromContext(const void* rawContext, Win32CrashRegs* out) {
    const greg_t* gregs = static_cast<const ucontext_t*>(rawContext)->uc_mcontext.gregs;
    *out = {};
    out->rax = uint64_t(gregs[REG_RAX]);
    out->rbx = uint64_t(gregs[REG_RBX]);
    out->rcx = uint64_t(gregs[REG_RCX]);
    out->rdx = uint64_t(gregs[REG_RDX]);
    out->rsi = uint64_t(gregs[REG_RSI]);
    out->rdi = uint64_t(gregs[REG_RDI]);
    out->rbp = uint64_t(gregs[REG_RBP]);
    out->rsp = uint64_t(gregs[REG_RSP]);
    out->r8 = uint64_t(gregs[REG_R8]);
    out->r9 = uint64_t(gregs[REG_R9]);
    out->r10 = uint64_t(gregs[REG_R10]);
    out->r11 = uint64_t(gregs[REG_R11]);
    out->r12 = uint64_t(gregs[REG_R12]);
    out->r13 = uint64_t(gregs[REG_R13]);
    out->r14 = uint64_t(gregs[REG_R14]);
    out->r15 = uint64_t(gregs[REG_R15]);
    out->rip = uint64_t(gregs[REG_RIP]);
    out->eflags = uint64_t(gregs[REG_EFL]);
    // CSGSFS packs cs, gs and fs as 16-bit fields from the low end.
    uint64_t csgsfs = uint64_t(gregs[REG_CSGSFS]);
    out->cs = uint16_t(csgsfs);
    out->gs = uint16_t(csgsfs >> 16);
    out->fs = uint16_t(csgsfs >> 32);
}

static uint32_t Win32CrashCode(int signal, const siginfo_t* info, const Win32CrashRegs& regs) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS: {
            // A fault just below the stack pointer is the guard page of an exhausted stack.
            uint64_t address = uint64_t(uintptr_t(info->si_addr));
            if (address < regs.rsp + 4096 && regs.rsp - address < 64 * 1024)
                return WIN32_EXCEPTION_STACK_OVERFLOW;
            return WIN32_EXCEPTION_ACCESS_VIOLATION;
        }
        case SIGFPE:
            return info->si_code == FPE_INTDIV ? WIN32_EXCEPTION_INT_DIVIDE_BY_ZERO
                                               : WIN32_EXCEPTION_FLT_INVALID;
        case SIGILL:
            return WIN32_EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGTRAP:
            return WIN32_EXCEPTION_BREAKPOINT;
        default:
            return WIN32_EXCEPTION_ABORT;
    }
}

static void Win32CrashSignal(int signal, siginfo_t* info, void* rawContext) {
    const auto* context = static_cast<const ucontext_t*>(rawContext);
    Win32CrashInfo crash = {};
    crash.signal = signal;
    Win32CrashRegsFromContext(context, &crash.regs);
    crash.code = Win32CrashCode(signal, info, crash.regs);
    crash.faultAddress = uint64_t(uintptr_t(info->si_addr));
    // Page-fault error code bit 1: the access was a write.
    crash.isWrite = (signal == SIGSEGV) && (context->uc_mcontext.gregs[REG_ERR] & 2);

    FWin32CrashHandler handler = s_handler.load();
    // The kernel reports a breakpoint with rip already past the int3: resuming continues after it.
    if (handler && handler(&crash))
        return;
    _exit(1);
}

void Win32CrashThreadInit() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= CRASH_ALT_STACK_BYTES)
        return;
    // Never freed: the stack must outlive every signal the thread may take.
    void* stack = mmap(nullptr, CRASH_ALT_STACK_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t alt = {};
    alt.ss_sp = stack;
    alt.ss_size = CRASH_ALT_STACK_BYTES;
    sigaltstack(&alt, nullptr);
}

void Win32CrashInstall(FWin32CrashHandler handler) {
    s_handler.store(handler);
    // The first trace loads the unwinder, which allocates: do that now, not in a crash.
    void* warm[4];
    backtrace(warm, 4);
    Win32CrashThreadInit();

    struct sigaction action = {};
    action.sa_sigaction = Win32CrashSignal;
    // NODEFER: a fault inside the report re-enters the handler, which then ends the process
    // rather than the kernel killing it with the signal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : s_signals)
        sigaction(signal, &action, nullptr);
}

void Win32CrashCaptureRegs(Win32CrashRegs* out) {
    // getcontext saves only what a call preserves: the scratch registers read as 0.
    ucontext_t context = {};
    getcontext(&context);
    Win32CrashRegsFromContext(&context, out);
    uint64_t flags;
    uint16_t cs, ss, ds, es, fs, gs;
    __asm__ volatile("pushfq\n\tpopq %0" : "=r"(flags));
    __asm__ volatile("movw %%cs, %0\n\tmovw %%ss, %1\n\tmovw %%ds, %2"
                     : "=r"(cs), "=r"(ss), "=r"(ds));
    __asm__ volatile("movw %%es, %0\n\tmovw %%fs, %1\n\tmovw %%gs, %2"
                     : "=r"(es), "=r"(fs), "=r"(gs));
    out->eflags = flags;
    out->cs = cs;
    out->ss = ss;
    out->ds = ds;
    out->es = es;
    out->fs = fs;
    out->gs = gs;
}

size_t Win32CrashBacktrace(uint64_t* frames, size_t maxFrames) {
    void* raw[128];
    int count = backtrace(raw, int(maxFrames < 128 ? maxFrames : 128));
    for (int i = 0; i < count; ++i)
        frames[i] = uint64_t(uintptr_t(raw[i]));
    return size_t(count > 0 ? count : 0);
}

// The fallback when the system refuses to read our own memory by address: the kernel copies
// from the source into the pipe and fails with EFAULT instead of faulting.
static bool Win32CrashReadByPipe(void* dest, uint64_t address, size_t bytes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes) {
        size_t chunk = bytes - done < 4096 ? bytes - done : 4096;
        const void* source = reinterpret_cast<const void*>(uintptr_t(address + done));
        ssize_t wrote = write(fds[1], source, chunk);
        if (wrote <= 0 || read(fds[0], static_cast<char*>(dest) + done, size_t(wrote)) != wrote)
            ok = false;
        else
            done += size_t(wrote);
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

bool Win32CrashReadMemory(void* dest, uint64_t address, size_t bytes) {
    if (!bytes)
        return true;
    if (address + bytes < address)
        return false;
    iovec local = {dest, bytes};
    iovec remote = {reinterpret_cast<void*>(uintptr_t(address)), bytes};
    ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == ssize_t(bytes))
        return true;
    if (got < 0 && (errno == ENOSYS || errno == EPERM))
        return Win32CrashReadByPipe(dest, address, bytes);
    return false;
}

uint64_t Win32CrashGetModuleBase() {
    return uint64_t(uintptr_t(&__executable_start));
}

void* Win32VirtualAlloc(size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void Win32VirtualFree(void* pages, size_t bytes) {
    if (pages)
        munmap(pages, bytes);
}

static bool Win32CrashWriteAll(int fd, const char* data, size_t bytes) {
    while (bytes) {
        ssize_t wrote = write(fd, data, bytes);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        bytes -= size_t(wrote);
    }
    return true;
}

bool Win32CrashAppendFile(const char16_t* path, const char* data, size_t bytes) {
    std::string posix;
    if (!Win32PathToPosix(path, &posix))
        return false;
    int fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = Win32CrashWriteAll(fd, data, bytes);
    close(fd);
    return ok;
}

void Win32CrashWriteStderr(const char* text, size_t bytes) {
    (void)Win32CrashWriteAll(STDERR_FILENO, text, bytes);
}

void Win32CrashExit(int code) {
#ifdef QV_FUZZ
    // Under the fuzzer an end after a report is a finding: abort so that its input is kept.
    abort();
#endif
    _exit(code);
}
