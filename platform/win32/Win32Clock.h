// platform/win32/Win32Clock.h: the process's clocks. Any thread.
// The millisecond clock reads CLOCK_MONOTONIC unless a test has installed a manual clock in its
// place; the wall clock reads CLOCK_REALTIME, moved to the start that QV_CLOCK_START names
// (seconds since 1970, UTC) where that is set, so a run can be given a fixed date.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, never going back (64 bits: no wrap here).
uint64_t Win32ClockGetMs();

// Test hook: while set, Win32ClockGetMs returns *ms instead of the system clock.
void Win32ClockSetManual(const uint64_t* ms);

// Current UTC time in 100-ns units since 1601-01-01 00:00 UTC.
uint64_t Win32ClockGetFileTime();

struct Win32LocalTime {
    int year, month, day;   // month 1..12, day 1..31
    int hour, minute, second;
};

// Current local calendar time; all fields 0 when the time zone conversion fails.
void Win32ClockGetLocalTime(Win32LocalTime* out);
