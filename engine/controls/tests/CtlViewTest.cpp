// The scrolling view: which scroll bars the page's size makes, where the page, the bars, the
// header and the viewport go, scrolling by bars, wheel, positions and rectangles, and what passes
// through to the page and to the view's parent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlScroll.h"
#include "engine/controls/CtlView.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr uint32_t RIGHT = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t BOTTOM = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;

// A view of 200 by 100 in a parent (PROC_A) that records the view's notifications. The page
// (PROC_B) asks for m_pageSize; the header (PROC_C) for m_headerHeight.
class CtlViewTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        m_parent = Window(0, PROC_A, {0, 0}, {400, 400});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;
            m_noteLines.push_back("n" + std::to_string(notify->notifyId) + " p" +
                                  std::to_string(notify->p1));
            if (notify->notifyId == CTL_VIEW_NOTIFY_CHANGE)
                m_changes.push_back(*reinterpret_cast<const CtlViewChange*>(notify->p1));
            return 1u;
        });
        On(PROC_B, FRAME_MSG_IDEAL_SIZE, [this](const FrameMsgHdr*, void* payload, void*) {
            *static_cast<FrameMsgIdealSize*>(payload)->size = m_pageSize;
            return 0u;
        });
        On(PROC_C, FRAME_MSG_IDEAL_SIZE, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* query = static_cast<FrameMsgIdealSize*>(payload);
            *query->size = {query->availW, m_headerHeight};
            return 0u;
        });
    }
    void TearDown() override {
        ErrAssertSetRecordMode(false);
        FrameDrawTest::TearDown();
    }

    FrameId View(uint32_t styles, Vector2 pageSize, Vector2 size = {200, 100}) {
        m_pageSize = pageSize;
        CtlViewChildDesc page = {0, PROC_B, nullptr};
        FrameId view = FrameCreate(m_parent, styles, 0, CtlViewProc, &page, nullptr);
        Vector2 at = {0, 0};
        FrameSetRect(view, &at, &size);
        Update();
        return view;
    }
    static RectF Placed(FrameId frame) {
        Vector2 pos, size;
        FrameGetPosSize(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    static FrameId Viewport(FrameId view) { return FrameGetChild(view, CTL_VIEW_CHILD_VIEWPORT); }
    static Vector2 Offset(FrameId view) { return FrameGetViewOffset(Viewport(view)); }
    static void Ticks(int count) {
        FrameMsgTick tick = {0.05f, 0.05f};
        for (int i = 0; i < count; ++i)
            Broadcast(FRAME_MSG_TICK, &tick);
    }

    FrameId m_parent = 0;
    Vector2 m_pageSize = {0, 0};
    float m_headerHeight = 20;
    std::vector<CtlViewChange> m_changes;
};

}   // namespace

TEST_F(CtlViewTest, BarsExistOnlyWhenThePageOutgrowsTheViewportOrAlwaysIsAsked) {
    struct Case {
        uint32_t styles;
        Vector2 page;
        bool vertical, horizontal;
        RectF viewport;
    };
    const uint32_t ALWAYS = CTL_VIEW_STYLE_SCROLL_ALWAYS;
    const Case cases[] = {
        {RIGHT, {150, 100.05f}, false, false, {0, 0, 200, 100}},   // within the tolerance
        {RIGHT, {150, 100.2f}, true, false, {0, 0, 184, 100}},     // the bar's 12 and a gap of 4
        {RIGHT | ALWAYS, {150, 50}, true, false, {0, 0, 184, 100}},
        {CTL_VIEW_STYLE_SCROLL_ON_LEFT, {150, 300}, true, false, {16, 0, 200, 100}},
        {0, {150, 300}, false, false, {0, 0, 200, 100}},   // no vertical scrolling at all
        {BOTTOM, {300, 50}, false, true, {0, 16, 200, 100}},
        {CTL_VIEW_STYLE_SCROLL_ON_TOP, {300, 50}, false, true, {0, 0, 200, 84}},
        {BOTTOM | ALWAYS, {100, 50}, false, true, {0, 16, 200, 100}},
        // The horizontal need comes from the first measurement: 190 fits 200, though the vertical
        // bar then leaves only 184.
        {RIGHT | BOTTOM, {190, 300}, true, false, {0, 0, 184, 100}},
        {RIGHT | BOTTOM, {250, 300}, true, true, {0, 16, 184, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "styles " << c.styles << " page " << c.page.x << " x " << c.page.y);
        FrameId view = View(c.styles, c.page);
        FrameId vbar = FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V);
        FrameId hbar = FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_H);
        EXPECT_EQ(vbar != 0, c.vertical);
        EXPECT_EQ(hbar != 0, c.horizontal);
        ExpectRectF(Placed(Viewport(view)), c.viewport);
        if (hbar) {
            EXPECT_TRUE(FrameTestStyles(hbar, CTL_SCROLL_STYLE_HORIZONTAL));
        }
        FrameDestroy(view);
    }
}

