// The ground's queries: altitude and normals under a disc, segments, the vertex grid's elements
// and the overlay geosets, on terrains whose heights the tests set vertex by vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/TrnQueryInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/terrain/TrnQuery.h"

namespace {

// 64 x 64 cells over {-3072, -3072, 3072, 3072}: vertex (i, j) at (-3072 + 96 i, 3072 - 96 j).
constexpr RectF TEST_RECT = {-3072, -3072, 3072, 3072};

// Owns a flat terrain whose heights a test then overwrites vertex by vertex. Heights are z values
// and z grows downwards, so the default level of -100 stands 100 units above zero. It converts to
// the raw pointer, so it can be passed straight to the queries.
class CGround {
public:
    explicit CGround(uint32_t createFlags = 0, float level = -100, const RectF& rect = TEST_RECT)
        : m_terrain(TerrainCreateFlat(rect, createFlags)) {
        Set([level](uint32_t, uint32_t) { return level; });
    }
    ~CGround() { TerrainDestroy(m_terrain); }
    // The destructor destroys the terrain, so a copy would destroy it a second time.
    CGround(const CGround&) = delete;
    CGround& operator=(const CGround&) = delete;

    // Asks the callback for the z of vertex (i, j) and writes it over the old height. The block
    // ranges are derived from the heights, so they are recomputed once all vertices are written; a
    // test that changes the ground should go through here.
    void Set(const std::function<float(uint32_t i, uint32_t j)>& height) {
        MapMgr& mgr = m_terrain->mapMgr;
        // Both bounds are inclusive because there is one more vertex than cells on an axis: 64
        // cells have 65 vertices.
        for (uint32_t j = 0; j <= mgr.dims.y; ++j)
            for (uint32_t i = 0; i <= mgr.dims.x; ++i) {
                float h = height(i, j);
                memcpy(mgr.heights.Cell(i, j), &h, sizeof(h));
            }
        MapMgrComputeAllBlockRanges(&mgr);
    }
    // Every block is active, as once the update has built the chunks around the camera.
    void Activate() { m_terrain->update.m_activeRect = {0, 0, 2, 2}; }
    // Builds the chunks around the eye until no terrain task is left.
    void Settle(const Vector3& eye) { SettleTerrain(m_terrain, eye); }
    // Static, so that terrains opened from a map can be settled too. It updates with a still eye
    // until no task is left and the install list is empty as well. After 2000 frames FAIL records
    // a fatal failure, but that leaves only this function: the calling test runs on.
    static void SettleTerrain(Terrain* terrain, const Vector3& eye) {
        TrnTestTables();
        for (int frame = 0; frame < 2000; ++frame) {
            TrnUpdate(terrain, eye, {eye.x, eye.y + 100, eye.z}, 1);
            if (!terrain->tasks.m_taskCount && !terrain->update.m_installList.Count())
                return;
        }
        FAIL() << "the terrain never settled";
    }

    Terrain* operator->() const { return m_terrain; }
    operator Terrain*() const { return m_terrain; }

private:
    Terrain* m_terrain;
};

// Up is (0, 0, -1) because smaller z is higher. A tolerance of 0 demands exactly that vector.
void ExpectUp(const Vector3& n, float tolerance = 0.005f) {
    EXPECT_NEAR(n.x, 0, tolerance);
    EXPECT_NEAR(n.y, 0, tolerance);
    EXPECT_NEAR(n.z, -1, tolerance);
}

// True when some line contains the text; an empty log gives false.
bool QueryLogged(const std::vector<std::u16string>& lines, const char16_t* text) {
    for (const std::u16string& line : lines)
        if (line.find(text) != std::u16string::npos)
            return true;
    return false;
}

// A ramp rising along x: 10 units higher (smaller z) per vertex column.
float Ramp(uint32_t i, uint32_t) {
    // Vertex column 32, at x = 0, gets -320. The slope is 10 / 96, about 0.104 units of height per
    // unit of x.
    return -10.0f * float(i);
}

}   // namespace

TEST(TrnQueryAltitude, FlatGroundAnswersItsLevelAndUpEverywhereInside) {
    CGround ground;
    // The last centre is the terrain's lower right corner itself, so the edge still counts as
    // inside.
    for (Vector3 circle : {Vector3{0, 0, 1}, Vector3{-3071, 3071, 0}, Vector3{1000, -2000, 500},
                           Vector3{3072, -3072, 40}}) {
        float altitude = 1;
        Vector3 normal = {};
        EXPECT_TRUE(TrnQueryAltitude(ground, circle, &altitude, &normal)) << circle.x;
        EXPECT_FLOAT_EQ(altitude, -100);
        ExpectUp(normal);
    }
    // The altitude starts at 1 so that the 0 written by a failed query can be told from an
    // untouched value.
    float altitude = 1;
    Vector3 normal = {1, 1, 1};
    EXPECT_FALSE(TrnQueryAltitude(ground, {5000, 0, 100}, &altitude, &normal));
    EXPECT_EQ(altitude, 0);
    // A centre that is not a number fails like one outside, and the normal may be null.
    EXPECT_FALSE(TrnQueryAltitude(ground, {NAN, 0, 100}, &altitude, nullptr));
    EXPECT_EQ(altitude, 0);
}

