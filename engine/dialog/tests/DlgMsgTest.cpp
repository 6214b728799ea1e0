// The message box: the button sets its styles choose and their keys, the notifications that close
// it or keep it open, the check box, the product's procedures, its layout and ideal size, and its
// checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlTextMl.h"
#include "engine/controls/CtlView.h"
#include "engine/dialog/DlgMsg.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// One notification as the parent window received it. The defaulted comparison lets ElementsAre
// match whole notes, so a wrong p1 fails a test just as a wrong id does.
struct Note {
    uint32_t id;
    uintptr_t p1;
    bool operator==(const Note&) const = default;
};

// Static, because a frame procedure is a plain function and cannot reach the fixture; SetUp sets
// it back to zero so that counts don't carry over between tests.
uint32_t s_created = 0;   // message 70 answers given by the product procedure
// Passes every message on unchanged. It and ProductTextProc exist as two functions so that
// FrameHasClass can tell which of them was pushed on a child.
uint32_t ProductBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}
uint32_t ProductTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}
// A product's dialog class layered on the message box: it names DlgMsgProc as its base, answers
// message 70 itself and hands the rest down.
uint32_t ProductDlgProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // There is no return here: after the base is filled in, the query goes on to FrameMsgCallBase
    // like other messages.
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = DlgMsgProc;
    if (hdr->msgId == DLG_MSG_MSG_GET_PROCS) {
        ++s_created;
        *static_cast<DlgMsgProcs*>(out) = {ProductBtnProc, ProductTextProc};
        // Returns without calling the base, so the record just written is the final answer.
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Gives each test an 800 by 600 parent window that logs its children's notifications in order of
// arrival. Tests make boxes with Dialog, act on them, then read the log with TakeNotes.
class DlgMsgTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        UseBuiltInFont();
        CFrameFakeDecoder::Install();
        CFrameFakeDecoder::SetImmediate(true);
        s_created = 0;
        // Created before any dialog, since Dialog uses m_parent as the parent of the box and the
        // notifications are caught there.
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {800, 600});
        OnChildNote(PROC_A, [this](const FrameNotify& notify) {
            m_notes.push_back({notify.notifyId, notify.p1});
        });
    }
    // The reverse of SetUp: the fake decoder is removed only after the base fixture has been torn
    // down, because texts were decoded through it while the frames existed.
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    // Makes a box under m_parent and lays it out at once, so callers can read child rectangles
    // straight away. The 400 by 200 size is imposed here and is independent of the ideal size that
    // other tests ask for. The text travels as the create parameter, hence the cast.
    FrameId Dialog(uint32_t styles, const char16_t* text = u"Text", FFrameProc proc = DlgMsgProc) {
        FrameId id = FrameCreate(m_parent, styles, 0, proc, const_cast<char16_t*>(text), nullptr);
        const Vector2 pos = {100, 100}, size = {400, 200};
        FrameSetRect(id, &pos, &size);
        FrameLayoutUpdate();
        return id;
    }
    // Sends a full key stroke, so no key stays down for the next case. No frame is named; the
    // frame system has to route the key to the box.
    static void Press(uint32_t key) {
        FrameKeyDown(key, 0, 0);
        FrameKeyUp(key, 0, 0);
    }
    // Swapping empties the log, so a later call returns only what arrived since this one.
    std::vector<Note> TakeNotes() {
        std::vector<Note> notes;
        notes.swap(m_notes);
        return notes;
    }

    FrameId m_parent = 0;
    std::vector<Note> m_notes;
};

