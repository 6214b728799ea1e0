// platform/win32/Win32Clock.h: the process's millisecond clock. Any thread.
// Reads CLOCK_MONOTONIC unless a test has installed a manual clock in its place.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start, never going back (64 bits: no wrap here).
uint64_t Win32ClockGetMs();

// Test hook: while set, Win32ClockGetMs returns *ms instead of the system clock.
void Win32ClockSetManual(const uint64_t* ms);
