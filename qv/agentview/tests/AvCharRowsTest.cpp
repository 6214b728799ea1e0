// A character view's animation rows over a body model: the movement row by speed and direction,
// row flags and speeds, looping rows asked for again, the combat stance after an attack, poses.
#include <algorithm>

#include "engine/model/tests/MdlModelFixture.h"
#include "qv/agentview/tests/AvCharTesting.h"
#include "qv/agentview/tests/AvTesting.h"

namespace {
constexpr uint32_t ROWS_IDLE = 0x33e46f23;     // row 2's base
constexpr uint32_t ROWS_ATTACK = 0x337c96c1;   // row 41's base
constexpr uint32_t POSE_3 = 0x592f606e;        // the third pose variant
constexpr int32_t ROWS_SECOND = 100000;        // sequence ticks

// The sequence id of a row's base in the first weapon set.
uint32_t RowSeq(uint32_t base) {
    return AvCharAnimSequenceId(base, 0);
}

// A sequence of an id lasting `seconds`, with events {seconds, kind}.
struct Seq {
    uint32_t id;
    float seconds;
    std::vector<std::pair<float, uint8_t>> events = {};
};

class AvRowsTest : public MdlModelTest, public AvWorld {
protected:
    void SetUp() override {
        MdlModelTest::SetUp();
        Up();
        s_name = nullptr;   // the log lines name no one
    }
    void TearDown() override {
        Down();
        MdlModelTest::TearDown();
    }
    // The characters made from now on wear a body with these sequences.
    void Body(std::vector<Seq> seqs) {
        std::sort(seqs.begin(), seqs.end(), [](const Seq& a, const Seq& b) { return a.id < b.id; });
        MdwModel m = Triangle();
        m.skeleton.sequences.clear();
        for (const Seq& seq : seqs) {
            MdwSequence sequence;
            sequence.id = seq.id;
            sequence.end = int32_t(seq.seconds * ROWS_SECOND);
            sequence.firstEvent = uint8_t(m.skeleton.seqEvents.size());
            for (const auto& [at, kind] : seq.events)
                m.skeleton.seqEvents.push_back({int32_t(at * ROWS_SECOND), kind});
            sequence.endEvent = uint8_t(m.skeleton.seqEvents.size());
            m.skeleton.sequences.push_back(sequence);
        }
        s_bodyPath = Loose("body.mdl", m);
        s_body = [](uint32_t, const Vector3& position) {
            return ModelCreate(s_bodyPath.c_str(), position, 0, nullptr);
        };
    }
    // Advances the view clock in frames, starting the sequences the rows ask for.
    static void Run(CharView* view, float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) {
            view->StartSequence();
            AvTriggerUpdate(0.05);
        }
        view->StartSequence();
    }
    static inline std::u16string s_bodyPath;
};
}   // namespace

TEST_F(AvRowsTest, MovementRowFollowsSpeedDirectionAndStance) {
    CharView* view = MakeChar(3);
    struct Case {
        float vx, vy;   // facing +x
        bool combat, player;
        uint32_t status, viewFlags, expected;
    };
    const Case cases[] = {
        {200, 0, false, false, 0, 0, 24},                 // s2 = 40000 ahead
        {200, 0, true, false, 0, 0, 21},                  // in combat stance
        {316.23f, 0, false, true, 0, 0, 30},              // a player at 100000
        {316.23f, 0, false, false, 0, 0, 24},             // not a player: running
        {-100, 0, false, false, 0, 0, 18},                // walking backwards
        {0, 100, false, false, 0, 0, 17},                 // walking sideways
        {0, 200, false, false, 0, 0, 25},                 // running sideways
        {141.5f, -141.5f, false, false, 0, 0, 28},        // running ahead to the right
        {-141.5f, 141.5f, false, false, 0, 0, 19},        // backwards to the left
        {200, 0, false, false, 0x8, 0, 29},               // slow status
        {0, 0, false, false, 0, AV_VIEW_TURN_LEFT, 31},   // turning in place
        {0, 0, false, false, 0, AV_VIEW_TURN_RIGHT, 32},
        {0, 0, false, false, 0, 0, 63},   // standing
    };
    for (const Case& c : cases) {
        view->m_velocity = {c.vx, c.vy, 0};
        view->m_viewFlags = c.combat ? uint32_t(CHAR_VIEW_COMBAT) : 0u;
        view->m_playerId = c.player ? 9 : 0;
        view->m_dataVisible.status = c.status;
        view->m_flags = c.viewFlags;
        EXPECT_EQ(view->GetMovementRow(), c.expected) << c.vx << "," << c.vy;
    }
}

