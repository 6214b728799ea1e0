// The map's static lights, its visibility data and the visibility unit: which blocks around the
// camera rays reach, how the frustum clips them, and when the unit casts again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "base/rtl/Bytes.h"
#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/tests/MapTestSupport.h"
#include "tools/map/TrnWriter.h"

namespace {

constexpr float WALL = -3.4028235e38f;

std::vector<uint8_t> LightBody(const std::vector<MapWriterLight>& lights) {
    TArray<uint8_t> body;
    MapWriterLightBody(lights, &body);
    return std::vector<uint8_t>(body.begin(), body.end());
}

TEST(MapLight, RecordsBecomeEntriesWithTheirIntensity) {
    MapLight* empty = MapLightLoad(7, LightBody({}).data());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(MapLightGetCount(empty), 0u);
    MapLightDestroy(empty);

    const std::vector<uint8_t> body =
        LightBody({{-5, 7, -900, 10, 0xFFFFFFFF, {1, 2, 3}, 128}, {0, 0, 0, 0, 0, {}, 0}});
    MapLight* light = MapLightLoad(uint32_t(body.size()), body.data());
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(MapLightGetCount(light), 2u);
    const MapLightEntry& first = MapLightGetEntry(light, 0);
    EXPECT_EQ(first.x, -5.0f);
    EXPECT_EQ(first.y, 7.0f);
    EXPECT_EQ(first.z, -900.0f);
    EXPECT_EQ(first.nearDist, 10.0f);
    EXPECT_EQ(first.farDist, 4294967296.0f);   // unsigned
    EXPECT_EQ(first.colour[0], 1);
    EXPECT_EQ(first.colour[2], 3);
    EXPECT_EQ(first.intensity, 0.0f);
    EXPECT_EQ(MapLightGetEntry(light, 1).intensity, -30.0f);
    EXPECT_FLOAT_EQ(MapLightIntensity(255), 29.765625f);
    MapLightDestroy(light);
}

TEST(MapLight, RefusesABodyItsRecordsDoNotFit) {
    const std::vector<uint8_t> body = LightBody({{1, 2, 3, 4, 5, {6, 7, 8}, 9}});
    auto damaged = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> copy = body;
        copy[at] = value;
        return copy;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"signature", damaged(0, 0)},
        {"version", damaged(4, 3)},
        {"count past the records", damaged(5, 2)},
        {"no count", std::vector<uint8_t>(body.begin(), body.begin() + 6)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(MapLightLoad(uint32_t(bytes.size()), bytes.data()), nullptr) << name;
    EXPECT_EQ(MapLightLoad(uint32_t(body.size() - 1), body.data()), nullptr);
}

// A VisData body over a map of 2 x 1 chunks whose chunk (1, 0) has a record of base 100 and
// scale -10 (byte b gives 100 - 10 b) with the given stream.
std::vector<uint8_t> VisBody(const std::vector<uint8_t>& stream, float margin = 300.0f) {
    TArray<uint8_t> body;
    BytesPutLe32(body.Grow(4), MAP_VISDATA_SIGNATURE);
    BytesPutLe32(body.Grow(4), MAP_VISDATA_VERSION);
    BytesPutLeF32(body.Grow(4), margin);
    BytesPutLe32(body.Grow(4), uint32_t(8 + 8 + stream.size()));
    BytesPutLe32(body.Grow(4), MAP_VISDATA_NO_CHUNK);
    BytesPutLe32(body.Grow(4), 8);
    BytesPutLeF32(body.Grow(4), 100.0f);
    BytesPutLeF32(body.Grow(4), -10.0f);
    body.Append(stream.data(), uint32_t(stream.size()));
    return std::vector<uint8_t>(body.begin(), body.end());
}

const RectF VIS_RECT = {0, 0, 6144, 3072};

// The tops of chunk (x, y) after the data's adjustment of 256 blocks whose tops were 1000.
std::vector<float> Applied(const std::vector<uint8_t>& body, uint32_t x = 1, uint32_t y = 0) {
    MapVisData* visData = MapVisDataLoad(VIS_RECT, uint32_t(body.size()), body.data());
    EXPECT_NE(visData, nullptr);
    if (!visData)
        return {};
    MapVisCell cells[MAP_VISDATA_CELLS];
    for (MapVisCell& cell : cells)
        cell = {1000.0f, 2000.0f};
    MapVisDataApply(visData, x, y, cells);
    MapVisDataFree(visData);
    std::vector<float> tops;
    for (const MapVisCell& cell : cells) {
        EXPECT_EQ(cell.bottom, 2000.0f);
        tops.push_back(cell.top);
    }
    return tops;
}

bool Untouched(const std::vector<float>& tops) {
    return tops.size() == 256 &&
           std::all_of(tops.begin(), tops.end(), [](float top) { return top == 1000.0f; });
}

TEST(MapVisData, RunsLowerTheTopsTheyName) {
    // Two literal fives and three repeats: cells 0 to 4; then zeros to the end.
    std::vector<float> tops = Applied(VisBody({5, 5, 3, 0, 0, 249}));
    ASSERT_EQ(tops.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(tops[i], i < 5 ? 50.0f : 1000.0f) << i;
    // Two literal zeros and 254 repeats cover every cell and change none.
    EXPECT_TRUE(Untouched(Applied(VisBody({0, 0, 254}))));
    // A value below the top leaves it: the data only raise obstacles.
    tops = Applied(VisBody({0, 0, 253, 200}));   // 100 - 2000 < 1000 only for the last cell
    ASSERT_EQ(tops.size(), 256u);
    EXPECT_EQ(tops[255], -1900.0f);
    tops = Applied(VisBody({0, 0, 253, 1}));
    ASSERT_EQ(tops.size(), 256u);
    EXPECT_EQ(tops[255], 90.0f);
    // Alternating bytes need no counts; the writer's runs read back the same.
    uint8_t cells[256];
    for (uint32_t i = 0; i < 256; ++i)
        cells[i] = uint8_t(i < 40 ? 7 : (i % 3 ? 0 : i % 5 + 1));
    TArray<uint8_t> runs;
    MapWriterVisRuns(cells, &runs);
    tops = Applied(VisBody(std::vector<uint8_t>(runs.begin(), runs.end())));
    ASSERT_EQ(tops.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(tops[i], cells[i] ? 100.0f - 10.0f * cells[i] : 1000.0f) << i;
}

// Damaged records change nothing, and no read leaves the table.
TEST(MapVisData, ADamagedChunkRecordIsSkipped) {
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> streams = {
        {"early end", {5, 5, 3}},
        {"early end before a count", {0, 0, 252, 4, 4}},
        {"run past the last cell", {5, 5, 255}},
        {"no stream", {}},
    };
    for (const auto& [name, stream] : streams)
        EXPECT_TRUE(Untouched(Applied(VisBody(stream)))) << name;

    std::vector<uint8_t> body = VisBody({5, 5, 3, 0, 0, 249});
    EXPECT_TRUE(Untouched(Applied(body, 0, 0))) << "no data for the chunk";
    EXPECT_TRUE(Untouched(Applied(body, 2, 0))) << "a column past the map";
    EXPECT_TRUE(Untouched(Applied(body, 0, 1))) << "a row past the map";
    for (uint32_t offset :
         {uint32_t(body.size() - 16), 0xFFFFFFF0u, uint32_t(body.size() - 16 - 7)}) {
        BytesPutLe32(body.data() + 20, offset);
        EXPECT_TRUE(Untouched(Applied(body))) << "offset " << offset;
    }
}

TEST(MapVisData, RefusesABodyWhoseTableDoesNotFit) {
    const std::vector<uint8_t> body = VisBody({0, 0, 254});
    ASSERT_NE(Applied(body).size(), 0u);
    auto withCount = [&](uint32_t count) {
        std::vector<uint8_t> copy = body;
        BytesPutLe32(copy.data() + 12, count);
        return copy;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"shorter than its count", withCount(uint32_t(body.size() - 15))},
        {"count near 2^32", withCount(0xFFFFFFFF)},
        {"offsets of one chunk for two", withCount(4)},
        {"no header", std::vector<uint8_t>(body.begin(), body.begin() + 15)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(MapVisDataLoad(VIS_RECT, uint32_t(bytes.size()), bytes.data()), nullptr) << name;
    std::vector<uint8_t> version = body;
    version[4] = 1;
    EXPECT_EQ(MapVisDataLoad(VIS_RECT, uint32_t(version.size()), version.data()), nullptr);
    // A map of 128 x 128 chunks needs 65,536 offset bytes.
    const RectF wide = {0, 0, 128 * 3072.0f, 128 * 3072.0f};
    EXPECT_EQ(MapVisDataLoad(wide, uint32_t(body.size()), body.data()), nullptr);
}

TEST(MapVis, ALevelOrTypeOutOfRangeIsMisuse) {
    EXPECT_DEATH(MapVisGetLevelData(MAP_VIS_NORMAL, MAP_VIS_MIP_LEVELS, nullptr),
                 "visLevel < MAP_VIS_MIP_LEVELS");
    EXPECT_DEATH(MapVisGetLevelData(MAP_VIS_TYPES, 0, nullptr), "visType < MAP_VIS_TYPES");
}

// A client map of chunks x chunks whose ground is height(sample x, sample y), opened as the
// current map from a scratch file, the renderer's camera looking straight down on all of it.
class MapVisTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
        LookDown(0, 0, 200000);
    }

    void TearDown() override {
        MapClose();
        if (!MapVisGetState().useVisData)
            MapVisToggleVisData();
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }

    // The frustum's ground footprint: a square of half-width `reach` around (x, y).
    static void LookDown(float x, float y, float reach) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformFrustum(GR_TRANSFORM_PROJECTION, {-reach, -reach, reach, reach}, 100000);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {x, y, -50000}, {x, y, 0}, {0, 1, 0});
    }

