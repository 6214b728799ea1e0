// platform/win32/Win32Timer.h: the multimedia timer's resolution. Any thread.
// Linux timers need no resolution request; the stand-in keeps the requests so that tests can see
// them, and a test can make the capability query or the request fail.
#pragma once
#include <cstdint>

struct Win32TimerCaps {
    uint32_t periodMin;   // ms
    uint32_t periodMax;   // ms
};

// False when the capabilities cannot be queried.
[[nodiscard]] bool Win32TimerGetDevCaps(Win32TimerCaps* caps);
// False when the request fails (a test asked for it, or ms is 0).
[[nodiscard]] bool Win32TimerBeginPeriod(uint32_t ms);
[[nodiscard]] bool Win32TimerEndPeriod(uint32_t ms);

// Test hooks. SetCaps(null) makes the query fail; the default is {1, 1000000}.
void Win32TimerSetCaps(const Win32TimerCaps* caps);
void Win32TimerSetBeginFails(bool fails);
struct Win32TimerLog {
    uint32_t begins;      // successful BeginPeriod calls
    uint32_t ends;        // successful EndPeriod calls
    uint32_t lastBegin;   // period of the last successful BeginPeriod, 0 = none
    uint32_t lastEnd;
};
Win32TimerLog Win32TimerGetLog();
// Back to the default capabilities, no failure and an empty log.
void Win32TimerReset();