TEST_F(AvRowsTest, RowsSetAndClearTheirFlagsAndTimeTheirSequences) {
    Body({{RowSeq(ROWS_IDLE), 1.0f}, {RowSeq(ROWS_ATTACK), 2.0f}});
    CharView* view = MakeChar(3);
    ASSERT_TRUE(view->m_model);
    EXPECT_EQ(view->m_animRow, 2u);   // the idle row at creation
    EXPECT_EQ(view->m_sequenceId, RowSeq(ROWS_IDLE));

    view->PlayRowTimed(41, 1.0f);
    EXPECT_EQ(view->m_animFlags & CHAR_ANIM_ATTACK, uint32_t(CHAR_ANIM_ATTACK));
    EXPECT_FLOAT_EQ(view->m_sequenceDuration, 2.0f);
    EXPECT_FLOAT_EQ(view->m_animSpeed, 2.0f);
    view->PlayRow(3);   // combat idle keeps the attack flag
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_ATTACK);
    view->PlayRow(55);   // knock-down blocks the queue
    EXPECT_EQ(view->m_animFlags & 0x430, 0x410u);
    view->PlayRow(2);
    EXPECT_EQ(view->m_animFlags & 0x430, 0u);

    // Faster than 50 times its own speed: logged, and played at its own speed.
    CTestLogLines log;
    view->PlayRowTimed(41, 0.03f);
    EXPECT_FLOAT_EQ(view->m_animSpeed, 1.0f);
    EXPECT_TRUE(AvLogged(log.Take(), u"Animation scale limit exceeded"));

    // A row the model lacks in every set plays its first sequence.
    view->PlayRow(53);
    EXPECT_EQ(view->m_sequenceIndex, 0);
    EXPECT_EQ(view->m_sequenceId, AV_SEQ_NONE);
}

TEST_F(AvRowsTest, ALoopingRowAskedForAgainGoesOnAndAOnceRowRestarts) {
    Body({{RowSeq(ROWS_IDLE), 1.0f}, {RowSeq(ROWS_ATTACK), 0.5f}});
    CharView* view = MakeChar(3);
    view->StartSequence();
    EXPECT_EQ(AvPendingTriggers(view, CHAR_TRIGGER_ROW_END), 1u);
    EXPECT_TRUE(view->m_animFlags & CHAR_ANIM_LOOPING);

    view->PlayRow(2);
    EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_SEQ_RESTART);
    view->StartSequence();
    EXPECT_EQ(AvPendingTriggers(view, CHAR_TRIGGER_ROW_END), 1u);   // replaced, not doubled or lost

    view->PlayRow(41);
    view->StartSequence();
    EXPECT_FALSE(view->m_animFlags & CHAR_ANIM_LOOPING);
    view->PlayRow(41);
    EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_SEQ_RESTART);
}

TEST_F(AvRowsTest, AfterAnAttackTheStanceLastsFourSecondsFromTheLastOne) {
    Body({{RowSeq(ROWS_IDLE), 1.0f}, {RowSeq(ROWS_ATTACK), 0.5f}});
    CharView* view = MakeChar(3);
    view->RemoveTriggers(CHAR_TRIGGER_FIDGET);
    view->PlayRow(41);
    Run(view, 0.6f);   // the attack row ends at 0.5 s
    EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_COMBAT);
    EXPECT_TRUE(view->m_animRow == 3 || view->m_animRow == 7) << view->m_animRow;

    view->PlayRow(41);   // a second attack at 0.6 s extends the stance to 5.1 s
    Run(view, 4.4f);
    EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_COMBAT);
    EXPECT_EQ(AvPendingTriggers(view, CHAR_TRIGGER_COMBAT_END), 1u);
    Run(view, 0.2f);
    EXPECT_FALSE(view->m_viewFlags & CHAR_VIEW_COMBAT);
    EXPECT_EQ(view->m_animRow, 2u);
}

TEST_F(AvRowsTest, APoseBytePastTheVariantsIsTakenAsNone) {
    Body({{RowSeq(ROWS_IDLE), 1.0f}, {POSE_3, 1.0f}});
    struct Case {
        uint8_t pose;
        uint32_t sequenceId;
        bool logged;
    };
    const Case cases[] = {{3, POSE_3, false}, {0, AV_SEQ_NONE, false}, {9, AV_SEQ_NONE, true}};
    uint32_t agent = 3;
    for (const Case& c : cases) {
        AvCharDataGet(agent)->poseVariant = c.pose;
        AvCharDataGet(agent)->status = 0x1000;
        CTestLogLines log;
        CharView* view = MakeChar(agent);
        EXPECT_EQ(view->m_animRow, 16u) << int(c.pose);
        EXPECT_TRUE(view->m_viewFlags & CHAR_VIEW_POSE);
        EXPECT_EQ(view->m_sequenceId, c.sequenceId) << int(c.pose);
        EXPECT_EQ(AvLogged(log.Take(), u"pose"), c.logged) << int(c.pose);
        ++agent;
    }
}

