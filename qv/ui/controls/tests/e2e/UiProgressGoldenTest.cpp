// The progress bars drawn by the render cycle on the software device with the realm's art, read
// back headless: stat bars empty, half and full, a team colour with a cap and rate arrows, an
// action bar, a mission bar with arrows and a smooth bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/FrameText.h"
#include "qv/const/ConstColor.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"

namespace {

constexpr Coord2u kProgressCapture = {264, 264};
constexpr uint32_t kProgressClear = 0xFF283038;

class UiProgressGoldenTest : public UiArtSoftTest {
protected:
    // A bar at row `row` (from the top), its value out of 100.
    FrameId Bar(FFrameProc proc, uint32_t row, uint32_t value, uint32_t styles = 0,
                float height = 24) {
        const Vector2 size = {220, height};
        const Vector2 pos = {12, float(kScreenH) - 10 - float(row) * 28 - height};
        FrameId bar = Make(FRAME_ID_ROOT, proc, ++m_code, styles);
        FrameSetRect(bar, &pos, &size);
        CtlMsgSendValue(bar, CTL_PROGRESS_MSG_SET_MAXIMUM, 100u);
        CtlMsgSendValue(bar, CTL_PROGRESS_MSG_SET_CURRENT, value);
        return bar;
    }

    uint32_t m_code = 0;
};

TEST_F(UiProgressGoldenTest, BarsMatchTheirGoldenImage) {
    UseBuiltInFontAtCell();

    // Stat bars: empty, half with its percentage, full.
    CtlMsgSendValue(Bar(UiCtlProgressProc, 0, 0), UI_PROGRESS_STAT_MSG_SKIN, 0u);
    CtlMsgSendValue(Bar(UiCtlProgressProc, 1, 50, CTL_PROGRESS_STYLE_PERCENT),
                    UI_PROGRESS_STAT_MSG_SKIN, 1u);
    CtlMsgSendValue(Bar(UiCtlProgressProc, 2, 100), UI_PROGRESS_STAT_MSG_SKIN, 4u);
    // A team's health (team colour 1) capped at 80, rising: two arrows right.
    FrameId team = Bar(UiCtlProgressProc, 3, 60, UI_PROGRESS_STYLE_NO_FADE);
    CtlMsgSendValue(team, UI_PROGRESS_STAT_MSG_SKIN, UI_PROGRESS_STAT_SKIN_TEAM);
    CtlMsgSendValue(team, UI_PROGRESS_STAT_MSG_TEAM_COLOR, 1u);
    CtlMsgSendValue(team, UI_PROGRESS_STAT_MSG_CAP, 80u);
    CtlMsgSendValue(team, UI_PROGRESS_STAT_MSG_ARROWS, 2u);
    // Falling, highlighted, on skin 3: three arrows left.
    FrameId falling = Bar(UiCtlProgressProc, 4, 35);
    CtlMsgSendValue(falling, UI_PROGRESS_STAT_MSG_SKIN, 3u);
    CtlMsgSendValue(falling, UI_PROGRESS_STAT_MSG_ARROWS, uint32_t(-3));
    CtlMsgSendValue(falling, UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME, 1u);
    // An action bar, a mission bar falling by two, a smooth bar.
    CtlMsgSendValue(Bar(UiCtlProgressActionProc, 5, 60), UI_PROGRESS_ACTION_MSG_SKIN, 1u);
    FrameId mission = Bar(UiCtlProgressMissionProc, 6, 40);
    CtlMsgSendValue(mission, UI_PROGRESS_MISSION_MSG_ARROWS, uint32_t(-2));
    const uint32_t gold = 0xffe0b040;
    FrameMsgSend(mission, UI_PROGRESS_MISSION_MSG_FILL_COLOR, const_cast<uint32_t*>(&gold),
                 nullptr);
    for (int i = 0; i < 10; ++i)
        Tick(100);
    Bar(UiCtlProgressSmoothProc, 7, 30, 0, 6);
    // A stat bar without a skin: the plain fill.
    Bar(UiCtlProgressProc, 8, 70);
    // A vertical bar fills upwards.
    FrameId vertical = Make(FRAME_ID_ROOT, UiCtlProgressProc, ++m_code);
    const Vector2 size = {16, 120}, pos = {238, float(kScreenH) - 10 - size.y};
    FrameSetRect(vertical, &pos, &size);
    CtlMsgSendValue(vertical, CTL_PROGRESS_MSG_SET_CURRENT, 70u);
    CtlMsgSendValue(vertical, UI_PROGRESS_STAT_MSG_SKIN, 4u);

    // Two frames: the bars' fill sheets are blitted in the first.
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kProgressCapture, kProgressClear, 2);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kProgressCapture.x, kProgressCapture.y),
                          std::filesystem::path(UI_CONTROLS_GOLDEN_DIR) / "bars.png"));
}

}   // namespace
