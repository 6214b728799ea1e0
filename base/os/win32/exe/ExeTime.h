// base/os/win32/exe/ExeTime.h: the executive's clocks. Any thread, no lock.
// The millisecond clock starts within 65536 ms below a 32-bit wrap so that every user meets the
// wrap soon after start: compare two readings only by their signed 32-bit difference.
#pragma once
#include <cstdint>

uint32_t ExeTimeGetMs();

// Current UTC time in 100-ns units since 1601-01-01 00:00 UTC.
uint64_t ExeTimeGetFileTime();

// Signed difference a - b of two millisecond readings, correct across the wrap.
inline int32_t ExeTimeDiff(uint32_t a, uint32_t b) {
    return int32_t(a - b);
}
