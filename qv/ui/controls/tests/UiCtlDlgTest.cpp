// The dialog frame and the skins: insets and hit tests by class flags, the cancel key and its
// preference, the tint, the moved broadcast, and the message box's skinned children.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/dialog/DlgMsg.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefInt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

using testing::ElementsAre;

namespace {

class UiCtlDlgTest : public UiCtlTest {
protected:
    void SetUp() override {
        UiCtlTest::SetUp();
        PrefInitialize();
        IPrefSetFlag(UI_PREF_FLAG_CANCEL_KEY_OFF, 0, 0);
    }
    // A 300 by 200 dialog frame pushed with `flags` on a plain frame.
    FrameId Dialog(uint32_t flags) {
        FrameId dlg = Window(m_parent, PROC_B, {100, 100}, {300, 200});
        FramePushClass(dlg, UiCtlDlgProc, flags);
        FrameLayoutUpdate();
        return dlg;
    }
    static uint32_t HitAt(FrameId dlg, float x, float y) {
        uint32_t result = 0;
        FrameMsgHitTest test = {x, y, 300, 200, &result};
        Send(dlg, FRAME_MSG_FRAME_HIT, &test);
        return result;
    }
};

TEST_F(UiCtlDlgTest, InsetsFollowBorderTitleAndCloseButton) {
    struct Case {
        uint32_t flags;
        RectF insets;
    };
    const Case cases[] = {
        {0, {14, 16, 14, 10}},
        {UI_DLG_THIN_BORDER, {9, 10, 9, 3}},
        {UI_DLG_TITLE_BAND, {14, 16, 14, 30}},
        {UI_DLG_GRIP_HEIGHT, {14, 16, 14, 30}},   // a grip brings the title band
        {UI_DLG_CLOSE_BUTTON, {14, 16, 14, 16}},
        {UI_DLG_CLOSE_BUTTON | UI_DLG_THIN_BORDER, {9, 10, 9, 16}},
        {UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND | UI_DLG_THIN_BORDER, {9, 10, 9, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        ExpectRectF(FrameGetInsets(Dialog(c.flags)), c.insets);
    }
}

TEST_F(UiCtlDlgTest, HitTestAnswersCloseGripsAndTitleBand) {
    struct Case {
        uint32_t flags;
        float x, y;
        uint32_t want;
    };
    const Case cases[] = {
        // Without close button, grips and title band nothing answers.
        {0, 150, 190, 0},
        {0, 290, 5, 0},
        {UI_DLG_THIN_BORDER | UI_DLG_NO_CANCEL_KEY, 150, 190, 0},
        // The title band alone drags by its 20 units below the top.
        {UI_DLG_TITLE_BAND, 150, 190, 12},
        {UI_DLG_TITLE_BAND, 150, 179, 0},
        // Close button: 8 inside the right edge and 2 below the top with a title band...
        {UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND, 285, 190, 2},
        {UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND, 293, 190, 12},
        // ...else 10 inside and 2 beyond the top.
        {UI_DLG_CLOSE_BUTTON, 282, 200, 2},
        {UI_DLG_CLOSE_BUTTON, 150, 190, 0},
        // Grips in the 28 by 24 corner on the right.
        {UI_DLG_GRIP_WIDTH | UI_DLG_GRIP_HEIGHT, 290, 5, 6},
        {UI_DLG_GRIP_WIDTH, 273, 23, 9},
        {UI_DLG_GRIP_HEIGHT, 290, 5, 10},
        {UI_DLG_GRIP_HEIGHT, 271, 5, 0},
        {UI_DLG_GRIP_HEIGHT, 290, 25, 0},
        {UI_DLG_GRIP_HEIGHT, 150, 195, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << std::dec << " at "
                                        << c.x << "," << c.y);
        EXPECT_EQ(HitAt(Dialog(c.flags), c.x, c.y), c.want);
    }
}

TEST_F(UiCtlDlgTest, CancelKeyClosesUnlessTheClassOrThePreferenceSaysNo) {
    struct Case {
        uint32_t flags;
        uint32_t prefOff;
        bool closes;
    };
    const Case cases[] = {
        {UI_DLG_CLOSE_BUTTON, 0, true},
        {UI_DLG_CLOSE_BUTTON, 1, false},
        {UI_DLG_CLOSE_BUTTON | UI_DLG_NO_CANCEL_KEY, 0, false},
        {UI_DLG_TITLE_BAND, 0, false},   // no close button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "flags 0x" << std::hex << c.flags << " pref " << c.prefOff);
        IPrefSetFlag(UI_PREF_FLAG_CANCEL_KEY_OFF, c.prefOff, 0);
        FrameId dlg = Dialog(c.flags);
        KeyPress(UI_DLG_CANCEL_KEY);
        EXPECT_EQ(FrameIsValid(dlg), !c.closes);
        // Delivered to the dialog directly, as to a focused one, the key obeys the same rule.
        if (FrameIsValid(dlg)) {
            FrameMsgKey key = {UI_DLG_CANCEL_KEY, 0, 0};
            Send(dlg, FRAME_MSG_KEY_DOWN, &key);
            EXPECT_TRUE(FrameIsValid(dlg));
        }
        if (FrameIsValid(dlg))
            FrameDestroy(dlg);
    }
}

TEST_F(UiCtlDlgTest, TogglingThePreferenceTakesEffectOnOpenDialogs) {
    FrameId dlg = Dialog(UI_DLG_CLOSE_BUTTON);
    IPrefSetFlag(UI_PREF_FLAG_CANCEL_KEY_OFF, 1, 0);
    KeyPress(UI_DLG_CANCEL_KEY);
    ASSERT_TRUE(FrameIsValid(dlg));
    IPrefSetFlag(UI_PREF_FLAG_CANCEL_KEY_OFF, 0, 0);
    KeyPress(UI_DLG_CANCEL_KEY);
    EXPECT_FALSE(FrameIsValid(dlg));
}

TEST_F(UiCtlDlgTest, EndOfDragBroadcastsTheDialogUnlessFlagged) {
    FrameId listener = Make(FRAME_ID_ROOT, PROC_C);
    FrameMsgRegister(listener, UI_MSG_DLG_MOVED);
    std::vector<FrameId> moved;
    On(PROC_C, UI_MSG_DLG_MOVED, [&](const FrameMsgHdr*, void* payload, void*) {
        moved.push_back(static_cast<const UiMsgDlgMoved*>(payload)->frameId);
        return 0u;
    });
    FrameId plain = Dialog(UI_DLG_TITLE_BAND);
    FrameId quiet = Dialog(UI_DLG_TITLE_BAND | UI_DLG_NO_MOVED_BROADCAST);
    for (uint32_t msg : {FRAME_MSG_MOVE_END, FRAME_MSG_RESIZE_END}) {
        Send(plain, msg, nullptr);
        Send(quiet, msg, nullptr);
    }
    EXPECT_THAT(moved, ElementsAre(plain, plain));
}

TEST_F(UiCtlDlgTest, DrawsTitleBandBodyCloseButtonAndTint) {
    FrameId dlg = Dialog(UI_DLG_CLOSE_BUTTON | UI_DLG_TITLE_BAND);
    FrameSetTitle(dlg, u"\x0108\x0101");   // any coded text: the fake decoder answers at once
    Update();
    EXPECT_EQ(Layer(dlg, 1).size(), 2u);   // title band and body
    EXPECT_EQ(Layer(dlg, 2).size(), 1u);   // close button
    EXPECT_FALSE(Layer(dlg, 3).empty());   // title
    EXPECT_TRUE(Layer(dlg, 0).empty());    // no tint yet
    CtlMsgSendValue(dlg, UI_DLG_MSG_SET_TINT, 0x80102030u);
    Update();
    ASSERT_EQ(Layer(dlg, 0).size(), 1u);
    EXPECT_EQ(Model(Layer(dlg, 0)[0])->Submodel(0).color, 0x80102030u);

    FrameId bare = Dialog(UI_DLG_TRANSLUCENT);
    Update();
    ASSERT_EQ(Layer(bare, 1).size(), 1u);   // the window art alone
    EXPECT_TRUE(Layer(bare, 2).empty());
    EXPECT_TRUE(Layer(bare, 3).empty());
}

TEST_F(UiCtlDlgTest, MessageBoxChildrenWearTheProductSkins) {
    FrameId box = FrameCreate(m_parent, DLG_MSG_STYLE_BTN_2 | DLG_MSG_STYLE_BTN_5, 0,
                              UiCtlDlgMsgProc, const_cast<char16_t*>(u"Text"), nullptr);
    FramePushClass(box, UiCtlDlgProc, UI_DLG_CLOSE_BUTTON);
    for (uint32_t code : {2u, 5u}) {
        FrameId button = FrameGetChild(box, code);
        ASSERT_TRUE(button);
        EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc));
    }
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, DLG_MSG_CHILD_TEXT), UiCtlTextProc));
}

