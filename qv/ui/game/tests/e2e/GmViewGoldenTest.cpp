// The game view on the realm's map, drawn by the frame system's render cycle on the software
// device and read back as pixels: the character the server's messages make, the view the
// agents' report creates, and the world as the follow camera shows it behind that character,
// under the environment's bloom.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/services/PostProcInt.h"
#include "platform/d3d9/Soft9.h"
#include "qv/ui/game/tests/e2e/GmViewWorld.h"

namespace {

using GmViewGoldenTest = CGmViewWorld;

TEST_F(GmViewGoldenTest, TheFollowCameraShowsTheBloomedRealmBehindThePlayersCharacter) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Soft9LogEnable(true);
    Frame();
    const std::vector<Soft9Call> calls = Soft9LogTake();
    Soft9LogEnable(false);
    // The environment's bloom runs through the passes: the scene into its full-size target, the
    // downsample and four blurs between the quarter-size ones, the composite onto the screen.
    EXPECT_EQ(PostProcGetFrameBits(), uint32_t(POSTPROC_BLOOM));
    uint32_t quarterTargets = 0;
    for (const Soft9Call& call : calls)
        quarterTargets += call.method == "SetRenderTarget" && call.args == "256x192";
    EXPECT_EQ(quarterTargets, 5u);
    std::vector<uint32_t> pixels(size_t(SCREEN.x) * SCREEN.y, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels.data()), 1u);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(GM_GOLDEN_DIR) / "gmview-follow.png"));
}

}   // namespace
