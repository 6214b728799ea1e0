// platform/win32/Win32LocalTime.h: the local time zone, the user's time format and the
// high-resolution counter, as the time conversions of the platform layer need them. Any thread.
#pragma once
#include <cstdint>

// The local time (100-ns units since 1601-01-01) at the UTC moment utc; false when the system
// cannot convert it.
bool Win32FileTimeToLocal(uint64_t utc, uint64_t* local);

// The user's time format in the Windows picture grammar ("HH:mm:ss", "h:mm:ss tt"), built from
// the C library's locale; "HH:mm:ss" when it has none. Terminated within destChars.
void Win32GetTimeFormatText(char16_t* dest, uint32_t destChars);

// A counter that never goes back, and its ticks per second.
bool Win32QueryPerformanceCounter(uint64_t* ticks);
uint64_t Win32QueryPerformanceFrequency();
