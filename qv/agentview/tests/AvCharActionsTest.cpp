// A character view's action queue, effects and triggers: results waiting for the blow that
// causes them, what waits while an action blocks, backlogs and congestion, hit reactions that a
// death or fall replaces, long queues, callbacks behind actions, flushes and trigger flags.
#include <algorithm>
#include <cstring>

#include "qv/agentview/tests/AvCharTesting.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/agentview/tests/AvTesting.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
// Returns the recorded calls to one function, in call order. StubTakeCalls hands over the whole
// record and empties it, so calls to other functions are lost as well. Asking for two names after
// one step would find nothing for the second, and each count in a test covers only what happened
// since the last take.
std::vector<std::string> CallsOf(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& call : StubTakeCalls())
        if (call.rfind(name + "(", 0) == 0)
            out.push_back(call);
    return out;
}

bool Blocked(CharView* view) {
    return (view->m_animFlags & CHAR_ANIM_BLOCKED) != 0;
}

// Counts runs of the callbacks the tests pass to AvRunAfterSequences. Being static, it outlives a
// test, so SetUp puts it back to zero.
uint32_t s_actionCallbacks;

class AvActionTest : public AvTest {
protected:
    // An empty archive: hits and casts name the archive files of their ghosts.
    void SetUp() override {
        m_archive.Open(m_dir);
        AvCharSetPlayObserver(AvRecordPlay);
        AvTest::SetUp();
        s_name = nullptr;   // the log lines name no one
        m_a = MakeChar(3);
        m_b = MakeChar(4);
        AvCharActionsReset();
        s_actionCallbacks = 0;
        // Drops whatever making the two views recorded, so a test counts only its own calls.
        StubTakeCalls();
    }
    // A blow of 3 that damages 4, with the effect flags given.
    static void Blow(uint32_t flags = 0) {
        // The action must be queued before the effect: an effect waits for an action queued ahead
        // of it. The effect's first word, 3, names the agent that causes it.
        AvCharQueueAction(3, 0, {});
        AvCharQueueEffect(4, 2, {3, 0xbf000000, 0, 0, flags});
    }
    // The views go down first, while the play observer and the open archive that SetUp gave them
    // are still in place.
    void TearDown() override {
        AvTest::TearDown();
        AvCharSetPlayObserver(nullptr);
        m_archive.Close();
    }
    CharView* m_a = nullptr;
    CharView* m_b = nullptr;
    CTestScratch m_dir;
    AvScratchArchive m_archive;
};
}   // namespace

TEST_F(AvActionTest, AResultJoinsThePendingBlowOrANewOneDueNow) {
    // No swing: a blow trigger due now, shown at the next trigger pass.
    Blow();
    // With no blow trigger to join, this update adds one itself, already due, and moves the action
    // to the sideline queue until the trigger fires.
    m_a->UpdateActions();
    EXPECT_TRUE(Blocked(m_a));
    EXPECT_EQ(AvPendingTriggers(m_a, CHAR_TRIGGER_BLOW), 1u);
    EXPECT_TRUE(m_a->m_actionSidelineQueue.Head());
    // Pumping the target's queue does not release the result; only the trigger pass below does,
    // and zero elapsed time is enough for it.
    m_b->PumpEffects();
    EXPECT_TRUE(CallsOf("AvCharPlayStatEffect").empty());
    AvTriggerUpdate(0.0);
    EXPECT_EQ(CallsOf("AvCharPlayStatEffect").size(), 1u);
    EXPECT_FALSE(Blocked(m_a));
    EXPECT_TRUE(m_a->m_viewFlags & CHAR_VIEW_COMBAT);

    // A swing pending: the result waits for its blow.
    m_a->AddTrigger(0.5f, CHAR_TRIGGER_BLOW, 0, 0);
    Blow();
    m_a->UpdateActions();
    // Still one trigger: the action joined the pending swing instead of adding a second blow.
    EXPECT_EQ(AvPendingTriggers(m_a, CHAR_TRIGGER_BLOW), 1u);
    // 0.4 of the swing's 0.5 seconds have passed, so the result is still held; the further 0.2
    // below carries it past the blow.
    AvTriggerUpdate(0.4);
    m_b->PumpEffects();
    EXPECT_TRUE(CallsOf("AvCharPlayStatEffect").empty());
    AvTriggerUpdate(0.2);
    EXPECT_EQ(CallsOf("AvCharPlayStatEffect").size(), 1u);
    EXPECT_FALSE(m_b->m_effectQueue.Head());
}

