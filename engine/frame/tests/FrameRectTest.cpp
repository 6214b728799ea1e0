/*
 * Checks how frames get their rectangles: anchored placement, content sizing, clipping, scrolling,
 * hit tests and the pixel and coordinate helpers. Setters such as FrameSetRect record a wish and
 * queue the frame, and FrameLayoutUpdate then works out the rectangles, so the tests alternate
 * changes with layout passes. Coordinates grow to the right and upward from the bottom-left
 * corner. Expected values come in two forms: ExpectRect takes a position and size relative to the
 * parent, while ExpectRectF compares the corners x0, y0, x1, y1, which are screen coordinates for
 * frame and clip rectangles.
 */
#include <string>
#include <vector>

#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;

namespace {
// A 1000 by 800 screen of one unit per pixel, laid out once.
class FrameRectTest : public FrameTest {
protected:
    // The layout pass has to follow the screen size: it gives the root its 1000 by 800 rectangle,
    // against which the tests' first placements are measured.
    void SetUp() override {
        FrameTest::SetUp();
        FrameRectSetScreen(1000, 800, 1);
        FrameLayoutUpdate();
    }
    // Places a frame directly under the root. Its rectangle is not worked out until the next
    // FrameLayoutUpdate.
    FrameId Window(Vector2 pos, Vector2 size, FFrameProc proc = PROC_A, uint32_t styles = 0) {
        FrameId id = Make(0, proc, 0, styles);
        FrameSetRect(id, &pos, &size);
        return id;
    }
    // Messages 48 and 51 since the last call, with their sizes.
    std::vector<std::string> TakeLayoutLog() {
        // TakeLog empties the whole log, so the lines dropped here are lost to later checks. The
        // spaces around the numbers keep a frame id such as f48 from matching.
        std::vector<std::string> kept;
        for (const std::string& line : TakeLog())
            if (line.find(" 48 ") != std::string::npos || line.find(" 51 ") != std::string::npos)
                kept.push_back(line);
        return kept;
    }
};

struct PosSize {
    Vector2 pos, size;
};
PosSize GetPosSize(FrameId id) {
    PosSize out;
    FrameGetPosSize(id, &out.pos, &out.size, nullptr, nullptr);
    return out;
}
// Takes a width and height, not a second corner, and a position relative to the parent.
void ExpectRect(FrameId id, float x, float y, float w, float h) {
    PosSize got = GetPosSize(id);
    EXPECT_FLOAT_EQ(got.pos.x, x);
    EXPECT_FLOAT_EQ(got.pos.y, y);
    EXPECT_FLOAT_EQ(got.size.x, w);
    EXPECT_FLOAT_EQ(got.size.y, h);
}
}   // namespace

// The parent grows by 100 both ways, from 200 by 100 to 300 by 200. An edge tied to the right or
// top moves by 100, so the child's 10 becomes 110; tying both opposite edges stretches it, 50 to
// 150 or 20 to 120; tying neither keeps it centred by moving it half the growth, 10 to 60.
TEST_F(FrameRectTest, PlacementKeepsItsAnchorWhenTheParentResizes) {
    struct Case {
        uint32_t flags;
        RectF after;   // x, y, w, h in the grown parent
    };
    for (const Case& c :
         {Case{FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, {10, 10, 50, 20}},
          Case{FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM, {10, 10, 150, 20}},
          Case{FRAME_PLACE_BOTTOM, {60, 10, 50, 20}},   // horizontally centred
          Case{FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, {110, 110, 50, 20}},
          Case{FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP, {10, 10, 50, 120}},
          Case{0, {60, 60, 50, 20}}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags);
        FrameId parent = Window({100, 100}, {200, 100});
        FrameId child = Make(parent, PROC_B);
        FrameLayoutUpdate();   // placement values are measured against the parent's current client
        Vector2 pos = {10, 10}, size = {50, 20};
        FrameSetRectAnchored(child, &pos, &size, c.flags);
        FrameLayoutUpdate();
        ExpectRect(child, 10, 10, 50, 20);

        Vector2 grown = {300, 200};
        FrameSetSize(parent, &grown);
        FrameLayoutUpdate();
        // The after rectangle holds x, y, width and height, so its x1 and y1 are passed as the
        // size.
        ExpectRect(child, c.after.x0, c.after.y0, c.after.x1, c.after.y1);
        RectF screen = FrameGetFrameRect(child);
        EXPECT_FLOAT_EQ(screen.x0,
                        100 + c.after.x0);   // screen coordinates: the parent's origin added
        FrameDestroy(parent);
    }
}

