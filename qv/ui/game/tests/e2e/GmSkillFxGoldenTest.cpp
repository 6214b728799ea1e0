// The effects a skill icon stacks over itself, each on its own 56-unit square, drawn by the render
// cycle on the software device with the realm's art: highlights, a half adrenaline fill, a
// draining duration bar, overlays, a key label, the download placeholder, the sparkle, a
// recharge clock at a quarter, requirement marks, the drop-target mark and the capture flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/rtl/File.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Rand.h"
#include "base/testing/TestGolden.h"
#include "base/testing/Testing.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/controls/GmCtlSkillImage.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/controls/GmCtlSkillCard.h"
#include "qv/ui/game/controls/GmSkillHelpers.h"
#include "qv/ui/game/controls/GmTipSkill.h"
#include "qv/ui/game/tests/e2e/GmRealmForms.h"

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
    // A frame on the icon's square at column, row of the sheet.
    static void PlaceOnSquare(FrameId frame, uint32_t column, uint32_t row) {
        const Vector2 size = {kEffectsIcon, kEffectsIcon};
        const Vector2 pos = {10 + column * (kEffectsIcon + 10),
                             float(kScreenH) - 10 - row * (kEffectsIcon + 10) - kEffectsIcon};
        FrameSetRect(frame, &pos, &size);
    }
    // An icon's square at column, row of the sheet with the effect filling it.
    FrameId Effect(uint32_t column, uint32_t row, FFrameProc proc, void* create = nullptr) {
        const FrameId icon = Make(FRAME_ID_ROOT, PROC_A, 100 + row * 10 + column);
        PlaceOnSquare(icon, column, row);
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

namespace {

constexpr Coord2u kImagesCapture = {500, 150};

// Skill images on the sheet, their icons' files in the archive.
class GmSkillImageGoldenTest : public GmSkillFxGoldenTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        GmSkillFxGoldenTest::SetUp();
        GcAuthMsgInitialize();   // the account's territory picks the icons
    }
    void TearDown() override {
        GmSkillFxGoldenTest::TearDown();
        GcAuthMsgShutdown();
        m_archive.reset();
    }
    // A skill image at column, row showing skill; its icon's file arrived.
    FrameId Image(uint32_t column, uint32_t row, uint32_t skill, uint32_t styles = 0) {
        const FrameId image = FrameCreate(FRAME_ID_ROOT, styles, 200 + row * 10 + column,
                                          GmCtlSkillImageProc, nullptr, nullptr);
        PlaceOnSquare(image, column, row);
        if (skill) {
            HFile file = FileOpenIdEx(m_archive->Get(), UiSkillGetIconFile(skill), 0,
                                      FILE_OPEN_WRITE, nullptr);
            EXPECT_TRUE(file);
            const uint8_t byte = 1;
            EXPECT_TRUE(FileWrite(file, &byte, 1));
            HandleRelease(file);
        }
        FrameMsgSend(image, GM_SKILL_IMAGE_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
        return image;
    }
    std::optional<CTestDefaultArchive> m_archive;
};

}   // namespace

TEST_F(GmSkillImageGoldenTest, SkillImagesMatchTheirGoldenImage) {
    // Top row: the empty slot, a skill in the plain frame, greyed, in the effects row's frames of
    // its type (type 8, type 6 of profession 10, an elite of another type), and one with the
    // half-transparent cover.
    Image(0, 0, 0);
    Image(1, 0, 5);
    FrameMsgSend(Image(2, 0, 5), GM_SKILL_IMAGE_MSG_DESATURATE, FrameMsgWord(1), nullptr);
    Image(3, 0, 17, GM_CTL_SKILL_IMAGE_STYLE_EFFECT);
    Image(4, 0, 35, GM_CTL_SKILL_IMAGE_STYLE_EFFECT);
    Image(5, 0, 10, GM_CTL_SKILL_IMAGE_STYLE_EFFECT);
    FrameMsgSend(Image(6, 0, 9), GM_SKILL_IMAGE_MSG_COVER, FrameMsgWord(1), nullptr);
    // Bottom row: a slot with its key and a recharge clock a quarter gone; one with an adrenaline
    // fill a third full; an effect's draining duration bar; the idle highlight.
    const FrameId recharging = Image(0, 1, 20);
    FrameMsgSend(recharging, GM_SKILL_IMAGE_MSG_KEY, FrameMsgWord(49), nullptr);
    GmSkillFxTimes clock = {7.5f, 10};
    FrameMsgSend(recharging, GM_SKILL_IMAGE_MSG_CLOCK, &clock, nullptr);
    const FrameId filling = Image(1, 1, 41);
    FrameMsgSend(filling, GM_SKILL_IMAGE_MSG_KEY, FrameMsgWord(50), nullptr);
    GmSkillImageAdrenaline fill = {1, 3};
    FrameMsgSend(filling, GM_SKILL_IMAGE_MSG_ADRENALINE, &fill, nullptr);
    GmSkillFxTimes duration = {6, 10};
    FrameMsgSend(Image(2, 1, 46, GM_CTL_SKILL_IMAGE_STYLE_EFFECT), GM_SKILL_IMAGE_MSG_DURATION,
                 &duration, nullptr);
    FrameMsgSend(Image(3, 1, 12), GM_SKILL_IMAGE_MSG_IDLE, FrameMsgWord(1), nullptr);

    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kImagesCapture, kEffectsClear, 4);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kImagesCapture.x, kImagesCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "skill-images.png"));
}

