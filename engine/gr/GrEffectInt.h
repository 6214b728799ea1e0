// engine/gr/GrEffectInt.h: the effects' shared pieces: their random generator, stored ranges,
// random vectors, colour and scale ramps and the vertex clouds, lightning and streaks write.
// Renderer-internal. The generator is per thread; everything else has no state.
#pragma once
#include <cstdint>

#include "engine/gr/GrEffect.h"

// The effects' 15-bit generator: state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
// Every thread starts at state 1 and nothing reseeds it, so an effect run on a fresh thread
// repeats exactly.
uint32_t GrRand();

constexpr float GR_RAND_SCALE = 1.0f / 32767.0f;

// A range as the effects keep it.
struct GrRangeSpan {
    float min;
    float span;
};

// Asserts the order of the bounds.
GrRangeSpan GrRangeStore(const GrRange& range);
inline bool GrRangeIsZero(const GrRangeSpan& range) {
    return range.min == 0.0f && range.span == 0.0f;
}
// min when the span is 0; otherwise min + rand * span / 32767, so min + span is reachable.
float GrRandInRange(const GrRangeSpan& range);

// A direction of random length within the range when min is not 0; a point of the ball of radius
// span when only min is 0; zero for an empty range.
Vector3 GrRandomVector(const GrRangeSpan& range);
// As GrRandomVector, turned into the half space that normal points to.
Vector3 GrRandomVectorHemisphere(const GrRangeSpan& range, const Vector3& normal);

// Ramps: keys of (time, value) with ascending times, held before the first and after the last.
uint32_t GrRampSampleColor(uint32_t keyCount, const float* times, const uint32_t* colors, float at);
float GrRampSampleScale(uint32_t keyCount, const float* times, const float* scales, float at);

// The output of clouds, lightning and streaks: position, diffuse, one texture set.
struct CloudVertex {
    static constexpr uint32_t Fvf = 0x109;
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CloudVertex) == 24, "the back end reads 0x109 vertices of 24 bytes");

// Halves every channel: the draw flag that dims effects.
constexpr uint32_t GR_EFFECT_DRAW_HALF_BRIGHT = 0x2000;
inline uint32_t GrEffectHalfColor(uint32_t color) {
    return (color >> 1) & 0x7F7F7F7F;
}

// The model queries (the model unit's, or a test's fake models).
GrEffectModels& IGrEffectModels();

// Small vector helpers of the effects.
inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(const Vector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline Vector3& operator+=(Vector3& a, const Vector3& b) {
    a = a + b;
    return a;
}
inline Vector3& operator-=(Vector3& a, const Vector3& b) {
    a = a - b;
    return a;
}
inline float GrDot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 GrCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// M p with the translation, and M v without it.
inline Vector3 GrTransformPoint(const GrMatrix& m, const Vector3& p) {
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}
inline Vector3 GrTransformVector(const GrMatrix& m, const Vector3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
inline Vector3 GrMatrixTranslation(const GrMatrix& m) {
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}
