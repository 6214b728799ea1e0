// The agent module driven as the game server drives it: native records of the server's
// messages, frame steps through AgentUpdate, and what the owners hear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/agent/AgentInt.h"
#include "engine/agent/AgentRecords.h"

namespace {

// Drives the agent module from outside through message records and frame steps, then compares
// agent state, clocks, sent commands and owner notifications with values worked out by hand. Each
// agent is looked at in two copies, one in WORLD_SYNC that time messages move and one in
// WORLD_CLIENT that AgentUpdate moves. Notify and Send append what they receive to file-level
// lists, which the fixture clears before each test. The clock starts at 1000 in every test, so the
// expected times are 1000 plus a duration. The module's context is global, so the fixture also
// puts back what a test changed.
struct CHeard {
    uint32_t kind, agent, other, param;
    bool operator==(const CHeard&) const = default;
};
std::vector<CHeard> s_heard;
uint32_t s_factoryCalls;
std::vector<uint32_t> s_sent;
// A plain function pointer, so a test can set only a lambda without captures; whatever such a hook
// writes must be static.
void (*s_onNotify)(const AgentNotifyRecord*);

// The record is stored before the hook runs, so a hook that calls back into the agents and raises
// further notifications leaves the list in the order of arrival.
void Notify(const AgentNotifyRecord* record) {
    s_heard.push_back({record->kind, record->agent, record->otherAgent, record->param});
    if (s_onNotify)
        s_onNotify(record);
}

// Hands back Notify as the callback and the class argument as the owner word. The last two outputs
// stay as the caller set them. The call count lets a test show that a refused creation never got
// this far.
void Factory(uint32_t, uint32_t classArg, uint32_t, AgentNotifyFunc* func, uintptr_t* owner, float*,
             uint32_t*) {
    ++s_factoryCalls;
    *func = Notify;
    *owner = classArg;
}

// ASSERT_EQ returns from this function when it fails, so a record of the wrong size is reported
// and not read.
void Send(MsgConn*, uint32_t bytes, const void* record) {
    ASSERT_EQ(bytes, 4u);
    s_sent.push_back(*static_cast<const uint32_t*>(record));
}

uint32_t ClientTime() {
    return AgentCtx().world[WORLD_CLIENT].timerQueue.GetTime();
}

Agent* Server(uint32_t agent) {
    return AgentFind(WORLD_SYNC, agent);
}

Agent* Client(uint32_t agent) {
    return AgentFind(WORLD_CLIENT, agent);
}

class AgentTest : public testing::Test {
protected:
    // Only definitions 1 and 2 get a factory; the refusal test relies on 3 having none. The lists
    // and the hook are cleared after the reset, so nothing raised while old agents go away counts
    // for the new test. The connection only has to be a non-null pointer, since Send ignores it.
    void SetUp() override {
        AgentDefRegister(1, Factory);
        AgentDefRegister(2, Factory);
        AgentSetWorldDims({0, 0, 4096, 4096});
        AgentTestReset(1000);
        AgentSetSendProc(Send);
        AgentSetConnection(reinterpret_cast<MsgConn*>(this));
        s_heard.clear();
        s_sent.clear();
        s_factoryCalls = 0;
        s_onNotify = nullptr;
    }
    // The hook goes first, because the reset may remove agents and would otherwise run the
    // finished test's lambda. The time difference and the lag live in the global context and are
    // set back by hand.
    void TearDown() override {
        s_onNotify = nullptr;
        AgentTestReset(0);
        AgentSetConnection(nullptr);
        AgentSetSendProc(nullptr);
        AgentCtx().timeDifference = 0;
        AgentCtx().lag = 0;
    }
    // Server time messages and frame steps of stepMs, for ms in all.
    static void Run(uint32_t ms, uint32_t stepMs = 16) {
        // The time message comes before the frame step, so the server copy is at the new time when
        // the client follows. The total is rounded up to whole steps: Run(400) makes 25 steps of
        // 16, while 10 ms would still make one full step.
        for (uint32_t done = 0; done < ms; done += stepMs) {
            AgentTestSend(AgentRecTime(stepMs));
            AgentUpdate(int32_t(stepMs));
        }
    }
    static std::vector<CHeard> Heard(uint32_t kind) {
        std::vector<CHeard> out;
        for (const CHeard& heard : s_heard) {
            if (heard.kind == kind)
                out.push_back(heard);
        }
        return out;
    }
};

// Follows one agent from creation to removal. Both copies arrive in the end, yet the owner must
// hear of a single arrival.
TEST_F(AgentTest, CreateMoveArriveAndRemoveReachBothCopiesAndTheOwner) {
    AgentMsgCreate create = AgentRecCreate(7, 1, 0, 0);
    create.moveSpeed = 0.5f;
    AgentTestSend(create);
    EXPECT_EQ(s_factoryCalls, 1u);
    EXPECT_EQ(s_heard, (std::vector<CHeard>{{AGENT_NOTIFY_CREATED, 7, 0, 0}}));
    EXPECT_EQ(AgentIsValid(7), 1u);

    AgentTestSend(AgentRecMove(7, 100, 0));
    EXPECT_EQ(Server(7)->m_timeStopMovement, 2000u);   // 100 units at 200 x 0.5 per second
    EXPECT_EQ(Client(7)->m_timeStopMovement, 0u);      // the client copy follows by the tracker
    // One-millisecond steps bring the server clock to 1999, the last instant at which the agent
    // still walks; the next step reaches the stop time of 2000.
    Run(999, 1);
    EXPECT_TRUE(Server(7)->IsMoving());
    Run(1, 1);
    EXPECT_FALSE(Server(7)->IsMoving());
    EXPECT_EQ(Server(7)->m_point.x, 100.0f);
    // Gives the client copy time to finish the walk, since AgentGetPosition is expected to give
    // the end point exactly.
    Run(400);
    AgentPoint at;
    AgentGetPosition(&at, 7);
    EXPECT_EQ(at.x, 100.0f);
    EXPECT_EQ(Heard(AGENT_NOTIFY_MOVE_ARRIVED).size(), 1u);

    // The removal is seen at once; the copies go once the owner has heard of it.
    static bool s_validInCallback, s_registeredInCallback;
    // Starting from true makes the first check below prove that the callback ran: only the
    // callback can turn s_validInCallback false.
    s_validInCallback = s_registeredInCallback = true;
    s_onNotify = [](const AgentNotifyRecord* record) {
        if (record->kind != AGENT_NOTIFY_REMOVED)
            return;
        uint32_t def;
        uintptr_t owner;
        s_validInCallback = AgentIsValid(7) != 0;
        s_registeredInCallback = AgentGetDefInfo(7, &def, &owner) != 0;
    };
    AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, 7));
    EXPECT_FALSE(s_validInCallback);
    EXPECT_TRUE(s_registeredInCallback);
    EXPECT_EQ(Server(7), nullptr);
    EXPECT_EQ(Client(7), nullptr);
    EXPECT_EQ(Heard(AGENT_NOTIFY_REMOVED).size(), 1u);
}

