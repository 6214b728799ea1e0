// The path maps' debug display: a band standing 100 units above and below the ground along every
// wall of every path map, and a ball at each obstacle, all in one colour. Built when the display
// is switched on, and released when it is switched off or the path object goes.
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/map/path/Path.h"
#include "engine/map/path/PathInt.h"

namespace {

// Turns the walkable trapezoids of the path maps into one drawable model. PathDisplayWalls reduces
// the trapezoids to flat wall segments, and DisplayBuild sets these on the ground, adds the
// obstacles and passes both through a CDisplayBuilder, which cuts the geometry into batches that
// 16-bit indices can address. Each batch becomes a geoset, and the geosets form the model.
// PathState's displayModel holds the result and is also the on/off state that PathToggleDisplay
// flips and PathAddDisplayModel reads.
constexpr float DISPLAY_HALF_HEIGHT = 100.0f;
constexpr float DISPLAY_ALTITUDE_RADIUS = 10.0f;
// Tested after a piece is added, so a batch can run over by one piece. Walls add 6 indices each:
// 10000 walls make exactly 60000 and stay open, and the next one closes the batch at 60006.
constexpr uint32_t DISPLAY_BATCH_INDICES = 60000;
constexpr uint32_t DISPLAY_SPHERE_RINGS = 16;
constexpr uint32_t DISPLAY_SPHERE_SEGMENTS = 16;

// Handed to GrGeosetCreate as raw memory under GR_SHAPE_FVF, so the order and size of the fields
// must match that format: 3 + 3 + 2 floats make 32 bytes.
struct CDisplayVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(CDisplayVertex) == 32);

// For each piece, call Make, then read the vertex count as the piece's base, add vertices and
// indices, and end with AfterPiece. A last Close is needed for what is still pending. The geoset
// handles collected here are not released by the builder; DisplayBuild does that.
struct CDisplayBuilder {
    TArray<CDisplayVertex> vertices{4096};
    TArray<uint16_t> indices{6144};
    TArray<HGrGeometry> geometries{8};

    // A batch takes no more than u16 indices reach.
    void Make(uint32_t vertexCount) {
        // 0x10000 vertices are allowed because the highest index is then 65535. Closing resets the
        // count to 0, so a base read before Make could point into the batch just closed.
        if (vertices.Count() + vertexCount > 0x10000)
            Close();
    }
    void Close() {
        // An empty batch makes no geoset, and one that GrGeosetCreate fails on is dropped while
        // later batches carry on.
        if (indices.Count())
            if (HGrGeoset geoset = GrGeosetCreate(vertices.Count(), GR_SHAPE_FVF, vertices.Ptr(),
                                                  indices.Count(), indices.Ptr(), 0))
                geometries.Add(geoset);
        vertices.SetCount(0);
        indices.SetCount(0);
    }
    void AfterPiece() {
        if (indices.Count() > DISPLAY_BATCH_INDICES)
            Close();
    }
};

float DisplayAltitude(uint32_t map, float x, float y) {
    return MapGetAltitude({x, y, map, 0}, DISPLAY_ALTITUDE_RADIUS);
}

void DisplayAddWall(CDisplayBuilder* builder, uint32_t map, float ax, float ay, float bx,
                    float by) {
    const float altA = DisplayAltitude(map, ax, ay), altB = DisplayAltitude(map, bx, by);
    // The wall's direction turned a quarter: from (0,0) to (10,0) this gives (0,-10), then (0,-1)
    // once scaled. Swapping the ends flips the normal.
    float nx = by - ay, ny = ax - bx;
    const float length = std::sqrt(nx * nx + ny * ny);
    // A wall of no length keeps a zero normal instead of dividing by zero.
    if (length > 0) {
        nx /= length;
        ny /= length;
    }
    builder->Make(4);
    const uint16_t base = uint16_t(builder->vertices.Count());
    const float corners[4][3] = {{ax, ay, altA + DISPLAY_HALF_HEIGHT},
                                 {ax, ay, altA - DISPLAY_HALF_HEIGHT},
                                 {bx, by, altB - DISPLAY_HALF_HEIGHT},
                                 {bx, by, altB + DISPLAY_HALF_HEIGHT}};
    for (const auto& corner : corners)
        builder->vertices.Add({{corner[0], corner[1], corner[2]}, {nx, ny, 0}, {0, 0}});
    for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u})
        builder->indices.Add(uint16_t(base + index));
    builder->AfterPiece();
}

