// The multi-column list: rows inserted, removed, moved, found, fetched and changed; the selection
// through keys, presses and removals; heights, pages and scrolling; hit tests over the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/CtlList.h"
#include "engine/controls/CtlScroll.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"

namespace {

// A class deriving from the list: it answers the metrics query with s_metrics and records the
// cell texts it is asked to draw as "<message> <text>" in s_listDrawn.
CtlListMetrics s_metrics;
// Kept at file scope because DerivedList is a plain function and cannot reach the fixture. Lines
// pile up over a test's updates until SetUp clears them.
std::vector<std::string> s_listDrawn;
// Messages without a case here go on to the base through FrameMsgCallBase, so a list made with
// this proc still stores, lays out and selects rows as CtlListProc does. A case that returns 1
// without calling the base replaces the base's own answer.
uint32_t DerivedList(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlListProc;
            return 0;
        case CTL_LIST_MSG_METRICS:
            *static_cast<CtlListMetrics*>(out) = s_metrics;
            return 1;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            const auto* desc = static_cast<const FrameContentTextDesc*>(payload);
            // The copy to std::string below narrows each char16_t to a char, which keeps the text
            // intact for the ASCII strings used in these tests.
            std::u16string text = desc->text;
            s_listDrawn.push_back(std::to_string(hdr->msgId) + " " +
                                  std::string(text.begin(), text.end()));
            return 1;
        }
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

constexpr float LIST_W = 100;
// An item without text is 3 high, so 30 / 3 gives the ten rows that the scrolling tests count on.
// Changing it shifts their expected pages, limits and hit heights.
constexpr float LIST_H = 30;   // ten rows of items without text

// A list in a parent (PROC_A) that records the list's notifications as "n<id>", with " <p1>" for
// the deleted row and the selection.
class CtlListTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        CFrameFakeDecoder::Install();
        s_metrics = {};
        s_listDrawn.clear();
        m_parent = Window(0, PROC_A, {0, 0}, {400, 400});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // Lower ids are left unanswered and unrecorded, so the expected lines in the tests
            // hold nothing but the list's own notifications.
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;
            std::string note = "n" + std::to_string(notify->notifyId);
            // The cast back to int32_t lets a selection of none print as "-1" instead of a huge
            // unsigned number.
            if (notify->notifyId == CTL_LIST_NOTIFY_DELETE ||
                notify->notifyId == CTL_LIST_NOTIFY_SELECT)
                note += " " + std::to_string(int32_t(notify->p1));
            m_noteLines.push_back(note);
            return 1u;
        });
    }
    // The base is torn down first, while the fake decoder is still installed; this reverses the
    // order in SetUp.
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    // Builds a list under m_parent, sizes it and runs an update, so a test starts from a list that
    // already has its rectangle. Without a create record the list has one column. The const_cast
    // is there because the create record is handed over as a non-const pointer.
    FrameId List(uint32_t styles = 0, const CtlListCreate* create = nullptr,
                 Vector2 size = {LIST_W, LIST_H}, FFrameProc proc = CtlListProc) {
        FrameId list =
            FrameCreate(m_parent, styles, 1, proc, const_cast<CtlListCreate*>(create), nullptr);
        Vector2 at = {0, 0};
        FrameSetRect(list, &at, &size);
        Update();
        return list;
    }
    // A row of items without text; value nonzero adds that value to each.
    static void AddRows(FrameId list, uint32_t count, uint32_t format = 0, uint32_t value = 0) {
        for (uint32_t i = 0; i < count; ++i) {
            // The insert message carries no item count: the list takes one item per column. Two
            // items therefore serve lists of one or two columns; a list of three would need a
            // longer array here.
            CtlListItem items[2] = {};
            for (CtlListItem& item : items) {
                // FIELD_INDEX is left out, so the row goes to the end. FIELD_VALUE is set for a
                // nonzero value alone, because an item with a value makes the list send a delete
                // notification when its row goes.
                item.fieldMask =
                    CtlListItem::FIELD_FORMAT | (value ? uint32_t(CtlListItem::FIELD_VALUE) : 0u);
                item.format = format;
                item.value = value;
            }
            FrameMsgSend(list, CTL_LIST_MSG_INSERT, items, nullptr);
        }
    }
    // Inserts a row of a single item, so it suits lists of one column. The new row takes the given
    // index and pushes the row there, and those after it, one further.
    static void InsertAt(FrameId list, int32_t index, uint32_t format = 0) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_INDEX | CtlListItem::FIELD_FORMAT;
        item.index = index;
        item.format = format;
        FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    }
    static void AddText(FrameId list, const char16_t* text, uint32_t value = 0) {
        CtlListItem item = {};
        // FIELD_VALUE is set even when value is 0, unlike in AddRows.
        item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_VALUE;
        item.text = text;
        item.value = value;
        FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    }
    static int32_t Selection(FrameId list) {
        // Starts at -2, which is neither a row nor the -1 for no selection, so a message that goes
        // unanswered cannot pass for an empty selection.
        int32_t out = -2;
        FrameMsgSend(list, CTL_LIST_MSG_GET_SELECTION, nullptr, &out);
        return out;
    }
    static uint32_t First(FrameId list) {
        // Starts at a value no test expects, so an unanswered message fails the comparison.
        uint32_t out = ~0u;
        FrameMsgSend(list, CTL_LIST_MSG_GET_FIRST, nullptr, &out);
        return out;
    }
    static uint32_t Count(FrameId list) {
        uint32_t out = ~0u;
        FrameMsgSend(list, CTL_LIST_MSG_GET_COUNT, nullptr, &out);
        return out;
    }
    static void Select(FrameId list, int32_t row) {
        // The row is widened with its sign before it becomes a message word, so that -1, which
        // clears the selection, arrives as -1.
        FrameMsgSend(list, CTL_LIST_MSG_SELECT, FrameMsgWord(uintptr_t(intptr_t(row))), nullptr);
    }
    static CtlListCell Hit(FrameId list, Vector2 at) {
        // The list writes row and column back into this record. Both start at -2 to keep "not
        // answered" apart from the -1 of a miss.
        CtlListHit hit = {at.x, at.y, -2, -2};
        FrameMsgSend(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
        return {hit.row, hit.column};
    }
    // The row a point at x 10 hits at each height (-1: none).
    static void ExpectRowsAt(FrameId list,
                             std::initializer_list<std::pair<float, int32_t>> heightRows) {
        for (const auto& [y, row] : heightRows) {
            SCOPED_TRACE(y);
            EXPECT_EQ(Hit(list, {10, y}).row, row);
        }
    }
    static void ScrollNotify(FrameId list, uint32_t notifyId, uintptr_t p1 = 0) {
        // Poses as the list's first child, its scroll bar, so the list's reaction can be tested
        // without pressing on the bar.
        FrameNotify notify = {FrameGetChild(list, 0), 0, notifyId, p1, 0};
        Send(list, FRAME_MSG_CHILD_NOTIFY, &notify);
    }
    static std::u16string FetchText(FrameId list, int32_t row) {
        // The filler tells two results apart: an empty string means the row exists but its text
        // has not been decoded, while "junk" means the list wrote nothing, as for a row past the
        // end.
        char16_t buffer[32] = u"junk";
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.textChars = 32;
        item.text = buffer;
        FrameMsgSend(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        return buffer;
    }
    static int32_t Find(FrameId list, const char16_t* text, uint32_t column = 0) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text = text;
        item.column = column;
        FrameMsgSend(list, CTL_LIST_MSG_FIND, &item, nullptr);
        // The search answers through the record it was given: index becomes the row found, or -1
        // when there is none.
        return item.index;
    }

    FrameId m_parent = 0;
    std::vector<std::string> m_drawn;
};

