#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/tests/MapTestSupport.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/shore/Shore.h"
#include "tools/map/MapWaterWriter.h"

namespace {

constexpr RectF CELL = {0, 0, 3072, 3072};

ShoreStripInput StripInput(const std::vector<Vector2>& points, bool loop, RectF cell = CELL) {
    return {cell, uint32_t(points.size()), points.data(), 3, loop, 256, 128, 1.0f};
}

float CrossZ(const std::vector<ShoreVertex>& v, const uint16_t* t) {
    const ShoreVertex &a = v[t[0]], &b = v[t[1]], &c = v[t[2]];
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(ShoreStrip, TwoPointChainIsOneQuadWithClearEnds) {
    const std::vector<Vector2> points = {{100, 100}, {612, 100}};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
    ASSERT_TRUE(ShoreBuildStrip(StripInput(points, false), &v, &i));
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(i, (std::vector<uint16_t>{0, 3, 1, 0, 2, 3}));
    // Outer edge to the chain's left by 128 x 96 / 112 (about 109.7), half as deep.
    EXPECT_NEAR(v[0].y - 100, 109.714f, 1e-3);
    EXPECT_FLOAT_EQ(v[0].z, 1);
    EXPECT_FLOAT_EQ(v[1].z, 2);
    EXPECT_FLOAT_EQ(v[0].v, 1);
    EXPECT_FLOAT_EQ(v[1].v, 0);
    // Both inner vertices of an open chain's ends are transparent.
    for (const ShoreVertex& vertex : v)
        EXPECT_EQ(vertex.colour, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(v[2].u, 512 * 112.0f / (96 * 256));
}

TEST(ShoreStrip, LoopClosesOnItsFirstPoint) {
    const std::vector<Vector2> square = {{100, 100}, {600, 100}, {600, 600}, {100, 600}};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
    ASSERT_TRUE(ShoreBuildStrip(StripInput(square, true), &v, &i));
    ASSERT_EQ(v.size(), 10u);
    ASSERT_EQ(i.size(), 24u);
    EXPECT_FLOAT_EQ(v[8].x, v[0].x);
    EXPECT_FLOAT_EQ(v[8].y, v[0].y);
    EXPECT_FLOAT_EQ(v[9].x, 100);
    EXPECT_EQ(v[9].colour, 0xFFFFFFFFu);   // a loop has no clear ends
    EXPECT_EQ(v[1].colour, 0xFFFFFFFFu);
    EXPECT_NEAR(v[8].u, 2000 * 112.0f / (96 * 256), 1e-4);
}

TEST(ShoreStrip, OnlySegmentsStartingInTheCellAreBuilt) {
    // Out of the cell and back: two separate pieces, u counted only over built segments.
    const std::vector<Vector2> points = {{100, 100},  {1000, 100}, {4000, 100},
                                         {5000, 200}, {2000, 200}, {1000, 200}};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
    ASSERT_TRUE(ShoreBuildStrip(StripInput(points, false), &v, &i));
    // Piece 1: segments 0 and 1 (4000 lies outside, so 1 ends with its own end vertices);
    // piece 2: segment 4 only.
    EXPECT_EQ(v.size(), 6u + 4u);
    EXPECT_EQ(i.size(), 18u);
    EXPECT_FLOAT_EQ(v[5].x, 4000);
    EXPECT_FLOAT_EQ(v[6].u, 3900 * 112.0f / (96 * 256));
    // The chain's last point ends the band clear.
    EXPECT_EQ(v[9].colour, 0x00FFFFFFu);
    EXPECT_EQ(v[7].colour, 0xFFFFFFFFu);

    const RectF far = {3072, 0, 6144, 3072};
    ASSERT_TRUE(ShoreBuildStrip(StripInput(points, false, far), &v, &i));
    EXPECT_EQ(v.size(), 4u + 2u);   // segments 2 and 3 start there
    EXPECT_FLOAT_EQ(v[0].u, 0);     // u starts again in every cell
    const RectF empty = {9000, 9000, 9100, 9100};
    EXPECT_FALSE(ShoreBuildStrip(StripInput(points, false, empty), &v, &i));
}

// A chain packed denser than 16-bit indices can address stops at the limit, every index in
// range.
TEST(ShoreStrip, ADenseChainStopsAtTheIndexLimit) {
    std::vector<Vector2> points(40000);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {100 + float(i % 2000), 100 + float(i / 2000) * 20};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
    ASSERT_TRUE(ShoreBuildStrip(StripInput(points, false), &v, &i));
    EXPECT_LE(v.size(), SHORE_MAX_VERTICES);
    EXPECT_GT(v.size(), SHORE_MAX_VERTICES - 8);
    for (uint16_t index : i)
        ASSERT_LT(index, v.size());
}

TEST(ShoreStrip, FoldedSegmentsStillFaceUp) {
    // A hairpin tighter than the band: the outer edge runs backwards around the bend.
    const std::vector<Vector2> points = {
        {100, 1000}, {1000, 1000}, {1050, 1030}, {1000, 1060}, {100, 1060}};
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
    ASSERT_TRUE(ShoreBuildStrip(StripInput(points, false), &v, &i));
    for (size_t t = 0; t < i.size(); t += 3)
        EXPECT_LE(CrossZ(v, &i[t]), 0) << "triangle " << t / 3;
}

TEST(ShoreStrip, NormalsAreSmoothedOverNeighbours) {
    const std::vector<Vector2> line = {{0, 0}, {10, 0}, {20, 0}};
    const Vector2 n = ShoreChainNormal(line.data(), 3, false, 2);
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 1);
    const std::vector<Vector2> corner = {{0, 0}, {10, 0}, {10, 10}};
    const Vector2 c = ShoreChainNormal(corner.data(), 3, false, 1);
    EXPECT_NEAR(c.x, -std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(c.y, std::sqrt(0.5f), 1e-6);
    const std::vector<Vector2> back = {{0, 0}, {10, 0}, {0, 0}};
    const Vector2 z = ShoreChainNormal(back.data(), 3, false, 1);   // opposite segments cancel
    EXPECT_EQ(z.x, 0);
    EXPECT_EQ(z.y, 0);
}

TEST(ShoreWaves, FrozenWaveShowsFullAdvance) {
    float alpha, shift;
    ShoreWave(0.5f, &alpha, &shift);
    EXPECT_FLOAT_EQ(alpha, 0.9f);
    EXPECT_FLOAT_EQ(shift, 0.0625f);
    ShoreWave(0, &alpha, &shift);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    EXPECT_FLOAT_EQ(shift, -1);
    ShoreWave(0.9999f, &alpha, &shift);
    EXPECT_NEAR(alpha, 0, 1e-3);
}

// A Shore chunk of the given chains (flags, depth, alpha, frequency, points, texture index).
struct ChainDesc {
    uint32_t flags;
    float alpha;
    std::vector<Vector2> points;
    uint32_t texture;
    float depth = 3;
    float frequency = 0.5f;
};

std::vector<uint8_t> ShoreChunk(const std::vector<ChainDesc>& chains, uint32_t version = 3) {
    std::vector<uint8_t> b;
    auto put = [&b](const void* p, size_t n) {
        b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto f32 = [&](float v) { put(&v, 4); };
    u32(SHORE_SIGNATURE);
    u32(version);
    u32(uint32_t(chains.size()));
    for (const ChainDesc& c : chains) {
        u32(c.flags);
        f32(c.depth);
        f32(c.alpha);
        f32(c.frequency);
        u32(uint32_t(c.points.size()));
        put(c.points.data(), c.points.size() * sizeof(Vector2));
        u32(c.texture);
    }
    b.push_back(255);
    u32(0);
    return b;
}

const char16_t SHORE_NAMES[] = u"foam.dds\0surf.dds\0";
constexpr RectF MAP = {-15360, -15360, 15360, 15360};   // 10 x 10 cells

TEST(ShoreChunk, DamagedBodiesAreRefused) {
    const ChainDesc good = {0, 0.5f, {{0, 0}, {100, 0}}, 1};
    std::vector<uint8_t> truncated = ShoreChunk({good});
    truncated.resize(truncated.size() - 8);
    std::vector<uint8_t> badSignature = ShoreChunk({good});
    badSignature[0] ^= 1;
    ChainDesc badAlpha = good;
    badAlpha.alpha = 1.5f;
    ChainDesc nanAlpha = good;
    nanAlpha.alpha = NAN;
    ChainDesc pastNames = good;
    pastNames.texture = 2;
    ChainDesc nanDepth = good, infiniteDepth = good, nanFrequency = good, infiniteFrequency = good;
    nanDepth.depth = NAN;
    infiniteDepth.depth = -INFINITY;
    nanFrequency.frequency = NAN;
    infiniteFrequency.frequency = INFINITY;
    // Finite, but too large for the strip's bounds to be measured.
    ChainDesc hugeDepth = good, hugePoint = good;
    hugeDepth.depth = -2e38f;
    hugePoint.points[1].y = 3e38f;
    const std::vector<uint8_t> refused[] = {truncated,
                                            badSignature,
                                            ShoreChunk({good}, 2),
                                            ShoreChunk({badAlpha}),
                                            ShoreChunk({nanAlpha}),
                                            ShoreChunk({pastNames}),
                                            std::vector<uint8_t>{},
                                            ShoreChunk({nanDepth}),
                                            ShoreChunk({infiniteDepth}),
                                            ShoreChunk({nanFrequency}),
                                            ShoreChunk({infiniteFrequency}),
                                            ShoreChunk({hugeDepth}),
                                            ShoreChunk({hugePoint})};
    for (const std::vector<uint8_t>& body : refused) {
        Shore* shore = ShoreLoad(MAP, uint32_t(body.size()), body.data(), SHORE_NAMES);
        EXPECT_FALSE(shore) << body.size();
        ShoreDestroy(shore);
    }
    // A chain too short to have a segment is left out; the rest loads.
    const ChainDesc single = {0, 0.5f, {{0, 0}}, 0};
    const std::vector<uint8_t> body =
        ShoreChunk({single, good, {1, 1, {{0, 0}, {9, 0}, {9, 9}}, 0}});
    Shore* shore = ShoreLoad(MAP, uint32_t(body.size()), body.data(), SHORE_NAMES);
    ASSERT_TRUE(shore);
    EXPECT_EQ(ShoreGetChainCount(shore), 2u);
    ShoreDestroy(shore);
}

class ShoreWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
    }
    void TearDown() override {
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    static std::vector<int32_t> Active(const Shore* shore) {
        int32_t a[4];
        ShoreGetActive(shore, a);
        return {a[0], a[1], a[2], a[3]};
    }
    HGrDevice m_device = nullptr;
};

TEST_F(ShoreWindowTest, WindowFollowsTheCameraInsideTheMap) {
    // A chain from cell (4, 5) into cell (5, 5).
    const std::vector<uint8_t> body =
        ShoreChunk({{0, 0.5f, {{-1000, 1000}, {500, 1000}, {2000, 1000}}, 0}});
    Shore* shore = ShoreLoad(MAP, uint32_t(body.size()), body.data(), SHORE_NAMES);
    ASSERT_TRUE(shore);
    ShoreUpdate(shore, 0.1f, 0, {-1e6f, 1e6f, 0});   // clamped to the top-left corner
    EXPECT_EQ(Active(shore), (std::vector<int32_t>{0, 5, 5, 10}));
    ShoreUpdate(shore, 0.1f, 0, {100, 100, 0});
    EXPECT_EQ(Active(shore), (std::vector<int32_t>{0, 0, 10, 10}));
    HHandle models[2];
    EXPECT_EQ(ShoreGetCellLayers(shore, 4, 5, models), 1u);
    EXPECT_TRUE(models[0] && models[1] && models[0] != models[1]);
    EXPECT_EQ(ShoreGetCellLayers(shore, 5, 5, models), 1u);
    EXPECT_EQ(ShoreGetCellLayers(shore, 6, 5, models), 0u);

    // One cell to the right keeps the window (it meets the map's edge); far right shifts it.
    ShoreUpdate(shore, 0.1f, 0, {3172, 100, 0});
    EXPECT_EQ(Active(shore), (std::vector<int32_t>{1, 0, 10, 10}));
    EXPECT_EQ(ShoreGetCellLayers(shore, 4, 5, models), 1u);
    EXPECT_EQ(ShoreGetCellLayers(shore, 0, 5, models), 0u);
    ShoreUpdate(shore, 0.1f, 0, {14000, -14000, 0});
    EXPECT_EQ(Active(shore), (std::vector<int32_t>{4, 0, 10, 5}));
    EXPECT_EQ(ShoreGetCellLayers(shore, 5, 5, models), 0u);
    ShoreUpdate(shore, 0.1f, 0, {100, 100, 0});
    EXPECT_EQ(ShoreGetCellLayers(shore, 4, 5, models), 1u);
    EXPECT_EQ(ShoreGetCellLayers(shore, 5, 5, models), 1u);

    MapVisFillVisible();
    TArray<HHandle> collected;
    ShoreCollectModels(shore, &collected);
    EXPECT_EQ(collected.Count(), 4u);
    ShoreDestroy(shore);
}

TEST_F(ShoreWindowTest, AFrequencyWithoutAPeriodIsAStillWave) {
    // 1 / 1e-45 is no number: the waves stand at half phase, as with frequency 0.
    for (float frequency : {0.0f, 1e-45f}) {
        ChainDesc chain = {0, 1, {{100, 100}, {900, 100}}, 0};
        chain.frequency = frequency;
        const std::vector<uint8_t> body = ShoreChunk({chain});
        Shore* shore = ShoreLoad(MAP, uint32_t(body.size()), body.data(), SHORE_NAMES);
        ASSERT_TRUE(shore);
        ShoreUpdate(shore, 0.3f, 0, {100, 100, 0});
        HHandle models[2];
        ASSERT_EQ(ShoreGetCellLayers(shore, 5, 5, models), 1u);
        for (HHandle model : models)
            EXPECT_EQ(IGrModelFromHandle(model)->Submodel(0).color >> 24, 229u) << frequency;
        ShoreDestroy(shore);
    }
}

}   // namespace

namespace {

float SignedArea(const std::vector<Vector2>& p) {
    float area = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2 &a = p[i], &b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// A pond in flat ground traces as one loop around it, the water on its left; a coast across the
// grid as one open chain, the water again on its left. Either loads back as the client reads it.
TEST(ShoreWriter, WaterLineTracesWithTheWaterOnTheLeft) {
    constexpr uint32_t N = 32;
    const RectF rect = {0, 0, 96 * N, 96 * N};
    std::vector<float> pond(N * N), coast(N * N);
    for (uint32_t y = 0; y < N; ++y)
        for (uint32_t x = 0; x < N; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            pond[y * N + x] = std::hypot(dx, dy) < 8 ? 100.0f : -100.0f;   // z down: deep inside
            coast[y * N + x] = float(x) * 10 - 155;                        // deeper towards +x
        }
    std::vector<MapWriterShoreChain> chains =
        MapWriterTraceShores(pond.data(), N, N, rect, 0, 1, 4);
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_TRUE(chains[0].loop);
    EXPECT_GT(SignedArea(chains[0].points), 0);   // counter-clockwise round the water
    for (const Vector2& p : chains[0].points)
        EXPECT_NEAR(std::hypot(p.x / 96 - 15.5f, (96 * N - p.y) / 96 - 15.5f), 8, 1.0f);

    chains = MapWriterTraceShores(coast.data(), N, N, rect, 0, 3, 4);
    ASSERT_EQ(chains.size(), 1u);
    const MapWriterShoreChain& line = chains[0];
    EXPECT_FALSE(line.loop);
    ASSERT_GE(line.points.size(), 2u);
    // Water lies at larger x: going with the water on the left means heading towards -y.
    EXPECT_GT(line.points.front().y, line.points.back().y);
    EXPECT_NEAR(line.points.front().x, 15.5f * 96, 1e-3);
    EXPECT_EQ(line.points.size(), 12u);   // 31 crossings, every third and the last

    chains[0].texture = 0;
    TArray<uint8_t> body;
    MapWriterShoreBody(chains, &body);
    Shore* shore = ShoreLoad(rect, body.Count(), body.Ptr(), u"foam.dds\0");
    ASSERT_TRUE(shore);
    EXPECT_EQ(ShoreGetChainCount(shore), 1u);
    ShoreDestroy(shore);
    chains[0].texture = 1;   // past the one name
    body.SetCountLower(0);
    MapWriterShoreBody(chains, &body);
    EXPECT_FALSE(ShoreLoad(rect, body.Count(), body.Ptr(), u"foam.dds\0"));
}

}   // namespace