    static std::vector<uint8_t> Stripped(uint32_t chunks,
                                         const std::function<float(uint32_t, uint32_t)>& height,
                                         const std::vector<uint8_t>& visData = {}) {
        const uint32_t dims = chunks * 32;
        std::vector<float> heights(size_t(dims) * dims);
        for (uint32_t y = 0; y < dims; ++y)
            for (uint32_t x = 0; x < dims; ++x)
                heights[size_t(y) * dims + x] = height(x, y);
        const uint8_t types[1] = {0}, values[1] = {0};
        TrnStrippedTerrain input;
        input.dimsX = input.dimsY = dims;
        input.heights = heights.data();
        input.tileTypes = types;
        input.tileValues = values;
        input.tileCount = 1;
        TArray<uint8_t> ground;
        EXPECT_TRUE(TrnWriteStripped(input, &ground, nullptr));
        CMapWriter writer(MAP_STAGE_STRIP);
        writer.AddHeader();
        writer.AddParams(MapWriterCentred(chunks, chunks));
        writer.AddMission(MapWriterMission());
        writer.AddChunk(MAP_CHUNK_TERRAIN, MAP_CHUNK_TYPE_DATA, ground.Ptr(), ground.Count());
        if (!visData.empty())
            writer.AddChunk(MAP_CHUNK_VISDATA, MAP_CHUNK_TYPE_DATA, visData.data(),
                            uint32_t(visData.size()));
        return writer.Bytes();
    }