// Create flag 1 adds a floor at z = 0. Ground at 50 lies below it, so the floor's 0 is answered;
// ground at -50 stands above it and is answered itself.
TEST(TrnQueryAltitude, ALevelFloorHidesGroundBelowZero) {
    struct {
        float level, altitude;
    } cases[] = {{50, 0}, {-50, -50}};
    for (const auto& c : cases) {
        CGround ground(1, c.level);
        float altitude = 1;
        Vector3 normal = {};
        EXPECT_TRUE(TrnQueryAltitude(ground, {10, 10, 5}, &altitude, &normal));
        EXPECT_EQ(altitude, c.altitude);
        ExpectUp(normal);
    }
}

TEST(TrnQueryAltitude, TheHighestPointOfTheDiscCounts) {
    CGround ground;
    ground.Set(Ramp);
    // On the ramp the disc's highest point lies on its rim towards +x; a radius of 0 is 1.
    for (float radius : {0.0f, 1.0f, 30.0f}) {
        float altitude = 0;
        Vector3 normal = {};
        ASSERT_TRUE(TrnQueryAltitude(ground, {-3072 + 500, 0, radius}, &altitude, &normal));
        // With radius 30 the rim lies 530 units from the left edge, which gives -10 * 530 / 96,
        // about -55.2. Radius 0 is raised to 1 and reaches 501.
        float reach = 500 + std::max(radius, 1.0f);
        EXPECT_NEAR(altitude, -10 * reach / 96, 0.01f) << radius;
        // The ground rises towards +x, so its normal leans back towards -x, by about 0.104 on this
        // slope.
        EXPECT_LT(normal.x, -0.05f);
        EXPECT_NEAR(normal.y, 0, 0.003f);
    }

    // A peak: a disc of radius 1 on the peak vertex answers from the slopes around it, slightly
    // below the vertex; a disc that holds whole triangles takes the vertex itself.
    ground.Set([](uint32_t i, uint32_t j) { return i == 32 && j == 32 ? -1000.0f : 0.0f; });
    float altitude = 0;
    ASSERT_TRUE(TrnQueryAltitude(ground, {0, 0, 1}, &altitude, nullptr));
    EXPECT_GT(altitude, -1000);
    // One unit away along a grid axis the peak has dropped by 1000 / 96, about 10.4. The factor
    // 1.5 leaves room for that, so the answer has to lie within about 15.6 of the vertex.
    EXPECT_LT(altitude, -1000 + 1000.0f / 96 * 1.5f);
    // The centre is about 36 units from the peak and the triangles around the peak reach at most
    // 136 units from it, so a radius of 200 holds them whole.
    ASSERT_TRUE(TrnQueryAltitude(ground, {20, -30, 200}, &altitude, nullptr));
    EXPECT_EQ(altitude, -1000);
}

TEST(TrnQueryAltitudeDeathTest, NegativeRadius) {
    CGround ground;
    float altitude;
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the altitude is not written here.
    EXPECT_DEATH(TrnQueryAltitude(ground, {0, 0, -1}, &altitude, nullptr), "circle.radius >= 0");
}

TEST(TrnIntersectSegment, OnlyCrossingsFromAboveWithinTheClampedLengthCount) {
    CGround ground;
    // The distance counts multiples of the direction, which need not have unit length. In the
    // slanted case z runs from -400 to 0 over a distance of 1 and meets the ground at -100 after
    // 0.75. The last case ends at z = -101, one unit short of the ground.
    struct {
        Vector3 start, direction;
        float distance;
        bool hit;
        float expected;
    } cases[] = {
        // 100000 is clamped to 40000; the ground lies half-way.
        {{0, 0, -20100}, {0, 0, 1}, 100000, true, 20000},
        // Upward through the ground: no hit, the distance is left as it was.
        {{0, 0, 500}, {0, 0, -1}, 1000, false, 1000},
        // Wholly beside the terrain.
        {{5000, 0, -500}, {0, 0, 1}, 1000, false, 1000},
        // Slanted across several blocks and cells: the ground at 3/4 of the way.
        {{-2000, 1500, -400}, {4000, -2500, 400}, 1, true, 0.75f},
        // Ending just above the ground.
        {{0, 0, -200}, {0, 0, 1}, 99, false, 99},
    };
    for (const auto& c : cases) {
        // The distance is both the limit going in and the result coming out, so each case works on
        // its own copy.
        float distance = c.distance;
        EXPECT_EQ(TrnIntersectSegment(ground, c.start, c.direction, &distance), c.hit)
            << c.start.x << ", " << c.start.z;
        EXPECT_NEAR(distance, c.expected, 0.01f);
    }
}

