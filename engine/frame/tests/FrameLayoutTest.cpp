/*
 * Checks two ways in which a parent places its children: margin calls, which cut pieces off a
 * shrinking rectangle, and anchor rules, which are stored on the parent and worked out by
 * FrameLayoutUpdate. Children give the size they want through a query answered from one table, so
 * a test fills the table, adds rules or a layout handler, runs an update and reads the rectangles
 * back. Positions are relative to the parent and y grows upwards: a frame 10 high at the top of a
 * 50-high area has y 40.
 */
#include <map>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;

namespace {
// A 1000 by 800 screen; procs B and C answer the ideal-size query from a table per frame.
class FrameLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameRectSetScreen(1000, 800, 1);
        FrameLayoutUpdate();
        // The table is read when the query arrives, so a test can change an entry later and see it
        // at the next query. A frame without an entry leaves the size in the payload as it was.
        auto answer = [this](const FrameMsgHdr* hdr, void* payload, void*) {
            auto found = m_ideal.find(hdr->frameId);
            if (found != m_ideal.end())
                *static_cast<FrameMsgIdealSize*>(payload)->size = found->second;
            return 0u;
        };
        On(PROC_B, FRAME_MSG_IDEAL_SIZE, answer);
        On(PROC_C, FRAME_MSG_IDEAL_SIZE, answer);
    }
    // A top-level frame with an explicit size. Its own position does not show in the expected
    // child rectangles, since those are relative to it.
    FrameId Window(Vector2 size) {
        FrameId id = Make(0, PROC_A);
        Vector2 pos = {100, 100};
        FrameSetRect(id, &pos, &size);
        return id;
    }
    // The table is keyed by the new id, so the entry goes in after Make returns; a query sent
    // during creation would find nothing.
    FrameId Child(FrameId parent, uint32_t code, Vector2 ideal, uint32_t styles = 0) {
        FrameId id = Make(parent, PROC_B, code, styles);
        m_ideal[id] = ideal;
        return id;
    }
    std::map<FrameId, Vector2> m_ideal;
};

void ExpectLayoutRect(FrameId id, float x, float y, float w, float h) {
    Vector2 pos, size;
    FrameGetPosSize(id, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, x);
    EXPECT_FLOAT_EQ(pos.y, y);
    EXPECT_FLOAT_EQ(size.x, w);
    EXPECT_FLOAT_EQ(size.y, h);
}
}   // namespace

// The free area starts 50 high. The first child takes the top 10, so it sits at y 40 and leaves
// 40; the gap of 5 leaves 35; the second child takes 10 more, so it sits at y 25 and 25 remain.
TEST_F(FrameLayoutTest, MarginsStackChildrenDownFromTheTop) {
    FrameId window = Window({100, 50});
    FrameId first = Child(window, 1, {30, 10});
    FrameId second = Child(window, 2, {60, 10});
    std::vector<RectF> seen;
    On(PROC_A, FRAME_MSG_LAYOUT, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* layout = static_cast<FrameMsgLayout*>(payload);
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        FrameMarginsParams params = {};
        FrameMarginsPlace(first, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y,
                          &margins, &params);
        seen.push_back(margins);
        seen.push_back({params.x, params.y, params.w, params.h});
        FrameMarginsShrink(5, FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(second, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y,
                          &margins, nullptr);
        seen.push_back(margins);
        return 0u;
    });
    FrameLayoutUpdate();
    // Three entries mean the handler ran exactly once; the check also guards the indexing below.
    ASSERT_EQ(seen.size(), 3u);
    ExpectRectF(seen[0], {0, 0, 100, 40});
    ExpectRectF(seen[1], {0, 40, 30, 10});
    ExpectRectF(seen[2], {0, 0, 100, 25});
    ExpectLayoutRect(first, 0, 40, 30, 10);
    ExpectLayoutRect(second, 0, 25, 60, 10);
}

