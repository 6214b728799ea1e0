// The realm's map drawn on the software device from its loading-screen camera once its ground
// has streamed in: what the frame's model list shows, read back as pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/map/MapInt.h"
#include "engine/map/path/Path.h"
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/model/Model.h"
#include "tools/map/PathWriter.h"
#include "tools/realm/Realm.h"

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
        CGrSceneTest::TearDown();
    }

    enum class View {
        Preview,    // the map's preview camera
        LookDown,   // from there down at the ground in front of it, where the visibility boxes are
        Plateau,    // steeply down at the plateau, with the path display on
    };

    // The realm's map once its ground has streamed in, drawn and read back.
    void DrawRealmMap(std::vector<uint32_t>* pixels, View view = View::Preview) {
        const bool lookDown = view == View::LookDown;
        const std::vector<uint8_t>& map = RealmMapContent();
        ASSERT_EQ(MapBloatDownloaded(REALM_MAP_FILE_ID, uint32_t(map.size()), map.data(), nullptr,
                                     nullptr, 0),
                  1);
        // The tiles as the downloader stores them: bloated once by its hook.
        for (uint32_t fileId : RealmMapTileFileIds()) {
            std::vector<uint8_t> tile = RealmMapTileContent(fileId);
            TArray<uint8_t> bloated;
            ASSERT_EQ(MapBloatTerrainTexture(uint32_t(tile.size()), tile.data(), &bloated), 1);
            ASSERT_GT(bloated.Count(), tile.size());
            HFile file = FileOpenId(fileId, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            ASSERT_TRUE(FileWrite(file, bloated.Ptr(), bloated.Count()));
            HandleRelease(file);
        }
        char16_t path[3];
        BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
        CTestLogLines log;
        ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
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
        const Vector3 up = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 40000,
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

        ModelViewSet(eye, direction);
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

    // The generated ground's plateau (cells 144 to 160 across, rows 104 to 116 from the top) and
    // the ramp down from its northern edge, 4 cells wide from cell 150.
    static constexpr RectF kPlateau = {1536, 1152, 3072, 2304};
    static constexpr float kRampX0 = 2112, kRampX1 = 2496;

    // Path maps laid out by hand until the realm's map carries its own: the ground around the
    // plateau (its walls the cliffs, open at the ramp's mouth) and the plateau's top with the ramp.
    void ShowPlateauPaths() {
        namespace pw = pathwriter;
        const float x0 = kPlateau.x0, x1 = kPlateau.x1, y0 = kPlateau.y0, y1 = kPlateau.y1;
        const float margin = 1500, rampTop = y1 + 800;
        auto trapezoid = [](float left, float right, float low, float high) {
            return pw::Rectangle(left, low, right, high);
        };
        // 0 below, 1 and 2 beside the plateau, 3 and 4 beside the ramp, 5 above.
        pw::Map ground;
        ground.trapezoids = {trapezoid(x0 - margin, x1 + margin, y0 - margin, y0),
                             trapezoid(x0 - margin, x0, y0, y1),
                             trapezoid(x1, x1 + margin, y0, y1),
                             trapezoid(x0 - margin, kRampX0, y1, rampTop),
                             trapezoid(kRampX1, x1 + margin, y1, rampTop),
                             trapezoid(x0 - margin, x1 + margin, rampTop, rampTop + margin)};
        auto link = [&](uint32_t low, uint32_t high, uint32_t slotLow, uint32_t slotHigh) {
            ground.trapezoids[low].above[slotLow] = high;
            ground.trapezoids[high].below[slotHigh] = low;
        };
        link(0, 1, 0, 0);
        link(0, 2, 1, 0);
        link(1, 3, 0, 0);
        link(2, 4, 0, 0);
        link(3, 5, 0, 0);
        link(4, 5, 0, 1);
        ground.sinks = {0};
        // The plateau's top and the ramp, walled all round (the foot too: they are two maps).
        pw::Map top;
        top.trapezoids = {trapezoid(x0, x1, y0, y1), trapezoid(kRampX0, kRampX1, y1, rampTop)};
        top.trapezoids[0].above[0] = 1;
        top.trapezoids[1].below[0] = 0;
        top.sinks = {0};
        pw::Bloated data;
        data.maps = {ground, top};
        data.props = {0, 1};
        const std::vector<uint8_t> bytes = pw::WriteBloated(data);
        Map* map = MapGetCurrent();
        const uint32_t guid[4] = {};
        PathState* path = PathLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_NE(path, nullptr);
        PathDestroy(map->path);
        map->path = path;
        MapTogglePathModel(u"unused");
    }

    CTestDefaultArchive m_archive;
};

}   // namespace

TEST_F(MapRealmGoldenTest, TheRealmMapFromItsPreviewCamera) {
    std::vector<uint32_t> pixels;
    ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels));
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / "realm-map.png"));
}

// With the visibility display: the boxes of the blocks around the camera in the world, and the
// map of what the rays reach in the screen's upper left quarter.
TEST_F(MapRealmGoldenTest, TheRealmMapWithItsVisibilityShown) {
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 1);
    std::vector<uint32_t> pixels;
    DrawRealmMap(&pixels, View::LookDown);
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                          std::filesystem::path(MAP_GOLDEN_DIR) / "realm-map-visibility.png"));
}

// The path display over the plateau: bands along the cliffs on both the ground's side and the
// top's, open where the ramp runs down.
TEST_F(MapRealmGoldenTest, ThePathDisplayAroundThePlateau) {
    std::vector<uint32_t> pixels;
    ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels, View::Plateau));
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / "realm-map-paths.png"));
}

// A device without pixel programs: the terrain falls back to its texture layers, the light map
// taking the ground towards the light colour.
TEST_F(MapRealmGoldenTest, TheRealmMapOnADeviceWithoutPrograms) {
    GrDeviceDisableCaps(m_device, 0x808000);
    std::vector<uint32_t> pixels;
    ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels));
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                          std::filesystem::path(MAP_GOLDEN_DIR) / "realm-map-fallback.png"));
}
