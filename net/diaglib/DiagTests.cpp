// The diagnostic's six tests and the run that writes them into one log. Lookups and connects are
// asynchronous: their procedures run on the lookup and socket threads and report through the
// run's test event, for which the worker waits (DiagTestWait). Invariants:
// 1. A test returns only once every lookup, connect and socket it started has reported: a
//    procedure never touches a run that has moved on.
// 2. A cancel or a time-out ends what is still pending (lookups, connects, the open web socket),
//    so the worker's wait always ends.
#include "net/diaglib/DiagInt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "platform/win32/Win32Event.h"

// Together these bound a step: one that never answers is cancelled after 10 seconds, and the
// cancel is repeated every second until the step has reported.
constexpr uint32_t DIAG_WAIT_MS = 10000;        // for one asynchronous step
constexpr uint32_t DIAG_WAIT_AGAIN_MS = 1000;   // after what was pending was cancelled
constexpr uint16_t DIAG_PORT_SERVER = 6112;
constexpr uint16_t DIAG_PORT_WEB = 80;
constexpr char DIAG_SEPARATOR[] =
    "==============================================================================";
// sizeof counts the terminating NUL, so 79 bytes make the 78 columns of the rule.
static_assert(sizeof(DIAG_SEPARATOR) - 1 == 78);

// The program's targets: names of the reserved test domain, which the installation's host table
// maps; the file and authentication servers are the first of their kind.
static const DiagTargets s_programTargets = {
    "whoami.quelvane.test",
    {"diag.quelvane.test", "File1.quelvane.test", "Auth1.quelvane.test", "portal.quelvane.test"},
    "trace.quelvane.test",
    "ip addr",
    "ss -tn",
    "tracepath -n",
};
// Read without a lock, which is why it may change only between runs.
static const DiagTargets* s_targets = &s_programTargets;

// Indexed by test number, so the order has to match the cases of DiagTestRun.
static const char* const s_testLabels[DIAG_TEST_COUNT] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

const DiagTargets& DiagGetTargets() {
    return *s_targets;
}

void DiagSetTargets(const DiagTargets* targets) {
    // Only the pointer is kept: the caller's structure must outlive every use of DiagGetTargets'
    // reference.
    s_targets = targets ? targets : &s_programTargets;
}

const char* DiagTestLabel(uint32_t test) {
    ASSERT(test < DIAG_TEST_COUNT);
    return s_testLabels[test];
}

// The cancel event stays set once signalled, so every later wait and each of the parallel traces
// sees it. The test event resets with the wait it wakes, so the report of one step cannot end the
// wait for the next.
CDiagRun::CDiagRun()
    : cancelEvent(Win32EventCreate(true, false)), testEvent(Win32EventCreate(false, false)) {
    ASSERT_TEXT(cancelEvent, "s_cancelEvent");
    ASSERT_TEXT(testEvent, "s_testEvent");
}

CDiagRun::~CDiagRun() {
    Win32EventClose(cancelEvent);
    Win32EventClose(testEvent);
}

// ---- Waiting ----

static void DiagCancelPending(CDiagRun* run);

// Waits for the test event; a cancel or the time-out cancels what is pending and waits on until
// the cancelled steps have reported.
static void DiagTestWait(CDiagRun* run) {
    Win32Event* events[2] = {run->testEvent, run->cancelEvent};
    // Index 0 is the test event: the step has reported by itself and nothing is left to cancel.
    if (Win32EventWaitAny(events, 2, DIAG_WAIT_MS) == 0)
        return;
    // Cancelling once may not be enough: a web connection can come up just after DiagCancelPending
    // looked and found no open socket. The next pass finds it in httpSocket and shuts it down.
    // Only the test event ends the loop, since returning earlier would leave a procedure holding a
    // run that may be gone.
    do
        DiagCancelPending(run);
    while (!Win32EventWait(run->testEvent, DIAG_WAIT_AGAIN_MS));
}

// ---- Lookups ----

static void DiagOnLookup(uintptr_t userValue, const char16_t*, uint32_t count,
                         const ExeAddr* addrs) {
    auto* run = reinterpret_cast<CDiagRun*>(userValue);
    {
        std::lock_guard<std::mutex> guard(run->lock);
        // A null list counts as no addresses, whatever count says; DiagLookup then writes the
        // failure.
        run->addrs.assign(addrs, addrs + (addrs ? count : 0));
        // Zero tells DiagCancelPending that no lookup is pending any more.
        run->lookupId = 0;
    }
    Win32EventSet(run->testEvent);
}

