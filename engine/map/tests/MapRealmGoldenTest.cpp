// The realm's map drawn on the software device from its loading-screen camera once its ground
// has streamed in: what the frame's model list shows, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/MapVis.h"
#include "engine/map/environment/Env.h"
#include "engine/map/environment/tests/support/EnvWaterFake.h"
#include "engine/map/occluders/Occluders.h"
#include "engine/map/path/Path.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/map/zones/ZonesInt.h"
#include "engine/map/tests/MapRealmTesting.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"
#include "tools/map/MapWaterWriter.h"
#include "tools/model/ModelProps.h"
#include "tools/map/TrnGenerate.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmGate.h"
#include "tools/realm/RealmWater.h"

namespace {

constexpr Coord2u SCREEN = {1024, 768};

class MapRealmGoldenTest : public CGrSceneTest {
protected:
    MapRealmGoldenTest() : CGrSceneTest(SCREEN) {}
    void SetUp() override {
        CGrSceneTest::SetUp();
        // A window would be fitted into the desktop's work area: the whole screen is the mode's.
        GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, SCREEN.x);
        GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, SCREEN.y);
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        ASSERT_EQ(GrDeviceValidate(m_device), 1u);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT), SCREEN.y);
        MapVisInitGrids();
        TrnTestTables();
        ASSERT_NE(m_archive.Get(), nullptr);
    }
    void TearDown() override {
        MapClose();
        for (HHandle texture : m_textures)
            HandleRelease(texture);
        TestFilesRemove();
        // The map's models leave no material behind once their sets stop lingering.
        ModelMtlSetFlush();
        EXPECT_EQ(GrTestMaterialCount(), 0u);
        CGrSceneTest::TearDown();
    }

    enum class View {
        Preview,    // the map's preview camera
        LookDown,   // from there down at the ground in front of it, where the visibility boxes are
        Plateau,    // steeply down at the plateau, with the path display on
        Sky,        // from the east, under the cloud layer, west and up towards the sun
        Overlays,   // as LookDown, with two ring decals laid on the ground ahead
    };

    // The realm's map as the downloader stores it, opened, with the textures the realm serves.
    void OpenRealmMap() { ASSERT_NO_FATAL_FAILURE(MapRealmTestingOpen(&m_textures)); }

    // The realm's map from a view, compared with a golden image.
    void ExpectView(View view, const char* golden) {
        std::vector<uint32_t> pixels;
        ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels, view));
        EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                      std::filesystem::path(MAP_GOLDEN_DIR) / golden));
    }

    void DrawRealmMap(std::vector<uint32_t>* pixels, View view = View::Preview) {
        const bool lookDown = view == View::LookDown || view == View::Overlays;
        CTestLogLines log;
        ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
        // Loading reads the bloated tiles as they are: no conversion, no substitute.
        for (const std::u16string& line : log.Take())
            EXPECT_EQ(line.find(u"erain texture"), std::u16string::npos);
        Terrain* terrain = MapGetCurrent()->terrain;
        ASSERT_TRUE(terrain);

        Vector3 eye, target;
        MapGetPreviewCamera(&eye, &target);
        if (lookDown)
            target = {eye.x, eye.y + 4000, 0};
        if (view == View::Plateau) {
            ASSERT_NO_FATAL_FAILURE(ShowPlateauPaths());
            target = {kPlateau.x0 + 700, (kPlateau.y0 + kPlateau.y1) / 2,
                      MapQueryTerrainAltitude({kPlateau.x0 + 700, kPlateau.y1 + 300}, 0)};
            eye = {target.x - 600, target.y - 2600, target.z - 4200};
        }
        if (view == View::Sky) {
            eye = {9000, 2500, -1900};
            target = {0, 2500, -4600};
        }
        const Vector3 up = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 50000,
                               float(SCREEN.x) / float(SCREEN.y), GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        Vector3 direction;
        int frames = 0;
        do {
            MapUpdate(1.0f / 60, eye, target, up, &direction);
        } while ((terrain->tasks.m_taskCount || terrain->update.m_installList.Count()) &&
                 ++frames < 5000);
        ASSERT_EQ(terrain->tasks.m_taskCount, 0u);
        // The first update after a load counts everything as visible; the next one casts.
        if (lookDown)
            MapUpdate(1.0f / 60, eye, target, up, &direction);

        if (view == View::Overlays)
            LayRings({target.x, target.y - 1500});

        // As the game's view draws a frame: the water's reflection first, into its target, then
        // the frame's models.
        ModelViewSet(eye, direction);
        ModelViewPush();
        MapRenderWaterReflection(0, 0, nullptr);
        ModelViewPop();
        TArray<HHandle> models;
        uint32_t clear = 0, clearColor = 0;
        MapCollectFrameModels(0, &models, nullptr, &clear, &clearColor);
        ASSERT_GT(models.Count(), 0u);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clear ? clearColor : 0xFF608080);
        GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(m_device);
        pixels->assign(size_t(SCREEN.x) * SCREEN.y, 0xDEADDEAD);
        ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels->data()), 1u);
        GrDeviceEndFrame(m_device);
    }

    // The realm's sea with its water drawn by a technique, compared with a golden image; with
    // `shine`, the terrain's shine texture is that file (by the realm's id).
    void DrawSea(uint32_t technique, const std::string& golden, uint32_t shine = 0);

    // The generated ground's plateau (cells 144 to 160 across, rows 104 to 116 from the top) and
    // the ramp down from its northern edge.
    static constexpr RectF kPlateau = {1536, 1152, 3072, 2304};

    // The path maps the map built from its own ground when it was bloated.
    void ShowPlateauPaths() {
        ASSERT_NE(MapGetCurrent()->path, nullptr);
        MapTogglePathModel(u"unused");
    }

    // A plain ring and a pulsing one, side by side on the ground, turned against each other.
    void LayRings(const Vector2& centre) {
        constexpr uint32_t SIZE = 64;
        uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, {SIZE, SIZE}, 1, nullptr);
        auto* texels = reinterpret_cast<uint32_t*>(bits[0]);
        for (uint32_t y = 0; y < SIZE; ++y)
            for (uint32_t x = 0; x < SIZE; ++x) {
                const float dx = (float(x) + 0.5f) / SIZE - 0.5f;
                const float dy = (float(y) + 0.5f) / SIZE - 0.5f;
                const float r = std::sqrt(dx * dx + dy * dy);
                // A ring with a notch at the top of the texture, to show the turn.
                const bool ring = r > 0.32f && r < 0.46f && !(dy < 0 && std::fabs(dx) < 0.06f);
                texels[y * SIZE + x] = ring ? 0xFFFFFFFF : 0x00FFFFFF;
            }
        HHandle texture = GrTextureCreate(
            {bits, GR_FORMAT_ARGB_8888, {SIZE, SIZE}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP});
        m_textures.push_back(texture);
        const uint32_t flags[2] = {2, 3};   // tinted; the second pulses its alpha
        const uint8_t colors[2][4] = {{90, 255, 90, 255}, {255, 90, 60, 255}};
        const float turns[2] = {0.0f, 2.0f};
        for (uint32_t i = 0; i < 2; ++i) {
            HHandle ring = MapOverlayCreateCircle(500, 1, &texture, &flags[i]);
            m_textures.push_back(ring);
            MapOverlaySetColor(ring, colors[i]);
            const float rotation[2] = {std::sin(turns[i]), std::cos(turns[i])};
            MapOverlaySetPosition(ring, {centre.x + (i ? 700.0f : -700.0f), centre.y, 0, 0},
                                  rotation);
        }
    }

    CTestDefaultArchive m_archive;
    std::vector<HHandle> m_textures;
};

