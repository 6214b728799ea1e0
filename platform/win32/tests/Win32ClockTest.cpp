// The wall clock moved to a fixed start: each case runs in a fresh process, since the start is
// read once.
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/win32/Win32Clock.h"

namespace {

// 2026-12-13 12:00:00 UTC in 100-ns units since 1601.
constexpr uint64_t FIXED_START = (1797163200ull + 11644473600ull) * 10000000ull;

[[noreturn]] void ExitWithClockCheck(const char* start, bool expectFixed) {
    setenv("QV_CLOCK_START", start, 1);
    setenv("TZ", "UTC", 1);
    const uint64_t now = Win32ClockGetFileTime();
    const bool fixed = now >= FIXED_START && now < FIXED_START + 600000000ull;
    Win32LocalTime local;
    Win32ClockGetLocalTime(&local);
    const bool localFixed =
        local.year == 2026 && local.month == 12 && local.day == 13 && local.hour == 12;
    std::_Exit(fixed == expectFixed && localFixed == expectFixed ? 0 : 1);
}

TEST(Win32ClockDeathTest, StartFromTheEnvironmentMovesTheWallClock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithClockCheck("1797163200", true), testing::ExitedWithCode(0), "");
    // Text that is no number leaves the system's clock.
    EXPECT_EXIT(ExitWithClockCheck("1797163200x", false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ExitWithClockCheck("-5", false), testing::ExitedWithCode(0), "");
}

}   // namespace
