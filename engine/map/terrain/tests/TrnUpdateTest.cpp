#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testing/TestHeapCount.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"

namespace {}   // namespace

namespace {

class TrnUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        TrnTestTables();
        TrnSetPref(MAP_PREF_TEX_QUALITY, 2);
        g_trnLodScaleRecip = 1.0f;
        // 16 x 16 chunks around the origin; chunk (8, 8) spans [0, 3072] x [-3072, 0].
        terrain = TerrainCreateFlat({-8 * 3072, -8 * 3072, 8 * 3072, 8 * 3072}, 0);
        TrnSetViewRadius(terrain, 3 * 3072);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        TrnSetRadiusFactor(1);
    }
    void Update(float x, float y, uint32_t runWork = 1) {
        TrnUpdate(terrain, {x, y, -2000}, {x, y + 100, -100}, runWork);
    }
    // Chunks exist exactly inside the active rectangle.
    void ExpectChunksMatchActiveRect() {
        const TrnRect& r = terrain->update.m_activeRect;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                ASSERT_EQ(terrain->chunks.Get({x, y}) != nullptr, inside) << x << ", " << y;
            }
    }
    Chunk* Building() {
        for (Chunk* chunk : terrain->chunks.chunks)
            if (chunk && chunk->FlagTest(CHUNK_FLAG_BUILDING))
                return chunk;
        return nullptr;
    }
    Terrain* terrain = nullptr;
};

}   // namespace

TEST_F(TrnUpdateTest, EyeWithinOneHalfChunkCellKeepsTheStamp) {
    uint32_t stamp = terrain->update.m_nextStamp;
    Update(100, -100, 0);
    EXPECT_EQ(terrain->update.m_nextStamp, stamp + 1);
    EXPECT_EQ(terrain->update.m_activeRect.x0, 5u);
    EXPECT_EQ(terrain->update.m_activeRect.x1, 12u);
    EXPECT_EQ(terrain->tasks.m_taskCount, 49u * 3 + 1);
    terrain->update.m_flags &= ~UPDATE_FLAG_REEVALUATE;
    for (float step : {200.0f, 900.0f, 1500.0f})
        Update(step, -step, 0);
    EXPECT_EQ(terrain->update.m_nextStamp, stamp + 1);
    EXPECT_EQ(terrain->update.m_flags & UPDATE_FLAG_REEVALUATE, 0u);
    Update(1600, -100, 0);
    EXPECT_EQ(terrain->update.m_nextStamp, stamp + 2);
    EXPECT_NE(terrain->update.m_flags & UPDATE_FLAG_REEVALUATE, 0u);
}

TEST_F(TrnUpdateTest, TeleportGetsOneLargePassThenTheLevelsUnits) {
    // Without a jump, 3000 units build a few of the 49 chunks.
    terrain->update.m_eye = {100, -100, 0};
    Update(100, -100);
    EXPECT_GT(terrain->tasks.m_taskCount, 0u);
    // A jump of more than 1536 units: one pass of 5,000,000 units builds the new rectangle.
    const float left = -4 * 3072;   // chunk column 4 starts here
    Update(left + 2800, 4 * 3072);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
    EXPECT_EQ(terrain->update.m_dynamicBudget, 3u);
    for (uint32_t y = 1; y < 8; ++y)
        for (uint32_t x = 1; x < 8; ++x)
            ASSERT_TRUE(terrain->chunks.Get({x, y})->model) << x << ", " << y;
    // Steps into the next chunk column: 3000 units leave work, level 0 does it in one pass.
    Update(left + 3172, 4 * 3072);
    EXPECT_GT(terrain->tasks.m_taskCount, 0u);
    TrnUpdateFlush(terrain);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
    TrnSetBudget(terrain, 0);
    for (float x : {4600.0f, 6000.0f, 6200.0f}) {
        Update(left + x, 4 * 3072);
        EXPECT_EQ(terrain->tasks.m_taskCount, 0u) << x;
    }
    EXPECT_TRUE(terrain->chunks.Get({9, 4})->model);
}

TEST_F(TrnUpdateTest, InstalledChunksAreTerrainModels) {
    terrain->textures.m_displayMode = 1;   // one texture over the whole map
    terrain->textures.m_overlayTexture = GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0);
    Update(100, -100);
    CIGrModel* model = IGrModelFromHandle(terrain->chunks.Get({8, 9})->model);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->m_renderGroup, 5u);
    ASSERT_GE(model->m_textureB.Count(), 1u);
    // Chunk (8, 9) of 16 x 16 takes the sixteenth of the texture from (0.5, 0.5625).
    const GrMatrix& m = model->m_textureB[0];
    Vector3 corner{0, 0, 0}, far{1, 1, 0};
    auto apply = [&](const Vector3& p, uint32_t row) {
        return m.m[row][0] * p.x + m.m[row][1] * p.y + m.m[row][2] * p.z + m.m[row][3];
    };
    EXPECT_NEAR(apply(corner, 0), 0.5f - 1.0f / 1024, 1e-5f);
    EXPECT_NEAR(apply(corner, 1), 0.5625f - 1.0f / 1024, 1e-5f);
    EXPECT_NEAR(apply(far, 0) - apply(corner, 0), 1.0f / 16, 1e-5f);
}

