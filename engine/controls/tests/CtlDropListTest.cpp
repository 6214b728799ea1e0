// The drop list's items: the starting selection, texts that read as empty until decoded, decoding
// again on a font set change, caller values, and sorting that keeps the selection on its item. The
// open list: keys, type-ahead, picking with the mouse, closing, placement and drop height; the
// ideal size and the drawn text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/CtlDropList.h"
#include "engine/controls/CtlList.h"
#include "engine/event/Event.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"

using testing::ElementsAre;

namespace {
class CtlDropListTest : public CtlSmallTest {
protected:
    FrameId DropList(const char16_t* create = nullptr) {
        return Control(CtlDropListProc, 0, create);
    }
    static std::u16string Text(FrameId list, uint32_t index) {
        char16_t buffer[32] = {u'?'};
        CtlDropListGetItemText(list, index, buffer, 32);
        return buffer;
    }
    static std::vector<std::u16string> Texts(FrameId list) {
        std::vector<std::u16string> texts;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            texts.push_back(Text(list, i));
        return texts;
    }
    static uint32_t ByText(const char16_t* a, uint32_t, const char16_t* b, uint32_t) {
        return std::u16string(a) > std::u16string(b);
    }
};
}   // namespace

TEST_F(CtlDropListTest, StartingSelectionAndLastItem) {
    CFrameFakeDecoder::SetImmediate(true);
    const FrameId three = DropList(u"one\0two\0three\0");
    EXPECT_EQ(CtlDropListGetCount(three), 3u);
    EXPECT_EQ(CtlDropListGetSelection(three), 0);
    EXPECT_THAT(Texts(three), ElementsAre(u"one", u"two", u"three"));

    const FrameId empty = DropList();
    EXPECT_EQ(CtlDropListGetCount(empty), 0u);
    EXPECT_EQ(CtlDropListGetSelection(empty), -1);
    CtlDropListAddLiteralItem(empty, u"a", 1);
    CtlDropListAddLiteralItem(empty, u"b", 2);
    CtlMsgSet81(empty, -1);
    EXPECT_EQ(CtlDropListGetSelection(empty), 1);
    CtlMsgSet81(empty, 0);
    EXPECT_EQ(CtlDropListGetSelection(empty), 0);
    // Setting the selection tells nobody: only the user's choices notify.
    EXPECT_TRUE(TakeNotes().empty());

    FrameMsgSend(empty, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(CtlDropListGetCount(empty), 0u);
    EXPECT_EQ(CtlDropListGetSelection(empty), -1);
    EXPECT_FALSE(CtlDropListIsOpen(empty));
}

TEST_F(CtlDropListTest, TextsReadEmptyUntilDecodedAndDecodeAgainOnFontSet) {
    CFrameFakeDecoder::Map(u"$yes", u"Yes");
    const FrameId list = DropList();
    CtlDropListAddItem(list, u"$yes", 7);
    CtlDropListAddLiteralItem(list, u"plain", 8);
    EXPECT_EQ(Text(list, 0), u"");
    EXPECT_EQ(Text(list, 1), u"");
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Text(list, 0), u"Yes");
    EXPECT_EQ(Text(list, 1), u"plain");

    // A short buffer gets a cut text, terminated.
    char16_t two[2] = {u'?', u'?'};
    CtlDropListGetItemText(list, 0, two, 2);
    EXPECT_EQ(std::u16string(two), u"Y");

    // Only the coded item is decoded again, and reads empty meanwhile.
    CFrameFakeDecoder::Map(u"$yes", u"Oui");
    Broadcast(FRAME_MSG_FONT_SET, nullptr);
    EXPECT_EQ(Text(list, 0), u"");
    EXPECT_EQ(Text(list, 1), u"plain");
    EXPECT_EQ(CFrameFakeDecoder::PendingDecodes().size(), 1u);
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(Text(list, 0), u"Oui");

    // An answer that names no item is dropped.
    FrameMsgTextDecoded stray = {12345, u"stray"};
    Send(list, FRAME_MSG_TEXT_DECODED, &stray);
    EXPECT_THAT(Texts(list), ElementsAre(u"Oui", u"plain"));
}

