// The environment: its chunk, the blend around the focus point, fades, the show's take-over of
// the global settings, the lights and a steady frame's allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

#include "base/testing/TestHeapCount.h"
#include "base/rtl/Handle.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/tests/MapTestSupport.h"
#include "engine/map/environment/EnvInt.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrTest.h"
#include "engine/map/terrain/Trn.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/services/PostProc.h"
#include "platform/stub/Stub.h"
#include "tools/map/EnvWriter.h"

namespace {

constexpr float PI = 3.14159265f;
const RectF RECT = {-6144, -6144, 6144, 6144};

// Every table holds the global entry's row at 0 and an overriding row at 1.
struct CTables {
    EnvWriterRows global = {};
    EnvWriterRows local = {};   // overrides every block
    explicit CTables(CEnvWriter* w) {
        w->AddClouds({128, 0, 1600, 51, 128, ENV_WRITER_NO_NAME});
        local.clouds = w->AddClouds({64, 0, 3000, 0, 64, w->Name(u"Clouds.dds")});
        w->AddPost({0, 255, 0, {255, 255, 255}});
        local.post = w->AddPost({128, 200, 100, {10, 20, 30}});
        w->AddFog({{0x80, 0x80, 0x60}, 5000, 15000, -1000, -1000});
        local.fog = w->AddFog({{0x00, 0x40, 0xA0}, 1000, 5000, -500, -2000});
        w->AddLight({{0xff, 0xc8, 0xc8}, 179, {0x80, 0xff, 0xff}, 204});
        local.light = w->AddLight({{10, 20, 30}, 64, {40, 50, 60}, 128});
        w->AddExtraName(ENV_WRITER_NO_NAME);
        local.extraName = w->AddExtraName(w->Name(u"Extra"));
        w->AddSky({255, ENV_WRITER_NO_NAME, ENV_WRITER_NO_NAME, ENV_WRITER_NO_NAME,
                   ENV_WRITER_NO_NAME, 0, 32768, 32768, 0, 0});
        local.sky = w->AddSky({128, w->Name(u"Ramp"), ENV_WRITER_NO_NAME, ENV_WRITER_NO_NAME,
                               w->Name(u"Sun"), 64, 40000, 30000, 2, 32});
        w->AddWater({1,
                     7,
                     0,
                     {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f},
                     {0xd0, 0xb0, 0x80, 0xc0},
                     {0x80, 0x80, 0x80, 0x60},
                     w->Name(u"Water1"),
                     ENV_WRITER_NO_NAME});
        local.water = w->AddWater({3,
                                   0xFF,
                                   100,
                                   {2, 2, 2, 2, 2, 2, 2, 2, 2},
                                   {0, 0, 0, 0},
                                   {255, 255, 255, 255},
                                   ENV_WRITER_NO_NAME,
                                   ENV_WRITER_NO_NAME});
        w->AddWind({0, 0, 0, 0});
        local.wind = w->AddWind({64, 65, 128, 128});
        w->SetGlobal(global, 32);
    }
};

// The chunk's name list as the map hands it over: strings each ended by a zero, then an empty one.
std::u16string NameList(const CEnvWriter& writer) {
    std::u16string list;
    for (const std::u16string& name : writer.Names())
        list += name + u'\0';
    return list + u'\0';
}

// The log lines since the last call that hold the text.
uint32_t Logged(CTestLogLines* log, const std::string& text) {
    uint32_t count = 0;
    for (const std::u16string& line : log->Take())
        count += StubText(line.c_str()).find(text) != std::string::npos;
    return count;
}

Environment* Import(const CEnvWriter& writer) {
    TArray<uint8_t> body;
    writer.Write(&body);
    const std::u16string names = NameList(writer);
    return EnvImport(body.Count(), body.Ptr(), names.c_str());
}

class EnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = MapTestFakeDevice();
        ASSERT_TRUE(m_device);
    }
    void TearDown() override {
        if (m_env)
            EnvDestroy(m_env);
        EnvSetFogScale(1);
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    // Imports and binds without terrain and water.
    void Load(const CEnvWriter& writer) {
        m_env = Import(writer);
        ASSERT_NE(m_env, nullptr);
        EnvBind(m_env, RECT, nullptr, nullptr);
    }
    void Update(float x, float y, float seconds = 0.016f) {
        EnvUpdate(m_env, nullptr, seconds, {x, y, 0}, {0, 1, 0});
    }
    std::vector<std::pair<int32_t, float>> Layers(const TArray<EnvLayer>& layers) {
        std::vector<std::pair<int32_t, float>> out;
        for (const EnvLayer& layer : layers)
            out.push_back({layer.key, layer.weight});
        return out;
    }
    HGrDevice m_device = nullptr;
    Environment* m_env = nullptr;
};

}   // namespace