TEST(TrnIntersectSegment, HitsLieOnTheSurface) {
    CGround ground;
    // The steepest slopes are about 300 * 0.3 / 96 = 0.94 along x and 300 * 0.2 / 96 = 0.63 along
    // y. This keeps the drop within one unit of a hit below the 1.5 allowed further down.
    ground.Set([](uint32_t i, uint32_t j) {
        return -300.0f * std::sin(float(i) * 0.3f) * std::cos(float(j) * 0.2f);
    });
    for (uint32_t k = 0; k < 40; ++k) {
        // The heights stay within -300 and 300 while z runs from -2000 to 2000, and both ends stay
        // over the terrain for all 40 values of k. Every segment therefore has to cross the ground
        // from above.
        Vector3 start = {-2900.0f + 140 * float(k), 2500.0f - 97 * float(k), -2000};
        Vector3 to = {start.x + 613 - 31 * float(k), start.y - 411 + 23 * float(k), 2000};
        float t = 0;
        ASSERT_TRUE(TrnSegmentHitT(ground, start, to, &t)) << k;
        // t is the fraction of the way from start to end, not a length.
        Vector3 hit = {start.x + t * (to.x - start.x), start.y + t * (to.y - start.y),
                       start.z + t * (to.z - start.z)};
        float altitude = 0;
        ASSERT_TRUE(TrnQueryAltitude(ground, {hit.x, hit.y, 0.01f}, &altitude, nullptr));
        // The altitude is the highest point of a disc of radius 1 (slopes below 1.5).
        EXPECT_GE(hit.z, altitude - 0.01f) << k;
        EXPECT_LE(hit.z, altitude + 1.5f) << k;
    }
}

// From z = -100 the floor at 0 is 100 units away and hides the ground at 200. Ground at -50 stands
// above the floor and is met first, after 50 units.
TEST(TrnIntersectSegment, TheFloorOfBitZeroStopsSegmentsOverLowGround) {
    CGround low(1, 200);
    float distance = 400;
    EXPECT_TRUE(TrnIntersectSegment(low, {0, 0, -100}, {0, 0, 1}, &distance));
    EXPECT_NEAR(distance, 100, 0.01f);
    CGround high(1, -50);
    distance = 400;
    EXPECT_TRUE(TrnIntersectSegment(high, {0, 0, -100}, {0, 0, 1}, &distance));
    EXPECT_NEAR(distance, 50, 0.01f);
}

TEST(TrnQueryElement, SizesVerticesAndRectangles) {
    CGround ground;
    EXPECT_EQ(TrnElementSize(TRN_ELEMENT_CELL).x, 96);
    EXPECT_EQ(TrnElementSize(TRN_ELEMENT_BLOCK).y, 3072);
    TrnRect full;
    TrnFullVertexRect(&full, ground);
    // The end of a vertex rectangle is exclusive: vertices 0 to 64 give 65.
    EXPECT_EQ(full.x1, 65u);
    EXPECT_EQ(full.y1, 65u);

    struct {
        Vector2 point;
        bool inside;
        int32_t x, y;
    } vertices[] = {
        {{-3072 - 48, 3072 + 48}, true, 0, 0},
        {{-3072 - 49, 0}, false, 0, 0},
        {{3072 + 47, -3072 - 47}, true, 64, 64},
        {{0, -3072 - 48.5f}, false, 0, 0},
        {{100, 100}, true, 33, 31},
    };
    // A point belongs to its nearest vertex, so the grid reaches half a cell, 48 units, past the
    // terrain's edge. For (100, 100) the column is 3172 / 96 = 33.04, thus 33, and the row 2972 /
    // 96 = 30.96, thus 31. The coordinate is not checked for points outside.
    for (const auto& v : vertices) {
        TrnVertexCoord coord = {-1, -1};
        EXPECT_EQ(TrnWorldToVertex(ground, v.point, &coord), v.inside) << v.point.x;
        if (v.inside) {
            EXPECT_EQ(coord.x, v.x);
            EXPECT_EQ(coord.y, v.y);
        }
    }

    // The whole terrain with alignment 1 ends past the last cell; aligned it ends at dims.
    TrnRect rect;
    TrnVertexCoord centre, size;
    EXPECT_TRUE(TrnQueryVertexRect(ground, {-5000, -5000, 5000, 5000}, 1, &rect, &centre, &size));
    EXPECT_EQ(rect.x0, 0u);
    EXPECT_EQ(rect.x1, 65u);
    EXPECT_EQ(rect.y1, 65u);
    EXPECT_EQ(centre.x, 32);
    // The size comes from the rectangle as asked for, not from the part inside the terrain: 10000
    // / 96 rounds to 104, plus 1 is 105, although only 65 vertices exist.
    EXPECT_EQ(size.x, MathRoundToInt(10000.0f / 96) + 1);
    EXPECT_TRUE(TrnQueryVertexRect(ground, {-5000, -5000, 5000, 5000}, 8, &rect, nullptr, nullptr));
    EXPECT_EQ(rect.x1, 64u);
    EXPECT_EQ(rect.y1, 64u);
    // The sides fall at columns 30.96 and 35.1. Alignment 4 widens them outwards to multiples of
    // 4, 28 and 36.
    EXPECT_TRUE(TrnQueryVertexRect(ground, {-100, -100, 300, 100}, 4, &rect, nullptr, nullptr));
    EXPECT_EQ(rect.x0, 28u);
    EXPECT_EQ(rect.x1, 36u);
    // Rectangles wholly to the right of, left of or below the terrain hold no vertex and give
    // false.
    EXPECT_FALSE(TrnQueryVertexRect(ground, {4000, 0, 5000, 100}, 1, &rect, nullptr, nullptr));
    EXPECT_FALSE(TrnQueryVertexRect(ground, {-5000, 0, -4000, 100}, 1, &rect, nullptr, nullptr));
    EXPECT_FALSE(TrnQueryVertexRect(ground, {0, -9000, 100, -8000}, 2, &rect, nullptr, nullptr));
    // No chunk has a light map yet.
    EXPECT_FALSE(TrnIsLitAt(ground, {0, 0}));
}

