// The frame list: items in sorted place, finding and moving them by relation, stacking and
// measuring, passing the items' notifications on; and the selection list's single selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/CtlFrameList.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

namespace {

// Items are PROC_A frames whose number (the sort key, and their height) is their create param.
uint32_t Number(FrameId item) {
    // The create handler in SetUp stores the number as the frame's user data, so a test can give
    // an item a new number with FrameSetUserData alone, without the list hearing of it.
    return uint32_t(FrameGetUserData(item));
}
// Kept at file scope because the sort handler is a plain function with no context argument. SetUp
// resets it, so that a count never carries over from another test.
uint32_t s_sortCalls = 0;
// Answers nonzero when a belongs after b. Equal numbers answer 0 whichever way round they are
// asked, so where equal items land is decided by the list and not by this handler.
uint32_t ByNumber(FrameId a, FrameId b) {
    ++s_sortCalls;
    return Number(a) > Number(b);
}

// Puts a PROC_B window above the list and PROC_A items inside it, so both ends of the list's
// traffic can be watched. What the items and the window are told goes into one log, m_events,
// which lets a test check the order between the two. Notifications that the list wraps for its
// parent are kept apart in m_wrapped.
class CtlFrameListTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_sortCalls = 0;
        On(PROC_A, FRAME_MSG_CREATE, [](const FrameMsgHdr* hdr, void* payload, void*) {
            // The payload points at the create param, and the param is itself the number cast to a
            // pointer by Add. It is therefore read once through the payload and never followed
            // further.
            FrameSetUserData(hdr->frameId,
                             reinterpret_cast<uintptr_t>(*static_cast<void**>(payload)));
            return 0u;
        });
        // Items want 10 units per number in width, and their number in height.
        On(PROC_A, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr* hdr, void* payload, void*) {
            auto* query = static_cast<FrameMsgIdealSize*>(payload);
            *query->size = {10.0f * Number(hdr->frameId), float(Number(hdr->frameId))};
            return 0u;
        });
        // The selection list sends 70 to the item that loses the selection and 71 to the one that
        // gains it. The code is looked up through the frame, so the item must still be a child of
        // the list when it is told.
        On(PROC_A, 70, [this](const FrameMsgHdr* hdr, void*, void*) {
            m_events.push_back("off " + std::to_string(FrameGetChildCode(hdr->frameId)));
            return 0u;
        });
        On(PROC_A, 71, [this](const FrameMsgHdr* hdr, void*, void*) {
            m_events.push_back("on " + std::to_string(FrameGetChildCode(hdr->frameId)));
            return 0u;
        });
        // The window's side of the log. A wrapped item notification carries a pointer to the
        // item's own FrameNotify in p1, and that record is copied out here so a test can look at
        // it after the call has returned. Anything else is logged as its id and p1, so id 8 for
        // item 2 reads "n8 2".
        On(PROC_B, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
                m_wrapped.push_back(*reinterpret_cast<const FrameNotify*>(notify->p1));
            else
                m_events.push_back("n" + std::to_string(notify->notifyId) + " " +
                                   std::to_string(notify->p1));
            return 0u;
        });
        FrameRectSetScreen(1000, 800, 1);
        m_window = Make(FRAME_ID_ROOT, PROC_B);
        Vector2 pos = {100.0f, 100.0f}, size = {400.0f, 300.0f};
        FrameSetRect(m_window, &pos, &size);
        FrameLayoutUpdate();
    }

    // Lists are made with child code 1 under the window, so the tests that loop over cases destroy
    // one list before making the next. The selection tests pass CtlFrameListSelectProc as the
    // proc.
    FrameId List(uint32_t styles = 0, FFrameProc proc = CtlFrameListProc) {
        return FrameCreate(m_window, styles, 1, proc, nullptr, nullptr);
    }
    // Adds items numbered as given, with codes 1, 2, 3 ... in the order of adding.
    static void Add(FrameId list, std::vector<uint32_t> numbers, uint32_t styles = 0) {
        // Finds the first free code, so a second Add carries on after the first and an emptied
        // list starts at 1 again. That one code is the only one checked; the rest follow by
        // counting up, so the list's codes must have no gap when several items are added.
        uint32_t code = 1;
        while (FrameGetChild(list, code))
            ++code;
        for (uint32_t number : numbers)
            CtlFrameListAddItem(list, styles, code++, PROC_A,
                                reinterpret_cast<void*>(uintptr_t(number)));
    }
    // Walks the list's children in sibling order, which is the order the tests mean by an item's
    // place. Hidden items are walked too.
    static std::vector<uint32_t> Codes(FrameId list) {
        std::vector<uint32_t> codes;
        for (FrameId at = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); at;
             at = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, at))
            codes.push_back(FrameGetChildCode(at));
        return codes;
    }
    static std::vector<uint32_t> Numbers(FrameId list) {
        std::vector<uint32_t> numbers;
        for (uint32_t code : Codes(list))
            numbers.push_back(Number(FrameGetChild(list, code)));
        return numbers;
    }
    // Gives 0 for no selection, which cannot be mistaken for an item because Add numbers codes
    // from 1. The 99 would show through if the call reported a selection without writing its code.
    static uint32_t Selection(FrameId list) {
        uint32_t code = 99;
        return CtlFrameListGetSelection(list, &code) ? code : 0;
    }
    // Hands over the log and leaves it empty, so each expectation covers just what happened since
    // the last call. Tests also call it for that effect alone, to drop the events of their
    // preparation.
    std::vector<std::string> TakeEvents() { return std::exchange(m_events, {}); }

    FrameId m_window = 0;
    std::vector<std::string> m_events;
    // Copies of the item notifications that reached the window inside CTL_FRAMELIST_NOTIFY_ITEM,
    // in order of arrival.
    std::vector<FrameNotify> m_wrapped;
};

