// The character client's commands: the client-to-server table and its records, the senders'
// conditions, walking, the position sync, skill use and the target test.
#include <cmath>

#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/const/ConstSkill.h"

namespace {

// Records are compared as raw 32-bit words, so an expected float field is written as its bits.
constexpr auto W = CharCliBits;

class CharCliCmdTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        MapTestingSetRect(RectF{-100, -100, 100, 100});
    }
    // Every record sent so far packs by its registered definition (a mismatch asserts).
    void ExpectSentPack() {
        // The packed bytes are thrown away, since packing without an assert is the check. The size
        // test comes first: a record must be as long as its id's registered definition says,
        // counted in bytes with the id word.
        for (const auto& record : s_sent) {
            const MsgSendEntry* entry = MsgChannelGetSendMsg(m_channel, record[0]);
            ASSERT_TRUE(entry) << record[0];
            EXPECT_EQ(record.size() * 4, CharCliCmdGetBytes(record[0])) << record[0];
            std::vector<uint8_t> wire;
            MsgPackRecord(entry->cmds, entry->count, record.data(), uint32_t(record.size() * 4),
                          wire);
        }
    }
    // Word 0 of every sent record is its command id, so this gives the ids in sending order.
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        for (const auto& record : s_sent)
            ids.push_back(record[0]);
        return ids;
    }
    // Sets the status on the character directly, without a server message. Extra bits in `status`
    // let a test tell apart codes derived from the whole word.
    void Kill(uint32_t agent, uint32_t status = CHAR_STATUS_DEAD) {
        CharCliCharacterSetStatus(CharCliCharacterFind(agent), status);
    }
    // A skill of a usable type in slot 0 of agent 5's bar.
    const ConstSkillData* BarSkill() {
        // Takes the first skill whose type is not 0, 14 or 17, so the tests depend on no fixed
        // skill id. Null means the table held none, and callers assert on that.
        for (uint32_t skill = 1; skill < 3433; ++skill) {
            const ConstSkillData* data = ConstSkillGetData(skill);
            if (data->type != 0 && data->type != 17 && data->type != 14) {
                // The bar {skill, copy 3, none...}.
                CharCliWire wire;
                // Each array goes out with its count in front: slot 0 holds the skill with copy 3,
                // and slot 1 stays empty for the empty-slot cases.
                wire.U16(CHAR_MSG_HOTKEY_BAR).U32(5).Words({skill, 0}).Words({3, 0}).U8(1);
                EXPECT_TRUE(Feed(wire));
                return data;
            }
        }
        return nullptr;
    }
};

// The expected ids are 12 to 96 without 43, then 190 and 191, which makes 86 entries. The order
// counts too, because the lists are compared whole.
TEST_F(CharCliCmdTest, TableRegistersEveryIdWithTheRecordSizesOfItsFields) {
    std::vector<uint32_t> expected, ids;
    for (uint32_t id = 12; id <= 96; ++id)
        if (id != 43)
            expected.push_back(id);
    expected.insert(expected.end(), {190, 191});
    uint32_t count;
    const MsgSendEntry* table = CharCliCmdTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        ids.push_back(table[i].cmds[0]);
        // Compares pointers, so the channel must hold this table's own definition and not another
        // one registered under the same id.
        EXPECT_EQ(MsgChannelGetSendMsg(m_channel, table[i].cmds[0])->cmds, table[i].cmds);
    }
    EXPECT_EQ(ids, expected);
    // Sizes are in bytes and include the id: 17 is the id alone (4), while 59 has six more words
    // (28).
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {14, 144}, {41, 76},  {67, 264}, {72, 152}, {74, 156}, {75, 192},
        {76, 252}, {190, 72}, {17, 4},   {59, 28},  {60, 16},  {52, 84},
    };
    for (const auto& [id, bytes] : sizes)
        EXPECT_EQ(CharCliCmdGetBytes(id), bytes) << id;
}

