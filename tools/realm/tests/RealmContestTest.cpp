// The realm's teams and tournaments against raw game connections, unpacked by the client's own
// tables: each party told as a team once to every connection, the tournament batch on entering,
// the open tournament's registration and the round entries a c2s 148 asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "net/game/GcGameChannel.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmTeams.h"
#include "tools/realm/RealmTourney.h"
#include "tools/realm/tests/RealmRawGameClient.h"

namespace {

class RealmContestTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmRawGameClientChannels(); }

    void SetUp() override {
        m_character.SetScene(false);
        m_game.SetEntry([](CGcChannelConn&, const RealmGameHello&) {},
                        [this](CGcChannelConn& conn) { m_character.Gone(conn); });
        ASSERT_TRUE(m_game.Start());
    }
    void TearDown() override { m_game.Stop(); }

    // A raw client playing the character, once the tournaments' batch closed.
    std::unique_ptr<CRealmRawGameClient> Enter(uint32_t character) {
        auto client = std::make_unique<CRealmRawGameClient>();
        CGcChannelConn* conn = RealmRawGameClientJoin(*client, m_game);
        if (!conn)
            return nullptr;
        m_conns.push_back(conn);
        m_character.Enter(*m_conns.back(), character);
        m_character.EnterContests(*m_conns.back());
        if (!client->WaitUntil([&] { return !client->Of(MISSION_MSG_TOURN_BATCH_END).empty(); }))
            return nullptr;
        return client;
    }

    // The parties a client was told as teams, in order.
    static std::vector<uint32_t> Parties(const CRealmRawGameClient& client) {
        std::vector<uint32_t> parties;
        for (const std::vector<uint32_t>& record : client.Of(MISSION_MSG_TEAM_PARTY))
            parties.push_back(record[1]);
        return parties;
    }

    CRealmGameServer m_game;
    CRealmCharacter m_character{m_game};
    std::vector<CGcChannelConn*> m_conns;
};

}   // namespace

TEST_F(RealmContestTest, EveryPartyIsToldAsATeamOnceToEveryConnection) {
    auto first = Enter(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Parties(*first), std::vector<uint32_t>{m_character.Party(0).partyId});
    const std::vector<uint32_t> team = first->Of(MISSION_MSG_TEAM_PARTY).at(0);
    EXPECT_EQ(team[2], REALM_CHAR_TEAM);
    EXPECT_EQ(team[4], RealmCharTeamColor(CRealmCharacter::PlayerOf(0)));
    // Told as an account's party, whose account follows.
    EXPECT_EQ(team[3] & 0x1, 0x1u);
    ASSERT_EQ(first->Of(MISSION_MSG_TEAM_ACCOUNT).size(), 1u);
    EXPECT_EQ(first->Of(MISSION_MSG_TEAM_ACCOUNT)[0][1], m_character.Party(0).partyId);

    auto second = Enter(REALM_CHAR_SECOND);
    ASSERT_TRUE(second);
    // Its own party first, then those already in the map.
    EXPECT_EQ(Parties(*second), (std::vector<uint32_t>{m_character.Party(REALM_CHAR_SECOND).partyId,
                                                       m_character.Party(0).partyId}));
    ASSERT_TRUE(first->WaitUntil([&] { return Parties(*first).size() == 2; }));
    EXPECT_EQ(Parties(*first),
              (std::vector<uint32_t>{m_character.Party(0).partyId,
                                     m_character.Party(REALM_CHAR_SECOND).partyId}));
    EXPECT_NE(m_character.Party(0).partyId, m_character.Party(REALM_CHAR_SECOND).partyId);

    // The second comes again on a new connection: it is told both, the first nothing new.
    second->Close();
    ASSERT_TRUE(m_game.WaitClosed(1));
    second = Enter(REALM_CHAR_SECOND);
    ASSERT_TRUE(second);
    EXPECT_EQ(Parties(*second).size(), 2u);
    EXPECT_EQ(Parties(*first).size(), 2u);
    EXPECT_FALSE(first->Failed());
    EXPECT_FALSE(second->Failed());
}