using CtlFrameListDeathTest = CtlFrameListTest;

}   // namespace

TEST_F(CtlFrameListTest, SortedAddsPutEqualItemsFirstAndResortUndoesAMove) {
    FrameId list = List();
    // The handler is set while the list is empty, so the adds that follow do the placing and the
    // count of sort calls starts from zero.
    CtlMsgSet84(list, ByNumber);
    Add(list, {5});
    EXPECT_EQ(s_sortCalls, 0u);   // the first item is placed without asking
    // Code 2 (number 3) goes before the 5, code 3 (number 4) between them, and code 4 (number 3
    // again) in front of its equal, code 2. By number the list then reads 3, 3, 4, 5.
    Add(list, {3, 4, 3});
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{4, 2, 3, 1}));

    // An explicit move wins over the sort order: the 5 stays in front until a resort is asked for.
    CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_REL_FIRST, 0);
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{1, 4, 2, 3}));
    // The resort starts from the numbers 5, 3, 3, 4 and leaves codes 4 and 2, which are equal, in
    // the order they had.
    CtlFrameListResort(list);
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{4, 2, 3, 1}));
}

// Setting the handler on a filled list sorts at once, and here equal items keep the order they
// had. That differs from a sorted add, which puts the new item in front of its equals.
TEST_F(CtlFrameListTest, SettingTheSortHandlerSortsStablyInPlace) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {7},
        {2, 1},
        {1, 2, 3, 4},
        {9, 8, 7, 6, 5, 4, 3, 2, 1},
        {3, 1, 3, 2, 1, 3, 2},
        {5, 5, 5, 1, 5},
    };
    for (const std::vector<uint32_t>& numbers : cases) {
        FrameId list = List();
        // Added without a handler, the items stand in the order of adding, so the codes before the
        // sort are 1, 2, 3 and so on.
        Add(list, numbers);
        std::vector<uint32_t> before = Codes(list);
        CtlMsgSet84(list, ByNumber);
        // What a stable sort of the codes by number gives.
        std::vector<uint32_t> want = before;
        // Codes start at 1, hence the a - 1 into numbers. For {3, 1, 3, 2, 1, 3, 2} the ones are
        // codes 2 and 5, the twos 4 and 7, the threes 1, 3 and 6, so the wanted order is 2 5 4 7 1
        // 3 6.
        std::stable_sort(want.begin(), want.end(),
                         [&](uint32_t a, uint32_t b) { return numbers[a - 1] < numbers[b - 1]; });
        EXPECT_EQ(Codes(list), want) << numbers.size() << " items";
        FrameDestroy(list);
    }
}

