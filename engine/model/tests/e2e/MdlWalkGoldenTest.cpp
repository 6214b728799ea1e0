// A realm humanoid drawn by the real back end on the software device, headless: the pose of its
// walk, its texture and its lighting as they reach the pixels, compared with a golden image.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlModel.h"
#include "engine/model/Model.h"
#include "tools/atex/AtexTool.h"
#include "tools/model/ModelRealm.h"

namespace {

constexpr Coord2u WALK_SIZE = {192, 256};
constexpr uint32_t WALK_CLEAR = 0xFF283040;
constexpr float WALK_SECONDS = 0.35f;

class MdlWalkGoldenTest : public CGrSceneTest {
protected:
    MdlWalkGoldenTest() : CGrSceneTest(WALK_SIZE) {}

    void SetUp() override {
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
        CGrSceneTest::SetUp();
        MdlSetKeepUnused(0);
    }
    void TearDown() override {
        for (HGrModel part : m_parts)
            HandleRelease(part);
        HandleReleaseSafe(m_model);
        ModelMtlSetFlush();
        MdlDeleteUnused();
        MdlTexShutdown();
        CGrSceneTest::TearDown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Clears, draws the parts of the last update and reads the frame back.
    TestImage Render() {
        GrModelArraySetViewState(m_parts.Count(), m_parts.Ptr());
        const std::vector<uint32_t> pixels = DrawFrame(WALK_CLEAR, m_parts.Count(), m_parts.Ptr());
        return TestImageFromXrgb(pixels.data(), WALK_SIZE.x, WALK_SIZE.y);
    }

    CTestScratch m_dir;
    PropContext* m_context = nullptr;
    HModel m_model = nullptr;
    TArray<HGrModel> m_parts;
};

TEST_F(MdlWalkGoldenTest, AHumanoidWalkingIsPosedTexturedAndLit) {
    TArray<uint8_t> texture;
    std::vector<uint32_t> pixels = ModelRealmSkin(1);
    ASSERT_TRUE(AtexToolEncode(pixels.data(), {MODEL_REALM_SKIN_SIZE, MODEL_REALM_SKIN_SIZE},
                               GR_FORMAT_DXT5, 0, ATEX_MAGIC, &texture));
    m_dir.Write("skin.atex", std::vector<uint8_t>(texture.Ptr(), texture.Ptr() + texture.Count()));
    m_dir.Write("walker.mdl", MdwWriteExpanded(ModelRealmHumanoid(1, 0, u"skin.atex")));
    // The file is read in the background; the model's materials wait for it. Loaded here at
    // once, it is the texture the model finds under the same name.
    HGrTexture skin = GrTextureCreateFromFile(m_dir.Path("skin.atex").c_str(), 0);
    Keep(skin);
    IGrTexturePrepare(IGrTextureFromHandle(skin));

    // Seen from its right and a little from the front, above its waist; negative z is up.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-55, 22, -46}, {0, 0, -36}, {0, 0, -1});
    const uint8_t white[3] = {255, 255, 255};
    HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f);
    Keep(light);
    const float down[3] = {0.4f, -0.6f, 0.7f};
    GrLightSetDirection(light, down, 1);

    m_model = ModelCreate(m_dir.Path("walker.mdl").c_str(), {0, 0, 0}, 0, nullptr);
    ASSERT_TRUE(m_model);
    ASSERT_TRUE(ModelIsReady(m_model));
    ModelSetPosition(m_model, {0, 0, 0}, {0, 1, 0});
    ModelSeqPlay(m_model, ModelRealmWalkId(), MODEL_PLAY_NO_FADE);
    ModelUpdate(m_model, WALK_SECONDS, &m_parts, 0);
    ASSERT_NE(m_parts.Count(), 0u);

    EXPECT_TRUE(
        TestGoldenMatches(Render(), std::filesystem::path(MDL_E2E_GOLDEN_DIR) / "walk.png"));
}

}   // namespace