TEST_F(FrameLayoutTest, MarginsSizesPositionsAndConsumption) {
    FrameId window = Window({100, 50});
    FrameId child = Child(window, 1, {80, 10});
    using P = FrameMarginsParams;
    // The two rectangles are read differently: placed is x, y, width and height, while margins is
    // the lower-left and upper-right corners.
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t mask;
        float inputW;
        RectF placed;    // x, y, w, h
        RectF margins;   // after
    };
    // The child wants 80 by 10. A maximum of 50 cuts the width to 50, while a minimum of 50 leaves
    // it at 80. A fixed 30 from the right starts at 100 - 30 = 70. Centring gives (100 - 80) / 2 =
    // 10 and (50 - 10) / 2 = 20. Filling and consuming moves the left edge to 50, the middle of
    // the child. With left and right together the child keeps its 80 at the left and both edges
    // end at 80, so no width remains.
    for (const Case& c : {
             Case{"width capped",
                  FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM,
                  P::INPUT_WIDTH_MAX,
                  50,
                  {0, 0, 50, 10},
                  {0, 0, 100, 50}},
             Case{"width raised",
                  FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM,
                  P::INPUT_WIDTH_MIN,
                  50,
                  {0, 0, 80, 10},
                  {0, 0, 100, 50}},
             Case{"fixed width from the right",
                  FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_X,
                  P::INPUT_WIDTH,
                  30,
                  {70, 0, 30, 10},
                  {0, 0, 70, 50}},
             Case{"centred", FRAME_MARGINS_CENTER, 0, 0, {10, 20, 80, 10}, {0, 0, 100, 50}},
             Case{"fill consumed to its centre line",
                  FRAME_MARGINS_FILL_X | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_CONSUME_X,
                  0,
                  0,
                  {0, 0, 100, 10},
                  {50, 0, 50, 50}},
             Case{"both edges move in",
                  FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TOP |
                      FRAME_MARGINS_CONSUME_X,
                  0,
                  0,
                  {0, 40, 80, 10},
                  {80, 0, 80, 50}},
         }) {
        SCOPED_TRACE(c.what);
        RectF margins = {0, 0, 100, 50};
        FrameMarginsParams params = {c.mask, c.inputW, 0, 0, 0, 0, 0};
        FrameMarginsPlace(child, c.flags, &margins, &params);
        ExpectRectF({params.x, params.y, params.w, params.h}, c.placed);
        ExpectRectF(margins, c.margins);
    }

    // Shrinking never passes the opposite edge.
    RectF margins = {0, 0, 100, 50};
    // The right edge moves from 100 to 30. The bottom edge would reach 70 but stops at the top,
    // 50, which leaves a rectangle of no height.
    FrameMarginsShrink(70, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &margins);
    ExpectRectF(margins, {0, 50, 30, 50});

    // Measuring: consumed heights add up, the others take the largest; insets count too.
    m_ideal[child] = {40, 10};
    RectF area = {0, 0, 100, 50};
    Vector2 stacked = {0, 0};
    FrameMarginsMeasure(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y,
                        &area, &stacked, nullptr);
    FrameMarginsMeasure(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_CONSUME_Y,
                        &area, &stacked, nullptr);
    FrameMarginsMeasureInset(5, FRAME_MARGINS_TOP, &area, &stacked);
    // Height is 10 + 10 + 5 = 25. Width is the larger of 40 and 40, and the top inset adds nothing
    // to it.
    EXPECT_FLOAT_EQ(stacked.x, 40);
    EXPECT_FLOAT_EQ(stacked.y, 25);
    Vector2 side = {0, 0};
    area = {0, 0, 100, 50};
    // Without a consume flag heights do not add up, so two children of 10 still need 10.
    FrameMarginsMeasure(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &area, &side, nullptr);
    FrameMarginsMeasure(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, &area, &side, nullptr);
    EXPECT_FLOAT_EQ(side.y, 10);
}

// EXPECT_DEATH runs its statement in a child process and matches the text against what that
// process prints, so a failed assertion there does not end this test.
TEST_F(FrameLayoutTest, MarginsMisuseIsAnAssertion) {
    FrameId child = Child(Window({100, 50}), 1, {10, 10});
    RectF margins = {0, 0, 100, 50};
    EXPECT_DEATH(FrameMarginsPlace(child, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, nullptr, nullptr),
                 "margins");
    EXPECT_DEATH(FrameMarginsMeasure(child, FRAME_MARGINS_LEFT, &margins, nullptr, nullptr),
                 "occupiedDims");
    // Consuming needs an edge to cut from, and centring names none.
    EXPECT_DEATH(
        FrameMarginsPlace(child, FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr),
        "marginsFlags & FRAME_MARGINS_EDGE_FLAGS");
}

