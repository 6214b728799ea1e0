/*
 * Feeds buff messages through the fixture's Receive, or as packed rows through Feed, and checks
 * what the client then holds, broadcasts and logs. Each agent has a source list of the buffs it
 * maintains on others and a target list of the buffs it carries; the tests read both back through
 * cursor enumeration. Broadcasts and logs collect in fixture state, so a test clears s_broadcasts
 * before the step it wants to observe, and sets s_payloadWords before the messages whose payload
 * words it compares.
 */
#include "base/rtl/Time.h"
#include "qv/char/cli/CharCliBuff.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Helpers that turn the cursor-style enumerators into plain lists and lookups, each call starting
// a fresh walk.
class CharCliBuffTest : public CharCliTest {
protected:
    // Serves both lists because the two enumerators share a signature and both record types have a
    // BuffId; Record is deduced from the function passed. The ids keep the enumerator's order, so
    // a comparison with the result also checks sorting.
    template <typename Record>
    static std::vector<uint32_t> Ids(uint32_t agent, const Record* (*next)(uint32_t, uint32_t*)) {
        std::vector<uint32_t> ids;
        uint32_t cursor = 0;
        while (const Record* buff = next(agent, &cursor))
            ids.push_back(buff->BuffId);
        return ids;
    }
    static std::vector<uint32_t> SourceIds(uint32_t agent) {
        return Ids(agent, CharCliAgentEnumSourceBuffs);
    }
    static std::vector<uint32_t> TargetIds(uint32_t agent) {
        return Ids(agent, CharCliAgentEnumTargetBuffs);
    }
    // Returns null when the agent does not carry the buff. Most callers dereference at once, so
    // use it only where the preceding messages must have added the buff.
    static const CharCliBuffTarget* Target(uint32_t agent, uint32_t buffId) {
        uint32_t cursor = 0;
        while (const CharCliBuffTarget* buff = CharCliAgentEnumTargetBuffs(agent, &cursor))
            if (buff->BuffId == buffId)
                return buff;
        return nullptr;
    }
};