// CtlMsgSet81 puts a single item back in order. In these cases the other items are already sorted
// among themselves, and just the named one has a number that may no longer fit its place.
TEST_F(CtlFrameListTest, OneItemGoesBackToItsSortedPlace) {
    struct Case {
        uint32_t code;   // of the item whose number changes, in a list numbered 10, 20, 30, 40
        uint32_t number;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {1, 35, {2, 3, 1, 4}},   // forward past every item it belongs after
        {4, 15, {1, 4, 2, 3}},   // backward past every item that belongs after it
        {2, 20, {1, 2, 3, 4}},   // in place: nothing moves
        {3, 10, {1, 3, 2, 4}},   // equal to one before it stops behind that one
    };
    for (const Case& c : cases) {
        FrameId list = List();
        CtlMsgSet84(list, ByNumber);
        Add(list, {10, 20, 30, 40});
        // Changing the number moves nothing by itself; the item stays where it was until the next
        // line asks for its place to be found again.
        FrameSetUserData(FrameGetChild(list, c.code), c.number);
        CtlMsgSet81(list, c.code);
        EXPECT_EQ(Codes(list), c.want) << c.code << " as " << c.number;
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, FindsAndMovesItemsByRelation) {
    FrameId list = List();
    Add(list, {1, 1, 1, 1});   // codes 1 2 3 4
    // Hiding 3 makes the two kinds of search differ: after 2 comes 3 for the plain search and 4
    // for the one that looks at shown items.
    CtlFrameListShowItem(list, 3, 0);

    struct Find {
        uint32_t relation;
        uint32_t sibling;
        uint32_t want;
        uint32_t wantShown;
    };
    const Find finds[] = {
        {CTL_FRAMELIST_REL_AFTER, 2, 3, 4},  {CTL_FRAMELIST_REL_AFTER, 4, 0, 0},
        {CTL_FRAMELIST_REL_BEFORE, 4, 3, 2}, {CTL_FRAMELIST_REL_BEFORE, 1, 0, 0},
        {CTL_FRAMELIST_REL_FIRST, 0, 1, 1},  {CTL_FRAMELIST_REL_LAST, 0, 4, 4},
    };
    // The 99s make sure that a search finding nothing really writes 0 to its outputs and does not
    // leave them as they were.
    for (const Find& f : finds) {
        FrameId frame = 99;
        uint32_t code = 99;
        CtlFrameListFindItem(list, f.relation, f.sibling, &frame, &code);
        EXPECT_EQ(code, f.want) << f.relation << " " << f.sibling;
        EXPECT_EQ(frame, f.want ? FrameGetChild(list, f.want) : 0);
        // Either output may be null: here the frame is not asked for, and below the loop neither
        // is.
        CtlFrameListFindShownItem(list, f.relation, f.sibling, nullptr, &code);
        EXPECT_EQ(code, f.wantShown) << f.relation << " " << f.sibling;
    }
    CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, nullptr);

    struct Move {
        uint32_t code;
        uint32_t relation;
        uint32_t sibling;
        std::vector<uint32_t> want;
    };
    // The moves build on one another, so the order of these rows matters. From 1 2 3 4 the first
    // gives 2 3 1 4, and the second starts from there. The first also shows that a hidden item, 3,
    // serves as the sibling. FIRST and LAST need no sibling and pass 0.
    const Move moves[] = {
        {1, CTL_FRAMELIST_REL_AFTER, 3, {2, 3, 1, 4}},
        {4, CTL_FRAMELIST_REL_BEFORE, 2, {4, 2, 3, 1}},
        {2, CTL_FRAMELIST_REL_LAST, 0, {4, 3, 1, 2}},
        {1, CTL_FRAMELIST_REL_FIRST, 0, {1, 4, 3, 2}},
    };
    for (const Move& m : moves) {
        CtlFrameListMoveItem(list, m.code, m.relation, m.sibling);
        EXPECT_EQ(Codes(list), m.want) << m.code << " " << m.relation;
    }
}

