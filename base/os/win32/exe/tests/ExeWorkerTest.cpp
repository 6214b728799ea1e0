#include "base/os/win32/exe/Exe.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/os/win32/OsBasePath.h"
#include "base/os/win32/tests/support/OsHostFake.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "base/rtl/Prop.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"
#include "platform/win32/Win32Thread.h"

namespace {
// Notifications of a file opened with GatedNotify block their worker until the gate opens.
std::mutex s_workerGateLock;
std::condition_variable s_workerGateCond;
bool s_workerGateOpen;
std::atomic<int> s_workerGateEntered;

void GatedNotify(ExeFile*, uint32_t, ExeIoRecord*, uintptr_t*) {
    s_workerGateEntered.fetch_add(1);
    std::unique_lock<std::mutex> lock(s_workerGateLock);
    s_workerGateCond.wait(lock, [] { return s_workerGateOpen; });
}

void OpenGate(bool open) {
    {
        std::lock_guard<std::mutex> guard(s_workerGateLock);
        s_workerGateOpen = open;
    }
    s_workerGateCond.notify_all();
}

void QuietNotify(ExeFile*, uint32_t, ExeIoRecord*, uintptr_t*) {}

ExeFile* OpenScratch(const CExeTestDir& dir, FExeFileNotify notify) {
    uint32_t error;
    ExeFile* file = ExeFileOpen(dir.Path("scratch").c_str(), notify, &error, EXE_OPEN_WRITE, 0,
                                nullptr, nullptr);
    EXPECT_NE(file, nullptr);
    return file;
}
}   // namespace