TEST_F(AvRowsTest, AnEndedRowGivesWayToItsSuccessor) {
    CharView* view = MakeChar(3);
    view->RemoveTriggers(CHAR_TRIGGER_FIDGET);
    struct Case {
        uint32_t ended;
        std::vector<uint32_t> next;   // any of these
    };
    const Case cases[] = {
        {2, {2}},    {4, {0}},   {5, {1}},   {6, {2}},  {7, {3}},   {12, {2}},
        {33, {2}},   {56, {57}}, {57, {57}}, {58, {2}}, {61, {61}}, {41, {3, 7}},   // now in stance
        {3, {3, 7}},                                                                // in stance
    };
    for (const Case& c : cases) {
        view->PlayRow(c.ended);
        view->OnRowEnd(c.ended);
        EXPECT_NE(std::find(c.next.begin(), c.next.end(), view->m_animRow), c.next.end())
            << c.ended << " gave " << view->m_animRow;
    }
    // The end of a row already replaced changes nothing.
    view->PlayRow(2);
    view->OnRowEnd(7);
    EXPECT_EQ(view->m_animRow, 2u);

    // Fidgets of the plain idles, then the next one scheduled.
    view->LeaveCombat(false);
    for (auto [idle, fidget] : {std::pair{0u, 4u}, {1u, 5u}, {2u, 6u}}) {
        view->PlayRow(idle);
        view->Fidget();
        EXPECT_EQ(view->m_animRow, fidget);
        EXPECT_EQ(AvPendingTriggers(view, CHAR_TRIGGER_FIDGET), 1u);
    }
}

TEST_F(AvRowsTest, CustomAnimationsPlayUnlessDeathOutranksThem) {
    constexpr uint32_t DANCE = 0x31939cbb;
    Body({{RowSeq(ROWS_IDLE), 1.0f}, {DANCE, 2.0f}});
    CharView* view = MakeChar(3);
    EXPECT_EQ(AvCharPlayCustomAnim(3, 0x12345678, true, 0), 0u);   // the model lacks it
    EXPECT_EQ(view->m_animRow, 2u);
    EXPECT_EQ(AvCharPlayCustomAnim(3, DANCE, true, 0), 0u);
    EXPECT_EQ(view->m_animRow, 60u);
    EXPECT_EQ(view->m_sequenceId, DANCE);
    AvCharEndCustomAnim(3);
    EXPECT_EQ(view->m_animRow, 2u);

    view->PlayRow(61);
    EXPECT_EQ(AvCharPlayCustomAnim(3, DANCE, false, 0), 0x500u);
    EXPECT_EQ(view->m_animRow, 61u);
    EXPECT_EQ(AvCharPlayCustomAnim(9, DANCE, false, 0), 0u);   // no view
}

TEST_F(AvRowsTest, PartyMembersStepAtTheirSequencesFootEvents) {
    Body({{RowSeq(ROWS_IDLE), 1.0f},
          {RowSeq(0x365bea51), 1.0f, {{0.2f, 2}, {0.6f, 6}}}});   // row 24, running
    s_partyAgents[3] = true;
    CharView* member = MakeChar(3);
    CharView* other = MakeChar(4);
    for (CharView* view : {member, other}) {
        view->PlayRowTimed(24, 0.5f);
        view->StartSequence();
    }
    EXPECT_EQ(AvPendingTriggers(other, CHAR_TRIGGER_FOOTSTEP), 0u);
    std::vector<std::pair<float, uint32_t>> steps;   // {due in, foot}
    const float now = float(AvTriggerGetTime());
    for (auto* t = member->m_triggerList.Head(); t; t = member->m_triggerList.Next(t))
        if (t->type == CHAR_TRIGGER_FOOTSTEP)
            steps.push_back({t->GetTime() - now, t->value});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[0].first, 0.1f, 1e-4f);
    EXPECT_EQ(steps[0].second, 0u);
    EXPECT_NEAR(steps[1].first, 0.3f, 1e-4f);
    EXPECT_EQ(steps[1].second, 1u);
    EXPECT_TRUE(member->m_animFlags & CHAR_ANIM_STEP_PENDING);
}
