// Players, monster classes, names and the server messages that fill them, including the ones the
// client refuses.
#include "engine/text/Text.h"
#include "engine/text/TextInt.h"
#include "net/msg/Msg.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// The definitions decode into the records the stubs read: bytes as the server sends them.
TEST_F(CharCliTest, WireMessagesReachTheirWorkers) {
    // Five kinds of message go through one buffer, so each must use up exactly its own bytes for
    // the next to be read properly.
    CharCliWire wire;
    wire.U16(CHAR_MSG_PLAYER_SET)
        .U32(7)
        .U32(5)
        .U32(0x00300000)
        .U8(12)
        .U32(0x800)
        .U32(99)
        .Text(u"Ann");
    wire.U16(CHAR_MSG_MONSTER_CLASS)
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(0x64000000)
        .U32(0)
        .U32(0x1000)
        .U8(0)
        .U8(15);
    const std::u16string wolf = TextEncode(1234);
    wire.Text(wolf);
    // The 16-bit number is the count of composite words that follow.
    wire.U16(CHAR_MSG_MONSTER_COMPOSITE).U32(2).U16(2).U32(0xA).U32(0xB);
    wire.U16(CHAR_MSG_GROUP_JOIN).U16(7).U16(3);
    wire.U16(CHAR_MSG_GROUP_SET).U16(3).U8(4);
    ASSERT_TRUE(Feed(wire));

    // The flag word 0x800 is stored as 0x808, and the joined group, 3, appears at index 5.
    const uint32_t want[CHAR_CLASS_DATA_WORDS] = {0, 0, 0, 0x00300000, 0x808, 3, 12, 0};
    EXPECT_TRUE(std::equal(want, want + CHAR_CLASS_DATA_WORDS, CharCliPlayerGetInfo(7)));
    EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(7)), u"Ann");
    // The monster is created after its class has arrived, and its name, level and look word all
    // come through the class id.
    Create(20, CHAR_CLASS_MONSTER_BASE + 2, 0);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), wolf);
    EXPECT_EQ(CharCliAgentGetLevel(20), 15u);
    EXPECT_EQ(CharCliAgentGetLookWord(20), 0x64000000u);
    // This flag comes from 0x1000 in the class's flag word.
    EXPECT_TRUE(CharCliCharacterFind(20)->m_flags & CharCliCharacter::FLAG_NO_TURN);
    uint32_t iterator = 0, word = 0;
    ASSERT_TRUE(CharCliCharacterEnumCompositeData(20, &iterator, &word));
    EXPECT_EQ(word, 0xAu);
    EXPECT_EQ(CharCliPlayerGetGroupMembers(7).value, 4u);
}

TEST_F(CharCliTest, ControlGoesToThePlayersCharacterAndIsAnnounced) {
    CharCliCharacter* character = MakeControlled();
    ASSERT_TRUE(character);
    EXPECT_EQ(character->m_agent, 5u);
    EXPECT_EQ(CharCliAgentGetControlled(), 5u);

    // Creating the character already gave control; the server's event adds the announcement, and
    // it comes after the init-reporting broadcast.
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 5, 3));
    ASSERT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_AGENT_INIT_REPORTING, UI_MSG_CHAR_CONTROLLED}));
    EXPECT_EQ(s_broadcasts[1].payload, 7u);   // the player id, by value

    // Another player's character is not the player's.
    Create(6, CHAR_CLASS_PLAYER_BASE + 8, 0x100);
    EXPECT_EQ(CharCliGetControlledChar(), character);
    // Removing the agent clears the controlled character and sets the sync position back to
    // infinity, so no position of the old character is left behind.
    AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, 5));
    EXPECT_EQ(CharCliGetControlledChar(), nullptr);
    EXPECT_TRUE(std::isinf(CharCliCtx().syncPos.x));
}