TEST_F(CtlDropListTest, ItemData) {
    CFrameFakeDecoder::SetImmediate(true);
    const FrameId list = DropList();
    CtlDropListAddLiteralItem(list, u"a", 10);
    CtlDropListAddLiteralItem(list, u"b", 20);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 10u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 20u);
    CtlDropListSetItemData(list, -1, 21);
    CtlDropListSetItemData(list, 0, 11);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 11u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 21u);
}

// Texts arrive in any order; each arrival sorts again, and the selection stays on the item the
// user or caller chose rather than on its old index.
TEST_F(CtlDropListTest, SortKeepsSelectionOnItsItem) {
    const FrameId list = DropList();
    CtlMsgSet82(list, &CtlDropListTest::ByText);
    CtlDropListAddLiteralItem(list, u"pear", 1);
    CtlDropListAddLiteralItem(list, u"apple", 2);
    CtlDropListAddLiteralItem(list, u"fig", 3);
    CtlMsgSet81(list, 0);
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(Texts(list), ElementsAre(u"apple", u"fig", u"pear"));
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    EXPECT_EQ(CtlDropListGetItemData(list, 2), 1u);

    CtlDropListAddLiteralItem(list, u"banana", 4);
    CFrameFakeDecoder::Deliver();
    EXPECT_THAT(Texts(list), ElementsAre(u"apple", u"banana", u"fig", u"pear"));
    EXPECT_EQ(CtlDropListGetSelection(list), 3);

    // Setting a function sorts at once; clearing it leaves the order as it is.
    const FrameId later = DropList();
    CFrameFakeDecoder::SetImmediate(true);
    CtlDropListAddLiteralItem(later, u"b", 0);
    CtlDropListAddLiteralItem(later, u"a", 0);
    CtlMsgSet81(later, 0);
    CtlMsgSet82(later, &CtlDropListTest::ByText);
    EXPECT_THAT(Texts(later), ElementsAre(u"a", u"b"));
    EXPECT_EQ(CtlDropListGetSelection(later), 1);
    CtlMsgSet82(later, FCtlDropListSort(nullptr));
    CtlDropListAddLiteralItem(later, u"0", 0);
    EXPECT_THAT(Texts(later), ElementsAre(u"a", u"b", u"0"));
}

TEST_F(CtlDropListTest, BadArgumentsAssert) {
    const FrameId list = DropList();
    EXPECT_DEATH(CtlDropListAddItem(list, nullptr, 0), "text");
    EXPECT_DEATH(CtlDropListGetItemData(list, 0), "msg->index < prop->items.Count\\(\\)");
    EXPECT_DEATH(CtlMsgSet81(list, 0), "selection == \\(unsigned\\)-1");
    EXPECT_DEATH(CtlDropListSetItemData(list, 3, 0), "msg.index == \\(unsigned\\)-1");
    EXPECT_DEATH(CtlDropListIsOpen(0), "frameId");
}

TEST_F(CtlDropListTest, InsetsLeaveRoomForTheSquare) {
    const FrameId list = DropList();
    RectF insets = {-1, -1, -1, -1};
    Send(list, FRAME_MSG_INSETS, nullptr, &insets);
    EXPECT_FLOAT_EQ(insets.x0, 0);
    EXPECT_FLOAT_EQ(insets.y0, 0);
    EXPECT_FLOAT_EQ(insets.x1, 16);
    EXPECT_FLOAT_EQ(insets.y1, 0);
}