TEST_F(FrameRectTest, SavedPositionRestoresThePlacement) {
    FrameId first = Make(0, PROC_A);
    Vector2 pos = {40, 30}, size = {120, 60};
    FrameSetRectAnchored(first, &pos, &size, FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
    FramePosition saved;
    // Read before the frame's own layout pass: the root is already laid out, so the distances are
    // known. They are 1000 - 40 = 960 and 800 - (30 + 60) = 710.
    FrameGetPosition(first, &saved);
    EXPECT_EQ(saved.flags, FRAME_PLACE_RIGHT | FRAME_PLACE_TOP);
    EXPECT_FLOAT_EQ(saved.place[0], 960);   // distance from the right edge to x0
    EXPECT_FLOAT_EQ(saved.place[3], 710);   // distance from the top edge to y1

    FrameId second = Make(0, PROC_B);
    // The second frame has another procedure and no placement of its own, so landing on the same
    // rectangle shows that the saved flags and distances are enough.
    FrameSetPosition(second, &saved);
    FrameLayoutUpdate();
    ExpectRect(second, 40, 30, 120, 60);
    uint32_t flags = 0;
    Vector2 parentSize;
    FrameGetPosSize(second, nullptr, nullptr, &parentSize, &flags);
    EXPECT_EQ(flags, saved.flags);
    EXPECT_FLOAT_EQ(parentSize.x, 1000);

    // A new frame takes its place from its form entry until placed.
    FramePosition fresh;
    FrameGetPosition(Make(0, PROC_C), &fresh);
    EXPECT_EQ(fresh.flags, FRAME_PLACE_FORM);
}

TEST_F(FrameRectTest, ContentSizedFramesAskForTheirIdealSize) {
    Vector2 content = {40, 15};
    std::vector<Vector2> asked;
    // Answers with whatever content holds at the time, so the test changes the wanted size by
    // assigning to that variable.
    On(PROC_B, FRAME_MSG_IDEAL_SIZE, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* query = static_cast<FrameMsgIdealSize*>(payload);
        asked.push_back({query->availW, query->availH});
        *query->size = content;
        return 0u;
    });
    FrameId parent = Window({0, 0}, {300, 100});
    FrameId child = Make(parent, PROC_B);
    Vector2 pos = {5, 5}, none = {0, 0};
    // A size of zero means the frame takes its size from its content, here 40 by 15.
    FrameSetRect(child, &pos, &none);
    FrameLayoutUpdate();
    ExpectRect(child, 5, 5, 40, 15);
    ASSERT_FALSE(asked.empty());
    EXPECT_FLOAT_EQ(asked.back().x,
                    1000);   // a content-sized component measures against the screen

    // The default size is a floor.
    const int32_t floor[2] = {50, 10};
    FrameSetDefaultSize(child, floor);
    FrameLayoutUpdate();
    // The content's width 40 is raised to the default 50, while its height 15 is already above 10.
    ExpectRect(child, 5, 5, 50, 15);

    // A wanted-size change re-measures on the next pass.
    content = {60, 25};
    // The frame cannot know that the handler's answer has changed, so it must be told to measure
    // again.
    FrameInvalidateSize(child);
    FrameLayoutUpdate();
    ExpectRect(child, 5, 5, 60, 25);

    // Anchored to the top with no height: the top stays, the content hangs downward.
    Vector2 topPos = {5, 80}, topSize = {30, 0};
    FrameSetRectAnchored(child, &topPos, &topSize, FRAME_PLACE_LEFT | FRAME_PLACE_TOP);
    FrameLayoutUpdate();
    // The top is at 80 and the content is 25 high, so the bottom ends at 55. The given width 30 is
    // raised to the default 50.
    ExpectRect(child, 5, 55, 50, 25);

    // The ideal-size query: max 0 is unbounded, a max below the default size is raised to it.
    asked.clear();
    FrameGetIdealSizeUnbounded(child);
    Vector2 small = {20, 5};
    FrameGetIdealSize(child, &small);
    // Two queries, two messages: no layout pass runs in between that could add its own. The second
    // maximum, 20 by 5, reaches the handler as 50 by 10.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FLOAT_EQ(asked[0].x, 100000);
    EXPECT_FLOAT_EQ(asked[0].y, 100000);
    EXPECT_FLOAT_EQ(asked[1].x, 50);
    EXPECT_FLOAT_EQ(asked[1].y, 10);
}