using Lines = std::vector<std::string>;

// The selection follows the row, not the index. Inserting at 1 moves it from 2 to 3, inserting at
// 3 moves it to 4, and inserting at 5 leaves it there. The same row stays selected throughout, so
// the parent is told nothing.
TEST_F(CtlListTest, InsertAboveTheSelectionMovesItSilently) {
    FrameId list = List();
    AddRows(list, 4);
    Select(list, 2);
    InsertAt(list, 1);
    EXPECT_EQ(Selection(list), 3);
    InsertAt(list, 3);   // at the selection: the selected row moves down too
    EXPECT_EQ(Selection(list), 4);
    InsertAt(list, 5);   // below it
    EXPECT_EQ(Selection(list), 4);
    EXPECT_EQ(Count(list), 7u);
    EXPECT_EQ(Notes(), Lines{});
}

TEST_F(CtlListTest, RemovingRowsKeepsOrMovesTheSelection) {
    constexpr uint32_t U = CtlListItem::FORMAT_UNSELECTABLE;
    struct Case {
        std::vector<uint32_t> formats;
        int32_t selected;
        int32_t remove;   // -1: the selection
        int32_t selection;
        bool notified;
    };
    // The fourth case traced: rows 0, 0, U, 0 with row 1 removed become 0, U, 0. The separator now
    // at index 1 cannot be selected, so the search steps back to row 0. In the fifth case the rows
    // become U, U, 0: there is nothing selectable before index 1, so the search goes forward to
    // row 2.
    const Case cases[] = {
        {{0, 0, 0, 0}, 3, 3, 2, true},    // the selected last row: the new last
        {{0, 0, U, 0}, 3, 3, 1, true},    // ... which is a separator: the one before it
        {{0, 0, 0, 0}, 1, -1, 1, true},   // the row that takes its place
        {{0, 0, U, 0}, 1, 1, 0, true},    // that row is a separator: the one before it
        {{U, 0, U, 0}, 1, 1, 2, true},    // ... or else the one after it
        {{U, 0, U}, 1, 1, -1, true},      // nothing selectable is left
        {{0, 0, 0, 0}, 2, 0, 1, false},   // a row above moves it up
        {{0, 0, 0, 0}, 1, 3, 1, false},   // a row below leaves it
        {{0, 0, 0, 0}, 1, 9, 1, false},   // past the end: nothing happens
    };
    for (const Case& c : cases) {
        FrameId list = List();
        for (uint32_t format : c.formats)
            AddRows(list, 1, format);
        // Selecting by message sends no notification, so whatever Notes() returns below comes from
        // the removal.
        Select(list, c.selected);
        FrameMsgSend(list, CTL_LIST_MSG_REMOVE, FrameMsgWord(uintptr_t(intptr_t(c.remove))),
                     nullptr);
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << " remove " << c.remove);
        EXPECT_EQ(Selection(list), c.selection);
        Lines want;
        if (c.notified)
            want.push_back("n17 " + std::to_string(c.selection));
        // A notification is due whenever the selected row itself is removed, even if the index
        // stays the same, as in the third case where 1 stays 1.
        EXPECT_EQ(Notes(), want);
        FrameDestroy(list);
    }
}