TEST(TrnQueryElementDeathTest, MisuseAsserts) {
    CGround ground;
    TrnRect rect;
    EXPECT_DEATH(TrnElementSize(2), "element");
    // The alignment has to be a power of two, and 3 has two bits set. The parentheses are escaped
    // because the expected text is a regular expression.
    EXPECT_DEATH(TrnQueryVertexRect(ground, {0, 0, 100, 100}, 3, &rect, nullptr, nullptr),
                 "MathBitCount\\(alignment\\) == 1");
    EXPECT_DEATH(TrnQueryVertexRect(ground, {0, 0, -100, 100}, 1, &rect, nullptr, nullptr),
                 "worldRect.x1 >= worldRect.x0");
}

TEST(TrnQueryNormal, FlatGroundIsUpAndSlopesTiltTheNormal) {
    CGround ground;
    Vector3 normal;
    for (float radius : {0.0f, 50.0f, 96.0f, 1000.0f}) {
        TrnQueryNormal(ground, {123, -456, radius}, &normal);
        ExpectUp(normal);
    }
    TrnQueryPointNormal(ground, {-3072, 3072}, &normal);
    ExpectUp(normal);
    // This corner is vertex (64, 64), where no cell begins, since the last cell is (63, 63). The
    // query has to answer there all the same.
    TrnQueryPointNormal(ground, {3072, -3072}, &normal);
    ExpectUp(normal);

    ground.Set(Ramp);
    TrnQueryNormal(ground, {0, 0, 96}, &normal);
    EXPECT_LT(normal.x, -0.05f);
    EXPECT_NEAR(normal.y, 0, 0.003f);
    EXPECT_LT(normal.z, -0.9f);

    // Cell (32, 32) has its lower right corner raised: only the second triangle leans.
    ground.Set([](uint32_t i, uint32_t j) { return i == 33 && j == 33 ? -200.0f : 0.0f; });
    // The cell is split from its lower left to its upper right corner, where x - y = 96. The point
    // (60, -20) gives 80 and lies in the flat upper left triangle; (70, -40) gives 110 and lies in
    // the leaning one.
    TrnQueryPointNormal(ground, {60, -20}, &normal);
    ExpectUp(normal);
    TrnQueryPointNormal(ground, {70, -40}, &normal);
    // The leaning triangle rises 200 over 96 units towards +x and towards -y, so the normal is
    // about (-0.67, 0.67, -0.32).
    EXPECT_LT(normal.x, -0.5f);
    EXPECT_GT(normal.y, 0.5f);
}

TEST(TrnQueryNormal, OutsideTheTerrainLogsAndAnswersUp) {
    CGround ground;
    // No normal on the ramp points straight up, so an exact up vector can only be the answer for
    // places outside, not one taken from the nearest ground.
    ground.Set(Ramp);
    CTestLogLines log;
    Vector3 normal = {};
    TrnQueryNormal(ground, {-4000, 0, 50}, &normal);
    ExpectUp(normal, 0);
    normal = {};
    TrnQueryNormal(ground, {0, 9000, 500}, &normal);
    ExpectUp(normal, 0);
    EXPECT_TRUE(QueryLogged(log.Take(), u"outside the terrain"));
}

