// Processes over posix_spawn and named mutexes over flock(). A mutex's lock file is never removed:
// removing it would let a third process lock a fresh file while the second holds the old one.
#include "platform/win32/Win32Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Fs.h"

extern char** environ;

struct Win32Process {
    pid_t pid;
    bool ended;
    uint32_t exitCode;
    bool group;   // leads a process group of its own
    bool terminated;
    uint32_t terminateCode;   // the exit code once terminated
};

struct Win32Pipe {
    int fd;
};

bool Win32PipeCreate(Win32Pipe** readEnd, Win32Pipe** writeEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    *readEnd = new Win32Pipe{fds[0]};
    *writeEnd = new Win32Pipe{fds[1]};
    return true;
}

int32_t Win32PipeRead(Win32Pipe* pipe, void* data, uint32_t bytes) {
    for (;;) {
        ssize_t got = read(pipe->fd, data, bytes);
        if (got >= 0)
            return int32_t(got);
        if (errno != EINTR)
            return -1;
    }
}

void Win32PipeClose(Win32Pipe* pipe) {
    if (!pipe)
        return;
    close(pipe->fd);
    delete pipe;
}

struct Win32Mutex {
    int fd;
    bool owned;
};

static bool Win32IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

std::vector<std::u16string> Win32SplitCommandLine(const char16_t* commandLine) {
    std::vector<std::u16string> args;
    const char16_t* s = commandLine ? commandLine : u"";
    for (;;) {
        while (Win32IsBlank(*s))
            ++s;
        if (!*s)
            return args;
        std::u16string arg;
        bool quoted = false;
        for (; *s && (quoted || !Win32IsBlank(*s)); ++s) {
            if (*s == u'"')
                quoted = !quoted;
            else
                arg.push_back(*s);
        }
        args.push_back(std::move(arg));
    }
}

