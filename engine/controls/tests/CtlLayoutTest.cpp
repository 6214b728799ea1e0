// Rows and columns: where the children land, what a layout measures, the builders' flags, hidden
// and missing children, rectangles too small for their content, and every misuse that ends the
// program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlLayout.h"
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using Ui::CLayout;

namespace {

constexpr uint32_t CONSUME_X = FRAME_MARGINS_CONSUME_X;
constexpr uint32_t CONSUME_Y = FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t CENTER = FRAME_MARGINS_CENTER;
// Zero on an axis means no limit there, so with DIMS_MAX these dims leave a node at its natural
// size.
constexpr Vector2 NO_DIMS = {0, 0};

// An owner frame (proc A) that runs its layout on messages 51 and 52 as controls do, and
// children (proc B) that answer the ideal-size query from a table.
class CtlLayoutTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameRectSetScreen(1000, 800, 1);   // the frame system has no public screen setter
        FrameLayoutUpdate();
        m_owner = Make(0, PROC_A);
        m_layout.SetFrame(m_owner);
        // Arrange shrinks the rectangle it is given by what the root consumes. It works on a copy
        // in m_left, where tests read what remained free.
        On(PROC_A, FRAME_MSG_LAYOUT, [this](const FrameMsgHdr*, void* payload, void*) {
            m_left = static_cast<FrameMsgLayout*>(payload)->margins;
            m_layout.Arrange(&m_left);
            return 0u;
        });
        // The space offered in the query becomes the maximum for Measure, so Ideal() exercises the
        // same path as a parent asking a real control.
        On(PROC_A, FRAME_MSG_IDEAL_SIZE, [this](const FrameMsgHdr*, void* payload, void*) {
            auto* query = static_cast<FrameMsgIdealSize*>(payload);
            Vector2 max = {query->availW, query->availH};
            Vector2 size;
            m_layout.Measure(&size, &max);
            // An all-zero result is not written, which leaves the asker's default in place. One
            // nonzero axis is enough to write both, as with the 60 x 0 answer of a column of
            // overlaid children.
            if (size.x != 0 || size.y != 0)
                *query->size = size;
            return 0u;
        });
        // All children share this handler and are told apart by frame id. A frame without a table
        // entry leaves the size untouched, but its query is counted like any other.
        On(PROC_B, FRAME_MSG_IDEAL_SIZE, [this](const FrameMsgHdr* hdr, void* payload, void*) {
            auto found = m_ideal.find(hdr->frameId);
            if (found != m_ideal.end())
                *static_cast<FrameMsgIdealSize*>(payload)->size = found->second;
            ++m_queries[hdr->frameId];
            return 0u;
        });
    }

    // The code is what AddFrame uses to find the child under the owner; the returned id serves the
    // checks and the ideal-size table.
    FrameId Child(uint32_t code, Vector2 ideal) {
        FrameId id = Make(m_owner, PROC_B, code);
        m_ideal[id] = ideal;
        return id;
    }
    // Sizes the owner (200 by 100 unless told) and runs the layout pass.
    void Run(Vector2 size = {200, 100}) {
        Vector2 pos = {0, 0};
        FrameSetRect(m_owner, &pos, &size);
        // Tests call Run repeatedly with the same size, and the explicit invalidation asks for a
        // new layout pass even though the owner's rectangle has not changed.
        FrameInvalidateLayout(m_owner);
        FrameLayoutUpdate();
    }
    // What the owner answers when asked for its size within `max`.
    Vector2 Ideal(Vector2 max) { return FrameGetIdealSize(m_owner, &max); }

    FrameId m_owner = 0;
    CLayout m_layout;
    RectF m_left = {};
    std::map<FrameId, Vector2> m_ideal;
    std::map<FrameId, int> m_queries;
};

// x, y, w, h of a placed child.
void ExpectPlaced(FrameId id, RectF want) {
    Vector2 pos, size;
    FrameGetPosSize(id, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, want.x0) << "frame " << id;
    EXPECT_FLOAT_EQ(pos.y, want.y0) << "frame " << id;
    EXPECT_FLOAT_EQ(size.x, want.x1) << "frame " << id;
    EXPECT_FLOAT_EQ(size.y, want.y1) << "frame " << id;
}

