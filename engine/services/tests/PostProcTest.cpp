// Post-processing on the software device: which effects start the passes, the render targets
// against the back buffer's size, and what the passes draw.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/services/PostProc.h"
#include "engine/services/PostProcInt.h"

namespace {

constexpr uint32_t kPostSize = 128;
constexpr uint32_t kPostClear = 0xFF102030;

class PostProcTest : public CGrSceneTest {
protected:
    PostProcTest() : CGrSceneTest({kPostSize, kPostSize}) {}

    void SetUp() override {
        CGrSceneTest::SetUp();
        PostProcInitialize();
    }
    void TearDown() override {
        PostProcShutdown();
        CGrSceneTest::TearDown();
    }

    // A dark quad with a bright block in one corner, and a mid-grey one beside it.
    std::vector<HGrModel> Scene() {
        const uint32_t bright[4] = {0xFFFFFFFF, 0xFF202020, 0xFF202020, 0xFF202020};
        const uint32_t grey[4] = {0xFF808080, 0xFF808080, 0xFF406080, 0xFF406080};
        HGrMaterial materials[2];
        for (int i = 0; i < 2; ++i) {
            HGrTexture texture = Keep(GrSceneBlockTexture(i ? grey : bright));
            const uint32_t op = GR_TEXOP_LOAD;
            const uint32_t flags = 0;
            materials[i] = Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0));
        }
        return {
            Keep(GrSceneModel(Keep(GrSceneQuad({-2.5f, -1.5f, 0.5f, 1.5f}, 5, 0)), materials[0])),
            Keep(GrSceneModel(Keep(GrSceneQuad({1.0f, -1.0f, 3.0f, 1.0f}, 5, 0)), materials[1]))};
    }

    // One frame through PostProcRender, read back.
    std::vector<uint32_t> Render(const std::vector<HGrModel>& models,
                                 const std::vector<HGrModel>& overlays = {}) {
        PostProcRender(models.data(), uint32_t(models.size()),
                       overlays.empty() ? nullptr : overlays.data(), uint32_t(overlays.size()), 1,
                       kPostClear);
        std::vector<uint32_t> pixels(kPostSize * kPostSize, 0xDEADDEAD);
        EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB_8888, {kPostSize, kPostSize},
                                       pixels.data()),
                  1u);
        GrDeviceEndFrame(m_device);
        return pixels;
    }
};

}   // namespace

TEST_F(PostProcTest, TheDeviceTakesPostProcessingWithTargetsSizedFromTheBackBuffer) {
    EXPECT_EQ(PostProcGetSetting(), 1u);
    ASSERT_TRUE(PostProcTargetsPrepare());
    EXPECT_FALSE(PostProcGetRenderTarget(0));
    EXPECT_TRUE(PostProcGetRenderTarget(1));
    EXPECT_TRUE(PostProcGetRenderTarget(2));
    EXPECT_TRUE(PostProcGetRenderTarget(3));
    EXPECT_FALSE(PostProcGetRenderTarget(4));   // not wanted
    PostProcShutdown();
    EXPECT_EQ(PostProcGetSetting(), 0u);
    EXPECT_FALSE(PostProcGetRenderTarget(3));
}

// The thresholds that start a pass chain: bloom above 1/512, grading by a tint above 1/512 or a
// saturation below 0.98.
TEST_F(PostProcTest, EffectsStartTheirPassesOnlyPastTheirThresholds) {
    struct Case {
        float bloom, tint, saturation;
        uint32_t bits;
    };
    for (const Case& c : {Case{0.001f, 0, 1, 0}, Case{0.002f, 0, 1, POSTPROC_BLOOM},
                          Case{0, 0, 0.98f, 0}, Case{0, 0, 0.979f, POSTPROC_GRADING},
                          Case{0, 0.001f, 1, 0}, Case{0, 0.002f, 1, POSTPROC_GRADING}}) {
        SCOPED_TRACE(testing::Message() << c.bloom << " " << c.tint << " " << c.saturation);
        PostProcReset();
        PostProcSetBloom(c.bloom, 0);
        PostProcSetBaseColor(c.tint, 0xFF00FF, c.saturation);
        PostProcUpdate(0.016f);
        EXPECT_EQ(PostProcGetEffectBits(), c.bits);
    }
}

