// The scroll bar: thumb size and hit test, clamping, presses with their timed repeats, thumb drags,
// keys, the eased auto-scroll, showing a range, the ideal size and the default drawing; and the
// drag model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlDragModel.h"
#include "engine/controls/CtlScroll.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A bar class above the scroll bar that gives its own metrics.
CtlScrollMetrics s_scrollMetrics = {};
uint32_t MetricsScrollProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
        static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlScrollProc;
    if (hdr->msgId == CTL_SCROLL_MSG_METRICS) {
        *static_cast<CtlScrollMetrics*>(out) = s_scrollMetrics;
        return 1;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

// Bars live in a parent that records their notifications as "n<id> p<p1>". With m_echo the parent
// answers as a view would, at once: a requested position is set, a page moves by the page, a step
// by one.
class CtlScrollTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        m_parent = Window(0, PROC_A, {0, 0}, {400, 400});
        On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* payload, void*) {
            const auto* notify = static_cast<const FrameNotify*>(payload);
            if (notify->notifyId < FRAME_NOTIFY_EX)
                return 0u;   // the frame system's own (created, destroying...)
            int32_t p1 = int32_t(notify->p1);
            m_noteLines.push_back("n" + std::to_string(notify->notifyId) + " p" +
                                  std::to_string(p1));
            if (m_echo) {
                FrameId bar = notify->childId;
                int32_t pos = int32_t(CtlMsgGet73(bar));
                int32_t page = int32_t(CtlMsgGet72(bar));
                const int32_t moves[] = {1, -1, page, -page};
                if (notify->notifyId == CTL_SCROLL_NOTIFY_POSITION)
                    CtlMsgSet78(bar, p1);
                else
                    CtlMsgSet78(bar,
                                pos + moves[notify->notifyId - CTL_SCROLL_NOTIFY_STEP_FORWARD]);
            }
            return 1u;
        });
        s_scrollMetrics = {};
    }
    void TearDown() override {
        ErrAssertSetRecordMode(false);
        FrameDrawTest::TearDown();
    }

    // A vertical bar 12 wide and 224 tall has 12-unit arrows and a 200-unit track.
    FrameId Bar(uint32_t styles = 0, CtlScrollRange range = {0, 99}, uint32_t page = 10,
                int32_t pos = 0, FFrameProc proc = CtlScrollProc) {
        FrameId bar = FrameCreate(m_parent, styles, 0, proc, nullptr, nullptr);
        Vector2 at = {0, 0};
        Vector2 size = (styles & CTL_SCROLL_STYLE_HORIZONTAL) ? Vector2{224, 12} : Vector2{12, 224};
        FrameSetRect(bar, &at, &size);
        CtlMsgSet79(bar, &range);
        CtlMsgSet77(bar, page);
        CtlMsgSet78(bar, pos);
        Update();
        return bar;
    }
    static FrameMouseMsg Mouse(FrameId bar, float coord, uint32_t button, uint32_t state) {
        bool horizontal = FrameTestStyles(bar, CTL_SCROLL_STYLE_HORIZONTAL);
        return FrameMouseMsg{button, 0, horizontal ? coord : 6.0f, horizontal ? 6.0f : coord, 0,
                             state,  0};
    }
    // A left press at coord along the bar's axis; the element it pressed.
    static uint32_t Press(FrameId bar, float coord) {
        FrameMouseMsg msg = Mouse(bar, coord, 0, 1);
        Send(bar, FRAME_MSG_MOUSE_DOWN, &msg);
        return CtlMsgGet71(bar);
    }
    static void Release(FrameId bar, float coord) {
        FrameMouseMsg msg = Mouse(bar, coord, 0, 0);
        Send(bar, FRAME_MSG_MOUSE_UP, &msg);
    }
    static void Drag(FrameId bar, float coord) {
        FrameMouseMsg msg = Mouse(bar, coord, BUTTONS, 1);
        Send(bar, FRAME_MSG_MOUSE_MOVE, &msg);
    }
    static void Tick(float dt) {
        FrameMsgTick tick = {dt, dt};
        Broadcast(FRAME_MSG_TICK, &tick);
    }

    FrameId m_parent = 0;
    bool m_echo = false;
};

}   // namespace