// A death test's pattern for an assertion text taken as it stands.
std::string Literal(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        // The characters with a meaning in regular expressions get a backslash, so
        // "m_nodes.Count()" becomes "m_nodes\.Count\(\)" and its brackets match themselves instead
        // of forming an empty group.
        if (std::string_view("\\^$.|?*+()[]{}").find(*c) != std::string_view::npos)
            out += '\\';
        out += *c;
    }
    return out;
}

}   // namespace

TEST_F(CtlLayoutTest, EmptyLayoutLeavesRectangleAndFramesAlone) {
    FrameId child = Child(1, {30, 10});
    Vector2 pos = {7, 9}, size = {11, 13};
    FrameSetRect(child, &pos, &size);
    // The layout has no nodes, so the child must keep the rectangle set by hand above and the
    // owner's free rectangle must come back whole.
    Run();
    ExpectRectF(m_left, {0, 0, 200, 100});
    ExpectPlaced(child, {7, 9, 11, 13});
    Vector2 max = {50, 50};
    // Starting from 1 proves that Measure writes the zeros itself. It also returns the pointer it
    // was given.
    Vector2 measured = {1, 1};
    EXPECT_EQ(m_layout.Measure(&measured, &max), &measured);
    EXPECT_EQ(measured.x, 0);
    EXPECT_EQ(measured.y, 0);
}

TEST_F(CtlLayoutTest, MarginFlagsFromPlacementChoices) {
    struct Case {
        uint32_t hPlace, vPlace, consume;
        uint32_t want;
    };
    // On either axis 0 is the near edge (left or top), 1 the centre, 2 the far edge and 3 fill.
    // Both axes share the one CENTER flag, and the axis without an edge or fill flag is the
    // centred one: {2, 1, 1} gives RIGHT, CENTER and CONSUME_X alone.
    for (const Case& c : {
             Case{0, 0, 1, CLayout::LEFT | CLayout::TOP | CONSUME_X | CONSUME_Y},
             Case{0, 0, 0, CLayout::LEFT | CLayout::TOP},
             Case{1, 0, 1, CENTER | CLayout::TOP | CONSUME_Y},   // a centred axis never consumes
             Case{2, 1, 1, CLayout::RIGHT | CENTER | CONSUME_X},
             Case{1, 1, 1, CENTER},
             Case{3, 2, 1, CLayout::FILL_H | CLayout::BOTTOM | CONSUME_X | CONSUME_Y},
             Case{0, 3, 0, CLayout::LEFT | CLayout::FILL_V},
         }) {
        SCOPED_TRACE(testing::Message() << c.hPlace << " " << c.vPlace << " " << c.consume);
        EXPECT_EQ(CLayout::MakeMarginFlags(c.hPlace, c.vPlace, c.consume), c.want);
    }

    // A gap consumes along every edge it names and has no dims kind.
    uint32_t gap = m_layout.AddSpace(3, 0, 2);
    // AddSpace returns the index of its node rather than the node, hence the lookup in m_nodes.
    EXPECT_EQ(gap, 0u);
    EXPECT_EQ(m_layout.m_nodes[gap]->m_marginFlags,
              CLayout::LEFT | CLayout::BOTTOM | CONSUME_X | CONSUME_Y);
    EXPECT_EQ(m_layout.m_nodes[gap]->m_nodeType, CLayout::CODE_SPACE);
    EXPECT_EQ(m_layout.m_nodes[gap]->m_dimsFlags, 0);
}

