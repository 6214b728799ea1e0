// The agent stand-in as its users rely on it: owners hear of their agents only after the
// operation that raised the notification, and timers fire in due order on the wrapping clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/agent/tests/AgentDouble.h"
#include "platform/stub/Stub.h"

namespace {

std::vector<std::string> s_heard;

// Logs its name and the time at each firing. With m_again set it queues itself once more, 10 ms
// on; otherwise it unlinks itself.
struct CTimer : AgentTimer {
    explicit CTimer(std::string name) : m_name(std::move(name)) {}
    void Fire() override {
        s_heard.push_back(m_name + "@" + std::to_string(AgentGetTime()));
        if (m_again) {
            m_again = false;
            AgentTimerSchedule(this, AgentGetTime() + 10);
        } else {
            AgentTimerUnschedule(this);
        }
    }
    std::string m_name;
    bool m_again = false;
};

void Notify(const AgentNotifyRecord* record) {
    s_heard.push_back(
        "kind" + std::to_string(record->kind) + " agent" + std::to_string(record->agent) +
        " owner" + std::to_string(record->ownerValue) + " param" + std::to_string(record->param));
    // A move raised inside a callback is heard after this one returns.
    if (record->kind == AGENT_NOTIFY_CREATED)
        AgentStop(record->agent, 77);
}

// Passes classArg on as the owner value, so a test can recognise it in the log. The radii stay
// untouched at zero, as AgentDoubleCreate requires.
void Factory(uint32_t agent, uint32_t classArg, uint32_t, AgentNotifyFunc* func, uintptr_t* owner,
             float*, uint32_t*) {
    *func = Notify;
    *owner = classArg;
}

class AgentStubTest : public testing::Test {
protected:
    void SetUp() override {
        AgentDoubleReset();
        s_heard.clear();
        AgentDefRegister(1, Factory);
    }
    void TearDown() override {
        // Agents, timers and recorded calls are shared between tests, so they are dropped here.
        AgentDoubleReset();
        (void)StubTakeCalls();
    }
};

TEST_F(AgentStubTest, OwnersHearCreationMovesAndRemovalInOrder) {
    const float facing[2] = {0, 1};
    AgentDoubleCreate(4, 1, 900, 0x55, AgentPoint{1, 2, 0, 0}, facing);
    AgentDoubleNotify(AGENT_NOTIFY_MOVE_ARRIVED, 4, 3);
    uint32_t def = 0;
    uintptr_t owner = 0;
    EXPECT_EQ(AgentGetDefInfo(4, &def, &owner), 1u);
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(owner, 900u);
    EXPECT_EQ(AgentGetTeamToken(4), 0x55u);
    AgentDoubleRemove(4);
    // The stop made inside the creation callback appears as kind4 with param 77, after the
    // creation and ahead of the arrival that the test raised later.
    EXPECT_EQ(s_heard, (std::vector<std::string>{
                           "kind0 agent4 owner900 param0", "kind4 agent4 owner900 param77",
                           "kind5 agent4 owner900 param3", "kind1 agent4 owner900 param0"}));
    EXPECT_EQ(AgentIsValid(4), 0u);
    EXPECT_EQ(AgentGetDefInfo(4, &def, &owner), 0u);
    // A failed lookup also clears the owner, which held 900 before.
    EXPECT_EQ(owner, 0u);
}

TEST_F(AgentStubTest, MovesGiveVelocityTowardTheTargetAndStopsTakeIt) {
    const float facing[2] = {1, 0};
    AgentDoubleCreate(4, 1, 0, 0, AgentPoint{0, 0, 0, 0}, facing);
    (void)StubTakeCalls();
    AgentMoveTo(4, AgentPoint{0, 10, 0, 0}, 0.5f, 1, 9);
    float velocity[2];
    AgentGetVelocity(velocity, 4);
    // The target lies straight along y, so the direction is (0, 1), and speed 0.5 gives (0, 0.5).
    EXPECT_FLOAT_EQ(velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(velocity[1], 0.5f);
    AgentStop(4, 0);
    AgentGetVelocity(velocity, 4);
    EXPECT_EQ(velocity[1], 0.0f);
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{"AgentMoveTo(4,0.00,10.00,0,0.500,1,9)",
                                                         "AgentStop(4,0)"}));
    AgentDoubleRemove(4);
}

TEST_F(AgentStubTest, TimersFireInDueOrderAcrossTheClockWrap) {
    // Starts 16 ms before the clock wraps, so the due times fall on both sides of zero.
    AgentDoubleSetTime(0xFFFFFFF0u);
    CTimer late("late"), early("early"), gone("gone");
    early.m_again = true;
    AgentTimerSchedule(&late, 0x20);
    AgentTimerSchedule(&early, 0xFFFFFFFAu);
    AgentTimerSchedule(&gone, 5);
    AgentTimerUnschedule(&gone);
    AgentDoubleAdvance(0x20);   // up to 0x10
    // The first firing is at 0xFFFFFFFA, or 4294967290; 10 ms later the clock has wrapped to 4.
    // The timer due at 5 was unscheduled, and the one due at 0x20 lies beyond 0x10.
    EXPECT_EQ(s_heard, (std::vector<std::string>{"early@4294967290", "early@4"}));
    uint32_t due = 0;
    ASSERT_TRUE(AgentDoubleNextDue(&due));
    EXPECT_EQ(due, 0x20u);
    AgentDoubleAdvance(0x10);
    EXPECT_EQ(s_heard.back(), "late@32");
    EXPECT_FALSE(late.IsLinked());
}

}   // namespace
