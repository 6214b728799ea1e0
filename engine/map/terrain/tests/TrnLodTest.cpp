#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "base/rtl/Mem.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"

namespace {

float Threshold(uint32_t quality) {
    uint32_t bits = quality < 2 ? 0x44BFF62C : 0x453FFB16;
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

class TrnLodTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnTestTables();
        TrnSetPref(MAP_PREF_TEX_QUALITY, 2);
        // The setter's reciprocal is approximate; distances here are exact.
        g_trnLodScaleRecip = 1.0f;
    }
    void TearDown() override {
        if (terrain)
            TerrainDestroy(terrain);
        TrnSetPref(MAP_PREF_TEX_QUALITY, 2);
        TrnSetRadiusFactor(1);
    }
    // A chunk placed and built by hand, with its errors computed.
    Chunk* Place(ChunkCoord coord) {
        Chunk* chunk = terrain->chunks.GetOrCreate(coord);
        ChunkSetPlacement(chunk, coord, terrain);
        ChunkLinkNeighbours(terrain, coord);
        uint32_t x = coord.x * 32, y = coord.y * 32;
        ChunkSetCornerHeights(
            chunk, TrnMapGetHeight(terrain, x, y), TrnMapGetHeight(terrain, x + 32, y),
            TrnMapGetHeight(terrain, x, y + 32), TrnMapGetHeight(terrain, x + 32, y + 32));
        ComputeBoxErrors(terrain, coord);
        chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_NEW_GEOMETRY);
        return chunk;
    }
    // Updates with the eye until no terrain task is left.
    void Settle(const Vector3& eye) {
        for (int frame = 0; frame < 2000; ++frame) {
            TrnUpdate(terrain, eye, {eye.x, eye.y + 100, eye.z}, 1);
            if (!terrain->tasks.m_taskCount && !terrain->update.m_installList.Count())
                return;
        }
        FAIL() << "the terrain never settled";
    }
    Terrain* terrain = nullptr;
};

// The grid points a chunk's triangles use, from its index list built again from its boxes.
std::set<std::pair<uint32_t, uint32_t>> UsedPoints(Chunk* chunk) {
    std::set<std::pair<uint32_t, uint32_t>> points;
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x)
                points.insert({x, y});
        return points;
    }
    chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
    ChunkBuildIndexList(chunk);
    const ChunkIndexBuffer& list = chunk->m_indexBuffer;
    for (uint32_t i = 0; i < list.count; ++i) {
        TrnCell p = g_trn.vertexPos[list.indices[i]];
        points.insert({p.x, p.y});
    }
    return points;
}

// The positions along one side (0 left, 1 right, 2 top, 3 bottom) that the points use.
std::set<uint32_t> SidePositions(const std::set<std::pair<uint32_t, uint32_t>>& points,
                                 uint32_t side) {
    std::set<uint32_t> along;
    for (const auto& [x, y] : points) {
        uint32_t across = side < 2 ? x : y;
        if (across == (side & 1 ? 32u : 0u))
            along.insert(side < 2 ? y : x);
    }
    return along;
}

}   // namespace

TEST_F(TrnLodTest, DetailLevelByDistanceAndQuality) {
    terrain = TerrainCreateFlat({-6144, -6144, 6144, 6144}, 0);
    Chunk* chunk = Place({1, 1});   // x [-3072, 0], y [0, 3072]
    const float t = Threshold(2);
    struct Case {
        float eyeX;   // the chunk's right edge is at x = 0
        uint32_t level;
        uint32_t answer;   // 1 rebuild (the geometry kind changes), 2 re-texture
    };
    const Case cases[] = {{-1500, 0, 1},    {-1500, 0, 0}, {t + 1, 1, 1}, {t + 3072, 1, 0},
                          {t + 3073, 2, 2}, {1e7f, 3, 2},  {-1500, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ChunkDetailLevel(chunk, terrain, {c.eyeX, 1500, -500}), c.answer) << c.eyeX;
        EXPECT_EQ(chunk->wantedLevel, c.level) << c.eyeX;
        EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_DETAILED), c.level == 0) << c.eyeX;
    }
    // Inside the chunk the distance is 0 at any scale.
    TrnSetLodScale(terrain, 0.1f);
    EXPECT_EQ(ChunkDetailLevel(chunk, terrain, {-100, 100, -9000}), 0u);
    EXPECT_EQ(chunk->distance, 0.0f);
    g_trnLodScaleRecip = 1.0f;

    // At quality 1 no chunk is detailed: level 0 is a full split that asks for textures.
    TrnSetPref(MAP_PREF_TEX_QUALITY, 1);
    TrnPrefsApply(terrain);
    EXPECT_EQ(ChunkDetailLevel(chunk, terrain, {Threshold(1) + 10, 1500, 0}), 2u);
    EXPECT_EQ(chunk->wantedLevel, 1u);
    EXPECT_EQ(ChunkDetailLevel(chunk, terrain, {-1500, 1500, 0}), 2u);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_FULL_SPLIT));
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_DETAILED | CHUNK_FLAG_DETAIL_PENDING));
    EXPECT_EQ(ChunkDetailLevel(chunk, terrain, {-1500, 1500, 0}), 0u);
}