TEST_F(CtlListTest, RemovingARowWithValuesTellsTheParentFirst) {
    FrameId list = List();
    AddRows(list, 1);
    AddRows(list, 2, 0, 7);
    // Removes the row without a value, which sends nothing. The two rows with values move up to 0
    // and 1, so the next call removes the second of them and reports row 1.
    CtlMsgSet72(list, 0);
    CtlMsgSet72(list, 1);
    // Notes() empties the record as it returns it, which is why the check after the destroy sees
    // one line and not two.
    EXPECT_EQ(Notes(), (Lines{"n7 1"}));
    FrameDestroy(list);   // the last row goes with its list
    EXPECT_EQ(Notes(), (Lines{"n7 0"}));
}

// The selection is sent after a key even if it did not change: at the last row, at the first row,
// and for a letter key. With nothing selected, up starts from the last row and down from the
// first; the separator at row 1 is stepped over.
TEST_F(CtlListTest, EveryKeySendsTheSelection) {
    constexpr uint32_t U = CtlListItem::FORMAT_UNSELECTABLE;
    struct Case {
        int32_t from;
        uint32_t key;
        int32_t to;
    };
    // Rows: selectable, separator, selectable, selectable.
    const Case cases[] = {
        {0, KEY_DOWN, 2}, {0, KEY_RIGHT, 2}, {2, KEY_UP, 0},    {2, KEY_LEFT, 0}, {3, KEY_DOWN, 3},
        {0, KEY_UP, 0},   {-1, KEY_UP, 3},   {-1, KEY_DOWN, 0}, {2, KEY_A, 2},    {-1, KEY_A, -1},
    };
    FrameId list = List();
    for (uint32_t format : {0u, U, 0u, 0u})
        AddRows(list, 1, format);
    for (const Case& c : cases) {
        Select(list, c.from);
        FrameMsgKey key = {c.key, 0, 0};
        Send(list, FRAME_MSG_KEY_DOWN, &key);
        SCOPED_TRACE(testing::Message() << "from " << c.from << " key " << c.key);
        EXPECT_EQ(Selection(list), c.to);
        EXPECT_EQ(Notes(), Lines{"n17 " + std::to_string(c.to)});
    }
}

TEST_F(CtlListTest, SelectingIgnoresSeparatorsAndNoSelectionLists) {
    FrameId list = List();
    AddRows(list, 1, CtlListItem::FORMAT_UNSELECTABLE);
    AddRows(list, 1);
    Select(list, 1);
    // Selecting a separator by message does not keep the old selection: row 1 was selected, and
    // afterwards nothing is.
    Select(list, 0);
    EXPECT_EQ(Selection(list), -1);
    FrameId plain = List(CTL_LIST_STYLE_NO_SELECTION);
    AddRows(plain, 2);
    Select(plain, 1);
    EXPECT_EQ(Selection(plain), -1);
    // An index past the last row is an assertion, not an ignored request. The death test runs its
    // statement in a child process, so the list here is untouched.
    EXPECT_DEATH(Select(list, 2), "index < m_rowArray.Count");
}