TEST_F(CtlLayoutTest, ColumnStacksConsumingChildrenFromTheTopAndOverlaysTheRest) {
    FrameId first = Child(1, {30, 10});
    FrameId second = Child(2, {60, 20});
    FrameId corner = Child(3, {40, 15});
    FrameId centred = Child(4, {20, 10});
    FrameId band = Child(5, {10, 8});
    m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddSpace(3, 0, 0);   // its left edge is filtered away: the top comes down by 3
    // Margins are stored as left, bottom, right, top, since y runs upwards: 5 on the left, 2 below
    // and 4 above.
    const RectF margins = {5, 2, 0, 4};
    m_layout.AddFrame(2, 0, 0, 1)->SetMargins(&margins);
    m_layout.AddFrame(3, 2, 2, 0);
    // Centred alone, it never consumes, whatever its consume bits say.
    m_layout.AddFrameSized(4, CENTER | CONSUME_X | CONSUME_Y, &NO_DIMS, CLayout::DIMS_MAX);
    m_layout.AddFrame(5, 3, 0, 1);
    m_layout.End();
    Run();
    // The stack starts at y = 100 and goes down. The first child takes 10, leaving the top at 90,
    // and the gap lowers it to 87. The second child is at 87 - 4 - 20 = 63, and its bottom margin
    // leaves the top at 61.
    ExpectPlaced(first, {0, 90, 30, 10});
    ExpectPlaced(second, {5, 63, 60, 20});   // the top margin before it, the bottom one after it
    // A child that does not consume is placed in the free rectangle without reducing it: x = 200 -
    // 40 = 160, at the bottom.
    ExpectPlaced(corner, {160, 0, 40, 15});
    // The free height is 61 when this child's turn comes, so y = (61 - 10) / 2 = 25.5. The band
    // comes after it in the list and is at 61 - 8 = 53, which shows that order matters.
    ExpectPlaced(centred, {90, 25.5f, 20, 10});   // in what the stacked children left
    ExpectPlaced(band, {0, 53, 200, 8});
    ExpectRectF(m_left, {0, 0, 200, 100});   // a flagless root fills the rectangle, takes nothing
}

TEST_F(CtlLayoutTest, RowLinesUpChildrenFromBothEndsAndGroupsConsumeTheirParent) {
    FrameId first = Child(1, {30, 10});
    FrameId right = Child(2, {40, 25});
    FrameId middle = Child(3, {20, 5});
    FrameId below = Child(4, {10, 10});
    m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
    // The row fills the width and consumes from its parent's top, so its height, the 25 of its
    // tallest child, moves the next child of the column down.
    m_layout.BeginRow(3, 0, 1);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddSpace(3, 0, 0);   // its top edge is filtered away: the left edge moves right by 3
    m_layout.AddFrame(2, 2, 0, 1);
    // Sideways this child is centred, and vertically it is on the row's bottom edge at 100 - 25 =
    // 75. It has to come after the other two, because it is centred in what they leave.
    m_layout.AddFrame(3, 1, 2, 0);
    m_layout.End();
    m_layout.AddFrame(4, 0, 0, 1);
    m_layout.End();
    Run();
    ExpectPlaced(first, {0, 90, 30, 10});
    ExpectPlaced(right, {160, 75, 40, 25});
    // The first child and the gap end at 30 + 3 = 33 and the right child starts at 160, so x = (33
    // + 160 - 20) / 2 = 86.5.
    ExpectPlaced(middle, {86.5f, 75, 20, 5});   // centred between 33 and 160
    ExpectPlaced(below, {0, 65, 10, 10});       // under the row's tallest child

    // A consuming root hands back what it did not use.
    m_layout.Clear();
    // Unlike the flagless root above, this one is placed at the top left and consumes, so the 10
    // units it needs are taken from m_left and 90 remain.
    m_layout.BeginColumn(0, 0, 1);
    m_layout.AddFrame(4, 0, 0, 1);
    m_layout.End();
    Run();
    ExpectPlaced(below, {0, 90, 10, 10});
    ExpectRectF(m_left, {0, 0, 200, 90});
}

TEST_F(CtlLayoutTest, GroupsTakeTheirMeasuredSizeAndMargins) {
    FrameId first = Child(1, {30, 10});
    FrameId second = Child(2, {20, 15});
    FrameId after = Child(3, {10, 10});
    FrameId capped = Child(4, {90, 10});
    m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
    const RectF top5 = {0, 0, 0, 5};
    // The row measures 30 + 20 = 50 wide and 15 high, so it starts at x = (200 - 50) / 2 = 75. Its
    // top margin of 5 puts it between y = 80 and y = 95.
    m_layout.BeginRow(1, 0, 1)->SetMargins(&top5);   // centred across, stacked down
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.AddFrame(2, 0, 0, 1);
    m_layout.End();
    m_layout.AddFrame(3, 0, 0, 1);
    const Vector2 width40 = {40, 0};
    // The column is limited to 40 in width and has no limit in height. It lies against the right
    // edge, from 160 to 200, below the top at 70 left by the third child.
    m_layout.BeginColumn(2, 0, 1)->SetDims(&width40, CLayout::DIMS_MAX);
    m_layout.AddFrame(4, 2, 0, 1);
    m_layout.End();
    m_layout.End();
    Run();
    ExpectPlaced(first, {75, 85, 30, 10});
    ExpectPlaced(second, {105, 80, 20, 15});
    ExpectPlaced(after, {0, 70, 10, 10});
    // The group is at most 40 wide, from the right; its child keeps its own width inside it.
    ExpectPlaced(capped, {160 + 40 - 90, 60, 90, 10});
}