// The list opens under the control, or above it where below has no room; a press on the control
// opens and closes it and leaves the selection alone.
TEST_F(CtlDropListTest, OpensBelowOrAboveAndPressToggles) {
    CFrameFakeDecoder::SetImmediate(true);
    const FrameId low = DropList(u"a\0b\0");
    const FrameId high = DropList(u"a\0b\0");
    const Vector2 highPos = {0, 200};
    const Vector2 size = {100, 20};
    FrameSetRect(high, &highPos, &size);
    FrameLayoutUpdate();
    TakeNotes();

    CtlDropListOpen(high);
    FrameLayoutUpdate();
    ASSERT_TRUE(CtlDropListIsOpen(high));
    const RectF under = FrameGetFrameRect(FrameGetChild(high, CTL_LIST));
    EXPECT_FLOAT_EQ(under.y1, FrameGetFrameRect(high).y0);
    EXPECT_GT(under.y1, under.y0);
    CtlDropListClose(high);
    EXPECT_FALSE(CtlDropListIsOpen(high));
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{CTL_DROPLIST_NOTIFY_CLOSE, 0, 0}));

    CtlDropListOpen(low);
    FrameLayoutUpdate();
    ASSERT_TRUE(CtlDropListIsOpen(low));
    const RectF over = FrameGetFrameRect(FrameGetChild(low, CTL_LIST));
    EXPECT_FLOAT_EQ(over.y0, FrameGetFrameRect(low).y1);
    EXPECT_GT(over.y1, over.y0);

    Mouse(low, FRAME_MSG_MOUSE_DOWN, 0, 1, 1);
    EXPECT_FALSE(CtlDropListIsOpen(low));
    Mouse(low, FRAME_MSG_MOUSE_DOWN, 0, 1, 1);
    EXPECT_TRUE(CtlDropListIsOpen(low));
    EXPECT_THAT(TakeNotes(), ElementsAre(CtlNote{CTL_DROPLIST_NOTIFY_CLOSE, 0, 0},
                                         CtlNote{CTL_DROPLIST_NOTIFY_OPEN, 0, 0}));
    EXPECT_EQ(CtlDropListGetSelection(low), 0);
}

