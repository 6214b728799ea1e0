// base/rtl/Time.h: the clocks game code reads. Any thread.
// In per-context mode a property context carries its own clock, advanced in the steps the event
// system gives it, so one frame sees one time and a recorded run replays with the same times.
// Millisecond times wrap: compare two of them only by their signed difference.
#pragma once
#include <cstdint>

// 100-ns units from 1601-01-01 to 2001-01-01 00:00 UTC, the origin of TimeGetSeconds.
constexpr uint64_t TIME_REALTIME_2001 = 0x01C07385C89DC000ull;

enum ETimeSpanUnit : uint32_t {
    TIME_UNIT_SECOND,
    TIME_UNIT_MINUTE,
    TIME_UNIT_HOUR,
    TIME_UNIT_DAY,
    TIME_UNIT_WEEK,
    TIME_UNIT_MONTH,
    TIME_UNIT_YEAR,
};

struct TimeSpan {
    uint32_t unit;   // ETimeSpanUnit
    uint32_t count;
};

uint32_t TimeGetMs();
uint32_t TimeGetSystemMs();
uint64_t TimeGetRealTime();
uint32_t TimeGetSeconds();   // whole seconds since 2001-01-01 00:00 UTC
uint32_t TimeGetMinutes();   // whole minutes since the same moment
uint32_t TimeRealTimeToSeconds(uint64_t realTime);
uint64_t TimeSecondsToRealTime(uint32_t seconds);

// The largest unit not longer than seconds, and how many of it fit.
void TimeGetSpanUnit(uint32_t seconds, TimeSpan* out);

// The current context's clock: set once, then advanced by the event system.
void TimeSetContextTime(uint64_t realTime, uint32_t ms);
uint32_t TimeAdvanceMs(uint32_t ms);

void TimeUseContextClock();
void TimeUseSystemClock();
