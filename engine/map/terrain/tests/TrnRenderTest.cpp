#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/GrModel.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"

namespace {

// The visibility rows the collection reads: level 4 of the normal kind, one row per chunk row.
uint32_t s_rows[25];
uint32_t s_askedType = ~0u, s_askedLevel = ~0u;

const uint32_t* TestRows(uint32_t visType, uint32_t level, const uint32_t** term) {
    s_askedType = visType;
    s_askedLevel = level;
    if (term)
        *term = s_rows + 25;
    return s_rows;
}

class TrnRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnTestTables();
        std::fill(std::begin(s_rows), std::end(s_rows), ~0u);
        TrnSetVisSource(TestRows);
        // 3 x 3 chunks of rough ground around the origin, all of them active around the middle.
        terrain = TrnTestOpen(&map);
        ASSERT_TRUE(terrain);
        TrnSetViewRadius(terrain, 3 * 3072);
        TrnUpdate(terrain, {0, 0, -2000}, {0, 100, -100}, 1);
        TrnUpdateFlush(terrain);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        TrnSetVisSource(nullptr);
    }
    Chunk* At(uint32_t x, uint32_t y) { return terrain->chunks.Get({x, y}); }
    std::vector<HHandle> Collect(uint32_t visType = 0) {
        TArray<HHandle> models;
        TrnCollectModels(terrain, visType, &models);
        return std::vector<HHandle>(models.begin(), models.end());
    }
    static uint32_t Submodels(HHandle model) { return GrModelGetSubmodelCount(model); }
    CStripped map{1, false, 96};
    Terrain* terrain = nullptr;
};

}   // namespace

TEST_F(TrnRenderTest, VisibleBuiltChunksGiveTheirModelsRowByRow) {
    ASSERT_EQ(terrain->update.m_eyeChunk[0], 1);
    std::vector<HHandle> want;
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            ASSERT_TRUE(ChunkIsBuilt(At(x, y)) && At(x, y)->model) << x << ", " << y;
            want.push_back(At(x, y)->model);
        }
    EXPECT_EQ(Collect(1), want);
    EXPECT_EQ(s_askedType, 1u);
    EXPECT_EQ(s_askedLevel, 4u);

    // Row r of the masks is chunk row eye.y + r - 12, bit c chunk column eye.x + c - 12.
    s_rows[12] &= ~(1u << 13);   // chunk (2, 1)
    s_rows[11] = 0;              // chunk row 0
    std::vector<HHandle> seen = Collect();
    EXPECT_EQ(seen, (std::vector<HHandle>{want[3], want[4], want[6], want[7], want[8]}));
}

TEST_F(TrnRenderTest, ChunksOutsideTheVisibilityWindowAreNotCollected) {
    // The window reaches 12 chunks from the eye's chunk: with the eye's chunk 13 beyond the
    // terrain's columns 0 to 2 on either side, none of them lies inside it, whatever the bits say.
    terrain->update.m_eyeChunk[0] = 2 + 13;
    EXPECT_TRUE(Collect().empty());
    terrain->update.m_eyeChunk[0] = -13;
    EXPECT_TRUE(Collect().empty());
    // With the eye's chunk 11 columns right of column 1, column 0 lies just outside the window.
    terrain->update.m_eyeChunk[0] = 1 + 12;
    EXPECT_EQ(Collect().size(), 6u);
}

TEST_F(TrnRenderTest, BordersFollowTheSwitch) {
    terrain->showBorders = 1;
    std::vector<HHandle> seen = Collect();
    ASSERT_EQ(seen.size(), 18u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            uint32_t i = 2 * (3 * y + x);
            EXPECT_EQ(seen[i], At(x, y)->model);
            ASSERT_EQ(seen[i + 1], At(x, y)->borderModel);
            // On 3 x 3 chunks only the middle one lies inside the border on both axes.
            EXPECT_EQ(Submodels(seen[i + 1]), x == 1 && y == 1 ? 4u : 2u) << x << ", " << y;
        }
    // The border model stays as it is while the switch is on.
    EXPECT_EQ(Collect(), seen);

    // A chunk without an installed model shows only its border.
    HHandle model = At(0, 0)->model;
    At(0, 0)->model = nullptr;
    std::vector<HHandle> bare = Collect();
    At(0, 0)->model = model;
    EXPECT_EQ(bare.front(), At(0, 0)->borderModel);
    EXPECT_EQ(bare.size(), 17u);

    terrain->showBorders = 0;
    s_rows[11] = 0;   // chunk row 0 is not collected: its borders stay until it is
    EXPECT_EQ(Collect().size(), 6u);
    EXPECT_TRUE(At(0, 0)->borderModel);
    EXPECT_FALSE(At(1, 1)->borderModel);
    s_rows[11] = ~0u;
    Collect();
    EXPECT_FALSE(At(0, 0)->borderModel);
}

TEST_F(TrnRenderTest, BorderRidgesFollowTheGround) {
    terrain->showBorders = 1;
    Collect();
    CIGrModel* model = IGrModelFromHandle(At(1, 1)->borderModel);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->SubmodelCount(), 4u);
    // Top side, left side, then the horizontal and the vertical middle line through the chunk's
    // cell 16: each 32 pieces of 6 position-only vertices and 12 indices.
    const struct {
        uint32_t x, y;
        bool horizontal;
    } lines[4] = {{32, 32, true}, {32, 32, false}, {32, 48, true}, {48, 32, false}};
    for (uint32_t s = 0; s < 4; ++s) {
        const CIGrGeosetData* data = model->Submodel(s).geoset->m_data;
        ASSERT_EQ(data->m_vertexFvf, 1u);
        ASSERT_EQ(data->m_vertexCount, 32u * 6);
        ASSERT_EQ(data->m_indices.size(), 32u * 12);
        const auto* v = reinterpret_cast<const Vector3*>(data->m_vertices.data());
        for (uint32_t i = 0; i < 32; ++i) {
            uint32_t ax = lines[s].x + (lines[s].horizontal ? i : 0);
            uint32_t ay = lines[s].y + (lines[s].horizontal ? 0 : i);
            float h = TrnMapGetHeight(terrain, ax, ay);
            Vector3 a = {-1.5f * 3072 + 96.0f * float(ax), 1.5f * 3072 - 96.0f * float(ay), h};
            const Vector3* piece = v + 6 * i;
            EXPECT_EQ(piece[4].x, a.x);
            EXPECT_EQ(piece[4].y, a.y);
            EXPECT_EQ(piece[4].z, h);
            // The ridge's top edge stands 50 above the ground, 12 to each side of the line.
            Vector3 off = lines[s].horizontal ? Vector3{0, 12, 0} : Vector3{12, 0, 0};
            EXPECT_EQ(piece[0].x, a.x + off.x);
            EXPECT_EQ(piece[0].y, a.y + off.y);
            EXPECT_EQ(piece[1].x, a.x - off.x);
            EXPECT_EQ(piece[1].y, a.y - off.y);
            EXPECT_EQ(piece[0].z, h - 50);
            EXPECT_EQ(piece[5].z, piece[2].z + 50);
        }
        const uint16_t want[12] = {4, 2, 1, 4, 5, 2, 4, 3, 5, 4, 0, 3};
        for (uint32_t k = 0; k < 12; ++k)
            EXPECT_EQ(data->m_indices[6 * 12 + k], 6 * 6 + want[k]);
    }
}