namespace {
// A drop list at (0, 200), 100 by 20 inside the 400 by 300 parent, so that its list opens below.
class CtlDropListOpenTest : public CtlDropListTest {
protected:
    FrameId Placed(const char16_t* create, uint32_t styles = 0, FFrameProc proc = CtlDropListProc) {
        CFrameFakeDecoder::SetImmediate(true);
        const FrameId id = Control(proc, styles, create);
        const Vector2 pos = {0, 200};
        const Vector2 size = {100, 20};
        FrameSetRect(id, &pos, &size);
        Update();
        TakeNotes();
        return id;
    }
    static FrameId List(FrameId drop) { return FrameGetChild(drop, CTL_LIST); }
    static int32_t ListSelection(FrameId drop) {
        int32_t selection = -2;
        FrameMsgSend(List(drop), CTL_LIST_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }
    // A screen point inside the open list's row, found through the list's own hit test.
    static Vector2 RowPoint(FrameId drop, int32_t row) {
        const FrameId list = List(drop);
        const RectF rect = FrameGetClientRect(list);
        for (float y = rect.y1 - 0.5f; y > rect.y0; y -= 1.0f) {
            const Vector2 screen = {rect.x0 + 5, y};
            const Vector2 local = FrameConvertPoint(0, &screen, list);
            CtlListHit hit = {local.x, local.y, -1, -1};
            FrameMsgSend(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
            if (hit.row == row)
                return screen;
        }
        ADD_FAILURE() << "no row " << row;
        return {};
    }
    static uint32_t Seconds(float seconds) { return uint32_t(seconds * 1000.0f); }
};

constexpr CtlNote OPENED = {CTL_DROPLIST_NOTIFY_OPEN, 0, 0};
constexpr CtlNote CLOSED = {CTL_DROPLIST_NOTIFY_CLOSE, 0, 0};
CtlNote Chose(uintptr_t index) {
    return {CTL_DROPLIST_NOTIFY_SELECT, index, 0};
}
}   // namespace

// Keys on a closed and an open list, from a given selection: what they do to the selection, the
// list and the parent.
TEST_F(CtlDropListOpenTest, KeysOpenMoveAndClose) {
    struct Case {
        const char* name;
        int32_t start;
        bool open;
        std::vector<uint32_t> keys;
        int32_t selection;
        bool openAfter;
        std::vector<CtlNote> notes;
    };
    const Case cases[] = {
        {"down opens", 0, false, {KEY_DOWN}, 0, true, {OPENED}},
        {"right opens", 1, false, {KEY_RIGHT}, 1, true, {OPENED}},
        {"up and left do nothing closed", 1, false, {KEY_UP, KEY_LEFT}, 1, false, {}},
        {"escape and enter do nothing closed",
         1,
         false,
         {KEY_ESCAPE, KEY_ENTER, 105},
         1,
         false,
         {}},
        {"down moves on and stops at the end",
         0,
         true,
         {KEY_DOWN, KEY_RIGHT, KEY_DOWN},
         2,
         true,
         {Chose(1), Chose(2)}},
        {"up moves back and stops at the first",
         2,
         true,
         {KEY_UP, KEY_LEFT, KEY_UP},
         0,
         true,
         {Chose(1), Chose(0)}},
        {"down from none takes the first", -1, true, {KEY_DOWN}, 0, true, {Chose(0)}},
        {"up from none takes the last", -1, true, {KEY_UP}, 2, true, {Chose(2)}},
        {"escape closes", 1, true, {KEY_ESCAPE}, 1, false, {CLOSED}},
        {"keypad enter closes", 1, true, {105}, 1, false, {CLOSED}},
        {"letters without the keyboard style do nothing", 0, true, {'B'}, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId drop = Placed(nullptr);
        for (const char16_t* text : {u"a", u"b", u"c"})
            CtlDropListAddLiteralItem(drop, text, 0);
        if (c.start >= 0)
            CtlMsgSet81(drop, c.start);
        if (c.open)
            CtlDropListOpen(drop);
        TakeNotes();
        for (uint32_t key : c.keys)
            Key(drop, FRAME_MSG_KEY_DOWN, key);
        EXPECT_EQ(CtlDropListGetSelection(drop), c.selection);
        ASSERT_EQ(CtlDropListIsOpen(drop), c.openAfter);
        if (c.openAfter) {
            EXPECT_EQ(ListSelection(drop), c.selection);   // the list shows the same row
        }
        EXPECT_EQ(TakeNotes(), c.notes);
        FrameDestroy(drop);
    }
}

// With the keyboard style the open list takes the focus and the keys; typed letters find the
// first item that starts with them, and a second's pause starts the search over.
TEST_F(CtlDropListOpenTest, TypeAheadFindsItemsAndStartsOverAfterASecond) {
    const FrameId drop =
        Placed(u"cherry\0apple\0Abacus\0about\0", CTL_DROPLIST_STYLE_KEYBOARD | CTL_STYLE_TAB_STOP);
    CtlDropListOpen(drop);
    EXPECT_EQ(FrameKeyGetFocus(), drop);

    KeyPress('A');
    EXPECT_EQ(CtlDropListGetSelection(drop), 1);
    KeyPress(KEY_SHIFT);   // a modifier is no character: the search goes on
    KeyPress('B');
    EXPECT_EQ(CtlDropListGetSelection(drop), 2);   // "ab" matches "Abacus" first, in any case
    EXPECT_EQ(ListSelection(drop), 2);
    EXPECT_THAT(TakeNotes(), ElementsAre(Chose(1), Chose(2)));

    // Each key restarts the second: pauses shorter than it keep the search going.
    Step(Seconds(0.6f));
    KeyPress('O');
    Step(Seconds(0.6f));
    EXPECT_EQ(CtlDropListGetSelection(drop), 3);   // "abo"
    KeyPress('X');                                 // "abox" matches nothing: the selection stays
    EXPECT_EQ(CtlDropListGetSelection(drop), 3);

    Step(Seconds(1.1f));
    KeyPress('C');
    EXPECT_EQ(CtlDropListGetSelection(drop), 0);   // a new search: "c"
    KeyPress(KEY_SPACE);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0);   // "c " matches nothing
    EXPECT_TRUE(CtlDropListIsOpen(drop));

    // Closed, letters do not search.
    Step(Seconds(1.1f));
    KeyPress(KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    KeyPress('A');
    EXPECT_EQ(CtlDropListGetSelection(drop), 0);
}

// Picking with the mouse: a click on a row of the open list, a press on the control dragged to a
// row and released there, and a hover followed by Enter.
TEST_F(CtlDropListOpenTest, MousePicksRows) {
    const FrameId drop = Placed(u"a\0b\0c\0");
    const Vector2 onControl = {50, 210};

    Click(onControl);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Update();
    Click(RowPoint(drop, 2));
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2);
    EXPECT_THAT(TakeNotes(), ElementsAre(OPENED, Chose(2), CLOSED));

    // Released on the control itself, the list stays open; a held move highlights only.
    MouseMove(onControl);
    MouseDown(onControl);
    MouseUp(onControl);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Update();
    MouseDown(onControl);   // closes again
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    MouseUp(onControl);
    MouseDown(onControl);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Update();
    const Vector2 row1 = RowPoint(drop, 1);
    MouseMove(row1);
    EXPECT_EQ(ListSelection(drop), 1);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2);
    MouseUp(row1);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 1);
    EXPECT_THAT(TakeNotes(), ElementsAre(OPENED, CLOSED, OPENED, Chose(1), CLOSED));