TEST_F(CtlFrameListTest, FindingAShownItemAmongHiddenOnesYieldsNothing) {
    FrameId list = List();
    uint32_t code = 99;
    FrameId frame = 99;
    CtlFrameListFindShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(frame, 0u);
    // CtlMsgGet77 answers 1 for a list without items. Hidden items still count as items, so the
    // same call answers 0 further down although nothing is shown.
    EXPECT_EQ(CtlMsgGet77(list), 1u);

    Add(list, {1, 2});
    CtlFrameListShowItem(list, 1, 0);
    CtlFrameListShowItem(list, 2, 0);
    EXPECT_EQ(CtlMsgGet77(list), 0u);
    EXPECT_EQ(CtlFrameListIsItemShown(list, 1), 0u);
    // With both items hidden, the search from either end has to run through the whole list and
    // come back with 0.
    for (uint32_t relation : {CTL_FRAMELIST_REL_FIRST, CTL_FRAMELIST_REL_LAST}) {
        code = 99;
        CtlFrameListFindShownItem(list, relation, 0, &frame, &code);
        EXPECT_EQ(code, 0u) << relation;
        EXPECT_EQ(frame, 0u) << relation;
    }
    CtlFrameListShowItem(list, 2, 1);
    EXPECT_EQ(CtlFrameListIsItemShown(list, 2), 1u);
    CtlFrameListFindShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &code);
    EXPECT_EQ(code, 2u);
}

TEST_F(CtlFrameListTest, ItemsAreRemovedOneByOneOrAllTogether) {
    FrameId list = List();
    Add(list, {1, 2, 3});
    // Removing an item leaves a gap in the codes: the item behind it is still 3.
    CtlMsgSet72(list, 2);
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{1, 3}));
    // Asking for the frame of a code that is gone is allowed and yields 0, unlike the calls in
    // MisuseAsserts, which stop on an unknown code.
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 2), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 3), FrameGetChild(list, 3));
    CtlMsg70(list);
    EXPECT_EQ(CtlMsgGet77(list), 1u);
}

TEST_F(CtlFrameListTest, StacksShownItemsFromTheTopAtTheClientWidth) {
    // One row per way of measuring. The items want 20 x 2, 40 x 4 and 30 x 3 and the middle one is
    // hidden, so the shown ones add up to 5 in height with a widest of 30, and the three together
    // to 9 with a widest of 40. Without FIT_WIDTH the list takes the 300 it is offered.
    struct Case {
        uint32_t styles;
        float idealW;   // offered 300
        float idealH;
    };
    const Case cases[] = {
        {0, 300.0f, 5.0f},   // the hidden 4 neither measures nor takes room
        {CTL_FRAMELIST_STYLE_FIT_WIDTH, 30.0f, 5.0f},
        {CTL_FRAMELIST_STYLE_KEEP_HIDDEN | CTL_FRAMELIST_STYLE_FIT_WIDTH, 40.0f, 9.0f},
    };
    for (const Case& c : cases) {
        FrameId list = List(c.styles);
        Vector2 pos = {0.0f, 0.0f}, size = {100.0f, 50.0f};
        FrameSetRect(list, &pos, &size);
        Add(list, {2, 4, 3});
        CtlFrameListShowItem(list, 2, 0);
        // The height of 0 does not cap the answer: the list still reports the sum of its items.
        Vector2 max = {300.0f, 0.0f};
        Vector2 ideal = FrameGetIdealSize(list, &max);
        EXPECT_FLOAT_EQ(ideal.x, c.idealW) << c.styles;
        EXPECT_FLOAT_EQ(ideal.y, c.idealH) << c.styles;

        FrameLayoutUpdate();
        RectF top = FrameGetFrameRect(list);
        RectF rect;
        CtlFrameListGetItemRect(list, 1, &rect);
        // Heights run upward, so the first item hangs from y1. It is as wide as the list, 100, and
        // not the 20 it asks for, whatever the style.
        ExpectRectF(rect, {top.x0, top.y1 - 2.0f, top.x0 + 100.0f, top.y1});
        CtlFrameListGetItemRect(list, 3, &rect);
        // The room above item 3: 2 for the first item, and 4 more for the hidden one when hidden
        // items keep their place.
        float below = c.styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN ? 6.0f : 2.0f;
        ExpectRectF(rect, {top.x0, top.y1 - below - 3.0f, top.x0 + 100.0f, top.y1 - below});

        // Hiding the top item lays the list out again, unless hidden items keep their room.
        CtlFrameListShowItem(list, 1, 0);
        FrameLayoutUpdate();
        CtlFrameListGetItemRect(list, 3, &rect);
        // Without KEEP_HIDDEN item 3 moves up to the top edge. With it, nothing moves, and the 6
        // units above stay taken though both items there are hidden.
        float room = c.styles & CTL_FRAMELIST_STYLE_KEEP_HIDDEN ? below : 0.0f;
        EXPECT_FLOAT_EQ(rect.y1, top.y1 - room) << c.styles;
        FrameDestroy(list);
    }
}