// A long walk outlives its history entry, which is then recorded again mid-walk.
TEST_F(AgentTest, ClientCopyKeepsFollowingALongSegment) {
    // The speed of 100 per second makes the 1000 units last 10 s, so the agent is still walking
    // when the 8 s loop ends.
    AgentMsgCreate create = AgentRecCreate(7, 1, 0, 0);
    create.maxSpeed = 100;
    AgentTestSend(create);
    AgentTestSend(AgentRecMove(7, 1000, 0));   // 10 s
    float worst = 0;
    for (uint32_t ms = 0; ms < 8000; ms += 16) {
        // Server time comes in lumps of 96 ms, one for every six frames of 16 ms, so the server
        // clock moves in jumps while the client clock has to run evenly.
        if (ms % 96 == 0)
            AgentTestSend(AgentRecTime(96));
        AgentUpdate(16);
        AgentPoint at;
        AgentGetPosition(&at, 7);
        // 100 units per second is 0.1 per millisecond since the start at 1000. The client's own
        // clock is used, because the position is the one at client time: at 3000 the agent should
        // be near x 200.
        const float expected = 0.1f * float(AgentTestClientTime() - 1000);
        // The first second is left out of the measurement, as the client copy needs some time to
        // pick up the walk.
        if (ms >= 1000)
            worst = std::max(worst, std::fabs(at.x - expected));
    }
    EXPECT_LE(worst, 25.0f);
}

