// The reconnect dialog's answers and countdown, and the seconds timer that drives countdowns.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Array.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/ui/pregame/UiReconnect.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"

namespace {

// Builds the expected text in coded form, the same form the timer code and the text control
// return, so no translated string is needed. The minutes go with 7, the seconds with 8, and 0
// closes the list.
std::u16string MinSec(const char16_t* minutes, const char16_t* seconds) {
    return TextEncodeParams(UI_TIMER_TEXT_MIN_SEC, 7, minutes, 8, seconds, 0);
}

TEST(UiSecondsTimer, AdvanceReportsAChangeOfTheWholeSecond) {
    struct Case {
        float start, step;
        uint32_t changed;
        int32_t seconds;
    };
    // The whole second is the floor, also below zero: -3 plus 0.5 is -2.5, which still counts as
    // -3, so nothing changed. From -2.5 the same step reaches -2 and is reported. A step across
    // several seconds, as from -3 to 2, is still one change.
    for (const Case& c :
         {Case{-3.0f, 0.5f, 0, -3}, Case{-2.5f, 0.5f, 1, -2}, Case{-0.25f, 0.25f, 1, 0},
          Case{-3.0f, 5.0f, 1, 2}, Case{1.9f, 0.05f, 0, 1}, Case{0.0f, 0.0f, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.step);
        UiSecondsTimer timer = c.start;
        // Starts at 7, so the rows that expect 0 show that the flag is written in that case too.
        uint32_t changed = 7;
        UiTimerAdvance(&timer, c.step, &changed);
        EXPECT_EQ(changed, c.changed);
        EXPECT_FLOAT_EQ(timer, c.start + c.step);
        EXPECT_EQ(UiTimerGetSeconds(&timer), c.seconds);
    }
    UiSecondsTimer timer = 12.75f;
    // Setting replaces the whole value, so the fraction .75 does not survive.
    UiTimerSetSeconds(&timer, -3);
    EXPECT_FLOAT_EQ(timer, -3.0f);
}

TEST(UiSecondsTimer, FormatShowsMinutesAndSecondsOfTheFlooredMagnitude) {
    struct Case {
        float seconds;
        const char16_t* minutes;
        const char16_t* secs;
    };
    // The value is floored first and its sign dropped afterwards: -75.5 becomes -76 and shows as
    // 01 and 16, and -0.5 shows one second. Minutes do not roll over into hours, so 6000 gives 100
    // and 00.
    for (const Case& c :
         {Case{-75.5f, u"01", u"16"}, Case{3599.9f, u"59", u"59"}, Case{-3.0f, u"00", u"03"},
          Case{-0.5f, u"00", u"01"}, Case{0.0f, u"00", u"00"}, Case{6000.0f, u"100", u"00"}}) {
        SCOPED_TRACE(testing::Message() << c.seconds);
        const UiSecondsTimer timer = c.seconds;
        EXPECT_EQ(std::u16string(UiTimerFormatMinSec(&timer)), MinSec(c.minutes, c.secs));
    }
}

class UiReconnectTest : public UiCtlTest {
protected:
    FrameId Open(uint32_t countdown) {
        UiReconnectParams params = {countdown, TextEncode(47343)};
        m_dialog = FrameCreate(m_parent, FRAME_STYLE_POPUP, 9, UiReconnectProc, &params, nullptr);
        // Discards what the parent was told during creation, so that the tests see only the
        // answers.
        TakeNotifications(m_parent);
        return m_dialog;
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    void Press(uint32_t code) { FrameMsgNotify(Child(code), FRAME_NOTIFY_EX, 0, 0); }
    static void TickSeconds(float seconds) {
        // Passes time by broadcasting one tick of the given length, so no test has to wait for a
        // real clock.
        FrameMsgTick tick = {seconds, seconds};
        Broadcast(FRAME_MSG_TICK, &tick);
    }
    std::u16string TimerText() const {
        TArray<char16_t> coded;
        FrameMsgSend(Child(UI_RECONNECT_CHILD_TIMER), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        // The return type makes a string of its own from the pointer before the local array is
        // freed.
        return coded.Ptr();
    }

    FrameId m_dialog = 0;
};

TEST_F(UiReconnectTest, WithoutCountdownYesIsReadyAndAnswersReachTheParent) {
    Open(0);
    EXPECT_TRUE(FrameTestStyles(m_dialog, FRAME_STYLE_MODAL));
    for (uint32_t code : {UI_RECONNECT_CHILD_ICON, UI_RECONNECT_CHILD_MESSAGE,
                          UI_RECONNECT_CHILD_YES, UI_RECONNECT_CHILD_NO})
        EXPECT_NE(Child(code), 0u) << code;
    EXPECT_EQ(Child(UI_RECONNECT_CHILD_TIMER), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_RECONNECT_CHILD_YES)));

    Press(UI_RECONNECT_CHILD_YES);
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{UI_RECONNECT_NOTIFY_YES});
    // The parent did not close the dialog after the first answer, so the same dialog can still
    // give the other one.
    Press(UI_RECONNECT_CHILD_NO);
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{UI_RECONNECT_NOTIFY_NO});
    TickSeconds(10);   // nothing counts without a countdown
    EXPECT_TRUE(FrameIsEnabled(Child(UI_RECONNECT_CHILD_YES)));
}

