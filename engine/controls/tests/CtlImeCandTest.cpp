// The input method's candidate and reading windows: numbering, page buttons, scroll bar and
// counter, the requests and paging keys clicks make, layout, and records that claim more than
// they hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Array.h"
#include "engine/controls/CtlImeCand.h"
#include "engine/controls/CtlImeReading.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlTextSelectable.h"
#include "engine/controls/tests/CtlTextBtnTestSupport.h"
#include "engine/controls/tests/support/CtlFakeIme.h"
#include "engine/gr/GrDevice.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {
// Drives the candidate window with records built by CCtlFakeIme, which also collects the requests
// and page keys the window sends back. A test describes a page, sends it, and then reads what the
// child controls show or what the fake was asked.
class CtlImeCandTest : public CtlSmallTest {
protected:
    void SetUp() override {
        CtlSmallTest::SetUp();
        m_ime = std::make_unique<CCtlFakeIme>();
    }
    void TearDown() override {
        // The fake goes before the base class takes its own set-up down, the reverse of the order
        // in SetUp.
        m_ime.reset();
        CtlSmallTest::TearDown();
    }

    FrameId Cand() { return Control(CtlImeCandProc, 0, nullptr, {400, 20}); }
    void Set(FrameId cand, const CtlFakeImeCandidates& list) {
        SetBlock(cand, CCtlFakeIme::CandidateBlock(list));
    }
    // The bytes move into m_block before the message is made from them, so they outlive the send.
    // Tests with damaged records call this directly with a block they have altered.
    void SetBlock(FrameId cand, std::vector<uint8_t> block) {
        m_block = std::move(block);
        FrameMsgImeCandidates msg = CCtlFakeIme::CandidateMsg(m_block);
        FrameMsgSend(cand, CTL_IMECAND_MSG_SET_CANDIDATES, &msg, nullptr);
    }
    // Describes a single page of a longer list. Strings exist for the candidates on that page
    // alone, named "ca", "cb" and so on, while count speaks for the whole list. A selection of
    // 0xFFFFFFFF means there is none, and vertical chooses the column over the row.
    static CtlFakeImeCandidates Page(uint32_t count, uint32_t pageStart, uint32_t pageSize,
                                     uint32_t selection = 0xFFFFFFFFu, uint32_t vertical = 0) {
        CtlFakeImeCandidates list;
        list.vertical = vertical;
        list.count = count;
        list.selection = selection;
        list.pageStart = pageStart;
        list.pageSize = pageSize;
        // The last page may be short: 25 candidates with a page at 18 leave min(9, 7) = 7. The
        // subtraction is unsigned, so pageStart must not lie beyond count.
        list.curPageSize = std::min(pageSize, count - pageStart);
        for (uint32_t i = 0; i < list.curPageSize; ++i)
            list.strings.push_back(u"c" + std::u16string(1, char16_t(u'a' + i)));
        return list;
    }

    static FrameId Child(FrameId cand, uint32_t code) { return FrameGetChild(cand, code); }
    static std::u16string ItemText(FrameId item) {
        TArray<char16_t> text;
        CtlTextSelectableGetText(item, &text);
        return text.Ptr();
    }
    // Returns the number an item displays together with the width set aside for it, which differs
    // between row and column.
    static CtlTextSelNumber Number(FrameId item) {
        CtlTextSelNumber number = {};
        FrameMsgSend(item, CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
        return number;
    }
    static std::u16string Counter(FrameId cand) {
        TArray<char16_t> text;
        CtlTextGetDecodedText(Child(cand, CTL_IMECAND_CHILD_COUNTER), &text);
        return text.Ptr();
    }
    // The shown items' numbers and texts.
    static std::vector<std::pair<int32_t, std::u16string>> Items(FrameId cand) {
        std::vector<std::pair<int32_t, std::u16string>> items;
        // The item frames exist whether or not they are in use, so the shown ones are picked out
        // here. CHILD_CANDIDATE_TERM is one past the last item's code.
        for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
            const FrameId item = Child(cand, code);
            if (FrameIsShown(item))
                items.emplace_back(Number(item).number, ItemText(item));
        }
        return items;
    }
    // Sends the window a child's notification as if the child had raised it. That reaches the
    // window's handling without having to hit the child with the mouse, and allows ids a click
    // would not produce.
    static void Notify(FrameId cand, uint32_t code, uint32_t notifyId, uintptr_t p1 = 0) {
        FrameNotify notify = {Child(cand, code), code, notifyId, p1, 0};
        Send(cand, FRAME_MSG_CHILD_NOTIFY, &notify);
    }