// A client copy pushed off its server copy's walk: placed back beyond 25 units, sent on from
// where it is within them.
TEST_F(AgentTest, ClientCopyFarFromTheHistoryIsPlacedAndANearOneWalksOn) {
    AgentMsgCreate create = AgentRecCreate(7, 1, 0, 0);
    create.maxSpeed = 100;
    AgentTestSend(create);
    AgentTestSend(AgentRecMove(7, 1000, 0));
    Run(480);
    // The two offsets lie on either side of the 25 unit limit. The walk runs along y 0, so the
    // sideways push alone is the distance from the path.
    for (float off : {30.0f, 20.0f}) {
        SCOPED_TRACE(off);
        Agent* client = Client(7);
        AgentPoint pushed = client->Position(ClientTime());
        pushed.y += off;
        client->Place(pushed);   // stands there
        Run(16);
        AgentPoint at;
        float velocity[2];
        AgentGetPosition(&at, 7);
        AgentGetVelocity(velocity, 7);
        // At 30 the copy is put back on the line, y 0. At 20 it keeps its place and heads for the
        // target from there; one 16 ms step covers 1.6 units and brings y down by only about 0.03,
        // well inside the tolerance.
        EXPECT_NEAR(at.y, off > 25 ? 0.0f : off, 0.5f);
        EXPECT_GT(velocity[0], 99.0f);   // walking on toward the server copy's target
    }
}

// An owner that moves its agent whenever it stops never hears of a stop raised before the
// agent's removal began.
TEST_F(AgentTest, NotificationsOfAnAgentBeingRemovedAreDropped) {
    // The hook would answer a delivered stop with a new move order for an agent that is already on
    // its way out.
    s_onNotify = [](const AgentNotifyRecord* record) {
        if (record->kind == AGENT_NOTIFY_MOVE_BLOCKED)
            AgentMoveTo(record->agent, AgentPoint{500, 500, 0, 0}, 1, 1, 0);
    };
    AgentTestSend(AgentRecCreate(7, 1, 0, 0));
    AgentMoveTo(7, AgentPoint{100, 0, 0, 0}, 1, 1, 0);
    AgentStop(7, 5);   // raised, not yet delivered
    // The removal begins while the stop still waits. The update of 0 ms then delivers what is left
    // without moving the clock, and only the removal may come through.
    AgentClearAll(0);
    AgentUpdate(0);
    EXPECT_EQ(Heard(AGENT_NOTIFY_MOVE_BLOCKED).size(), 0u);
    EXPECT_EQ(Heard(AGENT_NOTIFY_REMOVED).size(), 1u);
    EXPECT_EQ(Client(7), nullptr);
}

// An event for agent 3 reaches its owner with the value 99, while an event for agent 0 removes all
// agents and tells their owners during the message itself.
TEST_F(AgentTest, ServerEventZeroClearsEveryAgentWithoutAStep) {
    AgentTestSend(AgentRecCreate(3, 1, 10, 10));
    AgentTestSend(AgentRecCreate(4, 2, 20, 10));
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 3, 99));
    EXPECT_EQ(Heard(AGENT_NOTIFY_SERVER_EVENT), (std::vector<CHeard>{{2, 3, 0, 99}}));
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 5, 1));   // no such agent: nothing
    // A frame step without a server time message changes the lag, so an unchanged lag after the
    // clearing event shows that it ran no step of its own.
    AgentUpdate(100);
    const uint32_t lag = AgentCtx().lag;
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 0, 0));
    EXPECT_EQ(Heard(AGENT_NOTIFY_REMOVED).size(), 2u);
    EXPECT_EQ(AgentCtx().lag, lag);   // no frame step ran
    EXPECT_EQ(AgentIsValid(3) + AgentIsValid(4), 0u);
}