TEST_F(AvActionTest, ResultsShowInQueueOrderBehindTheBlow) {
    AvCharQueueAction(3, 0, {});
    AvCharQueueEffect(4, 2, {3, 1});
    AvCharQueueEffect(4, 2, {3, 2});
    AvCharQueueAction(3, 5, {});   // the effects after it wait for nothing
    // Queued behind action 5, this effect has no blow of its own to wait for, yet it stays behind
    // the two held ones because a view's effects show in queue order.
    AvCharQueueEffect(4, 2, {3, 3});
    m_a->UpdateActions();
    m_b->PumpEffects();
    EXPECT_TRUE(CallsOf("AvCharPlayStatEffect").empty());
    AvTriggerUpdate(0.0);   // the blow: the third shows right behind the first two
    EXPECT_EQ(CallsOf("AvCharPlayStatEffect"),
              (std::vector<std::string>{"AvCharPlayStatEffect(4,2,3,1,0,0,0x0)",
                                        "AvCharPlayStatEffect(4,2,3,2,0,0,0x0)",
                                        "AvCharPlayStatEffect(4,2,3,3,0,0,0x0)"}));
}

TEST_F(AvActionTest, WhileAnActionBlocksResultsJoinItAndAnEmoteWaits) {
    m_a->AddTrigger(0.5f, CHAR_TRIGGER_BLOW, 0, 0);
    m_a->AddTrigger(0.8f, CHAR_TRIGGER_DONE, 0, 0);
    AvCharQueueAction(3, 0, {});
    AvCharQueueAction(3, 22, {});
    AvCharQueueAction(3, 5, {7, 0, 0});
    m_a->UpdateActions();
    // Actions 0 and 22 have both left the queue during the block, one joining the blow and the
    // other the completion, while the emote stays at the head.
    EXPECT_EQ(m_a->m_actionQueue.Head()->code, 5u);
    EXPECT_EQ(AvPendingTriggers(m_a, CHAR_TRIGGER_DONE), 1u);   // 22 joined the pending completion
    // At 0.6 seconds the blow has fired but the completion, due at 0.8, still blocks the emote.
    AvTriggerUpdate(0.6);
    m_a->UpdateActions();
    EXPECT_TRUE(CallsOf("AvCharPlayEmote").empty());
    AvTriggerUpdate(0.3);   // the completion ends the block
    bool done = false;
    for (const auto& record : s_broadcasts)
        done |= record.msgId == AV_MSG_ACTION_DONE;
    EXPECT_TRUE(done);
    // The completion only lifts the block; the emote plays at the next update of the queue.
    m_a->UpdateActions();
    EXPECT_EQ(CallsOf("AvCharPlayEmote"), std::vector<std::string>{"AvCharPlayEmote(3,7,0,0,0)"});
}

TEST_F(AvActionTest, ABacklogPlaysInOneFrameAndALongBlockIsUnblocked) {
    m_a->AddTrigger(2.5f, CHAR_TRIGGER_BLOW, 0, 0);
    for (uint32_t code : {0, 5, 0, 5})
        AvCharQueueAction(3, code, {});
    // The first action 0 takes the pending blow and blocks, which leaves 5, 0, 5 behind it for 2.5
    // seconds.
    m_a->UpdateActions();
    AvTriggerUpdate(2.5);
    m_a->UpdateActions();
    // Both emotes came out of one update, so the second action 0 between them did not hold up the
    // rest as it would in a fresh queue.
    EXPECT_EQ(CallsOf("AvCharPlayEmote").size(), 2u);
    EXPECT_FALSE(m_a->m_actionQueue.Head());

    CTestLogLines log;
    m_b->AddTrigger(10.0f, CHAR_TRIGGER_BLOW, 0, 0);
    AvCharQueueAction(4, 0, {});
    AvCharQueueAction(4, 5, {});
    m_b->UpdateActions();
    // The blow is due only at 10 seconds, so nothing but the congestion limit can end this block
    // early. No log at 5.9 seconds and one at 6.5 place that limit between the two.
    AvTriggerUpdate(5.9);
    m_b->UpdateActions();
    EXPECT_FALSE(AvLogged(log.Take(), u"ActionChar queue congestion"));
    AvTriggerUpdate(0.6);
    m_b->UpdateActions();
    EXPECT_TRUE(AvLogged(log.Take(), u"ActionChar queue congestion"));
    EXPECT_EQ(CallsOf("AvCharPlayEmote").size(), 1u);
}

