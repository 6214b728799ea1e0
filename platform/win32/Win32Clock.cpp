/*
 * Supplies a millisecond count for measuring intervals and the wall time as a 100-ns count or as
 * local calendar fields. The manual clock replaces only the first; the QV_CLOCK_START offset moves
 * only the other two, which share it.
 */
#include "platform/win32/Win32Clock.h"

#include <atomic>
#include <cstdlib>
#include <time.h>

// Holds the address, not the value: a test moves time by writing its own variable, which must
// outlive the hook.
static std::atomic<const uint64_t*> s_manualMs{nullptr};

// Seconds between 1601-01-01 and 1970-01-01.
static constexpr uint64_t WIN32_EPOCH_DELTA_SECONDS = 11644473600ull;

uint64_t Win32ClockGetMs() {
    if (const uint64_t* manual = s_manualMs.load(std::memory_order_acquire))
        return *manual;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

void Win32ClockSetManual(const uint64_t* ms) {
    s_manualMs.store(ms, std::memory_order_release);
}

// QV_CLOCK_START (seconds since 1970, UTC) sets the wall clock of this process: it reads that
// time when first asked and runs on from there. Anything else leaves the system's clock.
static int64_t Win32ClockOffsetSeconds() {
    // Worked out once, at the first wall clock reading; changing the variable later has no effect.
    static const int64_t s_offset = [] {
        const char* start = getenv("QV_CLOCK_START");
        if (!start || !*start)
            return int64_t(0);
        char* end = nullptr;
        long long seconds = strtoll(start, &end, 10);
        // Trailing characters, as in "12x", zero and negatives all leave the system's clock.
        if (*end || seconds <= 0)
            return int64_t(0);
        return int64_t(seconds) - int64_t(time(nullptr));
    }();
    return s_offset;
}

uint64_t Win32ClockGetFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t seconds = int64_t(now.tv_sec) + Win32ClockOffsetSeconds();
    // The start of 1970 gives 116444736000000000.
    return (uint64_t(seconds) + WIN32_EPOCH_DELTA_SECONDS) * 10000000ull +
           uint64_t(now.tv_nsec) / 100;
}

void Win32ClockGetLocalTime(Win32LocalTime* out) {
    *out = {};
    time_t now = time_t(int64_t(time(nullptr)) + Win32ClockOffsetSeconds());
    tm local;
    if (!localtime_r(&now, &local))
        return;
    // tm_year counts from 1900 and tm_mon from 0.
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
}