// From 1000, a lead of 600 ms is only noted as the time difference. The next 900 ms bring the lead
// to 1500, and the client clock jumps straight to 2500 and the difference returns to 0.
TEST_F(AgentTest, ClientClockJumpsOnALargeLeadAndKeepsASmallOne) {
    AgentTestSend(AgentRecTime(600));
    EXPECT_EQ(ClientTime(), 1000u);
    EXPECT_EQ(AgentCtx().timeDifference, 600);
    AgentTestSend(AgentRecTime(900));   // 1500 ahead
    EXPECT_EQ(ClientTime(), 2500u);
    EXPECT_EQ(AgentCtx().timeDifference, 0);
    EXPECT_EQ(AgentGetTime(), 2500u);
}

// The client runs at 33, 32 or 31 parts in 32 of frame time. With a difference of 300, 31 steps of
// 1 ms give 31 x 33 / 32 = 31.97, counted as 31, and the 32nd step brings the total to 33. Without
// the carried remainder each step would give 1 and the total would stay at 32.
TEST_F(AgentTest, RateFollowsTheTimeDifferenceAndCarriesTheRemainder) {
    struct Case {
        int32_t difference;
        uint32_t steps, stepMs, clientMs;
    };
    for (const Case& c : {Case{300, 1, 32, 33}, Case{-60, 1, 32, 31}, Case{0, 1, 32, 32},
                          Case{300, 31, 1, 31}, Case{300, 32, 1, 33}}) {
        SCOPED_TRACE(c.difference);
        // The remainder and the lag carry over between updates, so they are cleared for each case;
        // a leftover fraction could shift the result by a millisecond.
        AgentCtx().tracker.rateRemainder = 0;
        AgentCtx().lag = 0;
        AgentCtx().timeDifference = c.difference;
        const uint32_t start = ClientTime();
        for (uint32_t i = 0; i < c.steps; ++i)
            AgentUpdate(int32_t(c.stepMs));
        EXPECT_EQ(ClientTime() - start, c.clientMs);
    }
}

// Frame steps without time messages add up as lag: 1250, 2250, then 3250. The client runs at full,
// half and no speed in turn, and the server is told once at the start of the lag, not at every
// step.
TEST_F(AgentTest, LagSlowsThenStopsTheClientAndTellsTheServer) {
    uint32_t start = ClientTime();
    AgentUpdate(1250);
    EXPECT_EQ(ClientTime() - start, 1250u);   // rate 32
    EXPECT_EQ(s_sent, std::vector<uint32_t>{AGENT_CMD_LAGGING});
    start = ClientTime();
    AgentUpdate(1000);   // lag 2250: rate 16
    EXPECT_EQ(ClientTime() - start, 500u);
    start = ClientTime();
    AgentUpdate(1000);   // lag 3250: stopped
    EXPECT_EQ(ClientTime(), start);
    EXPECT_EQ(s_sent.size(), 1u);
    // A single time message ends the lag, and the next frame step reports that the client has
    // caught up.
    AgentTestSend(AgentRecTime(10));
    AgentUpdate(16);
    EXPECT_EQ(s_sent, (std::vector<uint32_t>{AGENT_CMD_LAGGING, AGENT_CMD_CAUGHT_UP}));
}