TEST_F(TrnUpdateTest, ModelsNeverMixDetailedAndNormalHalves) {
    // A flight over the map at the frame budget: every frame, each installed model draws
    // geometry and material of one kind, and the chunk's detail follows once it settles.
    Update(-20000, 20000);
    for (int frame = 0; frame < 400; ++frame) {
        float t = float(frame) / 400;
        Update(-20000 + 40000 * t, 20000 - 30000 * t);
        for (Chunk* chunk : terrain->chunks.chunks) {
            if (!chunk || !chunk->model)
                continue;
            // Vertices in use: a detailed geoset has 4096, a normal one at most its 1089.
            uint32_t vertices = GrGeosetGetVertexCount(chunk->geometry);
            if (chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED))
                ASSERT_EQ(vertices, 4096u) << frame << ": " << chunk->x << ", " << chunk->y;
            else
                ASSERT_LE(vertices, 1089u) << frame << ": " << chunk->x << ", " << chunk->y;
        }
    }
    TrnSetBudget(terrain, 2);
    Update(20000, -10000);
    for (Chunk* chunk : terrain->chunks.chunks)
        if (chunk) {
            ASSERT_TRUE(chunk->model);
            EXPECT_EQ(chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED),
                      chunk->FlagTest(CHUNK_FLAG_DETAILED));
        }
}

TEST_F(TrnUpdateTest, SuspendedTerrainTracksButDoesNoWork) {
    TrnSuspend(terrain, 0);
    Update(100, -100);
    Update(100, -1600);
    EXPECT_EQ(terrain->update.m_nextStamp, 3u);   // creation, then two half-chunk cells
    EXPECT_EQ(terrain->tasks.m_taskCount, 49u * 3 + 1);
    EXPECT_FALSE(ChunkIsBuilt(terrain->chunks.Get({8, 8})));
    TrnSuspend(terrain, 1);
    TrnSetBudget(terrain, 2);
    Update(100, -1600);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
    EXPECT_TRUE(ChunkIsBuilt(terrain->chunks.Get({8, 8})));
    TrnUpdateFlush(terrain);   // nothing queued: nothing happens
    EXPECT_EQ(terrain->update.m_lastStamp, 0u);
}

TEST_F(TrnUpdateTest, FinishingAChunkWorksUntilItIsTriangulated) {
    TrnSuspend(terrain, 0);
    Update(100, -100);
    Update(100, -100);   // settled motion: 3000-unit passes
    Chunk* chunk = terrain->chunks.Get({8, 8});
    ASSERT_TRUE(chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED));
    TrnUpdateFinishChunk(terrain, chunk, 3);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_UNTRIANGULATED));
    EXPECT_EQ(terrain->update.m_flags & UPDATE_FLAG_SUSPENDED, UPDATE_FLAG_SUSPENDED);
}

TEST_F(TrnUpdateTest, ReleasingAHalfBuiltChunkPopsItsBuildRecord) {
    TrnSuspend(terrain, 0);
    Update(100, -100);
    TrnSuspend(terrain, 1);
    Update(100, -100);   // one pass of 3000 units leaves the third chunk half built
    Chunk* chunk = Building();
    ASSERT_TRUE(chunk);
    auto* head = static_cast<BuildTask*>(terrain->tasks.Head(TASK_BUILD));
    ASSERT_EQ(head->phase, 1u);
    ChunkCoord coord{head->x, head->y};
    uint32_t queued = terrain->tasks.m_taskCount;
    // Far away, without work: every chunk of the old rectangle goes with its tasks.
    Update(-7 * 3072, 7 * 3072, 0);
    EXPECT_EQ(terrain->chunks.Get(coord), nullptr);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_BUILDING));
    for (TaskHead* task = terrain->tasks.Head(TASK_BUILD); task;
         task = terrain->tasks.queues[TASK_BUILD].m_queue.Next(task)) {
        auto* build = static_cast<BuildTask*>(task);
        ASSERT_FALSE(build->x == coord.x && build->y == coord.y);
        ASSERT_EQ(build->phase, 0u);
    }
    EXPECT_LT(terrain->tasks.m_taskCount, queued + 16u * 3 + 1);
    ExpectChunksMatchActiveRect();
    TrnSetBudget(terrain, 2);
    Update(-7 * 3072, 7 * 3072);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
}