    std::unique_ptr<CCtlFakeIme> m_ime;
    // Holds the record last sent. A new Set replaces it.
    std::vector<uint8_t> m_block;
};
}   // namespace

TEST_F(CtlImeCandTest, ItemsAreNumberedFromTheFirstNumberAndTenShowsAsZero) {
    struct Case {
        uint32_t pageSize, firstNumber;
        std::vector<int32_t> numbers;
    };
    // The number shown is firstNumber plus the place on the page, with ten shown as 0. A first
    // number of 0 also gives a 0, but at the front: 0, 1, 2.
    for (const Case& c : {Case{9, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                          Case{10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}}, Case{3, 0, {0, 1, 2}}}) {
        SCOPED_TRACE(testing::Message() << "page " << c.pageSize << " from " << c.firstNumber);
        const FrameId cand = Cand();
        // Thirty candidates fill even the page of ten, so the number of items shown is the page
        // size itself.
        CtlFakeImeCandidates list = Page(30, 0, c.pageSize);
        list.firstNumber = c.firstNumber;
        Set(cand, list);
        std::vector<int32_t> numbers;
        for (const auto& item : Items(cand))
            numbers.push_back(item.first);
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(Items(cand)[0].second, u"ca");
        EXPECT_FLOAT_EQ(Number(Child(cand, CHILD_CANDIDATE_FIRST)).width, 16);   // a row's
        FrameDestroy(cand);
    }
}

TEST_F(CtlImeCandTest, RowShowsPageButtonsAndCounterByTheSelection) {
    const FrameId cand = Cand();
    const FrameId next = Child(cand, CTL_IMECAND_CHILD_NEXT),
                  prev = Child(cand, CTL_IMECAND_CHILD_PREV);
    const FrameId scroll = Child(cand, CTL_IMECAND_CHILD_SCROLL);
    // Without a selection: the items and the page counter only.
    Set(cand, Page(25, 0, 9));
    EXPECT_FALSE(FrameIsShown(next));
    EXPECT_FALSE(FrameIsShown(prev));
    EXPECT_FALSE(FrameIsShown(scroll));
    // Without a selection the counter tells pages: 25 candidates in pages of 9 make 3, and the
    // page at 0 is the first.
    EXPECT_EQ(Counter(cand), u"1/3");
    EXPECT_EQ(Items(cand).size(), 9u);
    EXPECT_EQ(CtlMsgQuery73(Child(cand, CHILD_CANDIDATE_FIRST)), 0u);   // not selectable

    // With one: the buttons by the page's place in the list, the counter by the selection.
    struct Case {
        uint32_t pageStart, selection;
        bool next, prev;
        const char16_t* counter;
    };
    // With a selection the counter gives its place from 1, so selection 4 reads 5/25. Next is
    // enabled while the page ends before the list does (9 + 9 = 18 < 25, but 18 + 9 = 27 is past
    // it), and prev as soon as the page does not start at 0. Disabled buttons stay shown.
    for (const Case& c : {Case{0, 4, true, false, u"5/25"}, Case{9, 10, true, true, u"11/25"},
                          Case{18, 24, false, true, u"25/25"}}) {
        SCOPED_TRACE(testing::Message() << "page at " << c.pageStart);
        Set(cand, Page(25, c.pageStart, 9, c.selection));
        EXPECT_TRUE(FrameIsShown(next));
        EXPECT_TRUE(FrameIsShown(prev));
        EXPECT_FALSE(FrameIsShown(scroll));
        EXPECT_EQ(FrameIsEnabled(next), c.next);
        EXPECT_EQ(FrameIsEnabled(prev), c.prev);
        EXPECT_EQ(Counter(cand), c.counter);
        // Only the page's candidates are enabled; the rest of the page shows empty.
        const uint32_t onPage = std::min(9u, 25u - c.pageStart);
        for (uint32_t k = 0; k < 9; ++k)
            EXPECT_EQ(FrameIsEnabled(Child(cand, CHILD_CANDIDATE_FIRST + k)), k < onPage) << k;
    }
}