TEST_F(AgentTest, WorldDimsWidenTheMapAndSetTheCells) {
    AgentSetWorldDims({0, 0, 4096, 4096});
    const RectF& dims = AgentCtx().worldDims;
    // The map is widened by 1024 on every side, so 0 becomes -1024 and 4096 becomes 5120.
    EXPECT_EQ(dims.x0, -1024.0f);
    EXPECT_EQ(dims.y1, 5120.0f);
    EXPECT_EQ(AgentCtx().world[1].grid.m_dims, (AgentCellRect{-1, -1, 3, 3}));
    // A presence radius of 100 (half the spacing 56 plus 72) at (2048, 0).
    AgentMsgCreate create = AgentRecCreate(2, 1, 2048, 0);
    create.boundingRadius = 72;
    AgentTestSend(create);
    // At y 0 a radius of 100 reaches down to -100, below the map's own edge, so the rectangle
    // begins in row -1.
    EXPECT_EQ(Server(2)->m_cellRect[0], (AgentCellRect{0, -1, 2, 1}));
}

TEST_F(AgentTest, CoarseEventsWakeOnTimesEndingIn63AndSegmentsExactly) {
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    Agent* agent = Server(2);
    // An event time of 0 means that none is pending; otherwise these zeros would wake the agent
    // before the one event under test.
    agent->m_timeCellEvent = agent->m_timeObstacleEvent = agent->m_timeRadiusEvent = 0;
    agent->m_timeRadiusEvent = 1000;
    agent->Reschedule(1000);
    // 1000 is 15 x 64 + 40 and is rounded up to 15 x 64 + 63 = 1023, so coarse events of many
    // agents fall on shared instants.
    EXPECT_EQ(agent->GetTargetMs(), 1023u);
    AgentTestSend(AgentRecMove(2, 300, 100));   // 200 units at 200 per second
    agent->m_timeCellEvent = agent->m_timeObstacleEvent = agent->m_timeRadiusEvent = 0;
    agent->Reschedule(1000);
    // The walk takes 1000 ms from 1000. Its end is not rounded, since a later wake-up would carry
    // the agent past its target.
    EXPECT_EQ(agent->GetTargetMs(), 2000u);
}

// Two solid agents, one walking into the other that stands: where the walker stops.
TEST_F(AgentTest, SolidAgentsStopAtTheirCombinedRadius) {
    // Agents of different definitions touch at the sum of their radii, 20 + 30 = 50. Agents of the
    // same definition keep the spacing of 56 as well, which makes 106. The last two cases differ
    // only in the second team token: equal tokens bring the team radii into play, and different
    // ones give 106 again.
    struct Case {
        uint32_t defB;
        float radiusA, radiusB;
        uint32_t teamA, teamB;
        float teamRadiusA, teamRadiusB;
        float contact;
    };
    for (const Case& c : {Case{2, 20, 30, 0, 0, 0, 0, 50}, Case{1, 20, 30, 0, 0, 0, 0, 106},
                          Case{1, 20, 30, 5, 5, 10, 15, 20}, Case{1, 20, 30, 5, 6, 10, 15, 106}}) {
        SCOPED_TRACE(c.contact);
        AgentMsgCreate a = AgentRecCreate(10, 1, 1000, 1000);
        a.flags = AGENT_FLAG_SOLID;
        a.boundingRadius = c.radiusA;
        a.teamToken = c.teamA;
        a.teamRadius = c.teamRadiusA;
        AgentMsgCreate b = AgentRecCreate(11, c.defB, 1300, 1000);
        b.flags = AGENT_FLAG_SOLID;
        b.boundingRadius = c.radiusB;
        b.teamToken = c.teamB;
        b.teamRadius = c.teamRadiusB;
        AgentTestSend(a);
        AgentTestSend(b);
        AgentTestSend(AgentRecMove(10, 2000, 1000));
        // Three seconds are ample: the longest approach, 300 - 20 = 280 units, takes 1.4 s at 200
        // per second.
        Run(3000, 50);
        const float gap = 1300 - Server(10)->m_point.x;
        EXPECT_FALSE(Server(10)->IsMoving());
        // The contact is found at the next batched event time: at most 64 ms (13 units) late.
        EXPECT_LE(gap, c.contact);
        EXPECT_GE(gap, c.contact - 13);
        // The ids 10 and 11 are used again in the next case, and creating an agent that exists is
        // refused.
        AgentTestReset(1000);
    }
}

