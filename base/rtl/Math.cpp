/*
 * Turns floats into integers through the bit layout of single precision, approximates reciprocals
 * and roots from tables, and does the vector, segment, circle, spring, angle and sphere sweep
 * arithmetic on top of a few small vector helpers. The only shared state is the set of tables,
 * built once on first use and read from then on. Vector results are built whole before they are
 * stored, so an output vector may be one of the inputs. The sphere sweep is the longest path: it
 * takes a normal, tests the plane, then the inside of the triangle, and turns to the edges last.
 */
#include "base/rtl/Math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "base/rtl/Assert.h"

// Adding 1.75 * 2^23 puts the rounded integer (biased by 2^21) in the low 22 mantissa bits; the
// sum is kept in single precision so the rounding is the float unit's (half to even).
static int MathMagicRound(float val) {
    volatile float sum = val + 14680064.0f;
    // For val = 2.5 the sum 14680066.5 is a tie and becomes 14680066, whose low 22 bits are
    // 0x200002, so the result is 2; 3.5 gives 4.
    return static_cast<int>(std::bit_cast<uint32_t>(static_cast<float>(sum)) & 0x3FFFFF) - 0x200000;
}

// With 1.5 * 2^23 the low 22 bits are 0 for val = 0, so there is no bias to take off and the range
// reaches 0x3FFFFF. A val of -0.5 ties between 12582911 and 12582912 and goes to the even one,
// which reads as 0; anything lower would wrap to 0x3FFFFF.
static unsigned MathMagicRoundUnsigned(float val) {
    volatile float sum = val + 12582912.0f;
    return std::bit_cast<uint32_t>(static_cast<float>(sum)) & 0x3FFFFF;
}

int MathRoundToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    return MathMagicRound(val);
}

int MathCeilToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    int result = MathMagicRound(val);
    // Rounding to nearest may land below val, and then the next integer is the ceiling: 2.3 rounds
    // to 2 and gives 3, while 2.7 rounds to 3 and stays.
    return static_cast<float>(result) < val ? result + 1 : result;
}

int MathFloorToInt(float val) {
    ASSERT(val >= -0x001FFFFF);
    ASSERT(val <= 0x001FFFFF);
    int result = MathMagicRound(val);
    return static_cast<float>(result) > val ? result - 1 : result;
}

float MathRound(float x) {
    return static_cast<float>(MathRoundToInt(x));
}

float MathCeil(float x) {
    return static_cast<float>(MathCeilToInt(x));
}

float MathFloor(float x) {
    return static_cast<float>(MathFloorToInt(x));
}

unsigned MathRoundToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    return MathMagicRoundUnsigned(val);
}

unsigned MathCeilToUnsigned(float val) {
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
    unsigned result = MathMagicRoundUnsigned(val);
    return static_cast<float>(result) < val ? result + 1 : result;
}

unsigned MathFloorToUnsigned(float val) {
    // Unlike the other two unsigned conversions this one takes no negative input: -0.25 would
    // round to 0, which is above it, and the step down would wrap to 0xFFFFFFFF.
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    unsigned result = MathMagicRoundUnsigned(val);
    return static_cast<float>(result) > val ? result - 1 : result;
}

unsigned MathHighBitPos(uint32_t v) {
    // Setting bit 0 never moves the highest bit of a nonzero v and makes 0 count as 1. For v =
    // 0x50 there are 25 leading zeros, so the result is 6.
    return 31u - static_cast<unsigned>(std::countl_zero(v | 1u));
}

unsigned MathLowBitPos(uint32_t v) {
    ASSERT(v);
    return static_cast<unsigned>(std::countr_zero(v));
}

// Tables of 256 entries built on first use (no stored data depends on their exact values).
// R[m]: the mantissa of 1 / (1 + (m + 0.5) / 256). Q and S are indexed by the exponent's lowest
// bit e0 (bit 7) and the mantissa's top 7 bits j; each entry holds f(x) at the upper end of its
// interval, m = (j + 1) / 128, as a mantissa plus, in bit 23, the exponent the callers' bit
// arithmetic leaves out: with e0 = 1 the argument's scaled value is 1 + m, with e0 = 0 it is
// 2 (1 + m).
namespace {

struct CFastTables {
    std::array<uint32_t, 256> recip, rsqrt, sqrt;

