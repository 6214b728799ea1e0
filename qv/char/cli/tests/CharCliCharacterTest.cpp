// The controlled character's local movement: paths, arrivals, turning and the face and follow
// timers on the agent clock.
#include <cmath>

#include "qv/char/cli/tests/CharCliFixture.h"

namespace {

std::vector<std::vector<uint32_t>> TurnsSent(const std::vector<std::vector<uint32_t>>& sent) {
    std::vector<std::vector<uint32_t>> turns;
    for (const auto& record : sent)
        if (record[0] == CHAR_CMD_TURN)
            turns.push_back(record);
    return turns;
}

float F(uint32_t word) {
    float value;
    memcpy(&value, &word, 4);
    return value;
}

class CharCliMoveTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        m_char = MakeControlled();
        ASSERT_TRUE(m_char);
        (void)StubTakeCalls();
    }
    // A trace of n points along +x, one unit apart from x = 2.
    void Trace(uint32_t n) {
        PathPoint points[9] = {};
        for (uint32_t i = 0; i < n; ++i)
            points[i] = PathPoint{2.0f + float(i), 0, 0, 0};
        PathDoubleSetDir(points, n);
    }
    uint32_t Steer() {
        const float direction[2] = {1, 0}, scaled[2] = {20, 0};
        return CharCliCharacterSteer(m_char, AgentPoint{0, 0, 0, 0}, direction, scaled, 1);
    }
    uint32_t ValidPathPoints() const {
        uint32_t n = 0;
        for (const AgentPoint& point : m_char->m_path)
            n += !std::isinf(point.x);
        return n;
    }
    CharCliCharacter* m_char = nullptr;
};

TEST_F(CharCliMoveTest, NinePointTraceWalksToTheFirstAndKeepsEight) {
    Trace(9);
    EXPECT_EQ(Steer(), 1u);
    float velocity[2];
    AgentGetVelocity(velocity, 5);
    EXPECT_EQ(velocity[0], 200.0f);   // full speed toward the first point
    EXPECT_EQ(velocity[1], 0.0f);
    EXPECT_EQ(ValidPathPoints(), 8u);
    EXPECT_EQ(m_char->m_path[7].x, 10.0f);

    // Each current arrival walks on to the next point: 2 units take 10 ms, and the next point,
    // a unit on, is stood on at once.
    AgentUpdate(10);
    AgentPoint at;
    AgentGetPosition(&at, 5);
    EXPECT_EQ(at.x, 3.0f);
    EXPECT_EQ(ValidPathPoints(), 7u);
    EXPECT_EQ(m_char->m_moveSeq, 2u);
}