TEST_F(CharCliCmdTest, SendersFillRecordsThatPackByTheirDefinitions) {
    MakeControlled();
    // Kind 0 lets the hero command through; under kind 1 CharCliHeroAdd returns 1 and sends
    // nothing.
    s_mapKind = 0;
    const uint32_t attributes[2] = {3, 4}, values[2] = {9, 10}, items[4] = {1, 2, 3, 4};
    const uint32_t tabard[7] = {1, 2, 3, 4, 5, 0x1234, 6};
    const uint8_t prefs[5] = {1, 2, 3, 4, 5}, some[2] = {1, 1};
    // Item 1 is a stack of 5 of which the transaction below gives 1. That is part of a stack, so
    // it goes out as 75 and not as 72.
    s_quantities = {{1, 5}, {2, 1}};
    Receive({CHAR_MSG_ATTRIB_CREATE, 5, 0, 0});   // the agent's attribute state
    CharCliAttribSendAll(5, 2, attributes, values);
    EXPECT_EQ(CharCliHeroAdd(3), 0u);
    EXPECT_EQ(CharCliHeroRemove(37), 0u);
    EXPECT_EQ(CharCliSendGiveItems(1, 2, 4, items), 0u);
    EXPECT_EQ(CharCliGuildRegister(5, u"A name longer than thirty-one characters", u"TAGTAG"), 0u);
    EXPECT_EQ(CharCliGuildTabard(5, tabard), 0u);
    CharCliSendServerPrefs(5, prefs);
    EXPECT_EQ(CharCliTransact(1, 2, 2, items, some, 3, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(CharCliTransactRequestQuote(1, 0, 2, 1, items, 3, 2, items), 0u);
    EXPECT_EQ(CharCliSendAccountName(1, u"account"), 0u);
    CharCliVote(u"Ann", 5);
    CharCliSendSelection(11, 1);
    CharCliSendSkillMonitor(5, 2);
    // One id for each sender above, in call order. The indexes into s_sent below rely on this
    // order: 4 is the guild record, 7 the transaction.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{14, 28, 29, 50, 52, 54, 67, 75, 74, 76, 190, 191, 34}));
    ExpectSentPack();
    // The guild name keeps 31 characters and its end; the tag 5.
    const auto& guild = s_sent[4];
    // The name fills 16 words from word 2, two characters to a word. Word 17 therefore holds
    // character 30 in its low half and the terminator, character 31, in its high half. The tag
    // starts at word 18, so its terminator, character 5, is the high half of word 20.
    EXPECT_EQ(guild[2 + 15] >> 16, 0u);
    EXPECT_EQ(char16_t(guild[2 + 15] & 0xFFFF), u"A name longer than thirty-one characters"[30]);
    EXPECT_EQ(guild[2 + 16 + 2] >> 16, 0u);
    // Quantities given for only the receive side: the give side travels as ones.
    EXPECT_EQ(s_sent[7][3 + 17], 2u);   // the give quantities' count
    EXPECT_EQ(s_sent[7][3 + 18], 0x0101u);
}

TEST_F(CharCliCmdTest, TheCreationProfessionGoesAsItsTwelveByteRecord) {
    // No controlled character exists here, and the record still goes out.
    CharCliCreateSetProfession(0, 7);   // 0: a PvP character's chapter
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{94, 0, 7}}));
    ExpectSentPack();
}

TEST_F(CharCliCmdTest, WholeStacksSendTheTransactionWithoutQuantities) {
    MakeControlled();
    const uint32_t items[2] = {1, 2};
    // Item 1 is a stack of 5 and item 2 a single one. Giving {5, 1} empties both, so 72 needs no
    // quantities; {4, 1} leaves one behind and needs 75.
    const uint8_t whole[2] = {5, 1}, part[2] = {4, 1};
    s_quantities = {{1, 5}, {2, 1}};
    EXPECT_EQ(CharCliTransact(1, 2, 2, items, whole, 3, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(CharCliTransact(1, 2, 2, items, part, 3, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{72, 75}));
    // Quantities are bytes packed from the low end: 4 for item 1, then 1 for item 2.
    EXPECT_EQ(s_sent[1][3 + 18], 0x0104u);   // the items keep their order
    ExpectSentPack();
}

TEST_F(CharCliCmdTest, MinimapKnotsPackBothHalves) {
    int32_t points[16][2];
    for (int32_t i = 0; i < 16; ++i) {
        points[i][0] = i;
        points[i][1] = 100 + i;
    }
    // A negative x must be cut to 16 bits before the halves are joined, or its sign bits would
    // overwrite y: {-1, 2} becomes 0x0002FFFF.
    points[0][0] = -1;
    points[0][1] = 2;
    CharCliDrawMinimap(7, 16, points);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][2], 16u);
    EXPECT_EQ(s_sent[0][3], 0x0002FFFFu);
    // Knots start at word 3, so knot 15, {15, 115}, is in word 18. Sixteen knots fill the array
    // and a seventeenth asserts.
    EXPECT_EQ(s_sent[0][18], (115u << 16) | 15u);
    EXPECT_DEATH(CharCliDrawMinimap(7, 17, points), "knotCount <= arrsize");
}