    void Open(const std::vector<uint8_t>& stripped) {
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> bloated;
        ASSERT_TRUE(MapConvertStage(u"vis.map", uint32_t(stripped.size()), stripped.data(),
                                    MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated, nullptr,
                                    0));
        MsProgressFree(&progress);
        m_dir.Write("vis.map", std::vector<uint8_t>(bloated.begin(), bloated.end()));
        ASSERT_TRUE(MapOpen(m_dir.Path("vis.map").c_str(), 0, nullptr, 0));
        ASSERT_NE(MapGetCurrent()->terrain, nullptr);
    }

    // The moved flag of one update.
    static uint32_t Update(float x, float y, float z, float waterZ, uint32_t* reflect = nullptr) {
        uint32_t moved = 7, reflectVisible = 7;
        MapVisUpdate(x, y, z, waterZ, &moved, &reflectVisible);
        EXPECT_LE(reflectVisible, 1u);
        if (reflect)
            *reflect = reflectVisible;
        return moved;
    }

    static bool Bit(uint32_t visType, uint32_t level, uint32_t x, uint32_t y) {
        const uint32_t* term;
        const uint32_t* bits = MapVisGetLevelData(visType, level, &term);
        const uint32_t rows = MAP_CY >> level;
        const uint32_t dwords = uint32_t(term - bits) / rows;
        return (bits[y * dwords + x / 32] >> (x % 32)) & 1;
    }

    static uint32_t Count(uint32_t visType, uint32_t level) {
        const uint32_t* term;
        const uint32_t* bits = MapVisGetLevelData(visType, level, &term);
        uint32_t count = 0;
        for (; bits < term; ++bits)
            count += uint32_t(__builtin_popcount(*bits));
        return count;
    }