TEST_F(AgentTest, AClientCopyStoppedByAnAgentTellsItsOwner) {
    AgentMsgCreate a = AgentRecCreate(10, 1, 1000, 1000);
    a.flags = AGENT_FLAG_SOLID;
    a.boundingRadius = 20;
    AgentMsgCreate b = AgentRecCreate(11, 2, 1300, 1000);
    b.flags = AGENT_FLAG_SOLID;
    b.boundingRadius = 30;
    AgentTestSend(a);
    AgentTestSend(b);
    // The last argument comes back as the notification's param, so 42 and 43 tell the two moves
    // apart.
    AgentMoveTo(10, AgentPoint{2000, 1000, 0, 0}, 1, 1, 42);
    AgentMoveTo(11, AgentPoint{2000, 1000, 0, 0}, 0.5f, 1, 43);   // walks away, half as fast
    // The gap shrinks from 300 to the contact distance of 50 at 200 - 100 = 100 per second, so the
    // walker is stopped after about 2.5 s. The other agent needs 7 s for its 700 units, which the
    // 8 s cover.
    Run(8000, 50);
    EXPECT_EQ(Heard(AGENT_NOTIFY_MOVE_BLOCKED), (std::vector<CHeard>{{4, 10, 0, 42}}));
    EXPECT_EQ(Heard(AGENT_NOTIFY_MOVE_ARRIVED), (std::vector<CHeard>{{5, 11, 0, 43}}));
}

TEST_F(AgentTest, AnAgentInTheWayIsWalkedRoundSixTimesAtMost) {
    MapTestingOpen();
    PathDoubleSetLocate(true);
    for (uint32_t detoursTaken : {0u, AGENT_MAX_DETOURS}) {
        SCOPED_TRACE(detoursTaken);
        AgentMsgCreate a = AgentRecCreate(10, 1, 1000, 1000);
        a.flags = AGENT_FLAG_SOLID;
        AgentMsgCreate b = AgentRecCreate(11, 2, 1100, 1000);
        b.flags = AGENT_FLAG_SOLID;
        b.boundingRadius = 40;   // contact 60 units ahead
        AgentTestSend(a);
        AgentTestSend(b);
        AgentTestSend(AgentRecMove(10, 2000, 1000));
        // Setting the counter directly spares the test from building a row of obstacles. Only the
        // server copy is changed, and only that copy is checked below.
        Server(10)->m_detourCount = detoursTaken;
        Run(500, 50);
        EXPECT_EQ(Server(10)->IsMoving(), detoursTaken < AGENT_MAX_DETOURS);
        // The counter goes up on the refused attempt too, so it ends one above the limit when the
        // walker gives up.
        EXPECT_EQ(Server(10)->m_detourCount, detoursTaken + 1);
        AgentTestReset(1000);
    }
    MapTestingReset();
}

