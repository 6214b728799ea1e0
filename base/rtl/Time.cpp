/*
 * Serves the current time either from the system clock or from a clock kept in a property slot.
 * While the flag is set and the slot holds a clock, TimeGetMs and TimeGetRealTime read that clock;
 * otherwise they ask the system. The slot's clock is created zeroed, so TimeSetContextTime has to
 * start it before it is read or advanced, as the asserts demand. The other functions convert
 * between real time, seconds, minutes and span units.
 */
#include "base/rtl/Time.h"

#include <atomic>
#include <iterator>

#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"

struct ITimeClock {
    uint64_t realTime;   // 100-ns units since 1601; 0 until the event context sets it
    uint32_t ms;
};

// Switched by the event system under its own lock when its first context appears and its last
// goes; read here without a lock.
static std::atomic<bool> s_useContextClock{false};

static void* TimeCreateClock() {
    return MemAlloc(sizeof(ITimeClock), MEM_FLAG_ZERO, "base/rtl/time", 0);
}

static void TimeDestroyClock(void* clock) {
    MemFree(clock);
}

// The procedures must be in place before the first context is created.
[[maybe_unused]] static const bool s_timeRegistered = [] {
    PropRegisterCreateProc(PROP_SLOT_TIME, TimeCreateClock);
    PropRegisterDestroyProc(PROP_SLOT_TIME, TimeDestroyClock);
    return true;
}();

static ITimeClock* TimeContextClock() {
    if (!s_useContextClock.load(std::memory_order_relaxed))
        return nullptr;
    return static_cast<ITimeClock*>(PropGet(PROP_SLOT_TIME));
}

uint32_t TimeGetMs() {
    if (ITimeClock* context = TimeContextClock()) {
        ASSERT(context->realTime);
        return context->ms;
    }
    return ExeTimeGetMs();
}

uint32_t TimeGetSystemMs() {
    return ExeTimeGetMs();
}

uint64_t TimeGetRealTime() {
    if (ITimeClock* context = TimeContextClock()) {
        ASSERT(context->realTime);
        return context->realTime;
    }
    return ExeTimeGetFileTime();
}

uint32_t TimeRealTimeToSeconds(uint64_t realTime) {
    // Whole seconds only: the fraction is dropped, and TimeSecondsToRealTime cannot restore it.
    return uint32_t((realTime - TIME_REALTIME_2001) / 10000000ull);
}

uint64_t TimeSecondsToRealTime(uint32_t seconds) {
    return uint64_t(seconds) * 10000000ull + TIME_REALTIME_2001;
}

uint32_t TimeGetSeconds() {
    return TimeRealTimeToSeconds(TimeGetRealTime());
}

uint32_t TimeGetMinutes() {
    // 600000000 units of 100 ns make a minute; 210379680 is the 146097 days from 1601 to 2001
    // times 1440.
    return uint32_t(TimeGetRealTime() / 600000000ull - 210379680ull);
}

void TimeGetSpanUnit(uint32_t seconds, TimeSpan* out) {
    static const uint32_t s_unitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    static_assert(std::size(s_unitSeconds) == TIME_UNIT_YEAR + 1, "one length per unit");
    uint32_t unit = TIME_UNIT_YEAR;
    // Takes the largest unit that fits at least once: 90000 stops at 86400 with count 1, and 0
    // ends at seconds with count 0.
    while (unit > TIME_UNIT_SECOND && seconds < s_unitSeconds[unit])
        --unit;
    out->unit = unit;
    out->count = seconds / s_unitSeconds[unit];
}

void TimeSetContextTime(uint64_t realTime, uint32_t ms) {
    auto* context = static_cast<ITimeClock*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    ASSERT(realTime);
    // A zero realTime marks a clock not yet started, so a clock may be started once.
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeAdvanceMs(uint32_t ms) {
    auto* context = static_cast<ITimeClock*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    ASSERT(context->realTime);
    // One millisecond is 10000 units of 100 ns; both fields move together.
    context->realTime += uint64_t(ms) * 10000ull;
    context->ms += ms;
    return context->ms;
}

void TimeUseContextClock() {
    s_useContextClock.store(true, std::memory_order_relaxed);
}

void TimeUseSystemClock() {
    s_useContextClock.store(false, std::memory_order_relaxed);
}