TEST_F(UiReconnectTest, CountdownShowsEachSecondThenEnablesYes) {
    Open(1);
    const FrameId yes = Child(UI_RECONNECT_CHILD_YES);
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_EQ(TimerText(), MinSec(u"00", u"03"));

    // No answers while "Yes" waits, at once.
    Press(UI_RECONNECT_CHILD_NO);
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{UI_RECONNECT_NOTIFY_NO});

    // The dialog's three seconds behave like a timer running from -3 up to 0. Half a second gives
    // -2.5, which floors to -3 and still shows 03, and the next half reaches -2 and shows 02.
    TickSeconds(0.5f);
    EXPECT_EQ(TimerText(), MinSec(u"00", u"03"));
    TickSeconds(0.5f);
    EXPECT_EQ(TimerText(), MinSec(u"00", u"02"));
    TickSeconds(1.0f);
    EXPECT_EQ(TimerText(), MinSec(u"00", u"01"));
    EXPECT_FALSE(FrameIsEnabled(yes));
    // The third full second reaches zero. The timer text is removed rather than left at 00, and
    // only now is Yes enabled.
    TickSeconds(1.0f);
    EXPECT_EQ(Child(UI_RECONNECT_CHILD_TIMER), 0u);
    EXPECT_TRUE(FrameIsEnabled(yes));
}

TEST_F(UiReconnectTest, OneLongTickEndsTheCountdownAtOnce) {
    Open(1);
    // Five seconds overshoot the three of the countdown. The end must be recognised by passing
    // zero and not by landing on it.
    TickSeconds(5.0f);
    EXPECT_EQ(Child(UI_RECONNECT_CHILD_TIMER), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(UI_RECONNECT_CHILD_YES)));
    Press(UI_RECONNECT_CHILD_YES);
    EXPECT_EQ(TakeNotifications(m_parent), std::vector<uint32_t>{UI_RECONNECT_NOTIFY_YES});
}

TEST_F(UiReconnectTest, ParentClosesTheDialogWhenItHandlesTheAnswer) {
    // Destroys the dialog from within its own notification. The dialog must therefore not rely on
    // its frame still existing once it has sent an answer.
    On(PROC_A, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr*, void* payload, void*) {
        const auto* notify = static_cast<const FrameNotify*>(payload);
        if (notify->notifyId == UI_RECONNECT_NOTIFY_YES ||
            notify->notifyId == UI_RECONNECT_NOTIFY_NO)
            FrameDestroy(notify->childId);
        return 0u;
    });
    for (uint32_t button : {UI_RECONNECT_CHILD_YES, UI_RECONNECT_CHILD_NO}) {
        Open(1);
        // Runs the countdown out first, so that Yes is enabled and both buttons are tried in the
        // same state.
        TickSeconds(3.0f);
        Press(button);
        EXPECT_FALSE(FrameIsValid(m_dialog)) << button;
        // One more tick after the destruction checks that nothing of the closed dialog still
        // reacts to the clock.
        TickSeconds(1.0f);
    }
}

TEST_F(UiReconnectTest, RefusesToOpenWithoutParameters) {
    // The parameters are required because they carry the message and the countdown choice. The
    // check runs in a child process and expects the failed condition in its error output.
    EXPECT_DEATH(FrameCreate(m_parent, FRAME_STYLE_POPUP, 9, UiReconnectProc, nullptr, nullptr),
                 "msg.createParam");
}

}   // namespace