TEST_F(CtlLayoutTest, FrameSizeFollowsItsDims) {
    FrameId child = Child(1, {40, 20});
    struct Case {
        const char* what;
        uint32_t flags;
        Vector2 dims;
        uint32_t dimsType;
        RectF margins;
        Vector2 want;
    };
    const uint32_t topLeft = CLayout::LEFT | CLayout::TOP | CONSUME_Y;
    // The child's ideal size is 40 x 20. Dims apply per axis: a maximum takes the smaller value, a
    // minimum the larger, and a zero axis keeps the ideal. The maximum includes the margins, so 30
    // less a left margin of 5 leaves 25. Filling overrides a fixed width, but the fixed height of
    // 10 still holds.
    for (const Case& c : {
             Case{"ideal", topLeft, {0, 0}, CLayout::DIMS_MAX, {}, {40, 20}},
             Case{"capped", topLeft, {30, 0}, CLayout::DIMS_MAX, {}, {30, 20}},
             Case{"capped less margins",
                  topLeft,
                  {30, 0},
                  CLayout::DIMS_MAX,
                  {5, 0, 0, 0},
                  {25, 20}},
             Case{"raised", topLeft, {50, 10}, CLayout::DIMS_MIN, {}, {50, 20}},
             Case{"fixed", topLeft, {50, 10}, CLayout::DIMS_FIXED, {}, {50, 10}},
             Case{"fixed height only", topLeft, {0, 10}, CLayout::DIMS_FIXED, {}, {40, 10}},
             Case{"filling beats fixed",
                  CLayout::FILL_H | CLayout::TOP | CONSUME_Y,
                  {50, 10},
                  CLayout::DIMS_FIXED,
                  {},
                  {200, 10}},
         }) {
        SCOPED_TRACE(c.what);
        // The layout is rebuilt for every case while the child stays the same, so no size may
        // carry over from the case before.
        m_layout.Clear();
        m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
        m_layout.AddFrameSized(1, c.flags, &c.dims, c.dimsType)->SetMargins(&c.margins);
        m_layout.End();
        Run();
        Vector2 size;
        FrameGetPosSize(child, nullptr, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(size.x, c.want.x);
        EXPECT_FLOAT_EQ(size.y, c.want.y);
    }
}

TEST_F(CtlLayoutTest, HiddenAndMissingChildrenTakeNoSpaceUnlessKeptSpace) {
    // Without kept space a hidden child gives up its margin as well as its height: the next child
    // is at 100 - 10 = 90. With it the hidden child is at 100 - 5 - 10 = 85 and the next one at
    // 75.
    for (uint32_t keep : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << "keep " << keep);
        FrameId hidden = Child(1, {30, 10});
        FrameId next = Child(2, {30, 10});
        FrameShow(hidden, 0);
        const RectF margins = {0, 0, 0, 5};
        m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
        m_layout.AddFrame(1, 0, 0, 1)->SetMargins(&margins)->SetKeepSpace(keep);
        // A code without a child is skipped together with its margin of 5 in either turn, so a
        // layout may name children that do not exist.
        m_layout.AddFrame(9, 0, 0, 1)->SetMargins(&margins);   // no child has code 9
        m_layout.AddFrame(2, 0, 0, 1);
        m_layout.End();
        Run();
        if (keep)
            ExpectPlaced(hidden, {0, 85, 30, 10});   // placed while hidden
        ExpectPlaced(next, {0, keep ? 75.0f : 90.0f, 30, 10});
        EXPECT_FALSE(FrameIsShown(hidden));
        Vector2 max = {200, 100};
        Vector2 measured;
        m_layout.Measure(&measured, &max);
        // Measure must skip the same nodes as Arrange: 5 + 10 + 10 = 25 with kept space and only
        // the visible child's 10 without.
        EXPECT_FLOAT_EQ(measured.y, keep ? 25.0f : 10.0f);

        m_layout.Clear();
        // The next turn creates new children with the same codes 1 and 2, so the old ones have to
        // go first, or a code would have two owners.
        FrameDestroy(hidden);
        FrameDestroy(next);
        FrameLayoutUpdate();
    }
}