TEST_F(EnvTest, AMapWithoutAChunkGetsTheBuiltInDefaults) {
    m_env = EnvCreateDefault(RECT);
    Update(0, 0);
    uint8_t fog[3];
    EnvGetFogColor(m_env, fog);
    EXPECT_EQ(fog[2] << 16 | fog[1] << 8 | fog[0], 0x608080);   // red, green, blue
    EnvLighting lighting;
    EnvGetLighting(m_env, &lighting);
    EXPECT_EQ(lighting.ambientColor, 0xC8C8FFu);
    EXPECT_EQ(lighting.sunColor, 0xFFFF80u);
    EXPECT_FLOAT_EQ(lighting.sunAngle, PI / 4);
    EXPECT_FLOAT_EQ(EnvGetViewDistance(m_env), 15000);
    const EnvSettings& s = m_env->previous;
    EXPECT_EQ(s.fogStart, 5000);
    EXPECT_EQ(s.filterLevel, 1);
    EXPECT_EQ(s.filterAmount, 0);
    EXPECT_EQ(s.filterColor[0] & s.filterColor[1] & s.filterColor[2], 255);
    EXPECT_EQ(s.cloudAltitude, 1600);
    EXPECT_EQ(s.cloudTexture, nullptr);
    EXPECT_EQ(EnvGetWaterKind(m_env), 1u);
    EXPECT_EQ(EnvGetWaterFlags(m_env), 7u);
    // The sun points down the x axis, 45 degrees into the ground.
    const Vector3 sun = EnvGetSunDirection(m_env);
    EXPECT_NEAR(sun.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(sun.z, 0.70710677f, 1e-6f);
}

TEST_F(EnvTest, TheFogScaleHasAFloorAndStretchesTheViewDistance) {
    m_env = EnvCreateDefault(RECT);
    for (const auto& [scale, want, distance] :
         {std::tuple{0.05f, 0.1f, 1500.0f}, {0.5f, 0.5f, 7500.0f}, {2.0f, 2.0f, 37500.0f}}) {
        EnvSetFogScale(scale);
        EXPECT_EQ(EnvGetFogScale(), want);
        Update(0, 0);   // the blend applies it
        EXPECT_FLOAT_EQ(EnvGetViewDistance(m_env), distance) << scale;
    }
}

// Rows convert as stored; an entry's zero indices use row 0 but override nothing.
TEST_F(EnvTest, RowsConvertAndZeroIndicesOverrideNothing) {
    for (bool longRows : {true, false}) {
        CEnvWriter w(longRows);
        CTables tables(&w);
        w.AddLocal(tables.local, 100, 200, 10, 20);
        w.AddLocal({}, 0, 0, 0, 0);
        Environment* env = Import(w);
        ASSERT_NE(env, nullptr);
        ASSERT_EQ(env->envArray.Count(), 2u);
        const EnvSettings& g = env->envGlobal.settings;
        EXPECT_EQ(g.overrideMask, ENV_MASK_ALL);
        EXPECT_FLOAT_EQ(g.sunAngle, PI / 4);
        const EnvSettings& s = env->envArray[0]->settings;
        EXPECT_EQ(s.overrideMask, 0x1EFu);   // every block; bit 4 is never set
        EXPECT_EQ(s.x, 100);
        EXPECT_EQ(s.innerRadiusSq, 100);
        EXPECT_EQ(s.outerRadiusSq, 400);
        EXPECT_FLOAT_EQ(s.cloudTiling, 1);
        EXPECT_EQ(s.cloudAltitude, 3000);
        EXPECT_EQ(s.hazeEnd, -2000);
        EXPECT_FLOAT_EQ(s.skyScroll1, 40000 / 32768.0f - 1);
        EXPECT_FLOAT_EQ(s.skyHazeOffset, longRows ? 0.125f : 0);
        EXPECT_EQ(s.waterKind, 3u);
        EXPECT_EQ(s.waterFlags, 7u);                                   // bits 0..2 only
        EXPECT_FLOAT_EQ(s.windYaw, PI / 2);                            // byte 64
        EXPECT_NEAR(s.windPitch, 2 * PI * 65 / 256 - 2 * PI, 1e-5f);   // about -4.69
        EXPECT_FLOAT_EQ(s.windSpeed, 500);
        EXPECT_EQ(std::u16string(s.skyRamp), u"Ramp");
        EXPECT_EQ(std::u16string(s.extraName), u"Extra");
        EXPECT_EQ(std::u16string(g.waterTexture1), u"Water1");
        EXPECT_EQ(env->envArray[1]->settings.overrideMask, 0u);
        EXPECT_EQ(env->envArray[1]->settings.cloudAltitude, 1600);
        EnvObjectFree(env);
    }
}

// A file's chunk is never trusted: each of these fails the import and leaves nothing behind.
TEST_F(EnvTest, ABadChunkFailsTheImport) {
    struct Case {
        const char* what;
        void (*spoil)(CEnvWriter* w, CTables* t);
    };
    const Case cases[] = {
        {"version 17", [](CEnvWriter* w, CTables*) { w->SetVersion(17); }},
        {"row index",
         [](CEnvWriter* w, CTables*) {
             EnvWriterRows rows = {};
             rows.fog = 9;
             w->AddLocal(rows, 0, 0, 1, 2);
         }},
        {"water kind 4",
         [](CEnvWriter* w, CTables*) {
             EnvWriterRows rows = {};
             rows.water =
                 w->AddWater({4, 0, 0, {}, {}, {}, ENV_WRITER_NO_NAME, ENV_WRITER_NO_NAME});
             w->AddLocal(rows, 0, 0, 1, 2);
         }},
        {"name index",
         [](CEnvWriter* w, CTables*) {
             EnvWriterRows rows = {};
             rows.extraName = w->AddExtraName(77);
             w->AddLocal(rows, 0, 0, 1, 2);
         }},
        {"tag entry", [](CEnvWriter* w, CTables*) { w->AddTag(5, 3, 0); }},
        {"polygon entry",
         [](CEnvWriter* w, CTables*) {
             w->AddPolygon(4, {{0, 0}, {1, 0}});
         }},
        {"centre", [](CEnvWriter* w, CTables*) { w->AddLocal({}, NAN, 0, 1, 2); }},
        {"polygon point",
         [](CEnvWriter* w, CTables*) {
             w->AddPolygon(0, {{0, 0}, {INFINITY, 0}, {0, 1}});
         }},
        {"polygon sum",
         [](CEnvWriter* w, CTables*) {
             w->AddPolygon(0, {{3e38f, 0}, {3e38f, 1}, {0, 1}});
         }},
        {"water level",
         [](CEnvWriter* w, CTables*) {
             EnvWriterRows rows = {};
             rows.water =
                 w->AddWater({1, 7, NAN, {}, {}, {}, ENV_WRITER_NO_NAME, ENV_WRITER_NO_NAME});
             w->AddLocal(rows, 0, 0, 1, 2);
         }},
    };
    for (const Case& c : cases) {
        CEnvWriter w;
        CTables tables(&w);
        w.AddLocal({}, 0, 0, 1, 2);
        c.spoil(&w, &tables);
        EXPECT_EQ(Import(w), nullptr) << c.what;
    }
    // Cut short anywhere, or with another signature.
    CEnvWriter w;
    CTables tables(&w);
    TArray<uint8_t> body;
    w.Write(&body);
    const std::u16string names = NameList(w);
    for (uint32_t bytes = 0; bytes < body.Count(); bytes += 7)
        EXPECT_EQ(EnvImport(bytes, body.Ptr(), names.c_str()), nullptr) << bytes;
    body[0] ^= 1;
    EXPECT_EQ(EnvImport(body.Count(), body.Ptr(), names.c_str()), nullptr);
    EXPECT_EQ(EnvNameCount(u"Ramp"), 0u);
}

// Polygons are optional; a polygon's points give its entry's centre and outer radius, and one of
// no points leaves its entry the circle it was.
TEST_F(EnvTest, PolygonsPlaceTheirEntries) {
    CEnvWriter w;
    CTables tables(&w);
    const uint16_t square = w.AddLocal({}, 5, 5, 10, 20);
    const uint16_t empty = w.AddLocal({}, 7, 8, 10, 20);
    w.AddPolygon(square, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    w.AddPolygon(empty, {});
    Environment* env = Import(w);
    ASSERT_NE(env, nullptr);
    const EnvSettings& s = env->envArray[square]->settings;
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 50);
    EXPECT_EQ(s.outerRadiusSq, 5000);
    EXPECT_EQ(s.innerRadiusSq, 100);   // the fade width
    const EnvEntry& circle = *env->envArray[empty];
    EXPECT_EQ(circle.polygon.Count(), 0u);
    EXPECT_EQ(circle.settings.x, 7);
    EXPECT_EQ(circle.settings.outerRadiusSq, 400);
    EnvObjectFree(env);
}

TEST_F(EnvTest, WeightsFallLinearlyInTheSquaredDistance) {
    EnvEntry circle;
    circle.settings = g_envDefaults;
    circle.settings.innerRadiusSq = 100 * 100;
    circle.settings.outerRadiusSq = 200 * 200;
    float w = -1;
    ASSERT_TRUE(EnvEntryWeight(100, 0, circle, &w));
    EXPECT_EQ(w, 1);
    ASSERT_TRUE(EnvEntryWeight(std::sqrt(25000.0f), 0, circle, &w));
    EXPECT_NEAR(w, 0.5f, 1e-5f);
    EXPECT_FALSE(EnvEntryWeight(200.5f, 0, circle, &w));
    // A polygon: full inside its fade width, nothing outside.
    EnvEntry polygon;
    polygon.settings = g_envDefaults;
    polygon.settings.innerRadiusSq = 10 * 10;
    for (Vector2 p : {Vector2{0, 0}, Vector2{100, 0}, Vector2{100, 100}, Vector2{0, 100}})
        polygon.polygon.Add(p);
    ASSERT_TRUE(EnvEntryWeight(50, 50, polygon, &w));
    EXPECT_EQ(w, 1);
    ASSERT_TRUE(EnvEntryWeight(5, 50, polygon, &w));
    EXPECT_NEAR(w, 0.25f, 1e-5f);
    EXPECT_FALSE(EnvEntryWeight(-1, 50, polygon, &w));
}

TEST_F(EnvTest, LocalEntriesBlendIntoTheGlobalByTheirWeights) {
    CEnvWriter w;
    CTables tables(&w);
    EnvWriterRows fogOnly = {};
    fogOnly.fog = tables.local.fog;
    // Circles whose weight at the origin is 0.75 and 0.25 (inner 0, outer 2: d2 = 1 gives 0.75).
    w.AddLocal(fogOnly, 1, 0, 0, 2);   // 0: 0.75 at the origin
    w.AddLocal({}, 0, 1, 0, 2);        // 1: 0.75 at the origin, overrides nothing
    w.AddLocal(tables.local, 1000, std::sqrt(3.0f), 0, 2);   // 2: 0.25 at (1000, 0)
    const uint16_t asleep = w.AddLocal(tables.local, 3000, 0, 100, 200);
    w.AddTag(9, asleep, 1);
    Load(w);

    Update(-3000, -3000);   // far from every entry: the global settings
    EXPECT_EQ(m_env->previous.fogEnd, 15000);
    using L = std::vector<std::pair<int32_t, float>>;
    EXPECT_EQ(Layers(m_env->clouds.contributors), (L{{-1, 1.0f}}));
    EXPECT_EQ(Layers(m_env->sky.m_selectArray), (L{{-1, 1.0f}}));

    Update(0, 0);   // W = 1.5: the fog is the mean of the first's and the global
    EXPECT_FLOAT_EQ(m_env->previous.fogEnd, (5000 + 15000) / 2.0f);
    EXPECT_EQ(m_env->previous.fogColor[2], (0xA0 + 0x60 + 1) / 2);
    EXPECT_EQ(m_env->previous.sunIntensity, m_env->envGlobal.settings.sunIntensity);
    EXPECT_EQ(Layers(m_env->clouds.contributors), (L{{-1, 1.0f}}));

    Update(1000, 0);   // one entry of weight 0.25 against the global 0.75
    EXPECT_FLOAT_EQ(m_env->previous.fogEnd, 0.25f * 5000 + 0.75f * 15000);
    // The map's lighting of kind 0 is the blend's, of kind 1 the global entry's.
    EnvLighting blended, base;
    EnvGetLighting(m_env, &blended);
    EnvGetBaseLighting(m_env, &base);
    EXPECT_FLOAT_EQ(blended.sunIntensity, 0.25f * 0.5f + 0.75f * (204 / 256.0f));
    EXPECT_FLOAT_EQ(base.sunIntensity, 204 / 256.0f);
    EXPECT_EQ(base.sunColor, 0xFFFF80u);
    EXPECT_EQ(Layers(m_env->clouds.contributors), (L{{-1, 0.75f}, {2, 0.25f}}));
    // Chosen, not blended: its clouds and water are the heaviest overriding entry's, and water
    // textures it lacks come from the global entry.
    EXPECT_EQ(m_env->previous.cloudAltitude, 3000);
    EXPECT_EQ(m_env->previous.waterKind, 3u);
    EXPECT_EQ(std::u16string(m_env->previous.waterTexture1), u"Water1");

    Update(3000, 0);   // the inactive entry's centre
    EXPECT_EQ(m_env->previous.fogEnd, 15000);
    EXPECT_EQ(Layers(m_env->sky.m_selectArray), (L{{-1, 1.0f}}));
}

TEST_F(EnvTest, OnlyTheTwoHeaviestLayersAreDrawn) {
    for (const auto& [weights, first, second] :
         {std::tuple{std::vector<float>{0.1f, 0.6f, 0.3f}, 2 / 3.0f, 1 / 3.0f},
          {std::vector<float>{0.2f, 0.3f, 0.5f}, 0.625f, 0.375f}}) {
        TArray<EnvLayer> layers;
        for (uint32_t i = 0; i < weights.size(); ++i)
            EnvLayerAdd(&layers, int32_t(i), weights[i]);
        EnvLayerSelect(&layers);
        ASSERT_EQ(layers.Count(), 2u);
        EXPECT_FLOAT_EQ(layers[0].weight, first);
        EXPECT_FLOAT_EQ(layers[1].weight, second);
        EXPECT_GT(weights[uint32_t(layers[0].key)], weights[uint32_t(layers[1].key)]);
    }
}

TEST_F(EnvTest, FadesCopyEverythingButTheArea) {
    CEnvWriter w;
    CTables tables(&w);
    const uint16_t a = w.AddLocal({}, 100, 100, 10, 20);
    const uint16_t b = w.AddLocal(tables.local, 500, 500, 30, 40);
    w.AddTag(1, a, 0);
    w.AddTag(2, b, 1);
    w.AddTag(3, 0xFFFF, 0);
    Load(w);
    const EnvSettings global = m_env->envGlobal.settings;
    auto stale = [&] { return m_env->sky.stale && m_env->clouds.stale; };
    Update(0, 0);
    ASSERT_FALSE(stale());

    {
        CTestLogLines log;
        EnvFade(m_env, 1, 99, 2);
        EXPECT_EQ(Logged(&log, "EnvFade() could not find tagged environment 99"), 1u);
        EXPECT_FALSE(stale());
    }
    EnvFade(m_env, 1, 1, 2);   // to itself: nothing copied, both selections rebuilt
    EXPECT_TRUE(stale());
    EXPECT_EQ(m_env->envArray[a]->settings.cloudAltitude, 1600);

    EnvFade(m_env, 1, 2, 2);
    const EnvSettings& target = m_env->envArray[a]->settings;
    EXPECT_EQ(target.cloudAltitude, 3000);
    EXPECT_EQ(std::u16string(target.skyRamp), u"Ramp");
    EXPECT_EQ(EnvNameCount(u"Ramp"), 2u);   // held by both entries
    EXPECT_EQ(target.x, 100);               // the area and mask stay
    EXPECT_EQ(target.outerRadiusSq, 400);
    EXPECT_EQ(target.overrideMask, 0u);

    // Towards the global entry's own tag: its settings, not an entry past the array.
    EnvFade(m_env, 1, 3, 2);
    EXPECT_EQ(target.cloudAltitude, global.cloudAltitude);
    EXPECT_EQ(target.skyRamp, nullptr);
    EXPECT_EQ(EnvNameCount(u"Ramp"), 1u);
    EXPECT_EQ(target.x, 100);

    // An unknown source tag makes the global entry the target.
    EnvFade(m_env, 42, 2, 2);
    EXPECT_EQ(m_env->envGlobal.settings.cloudAltitude, 3000);
    EXPECT_EQ(m_env->envGlobal.settings.overrideMask, ENV_MASK_ALL);
}

TEST_F(EnvTest, NamesAreSharedWithoutRegardToCase) {
    const char16_t* a = EnvNameAddRef(u"Sky\\Ramp.dds");
    const char16_t* b = EnvNameAddRef(u"SKY\\ramp.DDS");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::u16string(b), u"Sky\\Ramp.dds");   // the first one's spelling
    EnvNameRelease(a);
    EXPECT_EQ(std::u16string(b), u"Sky\\Ramp.dds");
    EXPECT_EQ(EnvNameCount(u"sky\\ramp.dds"), 1u);
    EnvNameRelease(b);
    EXPECT_EQ(EnvNameCount(u"sky\\ramp.dds"), 0u);
    EXPECT_EQ(EnvNameAddRef(nullptr), nullptr);
    EXPECT_DEATH(EnvNameRelease(u"never added"), "obj");
}

