#include "platform/win32/Win32Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/Win32Clock.h"

TEST(Win32Event, AutoResetReleasesOneWaitAndManualResetStaysSet) {
    Win32Event* autoReset = Win32EventCreate(false, true);
    Win32Event* manual = Win32EventCreate(true, true);
    EXPECT_TRUE(Win32EventWait(autoReset, 0));
    EXPECT_FALSE(Win32EventWait(autoReset, 0));   // consumed by the first wait
    EXPECT_TRUE(Win32EventWait(manual, 0));
    EXPECT_TRUE(Win32EventWait(manual, 0));
    Win32EventReset(manual);
    EXPECT_FALSE(Win32EventWait(manual, 0));
    Win32EventClose(autoReset);
    Win32EventClose(manual);
}

TEST(Win32Event, WaitAnyReturnsLowestSetIndexAndTakesOnlyThatOne) {
    Win32Event* first = Win32EventCreate(false, false);
    Win32Event* second = Win32EventCreate(false, true);
    Win32Event* both[] = {first, second};
    EXPECT_EQ(Win32EventWaitAny(both, 2, 0), 1);
    EXPECT_EQ(Win32EventWaitAny(both, 2, 0), WIN32_WAIT_TIMEOUT);
    Win32EventSet(first);
    Win32EventSet(second);
    EXPECT_EQ(Win32EventWaitAny(both, 2, 0), 0);
    EXPECT_EQ(Win32EventWaitAny(both, 1, 0), WIN32_WAIT_TIMEOUT);   // only the first is watched
    EXPECT_EQ(Win32EventWaitAny(both, 2, 0), 1);
    Win32EventClose(first);
    Win32EventClose(second);
}

TEST(Win32Event, SetFromAnotherThreadEndsAnEndlessWait) {
    Win32Event* event = Win32EventCreate(false, false);
    std::thread setter([event] { Win32EventSet(event); });
    EXPECT_TRUE(Win32EventWait(event, WIN32_WAIT_INFINITE));
    setter.join();
    Win32EventClose(event);
}

// The limit runs on the process clock: a held manual clock holds the wait, advancing it ends it.
TEST(Win32Event, TimedWaitEndsWhenTheManualClockPassesTheLimit) {
    uint64_t now = 1000;
    Win32ClockSetManual(&now);
    Win32Event* event = Win32EventCreate(true, false);
    std::atomic<int> result{-2};
    std::thread waiter([&] {
        Win32Event* events[] = {event};
        result.store(Win32EventWaitAny(events, 1, 500));
    });
    now = 1499;
    Win32EventKickTimedWaits();
    EXPECT_EQ(result.load(), -2);
    // The waiter may read its start time late, so keep the clock moving until it gives up.
    while (result.load() == -2) {
        now += 100;
        Win32EventKickTimedWaits();
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(result.load(), WIN32_WAIT_TIMEOUT);
    Win32ClockSetManual(nullptr);
    Win32EventClose(event);
}

// Blocked waiters: each set of an auto-reset event releases one of them, a manual-reset event
// releases them all; a waiter that leaves with another of its events passes the release on.
TEST(Win32Event, SetsReleaseBlockedWaitersOneOrAll) {
    Win32Event* autoReset = Win32EventCreate(false, false);
    Win32Event* manual = Win32EventCreate(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            EXPECT_TRUE(Win32EventWait(autoReset, WIN32_WAIT_INFINITE));
            ++released;
        });
    for (int i = 1; i <= 3; ++i) {
        Win32EventSet(autoReset);
        while (released.load() < i)
            std::this_thread::yield();
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    waiters.clear();
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] { EXPECT_TRUE(Win32EventWait(manual, WIN32_WAIT_INFINITE)); });
    Win32EventSet(manual);
    for (std::thread& waiter : waiters)
        waiter.join();

    // The first waiter watches both and leaves with the manual event; the auto-reset one stays
    // set for the second, whichever of the two its set woke.
    Win32EventReset(manual);
    std::thread both([&] {
        Win32Event* events[] = {manual, autoReset};
        EXPECT_EQ(Win32EventWaitAny(events, 2, WIN32_WAIT_INFINITE), 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));   // mostly blocked first
    std::thread second([&] { EXPECT_TRUE(Win32EventWait(autoReset, WIN32_WAIT_INFINITE)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Win32EventSet(manual);
    Win32EventSet(autoReset);
    both.join();
    second.join();
    Win32EventClose(autoReset);
    Win32EventClose(manual);
}