TEST_F(CtlViewTest, BarsFollowThePageAndGoAwayWhenItFitsAgain) {
    FrameId view = View(RIGHT, {150, 300.4f});
    CtlViewScrollData data;
    CtlViewGetScrollDataV(view, &data);
    EXPECT_EQ(data.page, 100u);
    EXPECT_EQ(data.min, 0);
    EXPECT_EQ(data.max, 301);   // the page's height rounded up
    EXPECT_EQ(data.pos, 0);
    CtlViewGetScrollDataH(view, &data);
    EXPECT_EQ(data.page, 0u);
    EXPECT_EQ(data.max, 0);

    CtlViewSetScrollPosV(view, 50);
    m_pageSize = {150, 80};
    FrameInvalidateSize(CtlViewGetPage(view));
    Update();
    EXPECT_FALSE(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V));
    EXPECT_FLOAT_EQ(Offset(view).y, 0);
    ExpectRectF(Placed(Viewport(view)), {0, 0, 200, 100});
    // Made again, the bar starts at the range's start.
    m_pageSize = {150, 300};
    FrameInvalidateSize(CtlViewGetPage(view));
    Update();
    CtlViewGetScrollDataV(view, &data);
    EXPECT_EQ(data.pos, 0);
}

TEST_F(CtlViewTest, ThePageHangsFromTheTopUnlessOriginBottomOrAlignRightPlaceIt) {
    struct Case {
        uint32_t styles;
        Vector2 page;
        Vector2 pos;
    };
    const Case cases[] = {
        {RIGHT, {150, 60}, {0, 40}},
        {RIGHT | CTL_VIEW_STYLE_ORIGIN_BOTTOM, {150, 60}, {0, 0}},
        {RIGHT | CTL_VIEW_STYLE_ORIGIN_BOTTOM, {150, 300}, {0, -200}},   // taller: top at top
        {RIGHT | CTL_VIEW_STYLE_ALIGN_RIGHT, {150, 60}, {50, 40}},
        {RIGHT | CTL_VIEW_STYLE_ALIGN_RIGHT, {150, 300}, {34, -200}},   // beside the bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "styles " << c.styles << " page " << c.page.y);
        FrameId view = View(c.styles, c.page);
        ExpectRectF(Placed(CtlViewGetPage(view)),
                    {c.pos.x, c.pos.y, c.pos.x + c.page.x, c.pos.y + c.page.y});
        FrameDestroy(view);
    }

    // A short page at the bottom grows upwards as content is added.
    FrameId view = View(RIGHT | CTL_VIEW_STYLE_ORIGIN_BOTTOM, {150, 30});
    m_pageSize = {150, 70};
    FrameInvalidateSize(CtlViewGetPage(view));
    Update();
    ExpectRectF(Placed(CtlViewGetPage(view)), {0, 0, 150, 70});
}

