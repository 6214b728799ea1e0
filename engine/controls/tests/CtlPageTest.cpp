// The page control: adding and showing pages, tab clicks and page notifications, the tab row in
// one row or several, the hidden single tab, and the ideal size.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlPage.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"
#include "engine/frame/tests/FrameFakeDecoder.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Tab widths by page code, answered by TabClass, a tab skin without insets, as the tab's ideal
// size.
std::map<uint32_t, float> s_tabWidths;
uint32_t TabClass(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_IDEAL_SIZE) {
        // A tab is the control's child under the complement of its page code, so complementing the
        // child code gives the page code back. A page without an entry in the map gets width 0.
        const uint32_t page = ~FrameGetChildCode(hdr->frameId);
        *static_cast<const FrameMsgIdealSize*>(payload)->size = {s_tabWidths[page], 20.0f};
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_INSETS) {   // the widths above are the whole tab
        *static_cast<RectF*>(out) = {0.0f, 0.0f, 0.0f, 0.0f};
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// A deriving control: takes the engine's metrics and changes them through s_restyle. The flag of
// each query is recorded.
float s_tabX = 0.0f;
FFrameProc s_hiddenTabClass = TabClass;   // the tab class while the tabs are hidden
// Passes every message on unchanged; it exists as a separate procedure so that FrameHasClass can
// tell a hidden tab's class from TabClass.
uint32_t HiddenTabClass(const FrameMsgHdr* hdr, void* payload, void* out) {
    return FrameMsgCallBase(hdr, payload, out);
}
std::vector<uint32_t> s_hiddenFlags;
// Names CtlPageProc as its base on the class query and still passes that query on. The metrics
// message is the one whose answer it changes.
uint32_t DerivedPageProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlPageProc;
    if (hdr->msgId != CTL_PAGE_MSG_METRICS)
        return FrameMsgCallBase(hdr, payload, out);
    // The base must fill the metrics first: the lines below overwrite two fields, and the others
    // keep the base's values. Calling it afterwards could undo the changes.
    FrameMsgCallBase(hdr, payload, out);
    auto* metrics = static_cast<CtlPageMetrics*>(out);
    const uint32_t hidden = FrameMsgValue(payload);
    s_hiddenFlags.push_back(hidden);
    // The class can be null while the tabs are hidden, which SingleTabIsHiddenUntilASecondPage
    // uses as one of its two cases.
    metrics->btnClass = hidden ? s_hiddenTabClass : TabClass;
    metrics->tabX = s_tabX;
    return 0;
}

