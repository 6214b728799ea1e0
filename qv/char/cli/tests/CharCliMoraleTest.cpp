// Morale, pets, professions, group member lists and the observer's team order.
#include "qv/agentview/Av.h"
#include "qv/agentview/tests/AvScratchArchive.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/agentview/AvBroadcast.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// Adds pets, placed players and captured team orders to the common fixture, so that the tests
// below can state distances and compare team tokens directly.
class CharCliMoraleTest : public CharCliTest {
protected:
    // The manual selection lives outside the fixture and would otherwise carry over into the next
    // test.
    void TearDown() override {
        AvSelectSetManual(0);
        CharCliTest::TearDown();
    }
    void AddPet(uint32_t agent, uint32_t owner, uint32_t aiMode) {
        std::vector<uint32_t> record = WithText({CHAR_MSG_PET_ADD, agent, owner}, u"Rex", 32);
        // The pet's name sits in the middle of the record, so the last three words can only be
        // added after WithText has laid it out; 10 and 20 come back as value1 and value2.
        record.insert(record.end(), {10, 20, aiMode});
        Receive(record);
    }
    // Collects the agents in enumeration order. Each step fills the caller's own record, and the
    // loop ends when the call returns zero.
    std::vector<uint32_t> PetAgents() {
        std::vector<uint32_t> agents;
        uint32_t cursor = 0;
        for (CharCliPetRecord pet; CharCliPetEnumNext(&cursor, &pet);)
            agents.push_back(pet.agent);
        return agents;
    }
    // A player character of that team at {x, 0}; player ids follow the agents.
    void Player(uint32_t agent, uint32_t team, float x) {
        // One number serves as agent and player id, so the class id in the creation below leads
        // back to this player record, which is received first.
        Receive(WithText({CHAR_MSG_PLAYER_SET, agent, agent, 0, 0, 0, 0}, u"P", 32));
        Create(agent, CHAR_CLASS_PLAYER_BASE + agent, team, {x, 0, 0, 0});
    }
    // The team tokens of the last team-order broadcast.
    std::vector<uint32_t> TeamOrder() {
        // Searches from the end, because other broadcasts may have followed the last team order.
        // Without one the result is empty and matches no expected order.
        for (auto it = s_broadcasts.rbegin(); it != s_broadcasts.rend(); ++it)
            if (it->id == UI_MSG_OBSERVER_TEAMS)
                return it->words;
        return {};
    }
    // Counts team orders since the broadcasts were last cleared, which shows whether a refresh
    // took place even when the order itself did not change.
    uint32_t TeamOrders() {
        const std::vector<uint32_t> ids = BroadcastIds();
        return uint32_t(std::count(ids.begin(), ids.end(), UI_MSG_OBSERVER_TEAMS));
    }
    void SetUp() override {
        // The base set-up goes first so that nothing it installs can replace the callback set
        // below.
        CharCliTest::SetUp();
        // The team order's payload points at its tokens: they are copied as the words.
        CharCliSetBroadcastProc([](uint32_t id, void* payload) {
            if (id != UI_MSG_OBSERVER_TEAMS)
                return Broadcast(id, payload);
            const auto* order = static_cast<const TeamOrderPayload*>(payload);
            // Recorded without a payload first, so that an entry exists to take the words. The
            // tokens are copied at once because the payload only points at them and may not
            // outlive the call.
            Broadcast(id, nullptr);
            s_broadcasts.back().words.assign(order->tokens, order->tokens + order->count);
        });
    }
    // Must match the payload's layout, a count followed by a pointer to that many tokens, because
    // the callback casts to it.
    struct TeamOrderPayload {
        uint32_t count;
        const uint32_t* tokens;
    };
};

TEST_F(CharCliMoraleTest, MoralePerAgent) {
    s_payloadWords = 2;
    // A negative morale travels as an unsigned word and must read back signed. An agent with no
    // record, 10 here, reads as 0.
    Receive({CHAR_MSG_MORALE, 9, uint32_t(-3)});
    EXPECT_EQ(CharCliMoraleGet(9), -3);
    EXPECT_EQ(CharCliMoraleGet(10), 0);
    EXPECT_EQ(s_broadcasts.back().words, (std::vector<uint32_t>{9, uint32_t(-3)}));
}

