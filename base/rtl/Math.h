// base/rtl/Math.h: float helpers of geometry, camera and UI code. Any thread; no state.
// Integer conversions use the magic-number method (round half to even) and assert their range.
#pragma once
#include <cstdint>

struct Vector2 {
    float x, y;
};
struct Vector3 {
    float x, y, z;
};
struct Vector4 {
    float x, y, z, w;
};
struct RectF {
    float x0, y0, x1, y1;
};
struct Plane {
    float a, b, c, d;   // a x + b y + c z + d = 0
};

// Critically damped spring: one, two or three channels sharing one smooth time (seconds).
struct SpringState {
    float smoothTime, value, target, velocity;
};
struct SpringState2 {
    float smoothTime, value[2], target[2], velocity[2];
};
struct SpringState3 {
    float smoothTime, value[3], target[3], velocity[3];
};

int MathRoundToInt(float x);   // |x| <= 0x1FFFFF
int MathCeilToInt(float x);
int MathFloorToInt(float x);
float MathRound(float x);
float MathCeil(float x);
float MathFloor(float x);
unsigned MathRoundToUnsigned(float x);   // -0.5 <= x <= 0x3FFFFF
unsigned MathCeilToUnsigned(float x);
unsigned MathFloorToUnsigned(float x);   // 0 <= x <= 0x3FFFFF

unsigned MathHighBitPos(uint32_t v);   // of v | 1: 0 for both 0 and 1
unsigned MathLowBitPos(uint32_t v);    // v != 0

// About 8 bits of precision, in place, for positive x.
void MathFastRecip(float* x);
void MathFastRecipSqrt(float* x);
void MathFastSqrt(float* x);

void MathAdd2d(Vector2* out, const Vector2& a, const Vector2& b);
void MathSub3d(Vector3* out, const Vector3& a, const Vector3& b);
void MathAdd4d(Vector4* out, const Vector4& a, const Vector4& b);
float MathMaxFloat(const float* a, const float* b);
float MathMinFloat(const float* a, const float* b);
void MathRectFromPosSize(RectF* out, const Vector2& pos, const Vector2& size);
bool MathRectIsValid(const RectF& rect);
void MathRectGetSize(Vector2* out, const RectF& rect);

// A vector whose components are all +0 or -0 stays as it is.
void MathNormalize2d(Vector2* v);
void MathNormalize3d(Vector3* v);
void MathNormalizeCopy2d(Vector2* out, const Vector2& v);
void MathNormalizeCopy3d(Vector3* out, const Vector3& v);
// v times the fast reciprocal square root of v . v; v must not be zero.
void MathNormalizeCopyUnchecked2d(Vector2* out, const Vector2& v);
void MathNormalizeCopyUnchecked3d(Vector3* out, const Vector3& v);

void MathClosestPointOnSegment3d(Vector3* out, const Vector3& p, const Vector3& a,
                                 const Vector3& b);
float MathDistSqPointSegment2d(const Vector2& p, const Vector2& a, const Vector2& b);
float MathDistSqPointSegmentT2d(const Vector2& p, const Vector2& a, const Vector2& b, float* t);
// 0 for parallel lines; else 1 with p0 + t0 d0 = p1 + t1 d1.
int MathIntersectLines2d(const Vector2& p0, const Vector2& d0, const Vector2& p1, const Vector2& d1,
                         float* t0, float* t1);
// 1 when p0 + s d0 and p1 + t d1 meet with s and t in [0, 1] (ends included).
int MathSegmentsIntersect2d(const Vector2& p0, const Vector2& d0, const Vector2& p1,
                            const Vector2& d1);
// circle: {centre x, centre y, radius}. 1 with t0 <= t1 where p + t d meets the circle.
int MathIntersectLineCircle2d(const Vector3& circle, const Vector2& p, const Vector2& d, float* t0,
                              float* t1);
int MathIntersectSegmentCircle2d(const Vector3& circle, const Vector2& p, const Vector2& d,
                                 float* t0, float* t1);
void MathPlaneFromTriangle(Plane* out, const Vector3& p0, const Vector3& p1, const Vector3& p2);

// A smooth time of 0 or below jumps to the target.
void MathCriticalDampStep(SpringState* state, float dt);
void MathCriticalDampStep2(SpringState2* state, float dt);
void MathCriticalDampStep3(SpringState3* state, float dt);

// ---- Angles and rates of the camera ----
// a brought into [-pi, pi]: a floating remainder by 2 pi first when |a| > 3 pi, then one step.
float MathAngleWrap(float a);
// a + (b - a) * t along the shorter way round, t = clamp(rate * dt, 0, 1); both wrapped first.
float MathAngleLerp(float a, float b, float rate, float dt);
// a + (b - a) * clamp(rate * dt, 0, 1).
float MathLerpRate(float a, float b, float rate, float dt);
// NaN components of v become the replacement.
void MathReplaceNan3d(Vector3* v, float replacement);
// The curve through p1 (t = 0) and p2 (t = 1), leaving p1 along (p2 - p0) / 2.
void MathCurve3Point3d(Vector3* out, float t, const Vector3& p0, const Vector3& p1,
                       const Vector3& p2);

// ---- Triangles ----
// p = a + u (b - a) + v (c - a), p taken in the triangle's plane.
void MathTriangleBarycentric(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c,
                             float* u, float* v);
// The nearest of p's projections onto the three edges.
// A sphere moving from centre along the unit direction dir: true with *distance < limit when it
// touches the triangle's front (the side (c - b) x (a - b) points to) on the way. A sphere that
// starts touching the plane or behind it never hits.
bool MathSweepSphereTriangle(const Vector3& centre, float radius, const Vector3& dir, float limit,
                             const Vector3& a, const Vector3& b, const Vector3& c, float* distance);