// The selection counts from the start of the list and the highlight from the start of the page:
// selection 11 on the page at 9 is the third item, code 4, as the first item's code is 2. One
// window is used throughout, so a highlight left over from the record before would show up as a
// second code.
TEST_F(CtlImeCandTest, HighlightFollowsTheSelectionOnThePage) {
    const FrameId cand = Cand();
    auto selected = [&] {
        std::vector<uint32_t> codes;
        for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
            if (CtlMsgQuery74(Child(cand, code)))
                codes.push_back(code);
        return codes;
    };
    Set(cand, Page(25, 9, 9, 11));
    EXPECT_THAT(selected(), ElementsAre(4u));
    Set(cand, Page(25, 9, 9, 9));
    EXPECT_THAT(selected(), ElementsAre(2u));
    // Selection 9 lies before the page at 18. The difference would be negative, and no item may
    // light up for it.
    Set(cand, Page(25, 18, 9, 9));   // on another page
    EXPECT_THAT(selected(), IsEmpty());
    Set(cand, Page(25, 18, 9, 20));
    EXPECT_THAT(selected(), ElementsAre(4u));
    Set(cand, Page(25, 18, 9));   // none
    EXPECT_THAT(selected(), IsEmpty());
}

TEST_F(CtlImeCandTest, ColumnShowsTheScrollBarOverTheList) {
    const FrameId cand = Cand();
    Set(cand, Page(40, 10, 5, 12, 1));
    const FrameId scroll = Child(cand, CTL_IMECAND_CHILD_SCROLL);
    EXPECT_TRUE(FrameIsShown(scroll));
    EXPECT_FALSE(FrameIsShown(Child(cand, CTL_IMECAND_CHILD_NEXT)));
    EXPECT_FALSE(FrameIsShown(Child(cand, CTL_IMECAND_CHILD_COUNTER)));
    // The bar covers the candidates and not the pages: 40 of them give positions 0 to 39, with a
    // page of 5. It stands at 10, where the page starts, and not at the selection, 12.
    CtlScrollRange range = {};
    CtlScrollGetRange(scroll, &range);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 39);
    EXPECT_EQ(CtlMsgQuery72(scroll), 5u);
    EXPECT_EQ(int32_t(CtlMsgQuery73(scroll)), 10);
    // A column sets aside 24 for the number, where a row uses 16.
    EXPECT_FLOAT_EQ(Number(Child(cand, CHILD_CANDIDATE_FIRST)).width, 24);
}

