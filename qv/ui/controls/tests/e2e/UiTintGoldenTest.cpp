// The dialog frame's and the tip's tint drawn by the render cycle on the software device under
// the realm's art: a quad of the tint's colour and alpha over what lies behind the window.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/controls/Ctl.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"

namespace {

constexpr Coord2u kTintCapture = {412, 310};
constexpr uint32_t kTintClear = 0xFF283038;

class UiTintGoldenTest : public UiArtSoftTest {
protected:
    // A frame at (x, y from the top) of size, wearing proc pushed with classFlags.
    FrameId Window(FFrameProc proc, uint32_t classFlags, Vector2 at, Vector2 size) {
        FrameId frame = Make(FRAME_ID_ROOT, PROC_B, ++m_code);
        const Vector2 pos = {at.x, float(kScreenH) - at.y - size.y};
        FrameSetRect(frame, &pos, &size);
        FramePushClass(frame, proc, classFlags);
        return frame;
    }

    uint32_t m_code = 0;
};

TEST_F(UiTintGoldenTest, TintsShowTheirColourUnderTheArt) {
    // Each window twice, tinted orange on the left and blue on the right.
    const uint32_t tints[2] = {0xC0E06020u, 0xC02060E0u};
    for (uint32_t i = 0; i < 2; ++i) {
        const float x = 16 + 200 * float(i);
        CtlMsgSendValue(Window(UiCtlDlgProc, UI_DLG_TITLE_BAND, {x, 20}, {180, 140}),
                        UI_DLG_MSG_SET_TINT, tints[i]);
        CtlMsgSendValue(Window(UiCtlTipProc, 0, {x, 200}, {180, 90}), UI_DLG_MSG_SET_TINT,
                        tints[i]);
    }

    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kTintCapture, kTintClear, 2);
    // The art lies over the tints alike, so the orange window's middle is redder and less blue
    // than the blue one's.
    auto at = [&](uint32_t x, uint32_t y) {
        const uint32_t p = pixels[y * kTintCapture.x + x];
        return std::array<int, 3>{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    };
    for (uint32_t y : {90u, 245u}) {
        const auto orange = at(106, y), blue = at(306, y);
        SCOPED_TRACE(testing::Message()
                     << "row " << y << ": orange (" << orange[0] << ", " << orange[2] << "), blue ("
                     << blue[0] << ", " << blue[2] << ")");
        EXPECT_GT(orange[0], blue[0] + 16);
        EXPECT_GT(blue[2], orange[2] + 16);
    }
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), kTintCapture.x, kTintCapture.y),
                                  std::filesystem::path(UI_CONTROLS_GOLDEN_DIR) / "tints.png"));
}

}   // namespace
