// The skill bar rows of the game channel: bytes as the server sends them reach the context's
// skills facet, which answers through the module's clock, map kind, controlled character,
// broadcasts and reset; what breaks the protocol is logged and dropped.
#include <algorithm>
#include <bit>

#include "base/rtl/FileId.h"
#include "base/rtl/Time.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/const/Const.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t CASTING_HERO = 9;
// Row 40 costs adrenaline and names effects 40 and 140; row 13 has neither.
constexpr uint32_t SKILL_WITH_COST = 40;
constexpr uint32_t SKILL_NO_COST = 13;
constexpr uint32_t SKILL_TARGET = 41;

class CharCliSkillTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        TimeSetContextTime(TIME_REALTIME_2001, 1000);
        TimeUseContextClock();
    }
    void TearDown() override {
        TimeUseSystemClock();
        CharCliTest::TearDown();
    }

    static CharCliSkills* Skills() { return CharCliCtx().skills; }
    static uint32_t SlotSkill(uint32_t agent, uint32_t slot) {
        CharCliHotKey hotKey;
        CharCliHotKeyGet(Skills(), agent, slot, &hotKey);
        return hotKey.skill;
    }
    // 217 creating the agent's bar with the skills, copies 0.
    static CharCliWire Bar(uint32_t agent, std::initializer_list<uint32_t> ids) {
        CharCliWire wire;
        wire.U16(CHAR_MSG_HOTKEY_BAR).U32(agent).Words(ids).U16(uint32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            wire.U32(0);
        return std::move(wire.U8(1));
    }
};

// The rows' native records are the facet's message records: same words, arrays at full size.
TEST_F(CharCliSkillTest, RowsDecodeIntoTheFacetsRecords) {
    const std::pair<uint32_t, size_t> rows[] = {
        {99, sizeof(CharCliMsgHotKeyToggle)},     {100, sizeof(CharCliMsgHotKeyToggleMask)},
        {103, sizeof(CharCliMsgAgentSkill)},      {104, sizeof(CharCliMsgAgent)},
        {206, sizeof(CharCliMsgAdrenalineGain)},  {207, sizeof(CharCliMsgAgent)},
        {208, sizeof(CharCliMsgAgentSkillValue)}, {209, sizeof(CharCliMsgAgentSkill)},
        {210, sizeof(CharCliMsgSkillWords)},      {213, sizeof(CharCliMsgSkillReplace)},
        {216, sizeof(CharCliMsgHotKeyServerSet)}, {217, sizeof(CharCliMsgHotKeyServerBar)},
        {218, sizeof(CharCliMsgSkillWords)},      {219, sizeof(CharCliMsgSkillCopies)},
        {220, sizeof(CharCliMsgSkillCopies)},     {225, sizeof(CharCliMsgAgentSkill)},
        {226, sizeof(CharCliMsgAgentSkill)},      {227, sizeof(CharCliMsgAgentSkill)},
        {228, sizeof(CharCliMsgAgentSkillValue)}, {229, sizeof(CharCliMsgAgentSkill)},
        {230, sizeof(CharCliMsgAgentSkill)},      {231, sizeof(CharCliMsgRechargeTimed)},
    };
    for (auto [id, bytes] : rows) {
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(m_channel, id);
        ASSERT_TRUE(entry) << id;
        EXPECT_EQ(MsgDefGetMaxBytes(entry->cmds, entry->count, MSG_MAX_BUFFER_SIZE), bytes) << id;
    }
}

