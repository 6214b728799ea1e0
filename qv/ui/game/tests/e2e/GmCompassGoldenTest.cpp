// The compass's face drawn by the render cycle on the software device with the realm's art, read
// back headless, its dial turned by a camera looking north-east, with the hero-flag ring of a
// party of two heroes, the second's flag placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "base/testing/TestGolden.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/party/cli/tests/support/PartyCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/camera/tests/support/GmCamFake.h"
#include "qv/ui/game/compass/CompassWnd.h"

namespace {

constexpr Coord2u kCompassCapture = {240, 260};
constexpr uint32_t kCompassClear = 0xFF30402C;

class GmCompassGoldenTest : public UiArtSoftTest {
protected:
    void TearDown() override {
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        UiArtSoftTest::TearDown();
    }
    // A 200 x 220 compass at (x, y) from the screen's top-left corner.
    FrameId Place(float x, float y) {
        const Vector2 size = {200, 220};
        const FrameId frame = Make(FRAME_ID_ROOT, CompassProc, uint32_t(100 + m_frames.size()));
        const Vector2 pos = {x, float(kScreenH) - y - size.y};
        FrameSetRect(frame, &pos, &size);
        m_frames.push_back(frame);
        return frame;
    }

    CAvFake m_av;
    CCharCliFake m_char;
    CMissionCliFake m_mission;
    CPartyCliFake m_party;
    CPrefFake m_prefs;
    CGmCamFake m_camera;
    std::vector<FrameId> m_frames;
};

}   // namespace

TEST_F(GmCompassGoldenTest, TheTurnedFaceMatchesItsGoldenImage) {
    m_camera.direction = {0.7071f, 0.7071f, -0.3f};
    m_char.heroes.assign(2, CharCliHeroActive{});
    m_char.heroes[0].x = m_char.heroes[0].y = std::numeric_limits<float>::infinity();
    m_char.heroes[1].x = m_char.heroes[1].y = 100;
    Place(20, 20);
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kCompassCapture, kCompassClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kCompassCapture.x, kCompassCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "compass.png"));
}