TEST_F(AgentTest, TimersDueTogetherFireByTieBreakAndKeepTheirDelays) {
    // Static because a member function of a local class cannot use the enclosing function's
    // automatic variables. It therefore outlives the test and is cleared before use.
    static std::vector<uint32_t> s_fired;
    struct CTimer : AgentTimer {
        explicit CTimer(uint32_t word) { AgentTimerQueue::SetTieBreak(this, word); }
        void Fire() override {
            s_fired.push_back(m_tieBreak);
            AgentTimerUnschedule(this);
        }
    };
    s_fired.clear();
    CTimer five(5), two(2), nine(9), late(1);
    AgentTimerQueue queue;
    queue.SetTime(1000);
    for (CTimer* timer : {&five, &two, &nine})
        queue.Schedule(timer, 1000);
    queue.Schedule(&late, 1200);
    EXPECT_EQ(queue.Advance(0, [] {}), 200);   // only what is due now
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{2, 5, 9}));
    queue.SetTime(5000);
    // Setting the clock moves pending timers along with it: the late one was 200 ms away at 1000
    // and is still 200 ms away at 5000.
    EXPECT_EQ(late.GetTargetMs(), 5200u);
    // Thousands of timers due at one instant each fire once.
    std::vector<std::unique_ptr<CTimer>> many;
    for (uint32_t i = 0; i < 5000; ++i) {
        // The queue holds the timers by address, so each one is allocated on its own and stays put
        // while the vector grows.
        many.push_back(std::make_unique<CTimer>(10 + i));
        queue.Schedule(many.back().get(), 5100);
    }
    s_fired.clear();
    EXPECT_EQ(queue.Advance(100, [] {}), 100);   // the late one is due 100 on
    EXPECT_EQ(s_fired.size(), 5000u);
    // The clock passes 5200, the late timer fires as the last one, and -1 says that nothing is
    // scheduled any more.
    EXPECT_EQ(queue.Advance(500, [] {}), -1);
    EXPECT_EQ(s_fired.back(), 1u);
    EXPECT_EQ(queue.GetTime(), 5600u);
}

TEST_F(AgentTest, PositionChecksLogAMismatchUnlessIgnored) {
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    uint32_t bits;
    const float x = 100;
    std::memcpy(&bits, &x, 4);
    CTestLogLines log;
    // The check word is the exclusive or of the position's bit patterns. With x and y both 100 the
    // two cancel out and the expected word is 0; the 5 sent next cannot match.
    AgentTestSend(AgentRecValue(AGENT_MSG_POSITION_CHECK, 2, bits ^ bits));   // x ^ y ^ 0 ^ 0 ^ 0
    EXPECT_TRUE(log.Take().empty());
    AgentTestSend(AgentRecValue(AGENT_MSG_POSITION_CHECK, 2, 5));
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"Agent 2 position out of sync with server"), std::u16string::npos);
}

// What a faulty server sends is logged and dropped; the agents stay as they were.
TEST_F(AgentTest, ServerDataThatBreaksAnInvariantIsLoggedAndRefused) {
    // Agent 2 is valid and walking before the log is captured, so the checks at the end can show
    // that none of the faulty records disturbed its walk, the clock or the factory count.
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    AgentTestSend(AgentRecMove(2, 300, 100));
    const uint32_t stop = Server(2)->m_timeStopMovement;
    const float inf = std::numeric_limits<float>::infinity();
    AgentMsgCreate outside = AgentRecCreate(3, 1, 9000, 0);
    AgentMsgCreate noFactory = AgentRecCreate(3, 3, 0, 0);
    AgentMsgCreate farId = AgentRecCreate(AGENT_MAX_ID + 1, 1, 0, 0);
    AgentMsgCreate second = AgentRecCreate(2, 1, 0, 0);
    AgentMsgCreate slow = AgentRecCreate(3, 1, 0, 0);
    slow.moveSpeed = 0;
    CTestLogLines log;
    AgentTestSend(outside);
    AgentTestSend(noFactory);
    AgentTestSend(farId);
    AgentTestSend(second);
    AgentTestSend(slow);
    AgentTestSend(AgentRecTime(0x80000000u));
    AgentTestSend(AgentRecSpeed(2, 0.001f, 1));
    AgentTestSend(AgentRecSpeed(2, 1.5f, 1));
    AgentTestSend(AgentRecSpeed(2, 1, 16));
    AgentTestSend(AgentRecFacing(2, 1, 0, 16));
    // Rates of zero, below zero and infinity are refused here, while AgentRotateTo clamps a rate
    // that is merely too high or too low. The fourth record has a usable rate but an angle of 4,
    // which is beyond pi.
    AgentTestSend(AgentRecRotate(2, 0, 0));
    AgentTestSend(AgentRecRotate(2, 0, -1));
    AgentTestSend(AgentRecRotate(2, 0, inf));
    AgentTestSend(AgentRecRotate(2, 4, 1));
    AgentTestSend(AgentRecMaxSpeed(2, -1));
    AgentTestSend(AgentRecMove(2, 9000, 0));
    AgentTestSend(AgentRecMove(9, 10, 10));
    AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, 9));
    AgentTestSend(AgentRecAgent(AGENT_MSG_STOP, AGENT_MAX_ID * 4));
    AgentTestSend(AgentRecTeleport(9, 10, 10));
    // One line for each of the 20 records above; a record added to the list must raise this
    // number.
    EXPECT_EQ(log.Take().size(), 20u);
    EXPECT_EQ(AgentIsValid(3), 0u);
    EXPECT_EQ(Server(2)->m_timeStopMovement, stop);
    EXPECT_EQ(AgentGetTime(), 1000u);
    EXPECT_EQ(Server(2)->m_targetPoint.x, 300.0f);
    EXPECT_EQ(s_factoryCalls, 1u);
}