// A result of 0 means sent, so every refusal has to be nonzero: the map kind, 1 without a
// controlled character, or a code made from the dead character's status.
TEST_F(CharCliCmdTest, ConditionsReturnTheMapKindTheDeadCodeOrOne) {
    s_mapKind = 1;
    EXPECT_EQ(CharCliHeroAdd(3), 1u);
    EXPECT_EQ(CharCliSendAction38(), 1u);   // no controlled character
    CharCliCharacter* character = MakeControlled();
    const uint32_t status = CHAR_STATUS_DEAD | 0x300;
    Kill(5, status);
    ASSERT_EQ(character->m_status, status);
    s_sent.clear();   // dying turns the character
    // The shift clears the top four bits, so the complement always has its sign bit set. The code
    // is thus negative and cannot be mistaken for a map kind or for 0.
    EXPECT_EQ(CharCliSendAction38(), ~(status >> 4));
    EXPECT_EQ(int32_t(CharCliSendDialog(1)), int32_t(~(status >> 4)));
    EXPECT_LT(int32_t(CharCliSendDialog(1)), 0);
    EXPECT_EQ(CharCliMove(std::array<float, 2>{1, 0}.data()), ~(status >> 4));
    EXPECT_TRUE(s_sent.empty());
    // The character is still dead, but on this map kind the answer is the kind and not the dead
    // code.
    s_mapKind = 2;
    EXPECT_EQ(CharCliSendView42(3), 2u);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CharCliCmdTest, PreferencesGoOutOnlyForAControlledCharacter) {
    const uint8_t prefs[3] = {1, 2, 3};
    CharCliSetPrefData(3, prefs);
    EXPECT_TRUE(s_sent.empty());
    MakeControlled();
    CharCliSetPrefData(3, prefs);
    ASSERT_EQ(Ids(), std::vector<uint32_t>{67});
    EXPECT_EQ(s_sent[0][1], 3u);
    // The three bytes fill the word from its low end and the unused fourth stays zero.
    EXPECT_EQ(s_sent[0][2], 0x030201u);
    PropContextSet(nullptr);   // the store may save before any game context exists
    CharCliSetPrefData(3, prefs);
    // Put back before TearDown, which clears the agents while the context is still current.
    PropContextSet(m_context);
    EXPECT_EQ(s_sent.size(), 1u);
}

// Each value is one step outside what the sender test above gets through: 4 items, hero 37 and
// vote 5 pass there. Hero 0 is the unused marker.
TEST_F(CharCliCmdTest, CountsBeyondTheMessagesRoomAssert) {
    const uint32_t items[5] = {};
    MakeControlled();
    EXPECT_DEATH(CharCliSendGiveItems(1, 2, 5, items), "giveItemCount <= arrsize");
    EXPECT_DEATH(CharCliHeroRemove(38), "hero < HEROES");
    EXPECT_DEATH(CharCliHeroAdd(0), "hero != HERO_UNUSED");
    EXPECT_DEATH(CharCliVote(u"Ann", 6), "vote < CHAR_VOTES");
}

TEST_F(CharCliCmdTest, GoToTakesTheRectangleHalfOpen) {
    MakeControlled();
    MapTestingSetRect(RectF{-10, -20, 10, 20});
    // The upper edges, x = 10 and y = 20, lie outside for both commands, while the lower corner
    // {-10, -20} lies inside.
    CharCliGoTo(AgentPoint{10, 0, 0, 0});
    CharCliGoTo(AgentPoint{0, 20, 0, 0});
    CharCliSendMoveTo(AgentPoint{10, 0, 0, 0});
    EXPECT_TRUE(s_sent.empty());
    CharCliGoTo(AgentPoint{-10, -20, 1, 0});
    CharCliSendMoveTo(AgentPoint{3, 4, 0, 0});
    ASSERT_EQ(Ids(), (std::vector<uint32_t>{60, 70}));
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{60, W(-10), W(-20), 1}));
    EXPECT_EQ(s_sent[1], (std::vector<uint32_t>{70, W(3), W(4), 0}));
}