TEST_F(CtlScrollTest, HitTestFindsArrowsTrackAndAThumbOfAtLeast32Units) {
    // Range 0..99 with page 10 on a 200-unit track: 20 units would be too small a thumb, so it is
    // 32, and each position moves it (200 - 32) / 90 units.
    const float perPos = 168.0f / 90.0f;
    struct Case {
        uint32_t styles;
        int32_t pos;
        float coord;
        uint32_t element;
    };
    const uint32_t H = CTL_SCROLL_STYLE_HORIZONTAL, R = CTL_SCROLL_STYLE_REVERSE;
    const Case cases[] = {
        {0, 0, 218, CTL_SCROLL_ELEMENT_START_ARROW},   // the top
        {0, 0, 6, CTL_SCROLL_ELEMENT_END_ARROW},
        {0, 0, 211, CTL_SCROLL_ELEMENT_THUMB},   // thumb from 212 down to 180
        {0, 0, 181, CTL_SCROLL_ELEMENT_THUMB},
        {0, 0, 179, CTL_SCROLL_ELEMENT_TRACK_END},
        {0, 45, 212 - 45 * perPos + 1, CTL_SCROLL_ELEMENT_TRACK_START},
        {0, 45, 212 - 45 * perPos - 1, CTL_SCROLL_ELEMENT_THUMB},
        {0, 45, 212 - 45 * perPos - 33, CTL_SCROLL_ELEMENT_TRACK_END},
        {0, 90, 45, CTL_SCROLL_ELEMENT_TRACK_START},   // thumb from 44 down to 12
        {0, 90, 13, CTL_SCROLL_ELEMENT_THUMB},
        {0, 0, -1, CTL_SCROLL_ELEMENT_NONE},
        {0, 0, 225, CTL_SCROLL_ELEMENT_NONE},
        // Horizontal: the start arrow is at the left.
        {H, 0, 6, CTL_SCROLL_ELEMENT_START_ARROW},
        {H, 0, 218, CTL_SCROLL_ELEMENT_END_ARROW},
        {H, 0, 30, CTL_SCROLL_ELEMENT_THUMB},
        {H, 0, 50, CTL_SCROLL_ELEMENT_TRACK_END},
        {H, 90, 170, CTL_SCROLL_ELEMENT_TRACK_START},
        {H, 90, 200, CTL_SCROLL_ELEMENT_THUMB},
        // Reversed, position min shows at the end side.
        {R, 0, 20, CTL_SCROLL_ELEMENT_THUMB},
        {R, 0, 200, CTL_SCROLL_ELEMENT_TRACK_START},
        {R, 90, 200, CTL_SCROLL_ELEMENT_THUMB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "styles " << c.styles << " pos " << c.pos << " at " << c.coord);
        FrameId bar = Bar(c.styles, {0, 99}, 10, c.pos);
        EXPECT_EQ(Press(bar, c.coord), c.element);
        Release(bar, c.coord);
        EXPECT_EQ(CtlMsgGet71(bar), CTL_SCROLL_ELEMENT_NONE);
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, ARangeNotStartingAtZeroKeepsItsThumbInsideTheTrack) {
    // Range 5..104, page 10: the thumb is at the top for position 5 and at the bottom (44 down to
    // 12) for position 95, the last one.
    FrameId bar = Bar(0, {5, 104}, 10, 5);
    EXPECT_EQ(Press(bar, 211), CTL_SCROLL_ELEMENT_THUMB);
    Release(bar, 211);
    CtlMsgSet78(bar, 200);
    EXPECT_EQ(int32_t(CtlMsgGet73(bar)), 95);
    EXPECT_EQ(Press(bar, 40), CTL_SCROLL_ELEMENT_THUMB);
    Release(bar, 40);
    EXPECT_EQ(Press(bar, 46), CTL_SCROLL_ELEMENT_TRACK_START);
    Release(bar, 46);
    // Dragging from the top by 3 positions asks for 8.
    CtlMsgSet78(bar, 5);
    Notes();
    Press(bar, 200);
    Drag(bar, 200 - 3 * 168.0f / 90.0f);
    EXPECT_THAT(Notes(), ElementsAre("n10 p8"));
}

TEST_F(CtlScrollTest, PageAndPositionAreClampedAndBadRangesIgnored) {
    struct Case {
        CtlScrollRange range;
        uint32_t page;
        int32_t pos;
        uint32_t wantPage;
        int32_t wantPos;
    };
    const Case cases[] = {
        {{0, 99}, 0, 5, 1, 5},
        {{0, 99}, 1, 5, 1, 5},
        {{0, 99}, 10, 95, 10, 90},
        {{0, 99}, 10, -5, 10, 0},
        {{-20, 20}, 5, -30, 5, -20},
        {{0, 99}, 100, 50, 100, 0},   // the page shows everything: pinned at min
        {{0, 99}, 300, 50, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " pos " << c.pos);
        FrameId bar = Bar(0, c.range, c.page, c.pos);
        EXPECT_EQ(CtlMsgGet72(bar), c.wantPage);
        EXPECT_EQ(int32_t(CtlMsgGet73(bar)), c.wantPos);
        FrameDestroy(bar);
    }

    // A page that shows everything makes the thumb fill the track.
    FrameId full = Bar(0, {0, 99}, 100, 0);
    EXPECT_EQ(Press(full, 30), CTL_SCROLL_ELEMENT_THUMB);
    EXPECT_FALSE(CtlScrollIsNeeded(full));
    FrameId needed = Bar(0, {0, 99}, 99, 0);
    EXPECT_TRUE(CtlScrollIsNeeded(needed));

    ErrAssertSetRecordMode(true);
    CtlScrollRange bad = {10, 9};
    CtlMsgSet79(needed, &bad);
    EXPECT_STREQ(ErrAssertLastRecorded(), "range.max >= range.min");
    CtlScrollRange range;
    EXPECT_EQ(CtlScrollGetRange(needed, &range)->max, 99);
    EXPECT_EQ(range.min, 0);
}

TEST_F(CtlScrollTest, TrackPressPagesAtOnceThenAfterHalfASecondEveryTenthUntilTheThumbArrives) {
    m_echo = true;
    FrameId bar = Bar();
    EXPECT_EQ(Press(bar, 30), CTL_SCROLL_ELEMENT_TRACK_END);
    EXPECT_THAT(Notes(), ElementsAre("n8 p0"));
    FrameTimersAdvance(0.25f);
    EXPECT_THAT(Notes(), IsEmpty());
    FrameTimersAdvance(0.25f);
    EXPECT_THAT(Notes(), ElementsAre("n8 p0"));
    // Positions 20 to 90: the thumb (32 units) reaches the pointer at 30 only at 90.
    for (int32_t pos = 20; pos < 90; pos += 10) {
        FrameTimersAdvance(0.05f);
        EXPECT_THAT(Notes(), IsEmpty());
        FrameTimersAdvance(0.05f);
        EXPECT_THAT(Notes(), ElementsAre("n8 p0")) << "from " << pos;
    }
    EXPECT_EQ(int32_t(CtlMsgGet73(bar)), 90);
    FrameTimersAdvance(0.5f);
    EXPECT_THAT(Notes(), IsEmpty());   // the thumb is under the pointer: no further page
    Release(bar, 30);
    FrameTimersAdvance(1.0f);
    EXPECT_THAT(Notes(), IsEmpty());

    // An arrow repeats the same way until the release.
    Press(bar, 218);
    FrameTimersAdvance(0.5f);
    FrameTimersAdvance(0.1f);
    Release(bar, 218);
    FrameTimersAdvance(1.0f);
    EXPECT_THAT(Notes(), ElementsAre("n7 p0", "n7 p0", "n7 p0"));
    EXPECT_EQ(int32_t(CtlMsgGet73(bar)), 87);
}

TEST_F(CtlScrollTest, ReversedBarsSwapTheirNotifications) {
    FrameId bar = Bar(CTL_SCROLL_STYLE_REVERSE);
    Press(bar, 6);   // the bottom arrow
    Release(bar, 6);
    Press(bar, 218);
    Release(bar, 218);
    Press(bar, 200);   // the track above the thumb, which sits at the bottom
    Release(bar, 200);
    EXPECT_THAT(Notes(), ElementsAre("n7 p0", "n6 p0", "n8 p0"));
}

TEST_F(CtlScrollTest, DraggingTheThumbAsksForEachNewPositionOnce) {
    m_echo = true;
    const float perPos = 168.0f / 90.0f;
    FrameId bar = Bar();
    EXPECT_EQ(Press(bar, 200), CTL_SCROLL_ELEMENT_THUMB);   // grabbed 12 below its top
    Drag(bar, 200 - 0.4f * perPos);                         // not yet a whole position
    Drag(bar, 200 - 10 * perPos);
    Drag(bar, 200 - 10.2f * perPos);
    Drag(bar, 200 - 45 * perPos);
    Drag(bar, -50);   // beyond the end: the last position
    EXPECT_THAT(Notes(), ElementsAre("n10 p10", "n10 p45", "n10 p90"));
    Release(bar, -50);
    // A move without the button does nothing.
    FrameMouseMsg hover = Mouse(bar, 100, BUTTONS, 0);
    Send(bar, FRAME_MSG_MOUSE_MOVE, &hover);
    EXPECT_THAT(Notes(), IsEmpty());
    EXPECT_EQ(int32_t(CtlMsgGet73(bar)), 90);
}

TEST_F(CtlScrollTest, KeysStepAndPageBothWaysAndReversedBarsSwapThem) {
    struct Case {
        uint32_t token;
        const char* plain;
        const char* reversed;
    };
    const Case cases[] = {
        {KEY_PAGE_DOWN, "n8 p0", "n9 p0"}, {KEY_PAGE_UP, "n9 p0", "n8 p0"},
        {KEY_DOWN, "n6 p0", "n7 p0"},      {KEY_RIGHT, "n6 p0", "n7 p0"},
        {KEY_LEFT, "n7 p0", "n6 p0"},      {KEY_UP, "n7 p0", "n6 p0"},
    };
    FrameId plain = Bar();
    FrameId reversed = Bar(CTL_SCROLL_STYLE_REVERSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        FrameMsgKey key = {c.token, 0, 0};
        Send(plain, FRAME_MSG_KEY_DOWN, &key);
        EXPECT_THAT(Notes(), ElementsAre(c.plain));
        Send(reversed, FRAME_MSG_KEY_DOWN, &key);
        EXPECT_THAT(Notes(), ElementsAre(c.reversed));
    }
    FrameMsgKey other = {'A', 0, 0};
    Send(plain, FRAME_MSG_KEY_DOWN, &other);
    EXPECT_THAT(Notes(), IsEmpty());
}

TEST_F(CtlScrollTest, AutoScrollEasesOutOverAQuarterSecondAndRestartsFromZero) {
    m_echo = true;
    FrameId bar = Bar();
    CtlMsgSet75(bar, 30);
    for (int i = 0; i < 5; ++i)
        Tick(0.05f);
    // Shares 0.36, 0.64, 0.84, 0.96, 1 of the amount, in rounded steps that sum to 30.
    EXPECT_THAT(Notes(), ElementsAre("n10 p11", "n10 p19", "n10 p25", "n10 p29", "n10 p30"));
    Tick(0.05f);   // the record is gone: the bar leaves the tick broadcast
    Tick(0.05f);
    EXPECT_THAT(Notes(), IsEmpty());

    CtlMsgSet75(bar, -30);
    Tick(0.05f);
    Tick(0.05f);
    CtlMsgSet75(bar, 20);   // restarts the easing
    Tick(0.05f);
    EXPECT_THAT(Notes(), ElementsAre("n10 p19", "n10 p11", "n10 p18"));
    // A press stops it.
    Press(bar, 218);
    Release(bar, 218);
    Notes();
    Tick(0.05f);
    EXPECT_THAT(Notes(), IsEmpty());
}

TEST_F(CtlScrollTest, ShowRangeMovesOnlyWhenTheRangeIsPartlyOrWhollyOutOfView) {
    struct Case {
        int32_t pos;
        CtlScrollRange range;
        const char* want;   // null: no notification
    };
    const Case cases[] = {
        {20, {5, 8}, "n10 p5"},      // above, fits
        {20, {25, 40}, "n10 p25"},   // below, does not fit: its start
        {20, {25, 33}, "n10 p23"},   // below, fits: its end at the page's end
        {20, {22, 28}, nullptr},     // in view
        {20, {10, 40}, nullptr},     // larger than the view on both sides
        {50, {30, 45}, "n10 p35"},   // above, does not fit: its end at the page's end
    };
    FrameId bar = Bar(0, {0, 99}, 10, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.min << ".." << c.range.max);
        CtlMsgSet78(bar, c.pos);
        CtlScrollRange range = c.range;
        CtlMsgSet76(bar, &range);
        if (c.want)
            EXPECT_THAT(Notes(), ElementsAre(c.want));
        else
            EXPECT_THAT(Notes(), IsEmpty());
    }
}