    // Every level above 0 is the pairwise OR of the one below, padding bits clear.
    static void ExpectLevelsReduce(uint32_t visType) {
        for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t side = MAP_CX >> level;
            const uint32_t* term;
            const uint32_t* bits = MapVisGetLevelData(visType, level, &term);
            const uint32_t dwords = uint32_t(term - bits) / side;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < dwords * 32; ++x) {
                    bool want = x < side && (Bit(visType, level - 1, 2 * x, 2 * y) ||
                                             Bit(visType, level - 1, 2 * x + 1, 2 * y) ||
                                             Bit(visType, level - 1, 2 * x, 2 * y + 1) ||
                                             Bit(visType, level - 1, 2 * x + 1, 2 * y + 1));
                    ASSERT_EQ(((bits[y * dwords + x / 32] >> (x % 32)) & 1) != 0, want)
                        << "type " << visType << " level " << level << " (" << x << ", " << y
                        << ")";
                }
        }
    }

    CTestScratch m_dir;
    HGrDevice m_device = nullptr;
};

// 8 x 8 chunks at z -100 with a wall at -5000 over sample rows 96..111 from edge to edge. The
// camera stands over sample (128, 200): window origin (-256, -192), camera block (192, 196);
// the ridge fills block rows 144..150 (143 and 151 hold its edges), the map block columns
// 128..255 and rows 96..223. Beyond the ridge's front the line of sight passes over its crest.
float RidgeHeight(uint32_t, uint32_t y) {
    return y >= 96 && y < 112 ? -5000.0f : -100.0f;
}
constexpr float RIDGE_EYE_X = 48.0f, RIDGE_EYE_Y = 12288.0f - 200 * 96 - 48;

TEST_F(MapVisTest, ARidgeHidesTheGroundBehindIt) {
    Open(Stripped(8, RidgeHeight));
    uint32_t reflect;
    EXPECT_EQ(Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0, &reflect), 1u);
    const MapVisState state = MapVisGetState();
    EXPECT_EQ(state.originX, -256);
    EXPECT_EQ(state.originY, -192);
    EXPECT_EQ(state.cameraBlockX, 192u);
    EXPECT_EQ(state.cameraBlockY, 196u);
    EXPECT_EQ(state.castHeight, -1050.0f);
    EXPECT_EQ(state.worldTop, -5240.0f);

    // Ground blocks: top the highest sample less the margin of 240, bottom the lowest.
    float top, bottom;
    MapVisGetBlock(150, 180, &top, &bottom);
    EXPECT_EQ(top, -340.0f);
    EXPECT_EQ(bottom, -100.0f);
    MapVisGetBlock(150, 143, &top, &bottom);
    EXPECT_EQ(top, -5240.0f);
    EXPECT_EQ(bottom, -100.0f);
    MapVisGetBlock(127, 150, &top, &bottom);
    EXPECT_EQ(top, WALL);
    MapVisGetBlock(0, 150, &top, &bottom);
    EXPECT_EQ(top, -std::numeric_limits<float>::infinity());

    for (uint32_t x = 128; x < 256; ++x) {
        for (uint32_t y = 97; y < 141; ++y)
            ASSERT_FALSE(Bit(MAP_VIS_NORMAL, 0, x, y)) << "behind the ridge " << x << ", " << y;
        for (uint32_t y = 150; y < 152; ++y)
            ASSERT_TRUE(Bit(MAP_VIS_NORMAL, 0, x, y)) << "the ridge's front " << x << ", " << y;
    }
    for (uint32_t x = 160; x < 224; ++x)
        for (uint32_t y = 152; y < 224; ++y)
            if (x != 192 || y != 196) {
                ASSERT_TRUE(Bit(MAP_VIS_NORMAL, 0, x, y)) << "before the ridge " << x << ", " << y;
            }
    // Rays end on the walls beyond the map without marking them as seen, and the ground is above
    // the water plane at 0: only the map's edge shows in the reflection.
    for (uint32_t y = 0; y < MAP_CY; ++y)
        ASSERT_FALSE(Bit(MAP_VIS_NORMAL, 0, 100, y)) << y;
    for (uint32_t y = 97; y < 223; ++y)
        for (uint32_t x = 129; x < 255; ++x)
            ASSERT_FALSE(MapVisRayBit(MAP_VIS_REFLECT, x, y)) << x << ", " << y;
    EXPECT_EQ(reflect, 1u);
    ExpectLevelsReduce(MAP_VIS_NORMAL);
}