TEST_F(CharCliTest, TakingTheCharacterSetsTheSpeakersSexForTexts) {
    s_playerId = 7;
    Receive({CHAR_MSG_TEAM_TOKEN, 0x100});
    // The sex is packed into the appearance word, here 1, so the player record has to be in place
    // before control is taken.
    Receive(
        WithText({CHAR_MSG_PLAYER_SET, 7, 5, CharDataAppearancePack(6, 1), 0, 0, 0}, u"Ann", 32));
    Create(5, CHAR_CLASS_PLAYER_BASE + 7, 0x100);
    EXPECT_EQ(TextContextGet()->gender, 0u);   // creation alone leaves it
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 5, 2));
    EXPECT_EQ(TextContextGet()->gender, 1u);
}

TEST_F(CharCliTest, ServerWordsThatDisagreeAreLoggedNotFatal) {
    MapTestingSetRect(RectF{-1000, -1000, 1000, 1000});
    AvInitialize();   // the views of a map, for the monster's
    s_playerId = 7;
    Receive({CHAR_MSG_TEAM_TOKEN, 1});
    // The player's character on another team is not taken, at creation or by the server's word.
    Create(5, CHAR_CLASS_PLAYER_BASE + 7, 2);
    EXPECT_FALSE(CharCliGetControlledChar());
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 5, 1));
    EXPECT_FALSE(CharCliGetControlledChar());
    // One line comes from the creation and one from the server's event, each naming the function
    // that turned the character down.
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].rfind(u"CharCliCharacterCreate: ", 0), 0u);
    EXPECT_EQ(logs[1].rfind(u"CharCliCharacterSetControl: ", 0), 0u);
    // The same event succeeds once the player's token matches the character's team: the token is
    // compared when the event arrives and an earlier refusal is not remembered.
    Receive({CHAR_MSG_TEAM_TOKEN, 2});
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 5, 1));
    ASSERT_TRUE(CharCliGetControlledChar());

    // A class of neither kind gets no view and no name; control of a monster is refused.
    (void)StubTakeCalls();
    // This class id carries neither the player nor the monster base, so there is nothing to take a
    // name from and the result is empty.
    Create(6, (1u << 28) + 1, 1);
    Create(7, CHAR_CLASS_MONSTER_BASE + 1, 1);
    AgentTestSend(AgentRecValue(AGENT_MSG_SERVER_EVENT, 7, 1));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(6)), u"");
    EXPECT_EQ(CharCliGetControlledChar()->m_agent, 5u);
    EXPECT_EQ(AvGetType(7), 219u);
    // The view focus moves to the monster even though control stays with agent 5.
    EXPECT_EQ(s_viewBroadcasts.back(), (std::pair<uint32_t, uint32_t>{AV_MSG_FOCUS, 7}));
    EXPECT_EQ(Logs().size(), 3u);
    AvShutdown();
}

TEST_F(CharCliTest, MessageInitReportingEmptiesListsAndResetsSync) {
    // State is put straight into the context, so that the message has something to clear.
    CharCliCtx().syncPos = CharCliPos{1, 2, 0, 0};
    CharCliCtx().missionIds = {{4, u"", 0}};
    Receive({CHAR_MSG_INIT_REPORTING});
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_AGENT_INIT_REPORTING}));
    EXPECT_TRUE(CharCliCtx().missionIds.empty());
    // Infinity marks that there is no sync position; the old 1, 2 must not survive.
    EXPECT_TRUE(std::isinf(CharCliCtx().syncPos.x));
}