TEST_F(CtlListTest, MovingARowTakesTheSelectionAlong) {
    struct Case {
        uint32_t src, dst;
        int32_t selected, selection;
    };
    // dst is the index the row has once the move is done. Moving 3 to 1 pushes the selected row 1
    // down to 2; moving 0 to 2 lets the selected row 2 rise to 1; moving 0 to 1 does not reach the
    // selected row 3.
    const Case cases[] = {
        {1, 3, 1, 3}, {3, 1, 1, 2}, {0, 2, 2, 1}, {3, 0, 2, 3}, {2, 2, 2, 2}, {0, 1, 3, 3},
    };
    for (const Case& c : cases) {
        FrameId list = List();
        // The values 1 to 4 label the rows, so the row that started at src is known by the value
        // src + 1 wherever it ends up.
        for (uint32_t v = 1; v <= 4; ++v)
            AddRows(list, 1, 0, v);
        Select(list, c.selected);
        CtlListMove move = {c.src, c.dst};
        FrameMsgSend(list, CTL_LIST_MSG_MOVE, &move, nullptr);
        SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst);
        EXPECT_EQ(Selection(list), c.selection);
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE;
        item.index = int32_t(c.dst);
        FrameMsgSend(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        EXPECT_EQ(item.value, c.src + 1);
        FrameDestroy(list);
        // Destroying rows with values reports their deletion; those lines are dropped here, as
        // they are not part of this test.
        Notes();
    }
}

TEST_F(CtlListTest, TextsArriveLaterAndOnlyThenAreFound) {
    CFrameFakeDecoder::Map(u"$coded", u"Shown");
    FrameId list = List();
    AddText(list, u"$coded");
    AddText(list, u"other");
    // A fetch returns the decoded text, which stays empty until the decoder delivers it. Until
    // then the row cannot be found either, not even by its source text.
    EXPECT_EQ(FetchText(list, 0), u"");
    EXPECT_EQ(Find(list, u"$coded"), -1);
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(FetchText(list, 0), u"Shown");
    EXPECT_EQ(FetchText(list, 1), u"other");
    // The source text is what is found; a one-column list ignores the record's column.
    EXPECT_EQ(Find(list, u"$coded", 5), 0);
    EXPECT_EQ(Find(list, u"Shown"), -1);
    EXPECT_EQ(FetchText(list, 9), u"junk");
    // A new font set decodes again.
    Broadcast(FRAME_MSG_FONT_SET, nullptr);
    // The font set message dropped the decoded text but kept the source, so one more delivery
    // restores it.
    EXPECT_EQ(FetchText(list, 0), u"");
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(FetchText(list, 0), u"Shown");
}

// Every string cached: the decode answers within the insert, before the row is stored.
TEST_F(CtlListTest, ATextDecodedAtOnceReachesItsNewRow) {
    CFrameFakeDecoder::Map(u"$coded", u"Shown");
    CFrameFakeDecoder::SetImmediate(true);
    FrameId list = List();
    AddText(list, u"$coded");
    AddText(list, u"$coded");
    CFrameFakeDecoder::SetImmediate(false);
    EXPECT_EQ(FetchText(list, 0), u"Shown");
    EXPECT_EQ(FetchText(list, 1), u"Shown");
}

TEST_F(CtlListTest, ARemovedItemNeverReceivesItsText) {
    FrameId list = List();
    AddText(list, u"gone");
    AddText(list, u"kept");
    // Both decodes are still pending here, and the removal moves "kept" from row 1 to row 0. The
    // delivery must therefore reach the item that asked, not the row number it had when it asked.
    CtlMsgSet72(list, 0);
    CFrameFakeDecoder::Deliver();
    EXPECT_EQ(FetchText(list, 0), u"kept");
}