void DisplayAddSphere(CDisplayBuilder* builder, const Vector3& centre, float radius) {
    // The last column repeats the first at a full turn, so each ring closes without wrapping its
    // indices. A ball takes 17 * 17 = 289 vertices.
    constexpr uint32_t columns = DISPLAY_SPHERE_SEGMENTS + 1;
    builder->Make((DISPLAY_SPHERE_RINGS + 1) * columns);
    const uint16_t base = uint16_t(builder->vertices.Count());
    for (uint32_t ring = 0; ring <= DISPLAY_SPHERE_RINGS; ++ring) {
        const float polar = std::numbers::pi_v<float> * float(ring) / DISPLAY_SPHERE_RINGS;
        for (uint32_t segment = 0; segment < columns; ++segment) {
            const float around =
                2 * std::numbers::pi_v<float> * float(segment) / DISPLAY_SPHERE_SEGMENTS;
            const float n[3] = {std::sin(polar) * std::cos(around),
                                std::sin(polar) * std::sin(around), std::cos(polar)};
            builder->vertices.Add(
                {{centre.x + radius * n[0], centre.y + radius * n[1], centre.z + radius * n[2]},
                 {n[0], n[1], n[2]},
                 {0, 0}});
        }
    }
    for (uint32_t ring = 0; ring < DISPLAY_SPHERE_RINGS; ++ring)
        for (uint32_t segment = 0; segment < DISPLAY_SPHERE_SEGMENTS; ++segment) {
            // a and b are the same column on neighbouring rings. Ring 1, segment 0 gives a = 17
            // and b = 34, so the triangles are 17, 34, 35 and 17, 35, 18.
            const uint32_t a = ring * columns + segment, b = a + columns;
            for (uint32_t index : {a, b, b + 1, a, b + 1, a + 1})
                builder->indices.Add(uint16_t(base + index));
        }
    builder->AfterPiece();
}

// The stretches of an edge at y from left to right that the two neighbours leave uncovered.
void DisplayAddGaps(uint32_t map, float y, float left, float right,
                    PathTrapezoid* const neighbours[2], bool below,
                    TArray<PathDisplayWall>* walls) {
    // x is how far the edge is accounted for, so the neighbours must come in order from the left.
    // An edge from 0 to 100 with neighbours at 10 to 40 and 40 to 80 yields 0 to 10 and 80 to 100.
    float x = left;
    for (uint32_t i = 0; i < 2; ++i) {
        const PathTrapezoid* neighbour = neighbours[i];
        if (!neighbour)
            continue;
        // The edge that touches ours is the upper one of a neighbour below, and the lower one of a
        // neighbour above.
        const float from = below ? neighbour->upperLeftX : neighbour->lowerLeftX;
        const float to = below ? neighbour->upperRightX : neighbour->lowerRightX;
        if (from > x)
            walls->Add({map, {x, y}, {from, y}});
        x = std::fmax(x, to);
    }
    if (right > x)
        walls->Add({map, {x, y}, {right, y}});
}

