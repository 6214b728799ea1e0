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
#include "engine/map/terrain/TrnInt.h"
#include "engine/map/terrain/tests/TrnTestSupport.h"
#include "engine/model/Model.h"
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

    // The realm's map once its ground has streamed in, drawn and read back: from its preview
    // camera, or from there looking down at the ground in front of it, where the visibility
    // display's boxes stand.
    void DrawRealmMap(std::vector<uint32_t>* pixels, bool lookDown = false) {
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
    DrawRealmMap(&pixels, true);
    MapSetPref(MAP_PREF_SHOW_VISIBILITY, 0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                          std::filesystem::path(MAP_GOLDEN_DIR) / "realm-map-visibility.png"));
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