class CtlPageTest : public FrameDrawTest {
protected:
    // The statics outlive a fixture, so each test resets them here; otherwise widths, tabX or
    // flags from one test would leak into the next.
    void SetUp() override {
        FrameDrawTest::SetUp();
        CFrameFakeDecoder::Install();
        s_tabWidths.clear();
        s_tabX = 0.0f;
        s_hiddenTabClass = TabClass;
        s_hiddenFlags.clear();
        m_parent = Window(FRAME_ID_ROOT, PROC_A, {0, 0}, {600, 400});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            // For a page change p1 is a plain page code and not a pointer, so note may be read
            // only after notifyId has been found to be CTL_PAGE_NOTIFY_PAGE_NOTIFY. The order of
            // the && below keeps to that.
            const auto* note = reinterpret_cast<const CtlPageNotify*>(notify->p1);
            if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY && note->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own, such as a page's creation
            if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE_CHANGED)
                m_noteLines.push_back("changed " + std::to_string(notify->p1));
            if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
                m_noteLines.push_back("page " + std::to_string(note->pageCode) + " n" +
                                      std::to_string(note->notifyId) + " p" +
                                      std::to_string(note->p1));
            }
            return 0u;
        });
        // Pages answer their ideal size from m_pageSizes.
        On(PROC_B, FRAME_MSG_IDEAL_SIZE, [this](const FrameMsgHdr* hdr, void* payload, void*) {
            *static_cast<const FrameMsgIdealSize*>(payload)->size =
                m_pageSizes[FrameGetChildCode(hdr->frameId)];
            return 0u;
        });
    }
    // The base is torn down first, so the fake decoder is still installed while that happens.
    void TearDown() override {
        FrameDrawTest::TearDown();
        CFrameFakeDecoder::Remove();
    }

    FrameId Control(Vector2 size, uint32_t styles = 0, FFrameProc proc = CtlPageProc) {
        return Window(m_parent, proc, {0, 0}, size, styles);
    }
    // Pages are of class PROC_B, so they answer the ideal size query from m_pageSizes through the
    // handler set in SetUp. The result is the page's frame, not its tab.
    static FrameId Add(FrameId control, uint32_t code) {
        const CtlPageItem item = {nullptr, 0, code, PROC_B, nullptr};
        return CtlPageAddPage(control, &item);
    }
    // Page 4, for example, has its tab under child code 0xFFFFFFFB. Pages and tabs share the
    // control's child codes, and the complement keeps the two apart.
    static FrameId Tab(FrameId control, uint32_t code) { return FrameGetChild(control, ~code); }
    // Turns position and size into corners. The y axis points up: in a control 200 high, a row of
    // tabs at the top spans 180 to 200.
    static RectF Placed(FrameId frame) {
        Vector2 pos, size;
        FrameGetPosSize(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // Offers 1000 by 1000 units. The size starts at -1 so that an unanswered query cannot pass for
    // an ideal size of 0.
    static Vector2 IdealSize(FrameId control) {
        Vector2 size = {-1, -1};
        FrameMsgIdealSize query = {1000, 1000, &size};
        Send(control, FRAME_MSG_IDEAL_SIZE, &query);
        return size;
    }

    FrameId m_parent = 0;
    std::map<uint32_t, Vector2> m_pageSizes;
};

TEST_F(CtlPageTest, FirstPageIsShownAtOnceWithoutNotification) {
    FrameId control = Control({300, 200});
    // With no page yet the current code reads as all ones, which is no valid page code.
    EXPECT_EQ(CtlMsgGet73(control), uint32_t(-1));
    FrameId first = Add(control, 4);
    FrameId second = Add(control, 7);
    EXPECT_THAT(Notes(), IsEmpty());
    EXPECT_EQ(CtlMsgGet73(control), 4u);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(second));
    EXPECT_EQ(CtlMsgGet72(Tab(control, 4)), 1u);   // the current page's tab shows as selected
    EXPECT_EQ(CtlMsgGet72(Tab(control, 7)), 0u);
    EXPECT_EQ(CtlPageGetPageFrame(control, 7), second);
    // An unknown code gives frame 0 here, while CtlPageIsEnabled asserts on one, as MisuseAsserts
    // shows.
    EXPECT_EQ(CtlPageGetPageFrame(control, 5), 0u);
    // The control turns a tab's child code back into its page's code.
    EXPECT_EQ(CtlPageGetPageCode(control, ~7u), 7u);
    EXPECT_TRUE(FrameHasClass(Tab(control, 7), CtlBtnProc));
}

TEST_F(CtlPageTest, TabClicksShowTheirPageAndNotifyOnce) {
    FrameId control = Control({300, 200});
    FrameId first = Add(control, 0);
    FrameId second = Add(control, 1);
    CtlMsg70(Tab(control, 0));   // the current page's tab
    EXPECT_THAT(Notes(), IsEmpty());
    CtlMsg70(Tab(control, 1));
    EXPECT_THAT(Notes(), ElementsAre("changed 1"));
    EXPECT_EQ(CtlMsgGet73(control), 1u);
    EXPECT_FALSE(FrameIsShown(first));
    EXPECT_TRUE(FrameIsShown(second));
    EXPECT_EQ(CtlMsgGet72(Tab(control, 0)), 0u);
    EXPECT_EQ(CtlMsgGet72(Tab(control, 1)), 1u);
    // Page 1 has become the current one, so a second click on its tab must stay as silent as the
    // first click on tab 0 was.
    CtlMsg70(Tab(control, 1));
    EXPECT_THAT(Notes(), IsEmpty());

    CtlMsgSet77(control, 0u);   // shown by message: no notification
    EXPECT_THAT(Notes(), IsEmpty());
    EXPECT_EQ(CtlMsgGet73(control), 0u);
    EXPECT_TRUE(FrameIsShown(first));
    EXPECT_FALSE(FrameIsShown(second));
}