// Ground above the water plane counts as lying on it.
TEST_F(MapVisTest, GroundBelowTheWaterPlaneCountsAsLevel) {
    Open(Stripped(4, [](uint32_t x, uint32_t) { return x < 64 ? 500.0f : -300.0f; }));
    Update(0, 0, -1000, 0);
    const MapVisState state = MapVisGetState();
    float top, bottom;
    MapVisGetBlock(uint32_t(-state.originX / 2) + 5, 200, &top, &bottom);
    EXPECT_EQ(top, -240.0f);
    EXPECT_EQ(bottom, 0.0f);
    MapVisGetBlock(uint32_t(-state.originX / 2) + 40, 200, &top, &bottom);
    EXPECT_EQ(top, -540.0f);
    EXPECT_EQ(bottom, -300.0f);
}

TEST_F(MapVisTest, CastsAgainOnARiseOrANewWaterPlaneOnly) {
    Open(Stripped(8, RidgeHeight));
    struct Step {
        float z, water;
        uint32_t moved;
    };
    const Step steps[] = {
        {-1000, 0, 1},                  // the first update builds and casts
        {-1000, 0, 0}, {-1049, 0, 0},   // within 50 of the last cast
        {-1051, 0, 1},                  // rose more than 50
        {-500, 0, 0},  {2000, 0, 0},    // sinking never casts
        {2000, 25, 1},                  // a new water plane
        {2000, 25, 0},
    };
    for (const Step& step : steps)
        EXPECT_EQ(Update(RIDGE_EYE_X, RIDGE_EYE_Y, step.z, step.water), step.moved)
            << step.z << ", " << step.water;
    EXPECT_EQ(MapVisGetState().castHeight, 1950.0f);
    // A new camera block casts; a new chunk also moves the window.
    EXPECT_EQ(Update(RIDGE_EYE_X + 192, RIDGE_EYE_Y, 2000, 25), 1u);
    EXPECT_EQ(MapVisGetState().originX, -256);
    EXPECT_EQ(Update(RIDGE_EYE_X + 3072, RIDGE_EYE_Y, 2000, 25), 1u);
    EXPECT_EQ(MapVisGetState().originX, -224);
    // A reset cache rebuilds at once.
    MapVisResetCache();
    EXPECT_EQ(Update(RIDGE_EYE_X + 3072, RIDGE_EYE_Y, 2000, 25), 1u);
}

// The frustum clips every row to its footprint; the rays' marks stay as they were.
TEST_F(MapVisTest, TheFrustumClipsTheLevels) {
    Open(Stripped(8, RidgeHeight));
    LookDown(RIDGE_EYE_X, RIDGE_EYE_Y, 2 * 192 * 5);
    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0);
    uint32_t marked = 0;
    for (uint32_t y = 0; y < MAP_CY; ++y)
        for (uint32_t x = 0; x < MAP_CX; ++x) {
            marked += MapVisRayBit(MAP_VIS_NORMAL, x, y);
            // The footprint reaches 10 blocks from the camera block (192, 196).
            const bool inside = x + 12 >= 192 && x <= 192 + 12 && y + 12 >= 196 && y <= 196 + 12;
            const bool core = x + 6 >= 192 && x <= 192 + 6 && y + 6 >= 196 && y <= 196 + 6;
            if (!inside) {
                ASSERT_FALSE(Bit(MAP_VIS_NORMAL, 0, x, y)) << x << ", " << y;
            } else if (core && (x != 192 || y != 196)) {
                ASSERT_TRUE(Bit(MAP_VIS_NORMAL, 0, x, y)) << x << ", " << y;
            }
        }
    EXPECT_GT(marked, 5000u);
    ExpectLevelsReduce(MAP_VIS_NORMAL);

    // A footprint wholly beside the window leaves every row empty.
    LookDown(RIDGE_EYE_X - 500000, RIDGE_EYE_Y, 1000);
    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0);
    for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level)
        EXPECT_EQ(Count(MAP_VIS_NORMAL, level), 0u) << level;
    // Filled visible, every bit is set, the padding past column 399 too.
    MapVisFillVisible();
    for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
        const uint32_t* term;
        const uint32_t* bits = MapVisGetLevelData(MAP_VIS_REFLECT, level, &term);
        EXPECT_EQ(Count(MAP_VIS_REFLECT, level), uint32_t(term - bits) * 32) << level;
    }
}

