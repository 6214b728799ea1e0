/*
 * Exercises the scalar, vector, geometry and spring helpers of Math.h against values that can be
 * worked out by hand. Many of the helpers write through a pointer, either changing their argument
 * in place or filling a result passed by address, so the tests prepare a variable, call and then
 * inspect it. Exact equality is used where the result must be exact, and a tolerance where the
 * helper approximates. Death tests match the text of the failed assertion, so rewording a
 * condition in the library breaks them.
 */
#include "base/rtl/Math.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>

TEST(MathConvert, RoundsHalfToEvenAndCorrectsCeilFloor) {
    struct Case {
        float x;
        int round, ceil, floor;
    };
    // 2.5 and 3.5 are both exact ties and go to 2 and 4, the even neighbour, so adding 0.5 and
    // truncating would fail on the first. For -0.5 the rounded result is 0 while the floor must
    // still reach -1. 2097151 is 0x1FFFFF, the largest input that the signed range assertion
    // admits.
    for (const Case& c : {Case{2.5f, 2, 3, 2}, Case{3.5f, 4, 4, 3}, Case{-2.5f, -2, -2, -3},
                          Case{-0.5f, 0, 0, -1}, Case{0.25f, 0, 1, 0}, Case{-7.0f, -7, -7, -7},
                          Case{2097151.0f, 2097151, 2097151, 2097151},
                          Case{-2097151.0f, -2097151, -2097151, -2097151}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(MathRoundToInt(c.x), c.round);
        EXPECT_EQ(MathCeilToInt(c.x), c.ceil);
        EXPECT_EQ(MathFloorToInt(c.x), c.floor);
        // The float result can be compared exactly, because integers of this size are represented
        // in a float without rounding.
        EXPECT_EQ(MathFloor(c.x), static_cast<float>(c.floor));
    }
    struct UCase {
        float x;
        unsigned round, ceil, floor;
    };
    // 4194303 is 0x3FFFFF, beyond the signed limit of 2097151, so the unsigned conversions must
    // accept a wider positive range.
    for (const UCase& c : {UCase{0.5f, 0, 1, 0}, UCase{1.5f, 2, 2, 1},
                           UCase{4194303.0f, 4194303, 4194303, 4194303}, UCase{0.0f, 0, 0, 0}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(MathRoundToUnsigned(c.x), c.round);
        EXPECT_EQ(MathCeilToUnsigned(c.x), c.ceil);
        EXPECT_EQ(MathFloorToUnsigned(c.x), c.floor);
    }
    // The tie at -0.5 goes to the even value 0, so this negative input is accepted, whereas the
    // floor of -1 trips an assertion in the death test.
    EXPECT_EQ(MathRoundToUnsigned(-0.5f), 0u);
}

TEST(MathConvertDeathTest, AssertsTheRange) {
    EXPECT_DEATH(MathRoundToInt(3000000.0f), "val <= 0x001FFFFF");
    EXPECT_DEATH(MathFloorToUnsigned(-1.0f), "val >= 0");
}

TEST(MathBits, HighAndLowBit) {
    // Zero has no set bit but yields 0, the same answer as for 1, so a caller that must tell them
    // apart has to test for zero itself.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
    // 0xF0 has bits 4 to 7 set, so the two searches must return opposite ends of the same run.
    EXPECT_EQ(MathHighBitPos(0x00F0u), 7u);
    EXPECT_EQ(MathLowBitPos(0x00F0u), 4u);
    EXPECT_EQ(MathLowBitPos(0x80000000u), 31u);
}

TEST(MathFastRoots, AreWithinEightBits) {
    // The inputs span many magnitudes and include 1.999 and 2.0, which lie on either side of a
    // change in the float's exponent.
    for (float x : {1e-6f, 0.01f, 0.5f, 1.0f, 1.999f, 2.0f, 3.0f, 7.5f, 1000.0f, 123456.0f, 3e9f}) {
        SCOPED_TRACE(x);
        // The three helpers overwrite their argument, so each needs its own copy of x.
        float r = x, rs = x, s = x;
        MathFastRecip(&r);
        MathFastRecipSqrt(&rs);
        MathFastSqrt(&s);
        // Multiplying the estimate by x should give 1, which makes the tolerance a relative error
        // that holds equally for 1e-6 and 3e9.
        EXPECT_NEAR(r * x, 1.0f, 1.0f / 128);
        EXPECT_NEAR(rs * std::sqrt(x), 1.0f, 1.0f / 128);
        EXPECT_NEAR(s / std::sqrt(x), 1.0f, 1.0f / 128);
    }
    float negative = -4.0f;
    MathFastRecip(&negative);   // the sign stays
    EXPECT_NEAR(negative, -0.25f, 0.25f / 128);
}

TEST(MathVectors, NormalizeKeepsZeroAndRectChecks) {
    Vector3 v{3, 0, 4};
    // The length of (3, 0, 4) is 5, giving 0.6 and 0.8.
    MathNormalize3d(&v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    Vector2 zero{-0.0f, 0.0f};
    MathNormalize2d(&zero);
    // -0.0f compares equal to 0.0f, so only the bit pattern shows that the zero vector was left
    // untouched, sign included.
    EXPECT_EQ(std::bit_cast<uint32_t>(zero.x), 0x80000000u);
    EXPECT_EQ(zero.y, 0.0f);
    Vector2 fast;
    MathNormalizeCopyUnchecked2d(&fast, Vector2{0, 5});
    EXPECT_NEAR(fast.y, 1.0f, 1.0f / 128);

    RectF rect;
    // Position (1, 2) with size (3, 4) must give the same size back when the rectangle is
    // measured.
    MathRectFromPosSize(&rect, Vector2{1, 2}, Vector2{3, 4});
    Vector2 size;
    MathRectGetSize(&size, rect);
    EXPECT_EQ(size.x, 3);
    EXPECT_EQ(size.y, 4);
    EXPECT_DEATH(MathRectGetSize(&size, RectF{1, 1, 0, 2}), "MathRectIsValid\\(rect\\)");
    float a = 1, b = 2;
    EXPECT_EQ(MathMaxFloat(&a, &b), 2);
    EXPECT_EQ(MathMinFloat(&a, &b), 1);
}

TEST(MathGeometry, SegmentsLinesAndCircles) {
    Vector3 closest;
    // The three points project to x = -5, 4 and 15 on a segment from 0 to 10, so the result is
    // clamped to the start, left inside and clamped to the end.
    MathClosestPointOnSegment3d(&closest, Vector3{-5, 1, 0}, Vector3{0, 0, 0}, Vector3{10, 0, 0});
    EXPECT_EQ(closest.x, 0);
    MathClosestPointOnSegment3d(&closest, Vector3{4, 1, 0}, Vector3{0, 0, 0}, Vector3{10, 0, 0});
    EXPECT_FLOAT_EQ(closest.x, 4);
    MathClosestPointOnSegment3d(&closest, Vector3{15, 1, 0}, Vector3{0, 0, 0}, Vector3{10, 0, 0});
    EXPECT_EQ(closest.x, 10);

    float t = -1;
    // The distance is squared: the point lies 3 above the segment, giving 9, and t is the fraction
    // along it, 5 / 10.
    EXPECT_FLOAT_EQ(MathDistSqPointSegmentT2d(Vector2{5, 3}, Vector2{0, 0}, Vector2{10, 0}, &t), 9);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // The nearest point is the end (10, 0), so the result is 3 * 3 + 4 * 4 = 25.
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2d(Vector2{13, 4}, Vector2{0, 0}, Vector2{10, 0}), 25);

    float t0, t1;
    // The directions (1, 0) and (2, 0) are parallel, so no intersection is reported and t0 and t1
    // are not examined.
    EXPECT_EQ(
        MathIntersectLines2d(Vector2{0, 0}, Vector2{1, 0}, Vector2{0, 1}, Vector2{2, 0}, &t0, &t1),
        0);
    // Each line is a point and a direction. They meet at (1, 0), which is (0, 0) + 0.5 * (2, 0)
    // and also (1, -1) + 0.5 * (0, 2).
    ASSERT_EQ(
        MathIntersectLines2d(Vector2{0, 0}, Vector2{2, 0}, Vector2{1, -1}, Vector2{0, 2}, &t0, &t1),
        1);
    EXPECT_FLOAT_EQ(t0, 0.5f);
    EXPECT_FLOAT_EQ(t1, 0.5f);
    // Touching at an end point counts.
    EXPECT_EQ(MathSegmentsIntersect2d(Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 0}, Vector2{0, 1}),
              1);
    // The lines carrying these segments do cross, but beyond x = 1, where the first segment has
    // ended.
    EXPECT_EQ(MathSegmentsIntersect2d(Vector2{0, 0}, Vector2{1, 0}, Vector2{2, -1}, Vector2{0, 2}),
              0);

    // The circle is packed into a Vector3: centre in x and y, radius in z.
    Vector3 circle{0, 0, 1};
    ASSERT_EQ(MathIntersectLineCircle2d(circle, Vector2{-2, 1}, Vector2{1, 0}, &t0, &t1), 1);
    EXPECT_FLOAT_EQ(t0, 2);   // tangent: both parameters meet
    EXPECT_FLOAT_EQ(t1, 2);
    EXPECT_EQ(MathIntersectLineCircle2d(circle, Vector2{-2, 2}, Vector2{1, 0}, &t0, &t1), 0);
    // A zero direction describes no line, so it must report no hit even though the point is the
    // centre of the circle.
    EXPECT_EQ(MathIntersectLineCircle2d(circle, Vector2{0, 0}, Vector2{0, 0}, &t0, &t1), 0);
    EXPECT_EQ(MathIntersectSegmentCircle2d(circle, Vector2{-0.5f, 0}, Vector2{0.5f, 0}, &t0, &t1),
              1);   // wholly inside
    // The second vector is a displacement, not an end point: the segment covers x from -3 to -2
    // and stops short of the edge at -1.
    EXPECT_EQ(MathIntersectSegmentCircle2d(circle, Vector2{-3, 0}, Vector2{1, 0}, &t0, &t1), 0);

    Plane plane;
    MathPlaneFromTriangle(&plane, Vector3{0, 0, 5}, Vector3{1, 0, 5}, Vector3{0, 1, 5});
    // The sign of the normal depends on the winding of the triangle, so the test accepts either
    // one and then checks that z = 5 satisfies the plane equation.
    EXPECT_FLOAT_EQ(std::fabs(plane.c), 1);
    EXPECT_FLOAT_EQ(plane.c * 5 + plane.d, 0);
}

TEST(MathSpring, ApproachesWithoutOvershoot) {
    // The fields are smooth time, value, target and velocity. A spring at rest on its target must
    // stay there exactly, without drift.
    SpringState still{0.5f, 3, 3, 0};
    MathCriticalDampStep(&still, 0.016f);
    EXPECT_EQ(still.value, 3);
    EXPECT_EQ(still.velocity, 0);

    SpringState3 moving{0.3f, {0, 10, -4}, {1, 0, -4}, {0, 0, 0}};
    for (int i = 0; i < 200; ++i) {
        MathCriticalDampStep3(&moving, 0.01f);
        // The bounds are checked after every step, because an overshoot would have settled again
        // by the time the loop ends.
        EXPECT_LE(moving.value[0], 1.0f);
        EXPECT_GE(moving.value[1], 0.0f);
    }
    EXPECT_NEAR(moving.value[0], 1, 1e-3);
    // This component starts 10 away instead of 1, hence the tolerance ten times larger.
    EXPECT_NEAR(moving.value[1], 0, 1e-2);
    EXPECT_EQ(moving.value[2], -4);
    SpringState2 two{0.1f, {0, 0}, {1, 2}, {0, 0}};
    MathCriticalDampStep2(&two, 0.05f);
    // Both components share the smooth time and start at rest, so the one with the farther target
    // must have moved farther.
    EXPECT_GT(two.value[1], two.value[0]);
}

TEST(MathSpring, ANonPositiveSmoothTimeJumpsToTheTarget) {
    for (float smoothTime : {0.0f, -1.0f}) {
        // The value starts at 0 with velocity 2. Both must be replaced, since a leftover velocity
        // would push the spring off its target on the next step.
        SpringState one{smoothTime, 0, 5, 2};
        MathCriticalDampStep(&one, 0.016f);
        EXPECT_EQ(one.value, 5) << smoothTime;
        EXPECT_EQ(one.velocity, 0) << smoothTime;
        SpringState3 three{smoothTime, {0, 1, 2}, {3, 4, 5}, {1, 1, 1}};
        MathCriticalDampStep3(&three, 0.016f);
        EXPECT_EQ(three.value[2], 5) << smoothTime;
        EXPECT_EQ(three.velocity[0], 0) << smoothTime;
    }
}