namespace {

// Holds the handle, hash and changed flag that the overlay queries take in and update, so that
// successive calls in a test see the result of the one before.
class TrnOverlayTest : public testing::Test {
protected:
    void SetUp() override { GrFakeDdiInstall(); }
    void TearDown() override {
        // The geoset has to go while the fake graphics layer is still installed.
        if (m_geoset)
            HandleRelease(m_geoset);
        GrFakeDdiRemove();
    }
    void Circle(const Vector3& circle) {
        TrnQueryCircleGeometry(m_ground, circle, &m_geoset, &m_hash, &m_changed);
    }
    // The query receives only a pointer to the first corner, so the list must hold four.
    void Quad(std::initializer_list<Vector2> corners) {
        TrnQueryQuadGeometry(m_ground, corners.begin(), &m_geoset, &m_hash, &m_changed);
    }
    uint32_t Vertices() const { return m_geoset ? GrGeosetGetVertexCount(m_geoset) : 0; }

    CGround m_ground;
    HHandle m_geoset = nullptr;
    // Not 0, so that a test can see the query reset it.
    uint32_t m_hash = 5;
    bool m_changed = false;
};

}   // namespace

TEST_F(TrnOverlayTest, NothingUnderTheShapeGivesNoGeoset) {
    m_ground.Activate();
    Circle({0, 0, 0});   // radius 0
    EXPECT_FALSE(m_geoset);
    EXPECT_EQ(m_hash, 0u);
    EXPECT_TRUE(m_changed);

    Circle({100, 100, 50});
    ASSERT_TRUE(m_geoset);
    // The disc still lies over the ground, but cells are only taken from active blocks. The geoset
    // of the call before is dropped and the handle becomes null.
    m_ground->update.m_activeRect = {0, 0, 0, 0};   // no block is active
    Circle({100, 100, 50});
    EXPECT_FALSE(m_geoset);
    EXPECT_EQ(m_hash, 0u);
    EXPECT_TRUE(m_changed);
}

TEST_F(TrnOverlayTest, TheGeosetIsRebuiltOnlyWhenTheTrianglesChange) {
    m_ground.Activate();
    Circle({40, -40, 20});   // inside cell (32, 32)
    ASSERT_TRUE(m_geoset);
    EXPECT_TRUE(m_changed);
    // The cell gives two triangles of three vertices each. Vertices are not shared, so there are
    // as many indices as vertices.
    EXPECT_EQ(Vertices(), 6u);
    EXPECT_EQ(GrGeosetGetIndexCount(m_geoset), 6u);
    HHandle first = m_geoset;
    uint32_t hash = m_hash;
    Circle({40, -40, 20});
    EXPECT_FALSE(m_changed);
    EXPECT_EQ(m_geoset, first);
    EXPECT_EQ(m_hash, hash);

    // A disc over a cell corner takes the four cells around it.
    Circle({96, -96, 20});
    EXPECT_TRUE(m_changed);
    EXPECT_EQ(Vertices(), 24u);
    // The same cells over changed ground are new triangles.
    Circle({40, -40, 20});
    // This hash belongs to the overlay just rebuilt for the small disc. Comparing with it shows
    // that the heights count, since the cells stay the same when the ground moves from -100 to
    // -300.
    hash = m_hash;
    m_ground.Set([](uint32_t, uint32_t) { return -300.0f; });
    Circle({40, -40, 20});
    EXPECT_TRUE(m_changed);
    EXPECT_NE(m_hash, hash);
}

TEST_F(TrnOverlayTest, QuadsTakeTheCellsTheyMeet) {
    m_ground.Activate();
    // Inside one cell (clockwise loop).
    Quad({{10, -80}, {10, -10}, {80, -10}, {80, -80}});
    EXPECT_EQ(Vertices(), 6u);
    // A diamond over the corner of four cells whose sides stay off the diagonal cells' corners.
    Quad({{96, -200}, {-8, -96}, {96, 8}, {200, -96}});
    EXPECT_EQ(Vertices(), 12u * 6);
    // Beside the terrain.
    Quad({{4000, 0}, {4000, 10}, {4010, 10}, {4010, 0}});
    EXPECT_FALSE(m_geoset);
}

TEST_F(TrnOverlayTest, ALargeDiscStopsBelowSixteenKVerticesWithALog) {
    m_ground.Activate();
    CTestLogLines log;
    Circle({0, 0, 5000});   // 64 x 64 cells: 24576 vertices
    ASSERT_TRUE(m_geoset);
    // The cap keeps whole triangles: 5461 * 3 = 16383 is the largest multiple of 3 below 16384.
    EXPECT_EQ(Vertices(), 16383u);
    EXPECT_TRUE(QueryLogged(log.Take(), u"Terrain overlay"));
}

TEST(TrnOverlayIndices, PadToAnEvenCountWithTheVertexCount) {
    uint16_t indices[8] = {};
    // Three indices are padded with a fourth that equals the vertex count, 3, and the returned
    // count includes it. Six are even already and get no padding.
    EXPECT_EQ(TrnOverlayIndices(3, indices), 4u);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 4), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(TrnOverlayIndices(6, indices), 6u);
    EXPECT_EQ(indices[5], 5u);
}

