/*
 * Pins the water module down with exact numbers. The first tests call the texture, mesh, size and
 * chunk code directly and need no device. The later ones run on a fixture that installs a fake
 * driver, creates a device on it and sets its metrics, so that each test decides what the hardware
 * can do. Data then takes one path: settings go into an update, and the test reads back the
 * technique, the textures, the reflection size and the collected models. Several tests also read
 * the water object's fields, because the public calls do not expose them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/water/WaterInt.h"

namespace {

TEST(WaterTextures, GeneratedTexelsFollowTheirCurves) {
    // Column over width runs from 0 toward 1 and the value falls as 255 / (1 + column / width)^8.
    // The last column gives 255 / 1.996^8, about 1.01, so the ramp ends at 1 and not at 0.
    EXPECT_EQ(WaterFresnelTexel(0, 256), 255);
    EXPECT_EQ(WaterFresnelTexel(255, 256), 1);
    EXPECT_EQ(WaterFresnelTexel(0, 1), 255);
    // 1.5^8 is about 25.63 and 255 / 25.63 about 9.95, so the texel must be 9: the value is
    // floored, not rounded.
    EXPECT_EQ(WaterFresnelTexel(128, 256), uint8_t(std::floor(255 / std::pow(1.5, 8))));

    EXPECT_EQ(WaterSpecularTexel(128, 128, 256, 256), 255);
    // u and v are both -0.5 here, which puts the corner at a radius of about 0.707.
    EXPECT_EQ(WaterSpecularTexel(0, 0, 256, 256), 0);   // corner: past the rim
    EXPECT_EQ(WaterSpecularTexel(255, 255, 256, 256), 0);
    // r = 0.6 exactly (u = 11 / 10 - 0.5).
    EXPECT_EQ(WaterSpecularTexel(11, 5, 10, 10), 0);

    // Both extremes start at 0 and are taken over du and dv together, so one pair of bounds covers
    // both channels.
    int minimum = 0, maximum = 0;
    for (uint32_t j = 0; j < 256; ++j)
        for (uint32_t k = 0; k < 256; ++k) {
            int8_t t[2];
            WaterPerturbationTexel(k, j, 256, 256, 1, t);
            minimum = std::min({minimum, int(t[0]), int(t[1])});
            maximum = std::max({maximum, int(t[0]), int(t[1])});
        }
    EXPECT_GE(minimum, -112);
    EXPECT_LE(maximum, 112);
    // A generator that returned only zeros would satisfy the two bounds above; this one demands
    // real waves.
    EXPECT_GT(maximum, 60);
    int8_t centre[2];
    WaterPerturbationTexel(128, 128, 256, 256, 0.75f, centre);
    EXPECT_EQ(centre[0], 84);   // every cosine 1 at u = v = 0: 0.75 x 112
    EXPECT_EQ(centre[1], 0);
}

// The disc is a centre vertex and 16 rings of 24, so 1 + 16 x 24 = 385 vertices. The centre fan
// has 24 triangles (72 indices) and the 15 bands between rings have 23 quads each (15 x 23 x 6 =
// 2070), together 2142 indices.
TEST(WaterMesh, DiscHasQuadraticRingsAndClosedFans) {
    std::vector<float> v(WATER_DISC_VERTICES * 6);
    std::vector<uint16_t> i(WATER_DISC_INDICES);
    WaterBuildDisc(1000, v.data(), i.data());
    EXPECT_EQ(WATER_DISC_VERTICES, 385u);
    EXPECT_EQ(WATER_DISC_INDICES, 2142u);
    // A vertex is six floats, so vertex n starts at n * 6 with its x and y.
    auto radius = [&](uint32_t n) { return std::hypot(v[n * 6], v[n * 6 + 1]); };
    EXPECT_FLOAT_EQ(radius(0), 0);
    for (uint32_t d = 0; d < 24; ++d)
        EXPECT_FLOAT_EQ(radius(1 + d), 0);   // ring 0 lies at the centre
    EXPECT_NEAR(radius(1 + 24 * 15), 1000, 1e-3);
    // Ring r lies at radius x (r / 15)^2, so ring 5 of a 1000 unit disc is at 1000 / 9.
    EXPECT_NEAR(radius(1 + 24 * 5), 1000.0 / 9, 1e-3);
    // The first and the last vertex of a ring coincide.
    EXPECT_NEAR(v[(1 + 24 * 15) * 6], v[(24 + 24 * 15) * 6], 1e-2);
    EXPECT_NEAR(v[(1 + 24 * 15) * 6 + 1], v[(24 + 24 * 15) * 6 + 1], 1e-2);
    for (uint32_t n = 0; n < WATER_DISC_VERTICES; ++n) {
        EXPECT_EQ(v[n * 6 + 2], 0);
        // The normal is -z, which is up: a water level of 100 is reported as z = -100.
        EXPECT_EQ(v[n * 6 + 5], -1);
    }
    for (uint16_t index : i)
        ASSERT_LT(index, WATER_DISC_VERTICES);
    EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 3), (std::vector<uint16_t>{0, 2, 1}));
    // The fan's last triangle closes from vertex 24 back to vertex 1; the first band's triangle
    // follows at index 72 and joins ring 0 to vertex 26, the second vertex of ring 1.
    EXPECT_EQ(std::vector<uint16_t>(i.begin() + 69, i.begin() + 75),
              (std::vector<uint16_t>{0, 1, 24, 1, 2, 26}));
    EXPECT_EQ(std::vector<uint16_t>(i.end() - 3, i.end()), (std::vector<uint16_t>{359, 384, 383}));
}

TEST(WaterReflection, TargetSizeFollowsQualityAndScreen) {
    struct Case {
        uint32_t quality, w, h, expectW, expectH;
    };
    // Expected sides are powers of two no larger than the screen's. Quality 0 halves what quality
    // 1 gives: 1024 x 512 becomes 512 x 256 for the same 1920 x 1080.
    const Case cases[] = {
        {1, 1920, 1080, 1024, 512}, {0, 1920, 1080, 512, 256}, {1, 1024, 768, 1024, 512},
        {0, 800, 600, 256, 256},    {1, 300, 2000, 256, 256},  {1, 4096, 64, 512, 64},
        {1, 1, 600, 0, 0},          {0, 3, 3, 1, 1},
    };
    for (const Case& c : cases) {
        // The sizes start at 7 so that the 0 x 0 case proves that both outputs are written.
        uint32_t w = 7, h = 7;
        WaterReflectionSize(c.quality, c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.expectW) << c.quality << " " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.quality << " " << c.w << "x" << c.h;
    }
}

TEST(WaterChunk, QualityAndNoiseNamesFromTheBody) {
    struct Case {
        std::vector<uint8_t> body;
        uint32_t quality;
    };
    // A body is a four-byte version, low byte first, and then the quality byte. A quality byte of
    // 7 still reads back as 1, and the byte after it changes nothing.
    const Case cases[] = {
        {{}, 1},
        {{1, 0, 0, 0, 1}, 1},
        {{1, 0, 0, 0, 0}, 0},
        {{1, 0, 0, 0, 7, 9}, 1},
        {{2, 0, 0, 0, 1}, 0},   // another version
        {{1, 0, 0, 0}, 0},      // too short
    };
    for (const Case& c : cases) {
        Water* water = WaterLoad(uint32_t(c.body.size()), c.body.data(), nullptr);
        EXPECT_EQ(WaterGetReflectQuality(water), c.quality) << c.body.size();
        WaterDestroy(water);
    }
    // Two names where 32 belong: the rest keep the default noise.
    const char16_t names[] = u"a.dds\0b.dds\0";
    // The literal's own terminator follows the written one after the second name and forms the
    // empty name that ends the list.
    Water* water = WaterLoad(0, nullptr, names);
    EXPECT_EQ(water->noiseNames[0], u"a.dds");
    EXPECT_EQ(water->noiseNames[1], u"b.dds");
    for (uint32_t layer = 2; layer < WATER_NOISE_LAYERS; ++layer)
        EXPECT_TRUE(water->noiseNames[layer].empty());
    WaterDestroy(water);
    WaterDestroy(nullptr);
}

// Gives each test a fresh fake driver and a windowed device with 1920 x 1080, 128 MB of video
// memory and the capability bits for all five techniques; a test lowers what it wants to miss.
class WaterDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        GrFakeDdiInstall();
        GrTestResetTransforms();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        SetMetric(GR_METRIC_WIDTH, 1920);
        SetMetric(GR_METRIC_HEIGHT, 1080);
        SetMetric(GR_METRIC_VIDEO_MEMORY, 0x8000000);
        SetMetric(GR_METRIC_CAPS, 0x80000 | 0x8000 | 0x800000);
    }
    void TearDown() override {
        // The device is released while the fake driver is still installed, the reverse of the
        // order in SetUp.
        HandleRelease(m_device);
        GrFakeDdiRemove();
    }
    // Sets a metric through the driver's callback and reads it back through the device, so a test
    // cannot go on unnoticed with a value that never arrived.
    void SetMetric(uint32_t metric, uint32_t value) {
        GrFakeDdiCallbacks().DdiCbSetMetric(GrDeviceGetCurrentId(), GR_MODE_WINDOWED, metric, value,
                                            0);
        ASSERT_EQ(GrDeviceGetMetric(m_device, metric), value);
    }
    // With these values every technique wish (parameters 2, 6 and 7) is zero, so a capable device
    // chooses technique 1. Both colours are partly transparent, which keeps the surface and its
    // reflection wanted.
    static WaterSettings Settings() {
        WaterSettings s = {};
        s.waterLevel = 100;
        s.radius = 33941;
        s.waterParams[1] = 1;
        s.waterParams[4] = 1;
        s.wind[0] = 1;
        const uint8_t c1[4] = {0x40, 0x30, 0x20, 0x80}, c2[4] = {0x10, 0x20, 0x30, 0x40};
        memcpy(s.waterColor1, c1, 4);
        memcpy(s.waterColor2, c2, 4);
        return s;
    }
    static uint32_t Update(Water* water, const WaterSettings& s) {
        const uint8_t light[3] = {255, 255, 255};
        // Neither 0 nor 1, so an update that left the output alone would be noticed.
        uint32_t wanted = 7;
        WaterUpdate(water, 0.016f, {0, 0, 0}, {0, 0, 1}, light, s, &wanted);
        return wanted;
    }
    HGrDevice m_device = nullptr;
};

TEST_F(WaterDeviceTest, TechniqueFollowsWishAndCapabilities) {
    struct Case {
        uint32_t caps;
        float param2, param6, param7;
        uint32_t technique;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0},                             // no capabilities: pattern only
        {0x80000, 0, 0, 0, 1},                       // noise layers
        {0x80000, 1, 0, 0, 2},                       // crossed waves
        {0x80000, 1, 1, 1, 2},                       // no programs: the best below
        {0x80000 | 0x8000, 1, 1, 1, 2},              // pixel programs without vertex programs
        {0x80000 | 0x8000 | 0x800000, 1, 1, 0, 3},   // the material file
        {0x80000 | 0x8000 | 0x800000, 1, 1, 1, 4},   // and the sun's highlight
    };
    for (const Case& c : cases) {
        SetMetric(GR_METRIC_CAPS, c.caps);
        WaterSettings s = Settings();
        s.waterParams[2] = c.param2;
        s.waterParams[6] = c.param6;
        s.waterParams[7] = c.param7;
        // Each case gets a new water, because a water remembers its technique and which ones were
        // refused.
        Water* water = WaterLoad(0, nullptr, nullptr);
        EXPECT_EQ(WaterGetTechnique(water), WATER_TECHNIQUE_UNCHOSEN);
        const uint32_t reflection = Update(water, s);
        EXPECT_EQ(WaterGetTechnique(water), c.technique) << c.caps;
        EXPECT_EQ(reflection, c.technique ? 1u : 0u) << c.caps;
        uint32_t w, h;
        WaterGetReflectionSize(water, &w, &h);
        EXPECT_EQ(w, c.technique ? 1024u : 0u);
        EXPECT_EQ(h, c.technique ? 512u : 0u);
        // Layer 5 stands for all 32 noise layers. Each texture must exist exactly for the
        // techniques tested here, so nothing unused is created.
        EXPECT_EQ(water->textureNoise[5] != nullptr, c.technique == 1);
        EXPECT_EQ(water->texturePerturbation != nullptr, c.technique >= 2);
        EXPECT_EQ(water->textureFresnel != nullptr, c.technique >= 3);
        EXPECT_EQ(water->textureSpecular != nullptr, c.technique == 4);
        WaterDestroy(water);
    }
}

// A device that refuses every material leaves the pattern only, and is not asked again.
TEST_F(WaterDeviceTest, RefusedMaterialsFallBackToThePattern) {
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_FAILED);
    WaterSettings s = Settings();
    s.waterParams[2] = s.waterParams[6] = s.waterParams[7] = 1;
    Water* water = WaterLoad(0, nullptr, nullptr);
    EXPECT_EQ(Update(water, s), 0u);
    EXPECT_EQ(WaterGetTechnique(water), 0u);
    for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
        EXPECT_EQ(water->allowed[t], 0u) << t;
    EXPECT_TRUE(water->model);
    // The driver accepts programs again, yet the same model must survive the next update: a
    // refusal is remembered in the water.
    GrFakeDdiFailOpcode(DDI_CMD_VALIDATE_PROGRAM, DDI_OK);
    const HHandle model = water->model;
    Update(water, s);
    EXPECT_EQ(water->model, model);
    WaterDestroy(water);
}

TEST_F(WaterDeviceTest, ColoursDecideVisibilityAndReflection) {
    Water* water = WaterLoad(0, nullptr, nullptr);
    WaterSettings s = Settings();
    TArray<HHandle> models;
    EXPECT_EQ(Update(water, s), 1u);
    // Amplitude, parameter 0, is zero here, so z is just the negated level.
    EXPECT_FLOAT_EQ(WaterGetZ(water), 2 * 0 - 100 + 0.0f);   // no amplitude: the level only
    WaterCollectModels(water, &models);
    EXPECT_EQ(models.Count(), 1u);

    s.waterColor2[3] = 255;   // opaque pattern: nothing to see of a reflection
    EXPECT_EQ(Update(water, s), 0u);
    s.waterColor1[3] = 0;
    s.waterColor2[3] = 0;
    EXPECT_EQ(Update(water, s), 0u);
    // Emptied first, so a count of 0 shows that the invisible disc added nothing.
    models.SetCount(0);
    WaterCollectModels(water, &models);
    EXPECT_EQ(models.Count(), 0u);

    // Absorption alpha is kept off both ends.
    s.waterColor2[3] = 0x40;
    s.waterColor1[3] = 255;
    Update(water, s);
    EXPECT_EQ(water->colour1 >> 24, 254u);
    s.waterColor1[3] = 0;
    Update(water, s);
    EXPECT_EQ(water->colour1 >> 24, 1u);
    WaterDestroy(water);
}

TEST_F(WaterDeviceTest, LowVideoMemoryLowersQualityForGood) {
    // One byte below 64 MB.
    SetMetric(GR_METRIC_VIDEO_MEMORY, 0x3FFFFFF);
    Water* water = WaterLoad(0, nullptr, nullptr);
    Update(water, Settings());
    uint32_t w, h;
    WaterGetReflectionSize(water, &w, &h);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 256u);
    // The stored quality itself has dropped from the 1 that an empty body asks for, not just the
    // target's size.
    EXPECT_EQ(WaterGetReflectQuality(water), 0u);
    WaterDestroy(water);
}

TEST_F(WaterDeviceTest, RadiusOrNameChangeRebuilds) {
    Water* water = WaterLoad(0, nullptr, nullptr);
    WaterSettings s = Settings();
    Update(water, s);
    EXPECT_FLOAT_EQ(water->radius, 33941);
    EXPECT_EQ(WaterGetTechnique(water), 1u);
    WaterSetTexture1(water, u"pattern.dds");
    // The name change drops technique and model at once; the next update builds them again.
    EXPECT_EQ(WaterGetTechnique(water), WATER_TECHNIQUE_UNCHOSEN);
    EXPECT_FALSE(water->model);
    Update(water, s);
    EXPECT_TRUE(water->model);
    s.radius = 1000;
    Update(water, s);
    EXPECT_FLOAT_EQ(water->radius, 1000);
    EXPECT_TRUE(water->model);
    WaterDestroy(water);
}

}   // namespace