TEST_F(EnvTest, AShowReplacesTheGlobalLookUntilItStops) {
    CEnvWriter w;
    CTables tables(&w);
    EnvWriterRows layered = tables.global;
    layered.sky = tables.local.sky;
    w.SetGlobal(layered, 32);
    Load(w);
    const EnvSettings before = m_env->envGlobal.settings;
    const char16_t* const textures[4] = {u"a", u"b", u"c", u"d"};
    EnvFireworksStart(m_env, textures, u"night", u"boom", 0);
    const EnvFireworks* show = m_env->fireworks;
    ASSERT_NE(show, nullptr);
    const EnvSettings& g = m_env->envGlobal.settings;
    EXPECT_EQ(g.bloom, 0.6f);
    EXPECT_EQ(g.sunSize, 0);
    EXPECT_EQ(g.fogColor[0] | g.fogColor[1] | g.fogColor[2], 0);
    EXPECT_EQ(g.skyClouds, nullptr);
    EXPECT_EQ(std::u16string(g.skyRamp), u"Ramp");
    EnvFireworksStart(m_env, textures, u"night", u"boom", 1);   // one show at a time
    EXPECT_EQ(g.bloom, 0.6f);
    EXPECT_EQ(m_env->fireworks, show);
    EnvFireworksStop(m_env);
    EXPECT_EQ(g.bloom, before.bloom);
    EXPECT_EQ(g.sunSize, before.sunSize);
    EXPECT_EQ(g.skyRamp, before.skyRamp);
    EXPECT_EQ(m_env->fireworks, nullptr);
    m_env->sky.stale = false;
    EnvFireworksStop(m_env);   // none runs: the sky alone is marked
    EXPECT_TRUE(m_env->sky.stale);
}