TEST_F(CharCliTest, NameRulesInOrder) {
    const std::u16string unknown = TextEncode(3);
    const std::u16string wolf = TextEncode(1234), rex = TextEncodeParams(40000, 1, 2u, 0);
    s_playerId = 7;
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 4, 0, 0, 0, 0, 0, 0, 0}, wolf.c_str(), 8));
    Receive(WithText({CHAR_MSG_PLAYER_NAME, 9}, u"Bob", 32));
    Create(20, CHAR_CLASS_MONSTER_BASE + 4, 0);
    Create(21, CHAR_CLASS_PLAYER_BASE + 9, 0);
    // Agents 20 and 22 share one monster class, so any difference between their names comes from
    // the hero or from the server's own name.
    Create(22, CHAR_CLASS_MONSTER_BASE + 4, 0);
    Receive({CHAR_MSG_HERO_ADD, 3, 1, 0, 0, 0, 0, 0, 0});
    Receive({CHAR_MSG_HERO_ACTIVATE, 3, 22, 0, 0});
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), wolf);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(21)), CharCliPlayerGetName(9));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(22)),
              TextEncode(ConstHeroGetClientData(3)->textIds[0]));
    // An agent nobody has described still gets a text, never null.
    EXPECT_EQ(std::u16string(CharCliAgentGetName(99)), unknown);

    // A name from the server comes before the hero's and the class's; a lone terminator is none.
    Receive(WithText({CHAR_MSG_AGENT_NAME, 22}, rex.c_str(), 32));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(22)), rex);
    Receive(WithText({CHAR_MSG_AGENT_NAME, 20}, u"", 32));
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), wolf);

    // The controlled character's own cached name comes first of all.
    Receive(WithText({CHAR_MSG_PLAYER_SET, 7, 21, 0, 0, 0, 0}, u"Bob", 32));
    CharCliCtx().ownName = u"Me";
    EXPECT_EQ(std::u16string(CharCliAgentGetName(21)), u"Me");
}

TEST_F(CharCliTest, PlayerWhoLeftKeepsNamesAndLosesAgent) {
    // The display is stored before the player leaves, so that its removal, and the party calls
    // that go with it, can be seen.
    Receive({CHAR_MSG_DISPLAY, 5, 0x33, CHAR_CLASS_PLAYER_BASE + 7});
    Receive(WithText({CHAR_MSG_PLAYER_SET, 7, 5, 0x1234, 2, 0x800, 0}, u"Ann", 32));
    EXPECT_EQ(CharCliPlayerGetAgent(7), 5u);
    // The received 0x800 reads as 0x808 while the player is here; the whole word drops to 0 on
    // leaving.
    EXPECT_EQ(CharCliPlayerGetInfo(7)[4], 0x808u);
    EXPECT_EQ(CharCliPlayerFindByName(u"Ann"), 7u);
    // The display has already caused party calls of its own, which would mix with those of the
    // departure.
    s_partyCalls.clear();
    (void)StubTakeCalls();

    Receive({CHAR_MSG_PLAYER_LEFT, 7});
    EXPECT_EQ(CharCliPlayerGetAgent(7), 0u);
    EXPECT_EQ(CharCliPlayerGetInfo(7)[4], 0u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(7)), u"Ann");
    // The plain name stays readable, and the display name is the same text passed as a parameter
    // to text 2729.
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(7)),
              TextEncodeParams(2729, TEXT_PARAM_STR_FIRST, u"Ann", 0));
    // Its agent left as by message 61: the parties of the display's team hear of it.
    EXPECT_EQ(s_partyCalls, (std::vector<std::string>{"clear 511,5", "clear 512,5"}));
    EXPECT_EQ(AvCharExists(5), 0u);   // its stored view data went with it
    EXPECT_FALSE(CharCliAgentHasDisplay(5));
}

TEST_F(CharCliTest, AgentGoneBroadcastsOnlyForTheAgentSet) {
    Receive(WithText({CHAR_MSG_AGENT_NAME, 30}, TextEncode(5), 32));
    // The agent is not in agentSet, so its name is dropped without a broadcast.
    Receive({CHAR_MSG_AGENT_GONE, 30});
    EXPECT_TRUE(BroadcastIds().empty());
    EXPECT_TRUE(CharCliCtx().agentInfo[30].name.empty());
    // Membership is what makes the second departure heard; the agent itself is the payload.
    CharCliCtx().agentSet = {30};
    Receive({CHAR_MSG_AGENT_GONE, 30});
    ASSERT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_AGENT_GONE}));
    EXPECT_EQ(s_broadcasts[0].payload, 30u);
}

