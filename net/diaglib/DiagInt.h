// net/diaglib/DiagInt.h: the network diagnostic's log text and its command runner; private to
// net/diaglib. The log is appended to from the worker, the command readers and the socket
// threads' notifications: it holds its own lock.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/win32/exe/ExeAddr.h"
#include "net/diaglib/Diag.h"

struct Win32Event;
struct ExeSocket;

// Bytes one reader takes from a pipe at a time; a line longer than this is written in pieces.
constexpr uint32_t DIAG_EXEC_READ_BYTES = 8192;
// Output of one command kept in the log; the rest is read and dropped after a cut line, so a
// command that never stops talking cannot fill the memory.
constexpr size_t DIAG_EXEC_OUTPUT_MAX = 1024 * 1024;

class CDiagLog {
public:
    void Append(const char* text, size_t bytes);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string Text();

private:
    std::mutex m_lock;
    std::string m_text;
};

// The log as it is written to the file: every line feed becomes CR LF, and the carriage returns
// and NUL bytes already in the text (command output) are dropped.
std::string DiagLogFileText(const std::string& text);

// Runs commandLine (its program found on the search path) with pipes as its standard handles,
// writing a header line, its output and error lines and whatever fails into log. A set cancel
// event ends the command at once (its processes are killed, exit code 1).
void DiagExecRun(CDiagLog* log, const char* commandLine, Win32Event* cancel);

// ---- The tests ----
constexpr uint32_t DIAG_TEST_COUNT = 6;
// Bytes of a web service's answer kept; the rest is read and dropped.
constexpr size_t DIAG_HTTP_ANSWER_MAX = 64 * 1024;
// Test hook: targets in place of the program's; null restores them. Not while a run is going.
void DiagSetTargets(const DiagTargets* targets);

// The row labels, which are also the log's section titles.
const char* DiagTestLabel(uint32_t test);

// One run of the tests. The worker owns it; the lookup and socket threads reach it through the
// keys they were given, only while a test waits for them.
struct CDiagRun {
    CDiagRun();
    ~CDiagRun();
    CDiagRun(const CDiagRun&) = delete;
    CDiagRun& operator=(const CDiagRun&) = delete;

    CDiagLog log;
    std::atomic<bool> canceled{false};
    Win32Event* cancelEvent;   // manual reset: set once, by a cancel
    Win32Event* testEvent;     // auto reset: an asynchronous step of the test finished

    // Under lock: the addresses of the last lookup, the pending lookup, the open web socket.
    std::mutex lock;
    std::vector<ExeAddr> addrs;
    uint32_t lookupId = 0;
    ExeSocket* httpSocket = nullptr;
    std::string httpAnswer;
    std::atomic<uint32_t> pendingConnects{0};
};

// Runs one test against all of its targets, writing into run->log.
void DiagTestRun(CDiagRun* run, uint32_t test);
// The whole log of a run: the header, every test while none cancelled, the result section.
// rowProc (worker thread) hears each test start (done false) and complete (done true).
using FDiagRowProc = void (*)(void* param, uint32_t test, bool done);
void DiagRunTests(CDiagRun* run, FDiagRowProc rowProc, void* param);