TEST_F(AgentTest, MaxSpeedZeroPlacesAndStopsWithALog) {
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    AgentTestSend(AgentRecMove(2, 300, 100));
    // A time message alone moves the server copy: 500 ms at 200 per second take it from 100 to
    // 200. No frame step runs, so the client copy has not set out.
    AgentTestSend(AgentRecTime(500));   // halfway
    CTestLogLines log;
    AgentTestSend(AgentRecMaxSpeed(2, 0));
    EXPECT_EQ(log.Take().size(), 1u);   // the client copy was not moving
    EXPECT_FALSE(Server(2)->IsMoving());
    EXPECT_EQ(Server(2)->m_point.x, 200.0f);
    // With a maximum speed of 0 a walk would have no finite duration, so the order must leave the
    // agent standing.
    AgentTestSend(AgentRecMove(2, 400, 100));
    EXPECT_FALSE(Server(2)->IsMoving());
}

TEST_F(AgentTest, TurningAMovingAgentInvisibleStopsItFirst) {
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    AgentTestSend(AgentRecMove(2, 300, 100));
    AgentTestSend(AgentRecTime(500));
    AgentTestSend(AgentRecValue(AGENT_MSG_FLAGS, 2, AGENT_FLAG_INVISIBLE));
    EXPECT_FALSE(Server(2)->IsMoving());
    // The agent is stopped where it is at the current time, 200, and neither sent back to its
    // start nor on to its target.
    EXPECT_EQ(Server(2)->m_point.x, 200.0f);
    EXPECT_EQ(Server(2)->m_cellRect[0], (AgentCellRect{0, 0, 0, 0}));
}

TEST_F(AgentTest, RotationRatesAreClampedAndFacingModesTurnTheVector) {
    AgentTestSend(AgentRecCreate(2, 1, 100, 100));
    AgentRotateTo(2, 1.0f, 100, 7);
    EXPECT_EQ(Client(2)->m_rotationRate, AGENT_MAX_ROTATION_RATE);
    AgentRotateTo(2, 1.0f, 0.001f, 7);
    EXPECT_EQ(Client(2)->m_rotationRate, AGENT_MIN_ROTATION_RATE);
    struct Case {
        uint32_t mode;
        float x, y;
    };
    // The start vector is (1, 0): mode 4 reverses it, 7 and 8 turn it a quarter in opposite
    // directions, and 0 takes it as it is.
    for (const Case& c : {Case{4, -1, 0}, Case{7, 0, -1}, Case{8, 0, 1}, Case{0, 1, 0}}) {
        SCOPED_TRACE(c.mode);
        Agent* agent = Client(2);
        agent->m_facingDir[0] = 1;
        agent->m_facingDir[1] = 0;
        const float v[2] = {1, 0};
        agent->SetFacing(v, c.mode);
        EXPECT_NEAR(agent->m_facingDir[0], c.x, 1e-6);
        EXPECT_NEAR(agent->m_facingDir[1], c.y, 1e-6);
    }
}

}   // namespace