// Two barriers hold both workers in their notifications: the first task is running, the third
// is still pending.
TEST(ExeWorker, WaitForTaskSeesRunningPendingAndFinishedTasks) {
    CExeTestDir dir;
    ExeFile* file = OpenScratch(dir, GatedNotify);
    s_workerGateEntered = 0;
    OpenGate(false);
    uint32_t running = ExeFileBarrier(file, 1, 0);
    uint32_t second = ExeFileBarrier(file, 1, 0);
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_workerGateEntered.load() == 2; }));
    uint32_t pending = ExeFileBarrier(file, 1, 0);
    EXPECT_FALSE(ExeFileWait(file, running, 0));
    EXPECT_FALSE(ExeFileWait(file, pending, 0));
    {
        CExeTestClock clock;
        std::atomic<int> timedResult{-1};
        std::thread waiter([&] { timedResult = ExeFileWait(file, pending, 1000) ? 1 : 0; });
        while (timedResult.load() == -1) {
            clock.Advance(100);
            std::this_thread::yield();
        }
        waiter.join();
        EXPECT_EQ(timedResult.load(), 0);
    }
    std::atomic<bool> finished{false};
    std::thread waiter([&] { finished = ExeFileWait(file, pending, EXE_INFINITE); });
    OpenGate(true);
    waiter.join();
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(ExeFileWait(file, running, EXE_INFINITE));
    EXPECT_TRUE(ExeFileWait(file, second, EXE_INFINITE));
    EXPECT_TRUE(ExeFileWait(file, running, 0));   // done: no such task any more
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Both workers held in notifications of one file: a waiter on another file runs that file's
// queued tasks itself, up to its own and in their order, with no worker free to take them.
TEST(ExeWorker, WaiterRunsTheQueuedTasksOfItsFileUpToItsOwnInOrder) {
    CExeTestDir dir;
    ExeFile* gated = OpenScratch(dir, GatedNotify);
    s_workerGateEntered = 0;
    OpenGate(false);
    (void)ExeFileBarrier(gated, 1, 0);
    (void)ExeFileBarrier(gated, 1, 0);
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_workerGateEntered.load() == 2; }));

    uint32_t error;
    ExeFile* file = ExeFileOpen(dir.Path("other").c_str(), QuietNotify, &error, EXE_OPEN_WRITE, 0,
                                nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    char read[10] = {'x'};
    uint32_t first = ExeFileRead(file, read, 0, sizeof(read), EXE_IO_NOTIFY, 0);
    EXPECT_TRUE(ExeFileWait(file, first, EXE_INFINITE));   // no worker was free to run it
    EXPECT_EQ(read[0], 0);

    static const char written[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    static const char rewritten[4] = {'a', 'b', 'c', 'd'};
    uint32_t firstWrite = ExeFileWrite(file, written, 0, sizeof(written), EXE_IO_NOTIFY, 0);
    uint32_t readBack = ExeFileRead(file, read, 0, sizeof(read), EXE_IO_NOTIFY, 0);
    uint32_t after = ExeFileWrite(file, rewritten, 0, sizeof(rewritten), EXE_IO_NOTIFY, 0);
    EXPECT_TRUE(ExeFileWait(file, readBack, EXE_INFINITE));
    EXPECT_TRUE(ExeFileWait(file, firstWrite, 0));
    EXPECT_EQ(memcmp(read, written, sizeof(read)), 0);   // the later write had not run yet
    EXPECT_FALSE(ExeFileWait(file, after, 0));           // and still waits for a worker
    OpenGate(true);
    EXPECT_TRUE(ExeFileWait(file, after, 5000));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    ExeFileClose(gated, IO_FILE_DONT_TRUNCATE);
}

namespace {
std::atomic<uint32_t> s_chainedTask;

// The first notification queues a next step, as a commit's notifications do.
void ChainNotify(ExeFile* file, uint32_t, ExeIoRecord* record, uintptr_t*) {
    static const char byte = 'z';
    if (record->param == 1)
        s_chainedTask = ExeFileWrite(file, &byte, 0, 1, EXE_IO_NOTIFY, 2);
}
}   // namespace

// A task that a notification queues while a waiter runs its file's tasks is left to a worker when
// the wait ends; one queued by a thread that holds its wakes reaches a worker once that thread
// waits for it, or lets go. The waits with a limit run nothing themselves.
TEST(ExeWorker, TasksQueuedWhileWakesAreHeldStillReachAWorker) {
    CExeTestDir dir;
    ExeFile* file = OpenScratch(dir, ChainNotify);
    s_chainedTask = 0;
    uint32_t first = ExeFileBarrier(file, 1, 1);
    EXPECT_TRUE(ExeFileWait(file, first, EXE_INFINITE));
    ASSERT_NE(s_chainedTask.load(), 0u);
    EXPECT_TRUE(ExeFileWait(file, s_chainedTask.load(), 5000));

    ExeTaskWakeHold();
    uint32_t held = ExeFileBarrier(file, 0, 0);
    EXPECT_TRUE(ExeFileWait(file, held, 5000));
    held = ExeFileBarrier(file, 0, 0);
    ExeTaskWakeRelease();
    EXPECT_TRUE(ExeFileWait(file, held, 5000));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(ExeWorker, TaskIdsSkipZeroAtTheWrap) {
    CExeTestDir dir;
    ExeFile* file = OpenScratch(dir, QuietNotify);
    W9xSetLastTaskId(0xFFFFFFFEu);
    EXPECT_EQ(ExeFileBarrier(file, 0, 0), 0xFFFFFFFFu);
    uint32_t wrapped = ExeFileBarrier(file, 0, 0);
    EXPECT_EQ(wrapped, 1u);
    EXPECT_TRUE(ExeFileWait(file, wrapped, EXE_INFINITE));
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
}

namespace {
std::atomic<int> s_idleInside;
std::atomic<int> s_idleMaxInside;
std::atomic<int> s_idleCalls;
std::atomic<int> s_idleBadWorker;
std::atomic<int> s_idleBadState;
constexpr int IDLE_BUSY_CALLS = 300;

uint32_t BusyIdle(uint32_t, uint32_t worker) {
    int inside = s_idleInside.fetch_add(1) + 1;
    int seen = s_idleMaxInside.load();
    while (inside > seen && !s_idleMaxInside.compare_exchange_weak(seen, inside)) {
    }
    if (worker != 1 && worker != 2)
        s_idleBadWorker.fetch_add(1);
    if (PropContextGet() || ExeGetFailWaitCall())
        s_idleBadState.fetch_add(1);
    for (int i = 0; i < 50; ++i)
        std::this_thread::yield();
    s_idleInside.fetch_sub(1);
    // Wants to run again at once for a while: the runner keeps its role all that time.
    return s_idleCalls.fetch_add(1) < IDLE_BUSY_CALLS ? 0 : EXE_INFINITE;
}

uint32_t SecondIdle(uint32_t, uint32_t) {
    return 5000;
}
}   // namespace

// At most one worker runs the idle procedures at a time; meanwhile the other runs the tasks.
TEST(ExeWorker, IdleProceduresRunOnOneWorkerAtATimeWhileTheOtherRunsTasks) {
    CExeTestDir dir;
    ExeFile* file = OpenScratch(dir, QuietNotify);
    s_idleInside = s_idleMaxInside = s_idleCalls = s_idleBadWorker = s_idleBadState = 0;
    ExeIdleProcRegister(BusyIdle);
    ExeIdleProcRegister(SecondIdle);
    // Tasks queued while the idle procedure keeps asking to run at once still get done.
    for (int i = 0; i < 20; ++i) {
        uint32_t id = ExeFileWrite(file, "abcd", uint64_t(i) * 4, 4, 0, 0);
        EXPECT_TRUE(ExeFileWait(file, id, EXE_INFINITE));
    }
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_idleCalls.load() > IDLE_BUSY_CALLS; }));
    ExeIdleProcUnregister(BusyIdle);
    ExeIdleProcUnregister(SecondIdle);
    // Wake both workers once more so that no copy of the array is still running.
    uint32_t last = 0;
    for (int i = 0; i < 4; ++i)
        last = ExeFileBarrier(file, 0, 0);
    EXPECT_TRUE(ExeFileWait(file, last, EXE_INFINITE));
    EXPECT_EQ(s_idleMaxInside.load(), 1);
    EXPECT_EQ(s_idleBadWorker.load(), 0);
    EXPECT_EQ(s_idleBadState.load(), 0);
    ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(std::filesystem::file_size(dir.Posix("scratch")), 80u);
}