TEST_F(CharCliTest, GroupsMoveMembersAndAnnounceChangesOnce) {
    Receive({CHAR_MSG_GROUP_JOIN, 3, 1});
    // Joining the group one is already in changes nothing, so three joins give two broadcasts.
    Receive({CHAR_MSG_GROUP_JOIN, 3, 1});
    Receive({CHAR_MSG_GROUP_JOIN, 4, 1});
    EXPECT_EQ(BroadcastIds(), std::vector<uint32_t>(2, UI_MSG_GROUP_CHANGED));
    CharCliGroup group = CharCliPlayerGetGroupMembers(4);
    EXPECT_EQ(std::vector<uint32_t>(group.members, group.members + group.memberCount),
              (std::vector<uint32_t>{3, 4}));

    Receive({CHAR_MSG_GROUP_JOIN, 3, 2});   // leaves 1's group: the last member takes its place
    group = CharCliPlayerGetGroupMembers(4);
    EXPECT_EQ(std::vector<uint32_t>(group.members, group.members + group.memberCount),
              (std::vector<uint32_t>{4}));

    s_broadcasts.clear();
    Receive({CHAR_MSG_GROUP_SET, 1, 9});
    EXPECT_EQ(CharCliPlayerGetGroupMembers(4).value, 9u);
    // Player 3 moved to group 2 and must not hear of group 1; only player 4 does.
    ASSERT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_GROUP_CHANGED}));
    EXPECT_EQ(s_broadcasts[0].payload, 4u);
}

TEST_F(CharCliTest, AgentValuePairsKeepOnePerAgent) {
    Receive({CHAR_MSG_AGENT_PAIR, 8, 1});
    Receive({CHAR_MSG_AGENT_PAIR, 9, 2});
    // Agent 8 already has a pair, so its value is replaced and the list stays at two entries.
    Receive({CHAR_MSG_AGENT_PAIR, 8, 3});
    EXPECT_EQ(CharCliCtx().agentPairs.size(), 2u);
    EXPECT_EQ(*CharCliAgentPairGetValue(8), 3u);
    Receive({CHAR_MSG_AGENT_FORGET, 8});
    // The getter returns a pointer to the value and null when the agent has none, so callers must
    // check it before reading.
    EXPECT_EQ(CharCliAgentPairGetValue(8), nullptr);
    EXPECT_EQ(*CharCliAgentPairGetValue(9), 2u);
}

TEST_F(CharCliTest, DisplayEntryIsInsertedOnceAndToldToTheParties) {
    Receive({CHAR_MSG_DISPLAY, 12, 4, CHAR_CLASS_MONSTER_BASE + 1});
    // The second entry for agent 12 is dropped: token 4 stays, and no calls for 51 and 52 appear.
    Receive({CHAR_MSG_DISPLAY, 12, 5, CHAR_CLASS_MONSTER_BASE + 2});
    EXPECT_EQ(s_partyCalls, (std::vector<std::string>{"set 41,12", "set 42,12"}));
    EXPECT_EQ(CharCliDisplayFind(12)->teamToken, 4u);
}