namespace {

constexpr Coord2u kCardsCapture = {640, 260};

// The skill card, a tooltip and progress bars on the sheet, their texts mapped to plain English
// and the card placed by the realm's form.
class GmSkillCardGoldenTest : public GmSkillImageGoldenTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        m_propFlags = PROP_CREATE_INTERACTIVE;
        FrameSoftTest::SetUp();
        LoadRealmForms();
        ServeRealmArt();
        RandSeed(7, 11);
        GcAuthMsgInitialize();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        m_mission.chapterAccess = 0xFFFFFFFF;
        m_pref.values[34] = 0;
    }
    void TearDown() override {
        CFrameFakeDecoder::Remove();
        GmSkillImageGoldenTest::TearDown();
    }
    static void Shows(const char16_t* coded, const char16_t* shown) {
        CFrameFakeDecoder::Map(coded, shown);
    }
    // The skill's texts as the controls ask for them.
    static void SkillTexts(uint32_t skill, const char16_t* name, const char16_t* description) {
        Shows(TextEncode(ConstSkillGetData(skill)->nameTextId), name);
        Shows(SkillGetDescriptionRange(skill), description);
    }
    CMissionCliFake m_mission;
    CCharCliFake m_client;
    CPrefFake m_pref;
};

}   // namespace

TEST_F(GmSkillCardGoldenTest, CardTooltipAndProgressMatchTheirGoldenImage) {
    UseBuiltInFontAtCell();
    const uint32_t skill = 20;
    SkillTexts(skill, u"Ember Lance",
               u"Projectile. Hurls a lance of fire for 20...64 damage. (Fire)");
    Shows(TextEncodeParams(4, TEXT_PARAM_NUM_FIRST,
                           ConstSkillGetEnergy(ConstSkillGetData(skill)->energyIndex), 0),
          u"10");
    Shows(TextEncodeParams(4, TEXT_PARAM_NUM_FIRST, ConstSkillGetData(skill)->recharge, 0), u"8");
    Shows(SkillFormatSeconds(SkillGetActivationTime(skill)), u"2");
    Shows(TextEncode(904), u"New");

    // The card: the skill's icon, name, tag, costs and description, placed by its form.
    const FrameId card = FrameCreate(FRAME_ID_ROOT, 0, 300, GmCtlSkillCardProc, nullptr, nullptr);
    const Vector2 cardPos = {10, float(kScreenH) - 130}, cardSize = {300, 120};
    FrameSetRect(card, &cardPos, &cardSize);
    FrameDestroy(Image(0, 0, skill));   // the icon's file arrives
    FrameMsgSend(card, GM_SKILL_CARD_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
    FrameMsgSend(card, GM_SKILL_CARD_MSG_SET_FLAGS, FrameMsgWord(GM_SKILL_CARD_FLAG_TAG_SECOND),
                 nullptr);

    // The tooltip over the rank range, at its ideal size.
    TipSkillMsgCreate create = {skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    const FrameId tip = FrameCreate(FRAME_ID_ROOT, 0, 301, GmTipSkillProc, &create, nullptr);
    const Vector2 tipSize = FrameGetIdealSizeUnbounded(tip);
    const Vector2 tipPos = {330, float(kScreenH) - 10 - tipSize.y};
    FrameSetRect(tip, &tipPos, &tipSize);

    // Progress bars: one running wide, one finished, one interrupted, the last narrow.
    const float seconds = 2;
    for (uint32_t i = 0; i < 4; ++i) {
        const FrameId progress =
            FrameCreate(FRAME_ID_ROOT, 0, 310 + i, GmCtlSkillProgressProc, nullptr, nullptr);
        const Vector2 pos = {10 + 160.0f * float(i % 3), float(kScreenH) - 200};
        const Vector2 size = i < 3 ? Vector2{150, 40} : Vector2{40, 40};
        const Vector2 narrowPos = {500, float(kScreenH) - 250};
        FrameSetRect(progress, i < 3 ? &pos : &narrowPos, &size);
        FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_SET_SKILL, FrameMsgWord(skill), nullptr);
        FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_START, const_cast<float*>(&seconds), nullptr);
        if (i == 1)
            FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_FINISHED_AT_ONCE, nullptr, nullptr);
        if (i == 2)
            FrameMsgSend(progress, GM_SKILL_PROGRESS_MSG_INTERRUPTED, nullptr, nullptr);
    }

    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 999), kCardsCapture, kEffectsClear, 12);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kCardsCapture.x, kCardsCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "skill-cards.png"));
}