// From a corner the window reaches past the map: walls there; looking down over the edge, the
// edge shows in the reflection although no water is in sight.
TEST_F(MapVisTest, TheWorldsEdgeIsAWallSeenInTheReflection) {
    Open(Stripped(4, [](uint32_t, uint32_t) { return -100.0f; }));
    uint32_t reflect;
    Update(-6000, 6000, -3000, 1e9f, &reflect);
    const MapVisState state = MapVisGetState();
    EXPECT_EQ(state.originX, -384);
    EXPECT_EQ(state.originY, -384);
    float top, bottom;
    MapVisGetBlock(100, 300, &top, &bottom);
    EXPECT_EQ(top, WALL);
    EXPECT_EQ(bottom, WALL);
    MapVisGetBlock(192, 192, &top, &bottom);
    EXPECT_EQ(top, -340.0f);
    EXPECT_EQ(reflect, 1u);
    uint32_t reflected = 0;
    for (uint32_t y = 0; y < MAP_CY; ++y)
        for (uint32_t x = 0; x < MAP_CX; ++x) {
            if (!MapVisRayBit(MAP_VIS_REFLECT, x, y))
                continue;
            ++reflected;
            MapVisGetBlock(x, y, &top, &bottom);
            ASSERT_EQ(top, WALL) << x << ", " << y;
        }
    EXPECT_GT(reflected, 0u);
    // The map's ground is seen; the walls only in the reflection.
    EXPECT_TRUE(MapVisRayBit(MAP_VIS_NORMAL, 200, 200));
    EXPECT_FALSE(MapVisRayBit(MAP_VIS_NORMAL, 100, 300));
    ExpectLevelsReduce(MAP_VIS_REFLECT);
}

// The display's image: one pixel per block of the window's first 256 x 256, the ground in its
// tile's colour above the water plane, water blue below it, grey beyond the map; darkened once
// where the block is hidden and once more where its whole chunk is.
TEST_F(MapVisTest, TheDebugImageShowsTheGroundAsTheRaysSeeIt) {
    Open(Stripped(8, RidgeHeight));
    Terrain* terrain = MapGetCurrent()->terrain;
    terrain->textures.tileColours.SetCount(1);
    terrain->textures.tileColours[0] = 0x07E0;   // green
    // Block (170, 180) lies at samples (84..85, 168..169) of the map; its tile has no colour.
    for (uint32_t y = 168; y < 170; ++y)
        for (uint32_t x = 84; x < 86; ++x)
            *terrain->mapMgr.tiles.Cell(x, y) = 9;
    const uint16_t* image = MapVisDebugGetImage();
    auto pixel = [&](uint32_t x, uint32_t y) { return image[y * DEBUG_CX + x]; };

    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0);
    MapVisDebugDraw();
    const struct {
        const char* what;
        uint32_t x, y;
        uint16_t colour;
    } cases[] = {
        {"seen before the ridge", 200, 190, 0x07E0},
        {"seen, a tile past the colours", 170, 180, 0xFFFF},
        {"hidden behind the ridge", 200, 120, 0x10A2},
        {"beyond the map", 100, 150, 0x2104},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.colour) << c.what;

    // A water plane above the ground floods it.
    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, -200);
    MapVisDebugDraw();
    EXPECT_EQ(pixel(200, 190), 0x3391);
    EXPECT_EQ(pixel(200, 150), 0x07E0) << "the ridge stands out of the water";
}