TEST_F(CharCliCmdTest, RefusedGoToStopsAndResyncsOnlyOffTheMap) {
    MakeControlled();
    Place(5, AgentPoint{0, 0, 0, 0});
    // The client copy walks ahead of the server's, which stays at the origin.
    AgentMoveTo(5, AgentPoint{1000, 0, 0, 0}, 1, 0, 0);
    // At 200 units a second, 100 ms carry the client's copy to x = 20.
    AgentUpdate(100);
    PathDoubleSetFind(nullptr, 0);   // nothing walkable: the character object refuses
    CharCliGoTo(AgentPoint{50, 0, 0, 0});
    // The command goes to the server even though the local walk is refused.
    EXPECT_EQ(Ids(), std::vector<uint32_t>{60});
    AgentPoint at;
    EXPECT_EQ(AgentGetPosition(&at, 5)->x, 20.0f);
    // With the position no longer found on the map either, the next refusal moves the agent back
    // to the server's place, the origin.
    PathDoubleSetLocate(false);
    CharCliGoTo(AgentPoint{50, 0, 0, 0});
    EXPECT_EQ(AgentGetPosition(&at, 5)->x, 0.0f);   // resynced
    EXPECT_EQ(s_sent.size(), 2u);
}

TEST_F(CharCliCmdTest, SyncSendsOnceAUnitOrAPlaneChanges) {
    MakeControlled();
    Place(5, AgentPoint{10, 10, 0, 0});
    CharCliSyncPosition();
    CharCliSyncPosition();
    EXPECT_EQ(Ids(), std::vector<uint32_t>{69});
    // Each axis is 0.99 from the position last sent, so nothing goes out, although the diagonal
    // distance is about 1.4. The test is by axis, not by distance.
    Place(5, AgentPoint{10.99f, 10.99f, 0, 0});
    CharCliSyncPosition();
    EXPECT_EQ(s_sent.size(), 1u);
    Place(5, AgentPoint{10, 10, 2, 0});
    CharCliSyncPosition();
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[1], (std::vector<uint32_t>{69, W(10), W(10), 2}));
    // A whole unit on one axis is enough.
    Place(5, AgentPoint{11, 10, 2, 0});
    CharCliSyncPosition();
    EXPECT_EQ(s_sent.size(), 3u);
}

TEST_F(CharCliCmdTest, SteeringClassesFollowTheInputSigns) {
    // Only the signs count: {-2, -3} gives the class of {-1, -1}. No input at all shares class 1
    // with {1, 0}.
    const struct {
        int32_t a, b;
        uint32_t type;
    } cases[] = {{1, -1, 2}, {1, 0, 1},   {1, 1, 3},  {0, -1, 7}, {0, 0, 1},
                 {0, 1, 8},  {-2, -3, 5}, {-1, 0, 4}, {-1, 9, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(CharCliMoveType(c.a, c.b), c.type) << c.a << "," << c.b;
    MakeControlled();
    Place(5, AgentPoint{1, 2, 3, 0});
    const float direction[2] = {0, 1};
    CharCliSteer(direction, 20, 0, 0, 1);
    // The same call with a last argument of 0 adds no record. In the one sent, direction {0, 1}
    // times 20 gives the words 0 and 20.
    CharCliSteer(direction, 20, 0, 0, 0);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{59, W(1), W(2), 3, W(0), W(20), 1}));
}