// The insets take 1 + 3 = 4 from the width and 2 + 4 = 6 from the height. A maximum of 100
// therefore offers the content 96, and its 10 by 10 answer comes back as 14 by 16.
TEST_F(FrameRectTest, IdealSizeAddsInsetsAndSurvivesTheFrameDying) {
    On(PROC_B, FRAME_MSG_INSETS, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<RectF*>(out) = {1, 2, 3, 4};
        return 0u;
    });
    On(PROC_B, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr*, void* payload, void*) {
        auto* query = static_cast<FrameMsgIdealSize*>(payload);
        EXPECT_FLOAT_EQ(query->availW, 96);
        *query->size = {10, 10};
        return 0u;
    });
    FrameId frame = Make(0, PROC_B);
    Vector2 max = {100, 100};
    Vector2 ideal = FrameGetIdealSize(frame, &max);
    EXPECT_FLOAT_EQ(ideal.x, 14);
    EXPECT_FLOAT_EQ(ideal.y, 16);

    On(PROC_B, FRAME_MSG_IDEAL_SIZE, [](const FrameMsgHdr* hdr, void*, void*) {
        // Destroys the frame in the middle of its own query. The caller must notice this after the
        // message returns and answer zero, without adding the insets.
        FrameDestroy(hdr->frameId);
        return 0u;
    });
    ideal = FrameGetIdealSize(frame, &max);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_FLOAT_EQ(ideal.x, 0);
    EXPECT_FLOAT_EQ(ideal.y, 0);
}

// The wanted rectangles are corners. A popup that sticks out is shifted back at its full size, so
// 950 with width 100 starts at 900; one larger than the screen is cut to it. The modal popup
// ignores its position and is centred: (1000 - 200) / 2 = 400 and (800 - 100) / 2 = 350.
TEST_F(FrameRectTest, PopupsStayOnTheScreen) {
    struct Case {
        Vector2 pos, size;
        uint32_t styles;
        RectF want;
    };
    for (const Case& c :
         {Case{{-20, 100}, {100, 50}, FRAME_STYLE_POPUP, {0, 100, 100, 150}},
          Case{{950, 780}, {100, 50}, FRAME_STYLE_POPUP, {900, 750, 1000, 800}},
          Case{{-10, -10}, {1200, 900}, FRAME_STYLE_POPUP, {0, 0, 1000, 800}},
          Case{{-20, 100}, {100, 50}, 0, {-20, 100, 80, 150}},   // not a popup
          Case{{5, 5}, {200, 100}, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL, {400, 350, 600, 450}}}) {
        SCOPED_TRACE(testing::Message() << c.pos.x << "," << c.pos.y << " styles " << c.styles);
        FrameId frame = Window(c.pos, c.size, PROC_P, c.styles);
        FrameLayoutUpdate();
        ExpectRectF(FrameGetFrameRect(frame), c.want);
        FrameDestroy(frame);
    }
}

