// The overlay models' geometry from collision data: hull faces, path walls and flat paths, and the
// flat material view's colour.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/model/mdloverlay/MdlOverlayInt.h"

namespace {

MdlPathPoint Point(float x, float y, uint8_t flags, uint8_t kind = 0) {
    return {flags, kind, 0, {x, y, 0}};
}

uint32_t Triangles(const MdlOverlayMesh& mesh) {
    return uint32_t(mesh.indices.size() / 3);
}

}   // namespace

// The corner x, y, z >= 0 cut by x + y + z <= 1, planes facing out; the file's normals need not
// be of unit length.
TEST(MdlOverlay, ATetrahedronHullGivesFourTriangles) {
    for (float scale : {1.0f, 3.0f}) {
        const Plane planes[4] = {
            {-scale, 0, 0, 0}, {0, -scale, 0, 0}, {0, 0, -scale, 0}, {scale, scale, scale, -scale}};
        MdlOverlayMesh mesh;
        MdlTexBuildHullMesh(4, planes, &mesh);
        EXPECT_EQ(Triangles(mesh), 4u) << scale;
        ASSERT_EQ(mesh.vertices.size(), 12u * 8);
        for (size_t v = 0; v < 12; ++v) {
            const float* p = &mesh.vertices[v * 8];
            EXPECT_NEAR(p[0] + p[1] + p[2], p[0] + p[1] + p[2] > 0.5f ? 1.0f : 0.0f, 0.02f);
            EXPECT_GE(std::fmin(std::fmin(p[0], p[1]), p[2]), -0.02f);
        }
    }
    // A plane without a normal bounds nothing; the cube of the other five still has 12 faces.
    const Plane cube[7] = {{-1, 0, 0, 0}, {1, 0, 0, -1}, {0, -1, 0, 0}, {0, 1, 0, -1},
                           {0, 0, -1, 0}, {0, 0, 1, -1}, {0, 0, 0, 5}};
    MdlOverlayMesh mesh;
    MdlTexBuildHullMesh(7, cube, &mesh);
    EXPECT_EQ(Triangles(mesh), 12u);
}

TEST(MdlOverlay, ClippingKeepsTheFrontAndAddsTheCrossings) {
    std::vector<Vector3> square = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::vector<Vector3> all = square;
    MdlTexClipPolygon(&all, {1, 0, 0, 5});
    EXPECT_EQ(all.size(), 4u);
    std::vector<Vector3> none = square;
    MdlTexClipPolygon(&none, {1, 0, 0, -5});
    EXPECT_TRUE(none.empty());
    std::vector<Vector3> half = square;
    MdlTexClipPolygon(&half, {1, 0, 0, 0});   // x >= 0
    ASSERT_EQ(half.size(), 4u);
    for (const Vector3& p : half)
        EXPECT_GE(p.x, 0.0f);
}

// A wall runs from each point that starts a segment to the next; end points and single points
// start none, and a path cut short (no end flag on its last point) stops there.
TEST(MdlOverlay, PathWallsFollowTheSegmentsAndStopAtAPathsEnd) {
    constexpr uint8_t END = MODEL_FLAG_COLLISION_END, ONE = MODEL_FLAG_COLLISION_SINGLE;
    struct Case {
        std::vector<MdlPathPoint> points;
        uint32_t main, other;
    };
    const Case cases[] = {
        {{Point(0, 0, 0), Point(100, 0, END)}, 1, 0},
        {{Point(0, 0, 0), Point(100, 0, 0)}, 1, 0},   // no end flag
        {{Point(0, 0, 0)}, 0, 0},
        {{Point(0, 0, ONE), Point(5, 5, ONE)}, 0, 0},
        {{Point(0, 0, 0, 1), Point(1, 0, 0, 1), Point(2, 0, END), Point(9, 9, 0), Point(9, 0, END)},
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points.size());
        MdlOverlayMesh walls[2];
        MdlTexBuildPathWalls(c.points.data(), uint32_t(c.points.size()), walls);
        EXPECT_EQ(Triangles(walls[0]), 2 * c.main);
        EXPECT_EQ(Triangles(walls[1]), 2 * c.other);
    }
    // Kind 0 walls stand 100 below and above the path, the others 25 below only.
    const MdlPathPoint mixed[] = {Point(0, 0, 0), Point(1, 0, 0, 1), Point(2, 0, END)};
    MdlOverlayMesh walls[2];
    MdlTexBuildPathWalls(mixed, 3, walls);
    ASSERT_EQ(walls[0].vertices.size(), 12u);
    EXPECT_EQ(walls[0].vertices[2], -100.0f);
    EXPECT_EQ(walls[0].vertices[5], 100.0f);
    ASSERT_EQ(walls[1].vertices.size(), 12u);
    EXPECT_EQ(walls[1].vertices[2], -25.0f);
    EXPECT_EQ(walls[1].vertices[5], 0.0f);
}

TEST(MdlOverlay, FlatPathsAreQuadsAcrossSegmentsAndSquaresAtSinglePoints) {
    const MdlPathPoint points[] = {Point(0, 0, 0), Point(0, 100, MODEL_FLAG_COLLISION_END),
                                   Point(50, 50, MODEL_FLAG_COLLISION_SINGLE)};
    MdlOverlayMesh flats[3];
    MdlTexBuildFlatPaths(points, 3, flats);
    ASSERT_EQ(Triangles(flats[0]), 2u);
    EXPECT_EQ(Triangles(flats[1]), 0u);
    ASSERT_EQ(Triangles(flats[2]), 2u);
    EXPECT_NEAR(std::fabs(flats[0].vertices[0]), 10.0f, 1e-4f);   // half-width across the path
    EXPECT_EQ(flats[2].vertices[0], 30.0f);
}

TEST(MdlOverlay, TheFlatViewGradesThePartCountFromWhiteThroughGreenAndYellowToRed) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0xFFFFFFFF},  {5, 0xFF00FF00},
                                                   {8, 0xFF99FF00},  {10, 0xFFFFFF00},
                                                   {15, 0xFFFF0000}, {40, 0xFFFF0000}};
    for (const auto& [parts, color] : cases)
        EXPECT_EQ(MdlTexFlatViewColor(parts), color) << parts;
}