TEST_F(CtlImeCandTest, ClicksSelectCandidatesAndTurnPages) {
    const FrameId cand = Cand();
    // Reads the child's current rectangle, so Update has to lay the window out after each Set
    // before this is of use.
    auto centre = [&](uint32_t code) {
        const RectF rect = FrameGetFrameRect(Child(cand, code));
        return Vector2{(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2};
    };
    // Without a selection the candidates only show.
    Set(cand, Page(40, 20, 9));
    Update();
    // Drops whatever was asked while the window was being filled, so the check below sees the
    // click alone.
    m_ime->TakeRequests();
    Click(centre(CHILD_CANDIDATE_FIRST + 3));
    EXPECT_THAT(m_ime->TakeRequests(), IsEmpty());

    // With one, the fourth candidate of the page at 20 is candidate 23.
    Set(cand, Page(40, 20, 9, 20));
    Update();
    Click(centre(CHILD_CANDIDATE_FIRST + 3));
    // A click makes two requests in this order: the first carries the candidate's place in the
    // whole list, 20 + 3 = 23, and the second follows with no value.
    EXPECT_THAT(m_ime->TakeRequests(),
                ElementsAre(CtlFakeImeRequest{3, 0, 23}, CtlFakeImeRequest{2, 0, 0}));

    // The page buttons send a key down of Page Down and Page Up, and ask nothing else.
    Click(centre(CTL_IMECAND_CHILD_NEXT));
    Click(centre(CTL_IMECAND_CHILD_PREV));
    // The next button reports something other than a click, so no third key may join the two taken
    // below.
    Notify(cand, CTL_IMECAND_CHILD_NEXT, 7);   // not a click
    EXPECT_THAT(m_ime->TakePageKeys(), ElementsAre(26u, 27u));
    EXPECT_THAT(m_ime->TakeRequests(), IsEmpty());
}

// The bar's notifications turn into a request for a new page start. A step moves by 1 and a page
// by one less than its size, so one candidate stays in view: 10 becomes 14 or 6. The result is
// held at 0, as for 2 - 4. A position comes ready made in p1.
TEST_F(CtlImeCandTest, ScrollingSelectsThePageStartTheBarAllows) {
    struct Case {
        uint32_t pageStart, notifyId;
        uintptr_t p1;
        uint32_t want;
    };
    // 40 candidates in pages of 5: the bar runs 0..39.
    for (const Case& c :
         {Case{0, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0},   // held at the start
          Case{0, CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 1},
          Case{10, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 9},
          Case{10, CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0, 14},
          Case{10, CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 6}, Case{2, CTL_SCROLL_NOTIFY_PAGE_BACK, 0, 0},
          Case{10, CTL_SCROLL_NOTIFY_POSITION, 30, 30}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.pageStart << " notify " << c.notifyId);
        const FrameId cand = Cand();
        Set(cand, Page(40, c.pageStart, 5, c.pageStart, 1));
        m_ime->TakeRequests();
        Notify(cand, CTL_IMECAND_CHILD_SCROLL, c.notifyId, c.p1);
        // Exactly one request goes out for each notification, also in the first case, where the
        // page is already at the start and 0 is asked for again.
        EXPECT_THAT(m_ime->TakeRequests(), ElementsAre(CtlFakeImeRequest{4, 0, c.want}));
        FrameDestroy(cand);
    }
}

// The record's own counts are not to be relied on. The window is limited by the ten items it has,
// and the reading of strings by the bytes that are there.
TEST_F(CtlImeCandTest, LongPagesAndShortRecordsAreHeldToWhatTheWindowAndRecordHold) {
    const FrameId cand = Cand();
    // A page longer than the window's ten items shows ten.
    CtlFakeImeCandidates list = Page(21, 0, 12);
    list.strings.resize(12, u"x");
    Set(cand, list);
    EXPECT_EQ(Items(cand).size(), 10u);
    // The number of pages still follows the page size in the record: 21 in twelves make 2, though
    // the window can show ten.
    EXPECT_EQ(Counter(cand), u"1/2");   // the input method's pages of twelve

    // Empty lists and pages: nothing shows, nothing divides by zero, the bar keeps one position.
    Set(cand, Page(0, 0, 0));
    // An empty list counts no pages but still stands on the first, hence 1/0.
    EXPECT_THAT(Items(cand), IsEmpty());
    EXPECT_EQ(Counter(cand), u"1/0");
    Set(cand, Page(0, 0, 0, 0, 1));
    CtlScrollRange range = {-1, -1};
    CtlScrollGetRange(Child(cand, CTL_IMECAND_CHILD_SCROLL), &range);
    // A range of 0 to count - 1 would end at -1 for no candidates; it is held at 0. The -1 put in
    // beforehand shows that the call wrote the value.
    EXPECT_EQ(range.max, 0);

    // A record whose bytes end inside its second string: the string ends with the record and
    // the third has no text.
    std::vector<uint8_t> block = CCtlFakeIme::CandidateBlock(Page(3, 0, 3));
    // In UTF-16 that is 6 bytes for the first string with its terminator and 2 for the lone
    // letter, 8 in all. The second string therefore has no terminator of its own.
    const uint32_t cut = 3 * 2 + 1 * 2;   // "ca\0" and the "c" of "cb"
    const uint32_t bytes = cut;
    // The eighth 32-bit word of the header holds the number of string bytes. It is set to match
    // the shortened block, while the header goes on claiming three candidates.
    memcpy(block.data() + 7 * 4, &bytes, 4);
    block.resize(32 + cut);
    // Asks for the storage to end with the bytes as well, so that reading on past them would leave
    // the buffer and not land in spare capacity.
    block.shrink_to_fit();
    SetBlock(cand, block);
    EXPECT_THAT(Items(cand),
                ElementsAre(std::pair{1, std::u16string(u"ca")}, std::pair{2, std::u16string(u"c")},
                            std::pair{3, std::u16string()}));
    // A record without any string bytes leaves every item empty.
    block.resize(32);
    memset(block.data() + 7 * 4, 0, 4);
    SetBlock(cand, block);
    for (const auto& item : Items(cand))
        EXPECT_EQ(item.second, u"");
}

TEST_F(CtlImeCandTest, RowLaysOutItemsThenButtonsAndCounterFromTheRight) {
    const FrameId cand = Cand();
    // A selection is given so that the page buttons are shown; without one there would be no
    // buttons to place.
    Set(cand, Page(25, 0, 3, 1));
    Update();
    auto rect = [&](uint32_t code) { return FrameGetFrameRect(Child(cand, code)); };
    const RectF window = FrameGetFrameRect(cand);
    const RectF counter = rect(CTL_IMECAND_CHILD_COUNTER), next = rect(CTL_IMECAND_CHILD_NEXT);
    const RectF prev = rect(CTL_IMECAND_CHILD_PREV);
    EXPECT_FLOAT_EQ(counter.x1, window.x1);
    // The side children are laid from the right edge inwards: the counter, a gap of 6, the next
    // button, and the prev button right against it.
    EXPECT_FLOAT_EQ(next.x1, counter.x0 - 6);
    EXPECT_FLOAT_EQ(prev.x1, next.x0);
    const RectF first = rect(CHILD_CANDIDATE_FIRST), second = rect(CHILD_CANDIDATE_FIRST + 1);
    EXPECT_FLOAT_EQ(first.x0, window.x0);
    EXPECT_FLOAT_EQ(second.x0, first.x1);
    EXPECT_FLOAT_EQ(first.y1 - first.y0, window.y1 - window.y0);
    // The items run from the left and have to stop 2 short of the prev button, so the two halves
    // of the row cannot overlap.
    EXPECT_LE(rect(CHILD_CANDIDATE_FIRST + 2).x1, prev.x0 - 2);

    // The ideal width: the items side by side, then each side child with its gap.
    float items = 0;
    for (uint32_t k = 0; k < 3; ++k) {
        const Vector2 max = {1000, 0};
        items += FrameGetIdealSize(Child(cand, CHILD_CANDIDATE_FIRST + k), &max).x;
    }
    // Asked with plenty of room, the window wants exactly its parts: three items at their own
    // ideal widths, then the two gaps of 6 and 2 with the three side children.
    const Vector2 size = IdealSize(cand, 1000, 100);
    const float sides =
        (counter.x1 - counter.x0) + 6 + (next.x1 - next.x0) + (prev.x1 - prev.x0) + 2;
    EXPECT_FLOAT_EQ(size.x, items + sides);
}

TEST_F(CtlImeCandTest, ColumnStacksItemsFromTheTop) {
    // Narrow and tall, as a column needs it; the default control of 400 x 20 has the shape of a
    // row.
    const FrameId cand = Control(CtlImeCandProc, 0, nullptr, {100, 200});
    Set(cand, Page(40, 0, 3, 0, 1));
    Update();
    const RectF window = FrameGetFrameRect(cand);
    const RectF scroll = FrameGetFrameRect(Child(cand, CTL_IMECAND_CHILD_SCROLL));
    EXPECT_FLOAT_EQ(scroll.x1, window.x1);
    float top = window.y1;
    // Heights run upward, so each item's upper edge must meet the lower edge of the one before,
    // beginning at the window's top. Each item spans from the window's left edge to the scroll
    // bar.
    for (uint32_t k = 0; k < 3; ++k) {
        const RectF item = FrameGetFrameRect(Child(cand, CHILD_CANDIDATE_FIRST + k));
        EXPECT_FLOAT_EQ(item.y1, top) << k;
        EXPECT_FLOAT_EQ(item.x0, window.x0);
        EXPECT_FLOAT_EQ(item.x1, scroll.x0);
        top = item.y0;
    }
    // A column is at least 60 wide.
    EXPECT_GE(IdealSize(cand, 1000, 1000).x, 60 + (scroll.x1 - scroll.x0));
}

namespace {
// A deriving class that widens the counter's gap and counts its scroll bars.
uint32_t s_scrollsMade = 0;
// A frame class names its base in the class query and passes everything on to it, so this acts as
// an ordinary scroll bar that is counted when it has been created.
uint32_t CountingScrollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlScrollProc;
    if (hdr->msgId == FRAME_MSG_CREATED)
        ++s_scrollsMade;
    return FrameMsgCallBase(hdr, payload, out);
}
// Alters two of the metrics and leaves the rest to the base class. The fields are written before
// the base is called, and the test relies on their lasting through that call.
uint32_t RestyledCandProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlImeCandProc;
    if (hdr->msgId == CTL_IMECAND_MSG_METRICS) {
        auto* metrics = static_cast<CtlImeCandMetrics*>(out);
        metrics->counterGap = 20;
        metrics->scrollProc = CountingScrollProc;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
}   // namespace

TEST_F(CtlImeCandTest, DerivingClassRestylesThroughTheMetrics) {
    s_scrollsMade = 0;
    const FrameId cand = Control(RestyledCandProc, 0, nullptr, {400, 20});
    // Checked before any candidates are set: the window asks for its metrics while it is being
    // created, and makes its one scroll bar with the proc found there.
    EXPECT_EQ(s_scrollsMade, 1u);
    Set(cand, Page(25, 0, 3, 1));
    Update();
    const RectF counter = FrameGetFrameRect(Child(cand, CTL_IMECAND_CHILD_COUNTER));
    // The gap is now 20 in place of the default 6, measured after a layout.
    EXPECT_FLOAT_EQ(FrameGetFrameRect(Child(cand, CTL_IMECAND_CHILD_NEXT)).x1, counter.x0 - 20);
}

// A plain TEST without the fixture, because it needs a state in which no device has been created.
// The graphics driver interface is faked, and the assertion confirms the state before anything is
// asked.
TEST(CtlImeRequest, NothingIsSentWithoutADevice) {
    GrFakeDdiInstall();
    ASSERT_FALSE(GrDeviceIsCreated());
    CCtlFakeIme ime;
    CtlImeRequest(CTL_IME_REQUEST_SELECT, 3);
    // The same kind of request reaches the fake when the fixture is in use; here it is dropped
    // quietly and does not fail.
    EXPECT_THAT(ime.TakeRequests(), IsEmpty());
    GrFakeDdiRemove();
}

namespace {
// Takes over the fake and the byte buffer from the candidate fixture. Its Set has a different
// record and message and hides the inherited overloads.
class CtlImeReadingTest : public CtlImeCandTest {
protected:
    FrameId Reading() { return Control(CtlImeReadingProc, 0, nullptr, {300, 200}); }
    // As with the candidates, the bytes are stored in the fixture first and the message is made
    // from the stored copy.
    void Set(FrameId reading, std::vector<uint8_t> block) {
        m_block = std::move(block);
        FrameMsgImeReading msg = CCtlFakeIme::ReadingMsg(m_block);
        FrameMsgSend(reading, CTL_IMEREADING_MSG_SET, &msg, nullptr);
    }
    static std::vector<std::u16string> Strings(uint32_t count) {
        std::vector<std::u16string> strings;
        for (uint32_t i = 0; i < count; ++i)
            strings.push_back(std::u16string(1, char16_t(u'a' + i)));
        return strings;
    }
    // The first count strings side by side, 3 units apart.
    static float RowWidth(FrameId reading, uint32_t count) {
        // There is one gap fewer than there are strings, so count must be at least 1; it is
        // unsigned, and 0 would wrap round.
        float width = 3.0f * float(count - 1);
        for (const std::u16string& text : Strings(count))
            width += FrameTextMeasure(reading, text.c_str(), 1, {0, 0, 1e9f, 1e9f}, 0x14,
                                      FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                         .x;
        return width;
    }
};
}   // namespace

TEST_F(CtlImeReadingTest, IdealSizeCountsTheStringsAndKeepsRoomForFourLines) {
    const FrameId reading = Reading();
    const float font = FrameGetFontHeight(reading);
    const Vector2 line = FrameTextMeasure(reading, u"a", 1, {0, 0, 1e9f, 1e9f}, 0x10,
                                          FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    struct Case {
        uint32_t horizontal, count;
        float width, height;
    };
    // Lines lie 2 apart, and the window keeps the height of at least four: one string takes its
    // own line, three font heights and three gaps, 6 in all. Five strings need five lines and four
    // gaps, with nothing added. A row is as wide as its strings and as high as one line. Neither
    // dimension across the text drops below the font height.
    for (const Case& c : {Case{0, 1, std::max(font, line.x), line.y + 3 * font + 6},
                          Case{0, 5, std::max(font, line.x), 5 * line.y + 2 * 4},
                          // 25 strings keep 20.
                          Case{0, 25, std::max(font, line.x), 20 * line.y + 2 * 19},
                          Case{1, 3, RowWidth(reading, 3), std::max(font, line.y)},
                          Case{1, 25, RowWidth(reading, 20), std::max(font, line.y)}}) {
        SCOPED_TRACE(testing::Message() << c.count << (c.horizontal ? " in a row" : " lines"));
        Set(reading, CCtlFakeIme::ReadingBlock(c.horizontal, 0, Strings(c.count)));
        const Vector2 size = IdealSize(reading, 1000, 1000);
        EXPECT_FLOAT_EQ(size.x, c.width);
        EXPECT_FLOAT_EQ(size.y, c.height);
    }
}

// The reading window's counterpart of the candidate window's short records: the number of strings
// claimed and the bytes present disagree, and the bytes decide.
TEST_F(CtlImeReadingTest, StringsAreReadOnlyWithinTheRecord) {
    const FrameId reading = Reading();
    // Five strings stated, the bytes of two and a half: the cut one is kept as far as it goes.
    std::vector<uint8_t> block =
        CCtlFakeIme::ReadingBlock(1, 0, {u"ab", u"cd", u"ef", u"gh", u"ij"});
    // "ab" and "cd" take 6 bytes each with their terminators, and 2 more bytes hold the "e" of
    // "ef", 14 in all.
    const uint32_t bytes = 2 * 6 + 2;
    // The fourth 32-bit word of the header is the number of string bytes. It is lowered to 14, and
    // the block is cut to the 16 bytes of header plus those 14.
    memcpy(block.data() + 3 * 4, &bytes, 4);
    block.resize(16 + bytes);
    block.shrink_to_fit();
    Set(reading, block);
    const float ab = FrameTextMeasure(reading, u"ab", 2, {0, 0, 1e9f, 1e9f}, 0x14,
                                      FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                         .x;
    const float cd = FrameTextMeasure(reading, u"cd", 2, {0, 0, 1e9f, 1e9f}, 0x14,
                                      FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                         .x;
    const float e = FrameTextMeasure(reading, u"e", 1, {0, 0, 1e9f, 1e9f}, 0x14,
                                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                        .x;
    // Three strings and the two gaps of 3 between them. The two strings beyond the end add no
    // width, and no gaps either.
    EXPECT_FLOAT_EQ(IdealSize(reading, 1000, 1000).x, ab + cd + e + 2 * 3);
}

// The same three strings with the second one selected, first as lines and then as a row: just the
// lines mark the selection, while the number of text models stays the same.
TEST_F(CtlImeReadingTest, VerticalSelectionIsHighlightedAndEveryStringDrawn) {
    const FrameId reading = Reading();
    Set(reading, CCtlFakeIme::ReadingBlock(0, 1, Strings(3)));
    Update();
    EXPECT_EQ(Layer(reading, 4).size(), 1u);   // the selected line's highlight
    EXPECT_EQ(Layer(reading, 6).size(), 3u);   // a model per line
    // The selection is still 1, so the missing highlight comes from the direction alone. It also
    // shows that the highlight drawn before does not linger.
    Set(reading, CCtlFakeIme::ReadingBlock(1, 1, Strings(3)));
    Update();
    EXPECT_TRUE(Layer(reading, 4).empty());   // a row has no highlight
    EXPECT_EQ(Layer(reading, 6).size(), 3u);
    RectF insets = {};
    Send(reading, FRAME_MSG_INSETS, nullptr, &insets);
    ExpectRectF(insets, {3, 2, 3, 2});
}
