#include "base/os/win32/OsInstance.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "base/os/win32/OsCritSect.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Instance.h"

// Lock names are machine-wide: a title of this process's own keeps test programs that run at the
// same time from meeting each other's locks.
static std::u16string TestTitle(const char* prefix) {
    std::u16string title;
    for (const char* c = prefix; *c; ++c)
        title += char16_t(*c);
    for (char c : std::to_string(Win32GetCurrentProcessId()))
        title += char16_t(c);
    return title;
}

TEST(OsSingleInstance, SecondCopyIsToldToQuitWhileTheFirstRuns) {
    std::u16string title = TestTitle("Qv test window ");
    int timedOut = -1;
    ASSERT_EQ(OsSingleInstance(title.c_str(), &timedOut), 0);
    EXPECT_EQ(timedOut, 0);

    // Another holder of the same name (a second copy) finds it taken, with our record.
    Win32InstanceLock* lock = nullptr;
    Win32InstanceOwner owner;
    std::u16string name = u"TM-Mutex-Window-" + title;
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"second", &lock, &owner),
              EWin32InstanceResult::HeldByOther);
    EXPECT_EQ(owner.pid, Win32GetCurrentProcessId());
    EXPECT_EQ(std::u16string(owner.text), title);

    // Asked again (as a second copy would be), the answer is "another runs", not a time-out.
    EXPECT_EQ(OsSingleInstance(title.c_str(), &timedOut), 1);
    EXPECT_EQ(timedOut, 0);

    OsSingleInstanceRelease();
    EXPECT_EQ(Win32InstanceTryLock(name.c_str(), u"second", &lock, &owner),
              EWin32InstanceResult::Acquired);
    Win32InstanceUnlock(lock);
}

TEST(OsSingleInstance, GivesUpAfterAMinuteWhenTheHolderNeverIdentifies) {
    // A holder that never wrote a matching record (another title on the same lock name cannot
    // happen; a holder still starting can): simulated by a holder with a different text.
    std::u16string title = TestTitle("Qv silent holder ");
    Win32InstanceLock* lock = nullptr;
    std::u16string name = u"TM-Mutex-Window-" + title;
    ASSERT_EQ(Win32InstanceTryLock(name.c_str(), u"not yet", &lock, nullptr),
              EWin32InstanceResult::Acquired);
    uint64_t now = 1000;
    Win32ClockSetManual(&now);
    std::thread advance([&now] {
        for (int i = 0; i < 100; ++i) {
            __atomic_store_n(&now, now + 1000, __ATOMIC_RELAXED);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int timedOut = 0;
    EXPECT_EQ(OsSingleInstance(title.c_str(), &timedOut), 1);
    EXPECT_EQ(timedOut, 1);
    advance.join();
    Win32ClockSetManual(nullptr);
    Win32InstanceUnlock(lock);
}

TEST(CCritSect, IsReentrantAndExcludesOtherThreads) {
    CCritSect lock;
    lock.Enter();
    lock.Enter();   // the holder may enter again
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Enter();
        entered = true;
        lock.Leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    lock.Leave();
    EXPECT_FALSE(entered);   // still held once
    lock.Leave();
    other.join();
    EXPECT_TRUE(entered);
}