// The caller owns the returned handle. It is null when there is nothing to show or when the
// material or model can't be made.
HGrModel DisplayBuild(PathState* path, uint32_t colour) {
    const PathStaticData& data = *path->staticData;
    CDisplayBuilder builder;
    TArray<PathDisplayWall> walls(1024);
    PathDisplayWalls(*path, &walls);
    for (const PathDisplayWall& wall : walls)
        DisplayAddWall(&builder, wall.map, wall.a.x, wall.a.y, wall.b.x, wall.b.y);
    for (const PathObstacle& obstacle : data.obstacles.obstacles) {
        const float ground = DisplayAltitude(0, obstacle.x, obstacle.y);
        DisplayAddSphere(&builder, {obstacle.x, obstacle.y, ground - DISPLAY_HALF_HEIGHT},
                         obstacle.radius);
    }
    // Flushes the last batch, which is usually under the limit and would otherwise be lost.
    builder.Close();
    const uint32_t count = builder.geometries.Count();
    HGrModel model = nullptr;
    if (count) {
        const HGrMaterial material =
            GrMaterialCreateSolidEx(&colour, GR_MATERIAL_DISABLE_CULLING, 0);
        if (material) {
            TArray<HGrMaterial> materials;
            // The model takes one material per geoset, so the same handle is repeated.
            for (uint32_t i = 0; i < count; ++i)
                materials.Add(material);
            model =
                GrModelCreate(count, builder.geometries.Ptr(), materials.Ptr(), nullptr, nullptr);
            HandleRelease(material);
        }
    }
    // Released whether or not a model was made; the model is the only handle that leaves this
    // function.
    for (HGrGeometry geometry : builder.geometries)
        HandleRelease(geometry);
    if (model) {
        // The vertices are in the world already.
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    return model;
}

}   // namespace

// Appends to walls without clearing it, and tags each wall with the index of its map.
void PathDisplayWalls(const PathState& path, TArray<PathDisplayWall>* walls) {
    const PathStaticData& data = *path.staticData;
    for (uint32_t map = 0; map < data.map.Count(); ++map) {
        const PathMap& pathMap = data.map[map];
        for (uint32_t i = 0; i < pathMap.trapezoidCount; ++i) {
            // The sides with no portal, the horizontal edges with no neighbour, and the stretches
            // of the horizontal edges that the neighbours leave uncovered: a wall can have
            // walkable ground on one side only, above it as well as below it.
            const PathTrapezoid& t = pathMap.trapezoids[i];
            const Vector2 upperLeft = {t.upperLeftX, t.yHigh},
                          upperRight = {t.upperRightX, t.yHigh};
            const Vector2 lowerLeft = {t.lowerLeftX, t.yLow}, lowerRight = {t.lowerRightX, t.yLow};
            // A side whose two corners coincide is skipped, since it would give a wall of no
            // length.
            if (t.portalLeft == PATH_NO_PORTAL &&
                (t.upperLeftX != t.lowerLeftX || t.yHigh != t.yLow))
                walls->Add({map, upperLeft, lowerLeft});
            if (t.portalRight == PATH_NO_PORTAL &&
                (t.upperRightX != t.lowerRightX || t.yHigh != t.yLow))
                walls->Add({map, upperRight, lowerRight});
            // An empty first slot counts as no neighbour at all, so the second slot is looked at
            // only when the first is filled. An edge shrunk to a point, as at the tip of a
            // triangle, gives no wall.
            if (!t.above[0] && t.upperLeftX != t.upperRightX)
                walls->Add({map, upperLeft, upperRight});
            if (!t.below[0] && t.lowerLeftX != t.lowerRightX)
                walls->Add({map, lowerRight, lowerLeft});
            if (t.above[0])
                DisplayAddGaps(map, t.yHigh, t.upperLeftX, t.upperRightX, t.above, false, walls);
            if (t.below[0])
                DisplayAddGaps(map, t.yLow, t.lowerLeftX, t.lowerRightX, t.below, true, walls);
        }
    }
}

// Adds nothing for a null path or while the display is off.
void PathAddDisplayModel(PathState* path, TArray<HHandle>* models) {
    if (path && path->displayModel)
        models->Add(path->displayModel);
}

// The colour matters only when switching on, so a new colour takes two calls. The model is a
// snapshot, and later changes to the path data show only after a rebuild. If the build returns
// null, the display stays off and the next call tries again.
void PathToggleDisplay(PathState* path, uint32_t colour) {
    ASSERT_TEXT(path, "path");
    if (path->displayModel) {
        HandleRelease(path->displayModel);
        path->displayModel = nullptr;
        return;
    }
    path->displayModel = DisplayBuild(path, colour);
}