// A bad rectangle, input mask or missing position flag is reported and the placement goes on: a
// coordinate without its flag is 0.
TEST_F(FrameLayoutTest, MarginsChecksReportAndPlaceAnyway) {
    FrameId child = Child(Window({100, 50}), 1, {10, 10});
    struct Case {
        const char* text;
        uint32_t flags;
        RectF margins;
        uint32_t mask;
        RectF placed;   // x, y, w, h
    };
    // The illegal mask bit is reported, but INPUT_WIDTH beside it still counts, hence a width of
    // 30 instead of the ideal 10. In the last case the left edge, 50, lies beyond the right edge,
    // 40; placing from the right still gives 40 - 10 = 30.
    const Case cases[] = {
        {"No vertical placement flags were specified.",
         FRAME_MARGINS_LEFT,
         {0, 0, 100, 50},
         0,
         {0, 0, 10, 10}},
        {"No horizontal placement flags were specified.",
         FRAME_MARGINS_TOP,
         {0, 0, 100, 50},
         0,
         {0, 40, 10, 10}},
        {"params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST",
         FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP,
         {0, 0, 100, 50},
         FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST | FrameMarginsParams::INPUT_WIDTH,
         {0, 40, 30, 10}},
        {"MathRectIsValid(*margins)",
         FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM,
         {50, 0, 40, 50},
         0,
         {30, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // While recording is on, a failed assertion is counted and its text kept instead of ending
        // the process. Expecting 1 every time relies on the count starting over for each case.
        ErrAssertSetRecordMode(true);
        RectF margins = c.margins;
        // The four results start at -1, which no case expects, so a value left unwritten would
        // show.
        FrameMarginsParams params = {c.mask, 30, 0, -1, -1, -1, -1};
        FrameMarginsPlace(child, c.flags, &margins, &params);
        EXPECT_EQ(ErrAssertRecordedCount(), 1u);
        EXPECT_STREQ(ErrAssertLastRecorded(), c.text);
        ErrAssertSetRecordMode(false);
        EXPECT_FLOAT_EQ(params.x, c.placed.x0);
        EXPECT_FLOAT_EQ(params.y, c.placed.y0);
        EXPECT_FLOAT_EQ(params.w, c.placed.x1);
        EXPECT_FLOAT_EQ(params.h, c.placed.y1);
    }
}

// In a 200 by 100 window the first child lands at x 200 - 20 = 180 and y (100 - 10) / 2 = 45. The
// second ends where the first begins, x 180 - 30 = 150, and is centred on it, y 50 - 25 = 25. The
// third takes its x and its width of 20 from the first.
TEST_F(FrameLayoutTest, AnchorRulesPlaceByParentAndSibling) {
    FrameId window = Window({200, 100});
    FrameId right = Child(window, 1, {0, 0});
    FrameId left = Child(window, 2, {30, 0});
    FrameId above = Child(window, 3, {0, 0});
    // A zero on one axis means that axis comes from the child's ideal size.
    Vector2 fixed = {20, 10}, tall = {0, 50};
    // The first rule is parent-relative without saying so: right-aligned, vertically centred.
    FrameLayoutAddRule(window, 1, ANCHOR_RIGHT, &fixed, nullptr, ANCHOR_SIBLING_PREV);
    // Left of it; its height from the fixed size, its width from its ideal size.
    FrameLayoutAddRule(window, 2, ANCHOR_LEFT_OF, &tall, nullptr, ANCHOR_SIBLING_PREV);
    // Above the first rule, as wide as it.
    FrameLayoutAddRule(window, 3, ANCHOR_ABOVE | ANCHOR_MATCH_REF, &tall, nullptr, 1);
    FrameLayoutUpdate();
    ExpectLayoutRect(right, 180, 45, 20, 10);
    ExpectLayoutRect(left, 150, 25, 30, 50);
    ExpectLayoutRect(above, 180, 50, 20,
                     50);   // clamped inside the client area: 55 + 50 would pass the top

    // A child whose size came from its ideal size re-lays out its parent when that changes.
    EXPECT_EQ(
        FrameTestStyles(left, FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT),
        FRAME_STYLE_SIZE_LAYOUTS_PARENT | FRAME_STYLE_SIZE_SIZES_PARENT);
    EXPECT_EQ(FrameTestStyles(right, FRAME_STYLE_SIZE_LAYOUTS_PARENT), 0u);
    m_ideal[left] = {60, 0};
    // Changing the table alone tells the layout nothing; the invalidation makes it ask again. The
    // child's right edge stays at 180, so x becomes 180 - 60 = 120.
    FrameInvalidateSize(left);
    FrameLayoutUpdate();
    ExpectLayoutRect(left, 120, 25, 60, 50);
}

TEST_F(FrameLayoutTest, AnchorOffsetsAreClampedExceptForPopups) {
    FrameId window = Window({200, 100});
    FrameId inside = Child(window, 1, {20, 10});
    FrameId popup = Make(window, PROC_C, 2, FRAME_STYLE_POPUP);
    m_ideal[popup] = {20, 10};
    // With ANCHOR_OFFSET this vector shifts the child instead of sizing it. It leaves the 200 by
    // 100 window on both axes: x is -30 and the top edge 95 + 10 = 105. The plain child is pulled
    // back to x 0 and y 100 - 10 = 90; the popup keeps the shifted place.
    Vector2 push = {-30, 95};
    FrameLayoutAddRule(window, 1, ANCHOR_PARENT | ANCHOR_LEFT | ANCHOR_BOTTOM | ANCHOR_OFFSET,
                       &push, nullptr, ANCHOR_SIBLING_PREV);
    FrameLayoutAddRule(window, 2, ANCHOR_PARENT | ANCHOR_LEFT | ANCHOR_BOTTOM | ANCHOR_OFFSET,
                       &push, nullptr, ANCHOR_SIBLING_PREV);
    FrameLayoutUpdate();
    ExpectLayoutRect(inside, 0, 90, 20, 10);
    Vector2 pos;
    FrameGetPosSize(popup, &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, -30);
    EXPECT_FLOAT_EQ(pos.y, 95);
}

TEST_F(FrameLayoutTest, RulesMeasureTheIdealSize) {
    FrameId window = Make(0, PROC_C);   // answers no ideal size of its own
    Child(window, 1, {20, 10});
    Child(window, 2, {30, 12});
    Child(window, 3, {10, 40});
    // The first rule has no earlier sibling and so falls back to the parent. The other two name
    // ANCHOR_PARENT, as they would otherwise attach to the child before them.
    FrameLayoutAddAnchor(window, 1, ANCHOR_LEFT | ANCHOR_BOTTOM, ANCHOR_SIBLING_PREV);
    FrameLayoutAddAnchor(window, 2, ANCHOR_PARENT | ANCHOR_RIGHT | ANCHOR_BOTTOM,
                         ANCHOR_SIBLING_PREV);
    FrameLayoutAddAnchor(window, 3, ANCHOR_PARENT | ANCHOR_RIGHT, ANCHOR_SIBLING_PREV);
    Vector2 ideal = FrameGetIdealSizeUnbounded(window);
    // The gap is text style 0's font height: with no fonts registered the built-in font's 14.
    // Bottom row: both sides and no middle, 20 + gap + 30. Right column: the middle region's 40,
    // room for its larger side (12) on both sides of the centre line, and one gap.
    EXPECT_FLOAT_EQ(ideal.x, 64);
    // The middle's 40, 2 * 12 for the bottom row's room on both sides, and the gap of 14 make 78.
    EXPECT_FLOAT_EQ(ideal.y, 78);

    // A content-sized frame with rules takes that size in layout.
    FrameLayoutUpdate();
    Vector2 size;
    FrameGetPosSize(window, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.x, 64);
    EXPECT_FLOAT_EQ(size.y, 78);
}

// The previous-sibling chain runs through a hidden child and through a code that no child has. If
// the hidden child still took its width, the third would start at x 50 instead of 0.
TEST_F(FrameLayoutTest, SkippedAndMissingChildrenTakeNoSpaceButStillAnchor) {
    FrameId window = Window({200, 100});
    FrameId hidden = Child(window, 1, {50, 10}, FRAME_STYLE_HIDDEN);
    FrameId next = Child(window, 3, {20, 10});
    Vector2 none = {0, 0};
    FrameLayoutAddRule(window, 1, ANCHOR_LEFT | ANCHOR_BOTTOM | ANCHOR_SKIP_HIDDEN, &none, nullptr,
                       ANCHOR_SIBLING_PREV);
    FrameLayoutAddRule(window, 2, ANCHOR_RIGHT_OF, &none, nullptr,
                       ANCHOR_SIBLING_PREV);   // no child 2
    FrameLayoutAddRule(window, 3, ANCHOR_RIGHT_OF, &none, nullptr, ANCHOR_SIBLING_PREV);
    FrameLayoutUpdate();
    ExpectLayoutRect(next, 0, 0, 20, 10);
    (void)hidden;
    // Rules die with their frame.
    FrameDestroy(window);
    EXPECT_FALSE(FrameIsValid(next));
}
