// Geoset ray queries: thin rays, cylinders and cones against small hand-built triangles.
#include <cmath>

#include "engine/gr/GrGeoInt.h"
#include "engine/gr/tests/GrTestFixture.h"

namespace {

// Owns the geosets made through Make and releases them before the base fixture is torn down, so
// tests must not release them themselves.
class GrGeoRayTest : public GrTest {
protected:
    void TearDown() override {
        for (HGrGeoset geoset : m_geosets)
            HandleRelease(geoset);
        GrTest::TearDown();
    }
    // A geoset of position-only vertices and one triangle per three indices.
    HGrGeoset Make(std::vector<Vector3> points, std::vector<uint16_t> indices) {
        HGrGeoset geoset = GrGeosetCreate(uint32_t(points.size()), GR_FVF_POSITION, points.data(),
                                          uint32_t(indices.size()), indices.data(), 0);
        m_geosets.push_back(geoset);
        return geoset;
    }
    std::vector<HGrGeoset> m_geosets;
};

const Vector3 s_origin = {0, 0, 0};
const Vector3 s_forward = {0, 0, 1};
const Vector3 s_back = {0, 0, -1};

// Facing the origin as the queries want it.
std::vector<Vector3> Facing(float z) {
    // The winding decides the side: (b - a) x (c - a) is (0, 0, -6), which points back at the
    // origin. The z axis passes through the inside of the triangle.
    return {{-1, -1, z}, {0, 2, z}, {1, -1, z}};
}

TEST_F(GrGeoRayTest, AThinRayFindsTheNearestFacingTriangle) {
    std::vector<Vector3> points = Facing(10);
    std::vector<Vector3> far = Facing(20);
    points.insert(points.end(), far.begin(), far.end());
    // The far triangle is listed first, so a query that stopped at its first hit would return 20.
    HGrGeoset geoset = Make(points, {3, 4, 5, 0, 1, 2});
    float dist = INFINITY;
    EXPECT_TRUE(GrGeosetRayDistanceCone(geoset, &s_origin, &s_forward, 0.0f, &dist));
    EXPECT_NEAR(dist, 10.0f, 0.05f);

    // The distance is both input and output: a hit counts only when it is nearer than the value
    // passed in, and a miss leaves that value unchanged. Callers therefore start from INFINITY.
    dist = 5.0f;   // already nearer than every triangle
    EXPECT_FALSE(GrGeosetRayDistanceCylinder(geoset, &s_origin, &s_forward, 0.0f, &dist));
    EXPECT_EQ(dist, 5.0f);
    dist = INFINITY;   // pointing away
    EXPECT_FALSE(GrGeosetRayDistanceCone(geoset, &s_origin, &s_back, 0.0f, &dist));

    // Swapping two indices turns the normal away from the origin, and the queries ignore such back
    // faces.
    HGrGeoset away = Make(Facing(10), {0, 2, 1});   // the same triangle turned round
    dist = INFINITY;
    EXPECT_FALSE(GrGeosetRayDistanceCone(away, &s_origin, &s_forward, 0.0f, &dist));
}

TEST_F(GrGeoRayTest, ACylinderCoveringTheTriangleGivesItsNearestCorner) {
    HGrGeoset tilted = Make({{-1, -1, 8}, {0, 2, 12}, {1, -1, 8}}, {0, 1, 2});
    float dist = INFINITY;
    // The axis meets the plane at z = 9.33, but a radius of 5 takes in the corners at z = 8. The
    // answer is depth along the ray; the straight line to such a corner would be 8.12, outside the
    // tolerance.
    EXPECT_TRUE(GrGeosetRayDistanceCylinder(tilted, &s_origin, &s_forward, 5.0f, &dist));
    EXPECT_NEAR(dist, 8.0f, 0.01f);
}

TEST_F(GrGeoRayTest, AnEdgeAlongTheRayCountsOnlyWithinTheRadius) {
    struct Case {
        float edgeX;
        bool hit;
    };
    for (const Case& c : {Case{0.5f, true}, Case{5.0f, false}}) {
        SCOPED_TRACE(c.edgeX);
        // The triangle lies in the plane y = 0, which also contains the ray, so there is no
        // crossing point and only the edge can give a depth. Both windings are listed, so facing
        // does not decide the result.
        HGrGeoset geoset =
            Make({{c.edgeX, 0, 10}, {c.edgeX, 0, 20}, {c.edgeX + 3, 0, 15}}, {0, 1, 2, 0, 2, 1});
        float dist = INFINITY;
        EXPECT_EQ(GrGeosetRayDistanceCylinder(geoset, &s_origin, &s_forward, 1.0f, &dist), c.hit);
        // On a miss this compares 10 with 10, so it tests the distance for the hit alone.
        EXPECT_NEAR(c.hit ? dist : 10.0f, 10.0f, 0.01f);
    }
}

TEST_F(GrGeoRayTest, ACollectionAppendsEveryTrianglePassed) {
    std::vector<Vector3> points = Facing(10);
    std::vector<Vector3> far = Facing(20);
    points.insert(points.end(), far.begin(), far.end());
    HGrGeoset geoset = Make(points, {0, 1, 2, 3, 4, 5});
    std::vector<Vector3> corners;
    // Corners are added three per triangle in index order, so corners[3] begins the second one.
    // Unlike the distance queries, the collection does not stop at the nearest triangle.
    GrGeosetCollectTriangles(geoset, &s_origin, &s_forward, 0.0f, &corners);
    ASSERT_EQ(corners.size(), 6u);
    EXPECT_EQ(corners[3].z, 20.0f);
}

TEST_F(GrGeoRayTest, TrianglesNamingVerticesNotPlacedAreSkipped) {
    // Index 7 is past the three vertices. Only the triangle naming it is dropped, and the valid
    // one after it is still found and collected.
    HGrGeoset geoset = Make(Facing(10), {0, 1, 7, 0, 1, 2});
    float dist = INFINITY;
    EXPECT_TRUE(GrGeosetRayDistanceCone(geoset, &s_origin, &s_forward, 0.1f, &dist));
    std::vector<Vector3> corners;
    GrGeosetCollectTriangles(geoset, &s_origin, &s_forward, 0.0f, &corners);
    EXPECT_EQ(corners.size(), 3u);
}

}   // namespace