TEST_F(CharCliTest, EquipmentSetsPropsAndAnnouncesBundles) {
    Create(40, CHAR_CLASS_MONSTER_BASE + 1, 0);
    // Item 100 has the type of a bundle and item 101 has not, which is why putting 101 in slot 0
    // drops the bundle.
    s_itemTypes = {{100, 6}, {101, 2}};
    (void)StubTakeCalls();
    Receive({CHAR_MSG_EQUIP_HANDS, 40, 100, 0});
    EXPECT_EQ(CharCliAgentGetBundle(40), 100u);
    Receive({CHAR_MSG_EQUIP_ONE, 40, 0, 101});
    EXPECT_EQ(CharCliAgentGetBundle(40), 0u);
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_BUNDLE_TAKEN, UI_MSG_BUNDLE_DROPPED}));
    // Each slot gets an item with its own number, so any item read back tells which slot it came
    // from. Slot 0 gets item 0, which means empty.
    Receive({CHAR_MSG_EQUIP_ALL, 40, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(CharCliCharacterFind(40)->m_weaponType, 46u);   // slot 0 empty
    // Slot i shows as view prop V[i]; the getter reads prop p from slot S[p].
    const uint32_t slotOfProp[CHAR_EQUIP_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};
    // For example prop 5 reads slot 3, so it must return item 3.
    for (uint32_t prop = 0; prop < CHAR_EQUIP_SLOTS; ++prop)
        EXPECT_EQ(CharCliAgentGetProp(40, prop), slotOfProp[prop]);
    const auto calls = TakeViewCalls();
    ASSERT_GE(calls.size(), 9u);
    // The last nine view calls follow the slots in order. Slot 0 is empty and gives an unequip,
    // and the fourth call puts item 3 of slot 3 on view prop 5.
    EXPECT_EQ(calls[calls.size() - 9], "unequip, 40, 0");
    EXPECT_EQ(calls[calls.size() - 6], "equip, 40, 5, 3");
}

// Costume pieces of slots 7 (bodies) and 8 (hats) wear their set's aura; sets without one (44)
// add nothing.
TEST_F(CharCliTest, CostumesAddAndRemoveTheirSetsAuras) {
    Create(40, CHAR_CLASS_MONSTER_BASE + 1, 0);
    s_itemLooks = {
        {200, {4160, 0, 0}}, {201, {12304, 0, 0}}, {202, {4224, 0, 0}}, {203, {4416, 0, 0}}};
    struct Case {
        uint32_t slot, item;
        std::vector<std::string> auras;
    };
    // The rows build on each other: 202 takes aura 42 off before it adds 17, 203 has no aura and
    // only removes 17, and emptying slot 7 at the end finds nothing to remove. Reordering them
    // changes the expected calls.
    for (const Case& c :
         {Case{7, 200, {"aura, 40, 42, 1"}}, Case{7, 202, {"aura, 40, 42, 0", "aura, 40, 17, 1"}},
          Case{8, 201, {"aura, 40, 6, 1"}}, Case{7, 203, {"aura, 40, 17, 0"}},
          Case{8, 0, {"aura, 40, 6, 0"}}, Case{7, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.slot << "/" << c.item);
        (void)TakeViewCalls();
        Receive({CHAR_MSG_EQUIP_ONE, 40, c.slot, c.item});
        std::vector<std::string> auras;
        for (const std::string& call : TakeViewCalls()) {
            // Equipping makes other view calls too; only those for auras are compared.
            if (call.rfind("aura", 0) == 0)
                auras.push_back(call);
        }
        EXPECT_EQ(auras, c.auras);
    }
}

// Server data that breaks the protocol is logged and dropped; ids that would grow the arrays by
// gigabytes are refused.
TEST_F(CharCliTest, BadServerDataIsLoggedAndDropped) {
    Create(40, CHAR_CLASS_MONSTER_BASE + 1, 0);
    // The record declares nine composite words, one over the limit of eight; the resize supplies
    // them so that the count is its only fault.
    std::vector<uint32_t> composite = {CHAR_MSG_MONSTER_COMPOSITE, 1, 9};
    composite.resize(3 + 9, 7);
    struct Case {
        const char* what;
        std::vector<uint32_t> record;
        const char16_t* logStart;
    };
    // Each row must leave exactly one log line, matched by its start so that the detail after the
    // function's name can vary.
    for (const Case& c : {
             Case{"86 over 8 words", composite, u"CharCliOnMonsterComposite: "},
             Case{"110 prop 9", {CHAR_MSG_EQUIP_ONE, 40, 9, 5}, u"CharCliOnEquip: "},
             Case{"player id 65536", WithText({CHAR_MSG_PLAYER_NAME, 0x10000}, u"Z", 32),
                  u"CharCliOnPlayerName: "},
             Case{"player id with class bits",
                  WithText({CHAR_MSG_PLAYER_SET, 0x30000001, 0, 0, 0, 0, 0}, u"Z", 32),
                  u"CharCliOnPlayerSet: "},
             Case{"monster class 65536",
                  WithText({CHAR_MSG_MONSTER_CLASS, 0x10000, 0, 0, 0, 0, 0, 0, 0}, u"Z", 8),
                  u"CharCliOnMonsterClass: "},
             Case{"agent 0x100001", WithText({CHAR_MSG_AGENT_NAME, 0x100001}, u"Z", 32),
                  u"CharCliOnAgentName: "},
             Case{"agent 0xFFFFFFFF gone",
                  {CHAR_MSG_AGENT_GONE, 0xFFFFFFFF},
                  u"CharCliAgentLeave: "},
             Case{"display of agent 0x100001",
                  {CHAR_MSG_DISPLAY, 0x100001, 1, 1},
                  u"CharCliOnDisplay: "},
         }) {
        SCOPED_TRACE(c.what);
        Receive(c.record);
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind(c.logStart, 0), 0u) << std::string(logs[0].begin(), logs[0].end());
    }
    const CharCliContext& context = CharCliCtx();
    EXPECT_TRUE(context.players.empty());
    // Class 1 is in use by agent 40, so at most indexes 0 and 1 may exist; a row for class 65536
    // would show here at once.
    EXPECT_LE(context.monsterClasses.size(), 2u);
    EXPECT_TRUE(context.agentInfo.empty());
    EXPECT_TRUE(context.displays.empty());
    EXPECT_EQ(CharCliAgentGetProp(40, 0), 0u);
}

// A player's name becomes a literal parameter, which holds no character below 10: the client
// drops them on receipt (one log line a name) instead of handing them to the encoder.
TEST_F(CharCliTest, PlayerNamesLoseControlCharactersOnReceipt) {
    // The literal is split after the first escape because A is a hexadecimal digit and would be
    // read as part of it. The explicit length 6 counts the three control characters along with A,
    // n, n.
    const std::u16string name(
        u"\x01"
        u"A\x09n\x05n",
        6);
    CharCliWire wire;
    wire.U16(CHAR_MSG_PLAYER_NAME).U32(3).Text(name);
    // Names arrive by two messages, and both must strip them; player 3 takes the first way and
    // player 4 the second.
    wire.U16(CHAR_MSG_PLAYER_SET).U32(4).U32(0).U32(0).U8(0).U32(0).U32(0).Text(name);
    ASSERT_TRUE(Feed(wire));
    for (uint32_t playerId : {3u, 4u}) {
        EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(playerId)), u"Ann");
        EXPECT_EQ(std::u16string(CharCliPlayerGetName(playerId)),
                  TextEncodeParams(2729, TEXT_PARAM_STR_FIRST, u"Ann", 0));
    }
    const auto logs = Logs();
    // Three characters are dropped from each name, but each name gives only one line.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].rfind(u"CharCliOnPlayerName: ", 0), 0u);
    EXPECT_EQ(logs[1].rfind(u"CharCliOnPlayerSet: ", 0), 0u);
}