// The child codes present, and for each button its key styles.
TEST_F(DlgMsgTest, StylesChooseTheButtonsAndTheirKeys) {
    constexpr uint32_t D = CTL_BTN_STYLE_DEFAULT, C = CTL_BTN_STYLE_CANCEL;
    struct Case {
        uint32_t styles;
        // Listed in ascending code order, because the loop below collects them that way and the
        // vector comparison depends on order.
        std::vector<std::pair<uint32_t, uint32_t>> buttons;   // code, keys
    };
    // The rows show the rules. A lone button takes both keys. With several, the lowest code
    // present gets Cancel and the highest Default, and a middle one gets neither: 0x10000 | 0x4000
    // | 0x1000 gives 2 Cancel, 4 none, 6 Default. 0x8000 wins over 0x4000 and 0x10000, so 0x4000 |
    // 0x8000 leaves button 5 alone. 0x10000 without 0x4000 falls back to button 2.
    const Case cases[] = {
        {0, {{2, D | C}}},
        {0x1000, {{2, D | C}}},
        {0x8000, {{5, D | C}}},
        {0x8000 | 0x1000, {{2, C}, {5, D}}},
        {0x8000 | 0x1000 | 0x10000 | 0x4000, {{2, C}, {5, D}}},
        {0x10000 | 0x4000, {{4, C}, {6, D}}},
        {0x10000 | 0x4000 | 0x1000, {{2, C}, {4, 0}, {6, D}}},
        {0x10000, {{2, D | C}}},
        {0x4000 | 0x8000, {{5, D | C}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles 0x" << std::hex << c.styles);
        FrameId dlg = Dialog(c.styles);
        std::vector<std::pair<uint32_t, uint32_t>> buttons;
        // Code 3 is left out because it is the check box, which is checked separately below.
        for (uint32_t code : {2u, 4u, 5u, 6u})
            if (FrameId btn = FrameGetChild(dlg, code)) {
                buttons.push_back({code, FrameTestStyles(btn, D | C)});
                EXPECT_EQ(FrameTestStyles(btn, 0x200000 | CTL_BTN_STYLE_NO_BOX | 0x300),
                          0x200000u | CTL_BTN_STYLE_NO_BOX | 0x300u);
            }
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(FrameGetChild(dlg, DLG_MSG_CHILD_CHECK), 0u);
        EXPECT_EQ(FrameGetChild(dlg, DLG_MSG_CHILD_ICON), 0u);
        EXPECT_TRUE(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT));
        EXPECT_EQ(FrameTestStyles(dlg, 0x30), 0x30u);
        FrameDestroy(dlg);
    }
}

TEST_F(DlgMsgTest, TheOnlyButtonTakesEnterAndEscapeNotifiesAndCloses) {
    for (uint32_t key : {uint32_t(KEY_ENTER), uint32_t(KEY_ESCAPE)}) {
        FrameId dlg = Dialog(0);
        Press(key);
        // Press sends both a down and an up, so exactly one note also shows that a stroke does not
        // notify twice.
        EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_MSG_NOTIFY_BTN_2, 0})) << key;
        EXPECT_FALSE(FrameIsValid(dlg));
    }
}

TEST_F(DlgMsgTest, ThreeButtonsStandRightToLeftAndEachNotifiesItsOwnId) {
    const uint32_t styles = 0x10000 | 0x4000 | 0x1000;
    FrameId dlg = Dialog(styles);
    // The rectangles are copied out here because the box is destroyed before the second half of
    // the test.
    const RectF b2 = FrameGetFrameRect(FrameGetChild(dlg, 2));
    const RectF b4 = FrameGetFrameRect(FrameGetChild(dlg, 4));
    const RectF b6 = FrameGetFrameRect(FrameGetChild(dlg, 6));
    const RectF d = FrameGetClientRect(dlg);
    EXPECT_FLOAT_EQ(b2.x1, d.x1);
    EXPECT_FLOAT_EQ(b4.x1, b2.x0);
    EXPECT_FLOAT_EQ(b6.x1, b4.x0);
    for (const RectF& b : {b2, b4, b6}) {
        // y runs upward, so equal y0 means the buttons sit on the bottom edge of the box.
        EXPECT_FLOAT_EQ(b.y0, d.y0);
        EXPECT_GE(b.x1 - b.x0, 120.0f);
    }
    FrameDestroy(dlg);

    struct Case {
        uint32_t key;   // 0: click button 4 by message
        uint32_t id;
    };
    // Button 4 is the middle one and has no key, so it can only be reached by a click message.
    // Zero is also the value of KEY_ALT, so that key could not be added as a case here.
    for (const Case& c : {Case{KEY_ENTER, DLG_MSG_NOTIFY_BTN_6},
                          Case{KEY_ESCAPE, DLG_MSG_NOTIFY_BTN_2}, Case{0, DLG_MSG_NOTIFY_BTN_4}}) {
        dlg = Dialog(styles);
        if (c.key)
            Press(c.key);
        else
            CtlMsg70(FrameGetChild(dlg, 4));
        EXPECT_THAT(TakeNotes(), ElementsAre(Note{c.id, 0})) << c.key;
        EXPECT_FALSE(FrameIsValid(dlg));
    }
    // Button 5 needs a box of its own: its style excludes buttons 4 and 6.
    dlg = Dialog(0x8000);
    CtlMsg70(FrameGetChild(dlg, 5));
    EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_MSG_NOTIFY_BTN_5, 0}));
}