namespace {

// Settling a terrain builds chunk models, which needs the fake graphics layer. The tests destroy
// their terrain within their own body, before TearDown removes the fake.
class TrnMeshTest : public testing::Test {
protected:
    void SetUp() override { GrFakeDdiInstall(); }
    void TearDown() override { GrFakeDdiRemove(); }
};

// The chunk under a point, built.
const Chunk* BuiltChunk(Terrain* terrain, uint32_t x, uint32_t y) {
    const Chunk* chunk = terrain->chunks.Get({x, y});
    EXPECT_TRUE(ChunkIsBuilt(chunk));
    return chunk;
}

// Random ground of 4 x 4 chunks, built around an eye over chunk (0, 0): detail of every level.
Terrain* SettledGround(uint32_t seed) {
    CStripped map(seed, false, 128);
    Terrain* terrain = TrnTestOpen(&map);
    if (terrain)
        CGround::SettleTerrain(terrain, {-4000, 4000, -3000});
    return terrain;
}

}   // namespace

TEST_F(TrnMeshTest, WithoutChunksTheMeshAltitudeIsTheGroundsAndLinesAreTheirEnds) {
    CGround ground;
    // The heights vary along both axes, so a mix-up of rows and columns would show.
    ground.Set([](uint32_t i, uint32_t j) { return -10.0f * float(i) + 3.0f * float(j % 5); });
    for (Vector3 circle : {Vector3{100, 200, 0}, Vector3{-1000, 50, 300}, Vector3{3000, 0, 10}}) {
        float mesh = 1, full = 2;
        EXPECT_TRUE(TrnQueryMeshAltitude(ground, circle, &mesh));
        EXPECT_TRUE(TrnQueryAltitude(ground, circle, &full, nullptr));
        EXPECT_EQ(mesh, full);
    }
    float altitude = 1;
    EXPECT_FALSE(TrnQueryMeshAltitude(ground, {9000, 0, 5}, &altitude));
    EXPECT_EQ(altitude, 0);

    TArray<Vector3> line;
    EXPECT_TRUE(TrnQueryLine(ground, {-500, 0, -7}, {500, 40, -7}, &line));
    ASSERT_EQ(line.Count(), 2u);
    EXPECT_EQ(line[0].x, -500);
    // With no chunk to follow, both ends get z = 0, whatever z was passed in.
    EXPECT_EQ(line[0].z, 0);
    EXPECT_EQ(line[1].y, 40);
    EXPECT_EQ(line[1].z, 0);
}

TEST_F(TrnMeshTest, DetailedChunksDisplayTheFullGrid) {
    CStripped map(3);
    Terrain* terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    CGround::SettleTerrain(terrain, {-1500, 1500, -3000});
    uint32_t detailed = 0, compared = 0;
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 2; ++bx) {
            const Chunk* chunk = BuiltChunk(terrain, bx, by);
            if (!chunk || !chunk->FlagTest(CHUNK_FLAG_DETAILED))
                continue;
            ++detailed;
            for (uint32_t k = 0; k < 25; ++k) {
                // The discs keep inside their chunk: offsets run from 200 to 2912 across and from
                // 150 to 2718 down, with radii up to 120. No neighbour of other detail can affect
                // the answer.
                Vector3 circle = {-3072 + 3072 * float(bx) + 200 + 113 * float(k),
                                  3072 - 3072 * float(by) - 150 - 107 * float(k),
                                  float(k % 4) * 40};
                float mesh = 0, full = 0;
                ASSERT_TRUE(TrnQueryMeshAltitude(terrain, circle, &mesh));
                ASSERT_TRUE(TrnQueryAltitude(terrain, circle, &full, nullptr));
                EXPECT_NEAR(mesh, full, 0.01f) << circle.x << ", " << circle.y << ", " << circle.z;
                ++compared;
            }
        }
    // Without these two checks the test would pass even if no chunk were detailed.
    EXPECT_GT(detailed, 0u);
    EXPECT_GT(compared, 0u);
    TerrainDestroy(terrain);
}