TEST_F(CtlFrameListTest, HandlersReplaceTheDefaultLayoutAndMeasure) {
    // Static, so the layout lambda can reach it without a capture. It outlives the test for the
    // same reason and has to be cleared before use.
    static std::vector<FrameId> s_laid;
    s_laid.clear();
    FrameId list = List();
    Vector2 pos = {0.0f, 0.0f}, size = {100.0f, 50.0f};
    FrameSetRect(list, &pos, &size);
    Add(list, {2, 4, 3});
    CtlFrameListShowItem(list, 2, 0);
    // Both handlers get the items as an array with the hidden one already left out, so they need
    // no check of their own. The measure handler's answer, the count of 2 by a fixed 7, cannot
    // come from the default, which would give 300 by 5.
    CtlMsgSet82(list, FCtlFrameListLayout([](const TArray<FrameId>* items, FrameMsgLayout*) {
                    for (uint32_t i = 0; i < items->Count(); ++i)
                        s_laid.push_back((*items)[i]);
                }));
    CtlMsgSet83(list, FCtlFrameListMeasure([](const TArray<FrameId>* items, FrameMsgIdealSize* q) {
                    *q->size = {float(items->Count()), 7.0f};
                }));
    Vector2 max = {300.0f, 0.0f};
    Vector2 ideal = FrameGetIdealSize(list, &max);
    EXPECT_FLOAT_EQ(ideal.x, 2.0f);
    EXPECT_FLOAT_EQ(ideal.y, 7.0f);
    FrameLayoutUpdate();
    // The layout handler saw the shown items in list order and was called once: a second call
    // would have added the two frames again.
    EXPECT_EQ(s_laid, (std::vector<FrameId>{FrameGetChild(list, 1), FrameGetChild(list, 3)}));
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentWrapped) {
    FrameId list = List();
    Add(list, {1, 1});
    FrameId item = FrameGetChild(list, 2);
    // The wrapped record names the item and its code, not the list, so the window can tell which
    // item spoke. Id and both parameters come through unchanged.
    FrameMsgNotify(item, 9, 11, 12);
    ASSERT_EQ(m_wrapped.size(), 1u);
    EXPECT_EQ(m_wrapped[0].childId, item);
    EXPECT_EQ(m_wrapped[0].childCode, 2u);
    EXPECT_EQ(m_wrapped[0].notifyId, 9u);
    EXPECT_EQ(m_wrapped[0].p1, 11u);
    EXPECT_EQ(m_wrapped[0].p2, 12u);
    EXPECT_TRUE(TakeEvents().empty());
}

// Follows one selection through each way of changing it. The order is fixed: the old item is told
// (70), then the parent (7), then the new item (71), then the parent (8).
TEST_F(CtlFrameListTest, SelectingTellsBothItemsAndTheParent) {
    FrameId list = List(0, CtlFrameListSelectProc);
    Add(list, {1, 1, 1});
    EXPECT_EQ(Selection(list), 0u);
    EXPECT_TRUE(TakeEvents().empty());

    CtlMsgSet88(list, 2);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"on 2", "n8 2"}));
    // Selecting the item that is already selected is silent, for the items as well as the parent.
    CtlMsgSet88(list, 2);
    EXPECT_TRUE(TakeEvents().empty());
    CtlMsgSet88(list, 3);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"off 2", "n7 2", "on 3", "n8 3"}));
    EXPECT_EQ(Selection(list), 3u);

    // Items select themselves with 7 and let go with 6; neither reaches the parent.
    FrameMsgNotify(FrameGetChild(list, 1), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"off 3", "n7 3", "on 1", "n8 1"}));
    // A release counts only from the item that holds the selection. Item 2 does not, so 1 stays
    // selected and nothing is logged.
    FrameMsgNotify(FrameGetChild(list, 2), CTL_FRAMELIST_ITEM_NOTIFY_RELEASE, 0, 0);
    EXPECT_EQ(Selection(list), 1u);
    FrameMsgNotify(FrameGetChild(list, 1), CTL_FRAMELIST_ITEM_NOTIFY_RELEASE, 0, 0);
    EXPECT_EQ(Selection(list), 0u);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"off 1", "n7 1"}));
    EXPECT_TRUE(m_wrapped.empty());

    CtlMsgSet88(list, 2);
    // Clears the selection without naming an item.
    CtlMsg86(list);
    EXPECT_EQ(Selection(list), 0u);
    CtlMsgSet88(list, 3);
    TakeEvents();
    // Emptying the list lets go of the selection first: "off 3" can be logged only while item 3 is
    // still a child.
    CtlMsg70(list);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"off 3", "n7 3"}));
    EXPECT_EQ(Selection(list), 0u);
    EXPECT_EQ(CtlMsgGet77(list), 1u);
}