TEST_F(CharCliCmdTest, SkillUseChecksMapCharacterSlotAndChapter) {
    MakeControlled();
    const ConstSkillData* data = BarSkill();
    ASSERT_TRUE(data);
    // Off a game map nothing is sent, and the answer never reads as sent.
    s_mapKind = 0;
    EXPECT_EQ(CharCliUseSkill(5, 0, 9, 1), CHAR_SKILL_REFUSED_OUTPOST);
    s_mapKind = 2;   // no map
    EXPECT_EQ(CharCliUseSkill(5, 0, 9, 1), 2u);
    EXPECT_TRUE(s_sent.empty());
    s_mapKind = 1;
    EXPECT_EQ(CharCliUseSkill(5, 1, 9, 1), 1u);   // an empty slot
    // Chapter access is one bit per chapter. With only this skill's bit missing, the refusal
    // returns that bit: chapter 3 would give 8.
    const uint32_t bit = 1u << (data->chapter % 32);
    s_chapterAccess = ~bit;
    EXPECT_EQ(CharCliUseSkill(5, 0, 9, 1), bit);
    EXPECT_TRUE(s_sent.empty());
    s_mapId = 830;   // a sealed-deck map tests no chapter
    EXPECT_EQ(CharCliUseSkill(5, 0, 9, 1), 0u);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{68, data->id, 3, 9, 1}));
    // A use that was sent leaves its slot pending. Slots run from 0 to 7, so 8 asserts.
    EXPECT_TRUE(CharCliHotKeyIsPending(CharCliCtx().skills, 5, 0));
    EXPECT_DEATH(CharCliUseSkill(5, 8, 9, 1), "hotKey < CHAR_SKILL_HOTKEYS");
}

// The bar read the skill-use helpers make: the slot's skill and copy, nothing for an empty slot
// or an agent without a bar.
TEST_F(CharCliCmdTest, SkillBarGetReadsSlotsOfAgentsWithBars) {
    MakeControlled();
    const ConstSkillData* data = BarSkill();
    ASSERT_TRUE(data);
    struct Case {
        uint32_t agent, slot;
        bool held;
        uint32_t skill, copy;
    };
    for (const Case& c :
         {Case{5, 0, true, data->id, 3}, Case{5, 1, false, 0, 0}, Case{6, 0, false, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.agent << " slot " << c.slot);
        // Starting from 99 shows that a failed read still writes zeros to both outputs.
        uint32_t skill = 99, copy = 99;
        EXPECT_EQ(CharCliSkillBarGet(c.agent, c.slot, &skill, &copy), c.held);
        EXPECT_EQ(skill, c.skill);
        EXPECT_EQ(copy, c.copy);
    }
}

TEST_F(CharCliCmdTest, TargetTypesByAllegianceDeathAndClassFlags) {
    MakeControlled(0x100);
    // Monster class 2 with flags 8 | 0x200 on the player's side, agent 6; a foe, agent 7.
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 2, 0, 0, 0, 0, 8 | 0x200, 0, 0}, u"M", 8));
    // Both agents share one class and differ only in team, so type 5 taking 7 but not 6 comes from
    // allegiance.
    Create(6, CHAR_CLASS_MONSTER_BASE + 2, 0x100);
    Create(7, CHAR_CLASS_MONSTER_BASE + 2, 0x999);
    EXPECT_EQ(CharCliTestTarget(0, 5), 1u);
    EXPECT_EQ(CharCliTestTarget(2, 5), 0u);
    EXPECT_EQ(CharCliTestTarget(3, 6), 1u);
    EXPECT_EQ(CharCliTestTarget(5, 6), 0u);
    EXPECT_EQ(CharCliTestTarget(5, 7), 1u);
    EXPECT_EQ(CharCliTestTarget(9, 7), 1u);
    EXPECT_EQ(CharCliTestTarget(12, 6), 0u);
    EXPECT_EQ(CharCliTestTarget(11, 6), 0u);   // alive
    EXPECT_EQ(CharCliTestTarget(6, 6), 0u);
    Kill(6);
    EXPECT_EQ(CharCliTestTarget(11, 6), 1u);
    EXPECT_EQ(CharCliTestTarget(15, 6), 1u);
    // Type 6 refuses agent 6 alive, and dead as well until it is in the party.
    EXPECT_EQ(CharCliTestTarget(6, 6), 0u);
    s_partyAgents = {6};
    EXPECT_EQ(CharCliTestTarget(6, 6), 1u);
    // Agent 6 stays dead and in the party; the added status bit 4 alone makes type 11 refuse it.
    Kill(6, CHAR_STATUS_DEAD | 4);
    EXPECT_EQ(CharCliTestTarget(11, 6), 0u);
    EXPECT_DEATH(CharCliTestTarget(17, 6), "No valid case for switch variable 'targetType'");
}

}   // namespace