TEST_F(EnvTest, TheSunFollowsItsAngleAndTheCameraLightTurnsWithTheView) {
    for (const auto& [angle, x, z] : {std::tuple{0.0f, 1.0f, 0.0f}, {PI / 2, 0.0f, 1.0f}}) {
        const Vector3 sun = EnvSunDirection(angle);
        EXPECT_NEAR(sun.x, x, 1e-6f);
        EXPECT_NEAR(sun.z, z, 1e-6f);
    }
    m_env = EnvCreateDefault(RECT);
    EnvLightsSelectZone(&m_env->lights, 2);
    EnvLightsSelectZone(&m_env->lights, 0);
    EXPECT_DEATH(EnvSelectLightZone(m_env, 3), "No valid case for switch variable 'zone'");
}

// Each cloud altitude with a fade band gets one alpha texture over the terrain, five at most; a
// layer fades as the camera nears its altitude and is left out at it.
TEST_F(EnvTest, CloudLayersShareTheirCutOutsAndFadeNearTheCamera) {
    CEnvWriter w;
    CTables tables(&w);
    EnvWriterRows global = tables.global;
    global.clouds = w.AddClouds({255, 64, 2000, 0, 0, w.Name(u"Layer")});
    w.SetGlobal(global, 32);
    for (const auto& [altitude, band] : {std::pair{2000u, 64},
                                         {3000u, 64},
                                         {4000u, 64},
                                         {5000u, 64},
                                         {6000u, 64},
                                         {7000u, 64},
                                         {8000u, 0}}) {
        EnvWriterRows local = {};
        local.clouds = w.AddClouds({255, uint8_t(band), altitude, 0, 0, w.Name(u"Layer")});
        w.AddLocal(local, 5000, 5000, 10, 20);
    }
    Load(w);
    TrnTestTables();
    Terrain* terrain = TerrainCreateFlat(RECT, 0);
    ASSERT_TRUE(terrain);
    {
        CTestLogLines log;
        EnvCloudsBuildAlphaTextures(&m_env->clouds, terrain);
        // Once: the sixth altitude; 8000 has no fade band.
        EXPECT_EQ(Logged(&log, "Maps can have a maximum of 5 cloud alpha textures."), 1u);
    }
    TerrainDestroy(terrain);
    std::vector<float> altitudes;
    for (uint32_t i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i) {
        EXPECT_TRUE(m_env->clouds.alphaUsed[i] && m_env->clouds.alphaTexture[i]);
        altitudes.push_back(m_env->clouds.alphaAltitude[i]);
    }
    EXPECT_EQ(altitudes, (std::vector<float>{2000, 3000, 4000, 5000, 6000}));

    Update(0, 0);   // the global layer alone, over its cut-out
    ASSERT_TRUE(m_env->clouds.models[0]);
    EXPECT_TRUE(m_env->clouds.usesAlpha[0]);
    TArray<HHandle> models;
    EnvCloudsCollect(&m_env->clouds, {0, 0, -1750}, &models);   // 250 below: d = 0.5
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(IGrModelFromHandle(models[0])->Submodel(0).color >> 24,
              63u);   // 0.25 x 255 / 256 x 255
    models.SetCountLower(0);
    EnvCloudsCollect(&m_env->clouds, {0, 0, -2000}, &models);
    EXPECT_EQ(models.Count(), 0u);
}