    CFastTables() {
        for (unsigned m = 0; m < 256; ++m) {
            // The value at the middle of the interval splits the error between its two ends. r
            // lies between 0.5 and 1, so its exponent is the same for every m and the mask can
            // drop it.
            float r = 1.0f / (1.0f + (static_cast<float>(m) + 0.5f) / 256.0f);
            recip[m] = std::bit_cast<uint32_t>(r) & 0x7FFFFF;
        }
        for (unsigned i = 0; i < 256; ++i) {
            bool e0 = (i >> 7) != 0;
            double m = (static_cast<double>(i & 127) + 1.0) / 128.0;
            double scaled = e0 ? 1.0 + m : 2.0 * (1.0 + m);
            // 1/sqrt: 2 / sqrt(scaled) lies in [1, 2); e0 = 0 needs one more exponent step.
            uint32_t rs = std::bit_cast<uint32_t>(static_cast<float>(2.0 / std::sqrt(scaled)));
            rsqrt[i] = rs - 0x3F800000u + (e0 ? 0u : 0x800000u);
            // sqrt: sqrt(scaled) lies in [1, 2]; e0 = 1 needs one more exponent step, and the
            // top entry (exactly 2) is held just below it.
            uint32_t sq = std::bit_cast<uint32_t>(static_cast<float>(std::sqrt(scaled)));
            sqrt[i] = e0 ? sq - 0x3F000000u : std::min(sq - 0x3F800000u, 0x7FFFFFu);
        }
    }
};

// The function-local static is built by the first caller, and the language makes other threads
// wait until the constructor has finished.
const CFastTables& FastTables() {
    static const CFastTables s_tables;
    return s_tables;
}

}   // namespace

// The index is the top 8 mantissa bits. The biased exponent e becomes 253 - e, since 0x7E800000 is
// 253 << 23. For x = 2, e is 128 and the result's exponent 125, a factor of 0.25; entry 0 is about
// 1.996, which gives about 0.499.
void MathFastRecip(float* x) {
    uint32_t b = std::bit_cast<uint32_t>(*x);
    uint32_t result = FastTables().recip[(b >> 15) & 0xFF] + 0x7E800001u - (b & 0xFF800000u);
    *x = std::bit_cast<float>(result);
}