TEST_F(CharCliMoraleTest, PetsAreKeptByAgentAndLoggedWhenMissingOrTwice) {
    AddPet(30, 1, 2);
    AddPet(10, 1, 0);
    // The second add for agent 30 is logged and dropped; the pets are listed as 10, 30 although 30
    // came first.
    AddPet(30, 1, 2);
    Receive({CHAR_MSG_PET_REMOVE, 11});
    Receive(WithText({CHAR_MSG_PET_RENAME, 12}, u"Max", 32));
    const auto logs = Logs();
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0], u"PetAdd (agent 30, aiMode 2): Pet already added");
    EXPECT_EQ(logs[1], u"PetRemove (agent 11): Pet not added");
    EXPECT_EQ(logs[2], u"PetRename (agent 12): Pet data not reported");
    EXPECT_EQ(PetAgents(), (std::vector<uint32_t>{10, 30}));

    // Pets answer to the same mode and target messages as heroes; the agent decides which record
    // is changed.
    Receive({CHAR_MSG_HERO_AI_MODE, 30, 3});
    Receive({CHAR_MSG_HERO_TARGET, 30, 77});
    Receive({CHAR_MSG_HERO_AI_MODE, 31, 3});   // no pet: ignored
    Receive(WithText({CHAR_MSG_PET_RENAME, 30}, u"Max", 32));
    CharCliPetRecord pet;
    // The record is fetched after all the updates, since pet is the caller's own storage.
    ASSERT_EQ(CharCliPetFind(30, &pet), 1u);
    EXPECT_EQ(pet.owner, 1u);
    EXPECT_EQ(std::u16string(pet.name), u"Max");
    EXPECT_EQ(pet.value1, 10u);
    EXPECT_EQ(pet.value2, 20u);
    EXPECT_EQ(pet.aiMode, 3u);
    EXPECT_EQ(pet.target, 77u);

    Receive({CHAR_MSG_PET_REMOVE, 10});
    // Forgetting the agent removes its pet with the same broadcast as a remove message.
    Receive({CHAR_MSG_AGENT_FORGET, 30});
    Receive({CHAR_MSG_AGENT_FORGET, 30});   // gone already: silent
    EXPECT_TRUE(Logs().empty());
    EXPECT_TRUE(PetAgents().empty());
    // Seven broadcasts in all: the duplicate add, the two failed messages, the mode for agent 31
    // and the second forget add none.
    EXPECT_EQ(BroadcastIds(),
              (std::vector<uint32_t>{UI_MSG_PET_ADDED, UI_MSG_PET_ADDED, UI_MSG_PET_AI_MODE,
                                     UI_MSG_PET_TARGET, UI_MSG_PET_NAME, UI_MSG_PET_REMOVED,
                                     UI_MSG_PET_REMOVED}));
}

TEST_F(CharCliMoraleTest, Professions) {
    // 11 is the answer for an agent without a profession record; the last check relies on it to
    // show that the record is gone.
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(4), 11u);
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(4), 11u);
    // Bits that arrive before any professions have no record to go into, so they are logged and
    // dropped.
    Receive({CHAR_MSG_PROFESSION_BITS, 4, 0x30});
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(4), 0u);

    // Primary 2, secondary 5; the last word, 7, reads back as a flag of 1.
    Receive({CHAR_MSG_PROFESSIONS, 4, 2, 5, 7});
    Receive({CHAR_MSG_PROFESSION_BITS, 4, 0x30});
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(4), 2u);
    EXPECT_EQ(CharCliAgentGetSecondaryProfession(4), 5u);
    EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(4), 0x30u);
    EXPECT_EQ(CharCliAgentGetProfessionFlags(4), 1u);
    EXPECT_EQ(CharCliProfessionsHas(4, 5), 1u);
    EXPECT_EQ(CharCliProfessionsHas(4, 3), 0u);
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{UI_MSG_PROFESSIONS, UI_MSG_SECONDARY_BITS}));

    Receive({CHAR_MSG_PROFESSIONS, 4, 1, 0, 0});   // set again: the bits stay
    EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(4), 0x30u);
    EXPECT_EQ(CharCliAgentGetProfessionFlags(4), 0u);
    Receive({CHAR_MSG_AGENT_FORGET, 4});
    EXPECT_EQ(CharCliAgentGetPrimaryProfession(4), 11u);
}

TEST_F(CharCliMoraleTest, RemovingAMemberFromTheMiddleMovesTheLastIntoItsPlace) {
    for (uint32_t player : {2u, 3u, 4u, 5u})
        Receive({CHAR_MSG_GROUP_JOIN, player, 1});
    // Group 0 means leaving. Player 3 was at index 1 of 2, 3, 4, 5, so 5 moves there and the list
    // becomes 2, 5, 4.
    Receive({CHAR_MSG_GROUP_JOIN, 3, 0});
    const CharCliGroup group = CharCliPlayerGetGroupMembers(2);
    EXPECT_EQ(std::vector<uint32_t>(group.members, group.members + group.memberCount),
              (std::vector<uint32_t>{2, 5, 4}));
    s_broadcasts.clear();
    Receive({CHAR_MSG_GROUP_SET, 1, 9});
    // A change to the group is announced once for each of its three members, in list order, with
    // the player id as the payload.
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>(3, UI_MSG_GROUP_CHANGED)));
    EXPECT_EQ(s_broadcasts[1].payload, 5u);
}

