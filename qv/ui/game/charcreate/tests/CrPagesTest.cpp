// The creation pages on their own over a context: the chapter page's opening choice, the
// professions each chapter offers in card order, and the height slider's signed values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlSlider.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/const/CharData.h"
#include "qv/item/ItemCli.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/charcreate/CharCreate.h"
#include "qv/ui/game/charcreate/CrContext.h"
#include "qv/ui/pregame/UiCardSelect.h"

namespace {

class CrPagesTest : public UiCtlTest {
protected:
    static inline uint32_t s_now;
    static inline std::vector<std::string> s_sent;

    static const CrContextProcs* Recorders() {
        static const CrContextProcs procs = {
            [] { return s_now; },
            [] { return 5u; },
            [](uint32_t msgId, void* payload) { FrameMsgBroadcast(msgId, payload, nullptr); },
            [](uint32_t chapter, uint32_t profession) {
                s_sent.push_back(std::to_string(chapter) + " " + std::to_string(profession));
            },
            [](uint32_t, uint32_t) {},
            [] { return 0u; },
            [](uint32_t, uint32_t, uint32_t*) { return false; },
            [](uint32_t) { return uint32_t(ITEM_EQUIP_SLOT_NONE); },
            [](uint32_t) {},
            [](int32_t, int32_t) {},
            [](uint32_t, uint32_t) {},
            [](uint32_t) {},
            [](uint32_t, uint32_t, uint32_t) { return 4u; },
        };
        return &procs;
    }

    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
        s_now = 1000;
        s_sent.clear();
        CrContextSetProcs(Recorders());
        m_ctx = CrContextCreate();
        CrContextInit(m_ctx, 0);
        CrContextBeginNormal(m_ctx);
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        CrContextDestroy(m_ctx);
        CrContextSetProcs(nullptr);
        UiCtlTest::TearDown();
        TextRecycleBuffers();
        StubTakeCalls();
    }
    FrameId Page(FFrameProc proc, uint32_t code) {
        const FrameId page =
            FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, code, proc, m_ctx, nullptr);
        FrameLayoutUpdate();
        return page;
    }
    // The page's carousel reports a click on a card.
    static void Pick(FrameId page, uint32_t index) {
        FrameMsgNotify(FrameGetChild(page, 0), UI_CARDSELECT_NOTIFY_SELECT, 0, index);
    }
    // The request in flight is answered: the next one goes at once.
    void Answer(uint32_t profession) {
        CrContextSetProfession(m_ctx, profession);
        s_now += 100;
    }

    CrContext* m_ctx = nullptr;
};

TEST_F(CrPagesTest, TheChapterPageOpensOnTheThirdChapter) {
    const FrameId page = Page(CrChapterProc, CHAR_CREATE_CHILD_CHAPTER);
    EXPECT_EQ(CrContextGetChapter(m_ctx), 3);
    uint32_t selected = UI_CARDSELECT_NONE;
    FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 2u);
    Answer(1);
    Pick(page, 0);
    EXPECT_EQ(CrContextGetChapter(m_ctx), 1);
}

TEST_F(CrPagesTest, EachChapterOffersItsProfessionsInCardOrder) {
    struct Case {
        int32_t chapter;
        std::vector<uint32_t> professions;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}},
        {2, {1, 2, 3, 4, 5, 6, 7, 8}},
        {3, {1, 2, 3, 4, 5, 6, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chapter);
        CrContextSetChapter(m_ctx, c.chapter);
        Answer(1);
        const FrameId page = Page(CrProfessionProc, CHAR_CREATE_CHILD_PROFESSION);
        // The card of profession 1 starts chosen.
        uint32_t selected = UI_CARDSELECT_NONE;
        FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        EXPECT_EQ(selected, 0u);
        std::vector<std::string> want;
        s_sent.clear();
        for (uint32_t index = 0; index < c.professions.size(); ++index) {
            Pick(page, index);
            want.push_back(std::to_string(c.chapter) + " " + std::to_string(c.professions[index]));
            Answer(c.professions[index]);
        }
        EXPECT_EQ(s_sent, want);
        uint32_t past = 0;
        FrameMsgSend(FrameGetChild(page, 0), UI_CARDSELECT_MSG_IS_VISIBLE,
                     FrameMsgWord(c.professions.size()), &past);
        EXPECT_EQ(past, 0u);   // no card after the last profession
        FrameDestroy(page);
    }
}

TEST_F(CrPagesTest, TheHeightSliderShowsAndStoresTheSignedHeight) {
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, -1);
    ASSERT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), 15u);
    const FrameId page = Page(CrBodyScaleProc, CHAR_CREATE_CHILD_BODY_SCALE);
    const FrameId slider = FrameGetChild(page, 1);
    ASSERT_TRUE(slider);
    int32_t value = 0;
    FrameMsgSend(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(value, -1);
    FrameMsgNotify(slider, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(int32_t(-8)), 0);
    EXPECT_EQ(CrContextGetAppearanceValue(m_ctx, CHAR_APPEARANCE_HEIGHT), 8u);
    // A change from elsewhere moves the slider.
    CrContextSetAppearanceIndex(m_ctx, CHAR_APPEARANCE_HEIGHT, 7);
    FrameMsgSend(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(value, 7);
}

}   // namespace