TEST_F(AvActionTest, ADeathOrFallByTheBlowReplacesTheHitReaction) {
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> after;   // {effect type, its first word}
        const char* flags;
    };
    // Only a death status or an effect of type 19 behind the hit adds 0x10000 to it. Another
    // status word, or nothing behind it, leaves the flags at the 0 that Blow passes.
    const Case cases[] = {
        {{{18, AV_CHAR_STATUS_DEAD}}, "0x10000"},
        {{{19, 0x3f800000}}, "0x10000"},
        {{{18, 0x4}}, "0x0"},
        {{}, "0x0"},
    };
    for (const Case& c : cases) {
        Blow();
        // These are queued before the blow fires, so the hit can be matched with what follows it
        // in the target's queue.
        for (const auto& [type, word] : c.after)
            AvCharQueueEffect(4, type, {word});
        m_a->UpdateActions();
        AvTriggerUpdate(0.0);
        const auto calls = CallsOf("AvCharPlayStatEffect");
        // The later effects still show after the hit, so one follower makes two calls. The
        // assertion also guards the access to the first element below.
        ASSERT_EQ(calls.size(), 1 + c.after.size());
        EXPECT_EQ(calls[0],
                  std::string("AvCharPlayStatEffect(4,2,3,3204448256,0,0,") + c.flags + ")");
    }
}

TEST_F(AvActionTest, AQueueTooLongForOneFramePlaysOnNextFrame) {
    CTestLogLines log;
    for (uint32_t i = 0; i < 600; ++i)
        AvCharQueueAction(3, 5, {i});
    m_a->UpdateActions();
    // None of the 600 actions blocks, so only the limit of 500 rounds ends the update; the 100
    // left over stay queued for the next one.
    EXPECT_EQ(CallsOf("AvCharPlayEmote").size(), 500u);
    EXPECT_TRUE(AvLogged(log.Take(), u"500 rounds"));
    m_a->UpdateActions();
    EXPECT_EQ(CallsOf("AvCharPlayEmote").size(), 100u);
    EXPECT_FALSE(m_a->m_actionQueue.Head());
}

TEST_F(AvActionTest, ACallbackRunsOnceTheActionsBeforeItInEveryViewHavePlayed) {
    AvRunAfterSequences([](void*) { ++s_actionCallbacks; }, nullptr);
    EXPECT_EQ(s_actionCallbacks, 1u);   // nothing queued: at once

    m_a->AddTrigger(0.5f, CHAR_TRIGGER_BLOW, 0, 0);
    m_b->AddTrigger(1.0f, CHAR_TRIGGER_BLOW, 0, 0);
    AvCharQueueAction(3, 0, {});
    AvCharQueueAction(4, 0, {});
    // Registered while both views have an action queued, so it has to wait for the later blow:
    // view 3's comes at 0.5 seconds, view 4's at 1.0.
    AvRunAfterSequences([](void*) { ++s_actionCallbacks; }, nullptr);
    m_a->UpdateActions();
    m_b->UpdateActions();
    // At 0.6 seconds only view 3 is done and the count stays at 1. At 1.1 view 4's blow fires and
    // the callback runs within that trigger pass.
    AvTriggerUpdate(0.6);
    EXPECT_EQ(s_actionCallbacks, 1u);
    EXPECT_FALSE(AvCharIsStale());
    AvTriggerUpdate(0.5);
    EXPECT_EQ(s_actionCallbacks, 2u);
}

