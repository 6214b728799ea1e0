// The game view on the realm's map, drawn by the frame system's render cycle on the software
// device and read back as pixels: the character the server's messages make, the view the
// agents' report creates, and the world as the follow camera shows it behind that character.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "qv/ui/game/tests/e2e/GmViewWorld.h"

namespace {

using GmViewGoldenTest = CGmViewWorld;

TEST_F(GmViewGoldenTest, TheFollowCameraShowsTheRealmBehindThePlayersCharacter) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    Frame();
    std::vector<uint32_t> pixels(size_t(SCREEN.x) * SCREEN.y, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels.data()), 1u);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), SCREEN.x, SCREEN.y),
                                  std::filesystem::path(GM_GOLDEN_DIR) / "gmview-follow.png"));
}

}   // namespace