TEST_F(DlgMsgTest, TheCheckBoxNotifiesBothWaysAndTheDialogStays) {
    FrameId dlg = Dialog(DLG_MSG_STYLE_BTN_CHECK);
    FrameId check = FrameGetChild(dlg, DLG_MSG_CHILD_CHECK);
    ASSERT_TRUE(check);
    EXPECT_EQ(FrameTestStyles(check, CTL_BTN_STYLE_TOGGLE | 0x300), CTL_BTN_STYLE_TOGGLE | 0x300u);
    // Starts at neither 0 nor 1, so a message that wrote nothing would be noticed.
    uint32_t checked = 7;
    CtlMsg70(check);
    FrameMsgSend(dlg, DLG_MSG_MSG_GET_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    CtlMsg70(check);
    FrameMsgSend(dlg, DLG_MSG_MSG_GET_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 0u);
    EXPECT_THAT(TakeNotes(),
                ElementsAre(Note{DLG_MSG_NOTIFY_CHECK, 1}, Note{DLG_MSG_NOTIFY_CHECK, 0}));
    EXPECT_TRUE(FrameIsValid(dlg));

    // The state travels in the payload pointer itself, packed by FrameMsgWord. The last read gave
    // 0, so reading 1 afterwards proves the change.
    FrameMsgSend(dlg, DLG_MSG_MSG_SET_CHECKED, FrameMsgWord(1), nullptr);
    FrameMsgSend(dlg, DLG_MSG_MSG_GET_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_TRUE(FrameIsValid(dlg));
}

// The only button holds both keys, so Enter and Escape each produce the same note, and the second
// arrives only because the box survived the first.
TEST_F(DlgMsgTest, KeepOpenStyleNotifiesWithoutClosing) {
    FrameId dlg = Dialog(DLG_MSG_STYLE_KEEP_OPEN);
    Press(KEY_ENTER);
    Press(KEY_ESCAPE);
    EXPECT_THAT(TakeNotes(),
                ElementsAre(Note{DLG_MSG_NOTIFY_BTN_2, 0}, Note{DLG_MSG_NOTIFY_BTN_2, 0}));
    EXPECT_TRUE(FrameIsValid(dlg));
}

TEST_F(DlgMsgTest, AParentThatDestroysTheDialogOnTheNotificationIsSafe) {
    FrameId dlg = Dialog(0);
    // The parent destroys the box from inside the notification, before the box gets to close
    // itself. The box must therefore cope with its frame being gone when the notification returns.
    // The validity test keeps this handler from destroying it twice.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        if (static_cast<const FrameNotify*>(payload)->notifyId == DLG_MSG_NOTIFY_BTN_2 &&
            FrameIsValid(dlg))
            FrameDestroy(dlg);
        return 0u;
    });
    Press(KEY_ENTER);
    EXPECT_FALSE(FrameIsValid(dlg));
}

TEST_F(DlgMsgTest, AFollowedLinkIsPassedOnAndCloses) {
    FrameId dlg = Dialog(0);
    // The link comes from the markup page inside the scrolling view, not from the view, so the
    // page has to be fetched first.
    FrameId page = CtlViewGetPage(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT));
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameHasClass(page, CtlTextMlProc));
    // Raises the link notification directly instead of clicking on text; 42 is arbitrary and must
    // come out unchanged as p1 of the box's own notification.
    FrameMsgNotify(page, CTLTEXTML_NOTIFY_ANCHOR_CLICK, 42, 0);
    EXPECT_THAT(TakeNotes(), ElementsAre(Note{DLG_MSG_NOTIFY_LINK, 42}));
    EXPECT_FALSE(FrameIsValid(dlg));
}

TEST_F(DlgMsgTest, TheProductProceduresArePushedOnTheButtonsAndTheText) {
    FrameId dlg =
        Dialog(0x10000 | 0x4000 | 0x1000 | DLG_MSG_STYLE_BTN_CHECK, u"Text", ProductDlgProc);
    // One answer serves all the children: five are checked below, yet message 70 was sent once.
    EXPECT_EQ(s_created, 1u);
    for (uint32_t code : {2u, 3u, 4u, 6u})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(dlg, code), ProductBtnProc)) << code;
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT), ProductTextProc));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT), ProductBtnProc));
}