// Faded effects run while the fade is on; a fade-out at once returns everything to its base at
// the next update, and a fade-in of no time is at its full level at once.
TEST_F(PostProcTest, AFadeTurnsTheAnimatedEffectsOnAndOff) {
    PostProcSetEffectA(0.5f, 1.02f);
    PostProcSetEffectColor(0.5f, 0xFF0000, 1);
    PostProcFadeIn(0.1f);
    for (int i = 0; i < 30; ++i)
        PostProcUpdate(0.016f);
    EXPECT_EQ(PostProcGetEffectBits(), POSTPROC_MOTION_BLUR | POSTPROC_GRADING);
    PostProcFadeOut(0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(PostProcGetEffectBits(), 0u);

    // A cinematic hands a zero time through.
    PostProcSetEffectColor(0.5f, 0xFF0000, 1);
    PostProcFadeIn(0);
    PostProcUpdate(0.016f);
    EXPECT_EQ(PostProcGetEffectBits(), POSTPROC_GRADING);
}

// A minimised window has no back buffer to compose: the frame goes straight to the screen and the
// targets are built again once the size is back.
TEST_F(PostProcTest, AZeroSizedBackBufferLeavesPostProcessingOffWithoutFailingThePool) {
    const uint32_t mode = GrDeviceGetMode(m_device);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 0);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 0);
    // Every frame while it lasts: the size it stored is no size to compose at.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(PostProcTargetsPrepare()) << frame;
        EXPECT_FALSE(PostProcTargetsFailed()) << frame;
    }
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, kPostSize);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, kPostSize);
    EXPECT_TRUE(PostProcTargetsPrepare());
    EXPECT_TRUE(PostProcGetRenderTarget(3));
}

// Overlays alone draw the scene into target 3 and copy it back: the same picture as without
// post-processing, to the bit.
TEST_F(PostProcTest, TheCopyPassReproducesTheSceneExactly) {
    const std::vector<HGrModel> scene = Scene();
    PostProcUpdate(0.016f);
    const std::vector<uint32_t> direct = Render(scene);
    const std::vector<uint32_t> copied = Render(scene, {scene[0]});
    EXPECT_NE(direct[kPostSize * kPostSize / 2 + kPostSize / 2], kPostClear);
    EXPECT_EQ(direct, copied);
}

// Bloom over the scene, screen-blended as the pregame does and added as the world does.
TEST_F(PostProcTest, BloomBrightensAroundBrightParts) {
    const std::vector<HGrModel> scene = Scene();
    PostProcUpdate(0.016f);
    const std::vector<uint32_t> plain = Render(scene);
    for (uint32_t addSmooth : {1u, 0u}) {
        SCOPED_TRACE(addSmooth);
        PostProcSetBloom(0.5f, addSmooth);
        PostProcUpdate(0.016f);
        const std::vector<uint32_t> bloomed = Render(scene);
        // Nothing darker, the bright block's surroundings lighter.
        uint32_t lighter = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            for (uint32_t shift : {0u, 8u, 16u}) {
                EXPECT_GE(bloomed[i] >> shift & 0xFF, (plain[i] >> shift & 0xFF) - 1) << i;
                lighter += (bloomed[i] >> shift & 0xFF) > (plain[i] >> shift & 0xFF) + 8;
            }
        }
        EXPECT_GT(lighter, 50u);
        EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(bloomed.data(), kPostSize, kPostSize),
                                      std::filesystem::path(POSTPROC_GOLDEN_DIR) /
                                          (addSmooth ? "bloom-screen.png" : "bloom-add.png")));
    }
}

// Without post-processing a grey quad over the frame stands in for bloom; the screen blend takes
// half the additive gain.
TEST_F(PostProcTest, WithoutPassesAGreyOverlayBrightensInBloomsStead) {
    PostProcShutdown();
    const std::vector<HGrModel> scene = Scene();
    PostProcUpdate(0.016f);
    const uint32_t grey =
        kPostSize / 2 * kPostSize + kPostSize * 3 / 4;   // inside the mid-grey quad
    const uint32_t plain = Render(scene)[grey] & 0xFF;
    uint32_t lit[2];
    for (uint32_t addSmooth : {0u, 1u}) {
        PostProcSetBloom(0.5f, addSmooth);
        PostProcUpdate(0.016f);
        lit[addSmooth] = Render(scene)[grey] & 0xFF;
    }
    EXPECT_GT(lit[1], plain);
    EXPECT_GT(lit[0], lit[1]);
}

// After a device reset the targets are checked again in the middle of a frame, once whatever is
// drawn under the world view has gone to the device: the bloomed frame is the same as without it.
TEST_F(PostProcTest, TargetsCheckedAgainInTheMiddleOfAFrameStillBloom) {
    const std::vector<HGrModel> scene = Scene();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.016f);
    const std::vector<uint32_t> bloomed = Render(scene);
    GrDeviceReset(m_device);
    GrDeviceRenderModels(m_device, 1, &scene[1], 0);   // a frame under the view, still queued
    EXPECT_EQ(Render(scene), bloomed);
    EXPECT_EQ(PostProcGetFrameBits(), uint32_t(POSTPROC_BLOOM));
}