TEST_F(CtlLayoutTest, MeasureSumsConsumingChildrenAndHonoursDims) {
    struct Case {
        const char* what;
        std::function<void(CLayout&)> build;
        Vector2 max;
        Vector2 want;
    };
    const Vector2 fixed = {25, 12};
    const RectF margins = {1, 2, 3, 4};
    // Child 1 wants 30 x 10 and child 2 wants 60 x 20. Along its own direction a group adds up
    // consuming children and gaps (10 + 3 + 20 = 33 for a column), and across it takes the widest
    // or tallest child.
    const Case cases[] = {
        {"column sums heights, widest width",
         [](CLayout& l) {
             l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
             l.AddFrame(1, 0, 0, 1);
             l.AddSpace(3, 0, 0);
             l.AddFrame(2, 0, 0, 1);
             l.End();
         },
         {200, 100},
         {60, 33}},
        {"row sums widths, tallest height",
         [](CLayout& l) {
             // The same nodes in a row swap the roles of the axes: 30 + 3 + 60 = 93 wide, and 20
             // high from the taller child.
             l.PushRow(0, &NO_DIMS, CLayout::DIMS_MAX);
             l.AddFrame(1, 0, 0, 1);
             l.AddSpace(3, 0, 0);
             l.AddFrame(2, 0, 0, 1);
             l.End();
         },
         {200, 100},
         {93, 20}},
        {"overlaid children widen a column but add no height",
         [](CLayout& l) {
             l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
             l.AddFrame(1, 0, 0, 0);
             // Neither child consumes, so none adds to the height, while the width is still that
             // of the wider one.
             l.AddFrame(2, 2, 2, 0);
             l.End();
         },
         {200, 100},
         {60, 0}},
        {"a row used up reports the whole width",
         [](CLayout& l) {
             l.PushRow(0, &NO_DIMS, CLayout::DIMS_MAX);
             // One child may be named twice, and is counted twice: 60 + 60 = 120 exceeds the 100
             // on offer, so the result stops at 100.
             l.AddFrame(2, 0, 0, 1);
             l.AddFrame(2, 0, 0, 1);
             l.End();
         },
         {100, 50},
         {100, 20}},
        {"zero maximum is unbounded",
         [](CLayout& l) {
             l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
             l.AddFrame(1, 0, 0, 1);
             l.End();
         },
         {0, 0},
         {30, 10}},
        {"minimum dims raise",
         [](CLayout& l) {
             l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
             const Vector2 dims = {50, 0};
             l.AddFrameSized(1, CLayout::LEFT | CLayout::TOP | CONSUME_Y, &dims, CLayout::DIMS_MIN);
             l.End();
         },
         {200, 100},
         {50, 10}},
        {"fixed frame is its dims plus margins",
         [&](CLayout& l) {
             l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
             // Margins are added outside fixed dims: 25 + 1 + 3 = 29 wide and 12 + 2 + 4 = 18
             // high. This differs from a maximum, which includes them.
             l.AddFrameSized(1, CLayout::LEFT | CLayout::TOP | CONSUME_Y, &fixed,
                             CLayout::DIMS_FIXED)
                 ->SetMargins(&margins);
             l.End();
         },
         {200, 100},
         {29, 18}},
        {"fixed group walks its children but ignores them",
         [&](CLayout& l) {
             // The nested row makes the walk get past an inner group's end. The children would
             // need 60 x 30, yet the result stays at the fixed 25 x 12.
             l.PushColumn(0, &fixed, CLayout::DIMS_FIXED);
             l.AddFrame(1, 0, 0, 1);
             l.BeginRow(0, 0, 1);
             l.AddFrame(2, 0, 0, 1);
             l.End();
             l.End();
         },
         {200, 100},
         {25, 12}},
    };
    // The builders above name children only by code, so the frames can be created after the table,
    // as long as they exist before the first build is measured.
    FrameId first = Child(1, {30, 10});
    FrameId second = Child(2, {60, 20});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_layout.Clear();
        c.build(m_layout);
        // The counters start from zero for each case, so the check below sees only the queries of
        // this one measurement.
        m_queries.clear();
        Vector2 got = Ideal(c.max);   // through the owner's message 52
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        if (std::string(c.what).starts_with("fixed frame")) {
            // Looking up a frame that was never asked adds an entry of zero, so the sum holds
            // without a test for presence.
            EXPECT_EQ(m_queries[first] + m_queries[second], 0) << "a fixed size asks no frame";
        }
    }
}