TEST_F(TrnLodTest, BoxSelectionFollowsDistanceAndError) {
    terrain = TerrainCreateFlat({-6144, -6144, 6144, 6144}, 0);
    Chunk* chunk = Place({1, 1});
    TArray<ChunkCoord> list;
    // Flat: every sibling group merges up to the chunk, even with the eye on a corner.
    ChunkSelectBoxes(chunk, {-3072, 3072, -100}, &list);
    EXPECT_EQ(chunk->newBoxes.LeafCount(), 1u);
    ASSERT_EQ(list.Count(), 1u);   // new geometry: listed anyway
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));

    // Errors: a box above 40 splits; siblings within 6 of their parent merge.
    memset(chunk->m_errorField, 0, TRN_SPLIT_BOXES);
    chunk->m_errorField[0] = 41;
    chunk->FlagClear(CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_AWAITING_TRIANGULATION);
    list.SetCount(0);
    ChunkSelectBoxes(chunk, {-1e6f, 1e6f, 0}, &list);
    EXPECT_EQ(chunk->newBoxes.LeafCount(), 4u);
    EXPECT_TRUE(chunk->newBoxes.IsSplit(0));
    EXPECT_EQ(list.Count(), 1u);
    // The same selection again changes nothing and lists nothing.
    chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
    list.SetCount(0);
    ChunkSelectBoxes(chunk, {-1e6f, 1e6f, 0}, &list);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(chunk->newBoxes.ListCount(), 0u);

    // Near a corner with rough ground the boxes there get small.
    for (uint32_t b = 0; b < TRN_SPLIT_BOXES; ++b)
        chunk->m_errorField[b] = uint8_t(20 + b % 7 * 3);
    ChunkSelectBoxes(chunk, {-3072, 3072, -100}, &list);
    EXPECT_TRUE(chunk->newBoxes.IsSplit(85));   // the 2 x 2 box at the corner
    uint32_t nearLeaves = chunk->newBoxes.LeafCount();
    ChunkSelectBoxes(chunk, {-3072, 40000, -100}, &list);
    EXPECT_FALSE(chunk->newBoxes.IsSplit(85));
    EXPECT_LT(chunk->newBoxes.LeafCount(), nearLeaves);
}

TEST_F(TrnLodTest, StreamedChunksShareEverySideVertex) {
    CStripped map(11, false, 128);
    terrain = TrnTestOpen(&map);
    ASSERT_TRUE(terrain);
    TrnSetBudget(terrain, 2);
    // Above chunk (1, 1): it and its neighbours are detailed, the rest coarser by distance.
    Settle({-1500, 1500, -6000});
    uint32_t detailed = 0, pairsDiffering = 0;
    std::vector<std::set<std::pair<uint32_t, uint32_t>>> points(16);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            Chunk* chunk = terrain->chunks.Get({x, y});
            ASSERT_TRUE(ChunkIsBuilt(chunk));
            ASSERT_FALSE(chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_AWAITING_INSTALL));
            EXPECT_TRUE(chunk->model) << x << ", " << y;
            if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
                ++detailed;
                EXPECT_EQ(chunk->m_indexBuffer.count, 4096u);
                EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
                EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED));
            } else {
                EXPECT_GT(chunk->triangleCount, 0u);
            }
            points[y * 4 + x] = UsedPoints(chunk);
        }
    EXPECT_GT(detailed, 0u);
    EXPECT_LT(detailed, 16u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            Chunk* chunk = terrain->chunks.Get({x, y});
            if (x < 3) {
                Chunk* right = terrain->chunks.Get({x + 1, y});
                EXPECT_EQ(SidePositions(points[y * 4 + x], 1),
                          SidePositions(points[y * 4 + x + 1], 0))
                    << x << ", " << y << " right";
                pairsDiffering += chunk->boxes->LeafCount() != right->boxes->LeafCount() &&
                                  !chunk->FlagTest(CHUNK_FLAG_DETAILED) &&
                                  !right->FlagTest(CHUNK_FLAG_DETAILED);
            }
            if (y < 3) {
                EXPECT_EQ(SidePositions(points[y * 4 + x], 3),
                          SidePositions(points[(y + 1) * 4 + x], 2))
                    << x << ", " << y << " down";
            }
            MemFree(chunk->m_indexBuffer.indices);
            chunk->m_indexBuffer.indices = nullptr;
        }
    // The eye stands where normal neighbours differ in detail.
    EXPECT_GT(pairsDiffering, 0u);
}