// Monster and agent names are coded strings that the windows nest in their own texts: one that
// does not validate is dropped on receipt (logged), and the name rules fall back past it.
TEST_F(CharCliTest, NamesThatAreNoCodedStringsAreDropped) {
    const std::u16string wolf = TextEncode(1234);
    // The bad name is dropped but the class is still usable: the agent made from it has an empty
    // name.
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 4, 0, 0, 0, 0, 0, 0, 0}, u"N", 8));
    Create(20, CHAR_CLASS_MONSTER_BASE + 4, 0);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(20)), u"");
    // The class is sent again after the agent exists, and the agent shows the new name: it is
    // looked up when asked for, not copied at creation.
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 4, 0, 0, 0, 0, 0, 0, 0}, wolf.c_str(), 8));
    const char16_t unterminated[] = {0x0105, 0x0107, u'x', 0};   // a literal without its end
    Receive(WithText({CHAR_MSG_AGENT_NAME, 20}, unterminated, 32));
    const std::u16string name = CharCliAgentGetName(20);
    EXPECT_EQ(name, wolf);
    // The name that survives can be nested as a coded parameter, which is what the check on
    // receipt is for.
    EXPECT_TRUE(TextEncodeParams(2502, TEXT_PARAM_CODED_FIRST, name.c_str(), 0)[0]);
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], u"CharCliOnMonsterClass: name is no coded string");
    EXPECT_EQ(logs[1], u"CharCliOnAgentName: name is no coded string");
}