TEST_F(CharCliBuffTest, SourceAndTargetListsAreKeptApartAndSorted) {
    // Must precede the adds, whose broadcasts are compared by their first word further down.
    s_payloadWords = 2;
    // Agent 2 maintains buffs 9 and 4 on agent 3; agent 3 carries 9 of agent 2 and a timed 4.
    Receive({CHAR_MSG_BUFF_SOURCE_ADD, 3, 2, 100, 1, 9});
    Receive({CHAR_MSG_BUFF_SOURCE_ADD, 3, 2, 101, 1, 4});
    Receive({CHAR_MSG_BUFF_TARGET_ADD, 3, 2, 100, 1, 9});
    // Read before the message arrives, so it is a lower bound for the start time the client
    // stamps.
    const uint32_t before = TimeGetMs();
    Receive({CHAR_MSG_BUFF_TIMED_ADD, 3, 102, 7, 4, CharCliBits(12.5f)});
    // Buff 9 arrived before 4, yet 4 comes first: the order is by id, not by arrival.
    EXPECT_EQ(SourceIds(2), (std::vector<uint32_t>{4, 9}));
    EXPECT_EQ(TargetIds(3), (std::vector<uint32_t>{4, 9}));
    EXPECT_TRUE(SourceIds(3).empty());
    EXPECT_TRUE(TargetIds(2).empty());
    // An agent without any buff state yields null, even when no cursor is passed.
    EXPECT_EQ(CharCliAgentEnumSourceBuffs(77, nullptr), nullptr);

    const CharCliBuffTarget* timed = Target(3, 4);
    EXPECT_EQ(timed->skill, 102u);
    // Source agent 0 marks a timed buff; a maintained one names its source and has duration 0.
    EXPECT_EQ(timed->sourceAgent, 0u);
    EXPECT_EQ(timed->duration, 12.5f);
    EXPECT_GE(timed->startTime, before);
    EXPECT_EQ(Target(3, 9)->sourceAgent, 2u);
    EXPECT_EQ(Target(3, 9)->duration, 0.0f);

    ASSERT_EQ(s_broadcasts.size(), 4u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_BUFF_SOURCE_ADDED);
    // A source broadcast leads with the maintaining agent, 2, although the message puts agent 3
    // first.
    EXPECT_EQ(s_broadcasts[0].words[0], 2u);
    EXPECT_EQ(s_broadcasts[2].id, UI_MSG_BUFF_TARGET_ADDED);
    EXPECT_EQ(s_broadcasts[2].words[0], 3u);

    // Removing from one list leaves the other alone; an emptied state still enumerates empty.
    s_broadcasts.clear();
    Receive({CHAR_MSG_BUFF_SOURCE_REMOVE, 2, 9});
    s_payloadWords = 0;   // the buff id comes by value
    Receive({CHAR_MSG_BUFF_TARGET_REMOVE, 3, 4});
    Receive({CHAR_MSG_BUFF_SOURCE_REMOVE, 2, 4});
    EXPECT_TRUE(SourceIds(2).empty());
    EXPECT_EQ(TargetIds(3), (std::vector<uint32_t>{9}));
    ASSERT_EQ(s_broadcasts.size(), 3u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_BUFF_SOURCE_REMOVED);
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(s_broadcasts[1].id, UI_MSG_BUFF_TARGET_REMOVED);
    EXPECT_EQ(s_broadcasts[1].payload, 4u);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(CharCliBuffTest, ExtendingRestartsATimedBuffOnly) {
    s_payloadWords = 3;
    Receive({CHAR_MSG_BUFF_TIMED_ADD, 3, 102, 7, 4, CharCliBits(12.5f)});
    Receive({CHAR_MSG_BUFF_TARGET_ADD, 3, 2, 100, 1, 9});
    // Zeroing the start time makes the restart visible even if the extension arrives within the
    // same millisecond as the add.
    const_cast<CharCliBuffTarget*>(Target(3, 4))->startTime = 0;

    s_broadcasts.clear();
    Receive({CHAR_MSG_BUFF_TIMED_EXTEND, 3, 55, 4, CharCliBits(30.0f)});
    EXPECT_EQ(Target(3, 4)->duration, 30.0f);
    EXPECT_NE(Target(3, 4)->startTime, 0u);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].id, UI_MSG_BUFF_EXTENDED);
    // The broadcast order differs from the message's: buff id 4 comes before 55, then the
    // duration's bits.
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{4, 55, CharCliBits(30.0f)}));

    // A maintained buff does not run out: its extension is refused.
    s_broadcasts.clear();
    Receive({CHAR_MSG_BUFF_TIMED_EXTEND, 3, 55, 9, CharCliBits(30.0f)});
    EXPECT_EQ(Target(3, 9)->duration, 0.0f);
    EXPECT_EQ(Target(3, 9)->startTime, 0u);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Logs(), (std::vector<std::u16string>{
                          u"BuffTargetExtendTimed (agent 3, buffId 9): !buffTarget->sourceAgent"}));
}