// The host's addresses with port (the host table's, where it names one); empty, with the
// failure written, when it has none.
static std::vector<ExeAddr> DiagLookup(CDiagRun* run, const char* host, uint16_t port) {
    char16_t name[EXE_ADDR_NAME_CHARS];
    StrFromUtf8(name, host, EXE_ADDR_NAME_CHARS);
    {
        // The lock is held across the start of the lookup because DiagOnLookup takes it too. A
        // quick answer therefore cannot clear lookupId before ExeAddrLookup has stored it, which
        // would leave the id of a finished lookup behind.
        std::lock_guard<std::mutex> guard(run->lock);
        run->addrs.clear();
        ExeAddrLookup(&run->lookupId, DiagOnLookup, name, port, reinterpret_cast<uintptr_t>(run));
    }
    DiagTestWait(run);
    std::vector<ExeAddr> addrs;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        // Takes the addresses out of the run. After a cancel the list may still hold some, so
        // callers check canceled as well as an empty list.
        addrs.swap(run->addrs);
    }
    if (addrs.empty())
        run->log.Printf("%s - address lookup failed\n", host);
    return addrs;
}

static void DiagAddrText(const ExeAddr& addr, uint32_t format, char* dest, size_t bytes) {
    char16_t wide[32];
    ExeAddrToString(&addr, wide, 32, format);
    StrToUtf8(dest, wide, uint32_t(bytes));
}

// ---- Test 2: the external address ----

static void DiagHttpWriteAnswer(CDiagRun* run, const std::string& answer) {
    // Writes what stands between the body tags, in either case of letters: "<BODY>abc</BODY>"
    // gives "abc" and an empty line. The opening tag must be bare, since one with attributes does
    // not match. An empty answer, as after a connection that brought no data, counts as invalid.
    const char* begin = strcasestr(answer.c_str(), "<body>");
    const char* end = begin ? strcasestr(begin + 6, "</body>") : nullptr;
    if (!end) {
        run->log.Printf("Invalid http response\n");
        return;
    }
    begin += 6;
    run->log.Append(begin, size_t(end - begin));
    run->log.Append("\n\n", 2);
}

// The web socket's life as seen from its thread: a failed connect ends the step at once, while a
// connected one gathers data until the disconnect, which writes the answer and ends the step. Each
// path sets the test event once, matching the single wait in DiagTestHttp.
static int DiagHttpNotify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea) {
    switch (code) {
        case EXE_SOCKET_CONNECT_FAILED: {
            auto* run =
                reinterpret_cast<CDiagRun*>(static_cast<ExeSocketConnectRecord*>(record)->key);
            run->log.Printf("Connect failed\n");
            Win32EventSet(run->testEvent);
            return 0;
        }
        case EXE_SOCKET_CONNECTED: {
            // Only the connect records carry the key, so the run is stored in the socket's user
            // area for the data and disconnect notifications.
            auto* run =
                reinterpret_cast<CDiagRun*>(static_cast<ExeSocketConnectRecord*>(record)->key);
            *userArea = reinterpret_cast<uintptr_t>(run);
            std::lock_guard<std::mutex> guard(run->lock);
            run->httpSocket = socket;
            return 1;
        }
        case EXE_SOCKET_DATA: {
            auto* run = reinterpret_cast<CDiagRun*>(*userArea);
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            std::lock_guard<std::mutex> guard(run->lock);
            // Cannot wrap, as no append takes more than the room left. With 65000 bytes kept and
            // 1000 arriving, room is 536 and the other 464 are dropped.
            const size_t room = DIAG_HTTP_ANSWER_MAX - run->httpAnswer.size();
            run->httpAnswer.append(reinterpret_cast<const char*>(data->data),
                                   std::min<size_t>(room, data->bytes));
            // Dropped bytes are reported as consumed too, so the socket goes on reading to the end
            // of the answer.
            data->consumed = data->bytes;
            return 1;
        }
        case EXE_SOCKET_DISCONNECTED: {
            auto* run = reinterpret_cast<CDiagRun*>(*userArea);
            std::string answer;
            {
                std::lock_guard<std::mutex> guard(run->lock);
                answer.swap(run->httpAnswer);
                // Cleared under the lock before the socket is deleted below: DiagCancelPending
                // shuts the socket down under the same lock, so it never reaches a deleted one.
                run->httpSocket = nullptr;
            }
            DiagHttpWriteAnswer(run, answer);
            ExeSocketDelete(socket);
            // Must come last: once the worker wakes, the run may move on or be destroyed.
            Win32EventSet(run->testEvent);
            return 0;
        }
        default:
            return 1;
    }
}