// The insert fixes how many images and data bytes an item holds. A later change may overwrite that
// many or fewer from the start and leaves the rest as it was, but it may not grow the item.
TEST_F(CtlListTest, ChangingFieldsStaysWithinTheItem) {
    FrameId list = List();
    const uint32_t images[2] = {4, 5};
    const uint8_t data[3] = {1, 2, 3};
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA;
    item.images = images;
    item.imageCount = 2;
    item.data = data;
    item.dataBytes = 3;
    FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);

    const uint32_t newImages[1] = {9};
    // index stays 0 from the initializer, which names the one row of this list.
    CtlListItem change = {};
    change.fieldMask = CtlListItem::FIELD_IMAGES;
    change.imageCount = 1;
    change.images = newImages;
    FrameMsgSend(list, CTL_LIST_MSG_SET_ITEM, &change, nullptr);

    uint32_t gotImages[4] = {};
    uint8_t gotData[8] = {};
    // The counts go in as the room in the buffers, 4 and 8, and come back as what the item holds,
    // 2 and 3.
    CtlListItem fetch = {};
    fetch.fieldMask = CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA;
    fetch.imageCount = 4;
    fetch.images = gotImages;
    fetch.dataBytes = 8;
    fetch.data = gotData;
    FrameMsgSend(list, CTL_LIST_MSG_GET_ITEM, &fetch, nullptr);
    EXPECT_EQ(fetch.imageCount, 2u);
    EXPECT_EQ(gotImages[0], 9u);
    EXPECT_EQ(gotImages[1], 5u);
    EXPECT_EQ(fetch.dataBytes, 3u);
    EXPECT_EQ(gotData[2], 3u);

    // Three images against the two stored at insertion; the record of four data bytes below
    // exceeds its three in the same way.
    const uint32_t tooMany[3] = {1, 2, 3};
    change.imageCount = 3;
    change.images = tooMany;
    EXPECT_DEATH(FrameMsgSend(list, CTL_LIST_MSG_SET_ITEM, &change, nullptr),
                 "msg.imageCount <= ptr->imageCount");
    CtlListItem bigger = {};
    bigger.fieldMask = CtlListItem::FIELD_DATA;
    bigger.dataBytes = 4;
    bigger.data = data;
    EXPECT_DEATH(FrameMsgSend(list, CTL_LIST_MSG_SET_ITEM, &bigger, nullptr),
                 "msg.dataBytes <= ptr->dataBytes");
    // A count without a pointer is refused at insertion.
    CtlListItem missing = {};
    missing.fieldMask = CtlListItem::FIELD_IMAGES;
    missing.imageCount = 1;
    EXPECT_DEATH(FrameMsgSend(list, CTL_LIST_MSG_INSERT, &missing, nullptr),
                 "!imageCount \\|\\| images");
}

// Heights run upward, so row 0 has the largest values. A row owns its lower edge and not its upper
// one: 27.0 still hits row 0, and 26.9 hits row 1.
TEST_F(CtlListTest, AnItemWithoutTextIsThreeUnitsHigh) {
    FrameId list = List();
    AddRows(list, 2);
    Update();
    // Rows stack from the top: row 0 holds [27, 30), row 1 [24, 27).
    ExpectRowsAt(list, {{29.5f, 0}, {27.0f, 0}, {26.9f, 1}, {24.0f, 1}, {23.9f, -1}});
}

TEST_F(CtlListTest, RowsThatFitNeedNoScrollBar) {
    FrameId list = List();
    // Ten rows of 3 fill the 30 exactly and the bar stays hidden; the eleventh would need 33 and
    // brings it out.
    AddRows(list, 10);
    Update();
    FrameId bar = FrameGetChild(list, 0);
    EXPECT_EQ(CtlMsgGet72(bar), 10u);
    EXPECT_FALSE(FrameIsShown(bar));
    AddRows(list, 1);
    Update();
    EXPECT_TRUE(FrameIsShown(bar));
    FrameId always = List(CTL_LIST_STYLE_SCROLL_ALWAYS);
    AddRows(always, 1);
    Update();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(always, 0)));
}

// With ten rows visible, a page forward moves 9, from 10 to 19, so the old last row becomes the
// new first. A page back moves 11, from 19 to 8. The last possible first row is 40 - 10 = 30,
// which is where position 99 ends.
TEST_F(CtlListTest, PageBackMovesTwoRowsMoreThanPageForward) {
    FrameId list = List();
    AddRows(list, 40);
    Update();
    FrameId bar = FrameGetChild(list, 0);
    CtlMsgSet86(list, 10);
    Update();
    EXPECT_EQ(First(list), 10u);
    ScrollNotify(list, CTL_SCROLL_NOTIFY_PAGE_FORWARD);
    EXPECT_EQ(First(list), 19u);
    Update();
    ScrollNotify(list, CTL_SCROLL_NOTIFY_PAGE_BACK);
    EXPECT_EQ(First(list), 8u);
    // The bar is told of the new position too; otherwise its thumb would disagree with the rows.
    EXPECT_EQ(int32_t(CtlMsgGet73(bar)), 8);
    Update();
    ScrollNotify(list, CTL_SCROLL_NOTIFY_STEP_FORWARD);
    EXPECT_EQ(First(list), 9u);
    ScrollNotify(list, CTL_SCROLL_NOTIFY_POSITION, 99);   // clamped to the last page
    EXPECT_EQ(First(list), 30u);
}

TEST_F(CtlListTest, TheWheelScrollsOneRowReversedFromTheBottom) {
    struct Case {
        uint32_t styles;
        int32_t delta;
        uint32_t first;
    };
    const Case cases[] = {
        {0, -1, 6},
        {0, 1, 4},
        {CTL_LIST_STYLE_ORIGIN_BOTTOM, -1, 4},
        {CTL_LIST_STYLE_ORIGIN_BOTTOM, 1, 6},
    };
    for (const Case& c : cases) {
        FrameId list = List(c.styles);
        AddRows(list, 20);
        Update();
        // Twenty rows with ten visible allow first rows 0 to 10, so starting at 5 leaves room in
        // both directions and no case is clamped.
        CtlMsgSet86(list, 5);
        // The delta field is unsigned, so -1 travels as its bit pattern and the list has to read
        // it back as signed.
        FrameMouseMsg wheel = {uint32_t(c.delta), 0, 0, 0, 0, 0, 0};
        Send(list, FRAME_MSG_MOUSE_WHEEL, &wheel);
        EXPECT_EQ(First(list), c.first) << c.styles << " " << c.delta;
        FrameDestroy(list);
    }
}

