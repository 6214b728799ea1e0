// platform/win32/Win32Process.h: processes and named mutexes of the kernel stand-in. Any thread.
// A process is started with posix_spawn from a Windows-form program path and a command line in
// the program's own grammar (blank-separated, an argument holding blanks in double quotes). A
// named mutex is a lock file in $XDG_RUNTIME_DIR (or /tmp) held with flock(): the system drops
// it when its owner ends, however it ends; the owner's pid in the file tells a later owner that
// the lock was abandoned rather than released.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Win32Process;
struct Win32Mutex;
struct Win32Pipe;

constexpr uint32_t WIN32_PROCESS_STILL_ACTIVE = 259;

// Splits a command line into its arguments: blanks and tabs separate, double quotes group and are
// dropped (a quote mark itself cannot be expressed, as in the command line the program rebuilds).
std::vector<std::u16string> Win32SplitCommandLine(const char16_t* commandLine);

// One end of an anonymous pipe. Reads and writes block; closing the last write end ends the
// reader's data.
// Makes a pipe; false with the last error set when the system has no descriptor left.
[[nodiscard]] bool Win32PipeCreate(Win32Pipe** readEnd, Win32Pipe** writeEnd);
// Reads up to bytes: the count read, 0 once every write end is closed, -1 on an error.
int32_t Win32PipeRead(Win32Pipe* pipe, void* data, uint32_t bytes);
void Win32PipeClose(Win32Pipe* pipe);

// The standard handles a started process gets in place of ours; a null end leaves it ours.
struct Win32ProcessStdHandles {
    Win32Pipe* input = nullptr;
    Win32Pipe* output = nullptr;
    Win32Pipe* error = nullptr;
};

// Starts program (Windows form) with the arguments of commandLine after its first, which names
// the program (argv[0] becomes the program's Linux path). A null program runs the command line's
// first argument, found on the search path. Null with the last error set when the program cannot
// be started. The new process inherits no descriptor of ours beyond 0, 1 and 2. With standard
// handles it gets the pipe ends as 0, 1 and 2 (the caller still closes its copies) and leads a
// process group of its own, which Win32ProcessTerminate ends whole.
Win32Process* Win32ProcessCreate(const char16_t* program, const char16_t* commandLine,
                                 const Win32ProcessStdHandles* stdHandles = nullptr);
// Ends the process (and the processes of its group, when it leads one) at once; its exit code is
// then exitCode.
void Win32ProcessTerminate(Win32Process* process, uint32_t exitCode);
// True when the process ended within ms (WIN32_WAIT_INFINITE from Win32Event.h waits forever).
bool Win32ProcessWait(Win32Process* process, uint32_t ms);
// The exit code once ended (a signal gives 128 + its number), else WIN32_PROCESS_STILL_ACTIVE.
uint32_t Win32ProcessExitCode(Win32Process* process);
uint32_t Win32ProcessId(Win32Process* process);
// Forgets the process; one that still runs lets it run on (it is reaped when it ends).
void Win32ProcessClose(Win32Process* process);

// The running program's own path in Windows form ("Z:\..."); false when it does not fit.
bool Win32GetProgramPath(char16_t* dest, uint32_t destChars);

// Creates (or opens) the mutex called name and tries to own it. *alreadyExists is set when
// another process owned it at that moment, and the caller does not own it then: it waits with
// Win32MutexWait. Null with the last error set when the lock file cannot be made.
Win32Mutex* Win32MutexCreateOwned(const char16_t* name, bool* alreadyExists);
enum class EWin32MutexWait { Owned, Abandoned };
// Waits without limit until this handle owns the mutex; Abandoned when the last owner ended
// without releasing it (this handle owns it all the same).
EWin32MutexWait Win32MutexWait(Win32Mutex* mutex);
// Gives up ownership; false when this handle did not own it.
bool Win32MutexRelease(Win32Mutex* mutex);
// Releases an owned mutex without marking it released (as if the owner ended), then frees.
void Win32MutexClose(Win32Mutex* mutex);