static void DiagTestHttp(CDiagRun* run, const char* host) {
    std::vector<ExeAddr> addrs = DiagLookup(run, host, DIAG_PORT_WEB);
    if (addrs.empty() || run->canceled)
        return;
    char request[256];
    // snprintf returns the length the whole text needs, even when it was cut, hence the limit of
    // 255 at the connect. For the program's own target the request is 56 bytes.
    const int bytes =
        snprintf(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    uint32_t socketId = 0;
    ExeSocketConnect(&socketId, &addrs[0], DiagHttpNotify, nullptr,
                     reinterpret_cast<uintptr_t>(run), request,
                     uint32_t(std::min<int>(bytes, sizeof(request) - 1)), 0, 0, 0, 0);
    // The answer is complete only at the disconnect. If the server keeps the connection open, the
    // time-out shuts it down, and what has arrived by then is written.
    DiagTestWait(run);
}

// ---- Test 3: server connectivity ----

namespace {
// One pending connect, allocated for its notification and freed by DiagConnectReport. It keeps the
// address because the report names it after DiagTestConnect's loop has gone on.
struct CDiagConnect {
    CDiagRun* run;
    ExeAddr addr;
};
}   // namespace

static void DiagConnectCountDown(CDiagRun* run) {
    // fetch_sub returns the value before the subtraction, so 1 marks the last holder. Only that
    // one wakes the worker, and it must not touch the run afterwards.
    if (run->pendingConnects.fetch_sub(1) == 1) {
        run->log.Append("\n", 1);
        Win32EventSet(run->testEvent);
    }
}

static void DiagConnectReport(CDiagConnect* connect, bool succeeded) {
    char text[32];
    DiagAddrText(connect->addr, EXE_ADDR_FORMAT_WITH_PORT, text, sizeof(text));
    connect->run->log.Printf("%20s - connect %s\n", text, succeeded ? "succeeded" : "failed");
    // Copied out because connect is freed before the count goes down.
    CDiagRun* run = connect->run;
    delete connect;
    DiagConnectCountDown(run);
}

static int DiagConnectNotify(ExeSocket* socket, uint32_t code, void* record, uintptr_t*) {
    switch (code) {
        case EXE_SOCKET_CONNECT_FAILED:
        case EXE_SOCKET_CONNECTED: {
            auto* connect =
                reinterpret_cast<CDiagConnect*>(static_cast<ExeSocketConnectRecord*>(record)->key);
            DiagConnectReport(connect, code == EXE_SOCKET_CONNECTED);
            return 0;   // a connection that came is closed at once
        }
        // May come after the test has moved on, so it uses neither the run nor the connect, which
        // is already freed.
        case EXE_SOCKET_DISCONNECTED:
            ExeSocketDelete(socket);
            return 0;
        default:
            return 1;
    }
}

static void DiagTestConnect(CDiagRun* run, const char* host) {
    std::vector<ExeAddr> addrs = DiagLookup(run, host, DIAG_PORT_SERVER);
    // Written after the lookup, so a failed lookup's line stands above its host's name.
    run->log.Printf("%s\n", host);
    if (addrs.empty() || run->canceled)
        return;
    // The extra one is held by this function while it starts connects, so that early reports
    // cannot reach zero and wake the worker too soon. With two addresses and two ports the count
    // rises by 4 above it; the four reports and the count-down after the loop bring it to zero,
    // whichever comes last.
    run->pendingConnects = 1;
    for (uint16_t port : {DIAG_PORT_SERVER, DIAG_PORT_WEB}) {
        for (const ExeAddr& addr : addrs) {
            auto* connect = new CDiagConnect{run, addr};
            ExeAddrSetPort(port, &connect->addr);
            // Counted before the connect starts, as its report may arrive at once.
            ++run->pendingConnects;
            uint32_t socketId = 0;
            ExeSocketConnect(&socketId, &connect->addr, DiagConnectNotify, nullptr,
                             reinterpret_cast<uintptr_t>(connect), nullptr, 0, 0, 0, 0, 0);
        }
    }
    DiagConnectCountDown(run);
    DiagTestWait(run);
}

// Ends whatever kind of step is pending without knowing which test waits. It may be called
// repeatedly, also when nothing is left. The cancelled steps still report through their own
// procedures, which set the test event.
static void DiagCancelPending(CDiagRun* run) {
    uint32_t lookupId;
    ExeSocket* web;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        // Copied so that the lookup is cancelled with the lock released: DiagOnLookup needs that
        // lock to report.
        lookupId = run->lookupId;
        web = run->httpSocket;
        if (web)
            ExeSocketShutdown(web, 1);   // its disconnected notification ends the step
    }
    if (lookupId)
        ExeAddrCancelLookup(DiagOnLookup, lookupId);
    ExeSocketCancelConnect(DiagHttpNotify, 0);
    ExeSocketCancelConnect(DiagConnectNotify, 0);
}