TEST_F(TrnUpdateTest, RadiusChangesOnBothSidesLeaveNoHolesAndNoStrandedChunks) {
    Update(100, -100, 0);   // chunk (8, 8), radius 3
    ExpectChunksMatchActiveRect();
    TrnSetRadiusFactor(2);
    Update(3072 + 100, -100, 0);   // chunk (9, 8), radius 6: grows on every side
    EXPECT_EQ(terrain->update.m_activeRect.x0, 3u);
    EXPECT_EQ(terrain->update.m_activeRect.x1, 16u);
    ExpectChunksMatchActiveRect();
    TrnSetRadiusFactor(1);
    Update(100, -100, 0);   // back to chunk (8, 8), radius 3: shrinks on every side
    ExpectChunksMatchActiveRect();
    TrnSetBudget(terrain, 2);
    Update(100, -100);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
    ExpectChunksMatchActiveRect();
}

TEST_F(TrnUpdateTest, StillCameraOnSettledTerrainAllocatesNothing) {
    TrnSetBudget(terrain, 2);
    Update(100, -100);
    Update(100, -100);
    ASSERT_EQ(terrain->tasks.m_taskCount, 0u);
    CTestHeapCounter heap;
    for (int frame = 0; frame < 1000; ++frame)
        Update(100, -100);
    EXPECT_EQ(heap.Count(), 0u);
}

TEST_F(TrnUpdateTest, TexturedChunksCarryTheirLightMapsAndANewModeRetextures) {
    Update(100, -100);
    TrnUpdateFlush(terrain);
    // The flat default ground is fully lit: its light maps hold no darkness.
    uint32_t level = 9;
    HHandle light = TerrainGetLightMap(terrain, 8 * 32 + 5, 9 * 32 + 7, &level);
    ASSERT_TRUE(light);
    EXPECT_LT(level, 4u);
    EXPECT_EQ(GrTextureSampleAlpha(light, {0.5f, 0.5f}, 0), 0u);
    HandleRelease(light);
    // A chunk outside the active rectangle has none.
    EXPECT_EQ(TerrainGetLightMap(terrain, 0, 0, &level), nullptr);
    EXPECT_EQ(level, 0u);

    // The same mode again asks for nothing; another one re-textures the active chunks.
    const HHandle before = terrain->chunks.Get({8, 9})->material;
    TerrainSetDisplayMode(terrain, 0);
    EXPECT_EQ(terrain->tasks.m_taskCount, 0u);
    EXPECT_EQ(terrain->chunks.Get({8, 9})->material, before);
    HGrTexture overlay = GrTextureCreateBlank(GR_FORMAT_ARGB_8888, {4, 4}, 0, 0);
    TerrainSetOverlayTexture(terrain, overlay);
    HandleRelease(overlay);
    TerrainSetDisplayMode(terrain, 1);
    TrnUpdateFlush(terrain);
    Update(100, -100);
    EXPECT_NE(terrain->chunks.Get({8, 9})->material, before);
}

namespace {

// A device that runs programs, counting the validations it is asked for.
class TrnMaterialTest : public TrnUpdateTest {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        GrTestResetTransforms();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        GrFakeDdiCallbacks().DdiCbSetMetric(GrDeviceGetCurrentId(), GR_MODE_WINDOWED,
                                            GR_METRIC_CAPS, 0x8000, 0);
        GrFakeDdiSetRecordHook([this](uint32_t, uint32_t opcode, const uint8_t*) {
            m_asked += opcode == DDI_CMD_VALIDATE_PROGRAM;
        });
        TrnUpdateTest::SetUp();
    }
    void TearDown() override {
        TrnUpdateTest::TearDown();
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    // Builds the active chunks around the origin; every built one has a material of each kind.
    void Build() {
        Update(100, -100);
        TrnUpdateFlush(terrain);
        uint32_t detailed = 0, composed = 0;
        for (Chunk* chunk : terrain->chunks.chunks)
            if (chunk && ChunkIsBuilt(chunk)) {
                EXPECT_TRUE(chunk->material || chunk->pendingMaterial);
                ++(chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED) ? detailed : composed);
            }
        EXPECT_GT(detailed, 0u);
        EXPECT_GT(composed, 0u);
    }
    HGrDevice m_device = nullptr;
    uint32_t m_asked = 0;
};

}   // namespace

