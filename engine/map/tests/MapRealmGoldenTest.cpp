// The realm's map drawn on the software device from its loading-screen camera once its ground
// has streamed in: what the frame's model list shows, read back as pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/FileId.h"
#include "base/testing/TestFiles.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTexInt.h"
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
        for (HHandle texture : m_textures)
            HandleRelease(texture);
        TestFilesRemove();
        CGrSceneTest::TearDown();
    }

    // The realm serves the sky's textures; decoded now, they are the ones the sky finds by name.
    void ServeSkyTextures() {
        TestFilesInstall();
        for (uint32_t fileId : RealmEnvFileIds()) {
            char16_t path[3];
            BuildArchiveFilePath(fileId, path);
            TestFilesAdd(path, RealmEnvContent(fileId));
            HHandle texture = GrTextureCreateFromFile(path, 0);
            IGrTexturePrepare(IGrTextureFromHandle(texture));
            m_textures.push_back(texture);
        }
    }

    // The realm's map once its ground has streamed in, drawn and read back: from its preview
    // camera, or from there looking down at the ground in front of it, where the visibility
    // display's boxes stand, or from the camera given.
    void DrawRealmMap(std::vector<uint32_t>* pixels, bool lookDown = false,
                      const Vector3* camera = nullptr) {
        const std::vector<uint8_t>& map = RealmMapContent();
        ASSERT_EQ(MapBloatDownloaded(REALM_MAP_FILE_ID, uint32_t(map.size()), map.data(), nullptr,
                                     nullptr, 0),
                  1);
        char16_t path[3];
        BuildArchiveFilePath(REALM_MAP_FILE_ID, path);
        ASSERT_TRUE(MapOpen(path, 0, nullptr, 0));
        ServeSkyTextures();
        Terrain* terrain = MapGetCurrent()->terrain;
        ASSERT_TRUE(terrain);

        Vector3 eye, target;
        MapGetPreviewCamera(&eye, &target);
        if (lookDown)
            target = {eye.x, eye.y + 4000, 0};
        if (camera) {
            eye = camera[0];
            target = camera[1];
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
    std::vector<HHandle> m_textures;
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

// From the east end of the ridge, under the cloud layer, looking west and up: the sky's ramp and
// clouds, the sun about 40 degrees up, the cloud layer overhead and the fogged hills.
TEST_F(MapRealmGoldenTest, TheRealmSkyTowardsTheSun) {
    const Vector3 camera[2] = {{9000, 2500, -1900}, {0, 2500, -4600}};
    std::vector<uint32_t> pixels;
    ASSERT_NO_FATAL_FAILURE(DrawRealmMap(&pixels, false, camera));
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(MAP_GOLDEN_DIR) / "realm-sky.png"));
}