TEST_F(FrameRectTest, MovedAndLayoutMessagesOnlyWhenDue) {
    FrameMsgMoved moved = {};
    FrameMsgLayout layout = {};
    On(PROC_B, FRAME_MSG_MOVED, [&](const FrameMsgHdr*, void* payload, void*) {
        // Copies the payload so that the test can look at it after the layout pass has finished.
        moved = *static_cast<FrameMsgMoved*>(payload);
        return 0u;
    });
    On(PROC_B, FRAME_MSG_LAYOUT, [&](const FrameMsgHdr*, void* payload, void*) {
        layout = *static_cast<FrameMsgLayout*>(payload);
        return 0u;
    });
    FrameId parent = Window({100, 100}, {300, 200});
    FrameId child = Make(parent, PROC_B);
    Vector2 pos = {10, 20}, size = {50, 30};
    FrameSetRect(child, &pos, &size);
    FrameLayoutUpdate();
    // Drops the messages of the first layout so that the cases below start from an empty log.
    TakeLayoutLog();
    EXPECT_FLOAT_EQ(moved.x, 10);
    EXPECT_FLOAT_EQ(moved.y, 20);
    EXPECT_FLOAT_EQ(moved.w, 50);
    EXPECT_FLOAT_EQ(moved.parentW, 300);
    EXPECT_FLOAT_EQ(layout.clientW, 50);
    EXPECT_FLOAT_EQ(layout.clientH, 30);
    ExpectRectF(layout.margins, {0, 0, 50, 30});

    std::string m48 = "B 48 f" + std::to_string(child), m51 = "B 51 f" + std::to_string(child);
    // The cases run in order on the same two frames, so each starts from the state the one before
    // left behind; reordering them can change what is expected.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> want;
    };
    // tiny lies 0.05 units from moveTo, close enough to count as no move.
    const Vector2 moveTo = {15, 20}, tiny = {15.05f, 20}, bigger = {60, 30};
    std::vector<Case> cases = {
        {"queued, unchanged", [&] { FrameInvalidateSize(child); }, {}},
        {"moved", [&] { FrameSetPos(child, &moveTo); }, {m48}},
        {"moved within the tolerance", [&] { FrameSetPos(child, &tiny); }, {}},
        {"layout invalidated", [&] { FrameInvalidateLayout(child); }, {m51}},
        {"resized", [&] { FrameSetSize(child, &bigger); }, {m51, m48}},
        {"parent moved: child moves, keeps its size",
         [&] {
             // The child's place in its parent stays the same but its screen position shifts by
             // 20, so it gets message 48 and, with its size unchanged, no 51.
             Vector2 parentPos = {120, 100};
             FrameSetPos(parent, &parentPos);
         },
         {m48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        FrameLayoutUpdate();
        std::vector<std::string> got;
        // The parent logs its own layout messages as A; only the child's are compared.
        for (const std::string& line : TakeLayoutLog())
            if (line[0] == 'B')
                got.push_back(line);
        EXPECT_EQ(got, c.want);
    }

    // The first layout sends message 48 even when the rectangle stays the zero rectangle.
    FrameId unplaced = Make(0, PROC_C);
    // Drops the creation messages before the frame's first layout pass.
    TakeLog();
    FrameLayoutUpdate();
    EXPECT_THAT(TakeLayoutLog(), ElementsAre("C 48 f" + std::to_string(unplaced)));
    ExpectRectF(FrameGetFrameRect(unplaced), {0, 0, 0, 0});
}

TEST_F(FrameRectTest, ChildQueuedBeforeItsParentWaitsForIt) {
    FrameId parent = Make(0, PROC_A);
    FrameId child = Make(parent, PROC_B);
    Vector2 pos = {5, 5}, size = {10, 10};
    FrameSetRect(child, &pos, &size);
    Vector2 parentPos = {100, 200}, parentSize = {50, 50};
    FrameSetRect(parent, &parentPos, &parentSize);   // now queued behind its child
    FrameLayoutUpdate();
    // The child's corner is the parent's new origin plus 5. Laid out in queue order, it would have
    // used the parent's old rectangle and ended up in the wrong place.
    ExpectRectF(FrameGetFrameRect(child), {105, 205, 115, 215});
    EXPECT_TRUE(FrameGet(child)->m_state & FRAME_STATE_LAID_OUT);
}

TEST_F(FrameRectTest, FramesOutsideTheClipAreMarkedClippedOut) {
    FrameId parent = Window({100, 100}, {100, 100}, PROC_A, FRAME_STYLE_CLIP);
    FrameId child = Make(parent, PROC_B);
    // The parent is 100 wide, so a child at x 150 lies wholly outside its clip and one at 50 to 70
    // lies inside.
    Vector2 outside = {150, 10}, inside = {50, 10}, size = {20, 20};
    FrameSetRect(child, &outside, &size);
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameGet(child)->m_state & FRAME_STATE_CLIPPED_OUT);
    // Nobody hid the child: being clipped out is enough to make it count as not visible.
    EXPECT_FALSE(FrameIsVisible(child));
    FrameSetPos(child, &inside);
    FrameLayoutUpdate();
    EXPECT_FALSE(FrameGet(child)->m_state & FRAME_STATE_CLIPPED_OUT);
    ExpectRectF(FrameGetClipRect(child), {100, 100, 200, 200});   // the parent's clip passed down
}