TEST_F(CtlListTest, FromTheBottomTheFirstRowSitsAtTheBottom) {
    FrameId list = List(CTL_LIST_STYLE_ORIGIN_BOTTOM);
    AddRows(list, 2);
    Update();
    // Row 0 holds [0, 3) and row 1 [3, 6); a height of 20 lies above both.
    EXPECT_EQ(Hit(list, {10, 1}).row, 0);
    EXPECT_EQ(Hit(list, {10, 4}).row, 1);
    EXPECT_EQ(Hit(list, {10, 20}).row, -1);
}

// The header is row 0 of the list and is counted, but it cannot be selected, removed or displaced
// by an insert, and it does not scroll. Clearing the list leaves it in place, so the count falls
// back to 1, not 0.
TEST_F(CtlListTest, AHeaderStaysOnTopAndOutOfTheData) {
    CtlListItem header[2] = {};
    // One width fewer than there are columns: the last column gets what remains, here 0.75 of the
    // list.
    const float widths[1] = {0.25f};
    CtlListCreate create = {2, widths, header};
    FrameId list = List(CTL_LIST_STYLE_HEADER, &create);
    EXPECT_EQ(Count(list), 1u);
    AddRows(list, 30);
    Update();
    CtlMsgSet86(list, 5);
    Update();
    EXPECT_EQ(First(list), 5u);
    // The header keeps the top row; the first data row under it is row 6; the second column
    // starts at a quarter of the width.
    EXPECT_EQ(Hit(list, {10, 29}).row, 0);
    EXPECT_EQ(Hit(list, {10, 26}).row, 6);
    EXPECT_EQ(Hit(list, {30, 26}).column, 1);
    Select(list, 0);
    EXPECT_EQ(Selection(list), -1);
    CtlMsg71(list);
    EXPECT_EQ(Count(list), 1u);
    EXPECT_DEATH(InsertAt(list, 0), "insert == CTL_LIST_INDEX_HEADER");
    EXPECT_DEATH(CtlMsgSet72(list, 0), "index != CTL_LIST_INDEX_HEADER");
    // The header style demands header items, so creating the list without them ends in an
    // assertion.
    CtlListCreate noHeader = {2, widths, nullptr};
    EXPECT_DEATH(List(CTL_LIST_STYLE_HEADER, &noHeader), "create->headerItems");
}

TEST_F(CtlListTest, ColumnWidthsMustFitTheList) {
    // Widths are fractions of the list. After 0.5 there is 0.5 left, which the 0.75 exceeds, so
    // the assertion fires on the second width.
    const float over[2] = {0.5f, 0.75f};
    CtlListCreate create = {3, over, nullptr};
    EXPECT_DEATH(List(0, &create), "colWidth <= remainingWidth");
    // The check allows a value a rounding error below zero, but not -0.5.
    const float negative[1] = {-0.5f};
    create = {2, negative, nullptr};
    EXPECT_DEATH(List(0, &create), "colWidth > -FLT_EPSILON");
}

