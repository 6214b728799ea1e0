#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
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

// The grid points a chunk's triangles use, from its index list built again from its boxes. The
// triangles must tile the chunk without T-junctions: they cover its area once, and every edge
// inside the chunk belongs to exactly two of them.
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
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edges;
    int64_t doubleArea = 0;
    for (uint32_t i = 0; i < list.count; i += 3) {
        TrnCell p[3];
        for (uint32_t k = 0; k < 3; ++k) {
            p[k] = g_trn.vertexPos[list.indices[i + k]];
            points.insert({p[k].x, p[k].y});
            uint16_t a = list.indices[i + k], b = list.indices[i + (k + 1) % 3];
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
        int64_t cross = (int64_t(p[1].x) - p[0].x) * (int64_t(p[2].y) - p[0].y) -
                        (int64_t(p[2].x) - p[0].x) * (int64_t(p[1].y) - p[0].y);
        doubleArea += cross < 0 ? -cross : cross;
    }
    EXPECT_EQ(doubleArea, 2 * 32 * 32);
    for (const auto& [edge, count] : edges) {
        TrnCell a = g_trn.vertexPos[edge.first], b = g_trn.vertexPos[edge.second];
        bool border =
            (a.x == b.x && (a.x == 0 || a.x == 32)) || (a.y == b.y && (a.y == 0 || a.y == 32));
        EXPECT_EQ(count, border ? 1u : 2u) << a.x << "," << a.y << " - " << b.x << "," << b.y;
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

TEST_F(TrnLodTest, FullySplitChunkBesideASingleBoxStitchesItsSide) {
    terrain = TerrainCreateFlat({-3072, -1536, 3072, 1536}, 0);   // 2 x 1 chunks
    Chunk* fine = Place({0, 0});
    Chunk* coarse = Place({1, 0});
    fine->FlagSet(CHUNK_FLAG_FULL_SPLIT);
    TArray<ChunkCoord> triangulate;
    TArray<StitchEntry> stitches;
    ChunkSelectBoxes(fine, {-1500, 0, -100}, &triangulate);
    ChunkSelectBoxes(coarse, {-1500, 0, -100}, &triangulate);
    EXPECT_EQ(coarse->newBoxes.LeafCount(), 1u);   // flat: one box
    ASSERT_EQ(triangulate.Count(), 2u);
    for (uint32_t i = 0; i < triangulate.Count(); ++i) {
        Chunk* chunk = terrain->chunks.Get(triangulate[i]);
        ChunkTriangulate(chunk, terrain->gridDims, &triangulate, &stitches);
        ChunkQueueNeighbourStitches(chunk, &stitches);
    }
    for (uint32_t i = 0; i < stitches.Count(); ++i) {
        StitchEntry entry = stitches[i];
        Chunk* chunk = terrain->chunks.Get({entry.x, entry.y});
        ChunkSendEdgeSplits(chunk, terrain->gridDims, chunk->Neighbour(entry.direction),
                            entry.direction, &stitches);
    }
    // Only the shared side holds splits; the grid's border records none.
    EXPECT_EQ(fine->edgeSplits[0].count + fine->edgeSplits[2].count + fine->edgeSplits[3].count,
              0u);
    EXPECT_EQ(
        coarse->edgeSplits[1].count + coarse->edgeSplits[2].count + coarse->edgeSplits[3].count,
        0u);
    auto finePoints = UsedPoints(fine), coarsePoints = UsedPoints(coarse);
    EXPECT_EQ(fine->m_indexBuffer.count, 3u * 2048);   // every size-1 box: two triangles
    EXPECT_EQ(SidePositions(finePoints, 1).size(), 33u);
    EXPECT_EQ(SidePositions(finePoints, 1), SidePositions(coarsePoints, 0));
    EXPECT_EQ(SidePositions(coarsePoints, 1).size(), 2u);   // the far side keeps its corners
    MemFree(fine->m_indexBuffer.indices);
    MemFree(coarse->m_indexBuffer.indices);
    fine->m_indexBuffer.indices = coarse->m_indexBuffer.indices = nullptr;
}

TEST_F(TrnLodTest, NeighbourIsTriangulatedAgainOnlyWhenItLostASplit) {
    terrain = TerrainCreateFlat({-3072, -1536, 3072, 1536}, 0);   // 2 x 1 chunks
    Chunk* chunk = Place({0, 0});
    Chunk* neighbour = Place({1, 0});
    struct Case {
        std::vector<uint32_t> old;   // the boxes recorded on the shared side before
        bool listed;
    };
    // A single flat box records nothing: an empty list loses what the old one had.
    const Case cases[] = {{{}, false}, {{85}, true}, {{85, 101}, true}};
    for (const Case& c : cases) {
        for (uint32_t box : c.old) {
            EdgeNode* node = EdgeNodeAlloc();
            node->box = box;
            node->next = chunk->edgeSplits[1].head;
            chunk->edgeSplits[1].head = node;
            ++chunk->edgeSplits[1].count;
        }
        neighbour->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
        TArray<ChunkCoord> triangulate;
        TArray<StitchEntry> stitches;
        chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
        ChunkTriangulate(chunk, terrain->gridDims, &triangulate, &stitches);
        EXPECT_EQ(chunk->edgeSplits[1].count, 0u);
        EXPECT_EQ(triangulate.Count(), c.listed ? 1u : 0u) << c.old.size();
        EXPECT_EQ(neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), c.listed);
    }
}

TEST_F(TrnLodTest, StreamedChunksShareEverySideVertex) {
    struct Case {
        uint32_t quality;
        Vector3 eyes[2];   // settled at the first, then at the second
    };
    // Over chunk (1, 1), over the map's corner and off its middle, high and low; quality 1 has no
    // detailed chunks, so every chunk is triangulated.
    const Case cases[] = {
        {2, {{-1500, 1500, -6000}, {-1500, 1500, -6000}}},
        {1, {{-1500, 1500, -6000}, {-1500, 1500, -6000}}},
        {2, {{-6000, 6000, -20000}, {-6000, 6000, -20000}}},
        {1, {{3000, -3000, -3000}, {-200, 300, -2500}}},
        {2, {{-4000, -1000, -9000}, {2000, 5000, -1000}}},
    };
    uint32_t pairsDiffering = 0, detailedChunks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eyes[1].x);
        TrnSetPref(MAP_PREF_TEX_QUALITY, c.quality);
        CStripped map(11, false, 128);
        terrain = TrnTestOpen(&map);
        ASSERT_TRUE(terrain);
        TrnSetBudget(terrain, 2);
        Settle(c.eyes[0]);
        Settle(c.eyes[1]);
        std::vector<std::set<std::pair<uint32_t, uint32_t>>> points(16);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                Chunk* chunk = terrain->chunks.Get({x, y});
                ASSERT_TRUE(ChunkIsBuilt(chunk));
                ASSERT_FALSE(
                    chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_AWAITING_INSTALL));
                EXPECT_TRUE(chunk->model) << x << ", " << y;
                if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
                    ++detailedChunks;
                    EXPECT_EQ(chunk->m_indexBuffer.count, 4096u);
                    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
                    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED));
                } else {
                    EXPECT_GT(chunk->triangleCount, 0u);
                }
                points[y * 4 + x] = UsedPoints(chunk);
            }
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
        TerrainDestroy(terrain);
        terrain = nullptr;
    }
    // Eyes stand where normal neighbours differ in detail, and some chunks are detailed.
    EXPECT_GT(pairsDiffering, 4u);
    EXPECT_GT(detailedChunks, 0u);
}