// The index holds the lowest exponent bit and the top 7 mantissa bits, and the rest of the
// exponent is halved and negated by the shift pair. For x = 4, b >> 24 is 64, which leaves
// 0x3E800000 or 0.25; entry 128 is about 1.992, so the result is about 0.498.
void MathFastRecipSqrt(float* x) {
    uint32_t b = std::bit_cast<uint32_t>(*x);
    uint32_t result = FastTables().rsqrt[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000u;
    *x = std::bit_cast<float>(result);
}

// Same index as the reciprocal root, but the halved exponent is added. For x = 4, 64 + 63 = 127
// stands for a factor of 1, and entry 128 carries the extra exponent step in bit 23, so the result
// is about 2.008.
void MathFastSqrt(float* x) {
    uint32_t b = std::bit_cast<uint32_t>(*x);
    uint32_t result = FastTables().sqrt[(b >> 16) & 0xFF] + (((b >> 24) + 63u) << 23);
    *x = std::bit_cast<float>(result);
}

void MathAdd2d(Vector2* out, const Vector2& a, const Vector2& b) {
    *out = {a.x + b.x, a.y + b.y};
}

void MathSub3d(Vector3* out, const Vector3& a, const Vector3& b) {
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
}

void MathAdd4d(Vector4* out, const Vector4& a, const Vector4& b) {
    *out = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

float MathMaxFloat(const float* a, const float* b) {
    // Any comparison with NaN is false, so *b is returned when either value is NaN; the minimum
    // below does the same.
    return *a > *b ? *a : *b;
}

float MathMinFloat(const float* a, const float* b) {
    return *a < *b ? *a : *b;
}

void MathRectFromPosSize(RectF* out, const Vector2& pos, const Vector2& size) {
    *out = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

bool MathRectIsValid(const RectF& rect) {
    // A rectangle of zero width or height is valid; one with a NaN edge is not.
    return rect.x1 >= rect.x0 && rect.y1 >= rect.y0;
}

void MathRectGetSize(Vector2* out, const RectF& rect) {
    ASSERT(MathRectIsValid(rect));
    *out = {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

static bool MathIsZeroBits(float value) {
    // Masking off the sign bit makes -0 count as zero as well.
    return (std::bit_cast<uint32_t>(value) & 0x7FFFFFFF) == 0;
}

void MathNormalizeCopy2d(Vector2* out, const Vector2& v) {
    // Without this exit a zero vector would be scaled by 1 / 0 and come out as NaN.
    if (MathIsZeroBits(v.x) && MathIsZeroBits(v.y)) {
        *out = v;
        return;
    }
    float scale = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    *out = {v.x * scale, v.y * scale};
}

void MathNormalizeCopy3d(Vector3* out, const Vector3& v) {
    if (MathIsZeroBits(v.x) && MathIsZeroBits(v.y) && MathIsZeroBits(v.z)) {
        *out = v;
        return;
    }
    float scale = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    *out = {v.x * scale, v.y * scale, v.z * scale};
}

void MathNormalize2d(Vector2* v) {
    MathNormalizeCopy2d(v, *v);
}

void MathNormalize3d(Vector3* v) {
    MathNormalizeCopy3d(v, *v);
}

// The table's error stays in the result: a vector of length 1 comes out with a length of about
// 0.996.
void MathNormalizeCopyUnchecked2d(Vector2* out, const Vector2& v) {
    float scale = v.x * v.x + v.y * v.y;
    MathFastRecipSqrt(&scale);
    *out = {v.x * scale, v.y * scale};
}

void MathNormalizeCopyUnchecked3d(Vector3* out, const Vector3& v) {
    float scale = v.x * v.x + v.y * v.y + v.z * v.z;
    MathFastRecipSqrt(&scale);
    *out = {v.x * scale, v.y * scale, v.z * scale};
}

static float MathDot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

void MathClosestPointOnSegment3d(Vector3* out, const Vector3& p, const Vector3& a,
                                 const Vector3& b) {
    Vector3 ab, ap;
    MathSub3d(&ab, b, a);
    MathSub3d(&ap, p, a);
    float along = MathDot3(ap, ab);
    // This also catches a segment whose ends coincide, as along is then 0, so the division below
    // never sees a zero length.
    if (along <= 0) {
        *out = a;
        return;
    }
    float lengthSq = MathDot3(ab, ab);
    if (along >= lengthSq) {
        *out = b;
        return;
    }
    // With a = (0, 0, 0), b = (4, 0, 0) and p = (3, 5, 0), along is 12 and lengthSq 16, so t is
    // 0.75 and the point (3, 0, 0).
    float t = along / lengthSq;
    *out = {a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
}

float MathDistSqPointSegmentT2d(const Vector2& p, const Vector2& a, const Vector2& b, float* t) {
    float dx = b.x - a.x, dy = b.y - a.y;
    float lengthSq = dx * dx + dy * dy;
    // A segment of zero length counts as the point a, with parameter 0.
    float param = lengthSq > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
    param = param < 0 ? 0 : param > 1 ? 1 : param;
    if (t)
        *t = param;
    float ex = a.x + dx * param - p.x, ey = a.y + dy * param - p.y;
    return ex * ex + ey * ey;
}

float MathDistSqPointSegment2d(const Vector2& p, const Vector2& a, const Vector2& b) {
    return MathDistSqPointSegmentT2d(p, a, b, nullptr);
}

// Taking the cross product of p0 + t0 d0 = p1 + t1 d1 with d1 removes t1, and with d0 removes t0.
// For p0 = (0, 0), d0 = (2, 0), p1 = (1, -1), d1 = (0, 2) the cross is 4 and both parameters are
// 0.5. The outputs are left unwritten for parallel lines.
int MathIntersectLines2d(const Vector2& p0, const Vector2& d0, const Vector2& p1, const Vector2& d1,
                         float* t0, float* t1) {
    float cross = d0.x * d1.y - d0.y * d1.x;
    if (cross == 0)
        return 0;
    float ex = p1.x - p0.x, ey = p1.y - p0.y;
    *t0 = (ex * d1.y - ey * d1.x) / cross;
    *t1 = (ex * d0.y - ey * d0.x) / cross;
    return 1;
}

int MathSegmentsIntersect2d(const Vector2& p0, const Vector2& d0, const Vector2& p1,
                            const Vector2& d1) {
    float s, t;
    // Parallel segments give 0 here, even when they lie on one line and overlap.
    if (!MathIntersectLines2d(p0, d0, p1, d1, &s, &t))
        return 0;
    return s >= 0 && s <= 1 && t >= 0 && t <= 1 ? 1 : 0;
}

int MathIntersectLineCircle2d(const Vector3& circle, const Vector2& p, const Vector2& d, float* t0,
                              float* t1) {
    // Solves |f + t d|^2 = r^2 as a quadratic in t. a is positive past the check, so t0 is the
    // smaller root; a tangent line gives two equal roots.
    float a = d.x * d.x + d.y * d.y;
    if (a == 0)
        return 0;
    float fx = p.x - circle.x, fy = p.y - circle.y;
    float b = 2 * (fx * d.x + fy * d.y);
    float c = fx * fx + fy * fy - circle.z * circle.z;
    float disc = b * b - 4 * a * c;
    if (disc < 0)
        return 0;
    float root = std::sqrt(disc);
    *t0 = (-b - root) / (2 * a);
    *t1 = (-b + root) / (2 * a);
    return 1;
}

int MathIntersectSegmentCircle2d(const Vector3& circle, const Vector2& p, const Vector2& d,
                                 float* t0, float* t1) {
    if (!MathIntersectLineCircle2d(circle, p, d, t0, t1))
        return 0;
    bool crosses = (*t0 >= 0 && *t0 <= 1) || (*t1 >= 0 && *t1 <= 1);
    // A segment wholly inside the circle has no crossing in [0, 1] but still counts. With radius 5
    // at the origin, p = (-1, 0) and d = (2, 0), the roots are -2 and 3. Both outputs are also
    // written when the line meets the circle but the segment does not.
    bool inside = *t0 < 0 && *t1 > 1;
    return crosses || inside ? 1 : 0;
}

// The normal is (p2 - p1) x (p0 - p1) at unit length, so swapping two corners flips the plane.
// When the cross product is exactly zero, normalizing leaves it alone and the plane is all zeros.
void MathPlaneFromTriangle(Plane* out, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    Vector3 u, v;
    MathSub3d(&u, p2, p1);
    MathSub3d(&v, p0, p1);
    Vector3 n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathNormalize3d(&n);
    *out = {n.x, n.y, n.z, -MathDot3(n, p0)};
}

static void MathDampChannels(float smoothTime, float dt, float* value, const float* target,
                             float* velocity, unsigned channels) {
    // No time to smooth over (a script may hand its zero through): the spring is at its target.
    if (!(smoothTime > 0)) {
        // The negated test brings a NaN smooth time here too.
        for (unsigned i = 0; i < channels; ++i) {
            value[i] = target[i];
            velocity[i] = 0;
        }
        return;
    }
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    // The divisor is the series of e^x up to the cubic term, so k stands in for e^-x and stays in
    // (0, 1] for any dt >= 0. A dt of 0 gives k = 1 and changes nothing.
    float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
    for (unsigned i = 0; i < channels; ++i) {
        float diff = value[i] - target[i];
        float temp = (velocity[i] + omega * diff) * dt;
        // With smooth time 1, dt 0.5, value 0, target 10 and no velocity: omega is 2, k 0.375,
        // diff and temp both -10, so the value becomes 2.5 and the velocity 7.5.
        value[i] = target[i] + (diff + temp) * k;
        velocity[i] = (velocity[i] - omega * temp) * k;
    }
}

void MathCriticalDampStep(SpringState* state, float dt) {
    MathDampChannels(state->smoothTime, dt, &state->value, &state->target, &state->velocity, 1);
}

void MathCriticalDampStep2(SpringState2* state, float dt) {
    MathDampChannels(state->smoothTime, dt, state->value, state->target, state->velocity, 2);
}

void MathCriticalDampStep3(SpringState3* state, float dt) {
    MathDampChannels(state->smoothTime, dt, state->value, state->target, state->velocity, 3);
}

static constexpr float MATH_PI = 3.14159265358979f;
static constexpr float MATH_TWO_PI = 6.28318530717959f;

float MathAngleWrap(float a) {
    // Up to 3 pi a single step of 2 pi is enough, so the remainder is taken only beyond that; it
    // leaves a value within 2 pi of 0, which one step also settles.
    if (std::fabs(a) > 3 * MATH_PI)
        a = std::fmod(a, MATH_TWO_PI);
    if (a > MATH_PI)
        a -= MATH_TWO_PI;
    else if (a < -MATH_PI)
        a += MATH_TWO_PI;
    return a;
}

float MathAngleLerp(float a, float b, float rate, float dt) {
    a = MathAngleWrap(a);
    b = MathAngleWrap(b);
    // Moves the lower angle up a turn so that the difference is at most pi. From 3 to -3, b
    // becomes about 3.283 and the angle rises by 0.283 instead of falling by 6. The result is not
    // wrapped again and may exceed pi.
    if (a - b > MATH_PI)
        b += MATH_TWO_PI;
    else if (b - a > MATH_PI)
        a += MATH_TWO_PI;
    return a + (b - a) * std::clamp(rate * dt, 0.0f, 1.0f);
}

float MathLerpRate(float a, float b, float rate, float dt) {
    // The clamp stops a long frame from overshooting: a rate of 10 and a dt of 0.25 land exactly
    // on t = 1.
    return a + (b - a) * std::clamp(rate * dt, 0.0f, 1.0f);
}

void MathReplaceNan3d(Vector3* v, float replacement) {
    for (float* c : {&v->x, &v->y, &v->z})
        if (std::isnan(*c))
            *c = replacement;
}

void MathCurve3Point3d(Vector3* out, float t, const Vector3& p0, const Vector3& p1,
                       const Vector3& p2) {
    // The weights sum to 1 for every t. At t = 0 a is 0 and only p1 counts; at t = 1 a is 0.5 and
    // only p2 counts; at t = 0.5 they are -0.09375, 0.6875 and 0.40625.
    const float a = 0.75f * t * t - 0.25f * t * t * t;
    const float w0 = a - t / 2, w1 = 1 - 2 * a, w2 = a + t / 2;
    *out = {p0.x * w0 + p1.x * w1 + p2.x * w2, p0.y * w0 + p1.y * w1 + p2.y * w2,
            p0.z * w0 + p1.z * w1 + p2.z * w2};
}

static Vector3 MathCross3(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void MathTriangleBarycentric(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                             float* u, float* v) {
    Vector3 e0, e1, ep;
    MathSub3d(&e0, b, a);
    MathSub3d(&e1, c, a);
    MathSub3d(&ep, p, a);
    const float d00 = MathDot3(e0, e0), d01 = MathDot3(e0, e1), d11 = MathDot3(e1, e1);
    const float d20 = MathDot3(ep, e0), d21 = MathDot3(ep, e1);
    // The squared length of e0 x e1, so the corners must not lie on one line, or the divisions
    // below are by zero.
    const float denom = d00 * d11 - d01 * d01;
    *u = (d11 * d20 - d01 * d21) / denom;
    *v = (d00 * d21 - d01 * d20) / denom;
}

// The first t >= 0 at which the sphere's centre c + t d comes within r of the segment a b
// (its ends included), or +infinity. Double precision: the sphere may start far from the segment.
static double MathSweepSphereSegment(const Vector3& c, float r, const Vector3& d, const Vector3& a,
                                     const Vector3& b) {
    const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double m[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double dir[3] = {d.x, d.y, d.z};
    const auto dot = [](const double* u, const double* v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    const double rr = double(r) * r;
    double best = HUGE_VAL;
    // The ends: |m + t dir - end| = r.
    for (int end = 0; end < 2; ++end) {
        const double e[3] = {m[0] - end * ab[0], m[1] - end * ab[1], m[2] - end * ab[2]};
        const double half = dot(e, dir), excess = dot(e, e) - rr;
        // With dir of unit length the quadratic's leading factor is 1, so the roots are -half -+
        // sqrt(disc). A half of 0 or more means the sphere is not approaching this end; a start
        // already within r gives 0.
        const double disc = half * half - excess;
        if (half < 0 && disc >= 0)
            best = std::min(best, std::max(-half - std::sqrt(disc), 0.0));
    }
    // The side: the cylinder around the segment, where the foot lies between the ends.
    const double abab = dot(ab, ab), abm = dot(ab, m), abd = dot(ab, dir);
    // Zero when the motion runs along the segment or the segment has no length. Both skip the side
    // test, leaving the ends to decide, and keep abab out of the division as zero.
    const double qa = abab - abd * abd;
    const double qb = abab * dot(m, dir) - abm * abd;
    const double qc = abab * (dot(m, m) - rr) - abm * abm;
    const double disc = qb * qb - qa * qc;
    if (qa > 0 && qb < 0 && disc >= 0) {
        const double t = std::max((-qb - std::sqrt(disc)) / qa, 0.0);
        // s is where the foot lies on the segment at time t. For a = (0, 0, 0), b = (4, 0, 0), r =
        // 1 and a centre at (1, 5, 0) moving along -y, qa is 16, qb -80 and qc 384, so t is 4 and
        // s 0.25.
        const double s = (abm + t * abd) / abab;
        if (s >= 0 && s <= 1)
            best = std::min(best, t);
    }
    return best;
}

bool MathSweepSphereTriangle(const Vector3& centre, float radius, const Vector3& dir, float limit,
                             const Vector3& a, const Vector3& b, const Vector3& c,
                             float* distance) {
    Vector3 cb, ab, n, rel;
    MathSub3d(&cb, c, b);
    MathSub3d(&ab, a, b);
    MathNormalizeCopy3d(&n, MathCross3(cb, ab));
    MathSub3d(&rel, centre, a);
    const float centreDist = MathDot3(rel, n);
    // A triangle without area has a zero normal, so centreDist is 0 and any positive radius ends
    // here, before the barycentric division.
    if (centreDist < radius)
        return false;
    // The sphere's leading point meets the plane first.
    const float leadDist = centreDist - radius;
    // The distance closed per unit of travel; 0 or less means moving along the plane or away. For
    // a positive limit the second test is leadDist / approach > limit, rearranged so that a tiny
    // approach is not divided by first.
    const float approach = -MathDot3(dir, n);
    if (approach <= 0 || leadDist / limit > approach)
        return false;
    float t = leadDist / approach;
    const Vector3 lead = {centre.x - radius * n.x, centre.y - radius * n.y,
                          centre.z - radius * n.z};
    Vector3 q = {lead.x + dir.x * t, lead.y + dir.y * t, lead.z + dir.z * t};
    float u, v;
    // q lies on the plane where the sphere first meets it. If it is inside the triangle or on its
    // border, no edge can be touched sooner and t stands.
    MathTriangleBarycentric(q, a, b, c, &u, &v);
    if (u < 0 || v < 0 || u + v > 1) {
        // The plane is met outside the triangle: the first touch is on an edge or a corner.
        // (The corner nearest to the plane's contact point is not always the first one touched:
        // on a ridge it is reached later, leaving the sphere inside the neighbouring slope.)
        const double first = std::min({MathSweepSphereSegment(centre, radius, dir, a, b),
                                       MathSweepSphereSegment(centre, radius, dir, b, c),
                                       MathSweepSphereSegment(centre, radius, dir, c, a)});
        // Also rejects the infinity that comes back when no edge is met.
        if (!(first < limit))
            return false;
        t = float(first);
    }
    // A contact exactly at limit does not count. *distance is written only on a hit, so a caller's
    // earlier value survives a miss.
    if (!(t < limit))
        return false;
    *distance = t;
    return true;
}
