/*
 * Pins down the time library's conversions, its span units and the clocks behind it: the real one,
 * a hand-driven Win32 clock and one held in a property context. Tests that install a manual clock
 * pass the address of a local variable, so they reset it to nullptr before returning. The context
 * clock tests share a fixture that creates and selects a fresh context for each of them.
 */
#include "base/rtl/Time.h"

#include <gtest/gtest.h>

#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Prop.h"
#include "platform/win32/Win32Clock.h"

TEST(Time, SecondsAndRealTimeConvertBothWays) {
    EXPECT_EQ(TimeSecondsToRealTime(0), TIME_REALTIME_2001);
    EXPECT_EQ(TimeRealTimeToSeconds(TIME_REALTIME_2001), 0u);
    EXPECT_EQ(TimeRealTimeToSeconds(TimeSecondsToRealTime(123456789)), 123456789u);
    // Real time has 10000000 units to the second, so one unit short of a full second still rounds
    // down to 0.
    EXPECT_EQ(TimeRealTimeToSeconds(TIME_REALTIME_2001 + 9999999), 0u);
}

TEST(Time, SpanUnitPicksTheLargestUnitThatFits) {
    struct Case {
        uint32_t seconds, unit, count;
    };
    // The cases sit on both sides of the unit limits. Twelve times 2629744 is 31556928, just above
    // the 31556926 where unit 6 begins, so unit 5 stops at a count of 11.
    for (const Case& c : {Case{0, 0, 0}, Case{59, 0, 59}, Case{60, 1, 1}, Case{3599, 1, 59},
                          Case{86399, 2, 23}, Case{86400, 3, 1}, Case{604800 * 3, 4, 3},
                          Case{2629744, 5, 1}, Case{31556925, 5, 11}, Case{31556926, 6, 1}}) {
        SCOPED_TRACE(c.seconds);
        TimeSpan span;
        TimeGetSpanUnit(c.seconds, &span);
        EXPECT_EQ(span.unit, c.unit);
        EXPECT_EQ(span.count, c.count);
    }
}

TEST(Time, RealClockIsAfter2020) {
    EXPECT_GT(TimeGetSeconds(), 19u * 365 * 86400);
    EXPECT_NEAR(double(TimeGetMinutes()), TimeGetSeconds() / 60.0, 1.0);
}

TEST(ExeTime, ReadingsCompareAcrossBothWraps) {
    // The offset is fixed at the process's first reading; drive the clock past each wrap from here.
    uint64_t manual = 1000;
    Win32ClockSetManual(&manual);
    for (uint32_t wrap : {0x80000000u, 0u}) {
        SCOPED_TRACE(wrap);
        uint32_t start = ExeTimeGetMs();
        // Unsigned subtraction gives the distance to the wrap modulo 2^32. If the first pass ends
        // at 0x80000005, the distance to 0 plus 5 is 0x80000000, one too many for a signed
        // difference, so the branch below moves start to 0xFFFFFF9C.
        uint32_t advance = uint32_t(wrap - start) + 5;
        if (advance > 0x7FFFFFFFu) {   // that wrap is behind us: get just below it first
            manual += uint32_t(wrap - 100 - start);
            start = ExeTimeGetMs();
            advance = 105;
        }
        manual += advance;
        uint32_t after = ExeTimeGetMs();
        EXPECT_EQ(after, wrap + 5);
        EXPECT_EQ(ExeTimeDiff(after, start), int32_t(advance));
        EXPECT_EQ(ExeTimeDiff(start, after), -int32_t(advance));
    }
    Win32ClockSetManual(nullptr);
}

class TimeContextTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeUseContextClock();
    }
    void TearDown() override {
        // Leave the context clock before its context is deselected and destroyed.
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

TEST_F(TimeContextTest, ContextClockAdvancesInGivenSteps) {
    TimeSetContextTime(TimeSecondsToRealTime(100), 0xFFFFFFF0u);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFFF0u);
    EXPECT_EQ(TimeAdvanceMs(0x20), 0x10u);   // wraps like the system clock
    EXPECT_EQ(TimeGetMs(), 0x10u);
    // Real time grows by 10000 units per millisecond and does not wrap with the 32-bit counter.
    EXPECT_EQ(TimeGetRealTime(), TimeSecondsToRealTime(100) + 0x20 * 10000ull);
    EXPECT_EQ(TimeGetSeconds(), 100u);
}

TEST_F(TimeContextTest, UnsetOrRepeatedContextClockAsserts) {
    EXPECT_DEATH(TimeGetMs(), "context->realTime");
    EXPECT_DEATH(TimeAdvanceMs(1), "context->realTime");
    EXPECT_DEATH(TimeSetContextTime(0, 0), "realTime");
    // A real time of 0 means unset, so 1 is enough to make the second call a repeat.
    TimeSetContextTime(1, 0);
    EXPECT_DEATH(TimeSetContextTime(2, 0), "!context->realTime");
}

TEST(Time, SystemModeIgnoresContextClock) {
    uint64_t manual = 5000;
    Win32ClockSetManual(&manual);
    // Only the difference is checked, so the counter's starting value does not matter.
    uint32_t before = TimeGetMs();
    manual += 250;
    EXPECT_EQ(TimeGetMs() - before, 250u);
    EXPECT_EQ(TimeGetSystemMs(), TimeGetMs());
    Win32ClockSetManual(nullptr);
}
