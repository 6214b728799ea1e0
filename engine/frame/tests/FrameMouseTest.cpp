/*
 * Drives the mouse entry points with made-up events and checks which frame hears what: hover,
 * presses, releases, wheel, drag and drop, a locked cursor and the extra buttons. A press makes
 * the hit frame the holder, and moves and releases then go to it until its buttons are up,
 * wherever the cursor is. Frames must be in place before an event is sent, which Box and Update
 * see to. Tests clear the log after the set-up, send events and compare the lines that Input picks
 * out; rounds of a loop destroy their frames so that no holder is carried over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/frame/tests/FrameDrawTestSupport.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {
// Windows on the 800 by 600 screen; events are given in pixels.
class FrameMouseTest : public FrameDrawTest {
protected:
    // Events carry positions as fractions of the screen, so (150, 150) becomes (0.1875, 0.25).
    // button is the index that changed, or BUTTONS for a move; buttons is the mask held after the
    // event, so pressing button 2 while 0 is held gives 4 + 1 = 5.
    static EventMouse Evt(float x, float y, uint32_t button, uint32_t buttons) {
        return EventMouse{button, 0, x / 800.0f, y / 600.0f, buttons, 0};
    }
    // Only the mouse's and the keyboard's messages, so the logs read as routing.
    std::vector<std::string> Input() {
        // This empties the log, so a second call returns just what came after the first.
        std::vector<std::string> input;
        for (const std::string& line : TakeLog()) {
            uint32_t msg = uint32_t(std::stoul(line.substr(2)));
            // FRAME_MSG_FOCUS lies inside the key range and is left out by name. Of the
            // notifications, the clicks, n5, are kept.
            if ((msg >= FRAME_MSG_KEY_DOWN && msg <= FRAME_MSG_KEY_UP && msg != FRAME_MSG_FOCUS) ||
                (msg >= FRAME_MSG_MOUSE_DOWN && msg <= FRAME_MSG_DRAG_OVER) ||
                (msg >= FRAME_MSG_MOUSE_MOVE && msg <= FRAME_MSG_MOUSE_WHEEL) ||
                (msg == FRAME_MSG_NOTIFY && line.find("n5") != line.npos))
                input.push_back(line);
        }
        return input;
    }
    FrameId Box(FFrameProc proc, float x, float y, float size = 100, uint32_t styles = 0,
                FrameId parent = 0) {
        // Update runs at once, so that the next event can already hit the frame.
        FrameId id = Window(parent, proc, {x, y}, {size, size}, styles);
        Update();
        return id;
    }
};
}   // namespace

TEST_F(FrameMouseTest, PressedFrameKeepsTheButtonUntilItsRelease) {
    FrameId a = Box(PROC_A, 100, 100);
    Box(PROC_B, 400, 400);
    TakeLog();
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseDown(Evt(150, 150, 0, 1));
    FrameMouseMove(Evt(450, 450, BUTTONS, 1));   // over b, still a's
    FrameMouseDown(Evt(450, 450, 2, 5));         // a second button does not move the focus
    FrameMouseUp(Evt(450, 450, 0, 4));
    FrameMouseUp(Evt(150, 150, 2, 0));
    std::string f = " f" + std::to_string(a);
    // The click notification comes with the press, not the release. Over b the move still goes to
    // a, with v0 because the cursor is outside it. Releasing button 0 there does not free a, since
    // button 2 is still held, so the last release goes to a as well.
    EXPECT_THAT(Input(),
                ElementsAre("A 35" + f + " v1", "A 42" + f + " b5 v1", "A 34" + f + " b0 v1",
                            "A 47" + f + " n5", "A 42" + f + " b5 v0", "A 34" + f + " b2 v1",
                            "A 47" + f + " n5", "A 44" + f + " b0 v0",
                            "A 44" + f + " b2 v0"));   // a takes no right-button hits
    EXPECT_EQ(FrameMouseGetHover(), a);
}

TEST_F(FrameMouseTest, MouseFocusFollowsTheClientAreaWithinOneFrame) {
    FrameId a = Box(PROC_A, 100, 100);
    On(PROC_A, FRAME_MSG_FRAME_HIT, [](const FrameMsgHdr*, void* payload, void*) {
        // y is measured from the frame's bottom edge: 195 on the screen is 95 here. A zero result
        // is left alone, so a miss stays a miss; 2 is a hit outside the client area, which gives
        // the frame no hover.
        auto* hit = static_cast<FrameMsgHitTest*>(payload);
        if (*hit->result && hit->y > 90)
            *hit->result = 2;   // a title bar along the top
        return 0u;
    });
    FrameMouseMove(Evt(150, 195, BUTTONS, 0));
    EXPECT_EQ(FrameMouseGetHover(), 0u);
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    EXPECT_EQ(FrameMouseGetHover(), a);
    FrameMouseMove(Evt(150, 195, BUTTONS, 0));
    EXPECT_EQ(FrameMouseGetHover(), 0u);
    EXPECT_FALSE(FrameIsMouseOver(a));
}

TEST_F(FrameMouseTest, HitTestSkipsFramesWithoutTheFlagsAndStopsBelowModalFrames) {
    struct Case {
        const char* what;
        uint32_t topStyles;
        uint32_t topFlagsClear;
        float x;            // the press, at y 150
        const char* want;   // who gets message 34
    };
    const Case cases[] = {
        {"top frame hit", 0, 0, 150, "B"},
        {"top frame ignores the mouse", 0, 0xffffffffu, 150, "A"},
        {"top frame lacks the left button", 0, FRAME_MOUSE_LEFT, 150, "A"},
        {"below a modal frame, beside it", FRAME_STYLE_MODAL, 0, 280, ""},
        {"plain frame, beside it", 0, 0, 280, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A covers x 100 to 300 and B, above it, 100 to 200, so a press at 150 can hit both and
        // one at 280 just A.
        FrameId a = Window(0, PROC_A, {100, 100}, {200, 100});
        FrameId b = Window(0, PROC_B, {100, 100}, {100, 100}, c.topStyles);
        Update();
        FrameMouseSetFlags(b, 0, c.topFlagsClear);
        TakeLog();
        FrameMouseDown(Evt(c.x, 150, 0, 1));
        FrameMouseUp(Evt(c.x, 150, 0, 0));
        std::vector<std::string> downs;
        for (const std::string& line : Input()) {
            if (line.find(" 34 ") != line.npos)
                downs.push_back(line.substr(0, 1));
        }
        EXPECT_EQ(downs, *c.want ? std::vector<std::string>{c.want} : std::vector<std::string>{});
        FrameDestroy(b);
        FrameDestroy(a);
    }
}

TEST_F(FrameMouseTest, EphemeralFrameClosesOnClicksElsewhereAndOnEscape) {
    // The first four values index xs below, so ESCAPE, which has no position, must stay last.
    enum Where { INSIDE, CHILD, PARENT, ELSEWHERE, ESCAPE };
    struct Case {
        Where where;
        bool kept;
    };
    for (const Case& c : {Case{INSIDE, true}, Case{CHILD, true}, Case{PARENT, true},
                          Case{ELSEWHERE, false}, Case{ESCAPE, false}}) {
        SCOPED_TRACE(int(c.where));
        FrameId parent = Box(PROC_A, 0, 0, 400);
        FrameId menu = Box(PROC_B, 100, 100, 200, FRAME_STYLE_EPHEMERAL, parent);
        Box(PROC_C, 50, 50, 50, 0, menu);   // the child, at (150, 150) on screen
        FrameId other = Box(PROC_A, 500, 100);
        // At y 170, x 280 is in the menu beside its child, 170 in the child and 550 in the
        // unrelated frame. The point (30, 30) is in the parent, outside the menu.
        const float xs[] = {280, 170, 30, 550};
        if (c.where == ESCAPE) {
            FrameKeyDown(KEY_ESCAPE, 0, 0);
            FrameKeyUp(KEY_ESCAPE, 0, 0);
        } else {
            FrameMouseDown(Evt(xs[c.where], c.where == PARENT ? 30 : 170, 0, 1));
            FrameMouseUp(Evt(xs[c.where], c.where == PARENT ? 30 : 170, 0, 0));
        }
        EXPECT_EQ(FrameIsValid(menu), c.kept);
        FrameDestroy(other);
        FrameDestroy(parent);
        // Parks the cursor on empty screen, so that no hover carries over into the next round.
        FrameMouseMove(Evt(700, 500, BUTTONS, 0));
    }
}

TEST_F(FrameMouseTest, DropIsOfferedToTheTargetAndItsAnswerReachesTheSource) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepting target" : "silent target");
        FrameId source = Box(PROC_A, 100, 100);
        FrameId target = Box(PROC_B, 400, 100);
        FrameMouseSetFlags(target, FRAME_MOUSE_DROP, 0);
        // The target answers by writing through result. Left alone it stays 0, and then message 38
        // is not sent.
        On(PROC_B, FRAME_MSG_DRAG_OVER, [accept](const FrameMsgHdr*, void* payload, void*) {
            if (accept)
                *reinterpret_cast<uint32_t*>(static_cast<FrameDragMsg*>(payload)->result) = 7;
            return 0u;
        });
        const char data[] = "item";
        FrameMouseMove(Evt(150, 150, BUTTONS, 0));
        FrameMouseDown(Evt(150, 150, 0, 1));
        FrameMouseDragStart(source, 0, 0, 42, data, sizeof(data));
        TakeLog();
        FrameMouseMove(Evt(450, 150, BUTTONS, 1));
        FrameMouseUp(Evt(450, 150, 0, 0));
        std::string s = " f" + std::to_string(source), t = " f" + std::to_string(target);
        // The move brings 39 v1 as the drag enters, 40 as the offer and 37 to the source; the
        // release makes the offer once more before the outcome is settled. The source hears that
        // outcome in 36 either way, and then its ordinary release, since it has held the button
        // from the press.
        std::vector<std::string> want = {"B 39" + t + " v1", "B 40" + t, "A 37" + s, "B 40" + t};
        if (accept)
            want.push_back("B 38" + t);
        want.push_back("A 36" + s + (accept ? " r7" : " r0"));
        want.push_back("B 39" + t + " v0");
        want.push_back("A 44" + s + " b0 v0");
        EXPECT_EQ(Input(), want);
        FrameDestroy(source);
        FrameDestroy(target);
    }
}

TEST_F(FrameMouseTest, DestroyingTheDragSourceEndsTheDrag) {
    FrameId source = Box(PROC_A, 100, 100);
    FrameId target = Box(PROC_B, 400, 100);
    FrameMouseSetFlags(target, FRAME_MOUSE_DROP, 0);
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    FrameMouseDown(Evt(150, 150, 0, 1));
    const Vector2 size = {10, 10}, grab = {0, 0};
    FrameId drag = FrameDragBegin(0, PROC_C, nullptr, &size, &grab);
    FrameMouseDragStart(source, 0, 0, 1, nullptr, 0);
    FrameMouseMove(Evt(450, 150, BUTTONS, 1));
    TakeLog();
    FrameDestroy(source);
    std::string t = " f" + std::to_string(target);
    // The target is told that the drag has left, while the dying source gets neither the outcome,
    // 36, nor a release, 44.
    EXPECT_THAT(Input(), ElementsAre("B 39" + t + " v0"));
    EXPECT_FALSE(FrameIsValid(drag));
    // No drag and no holder left: the move is a plain hover, the release reaches nobody.
    FrameMouseMove(Evt(460, 150, BUTTONS, 1));
    FrameMouseUp(Evt(460, 150, 0, 0));
    EXPECT_THAT(Input(), ElementsAre("B 35" + t + " v1", "B 42" + t + " b5 v1"));
}

TEST_F(FrameMouseTest, LockedCursorHitsNothingAndMovesGoToTheHolders) {
    FrameId a = Box(PROC_A, 100, 100);
    FrameMouseDown(Evt(150, 150, 0, 1));
    TakeLog();
    const float inf = std::numeric_limits<float>::infinity();
    // No rectangle contains an infinite point, so this press reaches a just because a already
    // holds button 0.
    FrameMouseDown(EventMouse{2, 0, inf, inf, 5, 0});
    FrameMouseLockedMove(EventMouse{BUTTONS, 0, 0.01f, -0.02f, 5, 0});
    FrameMouseUp(EventMouse{2, 0, inf, inf, 1, 0});
    FrameMouseLockedMove(EventMouse{BUTTONS, 0, 0.01f, 0.01f, 0, 0});   // claims no button: dropped
    FrameMouseDown(EventMouse{7, 0, 0.2f, 0.2f, 0x80, 0});              // no such button: dropped
    std::string f = " f" + std::to_string(a);
    // The right press reaches the focus (held left) though nothing is hit; it is released off it.
    EXPECT_THAT(Input(), ElementsAre("A 34" + f + " b2 v1", "A 47" + f + " n5",
                                     "A 43" + f + " b5 v0", "A 44" + f + " b2 v0"));
}

TEST_F(FrameMouseTest, ExtraButtonsAreKeys) {
    FrameId a = Box(PROC_A, 100, 100);
    FrameKeySetFocus(a);
    TakeLog();
    // Buttons 3 and 4 turn into key codes 110 and 111 and go to the key focus, which is why it is
    // set above. No mouse press or release message appears for them.
    FrameMouseDown(Evt(150, 150, 3, 8));
    FrameMouseUp(Evt(150, 150, 3, 0));
    FrameMouseDown(Evt(150, 150, 4, 16));
    FrameMouseUp(Evt(150, 150, 4, 0));
    std::string f = " f" + std::to_string(a);
    EXPECT_THAT(Input(), ElementsAre("A 30" + f + " k110 r0", "A 32" + f + " k110 r0",
                                     "A 30" + f + " k111 r0", "A 32" + f + " k111 r0"));
}

TEST_F(FrameMouseTest, DragFrameFollowsTheCursorAndGoesWithTheDrag) {
    FrameId source = Box(PROC_A, 100, 100);
    FrameMouseMove(Evt(150, 150, BUTTONS, 0));
    const Vector2 size = {40, 20}, grab = {10, 5};
    FrameId drag = FrameDragBegin(0, PROC_C, nullptr, &size, &grab);
    EXPECT_TRUE(FrameCursorIsDragFrame(drag));
    FrameMouseDragStart(source, 0, 0, 1, nullptr, 0);
    FrameMouseMove(Evt(300, 200, BUTTONS, 1));
    Update();
    // The grab point stays under the cursor: the lower corner is 300 - 10 = 290 and 200 - 5 = 195,
    // and the size of 40 by 20 gives the other.
    ExpectRectF(FrameGetFrameRect(drag), {290, 195, 330, 215});
    FrameMouseDragCancel();
    EXPECT_FALSE(FrameIsValid(drag));
    FrameDragEnd();   // none left: nothing happens
}

// Runs inside the death test's child process, without the fixture, so it sets up the property
// context and the frame context itself. The second begin must fail because the first drag frame
// still exists.
static void BeginTwoDragFrames() {
    PropContextSet(PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_SLOTS));
    FrameCtxBegin();
    const Vector2 size = {1, 1}, grab = {0, 0};
    FrameDragBegin(0, PROC_C, nullptr, &size, &grab);
    FrameDragBegin(0, PROC_C, nullptr, &size, &grab);
}

TEST(FrameMouseDeathTest, SecondDragFrameIsAnAssertion) {
    EXPECT_DEATH(BeginTwoDragFrames(), "frameProc && !s_dragFrame");
}

TEST_F(FrameMouseTest, WheelGoesToTheEnabledFrameUnderTheCursorThatTakesIt) {
    struct Case {
        const char* what;
        uint32_t bottomFlags, topFlags;   // set on each frame, on top of the default
        bool topDisabled;
        const char* want;
    };
    // A frame without the wheel flag lets the search go on to the one below, but a disabled frame
    // ends it: in the last case A would take the wheel and still hears nothing.
    const Case cases[] = {
        {"top takes the wheel", FRAME_MOUSE_WHEEL, FRAME_MOUSE_WHEEL, false, "B"},
        {"top does not: the one below", FRAME_MOUSE_WHEEL, 0, false, "A"},
        {"nobody takes it", 0, 0, false, ""},
        {"disabled top frame", FRAME_MOUSE_WHEEL, FRAME_MOUSE_WHEEL, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameId a = Box(PROC_A, 100, 100);
        FrameId b = Box(PROC_B, 100, 100, 100, c.topDisabled ? FRAME_STYLE_DISABLED : 0u);
        FrameMouseSetFlags(a, c.bottomFlags, 0);
        FrameMouseSetFlags(b, c.topFlags, 0);
        TakeLog();
        Wheel({150, 150}, -120);
        std::vector<std::string> want;
        if (*c.want)
            want.push_back(std::string(c.want) + " 45 f" + std::to_string(*c.want == 'A' ? a : b) +
                           " b-120 v1");
        EXPECT_EQ(Input(), want);
        FrameDestroy(b);
        FrameDestroy(a);
    }
}

TEST_F(FrameMouseTest, ClickThroughTheFixtureReachesTheFrameAndItsParent) {
    FrameId parent = Box(PROC_A, 0, 0, 400);
    FrameId button = Box(PROC_B, 100, 100, 50, 0, parent);
    TakeLog();
    Click({120, 120});
    // The press, its click notification (the child's own first, then its parent's) and release.
    std::vector<uint32_t> heard;
    // Click also moves the cursor to the point first, hence the over and move messages. Other
    // messages the frame got are left out of the comparison.
    for (uint32_t msg : TakeMessages(button)) {
        if (msg == FRAME_MSG_MOUSE_OVER || msg == FRAME_MSG_MOUSE_MOVE ||
            msg == FRAME_MSG_MOUSE_DOWN || msg == FRAME_MSG_NOTIFY || msg == FRAME_MSG_MOUSE_UP)
            heard.push_back(msg);
    }
    EXPECT_THAT(heard, ElementsAre(FRAME_MSG_MOUSE_OVER, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_DOWN,
                                   FRAME_MSG_NOTIFY, FRAME_MSG_MOUSE_UP));
    EXPECT_THAT(TakeNotifications(parent), ElementsAre(FRAME_NOTIFY_CLICKED));
}
