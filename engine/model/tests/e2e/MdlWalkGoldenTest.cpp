// A realm humanoid drawn by the real back end on the software device, headless: the pose of its
// walk, its texture and its lighting as they reach the pixels, compared with a golden image.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/tests/e2e/MdlSceneFixture.h"

namespace {

constexpr Coord2u WALK_SIZE = {192, 256};
constexpr uint32_t WALK_CLEAR = 0xFF283040;
constexpr float WALK_SECONDS = 0.35f;

class MdlWalkGoldenTest : public CMdlSceneTest {
protected:
    MdlWalkGoldenTest() : CMdlSceneTest(WALK_SIZE) {}

    void TearDown() override {
        for (HGrModel part : m_parts)
            HandleRelease(part);
        CMdlSceneTest::TearDown();
    }

    // Clears, draws the parts of the last update and reads the frame back.
    TestImage Render() {
        GrModelArraySetViewState(m_parts.Count(), m_parts.Ptr());
        const std::vector<uint32_t> pixels = DrawFrame(WALK_CLEAR, m_parts.Count(), m_parts.Ptr());
        return TestImageFromXrgb(pixels.data(), WALK_SIZE.x, WALK_SIZE.y);
    }

    TArray<HGrModel> m_parts;
};

TEST_F(MdlWalkGoldenTest, AHumanoidWalkingIsPosedTexturedAndLit) {
    WriteHumanoid("walker.mdl", ModelRealmHumanoid(1, 0, u"skin.atex"));

    // Seen from its right and a little from the front, above its waist; negative z is up.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {-55, 22, -46}, {0, 0, -36}, {0, 0, -1});
    const float down[3] = {0.4f, -0.6f, 0.7f};
    Light(down);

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