// Looks from over the realm's sea at its longest shore, towards the land and the sun: the eye
// above the water on the water's side of the shore, the target on the land beyond it.
void SeaCamera(Vector3* eye, Vector3* target) {
    TArray<uint8_t> body;
    TArray<float> heights;
    ASSERT_TRUE(
        TrnWriteGenerated(REALM_MAP_SEED, REALM_MAP_CELLS, REALM_MAP_CELLS, &body, &heights));
    const RectF rect = MapGetRect();
    std::vector<MapWriterShoreChain> chains = MapWriterTraceShores(
        heights.Ptr(), REALM_MAP_CELLS, REALM_MAP_CELLS, rect, REALM_MAP_WATER_Z, 3, 6);
    ASSERT_FALSE(chains.empty());
    const MapWriterShoreChain& chain = *std::max_element(
        chains.begin(), chains.end(),
        [](const auto& a, const auto& b) { return a.points.size() < b.points.size(); });
    const size_t middle = chain.points.size() / 2;
    const Vector2 p = chain.points[middle], q = chain.points[middle + 1];
    const float length = std::hypot(q.x - p.x, q.y - p.y);
    const Vector2 water = {-(q.y - p.y) / length, (q.x - p.x) / length};   // to the chain's left
    *eye = {p.x + 2500 * water.x, p.y + 2500 * water.y, REALM_MAP_WATER_Z - 900};
    *target = {p.x - 3000 * water.x, p.y - 3000 * water.y, REALM_MAP_WATER_Z - 200};
}

