// qv/char/charpool/CharPool.h: a value that runs linearly with time at a rate, bounded above by
// its range, so that a bar runs between server updates without messages. A falling value stops at
// 0, and one already at or below 0 stays. Times are agent-clock milliseconds; an elapsed time is
// their unsigned difference, so the clock may wrap.
#pragma once
#include <cstdint>

struct CharPool {
    float value = 1.0f;   // at `time`
    float range = 1.0f;
    float rate = 0.0f;   // per second
    uint32_t time = 0;
};

float CharPoolGetValue(const CharPool& pool, uint32_t now);
// Makes the current value the pool's value at now; returns it.
float CharPoolSettle(CharPool& pool, uint32_t now);
void CharPoolSetValue(CharPool& pool, uint32_t now, float value);         // cut to the range
void CharPoolSetFraction(CharPool& pool, uint32_t now, float fraction);   // fraction <= 1
// value := base + delta, cut to the range and, with clamp, kept from falling below
// min(base, 0); returns it.
float CharPoolAdd(CharPool& pool, uint32_t now, float base, float delta, bool clamp);
// Returns 1 when the range changed. With adjust the value moves with the range: a growth up to
// the new range, a shrink by as much.
uint32_t CharPoolSetRange(CharPool& pool, uint32_t now, uint32_t range, bool adjust);
// Returns 1 when the rate changed.
uint32_t CharPoolSetRate(CharPool& pool, uint32_t now, float rate);