// Each steer compares with the direction and move type last stored (a near-equal direction is
// not stored, so small drifts add up until they count).
TEST_F(CharCliMoveTest, SteeringSetsTheFacingOnlyForANewDirectionOrMoveType) {
    Trace(3);
    struct Case {
        float dy;
        uint32_t moveType;
        bool facing;
    };
    for (const Case& c : {Case{0.0f, 1, true}, Case{0.017f, 1, false}, Case{0.018f, 1, true},
                          Case{0.018f, 2, true}, Case{0.018f, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.dy << " type " << c.moveType);
        const float direction[2] = {1, c.dy}, scaled[2] = {20, 0}, down[2] = {0, -1};
        AgentSetFacing(5, down, 1);
        ASSERT_EQ(
            CharCliCharacterSteer(m_char, AgentPoint{0, 0, 0, 0}, direction, scaled, c.moveType),
            1u);
        float facing[2];
        AgentGetFacing(facing, 5);
        EXPECT_EQ(facing[1] != -1.0f, c.facing);
    }
}

TEST_F(CharCliMoveTest, NothingWalkableRefusesTheSteer) {
    Trace(0);
    EXPECT_EQ(Steer(), 0u);
    PathPoint near[2] = {{0.5f, 0, 0, 0}, {0.9f, 0, 0, 0}};   // within one unit: dropped
    PathDoubleSetDir(near, 2);
    EXPECT_EQ(Steer(), 0u);
}

TEST_F(CharCliMoveTest, StaleArrivalClearsThePathAndArmsTheFaceTimer) {
    Trace(4);
    ASSERT_EQ(Steer(), 1u);
    SetTime(1000);
    EXPECT_FALSE(m_char->IsLinked());
    // An arrival of a move the character no longer waits for.
    AgentPoint at;
    AgentGetPosition(&at, 5);
    AgentMoveTo(5, at, 1, 0, 7);
    AgentUpdate(1);
    EXPECT_EQ(ValidPathPoints(), 0u);
    EXPECT_EQ(m_char->m_moveSeq, 0u);
    ASSERT_TRUE(m_char->IsLinked());
    EXPECT_EQ(m_char->GetTargetMs(), 1250u);
}

TEST_F(CharCliMoveTest, TurnZeroWhileStandingSendsTheFacingOnce) {
    const float facing[2] = {0, 1};
    AgentSetFacing(5, facing, 1);
    CharCliCharacterTurn(m_char, 0.0f);
    CharCliCharacterTurn(m_char, 0.0f);
    const auto turns = TurnsSent(s_sent);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_FLOAT_EQ(F(turns[0][1]), 1.5707964f);
    EXPECT_EQ(F(turns[0][2]), 1.0f);

    // Moving, a turn input rotates without telling the server.
    AgentMoveTo(5, AgentPoint{100, 0, 0, 0}, 1, 0, 0);
    s_sent.clear();
    CharCliCharacterTurn(m_char, 0.5f);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharCliMoveTest, FaceTimerTurnsTowardTheMoveDirectionUnlessTheTurnIsTiny) {
    CharCliCharacterSetAutoFace(m_char, 1);
    struct Case {
        float angle;   // of the move direction; the agent faces angle 0
        bool sends;
        float factor;
    };
    for (const Case& c :
         {Case{0.1f, false, 0}, Case{0.3f, true, 0.2864789f}, Case{2.0f, true, 1.0f}}) {
        SCOPED_TRACE(c.angle);
        s_sent.clear();
        const float direction[2] = {std::cos(c.angle), std::sin(c.angle)};
        CharCliCharacterSetMoveDir(m_char, direction);
        Advance(250);
        const auto turns = TurnsSent(s_sent);
        ASSERT_EQ(turns.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_FLOAT_EQ(F(turns[0][1]), c.angle);
            EXPECT_FLOAT_EQ(F(turns[0][2]), c.factor);
        }
    }
}

TEST_F(CharCliMoveTest, FollowTimerStops2000MsAfterTheLastMove) {
    PathPoint path[1] = {{10, 0, 0, 0}};
    PathDoubleSetFind(path, 1);
    SetTime(5000);
    ASSERT_EQ(CharCliCharacterGoTo(m_char, AgentPoint{10, 0, 0, 0}), 1u);
    // While the agent moves the follow timer keeps the move time fresh.
    Advance(1000);
    EXPECT_EQ(m_char->m_moveTime, 6000u);
    AgentUpdate(100);   // the agent arrives
    Advance(1900);
    EXPECT_TRUE(m_char->m_timers & CharCliCharacter::TIMER_FOLLOW);
    Advance(100);
    EXPECT_FALSE(m_char->m_timers & CharCliCharacter::TIMER_FOLLOW);
    EXPECT_FALSE(m_char->IsLinked());
}

TEST(CharCliTimerSchedule, EarliestArmedDueTimeAcrossTheClockWrap) {
    struct CTimer : AgentTimer {
        void Fire() override {}
    } timer;
    AgentTestSend(AgentRecTimeSet(0xFFFFFFE0u));
    const uint32_t due[2] = {5, 0xFFFFFFF0u};   // the second is earlier: it comes before the wrap
    CharCliTimerSchedule(&timer, 3, 2, due);
    EXPECT_EQ(timer.GetTargetMs(), 0xFFFFFFF0u);
    CharCliTimerSchedule(&timer, 1, 2, due);
    EXPECT_EQ(timer.GetTargetMs(), 5u);
    CharCliTimerSchedule(&timer, 0, 2, due);
    EXPECT_FALSE(timer.IsLinked());
}

}   // namespace