TEST_F(TrnMeshTest, LinesFollowTheDisplayedSurface) {
    CGround ground;
    ground.Set([](uint32_t i, uint32_t) { return -10.0f * float(i); });
    ground.Settle({0, 0, -3000});
    BuiltChunk(ground, 0, 0);

    // Within one triangle of the upper left half of cell (32, 32): the start and the end.
    TArray<Vector3> line;
    // For both points x - y is below 96 (20 and 50), so the line crosses no triangle edge and gets
    // no vertex in between.
    EXPECT_TRUE(TrnQueryLine(ground, {10, -10, 0}, {30, -20, 0}, &line));
    ASSERT_EQ(line.Count(), 2u);
    float start = 0;
    ASSERT_TRUE(TrnQueryMeshAltitude(ground, {10, -10, 0}, &start));
    // The first vertex takes the altitude of a disc of radius 1, so on the ramp it is slightly
    // higher than the ground under the start. The last one is the exact point, -10 * (32 + 30 /
    // 96), about -323.1.
    EXPECT_EQ(line[0].z, start);
    EXPECT_NEAR(line[1].x, 30, 0.001f);
    EXPECT_NEAR(line[1].z, -10 * (32 + 30 / 96.0f), 0.01f);

    // Across the ramp and its chunks: every vertex on the surface (the first one the highest point
    // of a disc of radius 1), in order along the line.
    line.SetCount(0);
    EXPECT_TRUE(TrnQueryLine(ground, {-2900, 1000, 0}, {2900, -1300, 0}, &line));
    ASSERT_GT(line.Count(), 8u);
    EXPECT_NEAR(line[0].z, -10 * (-2900 + 1 + 3072) / 96.0f, 0.01f);
    for (uint32_t i = 1; i < line.Count(); ++i) {
        EXPECT_NEAR(line[i].z, -10 * (line[i].x + 3072) / 96, 0.01f) << i;
        EXPECT_GT(line[i].x, line[i - 1].x) << i;
    }
    EXPECT_NEAR(line[line.Count() - 1].x, 2900, 4);
}

TEST_F(TrnMeshTest, LinesOverMixedDetailRunFromEndToEndOnTheMesh) {
    Terrain* terrain = SettledGround(5);
    ASSERT_TRUE(terrain);
    std::mt19937 random(9);
    // The cast comes before the subtraction because the generator's values are unsigned and would
    // wrap below 6000. The results, -6000 to 5999, stay inside the terrain, which ends at 6144.
    auto coordinate = [&] { return float(int32_t(random() % 12000) - 6000); };
    for (uint32_t k = 0; k < 200; ++k) {
        Vector3 from = {coordinate(), coordinate(), 0}, to = {coordinate(), coordinate(), 0};
        // Every tenth line runs level for 96 to 672 units, so that lines parallel to the grid rows
        // are covered too.
        if (k % 10 == 0)
            to = {std::min(from.x + 96 * float(k % 7 + 1), 6000.0f), from.y,
                  0};   // level with the rows
        TArray<Vector3> line;
        EXPECT_TRUE(TrnQueryLine(terrain, from, to, &line));
        ASSERT_GE(line.Count(), 2u);
        float dx = to.x - from.x, dy = to.y - from.y, length2 = dx * dx + dy * dy;
        float previous = -1;
        for (uint32_t i = 0; i < line.Count(); ++i) {
            // Each vertex lies on the segment, in order.
            float t =
                length2 ? ((line[i].x - from.x) * dx + (line[i].y - from.y) * dy) / length2 : 0;
            // t is the vertex's projection on the segment as a fraction of its length; a segment
            // without length uses 0 to avoid dividing by zero.
            EXPECT_GE(t, previous - 0.001f) << k << ", " << i;
            previous = t;
            // The cross product is the distance from the line times the segment's length, so the
            // limit below allows about 0.01 units.
            float off = std::fabs((line[i].x - from.x) * dy - (line[i].y - from.y) * dx);
            EXPECT_LE(off, 0.01f * std::sqrt(length2) + 0.01f) << k << ", " << i;
            // On the displayed surface: no higher than the highest point of the mesh within one
            // unit, and below it by no more than the slope allows.
            float mesh = 0;
            ASSERT_TRUE(TrnQueryMeshAltitude(terrain, {line[i].x, line[i].y, 1}, &mesh));
            EXPECT_GE(line[i].z, mesh - 0.01f) << k << ", " << i;
            EXPECT_LE(line[i].z, mesh + 4) << k << ", " << i;
        }
        const Vector3& last = line[line.Count() - 1];
        EXPECT_LE(std::hypot(last.x - to.x, last.y - to.y), 4.5f) << k;
    }
    TerrainDestroy(terrain);
}

TEST_F(TrnMeshTest, ADiscOverWholeBoxesAnswersWithTheirPeaks) {
    // One chunk whose boxes 1 to 4 all lie inside the disc.
    CGround ground(0, -100, {-1536, -1536, 1536, 1536});
    ground.Set([](uint32_t i, uint32_t j) { return i == 5 && j == 7 ? -900.0f : -100.0f; });
    ground.Settle({0, 0, -2000});
    const Chunk* chunk = BuiltChunk(ground, 0, 0);
    // The disc query can only use the peaks of the smaller boxes if box 0 is split, so the test
    // makes sure of that first.
    ASSERT_TRUE(CTrnMesh(ground, chunk).BoxSplit(0));
    float altitude = 0;
    // The chunk's corners are 1536 * sqrt(2), about 2172 units from the middle, so a radius of
    // 2200 holds the whole chunk.
    EXPECT_TRUE(TrnQueryMeshAltitude(ground, {0, 0, 2200}, &altitude));
    EXPECT_EQ(altitude, -900);
    EXPECT_TRUE(TrnQueryMeshAltitude(ground, {-1536 + 96 * 5, 1536 - 96 * 7, 0}, &altitude));
    // A disc of radius 1 on the peak answers from the slopes, which fall 800 / 96, about 8.3 per
    // unit, so the answer is near -900 but not exactly it.
    EXPECT_LT(altitude, -880);
}