TEST(ExeWorker, WaitShutdownReturnsOnceShutdownIsSignalled) {
    std::atomic<bool> returned{false};
    std::thread entry([&] {
        ExeWaitShutdown();
        returned = true;
    });
    ExeSignalShutdown();
    entry.join();
    EXPECT_TRUE(returned.load());
    ExeWaitShutdown();   // the event stays set
}

// Stopping waits for the queued work; the exit handler that follows has nothing left to do.
TEST(ExeWorkerDeathTest, ShutdownDrainsTheQueueBeforeStoppingTheWorkers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CExeTestDir dir;
    EXPECT_EXIT(
        {
            ExeFile* file = OpenScratch(dir, QuietNotify);
            static char block[4096];
            for (int i = 0; i < 64; ++i)
                (void)ExeFileWrite(file, block, uint64_t(i) * sizeof(block), sizeof(block), 0, 0);
            ExeFileClose(file, IO_FILE_DONT_TRUNCATE);
            ExeShutdown(EXE_INFINITE);
            bool complete = std::filesystem::file_size(dir.Posix("scratch")) == 64 * 4096 &&
                            ExeGetPerfCounter(IOPERF_THREADS_RUNNING) == 0;
            fprintf(stderr, complete ? "complete\n" : "incomplete\n");
            std::_Exit(complete ? 0 : 2);
        },
        testing::ExitedWithCode(0), "complete");
}

namespace {
std::atomic<int> s_deadlockReports;

void CountDeadlockReport(const ErrDeadlockThread*, uint32_t count) {
    if (count)
        s_deadlockReports.fetch_add(1);
}

std::atomic<bool> s_sleeperRelease;

uint32_t SleeperProc(void* data) {
    while (!s_sleeperRelease.load())
        std::this_thread::yield();
    return uint32_t(uintptr_t(data));
}
}   // namespace

// The chord is read from the keyboard: D, L, Alt, Shift and Ctrl held down together.
TEST(ExeThread, NamedThreadsAreCountedAndReportedByTheArmedKeyCheck) {
    CExeTestClock clock;
    CExeTestLog log;
    s_sleeperRelease = false;
    uint32_t started = ExeGetPerfCounter(IOPERF_THREADS_STARTED);
    HExeThread thread = ExeThreadCreate(SleeperProc, (void*)7, u"TestSleeperWithALongName");
    s_deadlockReports = 0;
    ExeThreadSetDeadlockReportProc(CountDeadlockReport);
    Win32KeyboardReset();
    for (uint32_t vk : {uint32_t('D'), uint32_t('L'), uint32_t(VK_MENU), uint32_t(VK_SHIFT)})
        Win32KeyboardSetAsyncKey(vk, true);
    ExeThreadSetWatchFlags(EXE_WATCH_KEY_CHECK, 0);
    // Four of the five keys: the watchdog wakes and reports nothing.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(s_deadlockReports.load(), 0);
    Win32KeyboardSetAsyncKey(VK_CONTROL, true);
    EXPECT_EQ(ExeThreadGetWatchFlags(), EXE_WATCH_KEY_CHECK);
    // The watchdog logs each thread's line before it hands the list to the report.
    auto reported = [&] {
        if (s_deadlockReports.load() >= 1)
            for (const std::string& line : log.Get())
                if (line.rfind("Thread TestSleeperWith (", 0) == 0)   // cut to 15 characters
                    return true;
        clock.Advance(1000);
        return false;
    };
    EXPECT_TRUE(ExeTestWaitUntil(reported));
    ExeThreadSetWatchFlags(0, EXE_WATCH_KEY_CHECK);
    Win32KeyboardReset();
    ExeThreadSetDeadlockReportProc(nullptr);
    EXPECT_GE(s_deadlockReports.load(), 1);
    EXPECT_EQ(ExeThreadGetWatchFlags(), 0u);
    s_sleeperRelease = true;
    ExeThreadWaitAndClose(thread);
    EXPECT_GE(ExeGetPerfCounter(IOPERF_THREADS_STARTED), started + 1);
}