    // Hovering highlights; Enter picks what is highlighted, Escape does not.
    for (uint32_t key : {KEY_ESCAPE, KEY_ENTER}) {
        CtlDropListOpen(drop);
        Update();
        MouseMove(RowPoint(drop, 0));
        EXPECT_EQ(ListSelection(drop), 0);
        Key(drop, FRAME_MSG_KEY_DOWN, key);
        EXPECT_FALSE(CtlDropListIsOpen(drop));
        EXPECT_EQ(CtlDropListGetSelection(drop), key == KEY_ENTER ? 0 : 1);
    }
    EXPECT_THAT(TakeNotes(), ElementsAre(CLOSED, Chose(0), CLOSED));
}

// The list's own activation and context notifications pick their row; a parent that destroys the
// control on hearing of the choice is safe.
TEST_F(CtlDropListOpenTest, ListNotificationsPickAndTheParentMayDestroyTheControl) {
    for (uint32_t msgId : {CTL_LIST_MSG_ACTIVATE, CTL_LIST_MSG_CONTEXT}) {
        const FrameId drop = Placed(u"a\0b\0");
        CtlDropListOpen(drop);
        CtlListActivate activate = {1, 0, 0, 0};
        FrameMsgSend(List(drop), msgId, &activate, nullptr);
        EXPECT_FALSE(CtlDropListIsOpen(drop));
        EXPECT_EQ(CtlDropListGetSelection(drop), 1);
        EXPECT_THAT(TakeNotes(), ElementsAre(Chose(1), CLOSED));
        FrameDestroy(drop);
    }

    const FrameId drop = Placed(u"a\0b\0");
    m_onNote = [](FrameId child, uint32_t notifyId) {
        if (notifyId == CTL_DROPLIST_NOTIFY_SELECT)
            FrameDestroy(child);
    };
    CtlDropListOpen(drop);
    Update();
    Click(RowPoint(drop, 1));
    EXPECT_FALSE(FrameIsValid(drop));
}