// A group fixed taller than its rectangle, or margins larger than it, squeeze the rest to nothing
// instead of turning the free rectangle inside out (which ended the program).
TEST_F(CtlLayoutTest, ContentLargerThanTheRectangleSqueezesInsteadOfEndingTheProgram) {
    FrameId inside = Child(1, {30, 10});
    FrameId after = Child(2, {30, 10});
    const Vector2 tall = {0, 150};
    const RectF bigTop = {0, 0, 0, 150};
    const RectF bigLeft = {300, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void(CLayout&)> build;
        RectF afterPlaced;
        RectF left;
    };
    // The owner is 200 x 100. In either case the first node needs at least 150 from the top, so
    // the free top stops at the bottom edge, 0, instead of going to -50. The next child hangs from
    // there at 0 - 10 = -10.
    const Case cases[] = {
        {"fixed group",
         [&](CLayout& l) {
             l.BeginColumn(3, 0, 1);
             l.BeginColumn(0, 0, 1)->SetDims(&tall, CLayout::DIMS_FIXED);
             l.AddFrame(1, 0, 0, 1);
             l.End();
             l.AddFrame(2, 0, 0, 1);
             l.End();
         },
         {0, -10, 30, 10},
         {0, 0, 200, 0}},
        {"margins",
         [&](CLayout& l) {
             l.BeginColumn(3, 0, 1);
             l.AddFrame(1, 0, 0, 1)->SetMargins(&bigTop);
             // The left margin of 300 is likewise limited to the width of 200, so the child is
             // placed at x = 200, just past the right edge, with its size unchanged.
             l.AddFrame(2, 0, 0, 1)->SetMargins(&bigLeft);
             l.End();
         },
         {200, -10, 30, 10},
         {0, 0, 200, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_layout.Clear();
        c.build(m_layout);
        Run();
        ExpectPlaced(after, c.afterPlaced);
        // The outer column fills the width and consumes downwards. It uses up the whole height,
        // and the rest keeps its width of 200 with a height of exactly zero, never a negative one.
        ExpectRectF(m_left, c.left);
    }
    (void)inside;
}

TEST_F(CtlLayoutTest, ClearKeepsTheArrayForTheRebuild) {
    Child(1, {30, 10});
    m_layout.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX);
    // A hundred nodes make the array grow, so the capacity compared after Clear is larger than
    // what the short rebuild needs.
    for (uint32_t i = 0; i < 100; ++i)
        m_layout.AddFrame(1, 0, 0, 1);
    m_layout.End();
    uint32_t capacity = m_layout.m_nodes.m_alloc;
    m_layout.Clear();
    EXPECT_EQ(m_layout.m_nodes.Count(), 0u);
    EXPECT_EQ(m_layout.m_nodes.m_alloc, capacity);
    m_layout.PushRow(0, &NO_DIMS, CLayout::DIMS_MAX);
    m_layout.AddFrame(1, 0, 0, 1);
    m_layout.End();
    // The rebuilt row answers with its own single child's 30, so nothing of the cleared column
    // takes part in the measurement.
    EXPECT_FLOAT_EQ(Ideal({200, 100}).x, 30);
}

TEST_F(CtlLayoutTest, MisuseEndsTheProgram) {
    const uint32_t LEFT = CLayout::LEFT, RIGHT = CLayout::RIGHT, TOP = CLayout::TOP,
                   BOTTOM = CLayout::BOTTOM;
    // A root without flags is allowed, which makes this the valid start for cases whose misuse
    // lies in a later node.
    auto root = [](CLayout& l) { l.PushColumn(0, &NO_DIMS, CLayout::DIMS_MAX); };
    auto frame = [](CLayout& l, uint32_t flags) {
        l.AddFrameSized(1, flags, &NO_DIMS, CLayout::DIMS_MAX);
    };
    Child(1, {30, 10});
    struct Case {
        const char* text;
        std::function<void(CLayout&)> misuse;
    };
    // The text is the assertion expected to stop the program. Some misuses are refused by the call
    // that adds the node; others need a whole tree and a Measure or Arrange, which is why those
    // builders go on to run one.
    const Case cases[] = {
        {"marginFlags & HORIZONTAL_MASK", [&](CLayout& l) { root(l), frame(l, TOP); }},
        {"marginFlags & VERTICAL_MASK",
         [&](CLayout& l) { l.PushRow(LEFT, &NO_DIMS, CLayout::DIMS_MAX); }},
        {"!(((marginFlags) & (LEFT)) && ((marginFlags) & (RIGHT)))",
         [&](CLayout& l) { root(l), frame(l, LEFT | RIGHT | TOP); }},
        {"!(((marginFlags) & (BOTTOM)) && ((marginFlags) & (TOP)))",
         [&](CLayout& l) { root(l), frame(l, LEFT | BOTTOM | TOP); }},
        {"!(((marginFlags) & (FILL_H)) && ((marginFlags) & (LEFT | RIGHT)))",
         [&](CLayout& l) { root(l), frame(l, CLayout::FILL_H | RIGHT | TOP); }},
        {"!(((marginFlags) & (FILL_V)) && ((marginFlags) & (BOTTOM | TOP)))",
         [&](CLayout& l) { root(l), frame(l, LEFT | CLayout::FILL_V | BOTTOM); }},
        {"marginFlags & HORIZONTAL_MASK",   // only the root may be flagless
         [&](CLayout& l) { root(l), l.PushRow(0, &NO_DIMS, CLayout::DIMS_MAX); }},
        {"m_nodes.Count() != 0", [&](CLayout& l) { l.AddFrame(1, 0, 0, 1); }},
        {"m_nodes.Count()", [&](CLayout& l) { l.End(); }},
        {"No valid case for switch variable 'hPlace'", [&](CLayout& l) { l.BeginRow(4, 0, 0); }},
        {"No valid case for switch variable 'hPlace'", [&](CLayout& l) { l.BeginRow(0, 4, 0); }},
        {"No valid case for switch variable 'dimsType'",
         [&](CLayout& l) { l.PushRow(0, &NO_DIMS, 3); }},
        {"!IS_TRUE(marginFlags & (FILL_H | FILL_V))", [&](CLayout& l) { l.AddSpace(3, 3, 0); }},
        {"node == NULL",   // never closed
         [&](CLayout& l) {
             // The root is left open on purpose: End() is missing before the measurement. The zero
             // maximum means unbounded, so the size on offer plays no part.
             root(l), l.AddFrame(1, 0, 0, 1);
             Vector2 size, max = {};
             l.Measure(&size, &max);
         }},
        {"index == m_nodes.Count() - 1",   // closed twice
         [&](CLayout& l) {
             root(l), l.End(), l.End();
             RectF rect = {0, 0, 10, 10};
             l.Arrange(&rect);
         }},
        {"*m_nodes.Top() == NULL",   // no group at all
         [&](CLayout& l) {
             // A gap alone is a node but not a group, so the layout has no root to arrange.
             l.AddSpace(3, 0, 0);
             RectF rect = {0, 0, 10, 10};
             l.Arrange(&rect);
         }},
        {"marginsFlags & FRAME_MARGINS_EDGE_FLAGS",   // a centred gap keeps no edge in a row
         [&](CLayout& l) {
             l.PushRow(0, &NO_DIMS, CLayout::DIMS_MAX);
             // The gap has sideways centring and a top edge. A row drops the top edge, as it does
             // for the gaps in the tests above, and no edge remains along which to take the 3.
             l.AddSpace(3, 1, 0);
             l.End();
             RectF rect = {0, 0, 10, 10};
             l.Arrange(&rect);
         }},
        {"m_frameId",
         [&](CLayout& l) {
             l.SetFrame(0);
             root(l), l.End();
             RectF rect = {0, 0, 10, 10};
             l.Arrange(&rect);
         }},
        {"m_frameId",
         [&](CLayout& l) {
             // The same misuse as in the case before, but through Measure, since both passes need
             // the owner frame to find the children.
             l.SetFrame(0);
             root(l), l.End();
             Vector2 size, max = {};
             l.Measure(&size, &max);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m_layout.Clear();
        // The frame is set again for every case because some builders set it to 0 themselves.
        m_layout.SetFrame(m_owner);
        // The escaped text only has to occur somewhere in the output, so "m_nodes.Count()" would
        // also match a longer assertion that contains it.
        EXPECT_DEATH(c.misuse(m_layout), Literal(c.text));
    }
}