// The display's boxes: the blocks within 16 of the camera's, coloured by what the rays reach,
// none for the world beyond the map.
TEST_F(MapVisTest, TheDebugBoxesFollowTheRays) {
    Open(Stripped(8, RidgeHeight));
    // Three blocks before the ridge (block rows 192..199 of this window).
    Update(RIDGE_EYE_X, 12288.0f - 116 * 96 - 48, -1000, 0);
    const MapVisState state = MapVisGetState();
    ASSERT_EQ(state.cameraBlockX, 192u);
    ASSERT_EQ(state.cameraBlockY, 202u);
    MapVisDebugDraw();
    const TArray<MapVisLineVertex>& lines = MapVisDebugGetLines();
    ASSERT_EQ(lines.Count(), 33u * 33 * 36);
    uint32_t red = 0;
    for (uint32_t box = 0; box < lines.Count(); box += 36) {
        const MapVisLineVertex* v = &lines[box];
        const auto x = uint32_t(MathRoundToInt((v[0].x - state.originWorldX) / 192));
        const auto y = uint32_t(MathRoundToInt((state.originWorldY - v[0].y) / 192));
        float top, bottom;
        MapVisGetBlock(x, y, &top, &bottom);
        float low = v[0].z, high = v[0].z;
        for (uint32_t i = 0; i < 36; ++i) {
            ASSERT_EQ(v[i].colour, v[0].colour);
            low = std::max(low, v[i].z);
            high = std::min(high, v[i].z);
            EXPECT_GE(v[i].x - v[0].x, 0.0f);
            EXPECT_LE(v[i].x - v[0].x, 192.0f);
        }
        EXPECT_EQ(high, top) << x << ", " << y;
        EXPECT_EQ(low, bottom) << x << ", " << y;
        if (x == 192 && y == 202) {
            EXPECT_EQ(v[0].colour, 0xFF0000FFu);
        } else if (y < 192) {
            EXPECT_EQ(v[0].colour, 0xFFFF0000u) << "behind the ridge " << x << ", " << y;
            ++red;
        } else if (y >= 199) {
            EXPECT_EQ(v[0].colour, 0xFF00FF00u) << "before the ridge " << x << ", " << y;
        }
    }
    EXPECT_GT(red, 33u);

    // From the map's corner only the blocks inside the map have boxes.
    Update(-12240, 12240, -3000, 0);
    MapVisDebugDraw();
    EXPECT_EQ(MapVisDebugGetLines().Count(), 17u * 17 * 36);
}

// The tile cursor seeks runs to the end of a block or of the rectangle, and wraps past the grid.
TEST_F(MapVisTest, TheTileCursorSeeksWithinItsGrid) {
    Open(Stripped(2, RidgeHeight));
    Terrain* terrain = MapGetCurrent()->terrain;
    *terrain->mapMgr.tiles.Cell(40, 3) = 7;
    *terrain->mapMgr.tiles.Cell(0, 0) = 5;
    GridCursor cursor;
    MapTerrainIterateTiles(&cursor, {0, 0, 50, 65});
    // A table of 3 x 3 blocks: the last column and row are the edge pieces.
    const struct {
        uint32_t x, y;
        uint32_t wantX, wantY, run;
        uint8_t tile;
    } cases[] = {
        {40, 3, 40, 3, 10, 7},    // to the rectangle's end
        {5, 3, 5, 3, 27, 0},      // to the block's end
        {49, 64, 49, 64, 1, 0},   // the edge row's piece
        {0, 96, 0, 0, 32, 5},     // past the block table: its first cell
        {96, 64, 0, 0, 32, 5},
    };
    for (const auto& c : cases) {
        ByteGridCursorSeek(&cursor, c.x, c.y);
        EXPECT_EQ(cursor.x, c.wantX) << c.x << ", " << c.y;
        EXPECT_EQ(cursor.y, c.wantY) << c.x << ", " << c.y;
        EXPECT_EQ(cursor.run, c.run) << c.x << ", " << c.y;
        EXPECT_EQ(cursor.last - cursor.cell, ptrdiff_t(c.run) - 1) << c.x << ", " << c.y;
        EXPECT_EQ(*cursor.cell, c.tile) << c.x << ", " << c.y;
    }
    MapTerrainIterateRect(&cursor, {0, 0, 1, 1});
    EXPECT_DEATH(ByteGridCursorSeek(&cursor, 0, 0), "grid->m_cellBytes == 1");
}

