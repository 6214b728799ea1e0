#include "base/os/win32/exe/ExeTime.h"

#include <atomic>

#include "platform/win32/Win32Clock.h"

// 0 until the first reading. Racing first readers each store a valid offset from their own
// reading; any of them will do, since all place the clock just below a wrap.
static std::atomic<uint32_t> s_msOffset{0};

static uint32_t ExeTimeRawMs() {
    return uint32_t(Win32ClockGetMs());
}

uint32_t ExeTimeGetMs() {
    uint32_t offset = s_msOffset.load(std::memory_order_relaxed);
    while (!offset) {
        // Keep the raw reading's low 16 bits, force bits 16-30 and take bit 31 from the inverse of
        // bit 7: the first value lands within 65536 ms below 0x80000000 or 2^32, and is odd.
        uint32_t t = ExeTimeRawMs();
        offset = (((~(t << 24)) & 0xFFFF0000u) | (t & 0xFFFFu) | 0x7FFF0000u) - t;
        offset |= 1;
        s_msOffset.store(offset, std::memory_order_relaxed);
    }
    return ExeTimeRawMs() + offset;
}

uint64_t ExeTimeGetFileTime() {
    return Win32ClockGetFileTime();
}