TEST_F(CharCliTest, AllegianceByTeamTokenAndMonsterFlags) {
    // The allegiances below are relative to this token, so it must be in place before they are
    // read.
    Receive({CHAR_MSG_TEAM_TOKEN, 0x100});
    struct Case {
        uint32_t team, classId, flags, want;
    };
    uint32_t agent = 60;
    // The first three tokens settle the answer for players and monsters alike. Otherwise a foreign
    // team gives 3 and the own team 1 for a player, while own-team monsters go by their flags:
    // 0x20 gives 1, 0x300 gives 6, 0x100 alone 5 and none 4.
    for (const Case& c : {Case{0x616E696D, CHAR_CLASS_MONSTER_BASE + 1, 0, 2},
                          Case{0x6E6F6E63, CHAR_CLASS_MONSTER_BASE + 1, 0, 6},
                          Case{0x6E6F6E6E, CHAR_CLASS_PLAYER_BASE + 3, 0, 6},
                          Case{0x200, CHAR_CLASS_PLAYER_BASE + 3, 0, 3},
                          Case{0x100, CHAR_CLASS_PLAYER_BASE + 3, 0, 1},
                          Case{0x100, CHAR_CLASS_MONSTER_BASE + 1, 0x20, 1},
                          Case{0x100, CHAR_CLASS_MONSTER_BASE + 1, 0x300, 6},
                          Case{0x100, CHAR_CLASS_MONSTER_BASE + 1, 0x100, 5},
                          Case{0x100, CHAR_CLASS_MONSTER_BASE + 1, 0, 4}}) {
        SCOPED_TRACE(agent);
        // Class 1 is redefined before each creation, so every row sees its own flags.
        Receive(WithText({CHAR_MSG_MONSTER_CLASS, 1, 0, 0, 0, 0, c.flags, 0, 0}, TextEncode(6), 8));
        Create(agent, c.classId, c.team);
        EXPECT_EQ(CharCliAgentGetAllegiance(agent), c.want);
        // A fresh agent for each row keeps earlier characters out of the way.
        ++agent;
    }
}

TEST_F(CharCliTest, ResetEmptiesRecords) {
    Receive(WithText({CHAR_MSG_PLAYER_NAME, 9}, u"Bob", 32));
    Receive({CHAR_MSG_AGENT_PAIR, 8, 1});
    Receive({CHAR_MSG_TEAM_TOKEN, 5});
    CharCliReset();
    // After a reset the player is unknown and the name is null, not an empty string.
    EXPECT_EQ(CharCliPlayerGetPlainName(9), nullptr);
    EXPECT_EQ(CharCliAgentPairGetValue(8), nullptr);
    EXPECT_EQ(CharCliCtx().playerTeamToken, 0u);
    EXPECT_TRUE(std::isinf(CharCliCtx().syncPos.x));
}

}   // namespace
