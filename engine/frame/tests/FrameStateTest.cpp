/*
 * Checks the switches a frame carries: shown, enabled, its state bits, its user data, and the
 * question round that comes before closing. Handlers set with On supply the replies, and the log
 * shows which messages went out and in what order. Several tests run a table of cases against
 * frames or counters that persist from case to case, so there the order of the cases is part of
 * the test.
 */
#include "engine/frame/FrameInt.h"
#include "engine/frame/tests/FrameTestSupport.h"

using testing::ElementsAre;

TEST_F(FrameTest, ShowAndEnableSendTheirMessageOnlyOnAChange) {
    // The replies 9 and 8 can't be mistaken for a state of 0 or 1, so a result shows whether it
    // came from the handler or from the unchanged state.
    On(PROC_A, FRAME_MSG_SHOW, [](const FrameMsgHdr*, void*, void*) { return 9u; });
    On(PROC_A, FRAME_MSG_ENABLE, [](const FrameMsgHdr*, void*, void*) { return 8u; });
    FrameId window = Make(0, PROC_A);
    FrameId child = Make(window, PROC_B);
    TakeLog();
    struct Case {
        uint32_t (*op)(FrameId, uint32_t);
        uint32_t request;
        uint32_t result;
        const char* message;   // null: none sent
    };
    // Each case starts from the state the last one left. A request that changes nothing returns
    // the current state as 0 or 1 and sends nothing: enabling with 5 while enabled gives 1. A
    // change returns the handler's reply, and the message carries the request as given, so showing
    // with 2 logs v2. The f2 holds because window is the first frame made in a fresh context.
    for (const Case& t :
         {Case{FrameShow, 1, 1, nullptr}, Case{FrameShow, 0, 9, "A 50 f2 v0"},
          Case{FrameShow, 0, 0, nullptr}, Case{FrameShow, 2, 9, "A 50 f2 v2"},
          Case{FrameEnable, 5, 1, nullptr}, Case{FrameEnable, 0, 8, "A 12 f2 v0"},
          Case{FrameEnable, 0, 0, nullptr}, Case{FrameEnable, 1, 8, "A 12 f2 v1"}}) {
        SCOPED_TRACE(testing::Message() << (t.op == FrameShow ? "show " : "enable ") << t.request);
        EXPECT_EQ(t.op(window, t.request), t.result);
        std::vector<std::string> log = TakeLog();
        if (t.message)
            EXPECT_THAT(log, ElementsAre(t.message));
        else
            EXPECT_TRUE(log.empty());
    }

    // Hiding the window hides its child from view but leaves the child's own flag alone.
    FrameShow(window, 0);
    // FrameIsShown reads the frame's own flag, while FrameIsVisible also depends on the frames
    // above.
    EXPECT_FALSE(FrameIsShown(window));
    EXPECT_TRUE(FrameIsShown(child));
    EXPECT_FALSE(FrameIsVisible(child));
    FrameShow(window, 1);
    EXPECT_TRUE(FrameIsVisible(child));
}

TEST_F(FrameTest, HiddenAtCreationShowsOnRequest) {
    FrameId frame = Make(0, PROC_A, 0, FRAME_STYLE_HIDDEN);
    EXPECT_FALSE(FrameIsShown(frame));
    TakeLog();
    FrameShow(frame, 1);
    EXPECT_TRUE(FrameIsShown(frame));
    EXPECT_THAT(TakeLog(), ElementsAre("A 50 f2 v1"));
}

