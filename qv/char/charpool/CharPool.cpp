/*
 * Computes a linearly running value on demand from a stored value, its time stamp and a rate, so
 * nothing ticks. Reading leaves the pool unchanged, while writers store value and time as a pair.
 * Rate and range changes settle first, so elapsed time counts under the old terms.
 */
#include "qv/char/charpool/CharPool.h"

#include <algorithm>

#include "base/rtl/Assert.h"

// A falling value stops at 0; one that is already at or below 0 does not fall further.
static float CharPoolFloor(float base) {
    return base > 0.0f ? 0.0f : base;
}

float CharPoolGetValue(const CharPool& pool, uint32_t now) {
    const float elapsed = float(now - pool.time) * 0.001f;
    const float value = pool.value + pool.rate * elapsed;
    if (value > pool.range)
        return pool.range;
    // The floor depends on the stored value, not the computed one: 10 can fall to 0, while a
    // stored -3 holds at -3.
    return std::max(value, CharPoolFloor(pool.value));
}

float CharPoolSettle(CharPool& pool, uint32_t now) {
    pool.value = CharPoolGetValue(pool, now);
    pool.time = now;
    return pool.value;
}

void CharPoolSetValue(CharPool& pool, uint32_t now, float value) {
    pool.value = std::min(value, pool.range);
    pool.time = now;
}

void CharPoolSetFraction(CharPool& pool, uint32_t now, float fraction) {
    ASSERT_TEXT(fraction <= 1.0f, "fraction <= 1.0f");
    pool.value = fraction * pool.range;
    pool.time = now;
}

float CharPoolAdd(CharPool& pool, uint32_t now, float base, float delta, bool clamp) {
    pool.time = now;
    pool.value = base + delta;
    if (pool.value > pool.range)
        pool.value = pool.range;
    else if (clamp)
        pool.value = std::max(pool.value, CharPoolFloor(base));
    return pool.value;
}

uint32_t CharPoolSetRange(CharPool& pool, uint32_t now, uint32_t range, bool adjust) {
    ASSERT_TEXT(range > 0, "range > 0");
    const float r = float(range);
    if (r == pool.range)
        return 0;
    // Must run before the new range is stored, which would cap the value early: 80 of 100, shrunk
    // to 50 with adjust, would end at 0 instead of 30.
    CharPoolSettle(pool, now);
    const float old = pool.range;
    pool.range = r;
    if (adjust) {
        const float d = r - old;
        pool.value = d > 0.0f ? std::min(pool.value + d, r) : pool.value + d;
    }
    return 1;
}

uint32_t CharPoolSetRate(CharPool& pool, uint32_t now, float rate) {
    if (rate == pool.rate)
        return 0;
    CharPoolSettle(pool, now);
    pool.rate = rate;
    return 1;
}
