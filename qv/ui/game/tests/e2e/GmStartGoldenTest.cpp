// The start menu open above its bar in the lower right, an unlock blurb and a quest complete
// frame's reward, drawn by the render cycle on the software device with
// the realm's art and models, read back headless and compared with a golden image.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/testing/Testing.h"
#include "base/testing/TestGolden.h"
#include "engine/frame/tests/FrameFakeDecoder.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/param/ParamInt.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiFrameQueue.h"
#include "qv/ui/controls/tests/e2e/UiArtSoftTest.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/start/GmStartInt.h"
#include "qv/ui/game/tests/GmStartFake.h"
#include "tools/strings/StringGen.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr Coord2u kStartCapture = {1024, 768};
constexpr uint32_t kStartClear = 0xFF283038;

class GmStartGoldenTest : public UiArtSoftTest {
protected:
    void SetUp() override {
        m_archive.emplace();
        UiArtSoftTest::SetUp();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        ParamParseText(u"");
        PrefTestReset();
        PrefInitialize();
        m_script.Install();
        // The texts as the string files give them.
        for (const StringGenText& text : StringGenLanguageTexts(0))
            m_texts[text.id] = text.text;
        EvtHandlerHdr hdr = {};
        const uint32_t size[2] = {kScreenW, kScreenH};
        hdr.bytes = sizeof(size);
        FrameOnWindowSize(&hdr, size);
        m_view = Make(FRAME_ID_ROOT, PROC_A, 6, FRAME_STYLE_FILL_PARENT);
    }
    void TearDown() override {
        FrameDestroy(m_view);
        m_script.Remove();
        CFrameFakeDecoder::Remove();
        UiArtSoftTest::TearDown();
        m_archive.reset();
    }
    void MapText(uint32_t id) { CFrameFakeDecoder::Map(TextEncode(id), m_texts[id]); }
    static std::u16string Literal(const char16_t* text) {
        const std::u16string coded = TextEncodeParams(8, 7, text, 0);
        CFrameFakeDecoder::Map(coded, text);
        return coded;
    }

    std::optional<CTestDefaultArchive>
        m_archive;   // holds no models: the completion shows its texts alone
    CStartScript m_script;
    std::map<uint32_t, std::u16string> m_texts;
    FrameId m_view = 0;
};

}   // namespace

TEST_F(GmStartGoldenTest, MenuBlurbAndQuestCompleteMatchTheirGoldenImage) {
    UseBuiltInFontAtCell();
    for (uint32_t id : {842u, 843u, 844u, 35893u, 846u, 847u, 848u, 69098u, 849u, 850u, 851u, 852u,
                        853u, 854u, 855u, 47732u, 856u, 1151u, 1154u})
        MapText(id);

    // The bar in the lower right, its menu open above it.
    const FrameId bar = FrameCreate(m_view, 0x20, 110, StartMenuBarProc, nullptr, nullptr);
    const Vector2 barPos = {930, 4}, barSize = {84, 21};
    FrameSetRect(bar, &barPos, &barSize);
    FrameLayoutUpdate();
    StartMenuBarToggle(bar);

    // A PvP unlock with its name and description, as the view queues it.
    const FrameId queue =
        FrameCreate(m_view, 0x1000, 97, UiFrameQueueProc, FrameMsgWord(1), u"UnlockBlurb");
    const Vector2 queuePos = {20, 300}, queueSize = {420, 90};
    FrameSetRect(queue, &queuePos, &queueSize);
    const std::u16string name = Literal(u"Fiery Blade");
    const std::u16string description =
        Literal(u"A blade that burns what it strikes. Yours to use in any arena from now on.");
    struct {
        uint32_t index;
        const char16_t* name;
        const char16_t* description;
        uint32_t modelFileId;
    } unlock = {3, name.c_str(), description.c_str(), 0};
    const UnlockBlurbRecord record = {1, &unlock};
    UiFrameQueueEntry entry = {0, 0, UnlockBlurbProc, &record};
    FrameMsgSend(queue, UI_FRAME_QUEUE_MSG_ADD, &entry, nullptr);

    // The round's reward, as the character client hands it on.
    const FrameId complete = FrameCreate(m_view, 0x80, 8, QuestCompleteProc, nullptr, nullptr);
    CharCliRewardList reward = {};
    reward.storage = {{4, 250, 0, 7}};
    reward.count = 1;
    reward.item = &reward.storage;
    CFrameFakeDecoder::Map(TextEncodeParams(64899, 1, 250, 2, 7, 0),
                           u"Reward: 250 experience and 7 skill points.");
    Send(complete, UI_MSG_QUEST_REWARD_2, &reward);

    // Enough frames for the fades to finish and the medal to turn a little.
    std::vector<uint32_t> pixels =
        Render(Make(FRAME_ID_ROOT, PROC_A, 998), kStartCapture, kStartClear, 90);
    EXPECT_TRUE(
        TestGoldenMatches(TestImageFromXrgb(pixels.data(), kStartCapture.x, kStartCapture.y),
                          std::filesystem::path(GM_HUD_GOLDEN_DIR) / "start-hud.png"));
}