TEST_F(FrameRectTest, ViewOffsetScrollsChildrenAndNarrowsTheClipOnce) {
    FrameId parent = Window({100, 100}, {100, 100});
    FrameId child = Make(parent, PROC_B);
    Vector2 pos = {10, 10}, size = {20, 20};
    FrameSetRect(child, &pos, &size);
    FrameLayoutUpdate();
    // Without a view offset the parent passes on the whole screen as its clip.
    ExpectRectF(FrameGetClipRect(parent), {0, 0, 1000, 800});

    Vector2 zero = {0, 0};
    FrameSetViewOffset(parent, &zero);   // even (0, 0) clips the children to the client
    EXPECT_TRUE(FrameGet(parent)->m_state & FRAME_STATE_SCROLLED);
    FrameLayoutUpdate();
    ExpectRectF(FrameGetClipRect(parent), {100, 100, 200, 200});

    Vector2 scrolled = {-4.4f, 25.6f};
    FrameSetViewOffset(parent, &scrolled);
    FrameLayoutUpdate();
    // The offset is rounded to whole pixels, (-4, 26), before it is added: 100 + 10 - 4 = 106 and
    // 100 + 10 + 26 = 136. The child's size stays 20 by 20.
    ExpectRectF(FrameGetFrameRect(child), {106, 136, 126, 156});
    TakeLog();
    FrameSetViewOffset(parent, &scrolled);   // the same rounded offset: nothing queued
    EXPECT_FALSE(FrameCtx().m_layoutQueue.Head());
}

