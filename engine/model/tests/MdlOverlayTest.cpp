// The overlay models' geometry from collision data: hull faces, path walls and flat paths, and the
// flat material view's colour; the overlays and views of a model on the recording back end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/gr/GrModelInt.h"
#include "engine/model/mdloverlay/MdlOverlay.h"
#include "engine/model/mdloverlay/MdlOverlayInt.h"
#include "engine/model/tests/MdlModelFixture.h"

namespace {

MdlPathPoint PathPointAt(float x, float y, uint8_t flags, uint8_t kind = 0) {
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
        {{PathPointAt(0, 0, 0), PathPointAt(100, 0, END)}, 1, 0},
        {{PathPointAt(0, 0, 0), PathPointAt(100, 0, 0)}, 1, 0},   // no end flag
        {{PathPointAt(0, 0, 0)}, 0, 0},
        {{PathPointAt(0, 0, ONE), PathPointAt(5, 5, ONE)}, 0, 0},
        {{PathPointAt(0, 0, 0, 1), PathPointAt(1, 0, 0, 1), PathPointAt(2, 0, END),
          PathPointAt(9, 9, 0), PathPointAt(9, 0, END)},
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
    const MdlPathPoint mixed[] = {PathPointAt(0, 0, 0), PathPointAt(1, 0, 0, 1),
                                  PathPointAt(2, 0, END)};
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
    const MdlPathPoint points[] = {PathPointAt(0, 0, 0),
                                   PathPointAt(0, 100, MODEL_FLAG_COLLISION_END),
                                   PathPointAt(50, 50, MODEL_FLAG_COLLISION_SINGLE)};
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

// Overlays of a model file with a hull, a path and a sound event: each kind draws its data, kind
// 9 draws nothing without lights, and the flat view colours the model's one geoset.
TEST_F(MdlModelTest, OverlaysDrawTheFilesCollisionBoundsAndSoundEvents) {
    MdwModel file = Triangle();
    file.collision.hulls.push_back({0, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 1, 1, 1, -1}});
    file.collision.pathPoints = {{0, 0, {0, 0, 0}}, {MODEL_FLAG_COLLISION_END, 0, {100, 0, 0}}};
    MdwSoundEvent event;
    event.position[2] = -40;
    file.skeleton.soundEvents.push_back(event);
    file.soundNames = {u"bell.wav"};
    m_dir.Write("overlay.mdl", MdwWriteCombined(file));
    HModel handle = Keep(ModelCreate(m_dir.Path("overlay.mdl").c_str(), {0, 0, 0}, 0, nullptr));
    Update(handle, 0);
    ModelInstance* model = Model(handle);
    ASSERT_TRUE(model && model->m_grModel);

    struct Case {
        uint32_t kind, submodels;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{4, 1}, Case{5, 1}, Case{6, 1}, Case{7, 1},
                          Case{9, 0}, Case{10, 2}, Case{11, 0}}) {
        SCOPED_TRACE(c.kind);
        MdlTexSetEffectModel(model, c.kind);
        EXPECT_EQ(model->m_overlayKind, c.kind);
        if (!c.submodels) {
            EXPECT_FALSE(model->m_grEffectModel);
            EXPECT_FALSE(model->m_flags & MODEL_STATE_CHANGED);
            continue;
        }
        ASSERT_TRUE(model->m_grEffectModel);
        EXPECT_TRUE(model->m_flags & MODEL_STATE_CHANGED);
        EXPECT_EQ(GrModelGetSubmodelCount(model->m_grEffectModel), c.submodels);
        // The geoset views follow the skeleton as the model's own geosets do.
        EXPECT_EQ((model->m_flags & MODEL_STATE_SECOND_MODEL) != 0, c.kind == 5 || c.kind == 6);
    }
    // The hull of kind 0 (flags 12) in its own colour.
    MdlTexSetEffectModel(model, 1);
    ASSERT_TRUE(model->m_grEffectModel);
    EXPECT_EQ(IGrModelFromHandle(model->m_grEffectModel)->Submodel(0).color, 0x60CF6060u);
    MdlTexSetEffectModel(model, 0);
    EXPECT_FALSE(model->m_grEffectModel);

    EXPECT_EQ(MdlTexSetViewMode(model, 3), 0u);
    EXPECT_EQ(MdlTexSetViewMode(model, 2), 1u);
    EXPECT_EQ(model->m_viewMode, 2u);
    EXPECT_EQ(IGrModelFromHandle(model->m_grModel)->Submodel(0).color, MdlTexFlatViewColor(1));
    EXPECT_EQ(MdlTexSetViewMode(model, 0), 1u);
    EXPECT_EQ(model->m_viewMode, 0u);
}
