/*
 * Tests stopping a running thread from outside, capturing its registers and call stack, and
 * letting it go again. SpinnerProc publishes its progress through the atomics of a CSpinner, and
 * the tests wait on those before asking for a stop, so the thread is at a known place by then. The
 * spin counter is the evidence: it must stand still while the suspension token is held and move
 * again after the resume. The CSpinner lives on the test's stack and must outlive its thread,
 * hence the order release, wait, close.
 */
#include "platform/win32/Win32Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "platform/win32/Win32Event.h"

namespace {

struct CSpinner {
    std::atomic<uint64_t> spins{0};
    std::atomic<uint64_t> threadId{0};
    std::atomic<bool> release{false};
    std::atomic<bool> unblockSignals{false};
    // Plain, unlike its neighbours: it is set before the thread starts and not written afterwards.
    bool blockSignals = false;
};

// Kept out of line so that its code has an address of its own to compare the captured rip with.
[[gnu::noinline]] uint32_t SpinInKnownFunction(CSpinner* spinner) {
    while (!spinner->release.load())
        spinner->spins.fetch_add(1);
    return 42;
}

uint32_t SpinnerProc(void* param) {
    auto* spinner = static_cast<CSpinner*>(param);
    spinner->threadId = Win32ThreadCurrentId();
    if (spinner->blockSignals) {
        sigset_t realTime;
        sigemptyset(&realTime);
        // Blocking the whole real-time range spares the test from knowing which signal carries the
        // request.
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            sigaddset(&realTime, signal);
        pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
        // Set only once the mask is in place: a waiter that sees 1 knows the thread can no longer
        // answer.
        spinner->spins = 1;
        while (!spinner->unblockSignals.load())
            std::this_thread::yield();
        // Zeroed before unblocking, so later counts come from the spin loop alone. A signal
        // pending by then is delivered before pthread_sigmask returns.
        spinner->spins = 0;
        pthread_sigmask(SIG_UNBLOCK, &realTime, nullptr);
    }
    return SpinInKnownFunction(spinner);
}

// Real-time wait for another thread's progress, bounded.
template <typename Pred>
bool WaitUntil(Pred pred) {
    // 20000 sleeps of 500 microseconds give a limit of at least 10 seconds.
    for (int i = 0; i < 20000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    // Asked once more after success too, so a condition must stay true once it has become true.
    return pred();
}

bool InKnownFunction(uint64_t address) {
    uint64_t start = uint64_t(uintptr_t(&SpinInKnownFunction));
    return address >= start && address < start + 1024;
}

// Stops the spinner, checks what was captured and that it stays stopped, then lets it go on.
void ExpectStopsAndResumes(Win32Thread* thread, CSpinner& spinner) {
    Win32ThreadCapture capture = {};
    Win32Suspension* token = nullptr;
    ASSERT_EQ(Win32ThreadSuspendAndCapture(thread, 1000, &capture, &token), WIN32_SUSPEND_STOPPED);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(capture.threadId, spinner.threadId.load());
    EXPECT_TRUE(InKnownFunction(capture.regs.rip));
    // The low two bits of cs hold the privilege level; 3 is user mode.
    EXPECT_EQ(capture.regs.cs & 3, 3);
    // The trace starts where the thread stood and reaches past the spinning function.
    ASSERT_GE(capture.frameCount, 2u);
    EXPECT_EQ(capture.frames[0], capture.regs.rip);
    uint64_t stopped = spinner.spins.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(spinner.spins.load(), stopped);
    Win32ThreadResume(token);
    EXPECT_TRUE(WaitUntil([&] { return spinner.spins.load() != stopped; }));
}

}   // namespace

TEST(Win32ThreadSuspend, StopsAThreadInAKnownFunctionCapturesItAndResumesIt) {
    CSpinner spinner;
    Win32Thread* thread = Win32ThreadStart(SpinnerProc, &spinner, "Spinner");
    ASSERT_NE(thread, nullptr);
    // A count above 0 also means threadId is stored, since SpinnerProc writes it first.
    ASSERT_TRUE(WaitUntil([&] { return spinner.spins.load() > 0; }));
    ExpectStopsAndResumes(thread, spinner);
    ExpectStopsAndResumes(thread, spinner);   // the slot is given back and works again
    spinner.release = true;
    ASSERT_TRUE(Win32ThreadWait(thread, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ThreadExitCode(thread), 42u);
    Win32ThreadClose(thread);
}

namespace {
// The new thread may run before Win32ThreadStart has returned its handle, so it waits here for the
// handle.
std::atomic<Win32Thread*> s_self;
Win32ThreadCapture s_selfCapture;

uint32_t SuspendSelfProc(void*) {
    Win32Thread* self;
    while (!(self = s_self.load()))
        std::this_thread::yield();
    auto* token = reinterpret_cast<Win32Suspension*>(uintptr_t(1));   // must be cleared
    EWin32Suspend result = Win32ThreadSuspendAndCapture(self, 1000, &s_selfCapture, &token);
    // The exit code carries both results: 99 if the token was left set, otherwise the outcome of
    // the suspend call.
    return token ? 99 : uint32_t(result);
}
}   // namespace

TEST(Win32ThreadSuspend, SkipsAnEndedThreadAndCapturesTheCallerInPlace) {
    Win32Thread* ended = Win32ThreadStart([](void*) -> uint32_t { return 0; }, nullptr, "Ended");
    ASSERT_TRUE(Win32ThreadWait(ended, WIN32_WAIT_INFINITE));
    Win32ThreadCapture capture = {};
    Win32Suspension* token = nullptr;
    EXPECT_EQ(Win32ThreadSuspendAndCapture(ended, 1000, &capture, &token), WIN32_SUSPEND_ENDED);
    EXPECT_EQ(token, nullptr);
    Win32ThreadClose(ended);

    s_self = nullptr;
    Win32Thread* self = Win32ThreadStart(SuspendSelfProc, nullptr, "Self");
    s_self = self;
    ASSERT_TRUE(Win32ThreadWait(self, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ThreadExitCode(self), uint32_t(WIN32_SUSPEND_SELF));
    EXPECT_NE(s_selfCapture.threadId, 0u);
    EXPECT_NE(s_selfCapture.regs.rsp, 0u);
    EXPECT_GT(s_selfCapture.frameCount, 0u);
    Win32ThreadClose(self);
}

TEST(Win32ThreadSuspend, AThreadThatDoesNotAnswerRunsOnAndCanBeStoppedLater) {
    CSpinner spinner;
    spinner.blockSignals = true;
    Win32Thread* thread = Win32ThreadStart(SpinnerProc, &spinner, "Deaf");
    ASSERT_TRUE(WaitUntil([&] { return spinner.spins.load() == 1; }));
    Win32ThreadCapture capture = {};
    Win32Suspension* token = nullptr;
    EXPECT_EQ(Win32ThreadSuspendAndCapture(thread, 50, &capture, &token), WIN32_SUSPEND_NO_ANSWER);
    EXPECT_EQ(token, nullptr);
    // The signal it gets late finds the request abandoned: the thread must not stop for it.
    spinner.unblockSignals = true;
    // Passing 1000 from the reset to 0 shows the thread got through the unblocking and is
    // spinning.
    ASSERT_TRUE(WaitUntil([&] { return spinner.spins.load() > 1000; }));
    ExpectStopsAndResumes(thread, spinner);
    spinner.release = true;
    ASSERT_TRUE(Win32ThreadWait(thread, WIN32_WAIT_INFINITE));
    EXPECT_EQ(Win32ThreadExitCode(thread), 42u);
    Win32ThreadClose(thread);
}
