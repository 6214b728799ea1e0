/*
 * Keeps a record of timer resolution requests without changing any real timer. Each function locks
 * the one shared state, then reads or alters it; the hooks decide whether queries and requests
 * succeed, and the log counts those that did.
 */
#include "platform/win32/Win32Timer.h"

#include <mutex>

namespace {

struct CWin32TimerState {
    std::mutex lock;   // guards every field
    bool capsFail = false;
    Win32TimerCaps caps = {1, 1000000};
    bool beginFails = false;
    Win32TimerLog log = {};
};

}   // namespace

// Built on the first call, so the state is ready even for callers that run during static
// initialization.
static CWin32TimerState& Win32Timer() {
    static CWin32TimerState s_state;
    return s_state;
}

bool Win32TimerGetDevCaps(Win32TimerCaps* caps) {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    if (Win32Timer().capsFail)
        return false;
    *caps = Win32Timer().caps;
    return true;
}

bool Win32TimerBeginPeriod(uint32_t ms) {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    CWin32TimerState& state = Win32Timer();
    if (state.beginFails || !ms)
        return false;
    ++state.log.begins;
    state.log.lastBegin = ms;
    return true;
}

// Ends are matched to begins by count, not by period, so ends never exceeds begins: after one
// begin, a second end returns false.
bool Win32TimerEndPeriod(uint32_t ms) {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    CWin32TimerState& state = Win32Timer();
    if (!ms || state.log.begins <= state.log.ends)
        return false;   // no request of this process is left to end
    ++state.log.ends;
    state.log.lastEnd = ms;
    return true;
}

void Win32TimerSetCaps(const Win32TimerCaps* caps) {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    // Null keeps the stored capabilities; a later non-null call replaces them and lets the query
    // succeed again.
    Win32Timer().capsFail = !caps;
    if (caps)
        Win32Timer().caps = *caps;
}

void Win32TimerSetBeginFails(bool fails) {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    Win32Timer().beginFails = fails;
}

Win32TimerLog Win32TimerGetLog() {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    return Win32Timer().log;
}

void Win32TimerReset() {
    std::lock_guard<std::mutex> lock(Win32Timer().lock);
    // Fields are reset one by one because the held mutex cannot be assigned.
    CWin32TimerState& state = Win32Timer();
    state.capsFail = false;
    state.caps = {1, 1000000};
    state.beginFails = false;
    state.log = {};
}