TEST_F(CharCliBuffTest, DuplicatesAndMissingRecordsLogOnceAndChangeNothing) {
    Receive({CHAR_MSG_BUFF_SOURCE_ADD, 3, 2, 100, 1, 9});
    Receive({CHAR_MSG_BUFF_TARGET_ADD, 3, 2, 100, 1, 9});
    s_broadcasts.clear();
    struct Case {
        std::vector<uint32_t> record;
        const char16_t* log;
    };
    // Rows run in order on one state. The refused adds that name agent 8 must not create a state
    // for it, since later rows expect agent 8 to have none. The first two rows also change the
    // other agent, showing that a duplicate is judged by the list's owner and the buff id alone.
    for (const Case& c : {
             Case{{CHAR_MSG_BUFF_SOURCE_ADD, 8, 2, 200, 1, 9},
                  u"BuffSourceAdd (agent 2, skill 200): BuffId exists on agent already"},
             Case{{CHAR_MSG_BUFF_TARGET_ADD, 3, 8, 200, 1, 9},
                  u"BuffTargetAdd (agent 3, skill 200, buffId 9): BuffId exists on agent already"},
             Case{{CHAR_MSG_BUFF_TIMED_ADD, 3, 200, 1, 9, CharCliBits(1.0f)},
                  u"BuffTargetAdd (agent 3, skill 200, buffId 9): BuffId exists on agent already"},
             Case{{CHAR_MSG_BUFF_SOURCE_REMOVE, 8, 9},
                  u"BuffSourceRemove (agent 8, buffId 9): No BuffState exists for agent"},
             Case{{CHAR_MSG_BUFF_SOURCE_REMOVE, 2, 5},
                  u"BuffSourceRemove (agent 2, buffId 5): BuffId is not on agent"},
             Case{{CHAR_MSG_BUFF_TIMED_EXTEND, 8, 0, 9, 0},
                  u"BuffTargetExtendTimed (agent 8, buffId 9): No BuffState exists for agent"},
             Case{{CHAR_MSG_BUFF_TIMED_EXTEND, 3, 0, 5, 0},
                  u"BuffTargetExtendTimed (agent 3, buffId 5): BuffId not found for agent"},
             Case{{CHAR_MSG_BUFF_TARGET_REMOVE, 8, 9},
                  u"BuffTargetRemove (agent 8, buffId 9): No BuffState exists for agent"},
             Case{{CHAR_MSG_BUFF_TARGET_REMOVE, 3, 5},
                  u"BuffTargetRemove (agent 3, buffId 5): BuffId is not on agent"},
         }) {
        Receive(c.record);
        // Expecting exactly one entry per row relies on Logs() handing over the entries gathered
        // since its last call.
        EXPECT_EQ(Logs(), std::vector<std::u16string>{c.log});
    }
    EXPECT_TRUE(s_broadcasts.empty());
    uint32_t cursor = 0;
    // The shared cursor makes the second call continue after the first record, so null there
    // proves that agent 2 still has a single buff.
    EXPECT_EQ(CharCliAgentEnumSourceBuffs(2, &cursor)->skill, 100u);
    EXPECT_EQ(CharCliAgentEnumSourceBuffs(2, &cursor), nullptr);
    EXPECT_EQ(Target(3, 9)->skill, 100u);
    EXPECT_EQ(Target(3, 9)->sourceAgent, 2u);
}

TEST_F(CharCliBuffTest, ForgottenAgentsAndResetsDropTheirStates) {
    Receive({CHAR_MSG_BUFF_SOURCE_ADD, 3, 2, 100, 1, 9});
    Receive({CHAR_MSG_BUFF_TARGET_ADD, 3, 2, 100, 1, 9});
    Receive({CHAR_MSG_AGENT_FORGET, 3});
    EXPECT_TRUE(TargetIds(3).empty());
    // Forgetting agent 3 drops only its own state; agent 2 still lists buff 9, which it maintains
    // on 3.
    EXPECT_EQ(SourceIds(2), (std::vector<uint32_t>{9}));
    CharCliReset();
    EXPECT_TRUE(SourceIds(2).empty());
    Receive({CHAR_MSG_BUFF_SOURCE_REMOVE, 2, 9});
    EXPECT_EQ(Logs().size(), 1u);
}

TEST_F(CharCliBuffTest, RowsUnpackFromTheWire) {
    CharCliWire wire;
    // The skill takes 16 bits on the wire but a full word in a record, and the float duration
    // travels as its raw bits.
    wire.U16(CHAR_MSG_BUFF_TIMED_ADD).U32(3).U16(102).U32(7).U32(4).U32(CharCliBits(12.5f));
    // A second row in the same feed lands correctly only if the first was unpacked at its exact
    // length.
    wire.U16(CHAR_MSG_BUFF_SOURCE_ADD).U32(3).U32(2).U16(100).U32(1).U32(9);
    ASSERT_TRUE(Feed(wire));
    ASSERT_TRUE(Target(3, 4));
    EXPECT_EQ(Target(3, 4)->skill, 102u);
    EXPECT_EQ(Target(3, 4)->value, 7u);
    EXPECT_EQ(Target(3, 4)->duration, 12.5f);
    EXPECT_EQ(SourceIds(2), std::vector<uint32_t>{9});
}