// ---- Tests 0, 1 and 4: commands ----

namespace {
// One route trace with a log of its own, so that traces running side by side do not mix their
// lines. It is held by pointer because its thread keeps the address while the vector grows.
struct CDiagTrace {
    CDiagRun* run;
    std::string command;
    CDiagLog log;
};
}   // namespace

static uint32_t DiagTraceProc(void* data) {
    auto* trace = static_cast<CDiagTrace*>(data);
    DiagExecRun(&trace->log, trace->command.c_str(), trace->run->cancelEvent);
    return 0;
}

static void DiagTestTrace(CDiagRun* run, const char* host) {
    std::vector<ExeAddr> addrs = DiagLookup(run, host, DIAG_PORT_WEB);
    if (run->canceled)
        return;
    std::vector<std::unique_ptr<CDiagTrace>> traces;
    std::vector<HExeThread> threads;
    for (const ExeAddr& addr : addrs) {
        char text[32];
        DiagAddrText(addr, EXE_ADDR_FORMAT_ADDRESS, text, sizeof(text));
        auto trace = std::make_unique<CDiagTrace>();
        trace->run = run;
        trace->command = std::string(DiagGetTargets().traceCommand) + " " + text;
        threads.push_back(ExeThreadCreate(DiagTraceProc, trace.get(), u"Exec"));
        traces.push_back(std::move(trace));
    }
    // Every thread is joined before any log is read or freed. A cancel ends the commands through
    // the cancel event, so this wait is short then.
    for (HExeThread thread : threads)
        ExeThreadWaitAndClose(thread);
    // Appended in the order of the addresses, not of completion; after a cancel the partial output
    // is kept too.
    for (const auto& trace : traces) {
        const std::string text = trace->log.Text();
        run->log.Append(text.data(), text.size());
    }
}

void DiagTestRun(CDiagRun* run, uint32_t test) {
    const DiagTargets& targets = DiagGetTargets();
    switch (test) {
        case 0:
        case 1:
            DiagExecRun(&run->log, test ? targets.connectionCommand : targets.adapterCommand,
                        run->cancelEvent);
            break;
        case 2:
            DiagTestHttp(run, targets.externalAddress);
            break;
        case 3:
            // The flag is checked for each host, so a cancel skips the remaining ones.
            for (const char* host : targets.servers)
                if (!run->canceled)
                    DiagTestConnect(run, host);
            break;
        case 4:
            DiagTestTrace(run, targets.trace);
            break;
        default:
            break;   // the system report comes with the dialog
    }
}

// ---- The run ----

void DiagRunTests(CDiagRun* run, FDiagRowProc rowProc, void* param) {
    run->log.Printf("Tolmarch diagnostic utility [%u]\n\n", ProductGetBuildId());
    // The kernel's version stands where the system's is asked for; it has no build number or
    // service pack of its own.
    OsSystemInfo system;
    OsGetSystemInfoBrief(&system);
    run->log.Printf("Windows version: %u.%u\nBuild %u\n%s\n\n", unsigned(system.osMajor),
                    unsigned(system.osMinor), 0u, "");
    // The loop checks the flag, while waits and running commands watch the cancel event, so a
    // cancel has to set both to stop promptly. A test cut short still gets its completion line and
    // its done call.
    for (uint32_t test = 0; test < DIAG_TEST_COUNT && !run->canceled; ++test) {
        if (rowProc)
            rowProc(param, test, false);
        run->log.Printf("\n%s\n= %s\n%s\n", DIAG_SEPARATOR, DiagTestLabel(test), DIAG_SEPARATOR);
        const uint32_t start = TimeGetSystemMs();
        DiagTestRun(run, test);
        // The unsigned 32-bit difference stays right when the clock wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ms, written as 0.51.
        run->log.Printf("Completed in %3.2f seconds\n\n",
                        double(uint32_t(TimeGetSystemMs() - start)) / 1000);
        if (rowProc)
            rowProc(param, test, true);
    }
    run->log.Printf("\n%s\n= %s\n%s\n", DIAG_SEPARATOR, "Result", DIAG_SEPARATOR);
    // Reads the flag afresh, so a cancel during the last test also counts as canceled.
    run->log.Printf("Test %s\n<EOF>\n", run->canceled ? "canceled" : "complete");
}