TEST_F(CharCliSkillTest, WireRowsDriveTheBarAndItsRecharge) {
    MakeControlled();
    s_broadcasts.clear();
    s_payloadWords = 5;
    (void)StubTakeCalls();
    CharCliWire wire = Bar(5, {SKILL_WITH_COST, SKILL_NO_COST});
    wire.U16(CHAR_MSG_HOTKEY_TOGGLE).U32(5).U8(1).U8(1);
    wire.U16(CHAR_MSG_SKILL_RECHARGE_TIMED)
        .U32(5)
        .U16(SKILL_WITH_COST)
        .U32(0)
        .U32(10)
        .U32(std::bit_cast<uint32_t>(2.5f));
    ASSERT_TRUE(Feed(wire));

    EXPECT_EQ(SlotSkill(5, 0), SKILL_WITH_COST);
    EXPECT_EQ(SlotSkill(5, 1), SKILL_NO_COST);
    EXPECT_EQ(CharCliHotKeyGetToggle(Skills(), 5, 1), 1u);
    EXPECT_EQ(CharCliHotKeyGetRecharge(Skills(), 5, 0), 2500u);   // on the context's clock
    ASSERT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_HOTKEY_BAR, UI_MSG_HOTKEY_TOGGLE,
                                                     UI_MSG_HOTKEY_RECHARGE}));
    EXPECT_EQ(s_broadcasts[0].words[0], 5u);
    EXPECT_EQ(
        std::vector<uint32_t>(s_broadcasts[1].words.begin(), s_broadcasts[1].words.begin() + 3),
        (std::vector<uint32_t>{5, 1, 1}));
    EXPECT_EQ(s_broadcasts[2].words,
              (std::vector<uint32_t>{5, SKILL_WITH_COST, 0, std::bit_cast<uint32_t>(10.0f),
                                     std::bit_cast<uint32_t>(2.5f)}));
    // On a game map the bar's skills have their effect models read ahead: the preload asks for
    // each one's expanded stream.
    for (uint32_t effect : {40, 140}) {
        char16_t path[4];
        BuildArchiveFileStreamPath(ConstEffectGetData(effect)->fileId, 2, path);
        EXPECT_EQ(TestFilesOpenCount(path), 1u) << effect;
    }

    TimeAdvanceMs(3000);   // past the end the slot still waits for the server's word
    EXPECT_EQ(CharCliHotKeyGetRecharge(Skills(), 5, 0), 1u);
    CharCliWire done;
    done.U16(CHAR_MSG_SKILL_RECHARGE_DONE).U32(5).U16(SKILL_WITH_COST).U32(0);
    ASSERT_TRUE(Feed(done));
    EXPECT_EQ(CharCliHotKeyGetRecharge(Skills(), 5, 0), 0u);
    EXPECT_TRUE(Logs().empty());
}

TEST_F(CharCliSkillTest, ControlledCharacterInventoryForgetAndReset) {
    MakeControlled();
    ASSERT_TRUE(Feed(Bar(5, {SKILL_WITH_COST})));
    ASSERT_TRUE(Feed(Bar(CASTING_HERO, {SKILL_WITH_COST})));
    CharCliWire wire;
    wire.U16(CHAR_MSG_SKILL_KNOWN_BITS)
        .Words({1, 1u << (SKILL_WITH_COST % 32)});   // skill 0 cannot be known
    wire.U16(CHAR_MSG_SKILL_PENDING_ADD)
        .U32(5)
        .U16(SKILL_WITH_COST)
        .U32(0);   // the controlled character's own use
    wire.U16(CHAR_MSG_SKILL_PENDING_ADD).U32(CASTING_HERO).U16(SKILL_WITH_COST).U32(0);
    ASSERT_TRUE(Feed(wire));
    EXPECT_EQ(CharCliSkillInvGetCopies(Skills(), SKILL_WITH_COST), 1u);
    EXPECT_EQ(CharCliSkillInvGetCopies(Skills(), 0), 0u);
    EXPECT_EQ(CharCliHotKeyIsPending(Skills(), 5, 0), 0u);
    EXPECT_EQ(CharCliHotKeyIsPending(Skills(), CASTING_HERO, 0), 1u);
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].rfind(u"CharCliSkillInvSetBits: ", 0), 0u);

    // The replaced copy leaves the controlled bar; the replacement is announced by value.
    s_broadcasts.clear();
    CharCliWire replace;
    replace.U16(CHAR_MSG_SKILL_REPLACE).U16(SKILL_TARGET).U16(SKILL_WITH_COST).U32(0);
    ASSERT_TRUE(Feed(replace));
    EXPECT_EQ(SlotSkill(5, 0), SKILL_TARGET);
    EXPECT_EQ(SlotSkill(CASTING_HERO, 0), SKILL_WITH_COST);
    ASSERT_FALSE(s_broadcasts.empty());
    EXPECT_EQ(s_broadcasts.back().id, UI_MSG_SKILL_REPLACED);
    EXPECT_EQ(s_broadcasts.back().payload, SKILL_TARGET);

    // 221 carries only the skill.
    s_broadcasts.clear();
    s_payloadWords = 2;
    CharCliWire remove;
    remove.U16(CHAR_MSG_SKILL_REMOVE).U16(SKILL_TARGET);
    ASSERT_TRUE(Feed(remove));
    EXPECT_EQ(CharCliSkillInvGetCopies(Skills(), SKILL_TARGET), 0u);
    ASSERT_EQ(BroadcastIds(), std::vector<uint32_t>{UI_MSG_SKILL_INV_REMOVED});
    EXPECT_EQ(s_broadcasts[0].words, (std::vector<uint32_t>{SKILL_TARGET, 0}));

    Receive({CHAR_MSG_AGENT_FORGET, CASTING_HERO});
    CharCliHotKey hotKey;
    EXPECT_FALSE(CharCliHotKeyGet(Skills(), CASTING_HERO, 0, &hotKey));
    EXPECT_TRUE(CharCliHotKeyGet(Skills(), 5, 0, &hotKey));
    CharCliReset();
    EXPECT_FALSE(CharCliHotKeyGet(Skills(), 5, 0, &hotKey));
    uint32_t cursor = 0, skill = 0, copies = 0;
    EXPECT_EQ(CharCliSkillInvEnum(Skills(), &cursor, &skill, &copies), 0u);
}