// When the selected item stops being eligible, a list with KEEP_SELECTION passes the selection to
// the next shown item, or to the previous shown one if none follows. From 3 it skips the hidden 4
// and lands on 5; from 5 it goes back over 4 to 3. Without the style the selection is simply gone.
TEST_F(CtlFrameListTest, TheSelectionLeavesARemovedOrHiddenItem) {
    enum How { HIDE, REMOVE, RELEASE };
    struct Case {
        uint32_t styles;
        How how;
        uint32_t selected;   // in items 1 2 3 4 5 with 2 and 4 hidden
        uint32_t want;       // 0: no selection
    };
    const uint32_t keep = CTL_FRAMELIST_STYLE_KEEP_SELECTION;
    const Case cases[] = {
        {keep, HIDE, 3, 5},   {keep, REMOVE, 3, 5}, {keep, RELEASE, 3, 5}, {keep, HIDE, 5, 3},
        {keep, REMOVE, 1, 3}, {0, HIDE, 3, 0},      {0, REMOVE, 3, 0},     {0, RELEASE, 3, 0},
    };
    for (const Case& c : cases) {
        FrameId list = List(c.styles, CtlFrameListSelectProc);
        Add(list, {1, 1, 1, 1, 1});
        CtlFrameListShowItem(list, 2, 0);
        CtlFrameListShowItem(list, 4, 0);
        // Selecting comes after the hiding of 2 and 4, so just one change remains to act on the
        // selection. In the RELEASE case the item stays shown and in the list, and the selection
        // moves on all the same.
        CtlMsgSet88(list, c.selected);
        if (c.how == HIDE)
            CtlFrameListShowItem(list, c.selected, 0);
        else if (c.how == REMOVE)
            CtlMsgSet72(list, c.selected);
        else
            FrameMsgNotify(FrameGetChild(list, c.selected), CTL_FRAMELIST_ITEM_NOTIFY_RELEASE, 0,
                           0);
        EXPECT_EQ(Selection(list), c.want) << c.styles << " " << c.how << " " << c.selected;
        FrameDestroy(list);
    }

    // Hiding the last shown item clears the selection even when it is kept.
    FrameId list = List(keep, CtlFrameListSelectProc);
    Add(list, {1, 1});
    CtlFrameListShowItem(list, 1, 0);
    CtlMsgSet88(list, 2);
    TakeEvents();
    CtlFrameListShowItem(list, 2, 0);
    EXPECT_EQ(Selection(list), 0u);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"off 2", "n7 2"}));
    // Showing a hidden item, or hiding an item not selected, leaves the selection alone.
    CtlFrameListShowItem(list, 2, 1);
    CtlMsgSet88(list, 2);
    // This call and the next ask for states the items already have, 2 shown and 1 hidden, and
    // neither may disturb the selection.
    CtlFrameListShowItem(list, 2, 1);
    CtlFrameListShowItem(list, 1, 0);
    EXPECT_EQ(Selection(list), 2u);
}