void MapRealmGoldenTest::DrawSea(uint32_t technique, const std::string& golden, uint32_t shine) {
    ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
    Map* current = MapGetCurrent();
    ASSERT_TRUE(current->terrain && current->water && current->shore);
    if (shine) {
        const TexMgr& tex = current->terrain->textures;
        char16_t shinePath[3];
        BuildArchiveFilePath(shine, shinePath);
        TexMgrSetShiny(current->terrain, shinePath, tex.shinyStrength, tex.shinyScale,
                       tex.shinyNScale, tex.shinyHeight);
        ASSERT_TRUE(tex.shinyTexture);
    }

    Vector3 eye, target;
    ASSERT_NO_FATAL_FAILURE(SeaCamera(&eye, &target));
    const Vector3 up = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 40000, float(SCREEN.x) / float(SCREEN.y),
                           GR_PERSPECTIVE_VERTICAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    WaterSettings water = {};
    water.waterLevel = -REALM_MAP_WATER_Z;
    water.radius = 33941;
    // Still water (the waves and scrolls run on process-wide clocks), asking for technique 3.
    const float params[9] = {0, 1, 1, 0, 1, 0, 1, 0, 1};
    std::copy(params, params + 9, water.waterParams);
    water.wind[0] = 1;
    const uint8_t absorption[4] = {0x60, 0x50, 0x20, 0xC0}, pattern[4] = {0xC0, 0x90, 0x30, 0x90};
    std::copy(absorption, absorption + 4, water.waterColor1);
    std::copy(pattern, pattern + 4, water.waterColor2);
    // The environment names the pattern: the realm's first noise texture, tinted blue.
    char16_t patternPath[3];
    BuildArchiveFilePath(RealmWaterNoiseFileIds()[0], patternPath);
    WaterSetTexture1(current->water, patternPath);
    const uint8_t sunlight[3] = {0xC0, 0xF0, 0xFF};
    const Vector3 sun = {0.70710677f, 0, 0.70710677f};
    Vector3 direction;
    uint32_t reflection = 0;
    int frames = 0;
    do {
        MapUpdate(1.0f / 60, eye, target, up, &direction);
        WaterUpdate(current->water, 1.0f / 60, target, sun, sunlight, water, &reflection);
        GrDeviceEndFrame(m_device);
    } while (
        (current->terrain->tasks.m_taskCount || current->terrain->update.m_installList.Count()) &&
        ++frames < 5000);
    for (int settle = 0; settle < 30; ++settle) {   // the textures' loads
        MapUpdate(1.0f / 60, eye, target, up, &direction);
        WaterUpdate(current->water, 1.0f / 60, target, sun, sunlight, water, &reflection);
        GrDeviceEndFrame(m_device);
    }
    EXPECT_EQ(WaterGetTechnique(current->water), technique);
    EXPECT_EQ(reflection, 1u);
    EXPECT_FLOAT_EQ(WaterGetZ(current->water), REALM_MAP_WATER_Z);

    // The sea lies above all the ground the environment's default level knows of: the test
    // says the reflection is visible and wanted, as the blend will.
    TArray<HHandle> models;
    uint32_t clear = 0, clearColor = 0;
    const uint32_t level = MapGetPref(MAP_PREF_REFLECTIONS);
    {
        const CEnvWaterFake wanted(1, 7);
        MapSetPref(MAP_PREF_REFLECTIONS, 3);
        current->renderFlags |= MAP_RENDER_REFLECTION_VISIBLE;
        MapVisFillVisible();   // and every chunk seen in the mirror
        MapRenderWaterReflection(0, 0, nullptr);
        ModelViewSet(eye, direction);
        MapCollectFrameModels(0, &models, nullptr, &clear, &clearColor);
    }
    MapSetPref(MAP_PREF_REFLECTIONS, level);
    TestFilesRemove();
    ASSERT_GT(models.Count(), 0u);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clearColor);
    GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
    GrDeviceFlush(m_device);
    std::vector<uint32_t> pixels(size_t(SCREEN.x) * SCREEN.y, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels.data()), 1u);
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / golden));
}

}   // namespace

// Over the realm's sea: the water reflects the land through its material file on the software
// device, and the surf rolls along the shore. The environment's blend hands the water its
// settings every frame; here the test does.
TEST_F(MapRealmGoldenTest, TheRealmSeaReflectsTheLandWithSurfAlongTheShore) {
    DrawSea(3, "realm-sea.png");
}

