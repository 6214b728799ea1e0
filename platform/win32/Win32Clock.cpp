#include "platform/win32/Win32Clock.h"

#include <atomic>
#include <time.h>

static std::atomic<const uint64_t*> s_manualMs{nullptr};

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