TEST_F(FrameRectTest, HitTestAsksFrameThenClient) {
    uint32_t frameAnswer = 1;
    std::vector<Vector2> points;
    On(PROC_B, FRAME_MSG_FRAME_HIT, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* hit = static_cast<FrameMsgHitTest*>(payload);
        points.push_back({hit->x, hit->y});
        // The result comes in as zero when the point is outside the frame. Overwriting it then
        // would turn a miss into a hit, so the handler changes it only when it is already set.
        if (*hit->result)
            *hit->result = frameAnswer;
        return 0u;
    });
    On(PROC_B, FRAME_MSG_INSETS, [](const FrameMsgHdr*, void*, void* out) {
        *static_cast<RectF*>(out) = {2, 2, 2, 2};
        return 0u;
    });
    FrameId frame = Window({100, 100}, {50, 50}, PROC_B);
    FrameLayoutUpdate();
    Frame* record = FrameGet(frame);
    struct Case {
        Vector2 point;
        uint32_t answer, want;
        std::vector<std::string> log;
    };
    std::string f = " f" + std::to_string(frame);
    // Message 21 asks the frame and 20 the client. Answer 1 goes on to the client, while 7 names
    // another element and ends the test there. A point beside the frame is still sent as 21 but
    // gives 0, and a point off the screen sends nothing.
    for (const Case& c :
         {Case{{120, 120}, 1, 1, {"B 21" + f, "B 20" + f}}, Case{{120, 120}, 7, 7, {"B 21" + f}},
          Case{{90, 120}, 1, 0, {"B 21" + f}}, Case{{1200, 120}, 1, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        frameAnswer = c.answer;
        TakeLog();
        EXPECT_EQ(FrameRectHitTest(record, &c.point), c.want);
        EXPECT_EQ(TakeLog(), c.log);
    }
    EXPECT_FLOAT_EQ(points.front().x, 20);   // relative to the frame rectangle
}

TEST_F(FrameRectTest, SizeChangeReachesTheParentByStyle) {
    FrameId parent = Window({0, 0}, {100, 100});
    FrameId child = Make(parent, PROC_B, 3, FRAME_STYLE_SIZE_LAYOUTS_PARENT);
    Vector2 pos = {0, 0}, size = {10, 10};
    FrameSetRect(child, &pos, &size);
    FrameLayoutUpdate();
    TakeLog();
    // The notification goes out at once, to the child and then to its parent, before any layout
    // pass.
    FrameInvalidateSize(child);
    std::string p = " f" + std::to_string(parent);
    EXPECT_THAT(TakeLog(),
                ElementsAre("B 47 f" + std::to_string(child) + " n4", "A 46" + p + " n4"));
    FrameLayoutUpdate();
    // Only the parent is laid out again: the child's rectangle did not change, so it gets neither
    // 48 nor 51.
    EXPECT_THAT(TakeLayoutLog(), ElementsAre("A 51" + p));
}

TEST_F(FrameRectTest, PixelHelpersAndConversions) {
    // Half a unit per pixel makes the pixel edges fall on multiples of 0.5, so rounding to pixels
    // differs from rounding to whole units.
    FrameRectSetScreen(500, 400, 0.5f);
    FrameLayoutUpdate();
    EXPECT_FLOAT_EQ(FrameGetUnitsPerPixel(), 0.5f);
    EXPECT_FLOAT_EQ(FramePixelCeil(1.2f), 1.5f);
    EXPECT_FLOAT_EQ(FramePixelCeil(1.004f), 1.0f);   // within a hundredth of a pixel: not raised
    Vector2 v = {1.3f, 0.7f};
    // Rounds to the nearest pixel: 1.3 is 2.6 pixels and becomes 3, or 1.5 units; 0.7 is 1.4
    // pixels and becomes 1, or 0.5 units.
    Vector2 rounded = FramePixelRound(&v);
    EXPECT_FLOAT_EQ(rounded.x, 1.5f);
    EXPECT_FLOAT_EQ(rounded.y, 0.5f);
    // Grows the rectangle to whole pixels: the low corner is rounded down and the high corner up.
    ExpectRectF(FramePixelSnapOut({0.2f, 0.6f, 1.2f, 1.6f}), {0, 0.5f, 1.5f, 2});
    // Rounds all four edges up, so 0.2 becomes 0.5 even though 0 is nearer. The same hundredth of
    // a pixel is forgiven, so 1.004 becomes 1 and the rectangle ends with no height.
    ExpectRectF(FramePixelSnapRect({0.2f, 0.6f, 1.2f, 1.004f}), {0.5f, 1, 1.5f, 1});

    FrameId a = Window({10, 20}, {100, 100});
    FrameId b = Window({50, 60}, {100, 100});
    FrameLayoutUpdate();
    Vector2 point = {1, 2};
    // Goes by way of the screen: (1, 2) in a is (11, 22) there, and subtracting b's origin (50,
    // 60) leaves (-39, -38). A destination of 0 stops at the screen coordinates.
    Vector2 inB = FrameConvertPoint(a, &point, b);
    EXPECT_FLOAT_EQ(inB.x, -39);
    EXPECT_FLOAT_EQ(inB.y, -38);
    Vector2 onScreen = FrameConvertPoint(a, &point, 0);
    EXPECT_FLOAT_EQ(onScreen.x, 11);
    Vector2 ndc = {0, 1};
    // Normalized coordinates run from -1 to 1 across the frame, so (0, 1) is the middle of its
    // width and the top of its height.
    Vector2 fromNdc = FrameConvertFromNdc(a, &ndc);
    EXPECT_FLOAT_EQ(fromNdc.x, 50);
    EXPECT_FLOAT_EQ(fromNdc.y, 100);
}

TEST_F(FrameRectTest, MisuseIsAnAssertion) {
    Vector2 v = {0, 0};
    EXPECT_DEATH(FrameSetRect(0, &v, &v), "frameId");
    EXPECT_DEATH(FrameGetPosition(FRAME_ID_ROOT, nullptr), "position");
    // Source and destination must differ, even where the conversion would change nothing.
    EXPECT_DEATH(FrameConvertPoint(FRAME_ID_ROOT, &v, FRAME_ID_ROOT), "srcFrameId != dstFrameId");
}

// The root keeps the rectangle of the screen whatever is set on it. For other frames a negative
// size becomes 1 in either direction, and the position is kept.
TEST_F(FrameRectTest, RootIgnoresPlacementAndNegativeSizesBecomeOne) {
    Vector2 pos = {10, 10}, size = {10, 10};
    FrameSetRect(FRAME_ID_ROOT, &pos, &size);
    FrameLayoutUpdate();
    ExpectRectF(FrameGetFrameRect(FRAME_ID_ROOT), {0, 0, 1000, 800});

    FrameId frame = Window({10, 10}, {10, 10});
    Vector2 negative = {-5, -7};
    FrameSetSize(frame, &negative);
    FrameLayoutUpdate();
    ExpectRect(frame, 10, 10, 1, 1);
}