// Whether (x, y) lies in a clockwise triangle (edges included).
bool InTriangle(const Vector3* t, float x, float y) {
    for (uint32_t k = 0; k < 3; ++k) {
        const Vector3& a = t[k];
        const Vector3& b = t[(k + 1) % 3];
        if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0.01f)
            return false;
    }
    return true;
}

TEST_F(TrnMeshTest, OverlaysCoverTheDiscWithDisplayedTriangles) {
    Terrain* terrain = SettledGround(7);
    ASSERT_TRUE(terrain);
    std::mt19937 random(4);
    for (uint32_t k = 0; k < 30; ++k) {
        // With centres within 5000 and radii below 450 the discs stay on the terrain, which
        // reaches 6144, so they can be covered completely.
        Vector3 circle = {float(int32_t(random() % 10000) - 5000),
                          float(int32_t(random() % 10000) - 5000), float(50 + random() % 400)};
        HHandle geoset = nullptr;
        uint32_t hash = 0;
        bool changed = false;
        TrnQueryCircleGeometry(terrain, circle, &geoset, &hash, &changed);
        ASSERT_TRUE(geoset);
        uint32_t count = GrGeosetGetVertexCount(geoset);
        ASSERT_EQ(count % 3, 0u);
        std::vector<Vector3> vertices(count);
        std::vector<uint16_t> indices(GrGeosetGetIndexCount(geoset));
        uint32_t base = 0, indexPos = 0;
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        // The identity matrix leaves the vertices in world coordinates, where they can be compared
        // with the circle.
        GrGeosetAppendTo(geoset, vertices.data(), 1, indices.data(), &base, &indexPos, nullptr,
                         identity);
        HandleRelease(geoset);
        // Every triangle meets the disc, and together they cover it.
        for (uint32_t t = 0; t < count; t += 3) {
            Vector3 relative[3];
            // TrnTriangleCircle takes a radius but no centre, so the triangle is moved to put the
            // centre at the origin; z is dropped because only the plan view counts.
            for (uint32_t i = 0; i < 3; ++i)
                relative[i] = {vertices[t + i].x - circle.x, vertices[t + i].y - circle.y, 0};
            float unused = 0;
            EXPECT_TRUE(TrnTriangleCircle(relative[0], relative[1], relative[2], circle.z, 0,
                                          &unused, nullptr))
                << k << ", " << t;
        }
        for (uint32_t sample = 0; sample < 64; ++sample) {
            // The angles go once around, up to 6.3, and the reach steps from 0 to 7/8 of the
            // radius, so no sample lies on the rim itself.
            float angle = 0.1f * float(sample), reach = circle.z * float(sample % 8) / 8;
            float x = circle.x + reach * std::cos(angle), y = circle.y + reach * std::sin(angle);
            bool covered = false;
            for (uint32_t t = 0; t < count && !covered; t += 3)
                covered = InTriangle(&vertices[t], x, y);
            EXPECT_TRUE(covered) << k << ": " << x << ", " << y;
        }
    }
    TerrainDestroy(terrain);
}

TEST_F(TrnMeshTest, OverlaysTakeTheDisplayedTrianglesUnderTheDisc) {
    CGround ground;
    ground.Settle({0, 0, -3000});
    HHandle geoset = nullptr;
    uint32_t hash = 0;
    bool changed = false;
    TrnQueryCircleGeometry(ground, {40, -40, 20}, &geoset, &hash, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_TRUE(changed);
    uint32_t count = GrGeosetGetVertexCount(geoset);
    EXPECT_GT(count, 0u);
    // How many triangles lie under the disc depends on the detail of the built mesh, so only whole
    // triangles are asked for, not a fixed count.
    EXPECT_EQ(count % 3, 0u);
    TrnQueryCircleGeometry(ground, {40, -40, 20}, &geoset, &hash, &changed);
    EXPECT_FALSE(changed);
    const Vector2 quad[4] = {{110, -80}, {110, -10}, {180, -10}, {180, -80}};
    // The quad lies in the next cell, (33, 32), and takes over the circle's handle and hash, so
    // the change shows against the circle's triangles.
    TrnQueryQuadGeometry(ground, quad, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(GrGeosetGetVertexCount(geoset) % 3, 0u);
    HandleRelease(geoset);
}