// With AUTO_SELECT an item added to an empty list is selected at once. Later adds do not move the
// selection. After the list is emptied the rule applies afresh, and Add starts from code 1 again,
// so the wanted code is the same in each step.
TEST_F(CtlFrameListTest, AutoSelectPicksTheFirstItemOfAnEmptyList) {
    for (uint32_t styles : {0u, CTL_FRAMELIST_STYLE_AUTO_SELECT}) {
        FrameId list = List(styles, CtlFrameListSelectProc);
        uint32_t want = styles ? 1 : 0;
        Add(list, {1});
        EXPECT_EQ(Selection(list), want) << styles;
        Add(list, {1});
        EXPECT_EQ(Selection(list), want) << styles;
        CtlMsg70(list);
        Add(list, {1});
        EXPECT_EQ(Selection(list), want) << styles;
        FrameDestroy(list);
    }
}

// Each EXPECT_DEATH runs its statement in a child process, so the list stays intact for the next
// one. Code 9 names no item, and relation 4 matches none of the relations the list handles.
TEST_F(CtlFrameListDeathTest, MisuseAsserts) {
    FrameId list = List(0, CtlFrameListSelectProc);
    Add(list, {1, 2});
    CtlFrameListShowItem(list, 2, 0);
    RectF rect;
    EXPECT_DEATH(CtlMsgSet72(list, 9), "itemFrameId");
    EXPECT_DEATH(CtlFrameListGetItemRect(list, 9, &rect), "itemFrameId");
    EXPECT_DEATH(CtlFrameListIsItemShown(list, 9), "itemFrameId");
    EXPECT_DEATH(CtlFrameListShowItem(list, 9, 1), "itemFrameId");
    EXPECT_DEATH(CtlMsgSet81(list, 9), "itemFrameId");
    EXPECT_DEATH(CtlFrameListMoveItem(list, 9, CTL_FRAMELIST_REL_FIRST, 0), "itemFrameId");
    EXPECT_DEATH(CtlFrameListMoveItem(list, 1, CTL_FRAMELIST_REL_AFTER, 9), "siblingFrameId");
    EXPECT_DEATH(CtlFrameListFindItem(list, CTL_FRAMELIST_REL_BEFORE, 9, nullptr, nullptr),
                 "siblingFrameId");
    EXPECT_DEATH(CtlFrameListFindItem(list, 4, 0, nullptr, nullptr),
                 "No valid case for switch variable 'msg.relation'");
    EXPECT_DEATH(CtlFrameListMoveItem(list, 1, 4, 0),
                 "No valid case for switch variable 'msg.relation'");
    EXPECT_DEATH(CtlMsgSet88(list, 9), "itemFrameId");
    // The expected text is a regular expression, hence the escaped parentheses. Item 2 exists but
    // is hidden, and a hidden item may not be selected.
    EXPECT_DEATH(CtlMsgSet88(list, 2), "FrameIsShown\\(itemFrameId\\)");
    EXPECT_DEATH(CtlFrameListGetSelection(list, nullptr), "selectedCode");
}

TEST_F(CtlFrameListTest, AnItemDestroyedDirectlyTakesTheSelectionWithIt) {
    for (uint32_t styles : {0u, CTL_FRAMELIST_STYLE_KEEP_SELECTION}) {
        FrameId list = List(styles, CtlFrameListSelectProc);
        Add(list, {1, 1});
        CtlMsgSet88(list, 1);
        TakeEvents();
        // Goes straight to the frame system and not through CtlMsgSet72, so the list has to notice
        // the loss by itself. With KEEP_SELECTION the selection passes to 2.
        FrameDestroy(FrameGetChild(list, 1));
        uint32_t want = styles ? 2 : 0;
        EXPECT_EQ(Selection(list), want) << styles;
        // A later change of selection does not look for the dead item.
        CtlMsg86(list);
        CtlMsgSet88(list, 2);
        EXPECT_EQ(Selection(list), 2u);
        FrameDestroy(list);
    }
    // The list going with a selection tells nobody.
    FrameId list = List(CTL_FRAMELIST_STYLE_KEEP_SELECTION, CtlFrameListSelectProc);
    Add(list, {1, 1});
    CtlMsgSet88(list, 2);
    TakeEvents();
    // Even under KEEP_SELECTION, taking down the whole list hands the selection to no other item
    // and sends no 70 and no 7.
    FrameDestroy(list);
    EXPECT_TRUE(TakeEvents().empty());
}