TEST_F(RealmContestTest, TheBatchPublishesTheTournamentsAndTheOpenOneTakesRegistrations) {
    auto client = Enter(0);
    ASSERT_TRUE(client);
    std::vector<uint32_t> order;
    for (const std::vector<uint8_t>& bytes : client->Records()) {
        uint32_t id = 0;
        memcpy(&id, bytes.data(), 4);
        if (id >= MISSION_MSG_TOURN_BATCH_BEGIN && id <= MISSION_MSG_TOURN_ROUND)
            order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{MISSION_MSG_TOURN_BATCH_BEGIN, MISSION_MSG_TOURN_ADD,
                                            MISSION_MSG_TOURN_ADD, MISSION_MSG_TOURN_BATCH_END}));
    const std::vector<std::vector<uint32_t>> tourneys = client->Of(MISSION_MSG_TOURN_ADD);
    EXPECT_EQ(tourneys[0][1], REALM_TOURNEY_ANNOUNCED);
    EXPECT_EQ(tourneys[0][23], 1u);   // announced
    EXPECT_EQ(tourneys[1][1], REALM_TOURNEY_OPEN);
    EXPECT_EQ(tourneys[1][23], 2u);   // open for registration

    // Before a registration the open tournament's round is empty.
    ASSERT_TRUE(client->Send({MISSION_CMD_TOURN_ROUND, REALM_TOURNEY_OPEN, 0, 0}));
    ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(MISSION_MSG_TOURN_ROUND).empty(); }));
    EXPECT_TRUE(client->Of(MISSION_MSG_TOURN_ENTRY).empty());

    // Entering the open one's battle registers the party, once; another tournament's refuses.
    CRealmTourney& tourney = m_character.Tourney();
    EXPECT_FALSE(tourney.EnterBattle(*m_conns[0], m_character.Party(0).partyId, u"Aster Vale",
                                     REALM_TOURNEY_ANNOUNCED));
    EXPECT_TRUE(tourney.EnterBattle(*m_conns[0], m_character.Party(0).partyId, u"Aster Vale",
                                    REALM_TOURNEY_OPEN));
    EXPECT_FALSE(tourney.EnterBattle(*m_conns[0], m_character.Party(0).partyId, u"Aster Vale",
                                     REALM_TOURNEY_OPEN));
    ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(MISSION_MSG_TOURN_REGISTER).empty(); }));
    const std::vector<uint32_t> registration = client->Of(MISSION_MSG_TOURN_REGISTER)[0];
    EXPECT_EQ(registration[1], REALM_TOURNEY_OPEN);
    EXPECT_EQ(registration[2], m_character.Party(0).partyId);
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_REGISTER).size(), 1u);

    // The round lists the registered party, then closes.
    ASSERT_TRUE(client->Send({MISSION_CMD_TOURN_ROUND, REALM_TOURNEY_OPEN, 0, 0}));
    ASSERT_TRUE(client->WaitUntil([&] { return client->Of(MISSION_MSG_TOURN_ROUND).size() == 2; }));
    ASSERT_EQ(client->Of(MISSION_MSG_TOURN_ENTRY).size(), 1u);
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_ENTRY)[0][1], m_character.Party(0).partyId);
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_ROUND)[1],
              (std::vector<uint32_t>{MISSION_MSG_TOURN_ROUND, REALM_TOURNEY_OPEN, 0, 1}));

    // A round of no tournament, or past the rounds, is refused.
    const uint32_t refused = tourney.Refused();
    ASSERT_TRUE(client->Send({MISSION_CMD_TOURN_ROUND, 7, 0, 0}));
    ASSERT_TRUE(client->Send({MISSION_CMD_TOURN_ROUND, REALM_TOURNEY_OPEN, 3, 0}));
    ASSERT_TRUE(client->WaitUntil([&] { return tourney.Refused() == refused + 2; }));
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_ROUND).size(), 2u);
}