namespace {
std::atomic<bool> s_blockedEntered;

[[gnu::noinline]] uint32_t BlockInKnownFunction(Win32Event* gate) {
    s_blockedEntered = true;
    Win32EventWait(gate, WIN32_WAIT_INFINITE);
    return 42;
}

uint32_t BlockedProc(void* gate) {
    return BlockInKnownFunction(static_cast<Win32Event*>(gate));
}

std::atomic<bool> s_reportWritten;

void WriteDeadlockReportOnce(const ErrDeadlockThread* threads, uint32_t count) {
    if (!s_reportWritten.load())
        ErrReportDeadlock(threads, count);
    s_reportWritten = true;
}

// What the crash log shows of the check, or the first thing missing from it.
std::string CheckDeadlockLog(const std::string& log) {
    size_t block = log.find("*--> BlockedThread 0x");
    if (log.find("Check Deadlock") == std::string::npos || block == std::string::npos)
        return "no block for the blocked thread";
    size_t at = block;
    for (const std::string text :
         {"rax=", "rip=", "*--> Code <--*\r\n", "*--> Trace <--*\r\n", "*--> Stack <--*\r\n"}) {
        at = log.find(text, at);
        if (at == std::string::npos)
            return "missing " + text;
        at += text.size();
        if (text[0] == '*' && log.compare(at, 2, "\r\n") == 0)
            return "empty " + text;   // each section has lines
    }
    // Blocks by their headers: a stack dump may hold the bytes of a name by chance.
    if (log.find("*--> EndedThread") != std::string::npos ||
        log.find("*--> Watchdog") != std::string::npos)
        return "an ended thread or the watchdog was listed";
    uint64_t start = uint64_t(uintptr_t(&BlockInKnownFunction));
    for (size_t pc = log.find("Pc:", block); pc != std::string::npos;
         pc = log.find("Pc:", pc + 3)) {
        uint64_t address = std::stoull(log.substr(pc + 3, 16), nullptr, 16);
        if (address >= start && address < start + 1024)
            return "traced";
    }
    return "the trace misses the blocking function";
}
}   // namespace

// The armed key check stops each named thread, dumps it with its registers and stack trace into
// the crash log and lets it go on; threads that already ended are not in it.
TEST(ExeThreadDeathTest, DeadlockCheckDumpsEachNamedThreadAndResumesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process without a watchdog
    CExeTestDir dir;
    EXPECT_EXIT(
        {
            static COsHostFake s_host;   // a base path of its own
            OsSetBasePath(dir.Path("").c_str());
            CExeTestClock clock;
            HExeThread ended =
                ExeThreadCreate([](void*) -> uint32_t { return 0; }, nullptr, u"EndedThread");
            ExeThreadWaitAndClose(ended);
            Win32Event* gate = Win32EventCreate(true, false);
            HExeThread blocked = ExeThreadCreate(BlockedProc, gate, u"Blocked");
            bool entered = ExeTestWaitUntil([] { return s_blockedEntered.load(); });
            ExeThreadSetDeadlockReportProc(WriteDeadlockReportOnce);
            ExeThreadSetKeysHeldProc([] { return true; });
            ExeThreadSetWatchFlags(EXE_WATCH_KEY_CHECK, 0);
            bool written = ExeTestWaitUntil([&] {
                clock.Advance(1000);
                return s_reportWritten.load();
            });
            ExeThreadSetWatchFlags(0, EXE_WATCH_KEY_CHECK);
            Win32EventSet(gate);
            bool finished =
                Win32ThreadWait(blocked, WIN32_WAIT_INFINITE) && Win32ThreadExitCode(blocked) == 42;
            Win32ThreadClose(blocked);
            std::ifstream file(dir.Posix("Tolmarch.log"), std::ios::binary);
            std::stringstream log;
            log << file.rdbuf();
            std::string result = CheckDeadlockLog(log.str());
            fprintf(stderr, "%s %s %s %s\n", entered ? "entered" : "never-entered",
                    written ? "written" : "unwritten", result.c_str(),
                    finished ? "finished" : "unfinished");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "entered written traced finished");
}
