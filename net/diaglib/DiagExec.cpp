// The diagnostic's command runner: a command's standard output and error are read by a thread
// each and written to the log in whole lines, so that the two streams interleave line by line.
#include "net/diaglib/DiagInt.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Process.h"

constexpr uint32_t DIAG_EXEC_POLL_MS = 10;   // between looks at the cancel event
constexpr uint32_t DIAG_EXEC_COMMAND_CHARS = 1024;

void CDiagLog::Append(const char* text, size_t bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_text.append(text, bytes);
}

void CDiagLog::Printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        return;
    Append(buffer, std::min(size_t(length), sizeof(buffer) - 1));
}

std::string CDiagLog::Text() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
}

std::string DiagLogFileText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '\r' || ch == '\0')
            continue;
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

namespace {
// What the two readers of one command share.
struct CDiagExec {
    CDiagLog* log;
    std::mutex lock;   // over kept and cut
    size_t kept = 0;   // output bytes written to the log
    bool cut = false;
};

struct CDiagReader {
    CDiagExec* exec;
    Win32Pipe* pipe;
};
}   // namespace

// Writes output of the command to the log while it stays within the cap; the first text past it
// writes the cut line instead.
static void DiagExecKeep(CDiagExec* exec, const char* text, size_t bytes) {
    std::lock_guard<std::mutex> guard(exec->lock);
    if (exec->cut)
        return;
    if (bytes > DIAG_EXEC_OUTPUT_MAX - exec->kept) {
        exec->cut = true;
        exec->log->Printf("\n[output cut after %zu bytes]\n", exec->kept);
        return;
    }
    exec->kept += bytes;
    exec->log->Append(text, bytes);
}

static uint32_t DiagExecReaderProc(void* data) {
    auto* reader = static_cast<CDiagReader*>(data);
    std::vector<char> buffer(DIAG_EXEC_READ_BYTES);
    size_t held = 0;
    for (;;) {
        const int32_t got =
            Win32PipeRead(reader->pipe, buffer.data() + held, uint32_t(buffer.size() - held));
        if (got <= 0)
            break;
        held += size_t(got);
        size_t lines = held;
        while (lines && buffer[lines - 1] != '\n')
            --lines;
        if (!lines && held == buffer.size())
            lines = held;   // a full buffer without a line end goes whole
        if (!lines)
            continue;
        DiagExecKeep(reader->exec, buffer.data(), lines);
        memmove(buffer.data(), buffer.data() + lines, held - lines);
        held -= lines;
    }
    if (held)
        DiagExecKeep(reader->exec, buffer.data(), held);   // a last line without its end
    return 0;
}

static void DiagExecWriteFailure(CDiagLog* log, const char* what, uint32_t error) {
    log->Printf("%s() failed %u\n%s\n", what, error, Win32ErrorMessage(error));
}

void DiagExecRun(CDiagLog* log, const char* commandLine, Win32Event* cancel) {
    log->Printf("*--> %s <--*\n", commandLine);
    Win32Pipe* ends[3][2] = {};   // input, output, error: {read, write}
    for (auto& pipe : ends) {
        if (!Win32PipeCreate(&pipe[0], &pipe[1])) {
            DiagExecWriteFailure(log, "CreatePipe", Win32GetLastError());
            for (auto& made : ends) {
                Win32PipeClose(made[0]);
                Win32PipeClose(made[1]);
            }
            return;
        }
    }
    char16_t wide[DIAG_EXEC_COMMAND_CHARS];
    StrFromUtf8(wide, commandLine, DIAG_EXEC_COMMAND_CHARS);
    const Win32ProcessStdHandles handles = {ends[0][0], ends[1][1], ends[2][1]};
    Win32Process* process = Win32ProcessCreate(nullptr, wide, &handles);
    const uint32_t createError = Win32GetLastError();
    // The child's ends and our end of its input: it reads an empty input, and our readers see the
    // end of its output once it and its children are gone.
    Win32PipeClose(ends[0][0]);
    Win32PipeClose(ends[0][1]);
    Win32PipeClose(ends[1][1]);
    Win32PipeClose(ends[2][1]);
    if (!process) {
        DiagExecWriteFailure(log, "Exec", createError);
        Win32PipeClose(ends[1][0]);
        Win32PipeClose(ends[2][0]);
        return;
    }

    CDiagExec exec;
    exec.log = log;
    CDiagReader readers[2] = {{&exec, ends[1][0]}, {&exec, ends[2][0]}};
    HExeThread threads[2];
    for (uint32_t i = 0; i < 2; ++i)
        threads[i] = ExeThreadCreate(DiagExecReaderProc, &readers[i], u"Reader");

    bool ended = false;
    while (!(ended = Win32ProcessWait(process, DIAG_EXEC_POLL_MS)))
        if (cancel && Win32EventWait(cancel, 0))
            break;
    if (!ended) {
        Win32ProcessTerminate(process, 1);
        (void)Win32ProcessWait(process, WIN32_WAIT_INFINITE);
    }
    for (HExeThread thread : threads)
        ExeThreadWaitAndClose(thread);
    Win32PipeClose(ends[1][0]);
    Win32PipeClose(ends[2][0]);
    const uint32_t exitCode = Win32ProcessExitCode(process);
    Win32ProcessClose(process);
    if (ended && exitCode)
        log->Printf("'%s' exit code %d\n", commandLine, int32_t(exitCode));
}
