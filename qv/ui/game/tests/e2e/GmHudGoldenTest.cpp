// The small HUD frames drawn by the render cycle on the software device with the realm's art, read
// back headless: the letterbox bars with the skip count, a two-line label between them, a notify
// text, the experience bar a third full and a damage monitor entry with its hit count.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/testing/TestGolden.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/cinematic/CineCli.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/char/cli/tests/support/CharCliFake.h"
#include "qv/cinematic/tests/support/CineCliFake.h"
#include "qv/guild/cli/tests/support/GuildCliFake.h"
#include "qv/mission/tests/support/MissionCliFake.h"
#include "qv/pref/tests/support/PrefFake.h"
#include "qv/ui/game/tests/support/GmFake.h"
#include "qv/ui/tests/support/UiFake.h"

namespace {

constexpr Coord2u kCapture = {1024, 768};
constexpr uint32_t kClear = 0xFF406080;

uint32_t s_experience = 1400;

// The character: experience from its step's start at 1000 to the next at 2200, two of every other
// stat, no skill on its bar.
struct GoldenClient : CCharCliFake {
    uint32_t CharCliGetStat(uint32_t stat) override { return stat == 0 ? s_experience : 2u; }
};

// Every module the frames reach, scripted: an outpost, map 7.
struct CGoldenFakes {
    CGoldenFakes() {
        mission.map = 0;
        mission.mapId = 7;
        client.controlled = 10;
        client.levelStart = 1000;
        client.levelTerm = 2200;
    }
    CMissionCliFake mission;
    GoldenClient client;
    CAvFake views;
    CCineCliFake cinematic;
    CGmFake gameUi;
    CGuildCliFake guilds;
    CUiFake ui;
    CPrefFake prefs;
};

class GmHudGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        HelpGuideContextCreate();
        GcAuthMsgInitialize();   // skill icons depend on the account's territory
        UiIconInitOverlays();
        UseBuiltInFontAtCell();
        // The HUD's text styles, each the built-in font in its own colour.
        for (uint32_t style : {7u, 8u, 9u, 10u, 11u})
            FrameTextStyleRegister(style, 0, 0, style == 10 ? 0xFFFFE080 : 0xFFFFFFFF, nullptr);
    }
    void TearDown() override {
        UiArtSoftTest::TearDown();
        HelpGuideContextDestroy();
        UiIconShutdown();
        GcAuthMsgShutdown();
        CFrameFakeDecoder::Remove();
    }
    CGoldenFakes m_fakes;
    static std::u16string Mapped(uint32_t id, const char16_t* text) {
        std::u16string coded = TextEncode(id);
        CFrameFakeDecoder::Map(coded, text);
        return coded;
    }
};

TEST_F(GmHudGoldenTest, FramesMatchTheirGoldenImage) {
    const FrameId view = Make(FRAME_ID_ROOT, PROC_B, 6, FRAME_STYLE_FILL_PARENT);
    Mapped(755, u"Skip");
    const std::u16string main = Mapped(1007, u"Realm Plateau");
    const std::u16string sub = Mapped(819, u"Outpost");
    const std::u16string notice = Mapped(1735, u"Quest added: The Lost Lantern");
    CFrameFakeDecoder::Map(
        TextEncodeParams(756, TEXT_PARAM_NUM_FIRST, 3u, TEXT_PARAM_NUM_FIRST + 1, 5u, 0),
        u"3 of 5 want to skip");
    CFrameFakeDecoder::Map(TextEncodeParams(55319, TEXT_PARAM_NUM_FIRST, 2u, 0), u"x2");
    Mapped(ConstSkillGetData(1)->nameTextId, u"Mending Word");

    // Letterbox bars with three of five players wanting to skip.
    const FrameId effects = FrameCreate(view, 128, 1, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetDepth(effects, 5);
    FrameMsgBroadcast(UI_MSG_CINE_BEGIN, FrameMsgWord(1), nullptr);
    uint32_t skip[2] = {3, 5};
    FrameMsgBroadcast(UI_MSG_CINE_NOTIFY, skip, nullptr);

    // A label between the bars, shown at once.
    LabelRequest request = {main.c_str(), sub.c_str(), 1, 10, 0xFFFFFFFF};
    LabelShow(view, 0, request);

    // A notify text, made active as its queue would.
    struct {
        const char16_t* text;
    } notify = {notice.c_str()};
    const FrameId note = FrameCreate(view, 0, 96, NotifyTextProc, &notify, nullptr);
    const Vector2 notePos = {312, 240}, noteSize = {400, 24};
    FrameSetRect(note, &notePos, &noteSize);
    FrameMsgSend(note, 70, nullptr, nullptr);

    // The experience bar: 400 of the step's 1200.
    const FrameId level = FrameCreate(view, 0, 79, LevelProgressProc, nullptr, nullptr);
    const Vector2 levelPos = {262, 140}, levelSize = {500, 16};
    FrameSetRect(level, &levelPos, &levelSize);

    // The damage monitor with one skill that struck twice.
    const FrameId monitor = FrameCreate(view, 0, 14, GmDamageMonitorProc, nullptr, nullptr);
    const Vector2 monitorPos = {700, 300}, monitorSize = {300, 200};
    FrameSetRect(monitor, &monitorPos, &monitorSize);
    const FrameId listener = Make(FRAME_ID_ROOT, PROC_A, 999);
    Render(listener, kCapture, kClear, 2);   // laid out: the monitor knows its height
    for (uint32_t hit = 0; hit < 2; ++hit) {
        uint32_t damage[2] = {12, 1};
        FrameMsgBroadcast(AV_MSG_DAMAGE, damage, nullptr);
    }

    // Three seconds of 16 ms frames: every fade-in has ended.
    std::vector<uint32_t> pixels = Render(listener, kCapture, kClear, 190);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), kCapture.x, kCapture.y),
                                  std::filesystem::path(GM_GOLDEN_DIR) / "hud-frames.png"));
}

}   // namespace
