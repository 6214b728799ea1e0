// The effects a skill icon stacks over itself, each on its own 56-unit square, drawn by the render
// cycle on the software device with the realm's art: highlights, a half adrenaline fill, a
// draining duration bar, overlays, a key label, the download placeholder, the sparkle, a
// recharge clock at a quarter, requirement marks, the drop-target mark and the capture flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/rtl/Rand.h"
#include "base/testing/TestGolden.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"

namespace {

constexpr Coord2u kEffectsCapture = {500, 150};
constexpr uint32_t kEffectsClear = 0xFF283038;
constexpr float kEffectsIcon = 56;

class GmSkillFxGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        m_propFlags = PROP_CREATE_INTERACTIVE;   // the animations start at random frames
        UiArtSoftTest::SetUp();
        RandSeed(7, 11);
    }
    // An icon's square at column, row of the sheet with the effect filling it.
    FrameId Effect(uint32_t column, uint32_t row, FFrameProc proc, void* create = nullptr) {
        const FrameId icon = Make(FRAME_ID_ROOT, PROC_A, 100 + row * 10 + column);
        const Vector2 size = {kEffectsIcon, kEffectsIcon};
        const Vector2 pos = {10 + column * (kEffectsIcon + 10),
                             float(kScreenH) - 10 - row * (kEffectsIcon + 10) - kEffectsIcon};
        FrameSetRect(icon, &pos, &size);
        const FrameId effect = FrameCreate(icon, FRAME_STYLE_FILL_PARENT, 0, proc, create, nullptr);
        EXPECT_TRUE(effect);
        return effect;
    }
};

}   // namespace

TEST_F(GmSkillFxGoldenTest, EffectsOverIconsMatchTheirGoldenImage) {
    Effect(0, 0, GmCtlSkillFxCornerProc);
    const float half = 0.5f;
    FrameMsgSend(Effect(1, 0, GmCtlSkillFxAdrenalineProc), GM_SKILL_FX_ADRENALINE_MSG_FRACTION,
                 const_cast<float*>(&half), nullptr);
    const FrameId duration = Effect(2, 0, GmCtlSkillFxDurationProc);
    FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_COLOR, FrameMsgWord(0xFFE93DB5), nullptr);
    GmSkillFxTimes times = {6, 10};
    FrameMsgSend(duration, GM_SKILL_FX_DURATION_MSG_TIMES, &times, nullptr);
    Effect(3, 0, GmCtlSkillFxOverlayAProc);
    FrameMsgSend(Effect(4, 0, GmCtlSkillFxKeyProc), GM_SKILL_FX_KEY_MSG_SET, FrameMsgWord(51),
                 nullptr);
    Effect(5, 0, GmCtlSkillFxPlaceholderProc, FrameMsgWord(0x6001));
    Effect(6, 0, GmCtlSkillFxOverlayBProc);
    Effect(0, 1, GmCtlSkillFxSparkleProc);
    Effect(1, 1, GmCtlSkillFxCorner2Proc);
    Effect(2, 1, GmCtlSkillFxIdleProc);
    times = {7.5f, 10};
    FrameMsgSend(Effect(3, 1, GmCtlSkillFxClockProc), GM_SKILL_FX_CLOCK_MSG_SET, &times, nullptr);
    GmSkillStipulations marks = {1, SKILL_STIPULATIONS_COMBO_NONE, 2, 1};
    FrameMsgSend(Effect(4, 1, GmCtlSkillFxStipulationsProc), GM_SKILL_FX_STIPULATIONS_MSG_SET,
                 &marks, nullptr);
    Effect(5, 1, GmCtlSkillFxDropTargetProc);
    Effect(6, 1, GmCtlSkillCaptureProc);

    // Frames enough for the capture flash to fade in.
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kEffectsCapture, kEffectsClear, 40);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kEffectsCapture.x, kEffectsCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "skill-effects.png"));
}