TEST_F(CtlScrollTest, IdealSizeIsTheThicknessAcrossAndTheRoomOrTwoArrowsAlong) {
    struct Case {
        uint32_t styles;
        CtlScrollMetrics metrics;
        Vector2 want;
    };
    const uint32_t H = CTL_SCROLL_STYLE_HORIZONTAL, S = CTL_SCROLL_STYLE_SPIN;
    const Case cases[] = {
        {0, {0, 0}, {12, 300}},    {H, {0, 0}, {200, 12}},    {S, {0, 0}, {12, 24}},
        {S | H, {0, 0}, {24, 12}}, {0, {16, 200}, {16, 400}}, {S, {16, 20}, {16, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        s_scrollMetrics = c.metrics;
        FrameId bar = FrameCreate(m_parent, c.styles, 0, MetricsScrollProc, nullptr, nullptr);
        ExpectIdealSize(bar, {200, 300}, c.want);
        FrameDestroy(bar);
    }
}

TEST_F(CtlScrollTest, DrawsTrackAndArrowsBelowTheThumbAndASpinBarOnlyItsArrows) {
    FrameId bar = Bar();
    EXPECT_EQ(Layer(bar, 4).size(), 3u);
    EXPECT_EQ(Layer(bar, 5).size(), 1u);
    FrameId spin = Bar(CTL_SCROLL_STYLE_SPIN);
    EXPECT_EQ(Layer(spin, 4).size(), 2u);
    EXPECT_TRUE(Layer(spin, 5).empty());
    // The spin bar still knows a thumb.
    EXPECT_EQ(Press(spin, 200), CTL_SCROLL_ELEMENT_THUMB);
    // A short bar's arrows meet in its middle and leave no track or thumb to draw.
    FrameId stub = FrameCreate(m_parent, 0, 0, CtlScrollProc, nullptr, nullptr);
    Vector2 at = {0, 0}, size = {12, 20};
    FrameSetRect(stub, &at, &size);
    Update();
    EXPECT_EQ(Layer(stub, 4).size(), 2u);
    EXPECT_TRUE(Layer(stub, 5).empty());
}

TEST_F(CtlScrollTest, MissingOutputsFailTheirAssertions) {
    FrameId bar = Bar();
    EXPECT_DEATH(FrameMsgSend(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, nullptr), "element");
    EXPECT_DEATH(FrameMsgSend(bar, CTL_SCROLL_MSG_GET_PAGE, nullptr, nullptr), "size");
    EXPECT_DEATH(FrameMsgSend(bar, CTL_SCROLL_MSG_GET_POS, nullptr, nullptr), "pos");
    EXPECT_DEATH(FrameMsgSend(bar, CTL_SCROLL_MSG_GET_RANGE, nullptr, nullptr), "range");
}

TEST_F(CtlScrollTest, DragModelShowsItsModelAndKeepsItsOwnReference) {
    const RectF rect = {0, 0, 10, 10};
    const Vector2 texA = {0, 0}, texB = {1, 1};
    HGrModel model = FrameModelQuad(&rect, &texA, &texB, m_material);
    FrameId drag = FrameCreate(m_parent, 0, 0, CtlDragModelProc, &model, nullptr);
    Vector2 at = {0, 0}, size = {10, 10};
    FrameSetRect(drag, &at, &size);
    Update();
    ASSERT_EQ(Layer(drag, 4).size(), 1u);
    EXPECT_EQ(Model(Layer(drag, 4)[0]), Model(model));
    // The frame has no base class: it answers no hit test.
    FrameMsgHitTest hit = {5, 5, 10, 10, nullptr};
    uint32_t result = 7;
    hit.result = &result;
    EXPECT_EQ(Send(drag, FRAME_MSG_CLIENT_HIT, &hit), 0u);
    EXPECT_EQ(result, 7u);

    HandleRelease(model);   // the frame's own reference keeps it alive
    CtlDragModelSetModel(drag, nullptr);
    Update();
    EXPECT_TRUE(Layer(drag, 4).empty());
    FrameDestroy(drag);
}
