/*
 * Checks the 3x4 matrix routines and the bounding-volume routines against values worked out by
 * hand. Rows puts literal elements and literal flags into a matrix, so the flags a routine sees
 * are what the test states; the FromRows tests go the other way and look at the flags derived from
 * elements. The GrBound tests build a sphere and box from points, spheres or corners and then
 * query them. GrCullView adds a set of planes, and since gtest makes a new fixture object for each
 * test, a test may alter a plane without affecting the next.
 */
#include "engine/gr/GrMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

static GrMatrix Rows(const float (&m)[3][4], uint32_t flags = 0) {
    GrMatrix out;
    memcpy(out.m, m, sizeof(m));
    out.flags = flags;
    return out;
}

static void ExpectNear(const GrMatrix& a, const GrMatrix& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "element " << i << j;
    }
}

TEST(GrMatrix, InversesOfMirrorsRotationsAndScaledRotations) {
    // A mirror's negative determinant gives the zero matrix: callers never invert one.
    GrMatrix mirror = Rows({{-1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}});
    GrMatrixInverse(&mirror);
    // Zero tolerance: the translation column must be cleared too, not just the rotation part.
    ExpectNear(mirror, Rows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}), 0);

    const float c = std::cos(0.5f), s = std::sin(0.5f);
    GrMatrix rotation = Rows({{c, -s, 0, 1}, {s, c, 0, 2}, {0, 0, 1, 3}}, GR_MATRIX_ROTATION);
    GrMatrix general = rotation;
    GrMatrixInverse(&general);
    GrMatrix rigid = rotation;
    GrMatrixInverseRigid(&rigid);
    GrMatrix product;
    GrMatrixIdentity(&product);
    ExpectNear(*GrMatrixMultiply(&product, rotation, general),
               Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}));
    ExpectNear(rigid, general);
    EXPECT_EQ(general.flags, uint32_t(GR_MATRIX_ROTATION));

    // Scaled by 2: the transpose divided by 4, a matrix scaled by 0.5.
    GrMatrix scaled =
        Rows({{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 0, 2, 0}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    GrMatrixInverseRigid(&scaled);
    // Element [1][0] = 2 moves to [0][1] and becomes 2 / 4 = 0.5. Dividing by the squared length
    // undoes the scale twice, once for the transpose's own factor of 2 and once for the inverse.
    ExpectNear(scaled, Rows({{0, 0.5f, 0, 0}, {-0.5f, 0, 0, 0}, {0, 0, 0.5f, 0}}));
    GrMatrix shear = Rows({{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SHEAR);
    EXPECT_DEATH(GrMatrixInverseRigid(&shear), "GR_MATRIX_SHEAR");
}

TEST(GrMatrix, InverseTransformRejectsOnlyNonUniformScale) {
    GrMatrix shear = Rows({{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, GR_MATRIX_SHEAR);
    Vector3 out;
    GrMatrixInvTransformPoint(shear, &out, {1, 2, 3});   // silently the transpose
    // The columns of the shear dot (1, 2, 3): x = 1, y = 1 + 2 = 3, z = 3. A true inverse would
    // give x = 1 - 2 = -1.
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 3);
    EXPECT_FLOAT_EQ(out.z, 3);
    GrMatrix uniform = Rows({{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}}, GR_MATRIX_SCALE);
    GrMatrixInvTransformPoint(uniform, &out, {5, 5, 5});
    // The translation comes off first, then the scale: (5 - 1) / 2 = 2.
    EXPECT_FLOAT_EQ(out.x, 2);
    GrMatrix nonUniform = Rows({{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                               GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    // The pattern is a regular expression, so the parentheses of the assertion text need escaping.
    EXPECT_DEATH(GrMatrixInvTransformPoint(nonUniform, &out, {1, 1, 1}),
                 "!\\(flags & GR_MATRIX_NON_UNIFORM_SCALE\\)");
}

TEST(GrMatrix, FromRowsClassifiesScaleWithinOnePercentOfTheSquaredLength) {
    struct Case {
        float sx, sy, sz;
        uint32_t want;
    };
    // Squared lengths decide: 1.004 gives 1.008, within one percent of 1, so no flag; 1.01 gives
    // 1.020 and counts as scale. In the third case one axis gives 1.040 against 1, which adds the
    // non-uniform bit to make 0x6.
    for (const Case& c : {Case{1.004f, 1.004f, 1.004f, 0}, Case{1.01f, 1.01f, 1.01f, 0x2},
                          Case{1.0f, 1.02f, 1.0f, 0x6}, Case{0.5f, 0.5f, 0.5f, 0x2}}) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy);
        const float r0[4] = {c.sx, 0, 0, 0}, r1[4] = {0, c.sy, 0, 0}, r2[4] = {0, 0, c.sz, 0};
        GrMatrix m;
        GrMatrixFromRows(&m, r0, r1, r2);
        EXPECT_EQ(m.flags, c.want);
    }
    // A quarter turn has unit rows, so the zeros on its diagonal must not be taken for scale.
    const float r0[4] = {0, 1, 0, 0}, r1[4] = {-1, 0, 0, 0}, r2[4] = {0, 0, 1, 0};
    GrMatrix m;
    GrMatrixFromRows(&m, r0, r1, r2);
    EXPECT_EQ(m.flags, uint32_t(GR_MATRIX_ROTATION));
    // Row lengths 2 and 1 differ, hence both scale flags; the last elements, 1 and 2, leave no
    // mark in the flags.
    GrMatrixFromRows2d(&m, {2, 0, 1}, {0, 1, 2});
    EXPECT_EQ(m.flags, uint32_t(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
}

TEST(GrMatrix, RemoveComponentsKeepsWhatIsNotRemoved) {
    GrMatrix m =
        Rows({{0, -2, 0, 4}, {2, 0, 0, 5}, {0, 0, 2, 6}}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    GrMatrix rotationOnly = m;
    GrMatrixRemoveComponents(&rotationOnly, GR_MATRIX_REMOVE_SCALE);
    EXPECT_NEAR(rotationOnly.m[0][1], -1, 0.01f);
    EXPECT_EQ(rotationOnly.flags, uint32_t(GR_MATRIX_ROTATION));
    // With the rotation gone the row (0, -2, 0) becomes its length on the diagonal, (2, 0, 0): the
    // scale survives and the sign does not.
    GrMatrixRemoveComponents(&m, GR_MATRIX_REMOVE_ROTATION | GR_MATRIX_REMOVE_TRANSLATION);
    EXPECT_NEAR(m.m[0][0], 2, 0.02f);
    EXPECT_EQ(m.m[0][1], 0);
    EXPECT_EQ(m.m[2][3], 0);
    EXPECT_EQ(m.flags, uint32_t(GR_MATRIX_SCALE));
}

TEST(GrBound, BuildersAndTheirEdgeCases) {
    GrBound bound;
    const float point[3] = {1, 2, 3};
    GrBoundFromPoints(&bound, 1, point, 12);
    EXPECT_EQ(bound.m_center.x, 1);
    EXPECT_EQ(bound.m_center.z, 3);
    EXPECT_EQ(bound.m_sphereRadius, 0);
    EXPECT_EQ(bound.m_boxExtent.y, 0);

    const float points[2][4] = {{-1, -2, -3, 99}, {1, 2, 3, 99}};   // stride skips a word
    GrBoundFromPoints(&bound, 2, points[0], 16);
    // The corner (1, 2, 3) lies sqrt(1 + 4 + 9) from the centre. Had the 99 been read as a
    // coordinate, the box would be far larger than 3.
    EXPECT_NEAR(bound.m_sphereRadius, std::sqrt(14.0f), 0.05f);
    EXPECT_EQ(bound.m_boxExtent.z, 3);

    const float spheres[2][4] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundFromSpheres(&bound, 2, spheres);
    // Along x the spheres span -1 to 5, so the centre is 2 and the half extent 3.
    EXPECT_EQ(bound.m_center.x, 2);
    EXPECT_EQ(bound.m_boxExtent.x, 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float broken[1][4] = {{nan, nan, nan, nan}};
    GrBoundFromSpheres(&bound, 1, broken);
    // A NaN radius would fail this comparison, as NaN equals nothing; broken input has to end as a
    // plain zero.
    EXPECT_EQ(bound.m_sphereRadius, 0);

    // Boxes that share a face do not intersect.
    GrBoundFromBox(&bound, {0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(GrBoundIntersectsBox(bound, {1, 0, 0}, {2, 1, 1}));
    EXPECT_TRUE(GrBoundIntersectsBox(bound, {0.9f, 0, 0}, {2, 1, 1}));
}

TEST(GrBound, RaysAndCones) {
    GrBound bound;
    GrBoundFromBox(&bound, {9, -1, -1}, {11, 1, 1});   // radius about 1.73 around (10, 0, 0)
    EXPECT_EQ(GrBoundRayDistance(bound, {0, 0, 0}, {-1, 0, 0}),
              std::numeric_limits<float>::infinity());
    EXPECT_EQ(GrBoundRayDistance(bound, {10, 0.5f, 0}, {1, 0, 0}), 0);   // from inside
    EXPECT_NEAR(GrBoundRayDistance(bound, {0, 0, 0}, {1, 0, 0}), 10 - 1.732f, 0.05f);
    EXPECT_FALSE(GrBoundTouchesRay(bound, {0, 3, 0}, {1, 0, 0}, 0));
    // The ray passes 3 from the centre, about 1.27 outside the sphere. Adding a flat 0.2 would not
    // close that gap, but 0.2 per unit of distance gives 2 at x = 10 and does.
    EXPECT_TRUE(GrBoundTouchesRay(bound, {0, 3, 0}, {1, 0, 0}, 0.2f));   // the cone widens
}

// A unit-free view volume: sides at x = -10, y = -10, x = 10, y = 10 (planes 0 to 3) and the far
// face at z = 100; normals point out.
class GrCullView : public testing::Test {
protected:
    // A point is outside where the plane's value is positive: plane 0 gives -x - 10, which is
    // above zero for x below -10.
    Plane m_planes[5] = {
        {-1, 0, 0, -10}, {0, -1, 0, -10}, {1, 0, 0, -10}, {0, 1, 0, -10}, {0, 0, 1, -100}};

    // Tests a cube with half side extent, whose bounding sphere is larger by about 1.73. The depth
    // is handed back for rejected bounds as well.
    bool Visible(const Vector3& center, float extent, float* depth = nullptr,
                 uint32_t occluders = 0, const Plane* occluder = nullptr) {
        GrBound bound;
        GrBoundFromBox(&bound, {center.x - extent, center.y - extent, center.z - extent},
                       {center.x + extent, center.y + extent, center.z + extent});
        float out = -1;
        bool visible = GrBoundCullView(bound, m_planes, 100, occluders, occluder, &out);
        if (depth)
            *depth = out;
        return visible;
    }
};

TEST_F(GrCullView, SpheresAgainstTheSidesAndTheFarFace) {
    float depth;
    EXPECT_TRUE(Visible({0, 0, 50}, 1, &depth));
    float r = 0;
    GrBound bound;
    GrBoundFromBox(&bound, {-1, -1, 49}, {1, 1, 51});
    // Taking the radius from an identical bound, not from sqrt(3), keeps any rounding in the
    // builder out of the comparison.
    r = bound.m_sphereRadius;
    // The centre is 50 inside the far plane, so the sphere's nearest point has depth 100 - 50 - r,
    // about 48.27. The constants are 1 - 1/1024 and 1/1024, which map depths 0 to 100 onto 1/1024
    // to 1.
    EXPECT_FLOAT_EQ(depth, (-50 + 100 - r) * 0.9990234375f / 100 + 0.0009765625f);
    EXPECT_FALSE(Visible({0, 0, 110}, 1));    // beyond the far face
    EXPECT_FALSE(Visible({0, 0, -110}, 1));   // wholly behind the apex end
    EXPECT_FALSE(Visible({-15, 0, 50}, 1));
    EXPECT_TRUE(Visible({-10, 0, 50}, 1));   // straddles plane 0
}

TEST_F(GrCullView, TouchingFromOutsideIsNotRejected) {
    GrBound bound = {{12, 0, 50}, 2, {2, 2, 2}};   // d = r for plane 2, the box touches too
    float depth;
    EXPECT_TRUE(GrBoundCullView(bound, m_planes, 100, 0, nullptr, &depth));
}

// Plane 2 is looked at only when the sphere lies wholly inside plane 0.
TEST_F(GrCullView, StraddlingPlaneZeroNeverRejectsOnPlaneTwo) {
    m_planes[2] = {1, 0, 0, 20};   // everything right of x = -20 is outside plane 2
    // The sphere's centre lies on plane 0, so it straddles and plane 2 is skipped. At x = 0 in the
    // next check it is 10 inside plane 0 with radius about 3.46, and plane 2 rejects it.
    EXPECT_TRUE(Visible({-10, 0, 50}, 2));
    EXPECT_FALSE(Visible({0, 0, 50}, 2));
}

TEST_F(GrCullView, TheBoxRefinesWhatTheSphereLetsThrough) {
    // A flat box next to plane 2: the sphere reaches inside, the box does not.
    GrBound bound = {{11.5f, 0, 50}, 10.1f, {1, 10, 1}};
    float depth;
    EXPECT_FALSE(GrBoundCullView(bound, m_planes, 100, 0, nullptr, &depth));
    bound.m_center.x = 10.5f;
    EXPECT_TRUE(GrBoundCullView(bound, m_planes, 100, 0, nullptr, &depth));
}

TEST_F(GrCullView, AGroupOfFiveOccluderPlanesHidesWhatLiesWhollyBehind) {
    // A slab z in [20, 30] with four far-away sides: whatever lies inside all five is hidden.
    const Plane occluder[5] = {
        {0, 0, -1, 20}, {0, 0, 1, -30}, {1, 0, 0, -50}, {-1, 0, 0, -50}, {0, 1, 0, -50}};
    EXPECT_FALSE(Visible({0, 0, 25}, 1, nullptr, 5, occluder));
    EXPECT_TRUE(Visible({0, 0, 29.5f}, 1, nullptr, 5, occluder));   // pokes out of the slab
    // The box lies inside the first four planes, yet four planes do not make up a group, so they
    // hide nothing.
    EXPECT_TRUE(Visible({0, 0, 25}, 1, nullptr, 4, occluder));      // no whole group
}