// Focus lost, the control hidden or its items cleared: the list closes and the parent hears of it.
TEST_F(CtlDropListOpenTest, ClosesOnFocusLossHideAndClear) {
    const FrameId other = Control(CtlDropListProc, CTL_STYLE_TAB_STOP, nullptr);
    struct Case {
        const char* name;
        std::function<void(FrameId)> act;
    };
    const Case cases[] = {
        {"focus lost", [&](FrameId) { FrameKeySetFocus(other); }},
        {"hidden", [](FrameId drop) { FrameShow(drop, 0); }},
        {"cleared",
         [](FrameId drop) { FrameMsgSend(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr); }},
        {"closed", [](FrameId drop) { CtlDropListClose(drop); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId drop = Placed(u"a\0b\0", CTL_DROPLIST_STYLE_KEYBOARD | CTL_STYLE_TAB_STOP);
        CtlDropListOpen(drop);
        ASSERT_EQ(FrameKeyGetFocus(), drop);
        c.act(drop);
        EXPECT_FALSE(CtlDropListIsOpen(drop));
        EXPECT_THAT(TakeNotes(), ElementsAre(CLOSED));
        FrameDestroy(drop);
    }
}

namespace {
// A deriving class that places the list itself and records the texts the control draws.
CtlDropListPlacement s_placement = {};
std::vector<std::pair<std::u16string, RectF>> s_drawn;
uint32_t PlacedListProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDropListDefListProc;
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
uint32_t DerivedDropProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDropListProc;
            return 0;
        case CTL_DROPLIST_MSG_PLACEMENT:
            *static_cast<CtlDropListPlacement*>(out) = s_placement;
            return 0;
        case CTL_DROPLIST_MSG_DRAW_TEXT: {
            const auto* desc = static_cast<const FrameContentTextDesc*>(payload);
            s_drawn.emplace_back(desc->text, desc->rect);
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
}   // namespace

// A deriving class chooses the list's proc, insets, width and offsets, below and above.
TEST_F(CtlDropListOpenTest, PlacementQueryShapesTheList) {
    s_placement = {PlacedListProc, 4, 10, 2, 3};
    const FrameId high = Placed(u"a\0b\0", 0, DerivedDropProc);
    CtlDropListOpen(high);
    Update();
    const FrameId list = List(high);
    EXPECT_TRUE(FrameHasClass(list, PlacedListProc));
    EXPECT_TRUE(FrameHasClass(list, CtlDropListDefListProc));
    EXPECT_TRUE(FrameHasClass(list, CtlDropListHoverProc));
    const RectF control = FrameGetFrameRect(high);
    const RectF under = FrameGetFrameRect(list);
    EXPECT_FLOAT_EQ(under.x0, control.x0 + 4);
    EXPECT_FLOAT_EQ(under.x1 - under.x0, 100 - 4 + 10);
    EXPECT_FLOAT_EQ(under.y1, control.y0 + 2);

    const FrameId low = Control(DerivedDropProc, 0, u"a\0b\0");
    Update();
    CtlDropListOpen(low);
    Update();
    const RectF over = FrameGetFrameRect(List(low));
    EXPECT_FLOAT_EQ(over.y0, FrameGetFrameRect(low).y1 + 3);
    s_placement = {};
}

// The drop height bounds the open list, which is laid out again when it changes.
TEST_F(CtlDropListOpenTest, DropHeightBoundsTheOpenList) {
    const FrameId drop = Placed(u"a\0b\0c\0d\0e\0f\0g\0h\0");
    CtlDropListOpen(drop);
    Update();
    const RectF full = FrameGetFrameRect(List(drop));
    const float rowsHeight = full.y1 - full.y0;
    ASSERT_GT(rowsHeight, 30.0f);   // rows a line high: their texts arrived
    char16_t text[8] = {u'?'};
    CtlListItem row = {};
    row.fieldMask = CtlListItem::FIELD_TEXT;
    row.index = 7;
    row.textChars = 8;
    row.text = text;
    FrameMsgSend(List(drop), CTL_LIST_MSG_GET_ITEM, &row, nullptr);
    EXPECT_EQ(std::u16string(text), u"h");

    const float height = 25.0f;
    FrameMsgSend(drop, CTL_DROPLIST_MSG_SET_DROP_HEIGHT, const_cast<float*>(&height), nullptr);
    Update();
    const RectF bounded = FrameGetFrameRect(List(drop));
    EXPECT_LE(bounded.y1 - bounded.y0, height);
    EXPECT_GT(bounded.y1 - bounded.y0, 0.0f);
    EXPECT_FLOAT_EQ(bounded.y1, FrameGetFrameRect(drop).y0);

    // The wrapper shape: the payload word holds the height's bits.
    CtlMsgSetPtr80(drop, std::bit_cast<uint32_t>(1000.0f));
    Update();
    const RectF again = FrameGetFrameRect(List(drop));
    EXPECT_FLOAT_EQ(again.y1 - again.y0, rowsHeight);
}

// Ideal size: a line of the font high, as wide as the widest decoded text (at least that high).
TEST_F(CtlDropListOpenTest, IdealSizeFollowsTheWidestDecodedText) {
    const FrameId drop = Placed(nullptr);
    ExpectVector2(IdealSize(drop, 300, 100), {10, 10});
    CtlDropListAddLiteralItem(drop, u"a", 0);
    CtlDropListAddLiteralItem(drop, u"a wider text", 0);
    const RectF avail = {0, 0, 300, 100};
    const Vector2 wide =
        FrameTextMeasure(drop, u"a wider text", uint32_t(-1), avail, FRAME_TEXT_SINGLE_LINE,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    ASSERT_GT(wide.x, 10.0f);
    ExpectVector2(IdealSize(drop, 300, 100), {wide.x, 10});

    // A text still being decoded does not count.
    CFrameFakeDecoder::SetImmediate(false);
    CtlDropListAddItem(drop, u"$pending text that is much wider", 0);
    ExpectVector2(IdealSize(drop, 300, 100), {wide.x, 10});
}

// The selected item's decoded text goes to the class chain as message 84 over the client area;
// nothing is drawn with no selection or a text still pending.
TEST_F(CtlDropListOpenTest, DrawsTheSelectedTextThroughItsClassChain) {
    s_drawn.clear();
    const FrameId drop = Placed(u"one\0two\0", 0, DerivedDropProc);
    ASSERT_EQ(s_drawn.size(), 1u);
    EXPECT_EQ(s_drawn[0].first, u"one");
    ExpectRectF(s_drawn[0].second, {0, 0, 100 - 16, 20});   // the square keeps its room
    EXPECT_FALSE(Layer(drop, 6).empty());

    CtlMsgSet81(drop, 1);
    Update();
    ASSERT_EQ(s_drawn.size(), 2u);
    EXPECT_EQ(s_drawn[1].first, u"two");

    // A text style change redraws and measures again.
    FrameSetTextStyle(drop, 0);
    Update();
    EXPECT_EQ(s_drawn.size(), 3u);

    FrameMsgSend(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
    CFrameFakeDecoder::SetImmediate(false);
    CtlDropListAddItem(drop, u"$later", 0);
    CtlMsgSet81(drop, 0);
    Update();
    EXPECT_EQ(s_drawn.size(), 3u);
    EXPECT_TRUE(Layer(drop, 6).empty());
}

// A press elsewhere takes the open list away: the parent hears of it and the keys come free.
TEST_F(CtlDropListOpenTest, APressElsewhereClosesTheListAndFreesTheKeys) {
    const FrameId drop = Placed(u"a\0b\0", CTL_DROPLIST_STYLE_KEYBOARD | CTL_STYLE_TAB_STOP);
    const FrameId other = Window(m_parent, PROC_B, {200, 0}, {100, 50});
    Update();
    Click({50, 210});
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    Click({250, 25});
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_THAT(TakeNotes(), ElementsAre(OPENED, CLOSED));

    FrameKeySetFocus(other);
    TakeMessages(other);
    KeyDown('X');
    Type(u'x');
    KeyUp('X');
    EXPECT_THAT(TakeMessages(other), testing::Contains(FRAME_MSG_CHAR));
}