// Two sky layers cross-fade through the dome's colour; the sun is the heaviest sky entry's and
// goes when the camera leaves it.
TEST_F(EnvTest, TheSkyCrossFadesItsLayersAndFollowsTheSunOfTheHeaviest) {
    CEnvWriter w;
    CTables tables(&w);
    w.AddLocal(tables.local, 0, 0, 100, 400);
    Load(w);
    Update(200, 0);   // weight 0.8 against the global entry's 0.2
    ASSERT_EQ(m_env->sky.m_selectArray.Count(), 2u);
    EXPECT_EQ(m_env->sky.m_selectArray[0].key, 0);
    EXPECT_EQ(IGrModelFromHandle(m_env->sky.dome)->Submodel(0).color, 0x33333333u);   // 255 - 204
    EXPECT_NE(m_env->sky.sun, nullptr);
    Update(3000, 3000);
    EXPECT_EQ(m_env->sky.m_selectArray.Count(), 1u);
    EXPECT_EQ(m_env->sky.sun, nullptr);
    TArray<HHandle> models;
    EnvCollectModels(m_env, {0, 0, -100}, &models);
    EXPECT_EQ(models.Count(), 1u);   // the dome alone: no cloud texture, no sun
}

// With vertex and pixel programs the sky hazes and cross-fades through named constants, and an
// overlay brings the inner dome, scaled by the blended inner scale.
TEST_F(EnvTest, WithProgramsTheSkyWorksThroughItsConstants) {
    GrDeviceSetModeMetric(m_device, 0, GR_METRIC_CAPS, 0x808000);
    GrDeviceSetMode(m_device, 0);
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), 0x808000u);
    CEnvWriter w;
    CTables tables(&w);
    EnvWriterRows local = {};
    local.sky = w.AddSky({255, w.Name(u"Ramp"), ENV_WRITER_NO_NAME, w.Name(u"Overlay"),
                          ENV_WRITER_NO_NAME, 128, 32768, 32768, 0, 64});
    w.AddLocal(local, 0, 0, 100, 400);
    Load(w);
    auto constant = [&](const char* name) {
        return IGrDeviceResolve(m_device)->m_shaderConstants[GrMaterialConstantGet(name)];
    };
    Update(3000, 3000);   // the global sky alone: no haze height
    TArray<HHandle> models;
    EnvCollectModels(m_env, {0, 0, -100}, &models);
    EXPECT_EQ(models.Count(), 1u);   // no overlay, no inner dome
    EXPECT_EQ(constant("skyHazeScale").x, 1e8f);

    Update(200, 0);   // the local sky at 0.8
    EXPECT_FLOAT_EQ(constant("skyBlendWeights0").w, 0.8f);
    EXPECT_FLOAT_EQ(constant("skyBlendWeights1").w, 0.2f);
    models.SetCountLower(0);
    EnvCollectModels(m_env, {0, 0, -100}, &models);
    ASSERT_EQ(models.Count(), 2u);
    EXPECT_EQ(models[1], m_env->sky.innerDome);
    // Blended haze height 0.8 x 0.5; offset 0.8 x 0.25.
    EXPECT_FLOAT_EQ(constant("skyHazeScale").x, 1 / (0.4f * 0.4f));
    EXPECT_FLOAT_EQ(constant("skyHazeScale").y, -0.2f);
    // Inner scale 0.8 x 255 / 256 + 0.2 x the global's 1: at most 0.95, halved, plus a half.
    uint32_t count = 0;
    const GrMatrix* inner = IGrModelFromHandle(models[1])->SubmodelTransforms(0, &count);
    ASSERT_GE(count, 1u);
    EXPECT_FLOAT_EQ(inner->m[0][0], 0.975f);
}