// At the highest texture quality the wet sand's reflection is bent by the shine texture, read as
// a map of normals: here the realm's first water noise texture, tiled every 512 units.
TEST_F(MapRealmGoldenTest, TheRealmShoreShinesThroughTheShineTexture) {
    const uint32_t quality = MapGetPref(MAP_PREF_TEX_QUALITY);
    MapSetPref(MAP_PREF_TEX_QUALITY, 3);
    DrawSea(3, "realm-sea-shine-mapped.png", RealmWaterNoiseFileIds()[0]);
    MapSetPref(MAP_PREF_TEX_QUALITY, quality);
}

// Without programs the water falls back to the crossed waves bumping the reflection in the
// texture stages.
TEST_F(MapRealmGoldenTest, TheRealmSeaWithoutProgramsFallsBack) {
    GrDeviceDisableCaps(m_device, 0x808000);
    DrawSea(2, "realm-sea-fallback.png");
}

TEST_F(MapRealmGoldenTest, TheRealmMapFromItsPreviewCamera) {
    ExpectView(View::Preview, "realm-map.png");
}

// The frame's models are lent: collecting them frame after frame holds no more handles (the
// items' models of the zones are held until their next frame, as the props' are).
TEST_F(MapRealmGoldenTest, CollectingFrameAfterFrameHoldsNoMoreHandles) {
    std::vector<uint32_t> pixels;
    ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels));
    TArray<HHandle> models;
    MapCollectFrameModels(0, &models, nullptr, nullptr, nullptr);
    const uint32_t count = models.Count();
    const uint32_t handles = HandleGetAllocCount();
    for (int frame = 0; frame < 3; ++frame) {
        models.SetCount(0);
        MapCollectFrameModels(0, &models, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(models.Count(), count);
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

// With the visibility display: the boxes of the blocks around the camera in the world, and the
// map of what the rays reach in the screen's upper left quarter.
TEST_F(MapRealmGoldenTest, TheRealmMapWithItsVisibilityShown) {
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 1);
    ExpectView(View::LookDown, "realm-map-visibility.png");
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 0);
}

// Two rings on the ground ahead of the camera, each following the slope beneath it: a green one
// and a red one at three quarters of its alpha (its pulse at time 0), turned by two radians.
TEST_F(MapRealmGoldenTest, OverlaysLieOnTheRealmGround) {
    ExpectView(View::Overlays, "realm-overlays.png");
}

// The realm's map carries the writer's cube samples (the first one handed out) and the four
// walls of the hut beside the first start point.
TEST_F(MapRealmGoldenTest, TheRealmMapHasCubeSamplesAndTheHutsWalls) {
    ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
    HHandle cube = MapGetCubeTexture(1);
    EXPECT_NE(cube, nullptr);
    HandleReleaseSafe(cube);
    const MapStartPoint* start = MapGetStartPoint(0, 0);
    ASSERT_TRUE(start);
    TArray<Vector3> points;
    uint32_t count = 0;
    OccludersQuery(MapGetCurrent()->occluders, {start->x, start->y, 0}, &points, &count);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(points.Count(), 16u);
}

// The realm's ground carries a shine record: the sand shines up to 60 units above the sea, with
// no shine texture of its own.
TEST_F(MapRealmGoldenTest, TheRealmsWetSandShinesALittleAboveTheSea) {
    ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
    const TexMgr& tex = MapGetCurrent()->terrain->textures;
    EXPECT_EQ(tex.shinyHeight, 60 - REALM_MAP_WATER_Z);
    EXPECT_GT(tex.shinyStrength, 0.0f);
    EXPECT_EQ(tex.shinyName.Count(), 0u);
}

// From the east end of the ridge, under the cloud layer, looking west and up: the sky's ramp and
// clouds, the sun about 40 degrees up, the cloud layer overhead and the fogged hills.
TEST_F(MapRealmGoldenTest, TheRealmSkyTowardsTheSun) {
    ExpectView(View::Sky, "realm-sky.png");
}

// The same on a device without vertex and pixel programs: the dome's multi-texture forms, with
// no haze of its own at the horizon.
TEST_F(MapRealmGoldenTest, TheRealmSkyWithoutPrograms) {
    GrDeviceDisableCaps(m_device, 0x808000);
    ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & 0x808000, 0u);
    ExpectView(View::Sky, "realm-sky-fixed.png");
}

// The path display over the plateau: bands along the cliffs on both the ground's side and the
// top's, open where the ramp runs down.
TEST_F(MapRealmGoldenTest, ThePathDisplayAroundThePlateau) {
    ExpectView(View::Plateau, "realm-map-paths.png");
}