// The VisData raise the ridge's blocks while the switch is on; the margin is the data's.
TEST_F(MapVisTest, VisDataRaiseTheBlocksTheyName) {
    TArray<uint8_t> body;
    MapWriterVisChunk chunk = {4, 3, -9000.0f, 1.0f, {}};
    chunk.cells[0] = 1;   // block (0, 0) of chunk (4, 3)
    MapWriterVisDataBody(100.0f, 8, 8, {chunk}, &body);
    Open(Stripped(8, RidgeHeight, std::vector<uint8_t>(body.begin(), body.end())));
    ASSERT_NE(MapGetCurrent()->visData, nullptr);
    EXPECT_EQ(MapVisGetState().margin, 100.0f);
    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0);
    // Chunk (4, 3) sits at block (128 + 64, 96 + 48) of the window.
    float top, bottom;
    MapVisGetBlock(192, 144, &top, &bottom);
    EXPECT_EQ(top, -8999.0f);
    MapVisGetBlock(193, 144, &top, &bottom);
    EXPECT_EQ(top, -5100.0f);
    EXPECT_EQ(MapVisGetState().worldTop, -5100.0f);   // the terrain's alone

    MapVisToggleVisData();
    EXPECT_EQ(MapVisGetState().margin, 240.0f);
    Update(RIDGE_EYE_X, RIDGE_EYE_Y, -1000, 0);
    MapVisGetBlock(192, 144, &top, &bottom);
    EXPECT_EQ(top, -5240.0f);
    MapVisToggleVisData();
}

// A body shorter than its count leaves the map without visibility data, but loaded.
TEST_F(MapVisTest, AShortVisDataBodyStillLoadsTheMap) {
    std::vector<uint8_t> body = VisBody({0, 0, 254});
    body.pop_back();
    Open(Stripped(2, RidgeHeight, body));
    EXPECT_EQ(MapGetCurrent()->visData, nullptr);
    EXPECT_EQ(MapVisGetState().margin, 240.0f);
}

// A map that fails after its VisData chunk leaves the default map with the default margin.
TEST_F(MapVisTest, AMapThatFailsLaterLeavesNoMarginBehind) {
    std::vector<uint8_t> stripped = Stripped(2, RidgeHeight, VisBody({0, 0, 254}, 100.0f));
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(MapConvertStage(u"vis.map", uint32_t(stripped.size()), stripped.data(),
                                MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated, nullptr, 0));
    MsProgressFree(&progress);
    // The Occluders' names come after the VisData and do not read.
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, bloated.Count(), bloated.Ptr());
    ASSERT_TRUE(riff);
    const uint32_t id =
        MapChunkId(MAP_STAGE_BLOAT, MAP_CHUNK_TYPE_DEPENDENCIES, MAP_CHUNK_OCCLUDERS);
    RiffChunkBeginWrite(riff, id)->Add(1);
    RiffChunkEndWrite(riff, id);
    TArray<uint8_t> broken;
    RiffWrite(riff, &broken);
    HandleRelease(riff);
    m_dir.Write("vis.map", std::vector<uint8_t>(broken.begin(), broken.end()));
    CTestLogLines log;
    ASSERT_TRUE(MapOpen(m_dir.Path("vis.map").c_str(), 0, nullptr, 0));
    EXPECT_TRUE(MapTestHas(MapTestLines(&log), "Creating default map"));
    EXPECT_EQ(MapGetRect().x1, 3072.0f);   // the default map's
    EXPECT_EQ(MapVisGetState().margin, 240.0f);
}

// The generated maps carry lights by their start points and VisData over the ridge's crest.
TEST_F(MapVisTest, GeneratedMapsHaveLightsAndRidgeData) {
    MapWriterMission mission;
    mission.starts[0] = {{0, 0, 0, 0}, {-1500, 1200, 32, 1}, {2100, -900, -64, 2}, {9, 9, 0, 3}};
    const std::vector<uint8_t> map = MapWriteGenerated(5, 8, 8, mission, {u"a", u"b", u"c", u"d"});
    EXPECT_EQ(map, MapWriteGenerated(5, 8, 8, mission, {u"a", u"b", u"c", u"d"}));
    Open(map);
    Map* current = MapGetCurrent();
    ASSERT_EQ(MapLightGetCount(current->light), 3u);
    EXPECT_EQ(MapLightGetEntry(current->light, 1).x, -1500.0f + 256);
    EXPECT_LT(MapLightGetEntry(current->light, 1).z, -500.0f);
    ASSERT_NE(current->visData, nullptr);
    Update(0, 0, -4000, 0);
    const MapVisState state = MapVisGetState();
    uint32_t raised = 0;
    for (uint32_t y = 0; y < MAP_CY; ++y)
        for (uint32_t x = 0; x < MAP_CX; ++x) {
            float top, bottom;
            MapVisGetBlock(x, y, &top, &bottom);
            raised += top < state.worldTop;
        }
    EXPECT_GT(raised, 0u);
    ExpectLevelsReduce(MAP_VIS_NORMAL);
    ExpectLevelsReduce(MAP_VIS_REFLECT);
}

}   // namespace