TEST_F(CtlPageTest, PageNotificationsReachTheParentWithThePageCode) {
    FrameId control = Control({300, 200});
    Add(control, 0);
    FrameId second = Add(control, 3);
    // The page notifies its parent, the control, which passes this on with the page's code added:
    // page 3, id 9, p1 42. The id has to be at least FRAME_NOTIFY_EX, or the fixture's handler
    // drops it as one of the frame system's own.
    FrameMsgNotify(second, 9, 42, 0);
    EXPECT_THAT(Notes(), ElementsAre("page 3 n9 p42"));
}

TEST_F(CtlPageTest, DisabledTabStaysVisible) {
    FrameId control = Control({300, 200});
    Add(control, 0);
    Add(control, 1);
    // The value is a page code. Disabling affects that page's tab alone: page 0 still reads as
    // enabled, and the tab remains shown.
    CtlMsgSet71(control, 1u);
    EXPECT_EQ(CtlPageIsEnabled(control, 1), 0u);
    EXPECT_EQ(CtlPageIsEnabled(control, 0), 1u);
    EXPECT_TRUE(FrameIsShown(Tab(control, 1)));
    CtlMsgSet72(control, 1u);
    EXPECT_EQ(CtlPageIsEnabled(control, 1), 1u);
}

// Tabs wider than the row shrink, widest first, until the row fits; a row with no room at all
// (the control narrower than tabX, or 0 wide) gives every tab width 0 rather than searching on:
// each tab then starts one gap after the one before.
TEST_F(CtlPageTest, TabsShrinkToFitOneRow) {
    struct Case {
        std::vector<float> ideal;
        float width;
        float tabX;
        std::vector<float> want;
    };
    // In the first case the tabs want 360 of 300 units; a cap of 60 gives 4 * 60 + 40 = 280, and
    // the 40 wide tab keeps its width. Three tabs of 200 get 300 / 3 = 100 each, with the gaps
    // coming on top. In the fourth case tabX takes 10 of the 310 units, which leaves the first
    // case again.
    const Case cases[] = {
        {{100, 80, 80, 60, 40}, 300, 0, {60, 60, 60, 60, 40}},
        {{200, 200, 200}, 300, 0, {100, 100, 100}},
        {{50, 70}, 300, 0, {50, 70}},
        {{100, 80, 80, 60, 40}, 310, 10, {60, 60, 60, 60, 40}},
        {{100, 80, 40}, 30, 50, {0, 0, 0}},
        {{100, 80, 40}, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width=" << c.width << " tabs=" << c.ideal.size());
        // Set before the control exists, so that each metrics query it makes sees this case's
        // value. The widths are likewise stored before their tab is added, which also replaces
        // those left by the case before.
        s_tabX = c.tabX;
        FrameId control = Control({c.width, 200}, 0, DerivedPageProc);
        for (uint32_t code = 0; code < c.ideal.size(); ++code) {
            s_tabWidths[code] = c.ideal[code];
            Add(control, code);
        }
        // Positions are read only after a layout pass, since adding a page does not promise that
        // its tab is placed yet.
        FrameLayoutUpdate();
        // Follows the expected left edge: tabX first, then each width plus a gap of 1. The first
        // case gives 0, 61, 122, 183, 244; with tabX 50 and a cap of 0 the tabs start at 50, 51,
        // 52.
        float x = c.tabX;
        for (uint32_t code = 0; code < c.want.size(); ++code) {
            SCOPED_TRACE(code);
            const RectF tab = Placed(Tab(control, code));
            EXPECT_FLOAT_EQ(tab.x0, x);
            EXPECT_FLOAT_EQ(tab.y0, 180);
            // A frame placed 0 wide takes its ideal width, so only the advance shows a cap of 0.
            if (c.want[code] > 0) {
                EXPECT_FLOAT_EQ(tab.x1, x + c.want[code]);
            }
            x += c.want[code] + 1;
        }
        // Page 0 is current as the first one added. It gets the full width and the height left
        // under the 20 unit row.
        ExpectRectF(Placed(CtlPageGetPageFrame(control, 0)), {0, 0, c.width, 180});
        FrameDestroy(control);
    }
}

// Two tabs and their gap take 201 of the 250 units. A third would end at 302, so it starts a
// second row, which lies directly below the first without a gap.
TEST_F(CtlPageTest, MultirowTabsWrapAndRaiseTheIdealHeight) {
    FrameId control = Control({250, 200}, CTL_PAGE_STYLE_MULTIROW, DerivedPageProc);
    for (uint32_t code = 0; code < 3; ++code) {
        s_tabWidths[code] = 100;
        m_pageSizes[code] = {120, 50};
        Add(control, code);
    }
    FrameLayoutUpdate();
    ExpectRectF(Placed(Tab(control, 0)), {0, 180, 100, 200});
    ExpectRectF(Placed(Tab(control, 1)), {101, 180, 201, 200});
    ExpectRectF(Placed(Tab(control, 2)), {0, 160, 100, 180});
    // Page 1 is not the one shown, yet it is placed in the same area as the current page, below
    // both rows.
    ExpectRectF(Placed(CtlPageGetPageFrame(control, 1)), {0, 0, 250, 160});
    // The width is the pages' 120, not the 201 of the tab row. The height counts the two rows of
    // the control's present width, although all three tabs would fit one row in the 1000 units
    // offered.
    const Vector2 ideal = IdealSize(control);
    EXPECT_FLOAT_EQ(ideal.x, 120);
    EXPECT_FLOAT_EQ(ideal.y, 50 + 20 + 20);
}

TEST_F(CtlPageTest, IdealSizeFollowsTheLargestOrTheCurrentPage) {
    struct Case {
        uint32_t styles;
        Vector2 want;
    };
    const Case cases[] = {
        {0, {100, 70 + 20}},
        {CTL_PAGE_STYLE_FIT_PAGE_HEIGHT, {100, 50 + 20}},
        {CTL_PAGE_STYLE_FIT_PAGE_WIDTH, {80, 70 + 20}},
        {CTL_PAGE_STYLE_FIT_PAGE_HEIGHT | CTL_PAGE_STYLE_FIT_PAGE_WIDTH, {80, 50 + 20}},
    };
    // The widest page is 0, the tallest is 2, and page 1 is neither. With page 1 current, each fit
    // style therefore changes exactly one side of the result: 100 to 80, or 70 to 50.
    m_pageSizes[0] = {100, 40};
    m_pageSizes[1] = {80, 50};
    m_pageSizes[2] = {60, 70};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        FrameId control = Control({300, 200}, c.styles);
        for (uint32_t code = 0; code < 3; ++code)
            Add(control, code);
        // Without this, page 0 would be current, and its width of 100 is also the largest, so the
        // width style would make no visible difference.
        CtlMsgSet77(control, 1u);
        const Vector2 ideal = IdealSize(control);
        EXPECT_FLOAT_EQ(ideal.x, c.want.x);
        EXPECT_FLOAT_EQ(ideal.y, c.want.y);
        FrameDestroy(control);
    }
}

