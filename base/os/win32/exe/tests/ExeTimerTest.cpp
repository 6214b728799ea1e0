/*
 * Tests executive timers against a manual clock, so that a wake time can be checked to the
 * millisecond. A test creates a timer on StateProc, moves the clock with FiredAfter and compares
 * the firing count kept in its CTimerState. FiredAfter ends in Sync, which uses a second timer as
 * a marker that the timer thread has caught up. The timer holds only the address of its state, so
 * each test deletes it with EXE_TIMER_WAIT before that state goes out of scope. The last two tests
 * use GateProc instead, for deletes that have to wait.
 */
#include "base/os/win32/exe/Exe.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "base/os/win32/exe/tests/ExeTestUtil.h"
#include "base/rtl/Prop.h"

namespace {
// A timer's test state: its firings and what its procedure should do.
struct CTimerState {
    ExeTimer* timer = nullptr;
    // Atomic because the timer thread counts here while the test thread polls.
    std::atomic<int> fired{0};
    // Milliseconds until the next firing, handed back by StateProc; EXE_INFINITE leaves the timer
    // unqueued.
    uint32_t returns = EXE_INFINITE;
    uint32_t setOnFirstFire = EXE_INFINITE;   // ExeTimerSet from inside the first call
    PropContext* contextSeen = nullptr;
};

uint32_t StateProc(uintptr_t param) {
    auto* state = reinterpret_cast<CTimerState*>(param);
    // Stored before the count goes up, so a test that has seen the new count also sees this
    // context.
    state->contextSeen = PropContextGet();
    // fetch_add gives the count before this call, so only the first firing finds 0 and sets the
    // timer again.
    if (state->fired.fetch_add(1) == 0 && state->setOnFirstFire != EXE_INFINITE)
        ExeTimerSet(state->timer, state->setOnFirstFire, 0);
    return state->returns;
}

// The probe is set due now: every timer already due fires before it, so once it has fired the
// timer thread has dealt with all of them.
class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTimerCreate(&m_probe.timer, StateProc, EXE_INFINITE, uintptr_t(&m_probe), nullptr);
    }
    void TearDown() override { ExeTimerDelete(m_probe.timer, EXE_TIMER_WAIT); }

    void Create(CTimerState* state, uint32_t ms, PropContext* context = nullptr) {
        ExeTimerCreate(&state->timer, StateProc, ms, uintptr_t(state), context);
    }
    void Sync() {
        // Read before the probe is set. Read afterwards, it could already include the new firing,
        // and the wait would run out. The probe returns EXE_INFINITE, so each set gives one
        // firing.
        int before = m_probe.fired.load();
        ExeTimerSet(m_probe.timer, 0, 0);
        ASSERT_TRUE(ExeTestWaitUntil([&] { return m_probe.fired.load() > before; }));
    }

    // The times the timer has fired once the clock has moved on by `ms` and the timer thread has
    // caught up.
    int FiredAfter(const CTimerState& state, uint32_t ms) {
        // The clock moves first, so a timer that becomes due by this step is already due when the
        // probe is set.
        m_clock.Advance(ms);
        Sync();
        return state.fired;
    }

    CExeTestClock m_clock;
    CTimerState m_probe;
};
}   // namespace

TEST_F(ExeTimerTest, ReturningInfiniteLeavesTheTimerUnqueuedUntilSet) {
    CTimerState state;
    Create(&state, 100);
    Sync();
    EXPECT_EQ(state.fired, 0);
    EXPECT_EQ(FiredAfter(state, 100), 1);
    // Were the timer still queued, this long step would fire it again.
    EXPECT_EQ(FiredAfter(state, 1000000), 1);
    ExeTimerSet(state.timer, 50, 0);
    EXPECT_EQ(FiredAfter(state, 49), 1);
    EXPECT_EQ(FiredAfter(state, 1), 2);
    ExeTimerDelete(state.timer, EXE_TIMER_WAIT);
}

TEST_F(ExeTimerTest, TimerCreatedWithInfiniteWaitsForSetAndRunsInItsContext) {
    PropContext* context = PropContextCreate(PROP_CREATE_NO_SLOTS);
    CTimerState state;
    Create(&state, EXE_INFINITE, context);
    EXPECT_EQ(FiredAfter(state, 1000000), 0);
    ExeTimerSet(state.timer, 10, 0);
    EXPECT_EQ(FiredAfter(state, 10), 1);
    EXPECT_EQ(state.contextSeen, context);
    EXPECT_EQ(m_probe.contextSeen, nullptr);   // cleared again after the call
    ExeTimerDelete(state.timer, EXE_TIMER_WAIT);
    // Destroyed only after the waiting delete, when no call can still be running in this context.
    PropContextDestroy(context);
}

