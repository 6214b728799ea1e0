// The mission progress bars and the mission status area drawn by the render cycle on the software
// device with the realm's art, read back headless: two bars across a wide frame, the upright bars
// of a tall one, and a countdown notice with its cancel button.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/rtl/Prop.h"
#include "base/testing/TestGolden.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/const/ConstTime.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/party/cli/PartyCli.h"

namespace {

constexpr Coord2u kCapture = {420, 300};
constexpr uint32_t kClear = 0xFF283038;

class GmMissionGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
    }
    void TearDown() override {
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        PropSet(PROP_SLOT_MISSION, nullptr);
        MissionCliContextDestroy(m_context);
        CFrameFakeDecoder::Remove();
        UiArtSoftTest::TearDown();
    }
    // A frame at (x, y) from the screen's top-left corner.
    FrameId Place(FFrameProc proc, float x, float y, Vector2 size) {
        const FrameId frame = Make(FRAME_ID_ROOT, proc, uint32_t(100 + m_frames.size()));
        const Vector2 pos = {x, float(kScreenH) - y - size.y};
        FrameSetRect(frame, &pos, &size);
        m_frames.push_back(frame);
        return frame;
    }
    static std::u16string Literal(const char16_t* text) {
        const std::u16string coded = TextEncodeParams(8, 7, text, 0);
        CFrameFakeDecoder::Map(coded, text);
        return coded;
    }

    void* m_context = nullptr;
    std::vector<FrameId> m_frames;
};

}   // namespace

TEST_F(GmMissionGoldenTest, BarsAndStatusMatchTheirGoldenImage) {
    UseBuiltInFontAtCell();
    Place(MissionProgressProc, 10, 10, {260, 80});
    Place(MissionProgressProc, 290, 10, {120, 170});
    const std::u16string shrine = Literal(u"Shrine"), gate = Literal(u"Gate");
    MissionProgressCreate(0, shrine.c_str(), nullptr, 0, 0, 0.5f, 0xFF40C040, 0xFFE0D0A0);
    MissionProgressCreate(1, gate.c_str(), nullptr, 0, 0, 0.8f, 0xFFC04040, 0xFFFFFFFF);

    // The notice's clock and button texts, as the string files would give them.
    CFrameFakeDecoder::Map(ConstTimeFormatSeconds(12), u"0:12");
    CFrameFakeDecoder::Map(ConstTimeFormatSeconds(11), u"0:11");
    CFrameFakeDecoder::Map(TextEncode(24), u"Cancel");
    const FrameId status = Place(MissionStatusProc, 10, 120, {260, 120});
    (void)status;
    struct {
        const char16_t* text;
        uint32_t cancel;
        uint32_t seconds;
    } redirect = {nullptr, 1, 12};
    const std::u16string leaving = Literal(u"Leaving for the outpost");
    redirect.text = leaving.c_str();
    FrameMsgBroadcast(PARTY_UI_MSG_REDIRECT_NOTICE, &redirect, nullptr);

    // Frames enough for the bars' colours to fade in from the control's own.
    std::vector<uint32_t> pixels = Render(Make(FRAME_ID_ROOT, PROC_A, 999), kCapture, kClear, 40);
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), kCapture.x, kCapture.y),
                                  std::filesystem::path(GM_HUD_GOLDEN_DIR) / "mission-hud.png"));
}
