// The effects' shared pieces: the per-thread generator, ranges, random vectors and ramps.
#include "engine/gr/GrEffect.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrEffectInt.h"

// Per thread and never seeded: effects on a new thread replay the same sequence.
static thread_local uint32_t t_effectRandState = 1;

// The multiplication wraps at 32 bits as part of the sequence. From state 1 the next state is
// 2745024, and the first result is 41.
uint32_t GrRand() {
    t_effectRandState = t_effectRandState * 214013u + 2531011u;
    return (t_effectRandState >> 16) & 0x7FFF;
}

GrRangeSpan GrRangeStore(const GrRange& range) {
    ASSERT(range.min <= range.max);
    return {range.min, range.max - range.min};
}

// A zero span returns without drawing a number, so fixed ranges don't advance the sequence that
// later effects see.
float GrRandInRange(const GrRangeSpan& range) {
    if (range.span == 0.0f)
        return range.min;
    return range.min + float(GrRand()) * range.span / 32767.0f;
}

Vector3 GrRandomVector(const GrRangeSpan& range) {
    constexpr float unit = 2.0f / 32767.0f;
    if (range.min != 0.0f) {
        Vector3 v;
        float lengthSq;
        // Points are drawn in the cube from -1 to 1 until one falls in the unit ball, which keeps
        // directions even. Zero length is rejected because the result is divided by it. The number
        // of draws therefore varies.
        do {
            v.x = float(GrRand()) * unit - 1.0f;
            v.y = float(GrRand()) * unit - 1.0f;
            v.z = float(GrRand()) * unit - 1.0f;
            lengthSq = GrDot(v, v);
        } while (!(lengthSq > 0.0f && lengthSq <= 1.0f));
        // MathFastSqrt works in place, so it gets a copy of the squared length.
        float length = lengthSq;
        MathFastSqrt(&length);
        return v * (GrRandInRange(range) / length);
    }
    if (range.span != 0.0f) {
        // Maps 0 to 32767 onto -span to span. The zero vector is acceptable here, since nothing
        // divides by the length.
        const float scale = 2.0f * range.span / 32767.0f;
        Vector3 v;
        do {
            v.x = float(GrRand()) * scale - range.span;
            v.y = float(GrRand()) * scale - range.span;
            v.z = float(GrRand()) * scale - range.span;
        } while (GrDot(v, v) > range.span * range.span);
        return v;
    }
    return {0.0f, 0.0f, 0.0f};
}

Vector3 GrRandomVectorHemisphere(const GrRangeSpan& range, const Vector3& normal) {
    Vector3 v = GrRandomVector(range);
    return GrDot(v, normal) < 0.0f ? v * -1.0f : v;
}

// The key pair around `at`: *first is the last key at or before it, *fraction the way to the
// next; held at both ends.
static void GrRampLocate(uint32_t keyCount, const float* times, float at, uint32_t* first,
                         uint32_t* second, float* fraction) {
    ASSERT(keyCount);
    *fraction = 0.0f;
    if (at <= times[0]) {
        *first = *second = 0;
        return;
    }
    uint32_t key = 0;
    // With equal times the scan moves on to the last of them.
    while (key + 1 < keyCount && times[key + 1] <= at)
        ++key;
    *first = *second = key;
    if (key + 1 == keyCount)
        return;
    *second = key + 1;
    // With keys at 0 and 2, at = 0.5 gives the fraction 0.25.
    const float width = times[key + 1] - times[key];
    *fraction = width > 0.0f ? (at - times[key]) / width : 0.0f;
}

uint32_t GrRampSampleColor(uint32_t keyCount, const float* times, const uint32_t* colors,
                           float at) {
    uint32_t a, b;
    float t;
    GrRampLocate(keyCount, times, at, &a, &b, &t);
    uint32_t result = 0;
    // Each byte is blended on its own in float, so falling channels work: 200 to 100 at 0.25 gives
    // 175.
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = float((colors[a] >> shift) & 0xFF);
        const float to = float((colors[b] >> shift) & 0xFF);
        result |= (MathRoundToUnsigned(from + (to - from) * t) & 0xFF) << shift;
    }
    return result;
}

float GrRampSampleScale(uint32_t keyCount, const float* times, const float* scales, float at) {
    uint32_t a, b;
    float t;
    GrRampLocate(keyCount, times, at, &a, &b, &t);
    return scales[a] + (scales[b] - scales[a]) * t;
}