TEST_F(DlgMsgTest, TheIconStandsTopLeftAndTheCheckBoxAboveTheButtons) {
    // Any icon style makes the icon; without one there is none.
    for (uint32_t styles : {0x20000u, 0x40000u, 0x80000u, 0x20000u | 0x80000u})
        EXPECT_TRUE(FrameGetChild(Dialog(styles), DLG_MSG_CHILD_ICON)) << styles;

    FrameId dlg = Dialog(0x20000 | DLG_MSG_STYLE_BTN_CHECK);
    const RectF d = FrameGetClientRect(dlg);
    const RectF icon = FrameGetFrameRect(FrameGetChild(dlg, DLG_MSG_CHILD_ICON));
    const RectF check = FrameGetFrameRect(FrameGetChild(dlg, DLG_MSG_CHILD_CHECK));
    const RectF button = FrameGetFrameRect(FrameGetChild(dlg, DLG_MSG_CHILD_BTN_2));
    const RectF text = FrameGetFrameRect(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT));
    EXPECT_FLOAT_EQ(icon.x0, d.x0);
    EXPECT_FLOAT_EQ(icon.y1, d.y1);
    EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 56.0f);
    EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 56.0f);
    // The icon's 56 and this gap of 10 make up the 66 units that an icon takes from the width.
    EXPECT_FLOAT_EQ(check.x0, icon.x1 + 10);
    EXPECT_FLOAT_EQ(check.y0, button.y1 + 10);
    EXPECT_FLOAT_EQ(text.x0, icon.x1 + 10);
    EXPECT_FLOAT_EQ(text.y1, d.y1 - 10);
    EXPECT_LE(text.x1, d.x1 - 20);
    EXPECT_GE(text.y0, check.y1 + 16);

    // The icon adds 40 to the width the box starts from; its 66 and the text's gap of 20 come
    // out of it, so a long text fills the box past the plain minimum but within 400.
    std::u16string longText(400, u'w');
    // Spaces at 5, 11, 17 and so on cut the text into words of five letters, giving it places to
    // wrap.
    for (size_t i = 5; i < longText.size(); i += 6)
        longText[i] = u' ';
    // Far larger than any box, so the width limits seen below come from the box itself.
    const Vector2 avail = {2000, 2000};
    const Vector2 plain = FrameGetIdealSize(Dialog(0, longText.c_str()), &avail);
    const Vector2 withIcon = FrameGetIdealSize(Dialog(0x40000, longText.c_str()), &avail);
    EXPECT_FLOAT_EQ(plain.x, 330.0f);
    EXPECT_GT(withIcon.x, 330.0f);
    EXPECT_LE(withIcon.x, 400.0f);
}

TEST_F(DlgMsgTest, IdealSizeStartsFromTheWidthAndNeverGoesBelowTheMinimum) {
    FrameId small = Dialog(0, u"");
    const Vector2 s = FrameGetIdealSizeUnbounded(small);
    EXPECT_FLOAT_EQ(s.x, 330.0f);
    EXPECT_FLOAT_EQ(s.y, 130.0f);

    std::u16string longText(400, u'w');
    for (size_t i = 5; i < longText.size(); i += 6)
        longText[i] = u' ';
    const Vector2 avail = {2000, 2000};
    const Vector2 normal = FrameGetIdealSize(Dialog(0, longText.c_str()), &avail);
    const Vector2 wide = FrameGetIdealSize(Dialog(DLG_MSG_STYLE_WIDE, longText.c_str()), &avail);
    // The text wraps within 360 (or 560) units; the short lines of the narrow box make it taller.
    EXPECT_LE(normal.x, 360.0f);
    EXPECT_GT(wide.x, 360.0f);
    EXPECT_LE(wide.x, 560.0f);
    EXPECT_GT(normal.y, wide.y);
}

TEST_F(DlgMsgTest, LabelsForMissingButtonsAreIgnored) {
    FrameId dlg = Dialog(0);
    // The icon message gets a string here although its payload is a CtlImgImage; this works only
    // because the box has no icon to pass it to.
    for (uint32_t msg : {DLG_MSG_MSG_SET_BTN_4, DLG_MSG_MSG_SET_BTN_5, DLG_MSG_MSG_SET_BTN_6,
                         DLG_MSG_MSG_SET_CHECK_TEXT, DLG_MSG_MSG_SET_ICON})
        FrameMsgSend(dlg, msg, const_cast<char16_t*>(u"Label"), nullptr);
    FrameMsgSend(dlg, DLG_MSG_MSG_SET_BTN_2, const_cast<char16_t*>(u"Label"), nullptr);
    FrameMsgSend(dlg, DLG_MSG_MSG_SET_TEXT, const_cast<char16_t*>(u"New"), nullptr);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(dlg, DLG_MSG_CHILD_TEXT)), &coded);
    // Comparing through c_str stops at the first zero, so a terminator stored in the array does
    // not count as a difference.
    EXPECT_EQ(std::u16string(coded.begin(), coded.end()).c_str(), std::u16string(u"New"));
}

TEST_F(DlgMsgTest, CheckMessagesNeedTheCheckBoxAndAnOutRecord) {
    FrameId plain = Dialog(0);
    FrameId check = Dialog(DLG_MSG_STYLE_BTN_CHECK);
    uint32_t checked = 0;
    // The death checks run their statement in a child process, so both boxes are still there for
    // the next one.
    EXPECT_DEATH(FrameMsgSend(plain, DLG_MSG_MSG_GET_CHECKED, nullptr, &checked),
                 "DLG_MSG_STYLE_BTN_CHECK");
    EXPECT_DEATH(FrameMsgSend(plain, DLG_MSG_MSG_SET_CHECKED, FrameMsgWord(1), nullptr),
                 "DLG_MSG_STYLE_BTN_CHECK");
    EXPECT_DEATH(FrameMsgSend(check, DLG_MSG_MSG_GET_CHECKED, nullptr, nullptr), "isChecked");
}

}   // namespace