// The frame itself may refuse (message 7), then its parent (notification 1 through p2).
TEST_F(FrameTest, CloseAsksTheFrameThenItsParentBeforeDestroying) {
    FrameId parent = Make(0, PROC_A);
    // The handlers capture these by reference, so each case can set new answers without
    // registering again.
    uint32_t frameRefuses = 0, parentRefuses = 0;
    On(PROC_B, FRAME_MSG_CLOSE_QUERY, [&](const FrameMsgHdr*, void*, void* out) {
        *static_cast<uint32_t*>(out) = frameRefuses;
        return 0u;
    });
    // The answer goes back through the address in p2, not through the return value. Other
    // notifications, such as n3 on destruction, arrive here too, so the id is checked before p2 is
    // written.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr*, void* payload, void*) {
        auto* notify = static_cast<FrameNotify*>(payload);
        if (notify->notifyId == FRAME_NOTIFY_CLOSE_QUERY)
            *reinterpret_cast<uint32_t*>(notify->p2) = parentRefuses;
        return 0u;
    });
    struct Case {
        uint32_t frameRefuses, parentRefuses;
        bool alive;
        std::vector<std::string> log;
    };
    // A refusal ends the round at once: when the frame refuses, the log stops at "B 7" and the
    // parent is never asked. Only when both agree do n3 and message 11 follow.
    for (const Case& t :
         {Case{1, 0, true, {"B 7"}}, Case{0, 1, true, {"B 7", "B 47 n1", "A 46 n1"}},
          Case{0, 0, false, {"B 7", "B 47 n1", "A 46 n1", "B 47 n3", "A 46 n3", "B 11"}}}) {
        SCOPED_TRACE(testing::Message() << t.frameRefuses << t.parentRefuses);
        FrameId frame = Make(parent, PROC_B);
        frameRefuses = t.frameRefuses;
        parentRefuses = t.parentRefuses;
        TakeLog();
        FrameClose(frame);
        EXPECT_EQ(FrameIsValid(frame), t.alive);
        std::vector<std::string> log = TakeLog();
        // Cuts the frame part out, so "B 47 f5 n1" becomes "B 47 n1". With nothing after the id
        // the second search finds no space and the cut runs to the end of the line. Each line must
        // have a frame part, or erase throws.
        for (std::string& line : log)   // frame ids vary per case
            line.erase(line.find(" f"), line.find(' ', line.find(" f") + 1) - line.find(" f"));
        EXPECT_EQ(log, t.log);
        // A refused close leaves the frame under parent. The messages of this cleanup are dropped
        // by the next case's TakeLog.
        if (t.alive)
            FrameDestroy(frame);
    }
}

// Hides are counted and the result is the state after the call: two hides need two shows, so the
// first show still returns false.
TEST_F(FrameTest, TheInterfaceStaysHiddenUntilEveryHideIsPaired) {
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_FALSE(FrameShowUi(0));
    EXPECT_FALSE(FrameShowUi(0));
    EXPECT_FALSE(FrameShowUi(1));
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_TRUE(FrameShowUi(1));
}

// The upward walk stops after a popup or overlay, but a frame's own disabled bit always counts.
TEST_F(FrameTest, EnabledWithParentsStopsAtPopups) {
    FrameId window = Make(0, PROC_A, 0, FRAME_STYLE_DISABLED);
    FrameId control = Make(window, PROC_A);
    FrameId popup = Make(window, PROC_P, 0, FRAME_STYLE_POPUP);
    FrameId inPopup = Make(popup, PROC_A);
    FrameId disabledPopup = Make(0, PROC_P, 0, FRAME_STYLE_POPUP | FRAME_STYLE_DISABLED);
    struct Case {
        FrameId frame;
        bool want;
    };
    // control is false because the walk reaches the disabled window. inPopup has the same window
    // above it, but its walk ends at popup, so it is true.
    for (const Case& t : {Case{control, false}, Case{inPopup, true}, Case{popup, true},
                          Case{disabledPopup, false}, Case{FRAME_ID_ROOT, true}}) {
        SCOPED_TRACE(t.frame);
        EXPECT_EQ(FrameIsEnabledWithParents(t.frame), t.want);
    }
    EXPECT_TRUE(FrameIsEnabled(control));
}

TEST_F(FrameTest, StateSwitchesAndUserData) {
    FrameId frame = Make(0, PROC_A, 0, FRAME_STYLE_CLIP);
    EXPECT_EQ(FrameGetUserData(frame), 0u);
    FrameSetUserData(frame, uintptr_t(&frame));   // wide enough for an address
    EXPECT_EQ(FrameGetUserData(frame), uintptr_t(&frame));
    // The result holds just the asked-for bits that are set, so the missing popup style drops out.
    EXPECT_EQ(FrameTestStyles(frame, FRAME_STYLE_CLIP | FRAME_STYLE_POPUP), FRAME_STYLE_CLIP);
    Frame* record = FrameGet(frame);
    EXPECT_EQ(record->m_state, FRAME_STATE_UI_ELEMENT | FRAME_STATE_BORN | FRAME_STATE_CREATED);
    FrameSetUiElement(frame, 0);
    FrameSetDrawNotify(frame, 0);
    FrameSetCustomOpacity(frame, 1);
    // Turning draw notification off sets a bit, while turning the UI element switch off clears
    // one. Comparing the whole word also proves that no other bit changed.
    EXPECT_EQ(record->m_state, FRAME_STATE_BORN | FRAME_STATE_CREATED | FRAME_STATE_NO_DRAW_NOTIFY |
                                   FRAME_STATE_CUSTOM_OPACITY);
    EXPECT_FALSE(FrameIsDestroying(frame));
    EXPECT_FALSE(FrameIsFocused(frame));
    EXPECT_FALSE(FrameIsMouseOver(frame));
}