// The gathered array and the contributor lists keep their storage: once the sky exists, a steady
// frame asks the memory front end for nothing, gusts and a two-layer cross-fade included. The
// post-processing stand-in records its calls, which allocates; that share is measured apart.
TEST_F(EnvTest, ASteadyFrameAllocatesNothing) {
    CEnvWriter w;
    CTables tables(&w);
    EnvWriterRows gusty = tables.global;
    gusty.wind = tables.local.wind;
    w.SetGlobal(gusty, 32);
    w.AddLocal(tables.local, 0, 0, 100, 400);
    Load(w);
    Update(200, 0);
    Update(200, 0);
    auto count = [](const std::function<void()>& frame) {
        StubTakeCalls();
        uint64_t blocks;
        {
            CTestHeapCounter heap;
            for (int i = 0; i < 10; ++i)
                frame();
            blocks = heap.Count();
        }
        StubTakeCalls();
        return blocks;
    };
    const EnvSettings& b = m_env->previous;
    const uint32_t stand_in = count([&] {
        PostProcSetBloom(b.bloom, 0);
        PostProcSetBaseColor(b.filterAmount, EnvColorWord(b.filterColor, 0), b.filterLevel);
        PostProcUpdate(0.016f);
    });
    EXPECT_EQ(count([&] { Update(200, 0); }), stand_in);
    EXPECT_EQ(m_env->sky.m_selectArray.Count(), 2u);
}