TEST_F(TrnMaterialTest, EachProgramIsJudgedOnceAndARefusedOneIsNeverBuiltAgain) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        TerrainDestroy(terrain);
        terrain = TerrainCreateFlat({-8 * 3072, -8 * 3072, 8 * 3072, 8 * 3072}, 0);
        TrnSetViewRadius(terrain, 3 * 3072);
        GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, accept ? DDI_OK : DDI_FAILED);
        m_asked = 0;
        Build();
        // One question for the detailed program, one for the composed one.
        EXPECT_EQ(m_asked, 2u);
        const uint32_t judged = accept ? PROGRAM_USABLE : 0;
        EXPECT_EQ(terrain->textures.programValid[PROGRAM_DETAILED], judged);
        EXPECT_EQ(terrain->textures.programValid[PROGRAM_LORES], judged);
        // Re-texturing everything asks nothing more, and a refused program stays refused even
        // where the device would now take it.
        GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_OK);
        TexMgrSetAltMaterials(terrain, 1);
        Build();
        EXPECT_EQ(m_asked, 2u);
        EXPECT_EQ(terrain->textures.programValid[PROGRAM_DETAILED], judged);
    }
}

namespace {

// The map's cube maps as the terrain sees them: one solid cube for every point, each point asked
// for kept.
struct CTestCubes {
    HHandle cube = nullptr;
    std::vector<Vector3> points;
    static HHandle Nearest(void* context, const Vector3& point) {
        auto* cubes = static_cast<CTestCubes*>(context);
        cubes->points.push_back(point);
        return cubes->cube;
    }
};

}   // namespace

// Chunks that reach down to the shine height add the reflection of the nearest cube map: through
// the shine texture (or its solid stand-in) at high texture quality, about the ground's own
// normal below it. Without the strength, the height, both kinds of program or a cube map they
// draw plain; showing the shining areas lays the clear layer over them instead.
TEST_F(TrnMaterialTest, ShiningChunksReflectTheNearestCubeMap) {
    const uint32_t grey = 0xFF808080;
    CTestCubes cubes;
    cubes.cube = GrTextureCubeCreateSolid(&grey, 0);
    ASSERT_TRUE(cubes.cube);
    struct {
        const char* what;
        uint32_t caps;
        float strength, height;
        uint32_t quality;
        bool source;
        uint32_t mode;
        uint32_t detailedTextures, composedTextures;   // the cube map last when it shines
    } cases[] = {
        {"about the ground's normal", 0x808000, 0.5f, 200, 2, true, 0, 5, 3},
        {"through the shine texture", 0x808000, 0.5f, 200, 3, true, 0, 6, 4},
        {"the ground's own height", 0x808000, 0.5f, 100, 2, true, 0, 5, 3},
        {"no strength", 0x808000, 0, 200, 2, true, 0, 4, 2},
        {"shine height below the ground", 0x808000, 0.5f, 99, 2, true, 0, 4, 2},
        {"no vertex programs", 0x8000, 0.5f, 200, 2, true, 0, 4, 2},
        {"no cube maps", 0x808000, 0.5f, 200, 2, false, 0, 4, 2},
        {"shining areas shown clear", 0x808000, 0.5f, 200, 2, true, 2, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainDestroy(terrain);
        terrain = TerrainCreateFlat({-8 * 3072, -8 * 3072, 8 * 3072, 8 * 3072}, 0);
        TrnSetViewRadius(terrain, 3 * 3072);
        GrFakeDdiCallbacks().DdiCbSetMetric(GrDeviceGetCurrentId(), GR_MODE_WINDOWED,
                                            GR_METRIC_CAPS, c.caps, 0);
        TexMgrSetQuality(terrain, c.quality);
        TexMgrSetShiny(terrain, nullptr, c.strength, 256, 1, c.height);
        TerrainSetDisplayMode(terrain, c.mode);
        if (c.source)
            TerrainSetCubeSource(terrain, CTestCubes::Nearest, &cubes);
        cubes.points.clear();
        Build();
        const bool shines = c.detailedTextures != 4;
        for (Chunk* chunk : terrain->chunks.chunks) {
            if (!chunk || !ChunkIsBuilt(chunk))
                continue;
            HGrMaterial material =
                chunk->pendingMaterial ? chunk->pendingMaterial : chunk->material;
            const CIGrCollage* collage = IGrMaterialFromHandle(material)->m_collage;
            const uint32_t count = chunk->FlagTest(CHUNK_FLAG_MATERIAL_DETAILED)
                                       ? c.detailedTextures
                                       : c.composedTextures;
            ASSERT_EQ(collage->Count(), count);
            EXPECT_EQ(collage->m_textureTypeMask, shines ? 1u << (count - 1) : 0u);
        }
        // Asked at each shining chunk's lowest point: the flat ground lies 100 up (z points down).
        EXPECT_EQ(cubes.points.empty(), !shines);
        for (const Vector3& point : cubes.points)
            EXPECT_EQ(point.z, -100.0f);
        // The solid stand-in of the shine texture is made only where it is read.
        EXPECT_EQ(terrain->textures.shinyTexture != nullptr, shines && c.quality >= 3);
    }
    TerrainSetCubeSource(terrain, nullptr, nullptr);
    HandleRelease(cubes.cube);
}
