// platform/win32/Win32Event.h: kernel events for the executive's threads. Any thread.
// A manual-reset event stays set until reset; an auto-reset event releases one waiter and resets.
// Timed waits measure their limit on the process clock (Win32Clock.h), so a test that drives a
// manual clock ends them by advancing it and calling Win32EventKickTimedWaits.
#pragma once
#include <cstdint>

constexpr uint32_t WIN32_WAIT_INFINITE = 0xFFFFFFFF;
constexpr int WIN32_WAIT_TIMEOUT = -1;

struct Win32Event;

Win32Event* Win32EventCreate(bool manualReset, bool initialState);
void Win32EventClose(Win32Event* event);
void Win32EventSet(Win32Event* event);
void Win32EventReset(Win32Event* event);

// Waits until one of the events is set; returns its index (the lowest when several are set,
// consuming it when it is auto-reset) or WIN32_WAIT_TIMEOUT. ms 0 only polls.
int Win32EventWaitAny(Win32Event* const* events, uint32_t count, uint32_t ms);
// As Win32EventWaitAny, but until the process clock (Win32ClockGetMs) reaches deadlineMs: a
// caller that computed its deadline from an earlier reading never sleeps past it.
int Win32EventWaitAnyUntil(Win32Event* const* events, uint32_t count, uint64_t deadlineMs);
// True when the event was set within ms.
bool Win32EventWait(Win32Event* event, uint32_t ms);

// Test hook: wakes every timed wait to look at the clock again.
void Win32EventKickTimedWaits();
