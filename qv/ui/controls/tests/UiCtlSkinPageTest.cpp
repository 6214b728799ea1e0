// The page control's skinned tabs and bodies, the drop list's answer for its dropped list, and
// the tip frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlPage.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

using testing::ElementsAre;

namespace {

class UiCtlSkinPageTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        OnChildNote(PROC_A,
                    [this](const FrameNotify& notify) { m_notes.push_back(notify.notifyId); });
    }
    FrameId Control(FFrameProc proc, uint32_t styles = 0) {
        FrameId id = FrameCreate(m_parent, styles, 0, proc, nullptr, nullptr);
        const Vector2 pos = {10, 10}, size = {300, 200};
        FrameSetRect(id, &pos, &size);
        FrameLayoutUpdate();
        return id;
    }

    std::vector<uint32_t> m_notes;
};

TEST_F(UiCtlSkinPageTest, PagesAndTabsWearTheSkinsAndTheSelectedTabStandsOut) {
    FrameId pages = Control(UiCtlPageProc);
    CtlPageMetrics metrics = {};
    FrameMsgSend(pages, CTL_PAGE_MSG_METRICS, FrameMsgWord(0), &metrics);
    EXPECT_EQ(metrics.pageClass, UiCtlPageBodyProc);
    EXPECT_EQ(metrics.btnClass, UiCtlTabProc);
    EXPECT_FLOAT_EQ(metrics.tabHeight, 24);
    CtlPageMetrics hidden = {};
    FrameMsgSend(pages, CTL_PAGE_MSG_METRICS, FrameMsgWord(1), &hidden);
    EXPECT_FLOAT_EQ(hidden.tabHeight, 0);

    for (uint32_t code : {0u, 1u}) {
        CtlPageItem item = {u"\x0108\x0101", 0, code, PROC_B, nullptr};
        FrameId page = 0;
        FrameMsgSend(pages, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
    }
    CtlMsgSet77(pages, 1u);
    FrameLayoutUpdate();
    FrameId shown = FrameGetChild(pages, ~1u), other = FrameGetChild(pages, ~0u);
    ASSERT_TRUE(shown && other);
    EXPECT_TRUE(FrameHasClass(shown, UiCtlTabProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(pages, 1), UiCtlPageBodyProc));
    ExpectRectF(FrameGetInsets(shown), {16, 4, 16, 12});
    ExpectRectF(FrameGetInsets(other), {16, 2, 16, 14});
    ExpectRectF(FrameGetInsets(FrameGetChild(pages, 1)), {8, 8, 8, 12});
}

TEST_F(UiCtlSkinPageTest, DropListNamesItsDroppedListAndItsOffsets) {
    FrameId list = Control(UiCtlDropListProc);
    UiDropListPopup popup = {};
    FrameMsgSend(list, UI_DROPLIST_MSG_GET_POPUP, nullptr, &popup);
    EXPECT_EQ(popup.proc, UiCtlDropListPopupProc);
    EXPECT_THAT((std::vector<float>{popup.x0, popup.x1, popup.y0, popup.y1}),
                ElementsAre(4, -4, 5, -5));
    FrameId dropped = Control(UiCtlDropListPopupProc);
    ExpectRectF(FrameGetInsets(dropped), {4, 4, 4, 2});
}

TEST_F(UiCtlSkinPageTest, TipInsetsCloseButtonAndTint) {
    FrameId plain = Window(m_parent, PROC_B, {10, 10}, {200, 100});
    FramePushClass(plain, UiCtlTipProc, 0);
    FrameId closing = Window(m_parent, PROC_B, {10, 200}, {200, 100});
    FramePushClass(closing, UiCtlTipProc, 1);
    FrameLayoutUpdate();
    ExpectRectF(FrameGetInsets(plain), {7, 9, 7, 9});
    ExpectRectF(FrameGetInsets(closing), {7, 9, 7, 20});
    for (FrameId tip : {plain, closing}) {
        uint32_t hit = 0;
        FrameMsgHitTest test = {190, 90, 200, 100, &hit};
        Send(tip, FRAME_MSG_FRAME_HIT, &test);
        EXPECT_EQ(hit, tip == closing ? 2u : 0u);
    }
    Update();
    EXPECT_TRUE(Layer(closing, 0).empty());
    EXPECT_EQ(Layer(closing, 2).size(), 1u);
    EXPECT_TRUE(Layer(plain, 2).empty());
    CtlMsgSendValue(closing, UI_DLG_MSG_SET_TINT, 0x40ff0000u);
    Update();
    ASSERT_EQ(Layer(closing, 0).size(), 1u);
    EXPECT_EQ(Model(Layer(closing, 0)[0])->Submodel(0).color, 0x40ff0000u);
}

TEST_F(UiCtlSkinPageTest, TipButtonPassesItsButtonsClickAndMessagesOn) {
    FrameId tip = Control(UiCtlTipButtonProc);
    FrameId button = FrameGetChild(tip, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    ExpectRectF(FrameGetInsets(tip), {5, 7, 5, 7});
    CtlMsg70(tip);   // the button's click message, through the tip
    EXPECT_THAT(m_notes, ElementsAre(CTL_BTN_NOTIFY_CLICKED));
}

}   // namespace