TEST_F(UiCtlDlgTest, ButtonInsetsSinkWhilePressedOrChecked) {
    FrameId push = Window(m_parent, UiCtlBtnProc, {10, 10}, {100, 30});
    FrameId check = FrameCreate(m_parent, CTL_BTN_STYLE_TOGGLE, 0, CtlBtnProc, nullptr, nullptr);
    FramePushClass(check, UiCtlBtnProc, UI_BTN_CHECK_BOX);
    const Vector2 pos = {10, 100}, size = {100, 30};
    FrameSetRect(check, &pos, &size);
    FrameLayoutUpdate();
    ExpectRectF(FrameGetInsets(push), {10, 11, 10, 9});
    ExpectRectF(FrameGetInsets(check), {6, 5, 8, 6});
    CtlMsgSet71(check, 1);
    ExpectRectF(FrameGetInsets(check), {6, 4, 8, 7});
    MouseDown({50, 20});
    ExpectRectF(FrameGetInsets(push), {11, 10, 9, 10});
    MouseUp({50, 20});
    float box[3] = {};
    FrameMsgSend(push, CTL_BTN_MSG_BOX_METRICS, nullptr, box);
    EXPECT_THAT(box, ElementsAre(18, 18, 4));
}

TEST_F(UiCtlDlgTest, ButtonArtFollowsKindStateAndHover) {
    struct Case {
        const char* name;
        uint32_t classFlags, styles;
        bool checked, pressed, disabled;
        uint32_t art;
    };
    constexpr uint32_t ART = UI_BTN_STYLE_ART, TOGGLE = CTL_BTN_STYLE_TOGGLE;
    const Case cases[] = {
        {"push", 0, ART, false, false, false, UI_ART_BTN},
        {"push pressed", 0, ART, false, true, false, UI_ART_BTN_PRESSED},
        {"default", 0, ART | CTL_BTN_STYLE_DEFAULT, false, false, false, UI_ART_BTN_DEFAULT},
        {"default pressed", 0, ART | CTL_BTN_STYLE_DEFAULT, false, true, false,
         UI_ART_BTN_DEFAULT_PRESSED},
        {"push disabled", 0, ART, false, false, true, UI_ART_BTN_DISABLED},
        {"check", UI_BTN_CHECK_BOX, ART | TOGGLE, false, false, false, UI_ART_CHECK},
        {"check checked", UI_BTN_CHECK_BOX, ART | TOGGLE, true, false, false, UI_ART_CHECK_PRESSED},
        {"check disabled", UI_BTN_CHECK_BOX, ART | TOGGLE, true, false, true,
         UI_ART_CHECK_DISABLED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId button = FrameCreate(m_parent, c.styles, 0, CtlBtnProc, nullptr, nullptr);
        FramePushClass(button, UiCtlBtnProc, c.classFlags);
        const Vector2 pos = {10, 10}, size = {100, 30};
        FrameSetRect(button, &pos, &size);
        Update();
        TakeArt();
        if (c.checked)
            CtlMsgSet71(button, 1);
        if (c.disabled)
            FrameEnable(button, 0);
        if (c.pressed)
            MouseDown({50, 20});
        FrameContentInvalidate(button);
        Update();
        std::set<uint32_t> art = TakeArt();
        // The pointer rests on a pressed button: its highlight comes with it.
        std::set<uint32_t> want = {c.art};
        if (c.pressed)
            want.insert(UI_ART_BTN_HIGHLIGHT);
        EXPECT_EQ(art, want);
        if (c.pressed)
            MouseUp({50, 20});
        FrameDestroy(button);
    }
}

TEST_F(UiCtlDlgTest, ButtonWithoutTheArtStyleDrawsNoBackground) {
    FrameId button = FrameCreate(m_parent, 0, 0, UiCtlBtnProc, nullptr, nullptr);
    const Vector2 pos = {10, 10}, size = {100, 30};
    FrameSetRect(button, &pos, &size);
    Update();
    EXPECT_TRUE(Layer(button, 0).empty());
    EXPECT_TRUE(TakeArt().empty());
}

}   // namespace