// Server words that break the protocol change nothing and end nothing.
TEST_F(CharCliSkillTest, MalformedRowsAreLoggedAndDropped) {
    ASSERT_TRUE(Feed(Bar(5, {SKILL_WITH_COST})));
    s_broadcasts.clear();
    struct {
        CharCliWire wire;
        const char16_t* log;
    } cases[] = {
        {CharCliWire().U16(216).U32(5).U8(8).U16(SKILL_NO_COST).U32(0),
         u"CharCliHotKeyServerSet: "},
        {CharCliWire().U16(216).U32(5).U8(1).U16(0xFFFF).U32(0), u"CharCliHotKeyServerSet: "},
        {Bar(5, {0xFFFFFF}), u"CharCliHotKeyServerBar: "},
        {CharCliWire().U16(99).U32(5).U8(32).U8(1), u"CharCliHotKeySetToggle: "},
        {CharCliWire().U16(225).U32(5).U16(SKILL_WITH_COST).U32(0),
         u"CharCliHotKeyPendingRelease: "},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Feed(c.wire));
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u) << StubText(c.log);
        EXPECT_EQ(logs[0].rfind(c.log, 0), 0u) << StubText(logs[0].c_str());
    }
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(SlotSkill(5, 0), SKILL_WITH_COST);
    EXPECT_EQ(SlotSkill(5, 1), 0u);
    EXPECT_EQ(CharCliHotKeyGetToggle(Skills(), 5, 0), 0u);

    // A counted array longer than its row allows is refused by the connection before any stub.
    EXPECT_FALSE(
        Feed(Bar(5, {SKILL_NO_COST, SKILL_NO_COST, SKILL_NO_COST, SKILL_NO_COST, SKILL_NO_COST,
                     SKILL_NO_COST, SKILL_NO_COST, SKILL_NO_COST, SKILL_NO_COST})));
    EXPECT_EQ(SlotSkill(5, 0), SKILL_WITH_COST);
}

// The bar edits send records that the connection can pack by their definitions; on a game map
// only the synthetic client (message 90) may edit.
TEST_F(CharCliSkillTest, BarEditsSendRecordsTheirDefinitionsTake) {
    MakeControlled();
    ASSERT_TRUE(Feed(Bar(5, {SKILL_WITH_COST, SKILL_NO_COST})));
    s_sent.clear();
    EXPECT_EQ(CharCliHotKeyAssign(Skills(), 5, 0, SKILL_NO_COST, 0), CHAR_MAP_GAME);
    EXPECT_TRUE(s_sent.empty());
    Receive({CHAR_MSG_CLIENT_FLAGS, CHAR_CLIENT_FLAG_SYNTH});
    EXPECT_EQ(CharCliHotKeyAssign(Skills(), 5, 2, SKILL_NO_COST, 1), 0u);
    const uint32_t bar[] = {SKILL_WITH_COST, SKILL_NO_COST};
    EXPECT_EQ(CharCliHotKeyAssignBar(Skills(), 5, 2, bar), 0u);
    CharCliHotKeySwap(Skills(), 5, 0, 1);
    CharCliHotKeySwap(Skills(), 5, 1, 6);
    CharCliHotKeyHeroUse(Skills(), 5, 0, CASTING_HERO);
    CharCliHotKeyHeroStop(Skills(), 5, 0);

    std::vector<uint32_t> ids;
    for (const auto& record : s_sent) {
        ids.push_back(record[0]);
        const MsgSendEntry* entry = MsgChannelGetSendMsg(m_channel, record[0]);
        const uint32_t bytes = uint32_t(record.size() * 4);
        ASSERT_EQ(MsgDefGetMaxBytes(entry->cmds, entry->count, MSG_MAX_BUFFER_SIZE), bytes)
            << record[0];
        std::vector<uint8_t> wire;
        MsgPackRecord(entry->cmds, entry->count, record.data(), bytes, wire);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{90, 91, 92, 93, 26, 27}));
    EXPECT_EQ(s_sent[1],
              (std::vector<uint32_t>{91, 5, 2, SKILL_WITH_COST, SKILL_NO_COST, 0, 0, 0, 0, 0, 0}));
}

}   // namespace