// The observed agent's team leads whatever its distance; the others weigh 1 within 1250 units of
// the focus, 0.5 within 2000, else 0.25 a character.
// The observer's selection is the agent views': they are up, their rings' art over an empty
// archive.
class CharCliObserverTest : public CharCliMoraleTest {
protected:
    // The archive is opened before the views start, so their art has somewhere to be looked up.
    void SetUp() override {
        m_archive.Open(m_dir);
        CharCliMoraleTest::SetUp();
        AvInitialize();
    }
    // Undoes the set-up in reverse: the selection is dropped while the views are still up, and the
    // archive closes last.
    void TearDown() override {
        AvSelectSetManual(0);
        AvShutdown();
        CharCliMoraleTest::TearDown();
        m_archive.Close();
    }
    // Declared before the archive, so the directory is destroyed after it.
    CTestScratch m_dir;
    AvScratchArchive m_archive;
};

TEST_F(CharCliObserverTest, ObserverOrdersTeamsByTheirActionNearTheFocus) {
    Player(1, 0x10, 5000);   // 0.25
    Player(2, 0x20, 0);      // observed: 100
    Player(3, 0x30, 1500);   // 0.5 each
    Player(4, 0x30, 1900);
    Player(5, 0x40, 1000);   // 1 + 0.25
    Player(6, 0x40, 9000);
    // Monsters count only with their class's ally flag (or a display): +1 for 0x30, none for 0x10.
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 1, 0, 0, 0, 0, 0x10, 0, 0}, u"", 8));
    Receive(WithText({CHAR_MSG_MONSTER_CLASS, 2, 0, 0, 0, 0, 0, 0, 0}, u"", 8));
    // With this monster 0x30 has 0.5 + 0.5 + 1 = 2 and passes 0x40 at 1.25; without it the two
    // would change places.
    Create(7, CHAR_CLASS_MONSTER_BASE + 1, 0x30);
    // If these two counted, 0x10 would reach 2.25 and pass 0x30; it must stay last with 0.25.
    Create(8, CHAR_CLASS_MONSTER_BASE + 2, 0x10);
    Create(9, CHAR_CLASS_MONSTER_BASE + 2, 0x10);
    s_broadcasts.clear();
    s_viewBroadcasts.clear();
    (void)StubTakeCalls();
    Receive({CHAR_MSG_OBSERVE_AGENT, 2, 0});
    EXPECT_EQ(s_viewBroadcasts.front(), (std::pair<uint32_t, uint32_t>{AV_MSG_FOCUS, 2}));
    EXPECT_EQ(TeamOrder(), (std::vector<uint32_t>{0x20, 0x30, 0x40, 0x10}));
    // A manual selection adds 100 however far it is; the order is refreshed after 5 s.
    AvSelectSetManual(3);
    // One millisecond short of the period nothing may be sent; the next step completes the 5000.
    Advance(4999);
    EXPECT_EQ(TeamOrders(), 1u);
    Advance(1);
    EXPECT_EQ(TeamOrder(), (std::vector<uint32_t>{0x30, 0x20, 0x40, 0x10}));
    EXPECT_EQ(TeamOrders(), 2u);
}

TEST_F(CharCliObserverTest, ObserverFollowsAMarkerAndStopsWithoutAFocus) {
    Player(1, 0x10, 0);
    Player(2, 0x20, 3000);
    // The marker stands where player 2 is, so 0x20 weighs 1 while player 1, 3000 away, weighs
    // 0.25.
    Receive(WithText({CHAR_MSG_MARKER_SET, 6, CharCliBits(3000), 0, 0, 0, 0, 0}, u"", 8));
    Receive({CHAR_MSG_OBSERVE_AGENT, 1, 1});
    EXPECT_EQ(AvSelectGetManual(), 1u);
    // Following a marker lets go of the agent selected by hand just before.
    Receive({CHAR_MSG_OBSERVE_MARKER, 6, 0});
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_EQ(TeamOrder(), (std::vector<uint32_t>{0x20, 0x10}));
    EXPECT_EQ(TeamOrders(), 2u);
    Advance(5000);
    EXPECT_EQ(TeamOrders(), 3u);
    // An observed agent that is gone, with no marker, ends the refresh.
    Receive({CHAR_MSG_OBSERVE_AGENT, 99, 0});
    // Long enough for four more refreshes had the timer still been running.
    Advance(20000);
    EXPECT_EQ(TeamOrders(), 3u);
    Advance(60000);
    EXPECT_EQ(TeamOrders(), 3u);
}

TEST_F(CharCliMoraleTest, ResetStopsTheObserver) {
    Player(1, 0x10, 0);
    Receive({CHAR_MSG_OBSERVE_AGENT, 1, 0});
    CharCliReset();
    Advance(5000);
    // The one order is the one sent when observation began; a timer that outlived the reset would
    // add a second after 5 s.
    EXPECT_EQ(TeamOrders(), 1u);
}

}   // namespace