TEST_F(CtlViewTest, BarsWheelAndPositionsMoveTheViewOffset) {
    FrameId view = View(RIGHT | BOTTOM, {400, 300});
    FrameId vbar = FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V);
    ASSERT_TRUE(vbar);
    // Down on the bar is a step of 32 positions, eased over five ticks.
    FrameMsgKey down = {KEY_DOWN, 0, 0};
    Send(vbar, FRAME_MSG_KEY_DOWN, &down);
    Ticks(6);
    EXPECT_EQ(int32_t(CtlMsgGet73(vbar)), 32);
    EXPECT_FLOAT_EQ(Offset(view).y, 32);
    // Page down: the page less a step.
    FrameMsgKey pageDown = {KEY_PAGE_DOWN, 0, 0};
    Send(vbar, FRAME_MSG_KEY_DOWN, &pageDown);
    Ticks(6);
    EXPECT_EQ(int32_t(CtlMsgGet73(vbar)), 32 + 84 - 32);

    // The wheel: a delta of 0 goes forward, a positive one back.
    CtlViewSetScrollStep(view, 10);
    for (int32_t delta : {0, -120, 120}) {
        int32_t before = int32_t(CtlMsgGet73(vbar));
        FrameMouseMsg wheel = {uint32_t(delta), 0, 50, 50, 0, 0, 0};
        Send(view, FRAME_MSG_MOUSE_WHEEL, &wheel);
        Ticks(6);
        EXPECT_EQ(int32_t(CtlMsgGet73(vbar)), before + (delta < 1 ? 10 : -10)) << delta;
    }

    CtlViewSetScrollPosH(view, 25);
    CtlViewSetScrollPosV(view, 7);
    EXPECT_FLOAT_EQ(Offset(view).x, -25);
    EXPECT_FLOAT_EQ(Offset(view).y, 7);
    // The view takes the wheel only while a shown bar exists.
    EXPECT_TRUE(FrameGet(view)->m_mouse.m_flags & FRAME_MOUSE_WHEEL);
    CtlViewShowScrollBars(view, 0);
    Update();
    EXPECT_FALSE(FrameIsShown(vbar));
    EXPECT_FALSE(FrameGet(view)->m_mouse.m_flags & FRAME_MOUSE_WHEEL);
}

TEST_F(CtlViewTest, ShowRectScrollsTheFewestPositionsToBringItIntoView) {
    FrameId view = View(RIGHT | BOTTOM, {400, 200});
    struct Case {
        RectF rect;   // page coordinates, y up from the page's bottom
        int32_t h, v;
    };
    const Case cases[] = {
        {{0, 190, 10, 200}, 0, 0},        // the top-left corner is in view
        {{0, 20, 10, 30.5f}, 0, 96},      // near the bottom: its bottom at the viewport's bottom
        {{250, 150, 260, 160}, 76, 40},   // right and up: its right edge at the viewport's right,
                                          // its top at the viewport's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << ", " << c.rect.y0);
        CtlViewShowRect(view, &c.rect);
        CtlViewScrollData h, v;
        CtlViewGetScrollDataH(view, &h);
        CtlViewGetScrollDataV(view, &v);
        EXPECT_EQ(h.pos, c.h);
        EXPECT_EQ(v.pos, c.v);
        EXPECT_FLOAT_EQ(Offset(view).y, float(c.v));
    }
    RectF inverted = {10, 10, 0, 0};
    EXPECT_DEATH(CtlViewShowRect(view, &inverted), "MathRectIsValid\\(data\\)");
}

