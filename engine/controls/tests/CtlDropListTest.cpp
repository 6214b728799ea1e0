// The drop list's items: the starting selection, texts that read as empty until decoded, decoding
// again on a font set change, caller values, and sorting that keeps the selection on its item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/CtlDropList.h"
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