// One page fills the control without a tab; the second page brings both tabs, and the first tab
// takes the class the control gives tabs that are shown.
TEST_F(CtlPageTest, SingleTabIsHiddenUntilASecondPage) {
    m_pageSizes[0] = {100, 40};
    for (FFrameProc hiddenClass : {FFrameProc(nullptr), FFrameProc(HiddenTabClass)}) {
        SCOPED_TRACE(hiddenClass ? "a class while hidden" : "no class while hidden");
        s_hiddenTabClass = hiddenClass;
        // Cleared for each round, so that front() below is the first query of this round's control
        // and not of the one before.
        s_hiddenFlags.clear();
        s_tabWidths.clear();
        FrameId control = Control({300, 200}, CTL_PAGE_STYLE_HIDE_SINGLE_TAB, DerivedPageProc);
        FrameId first = Add(control, 0);
        EXPECT_TRUE(CtlPageTabsHidden(control));
        EXPECT_FALSE(FrameIsShown(Tab(control, 0)));
        EXPECT_FALSE(FrameHasClass(Tab(control, 0), TabClass));
        EXPECT_EQ(FrameHasClass(Tab(control, 0), HiddenTabClass), hiddenClass != nullptr);
        FrameLayoutUpdate();
        ExpectRectF(Placed(first), {0, 0, 300, 200});
        EXPECT_FLOAT_EQ(IdealSize(control).y, 40);

        // Both widths must be known before the second page is added, because that brings the tabs
        // into view and into the layout.
        s_tabWidths[0] = s_tabWidths[1] = 50;
        Add(control, 1);
        EXPECT_FALSE(CtlPageTabsHidden(control));
        EXPECT_TRUE(FrameIsShown(Tab(control, 0)));
        EXPECT_TRUE(FrameIsShown(Tab(control, 1)));
        EXPECT_TRUE(FrameHasClass(Tab(control, 0), TabClass));
        EXPECT_FALSE(FrameHasClass(Tab(control, 0), HiddenTabClass));
        EXPECT_TRUE(FrameHasClass(Tab(control, 1), TabClass));
        EXPECT_EQ(s_hiddenFlags.front(), 1u);   // each add asks with the flag of that moment
        EXPECT_EQ(s_hiddenFlags.back(), 0u);
        FrameLayoutUpdate();
        // The page that filled all 200 units gives up 20 to the row that has now appeared; the
        // ideal height grows by the same 20.
        ExpectRectF(Placed(first), {0, 0, 300, 180});
        ExpectRectF(Placed(Tab(control, 0)), {0, 180, 50, 200});
        ExpectRectF(Placed(Tab(control, 1)), {51, 180, 101, 200});
        EXPECT_FLOAT_EQ(IdealSize(control).y, 40 + 20);
        FrameDestroy(control);
    }
}

// A death test runs its statement in a child process, so the control here survives each failed
// assertion and serves the next line. The patterns are regular expressions, hence the escaped
// parentheses.
TEST_F(CtlPageTest, MisuseAsserts) {
    FrameId control = Control({300, 200});
    Add(control, 0);
    // This is the child code of page 0's tab, so accepting it as a page code would make a page and
    // a tab collide.
    const CtlPageItem tabCode = {nullptr, 0, ~0u, PROC_B, nullptr};
    EXPECT_DEATH(CtlPageAddPage(control, &tabCode), "IsBtnCode\\(item.code\\)");
    // Sent directly, because the output pointer has to be null.
    EXPECT_DEATH(FrameMsgSend(control, CTL_PAGE_MSG_GET_CURRENT, nullptr, nullptr), "code");
    EXPECT_DEATH(FrameMsgSend(control, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgWord(0), nullptr),
                 "itemFrame");
    EXPECT_DEATH(CtlPageIsEnabled(control, 5), "btnFrame");
    EXPECT_DEATH(CtlMsgSet77(control, ~1u), "IsBtnCode\\(code\\)");
}

}   // namespace