TEST_F(CtlListTest, APressSelectsAndTellsTheParent) {
    FrameId list = List();
    AddRows(list, 1, 0, 7);
    AddRows(list, 1, CtlListItem::FORMAT_UNSELECTABLE);
    Update();
    // Height 28 lies in row 0, which holds [27, 30).
    FrameMouseMsg press = {0, 0, 10, 28, 0, FRAME_MOUSE_LEFT, 0};
    Send(list, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_EQ(Selection(list), 0);
    // The selection is sent before the press itself, so a parent handling "n8" can already read
    // the new row.
    EXPECT_EQ(Notes(), (Lines{"n17 0", "n8"}));
    press.doubleClick = 1;
    Send(list, FRAME_MSG_MOUSE_DOWN, &press);
    // The second press of a double click sends the selection again although row 0 was selected
    // already, and "n6" takes the place of "n8".
    EXPECT_EQ(Notes(), (Lines{"n17 0", "n6"}));
    // Height 25 lies in row 1. Pressing a separator keeps the current selection and sends nothing,
    // whereas selecting one by message clears it.
    press = {0, 0, 10, 25, 0, FRAME_MOUSE_LEFT, 0};   // the separator
    Send(list, FRAME_MSG_MOUSE_DOWN, &press);
    EXPECT_EQ(Selection(list), 0);
    EXPECT_EQ(Notes(), Lines{});
    FrameMouseMsg release = {2, 0, 10, 28, 0, 0, 0};
    Send(list, FRAME_MSG_MOUSE_UP, &release);
    EXPECT_EQ(Notes(), Lines{"n16"});
}

TEST_F(CtlListTest, BordersAndRowGapsPlaceTheRows) {
    // The rows start at 30 - 2 = 28 below the top border. The gap [24, 25) between the two rows
    // counts as part of row 1 in a hit test, which is why 24.5 hits it.
    s_metrics.topBorder = 2;
    s_metrics.bottomBorder = 2;
    s_metrics.rowGap = 1;
    FrameId list = List(0, nullptr, {LIST_W, LIST_H}, DerivedList);
    AddRows(list, 2);
    Update();
    // Row 0 fills [25, 28) under the top border; row 1 [21, 24) and the gap above it.
    ExpectRowsAt(list, {{28.5f, -1}, {25.0f, 0}, {24.5f, 1}, {21.0f, 1}, {20.5f, -1}});
}

TEST_F(CtlListTest, CellTextsAreDrawnByTheirRowsKind) {
    FrameId list = List(0, nullptr, {LIST_W, 300}, DerivedList);   // room for rows of text
    AddText(list, u"plain");
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FORMAT;
    item.text = u"off";
    item.format = CtlListItem::FORMAT_UNSELECTABLE;
    FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    AddText(list, u"chosen");
    AddRows(list, 1);   // a line, drawn whether or not texts have arrived
    Select(list, 2);
    Update();
    EXPECT_EQ(s_listDrawn, Lines{});
    EXPECT_EQ(Layer(list, 6).size(), 4u);   // no text yet: every item is a line
    EXPECT_EQ(Layer(list, 4).size(), 1u);   // the selection's highlight
    CFrameFakeDecoder::Deliver();
    Update();
    // The numbers are the ids of the three draw messages: plain, disabled for a row that cannot be
    // selected, and selected.
    EXPECT_EQ(s_listDrawn, (Lines{"89 plain", "90 off", "91 chosen"}));
    // The three texts went to DerivedList, which adds no models, so what is left in this layer is
    // the line of the row without text.
    EXPECT_EQ(Layer(list, 6).size(), 1u);
    Select(list, -1);
    Update();
    EXPECT_TRUE(Layer(list, 4).empty());
}

TEST_F(CtlListTest, TheIdealSizeHoldsTheRowsThatFit) {
    s_metrics.leftBorder = 1;
    s_metrics.rightBorder = 2;
    s_metrics.topBorder = 3;
    s_metrics.bottomBorder = 4;
    s_metrics.rowGap = 1;
    FrameId list = List(0, nullptr, {LIST_W, LIST_H}, DerivedList);
    AddRows(list, 5);
    // Rows of 3 and 3 + 1: three fit in 7 + 11, all five in more.
    struct Case {
        float availH;
        float height;
    };
    // The borders take 3 + 4 = 7, the first row 3 and each further row 4. At 20.5 a fourth row
    // would need 22, so the height stays 18; all five need 26; at 9 not even one row fits in the
    // remaining 2, so the borders alone are left.
    for (const Case& c : {Case{18, 18}, Case{20.5f, 18}, Case{100, 26}, Case{9, 7}}) {
        Vector2 max = {LIST_W, c.availH};
        Vector2 size = FrameGetIdealSize(list, &max);
        EXPECT_FLOAT_EQ(size.y, c.height) << c.availH;
        EXPECT_FLOAT_EQ(size.x, 3);   // lines are measured without width
    }
}

TEST_F(CtlListTest, IconsThatDoNotFitAreLeftOut) {
    const float height = FrameGetFontHeight(m_parent);
    // Guards the divisions by height below.
    ASSERT_GT(height, 0);
    const uint32_t dims[2] = {8, 8};
    HFrameImageList images = FrameImgListCreateBlank(GR_FORMAT_ARGB_8888, 0, 0, dims, 1);
    ASSERT_TRUE(images);
    FrameId list = List(0, nullptr, {LIST_W, 300}, DerivedList);
    FrameMsgSend(list, CTL_LIST_MSG_SET_IMAGE_LIST, images, nullptr);
    // Twenty icons as wide as the font is high must exceed the list's width for this test to say
    // anything, which holds for a font higher than 5.
    std::vector<uint32_t> indexes(20, FrameImgListNewIndex(images));
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_IMAGES;
    item.text = u"icons";
    item.imageCount = uint32_t(indexes.size());
    item.images = indexes.data();
    FrameMsgSend(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    CFrameFakeDecoder::Deliver();
    Update();
    // The cast drops the fraction, so an icon that fits just in part is not expected: a height of
    // 12 gives 100 / 12 = 8. DerivedList takes the text, so this layer holds icons alone.
    EXPECT_EQ(Layer(list, 6).size(), size_t(LIST_W / height));
    HandleRelease(images);   // the list keeps its own
    // Forces the icons to be drawn afresh after the test has let go of its handle; without it the
    // count could come from the earlier drawing.
    FrameContentInvalidate(list);
    Update();
    EXPECT_EQ(Layer(list, 6).size(), size_t(LIST_W / height));
}

// "n18" is sent when the pointer enters an item and "n19" when it leaves one. Moving within the
// same row sends nothing, and a change of row sends the leaving first.
TEST_F(CtlListTest, HoveringAnItemTellsTheParent) {
    FrameId list = List();
    AddRows(list, 2, 0, 5);
    Update();
    auto move = [&](float y) {
        FrameMouseMsg msg = {~0u, 0, 10, y, 0, 0, 0};
        Send(list, FRAME_MSG_MOUSE_MOVE, &msg);
    };
    move(28);
    EXPECT_EQ(Notes(), Lines{"n18"});
    move(29);
    EXPECT_EQ(Notes(), Lines{});
    move(25);
    EXPECT_EQ(Notes(), (Lines{"n19", "n18"}));
    move(5);
    EXPECT_EQ(Notes(), Lines{"n19"});
    move(25);
    Notes();
    // Stands for the pointer leaving the list itself, which must end the hover although no further
    // move arrives.
    Send(list, FRAME_MSG_MOUSE_OVER, FrameMsgWord(0));
    EXPECT_EQ(Notes(), Lines{"n19"});
}

TEST_F(CtlListTest, TheParentMeasuresOwnerDrawnItems) {
    std::vector<std::string> asked;
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&asked, this](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->notifyId == CTL_LIST_NOTIFY_DRAW_ITEM) {
            // p1 carries the address of the list's record. The parent answers through it, adding
            // models here and setting the size for a measurement below.
            auto* draw = reinterpret_cast<CtlListNotifyDraw*>(notify->p1);
            m_drawn.push_back(std::to_string(draw->row) + " " + std::to_string(draw->column) +
                              " at " + std::to_string(int(draw->position.x)) + " " +
                              std::to_string(int(draw->position.y)) + " size " +
                              std::to_string(int(draw->cell.x1)) + " " +
                              std::to_string(int(draw->cell.y1)));
            const Vector2 tex = {0, 0};
            // One quad per cell makes the model count in the layer equal to the number of cells
            // drawn.
            draw->models->Add(FrameModelQuad(&draw->cell, &tex, &tex, m_material));
            return 1u;
        }
        if (notify->notifyId != CTL_LIST_NOTIFY_MEASURE_ITEM)
            return 0u;
        auto* measure = reinterpret_cast<CtlListNotifyMeasure*>(notify->p1);
        asked.push_back(std::to_string(measure->row) + " " + std::to_string(measure->column) + " " +
                        std::to_string(int(measure->max.x)));
        // The height of 7 sets the row height: row 0 holds [23, 30) and row 1 [16, 23). Each
        // column is offered 0.5 * 100 = 50 of width.
        measure->size = {0, 7};
        return 1u;
    });
    const float widths[1] = {0.5f};
    CtlListCreate create = {2, widths, nullptr};
    FrameId list = List(CTL_LIST_STYLE_OWNER_DRAW, &create);
    AddRows(list, 2);
    Update();
    std::sort(asked.begin(), asked.end());   // each item once, in whatever order
    EXPECT_EQ(asked, (Lines{"0 0 50", "0 1 50", "1 0 50", "1 1 50"}));
    EXPECT_EQ(Layer(list, 6).size(), 4u);   // the parent's models, one per cell
    // This list is not sorted, so it also fixes the drawing order: row by row, and by column
    // within a row.
    EXPECT_EQ(m_drawn, (Lines{"0 0 at 0 23 size 50 7", "0 1 at 50 23 size 50 7",
                              "1 0 at 0 16 size 50 7", "1 1 at 50 16 size 50 7"}));
    EXPECT_EQ(Hit(list, {10, 23}).row, 0);
    EXPECT_EQ(Hit(list, {10, 22}).row, 1);
    EXPECT_EQ(Hit(list, {60, 16}).column, 1);
    // Asking again measures again only what it names.
    asked.clear();
    // Column -1 names every column of row 1; row 0 keeps the sizes it already has.
    CtlListCell cell = {1, -1};
    FrameMsgSend(list, CTL_LIST_MSG_REMEASURE, &cell, nullptr);
    Update();
    EXPECT_EQ(asked, (Lines{"1 0 50", "1 1 50"}));
}

}   // namespace
