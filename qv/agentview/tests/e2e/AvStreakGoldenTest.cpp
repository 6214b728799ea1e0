// A weapon trail drawn by the real back end on the software device, headless: a source swept
// across the view in steps leaves a textured ribbon whose older end has faded, compared with a
// golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "base/rtl/FileId.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/Model.h"
#include "engine/model/tests/e2e/MdlSceneFixture.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/const/Const.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelWriter.h"

namespace {

constexpr Coord2u TRAIL_SIZE = {256, 192};
constexpr uint32_t TRAIL_CLEAR = 0xFF202830;
constexpr uint32_t TRAIL_CLASS = 1;   // 128 segments, each fading within a quarter second
constexpr uint32_t TEXTURE_SIZE = 32;

class AvStreakGoldenTest : public CMdlSceneTest {
protected:
    AvStreakGoldenTest() : CMdlSceneTest(TRAIL_SIZE) {}

    void SetUp() override {
        m_archive.Open(m_dir);
        CMdlSceneTest::SetUp();
    }
    void TearDown() override {
        AvStreakShutdown();
        CMdlSceneTest::TearDown();
        m_archive.Close();
    }

    // The class's texture in the archive, loaded at once (the streak finds it by its name).
    void PutTexture(uint32_t fileId) {
        TArray<uint8_t> bytes;
        const std::vector<uint32_t> pixels =
            AtexToolPattern({TEXTURE_SIZE, TEXTURE_SIZE}, 7, false);
        ASSERT_TRUE(AtexToolEncode(pixels.data(), {TEXTURE_SIZE, TEXTURE_SIZE}, GR_FORMAT_DXT1, 0,
                                   ATEX_MAGIC, &bytes));
        HFile file = FileOpenIdEx(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(FileWrite(file, bytes.Ptr(), bytes.Count()));
        HandleRelease(file);
        char16_t path[3];
        BuildArchiveFilePath(fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 64);
        Keep(texture);
        IGrTexturePrepare(IGrTextureFromHandle(texture));
    }

    // Clears, draws the models and reads the frame back.
    TestImage Render(TArray<HGrModel>* models) {
        const std::vector<uint32_t> pixels = DrawFrame(TRAIL_CLEAR, models->Count(), models->Ptr());
        return TestImageFromXrgb(pixels.data(), TRAIL_SIZE.x, TRAIL_SIZE.y);
    }

    AvScratchArchive m_archive;
};

TEST_F(AvStreakGoldenTest, ASweptSourceLeavesAFadingTexturedRibbon) {
    PutTexture(ConstStreakGetClass(TRAIL_CLASS)->fileId);
    // A blade whose two edge points lie 40 units apart across its length.
    // Only the trail is drawn: the blade's own triangle stays out of the frame's models.
    MdwModel blade;
    MdwLayeredMtl mtl;
    mtl.layers.push_back(MdwLayer{});
    blade.geometry.layeredMtls.push_back(mtl);
    blade.textureNames = {u"blade.tex"};
    MdwGeoset geoset;
    geoset.positions = {0, 0, 0, 10, 0, 0, 0, 0, -40};
    geoset.indices[0] = {0, 1, 2};
    blade.geometry.geosets.push_back(geoset);
    blade.skeleton.linkPoints = {{STREAK_POINT_ID, {0, 0, 0}}, {STREAK_POINT_ID, {0, 0, -40}}};
    blade.skeleton.nodes[0].flags = 2 << 8;   // the node places both points
    m_dir.Write("blade.mdl", MdwWriteExpanded(blade));
    m_model = ModelCreate(m_dir.Path("blade.mdl").c_str(), {0, 0, 0}, 0, nullptr);
    ASSERT_TRUE(ModelIsReady(m_model));

    // The camera looks along +z; the blade sweeps an arc from left to right 300 units ahead,
    // standing across the view (its points along y).
    auto Place = [&](float angle) {
        ModelSetPositionUp(m_model, {150 * std::sin(angle), 60 - 100 * std::cos(angle), 300},
                           {0, 0, 1}, {0, 1, 0});
        TArray<HGrModel> parts;   // placed only when it hands out its parts, which stay undrawn
        ModelUpdate(m_model, 0.0f, &parts, 0);
        for (HGrModel part : parts)
            HandleRelease(part);
    };
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    Place(-1.2f);
    HStreak streak = AvStreakCreate(TRAIL_CLASS, m_model, 1.0f, 0);
    ASSERT_TRUE(streak);
    Keep(streak);
    TArray<HGrModel> models;
    for (int step = 1; step <= 12; ++step) {
        for (HGrModel model : models)
            HandleRelease(model);
        models.SetCountLower(0);
        Place(-1.2f + 0.2f * float(step));
        AvStreakUpdateAll(0.05f, &models);
    }
    ASSERT_EQ(models.Count(), 1u);
    const TestImage image = Render(&models);
    for (HGrModel model : models)
        HandleRelease(model);
    EXPECT_TRUE(TestGoldenMatches(image, std::filesystem::path(AV_E2E_GOLDEN_DIR) / "streak.png"));
}

}   // namespace
