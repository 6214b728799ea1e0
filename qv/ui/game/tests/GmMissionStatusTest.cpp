// The mission status area: its entries' clocks, the flashing button of a running-out countdown,
// the score box giving way to the notices, three notices at once, and the wait for the leader.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Prop.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameInt.h"
#include "engine/text/Text.h"
#include "qv/const/ConstTime.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/ui/controls/tests/UiCtlTestFixture.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/party/cli/PartyCli.h"

namespace {

// Broadcast passes these structs by address, so their fields must keep the order and sizes that
// the status area reads.
struct Redirect {
    const char16_t* text;
    uint32_t cancel;
    uint32_t seconds;
};
struct Tournament {
    const char16_t* text;
    uint32_t flags;
    uint32_t extra;
    uint32_t seconds;
};

// Entries are found by code: 1 is the redirect notice or the wait for the leader, 2 the tournament
// notice, 3 the mission clock, and 0 the score box. Child 3 of an entry is its clock, child 0 of
// entry 2 its button.
class GmMissionStatusTest : public UiCtlTest {
protected:
    // The context must be in its slot before the window is created; TearDown destroys the window
    // while the context is still there.
    void SetUp() override {
        UiCtlTest::SetUp();
        m_context = MissionCliContextCreate();
        PropSet(PROP_SLOT_MISSION, m_context);
        m_status = Window(m_parent, MissionStatusProc, {200, 0}, {400, 300});
    }
    void TearDown() override {
        FrameDestroy(m_status);
        PropSet(PROP_SLOT_MISSION, nullptr);
        MissionCliContextDestroy(m_context);
        UiCtlTest::TearDown();
    }
    FrameId Entry(uint32_t code) const { return FrameGetChild(m_status, code); }
    // Returns the coded text, not the readable one, so it is compared with Seconds, which codes
    // the same way. No text gives an empty string.
    std::u16string ClockText(uint32_t code) const {
        TArray<char16_t> coded;
        FrameMsgSend(FrameGetChild(Entry(code), 3), CTLTEXT_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // A button blinks on a timer of its own; it has no other.
    static bool Blinking(FrameId button) {
        return button && FrameGet(button)->m_timers.m_nodes.Head() != nullptr;
    }
    static std::u16string Seconds(uint32_t seconds) { return ConstTimeFormatSeconds(seconds); }
    static std::u16string Literal(const char16_t* text) { return TextEncodeParams(8, 7, text, 0); }

    void* m_context = nullptr;
    FrameId m_status = 0;
};

}   // namespace

TEST_F(GmMissionStatusTest, ACountdownReadsWholeSecondsDownToZeroAndStaysThere) {
    // Kept in a variable because redirect holds only the pointer; the text has to outlive the
    // broadcast that reads it.
    const std::u16string leaving = Literal(u"Leaving");
    Redirect redirect = {leaving.c_str(), 0, 3};
    Broadcast(PARTY_UI_MSG_REDIRECT_NOTICE, &redirect);
    EXPECT_EQ(ClockText(1), Seconds(3));
    // The first pass checks before time moves, and each pass then steps 4 x 250 ms, one second.
    // The second 0 shows that the clock stops there rather than wrapping.
    for (uint32_t expected : {3u, 2u, 1u, 0u, 0u}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(ClockText(1), Seconds(expected));
        for (int i = 0; i < 4; ++i)
            Step(250);
    }
    // An empty text takes the notice away.
    redirect.text = u"";
    Broadcast(PARTY_UI_MSG_REDIRECT_NOTICE, &redirect);
    EXPECT_EQ(Entry(1), 0u);
}

TEST_F(GmMissionStatusTest, ButtonZeroFlashesFromThirtySecondsLeft) {
    const std::u16string next = Literal(u"Next match");
    // 31 seconds is one above the limit, so a single second of steps brings the button to blink.
    Tournament match = {next.c_str(), 0x1, 7, 31};
    Broadcast(UI_MSG_MISSION_TOURN_NOTICE, &match);
    ASSERT_NE(FrameGetChild(Entry(2), 0), 0u);
    EXPECT_FALSE(Blinking(FrameGetChild(Entry(2), 0)));
    // Button 0 blinks once the clock shows 0:30.
    for (int i = 0; i < 4; ++i)
        Step(250);
    EXPECT_EQ(ClockText(2), Seconds(30));
    EXPECT_TRUE(Blinking(FrameGetChild(Entry(2), 0)));
    // A new notice above 30 seconds stops it.
    match.seconds = 45;
    Broadcast(UI_MSG_MISSION_TOURN_NOTICE, &match);
    EXPECT_FALSE(Blinking(FrameGetChild(Entry(2), 0)));
}

TEST_F(GmMissionStatusTest, AllThreeNoticesShowAndTheScoreBoxGivesWayToTwo) {
    const FrameId score = FrameGetChild(m_status, 0);
    MissionClockCreate(Literal(u"Round").c_str(), 0, 0, 3000);
    ASSERT_NE(Entry(3), 0u);
    EXPECT_TRUE(FrameIsShown(score));   // the clock alone leaves it
    const std::u16string leaving = Literal(u"Leaving");
    Redirect redirect = {leaving.c_str(), 1, 0};
    Broadcast(PARTY_UI_MSG_REDIRECT_NOTICE, &redirect);
    EXPECT_FALSE(FrameIsShown(score));
    const std::u16string next = Literal(u"Next match");
    Tournament match = {next.c_str(), 0, 0, 0};
    Broadcast(UI_MSG_MISSION_TOURN_NOTICE, &match);
    // Lays the entries out before their rectangles are read.
    Update();
    // Each shows, none over another.
    const RectF rects[3] = {FrameGetFrameRect(Entry(1)), FrameGetFrameRect(Entry(2)),
                            FrameGetFrameRect(Entry(3))};
    for (int a = 0; a < 3; ++a) {
        // An entry with no height could pass the test for overlap below, so each must have some.
        EXPECT_GT(rects[a].y1 - rects[a].y0, 0);
        for (int b = a + 1; b < 3; ++b) {
            // Two entries are apart when one ends before the other begins on either axis; a shared
            // edge is allowed.
            const bool apart = rects[a].x1 <= rects[b].x0 || rects[b].x1 <= rects[a].x0 ||
                               rects[a].y1 <= rects[b].y0 || rects[b].y1 <= rects[a].y0;
            EXPECT_TRUE(apart) << a << " " << b;
        }
    }
    // A null text removes a notice just as the empty one does. With only the clock left, the score
    // box comes back.
    redirect.text = nullptr;
    Broadcast(PARTY_UI_MSG_REDIRECT_NOTICE, &redirect);
    match.text = nullptr;
    Broadcast(UI_MSG_MISSION_TOURN_NOTICE, &match);
    EXPECT_TRUE(FrameIsShown(score));
    MissionClockRemove();
    EXPECT_EQ(Entry(3), 0u);
}

TEST_F(GmMissionStatusTest, AMemberWaitsForTheLeaderWhileTheEntryRequestLasts) {
    uint32_t active = 1;
    Broadcast(PARTY_UI_MSG_ENTER_WAIT, &active);
    ASSERT_NE(Entry(1), 0u);   // the party's leader is not known here: the name reads unknown
    EXPECT_EQ(FrameGetChild(Entry(1), 3), 0u);   // no clock
    active = 0;
    // The same message with 0 ends the wait, and entry 1 goes with it.
    Broadcast(PARTY_UI_MSG_ENTER_WAIT, &active);
    EXPECT_EQ(Entry(1), 0u);
}