// A procedure that sets its own timer keeps that time when it is earlier than its return value.
TEST_F(ExeTimerTest, RearmingInsideTheProcedureKeepsTheEarlierTime) {
    struct Case {
        uint32_t setInside, returns, firesAfter;
    };
    // The timer fires after min(setInside, returns): 10 against 500 gives 10, 900 against 500
    // gives 500, and equal times give 500.
    for (const Case& c : {Case{10, 500, 10}, Case{900, 500, 500}, Case{500, 500, 500}}) {
        SCOPED_TRACE(testing::Message() << "set " << c.setInside << " return " << c.returns);
        CTimerState state;
        state.setOnFirstFire = c.setInside;
        state.returns = c.returns;
        Create(&state, 100);
        EXPECT_EQ(FiredAfter(state, 100), 1);
        // The first call has returned by now, so this affects only the second firing, which then
        // leaves the timer unqueued.
        state.returns = EXE_INFINITE;
        // One millisecond short and then the last one: for 10 the clock moves 9 with no firing,
        // then 1 with the second.
        EXPECT_EQ(FiredAfter(state, c.firesAfter - 1), 1);
        EXPECT_EQ(FiredAfter(state, 1), 2);
        ExeTimerDelete(state.timer, EXE_TIMER_WAIT);
    }
}

TEST_F(ExeTimerTest, NegativeSleepIsLoggedOncePerTimerAndTakenAsTwoMinutes) {
    CExeTestLog log;
    CTimerState state;
    // The procedure returns the unsigned form of -5. The steps of 119999 and 1 below add up to
    // 120000 ms, which is two minutes.
    state.returns = uint32_t(-5);
    Create(&state, 100);
    EXPECT_EQ(FiredAfter(state, 100), 1);
    EXPECT_EQ(FiredAfter(state, 119999), 1);
    EXPECT_EQ(FiredAfter(state, 1), 2);
    ExeTimerSet(state.timer, uint32_t(-7), 0);   // the same rule, no second line
    EXPECT_EQ(FiredAfter(state, 119999), 2);
    ExeTimerDelete(state.timer, EXE_TIMER_WAIT);
    std::vector<std::string> lines = log.Get();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix; what follows "0x" varies and is not compared.
    EXPECT_EQ(lines[0].rfind("ExeTimer: negative sleep from 0x", 0), 0u);
}

TEST_F(ExeTimerTest, EarlierOnlyNeverMovesTheWakeTimeLater) {
    CTimerState state;
    Create(&state, 100);
    ExeTimerSet(state.timer, 500, EXE_TIMER_EARLIER_ONLY);            // stays at 100
    ExeTimerSet(state.timer, EXE_INFINITE, EXE_TIMER_EARLIER_ONLY);   // stays queued
    EXPECT_EQ(FiredAfter(state, 100), 1);
    ExeTimerSet(state.timer, 300, 0);
    ExeTimerSet(state.timer, 50, EXE_TIMER_EARLIER_ONLY);   // moves to 50
    EXPECT_EQ(FiredAfter(state, 50), 2);
    ExeTimerSet(state.timer, 300, 0);
    ExeTimerSet(state.timer, EXE_INFINITE, 0);   // unqueued
    EXPECT_EQ(FiredAfter(state, 300), 2);
    ExeTimerDelete(state.timer, EXE_TIMER_WAIT);
}

namespace {
std::mutex s_gateLock;
std::condition_variable s_gateCond;
bool s_gateOpen;
std::atomic<int> s_gateEntered;

uint32_t GateProc(uintptr_t) {
    s_gateEntered.fetch_add(1);
    std::unique_lock<std::mutex> lock(s_gateLock);
    // The predicate covers a gate opened before the wait starts as well as a spurious wake-up.
    s_gateCond.wait(lock, [] { return s_gateOpen; });
    return EXE_INFINITE;
}
}   // namespace

TEST_F(ExeTimerTest, DeleteWithWaitReturnsOnlyAfterTheRunningProcedure) {
    s_gateOpen = false;
    s_gateEntered = 0;
    ExeTimer* timer;
    ExeTimerCreate(&timer, GateProc, 10, 0, nullptr);
    m_clock.Advance(10);
    // The delete must meet a procedure that is already running; started earlier, it could remove
    // the timer before it fires.
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_gateEntered.load() == 1; }));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(timer, EXE_TIMER_WAIT);
        deleted = true;
    });
    // Gives the deleter time to return too early. A delete that waits properly passes however the
    // threads are scheduled, since the gate is still shut.
    for (int i = 0; i < 100; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(deleted.load());
    {
        // Changed under the lock so that GateProc cannot test the flag, miss the notification and
        // then sleep for good.
        std::lock_guard<std::mutex> guard(s_gateLock);
        s_gateOpen = true;
    }
    s_gateCond.notify_all();
    deleter.join();
    EXPECT_TRUE(deleted.load());
}

TEST(ExeTimerDeathTest, AThreadThatMustNotBlockCannotWaitForATimer) {
    // The threadsafe style starts the test program afresh for the child; a plain fork would carry
    // over only the calling thread. The timer is created with EXE_INFINITE, so GateProc is not
    // called here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ExeTimer* timer;
            ExeTimerCreate(&timer, GateProc, EXE_INFINITE, 0, nullptr);
            ExeSetFailWaitCall(1);
            ExeTimerDelete(timer, EXE_TIMER_WAIT);
        },
        "AssertCanWait");
}