TEST_F(CtlViewTest, ControlMessagesReachThePageAndPageNotificationsTheParent) {
    std::vector<uint32_t> pageGot;
    On(PROC_B, 75, [&](const FrameMsgHdr*, void* payload, void*) {
        pageGot.push_back(FrameMsgValue(payload));
        return 9u;
    });
    FrameId view = View(RIGHT, {150, 300});
    FrameId vbar = FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V);
    EXPECT_EQ(CtlMsgSet75(view, 30), 9u);
    Ticks(6);
    EXPECT_THAT(pageGot, ElementsAre(30u));
    EXPECT_EQ(int32_t(CtlMsgGet73(vbar)), 0);   // not the bar's auto-scroll

    Notes();
    FrameMsgNotify(CtlViewGetPage(view), 12, 34, 56);
    EXPECT_THAT(Notes(), ElementsAre("n12 p34"));
}

TEST_F(CtlViewTest, APageSizeChangeIsReportedWithTheStatesBeforeAndAfter) {
    FrameId view = View(RIGHT, {150, 60});
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_FLOAT_EQ(m_changes[0].after.pageSize.y, 60);
    EXPECT_EQ(m_changes[0].after.vertical.page, 0u);   // no bar yet
    m_changes.clear();

    m_pageSize = {150, 250};
    FrameInvalidateSize(CtlViewGetPage(view));
    Update();
    ASSERT_EQ(m_changes.size(), 1u);
    const CtlViewChange& change = m_changes[0];
    EXPECT_FLOAT_EQ(change.before.pageSize.y, 60);
    EXPECT_EQ(change.before.vertical.max, 0);
    EXPECT_FLOAT_EQ(change.after.pageSize.y, 250);
    EXPECT_EQ(change.after.vertical.page, 100u);
    EXPECT_EQ(change.after.vertical.max, 250);

    // A layout that leaves the page's size alone says nothing.
    m_changes.clear();
    FrameInvalidateLayout(view);
    Update();
    EXPECT_TRUE(m_changes.empty());
}

TEST_F(CtlViewTest, TheHeaderSitsAboveThePageAndCanBeHidden) {
    FrameId view = View(RIGHT, {150, 90});
    CtlViewSetHeader(view, 0, PROC_C, nullptr);
    Update();
    FrameId header = CtlViewGetHeader(view);
    ASSERT_TRUE(header);
    // 90 no longer fits the 80 left under the header: a bar comes, and the header spans the rest.
    ExpectRectF(Placed(header), {0, 80, 184, 100});
    ExpectRectF(Placed(Viewport(view)), {0, 0, 184, 80});

    CtlViewShowHeader(view, 0);
    Update();
    EXPECT_FALSE(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V));
    ExpectRectF(Placed(Viewport(view)), {0, 0, 200, 100});

    // A new page replaces the old one.
    FrameId oldPage = CtlViewGetPage(view);
    CtlViewSetPage(view, 0, PROC_B, nullptr);
    EXPECT_FALSE(FrameIsValid(oldPage));
    EXPECT_TRUE(CtlViewGetPage(view));
}

TEST_F(CtlViewTest, IdealSizeIsThePagesWithinTheRoom) {
    FrameId view = View(RIGHT, {150, 300});
    struct Case {
        Vector2 room, want;
    };
    for (const Case& c : {Case{{500, 500}, {150, 300}}, Case{{100, 200}, {100, 200}}})
        ExpectIdealSize(view, c.room, c.want);
}

TEST_F(CtlViewTest, ConflictingStylesAndMissingParts) {
    EXPECT_DEATH(View(RIGHT | CTL_VIEW_STYLE_SCROLL_ON_LEFT, {10, 10}), "SCROLL_ON_LEFT");
    EXPECT_DEATH(View(BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP, {10, 10}), "SCROLL_ON_BOTTOM");
    FrameId view = View(RIGHT, {10, 10});
    EXPECT_DEATH(CtlViewShowHeader(view, 1), "headerId");
    EXPECT_DEATH(FrameMsgSend(view, CTL_VIEW_MSG_GET_PAGE, nullptr, nullptr), "pageId");
    EXPECT_DEATH(FrameMsgSend(view, CTL_VIEW_MSG_GET_SCROLL_DATA_V, nullptr, nullptr),
                 "scrollData");
}