TEST_F(AvActionTest, AFlushShowsEverythingAndLeavesNothingPending) {
    m_a->AddTrigger(5.0f, CHAR_TRIGGER_BLOW, 0, 0);
    Blow();
    AvCharQueueAction(3, 5, {});
    m_a->UpdateActions();
    // Flushing the attacker also shows the result waiting in the target's queue, without any time
    // passing for the 5 second swing.
    m_a->FlushPending();
    // Taken once and searched by prefix, because a first CallsOf would empty the record before the
    // second name was looked up.
    const std::vector<std::string> calls = StubTakeCalls();
    for (const char* name : {"AvCharPlayStatEffect(4,2,", "AvCharPlayEmote(3,"})
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& call) { return call.rfind(name, 0) == 0; }),
                  1)
            << name;
    EXPECT_FALSE(m_a->m_actionQueue.Head());
    EXPECT_FALSE(m_a->m_actionSidelineQueue.Head());
    EXPECT_FALSE(m_a->m_triggerList.Head());
    EXPECT_FALSE(m_b->m_effectQueue.Head());
    EXPECT_FALSE(Blocked(m_a));
}

TEST_F(AvActionTest, AFlushEndsABlockThatNoTriggerEnds) {
    m_a->PlayRow(57);   // lying knocked down blocks the queue
    AvCharQueueAction(3, 5, {});
    m_a->UpdateActions();
    EXPECT_TRUE(CallsOf("AvCharPlayEmote").empty());
    // The block comes from the row being played, with no trigger whose firing could lift it, so
    // the flush has to lift it itself.
    m_a->FlushPending();
    EXPECT_EQ(CallsOf("AvCharPlayEmote").size(), 1u);
    EXPECT_FALSE(m_a->m_actionQueue.Head());
}

TEST_F(AvActionTest, LeavingTheStanceAndGhostsOfNoOneShowAtOnce) {
    AvCharQueueAction(3, 0, {});
    AvCharQueueEffect(4, 3, {5});   // waits for the blow
    s_broadcasts.clear();
    // A stance of 0 does not queue behind the waiting stance 5 but clears it away: the queue ends
    // up empty and one broadcast goes out, not two.
    AvCharQueueEffect(4, 3, {0});
    EXPECT_FALSE(m_b->m_effectQueue.Head());
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].msgId, uint32_t(AV_MSG_STANCE));
    EXPECT_EQ(m_b->m_stance, 0u);

    // A ghost of no one at a point shows at once, unless it follows a blow.
    const uint32_t x = 0x42c80000, y = 0x43480000;   // 100, 200
    AvCharQueueEffect(0, 10, {0, 5, x, y, 0, 2, 8});
    // The ghost above still follows the blow queued at the start and is held. After the reset no
    // action precedes the next one, so of the two equal ghosts one shows.
    AvCharActionsReset();
    AvCharQueueEffect(0, 10, {0, 5, x, y, 0, 2, 8});
    EXPECT_EQ(CallsOf("AvCharGhostFile").size(), 1u);
    AvCharQueueEffect(0, 10, {0, 9999, x, y, 0, 2, 8});   // no such effect
    EXPECT_TRUE(CallsOf("AvCharGhostFile").empty());
}

TEST_F(AvActionTest, APendingTriggerHoldsItsKindsFlagUntilTheLastGoes) {
    m_a->AddTrigger(1.0f, CHAR_TRIGGER_ROW_END, 2, 0);
    m_a->AddTrigger(2.0f, CHAR_TRIGGER_ROW_END, 2, 0);
    EXPECT_TRUE(m_a->m_animFlags & CHAR_ANIM_ROW_PENDING);
    // Each call takes away one trigger of the kind, so the flag outlasts the first call and clears
    // with the second.
    m_a->RemoveTrigger(CHAR_TRIGGER_ROW_END);
    EXPECT_TRUE(m_a->m_animFlags & CHAR_ANIM_ROW_PENDING);
    m_a->RemoveTrigger(CHAR_TRIGGER_ROW_END);
    EXPECT_FALSE(m_a->m_animFlags & CHAR_ANIM_ROW_PENDING);

    // One that an action waits for stays.
    auto* blow = m_a->AddTrigger(1.0f, CHAR_TRIGGER_BLOW, 0, 0);
    AvCharQueueAction(3, 0, {});
    m_a->UpdateActions();
    // The plural form clears a kind but spares the trigger that a sidelined action waits for;
    // without it that action's blow would never come.
    m_a->RemoveTriggers(CHAR_TRIGGER_BLOW);
    EXPECT_EQ(m_a->FindPendingTrigger(CHAR_TRIGGER_BLOW), blow);
}