// A device without pixel programs: the terrain falls back to its texture layers, the light map
// taking the ground towards the light colour.
TEST_F(MapRealmGoldenTest, TheRealmMapOnADeviceWithoutPrograms) {
    GrDeviceDisableCaps(m_device, 0x808000);
    ExpectView(View::Preview, "realm-map-fallback.png");
}

namespace {

// The realm's meadow from its northern edge: the ground cover's clusters on the program path,
// lit by the terrain's light map, and swaying: a wind step moves the items.
class MapRealmMeadowTest : public MapRealmGoldenTest {
protected:
    std::vector<uint32_t> Draw(float seconds) {
        Vector3 direction;
        MapUpdate(1.0f / 60, m_eye, m_target, {0, 0, -1}, &direction);
        ModelViewSet(m_eye, direction);
        TArray<HHandle> models;
        uint32_t clear = 0, clearColor = 0;
        MapCollectFrameModels(seconds, &models, nullptr, &clear, &clearColor);
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, clear ? clearColor : 0xFF608080);
        GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(m_device);
        std::vector<uint32_t> pixels(size_t(SCREEN.x) * SCREEN.y, 0xDEADDEAD);
        EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels.data()), 1u);
        GrDeviceEndFrame(m_device);
        return pixels;
    }
    // The camera from eye to target, held until the ground around it has streamed in.
    void Settle(const Vector3& eye, const Vector3& target) {
        m_eye = eye;
        m_target = target;
        Terrain* terrain = MapGetCurrent()->terrain;
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 50000,
                               float(SCREEN.x) / float(SCREEN.y), GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, {0, 0, -1});
        Vector3 direction;
        int frames = 0;
        do {
            MapUpdate(1.0f / 60, m_eye, m_target, {0, 0, -1}, &direction);
        } while ((terrain->tasks.m_taskCount || terrain->update.m_installList.Count()) &&
                 ++frames < 5000);
    }
    Vector3 m_eye, m_target;
};

TEST_F(MapRealmMeadowTest, GroundCoverSwaysInTheWind) {
    ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
    Vector3 target = {REALM_MAP_ZONE_MEADOW.x, REALM_MAP_ZONE_MEADOW.y, 0};
    target.z = MapQueryTerrainAltitude({target.x, target.y}, 0);
    Settle({target.x - 400, target.y + 1100, target.z - 500}, target);
    const std::vector<uint32_t> still = Draw(0);
    const Zones* zones = MapGetCurrent()->zones;
    ASSERT_GT(zones->map.normalClusters.Count(), 0u);
    for (const IZones::Cluster* cluster : zones->map.normalClusters)
        EXPECT_EQ(cluster->flags, IZones::CLUSTER_FLAG_LIGHT | IZones::CLUSTER_FLAG_MULTITEXTURED);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(still.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / "realm-meadow.png"));
    // Half a turn of the wind's phase sways every item the other way.
    const float wind = EnvGetWindFactor(MapGetCurrent()->environment);
    ASSERT_GT(wind, 0.0f);
    const std::vector<uint32_t> swayed = Draw(3.1415927f / wind);
    size_t moved = 0;
    for (size_t i = 0; i < still.size(); ++i)
        moved += still[i] != swayed[i];
    EXPECT_GT(moved, still.size() / 100);
}

// The gate south of the start points from beside it, solid in its wood's colour in the map's light.
// It stands closed until its open animation, played once as the server asks, lifts the door.
TEST_F(MapRealmMeadowTest, TheGateLiftsItsDoorWhenItOpens) {
    ASSERT_NO_FATAL_FAILURE(OpenRealmMap());
    Vector3 target = {REALM_GATE_X, REALM_GATE_Y, 0};
    target.z = MapQueryTerrainAltitude({target.x, target.y}, 0) - 120;
    Settle({target.x + 700, target.y - 350, target.z - 250}, target);
    const std::vector<uint32_t> closed = Draw(0);
    MapPropPlaySequence(REALM_GATE_PROP, MODEL_PROPS_GATE_OPEN, MODEL_PLAY_ONCE);
    std::vector<uint32_t> open;
    for (int step = 0; step < 15; ++step)
        open = Draw(0.1f);
    size_t changed = 0;
    for (size_t i = 0; i < open.size(); ++i)
        changed += open[i] != closed[i];
    EXPECT_GT(changed, open.size() / 100) << "the door did not move";
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(open.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / "realm-gate.png"));
}

}   // namespace