Win32Process* Win32ProcessCreate(const char16_t* program, const char16_t* commandLine,
                                 const Win32ProcessStdHandles* stdHandles) {
    std::vector<std::u16string> args = Win32SplitCommandLine(commandLine);
    const bool search = !program;
    std::string path;
    if (search) {
        if (args.empty()) {
            Win32SetLastError(WIN32_ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        path = Win32ToUtf8(args[0].data(), args[0].size());
    } else if (!Win32PathToPosix(program, &path)) {
        return nullptr;   // the last error is set
    }
    std::vector<std::string> utf8;
    utf8.push_back(path);
    for (size_t i = 1; i < args.size(); ++i)
        utf8.push_back(Win32ToUtf8(args[i].data(), args[i].size()));
    std::vector<char*> argv;
    for (std::string& arg : utf8)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Windows runs any program image it can read; a file we wrote ourselves has no execute bit
    // yet, so it gets one wherever it may be read.
    struct stat st;
    if (!search && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        !(st.st_mode & S_IXUSR)) {
        mode_t exec = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2;
        (void)chmod(path.c_str(), (st.st_mode & 07777) | exec);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors opened without close-on-exec elsewhere (a held lock above all) stay behind.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (stdHandles) {
        // dup2 clears close-on-exec on the copy; the pipes' own descriptors close at the exec.
        const Win32Pipe* ends[3] = {stdHandles->input, stdHandles->output, stdHandles->error};
        for (int target = 0; target < 3; ++target)
            if (ends[target])
                posix_spawn_file_actions_adddup2(&actions, ends[target]->fd, target);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int err = search ? posix_spawnp(&pid, path.c_str(), &actions, &attributes, argv.data(), environ)
                     : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        Win32SetLastError(Win32ErrorFromErrno(err));
        return nullptr;
    }
    return new Win32Process{pid,   false, WIN32_PROCESS_STILL_ACTIVE, stdHandles != nullptr,
                            false, 0};
}

void Win32ProcessTerminate(Win32Process* process, uint32_t exitCode) {
    if (!process || process->ended)
        return;
    process->terminated = true;
    process->terminateCode = exitCode;
    (void)kill(process->group ? -process->pid : process->pid, SIGKILL);
}

static void Win32ProcessNoteStatus(Win32Process* process, int status) {
    process->ended = true;
    if (process->terminated)
        process->exitCode = process->terminateCode;
    else if (WIFEXITED(status))
        process->exitCode = uint32_t(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        process->exitCode = 128 + uint32_t(WTERMSIG(status));
    else
        process->exitCode = 1;
}

static bool Win32ProcessPoll(Win32Process* process, bool block) {
    if (process->ended)
        return true;
    int status = 0;
    for (;;) {
        pid_t got = waitpid(process->pid, &status, block ? 0 : WNOHANG);
        if (got == process->pid) {
            Win32ProcessNoteStatus(process, status);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR) {
            // Reaped elsewhere: the code is lost, the process is gone all the same.
            process->ended = true;
            process->exitCode = 1;
            return true;
        }
    }
}

bool Win32ProcessWait(Win32Process* process, uint32_t ms) {
    if (!process)
        return true;
    if (ms == WIN32_WAIT_INFINITE)
        return Win32ProcessPoll(process, true);
    for (;;) {
        if (Win32ProcessPoll(process, false))
            return true;
        if (!ms)
            return false;
        uint32_t step = ms < 5 ? ms : 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        ms -= step;
    }
}

uint32_t Win32ProcessExitCode(Win32Process* process) {
    Win32ProcessPoll(process, false);
    return process->exitCode;
}

uint32_t Win32ProcessId(Win32Process* process) {
    return uint32_t(process->pid);
}

void Win32ProcessClose(Win32Process* process) {
    if (!process)
        return;
    if (!Win32ProcessPoll(process, false)) {
        pid_t pid = process->pid;   // reaped when it ends, so that it leaves no zombie
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    delete process;
}

bool Win32GetProgramPath(char16_t* dest, uint32_t destChars) {
    uint32_t length = Win32GetModuleFileName(nullptr, dest, destChars);
    return length && length < destChars;
}

// Same file-name scheme as the single-instance lock, with its own prefix.
static std::string Win32MutexPath(const char* dir, const char16_t* name) {
    std::string file = std::string(dir) + "/qv-mutex-";
    for (const char16_t* s = name; *s && file.size() < 220; ++s) {
        char16_t ch = *s;
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
            (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'_') {
            file.push_back(char(ch));
        } else {
            char code[8];
            snprintf(code, sizeof(code), "%%%04X", unsigned(ch));
            file += code;
        }
    }
    return file + ".lock";
}

static int Win32MutexOpenFile(const char16_t* name) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    int fd = -1;
    if (runtime && runtime[0] == '/')
        fd = open(Win32MutexPath(runtime, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = open(Win32MutexPath("/tmp", name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd;
}

// The owner's record: its pid while it owns the mutex, nothing once it released it.
static void Win32MutexMarkOwned(Win32Mutex* mutex) {
    mutex->owned = true;
    std::string record = std::to_string(getpid()) + "\n";
    if (ftruncate(mutex->fd, 0) != 0 || pwrite(mutex->fd, record.data(), record.size(), 0) < 0)
        return;   // an unreadable record only costs the abandoned report
}

Win32Mutex* Win32MutexCreateOwned(const char16_t* name, bool* alreadyExists) {
    *alreadyExists = false;
    int fd = Win32MutexOpenFile(name);
    if (fd < 0) {
        Win32SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    auto* mutex = new Win32Mutex{fd, false};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        Win32MutexMarkOwned(mutex);
        return mutex;
    }
    *alreadyExists = true;
    Win32SetLastError(WIN32_ERROR_ALREADY_EXISTS);
    return mutex;
}

EWin32MutexWait Win32MutexWait(Win32Mutex* mutex) {
    if (mutex->owned)
        return EWin32MutexWait::Owned;
    while (flock(mutex->fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            break;   // FIXME: a failing flock leaves only the file's word to go by
    }
    char record[32] = {};
    ssize_t bytes = pread(mutex->fd, record, sizeof(record) - 1, 0);
    Win32MutexMarkOwned(mutex);
    return bytes > 0 ? EWin32MutexWait::Abandoned : EWin32MutexWait::Owned;
}

bool Win32MutexRelease(Win32Mutex* mutex) {
    if (!mutex || !mutex->owned)
        return false;
    if (ftruncate(mutex->fd, 0) != 0) {
        // The next owner will call the mutex abandoned; it owns it all the same.
    }
    mutex->owned = false;
    flock(mutex->fd, LOCK_UN);
    return true;
}

void Win32MutexClose(Win32Mutex* mutex) {
    if (!mutex)
        return;
    close(mutex->fd);   // closing the only descriptor drops the flock
    delete mutex;
}
