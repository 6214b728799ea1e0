// The realm's teams, tournaments and parties against raw game connections, unpacked by the
// client's own tables: each party told as a team once to every connection, the tournament batch on
// entering, the open tournament's registration and the round entries a c2s 148 asks for; the
// henchman, the party battle, the map entry and the party search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "net/game/GcGameChannel.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "qv/party/cli/PartyCli.h"
#include "tools/realm/RealmParty.h"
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

    // The first player's party with the second in it: invited by name, accepted.
    void FormParty(CRealmRawGameClient& first, CRealmRawGameClient& second) {
        const uint32_t party = m_character.Party(0).partyId;
        ASSERT_TRUE(
            first.Send(RealmRawTextRecord(PARTY_CMD_INVITE_NAME, {}, REALM_PVP_CHARACTER, 20)));
        ASSERT_TRUE(
            second.WaitUntil([&] { return !second.Of(PARTY_MSG_INVITE_RECEIVED).empty(); }));
        ASSERT_TRUE(second.Send({PARTY_CMD_ACCEPT, party}));
        ASSERT_TRUE(second.WaitUntil([&] {
            return !second.Of(PARTY_MSG_OWN_PARTY).empty() &&
                   second.Of(PARTY_MSG_OWN_PARTY).back().at(1) == party;
        }));
        ASSERT_EQ(m_character.Party(REALM_CHAR_SECOND).partyId, party);
    }

    // The ids of a client's records among those of interest, in the order they came.
    static std::vector<uint32_t> Order(const CRealmRawGameClient& client,
                                       const std::vector<uint32_t>& ids) {
        return client.Ids(
            [&](uint32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); });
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
    const std::vector<uint32_t> order = client->Ids([](uint32_t id) {
        return id >= MISSION_MSG_TOURN_BATCH_BEGIN && id <= MISSION_MSG_TOURN_ROUND;
    });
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
    EXPECT_FALSE(tourney.EnterBattle({m_conns[0]}, m_character.Party(0).partyId, u"Aster Vale",
                                     REALM_TOURNEY_ANNOUNCED));
    EXPECT_TRUE(tourney.EnterBattle({m_conns[0]}, m_character.Party(0).partyId, u"Aster Vale",
                                    REALM_TOURNEY_OPEN));
    EXPECT_FALSE(tourney.EnterBattle({m_conns[0]}, m_character.Party(0).partyId, u"Aster Vale",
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

// The henchman stands by the start points for everyone, named, marked as a henchman and available;
// the first leader to invite it by its agent has it (every member hears), nobody else may until it
// is kicked, when it is available to all again. Another agent is no henchman.
TEST_F(RealmContestTest, TheHenchmanJoinsOneLeadersPartyAndIsFreeAgainWhenKicked) {
    auto first = Enter(0);
    auto second = Enter(REALM_CHAR_SECOND);
    ASSERT_TRUE(first && second);
    for (CRealmRawGameClient* client : {first.get(), second.get()}) {
        const auto classes = client->Of(CHAR_MSG_MONSTER_CLASS);
        ASSERT_TRUE(std::any_of(classes.begin(), classes.end(), [](const auto& record) {
            return record[1] == REALM_HENCHMAN_CLASS_INDEX && record[6] == 0x10;
        }));
        ASSERT_EQ(client->Of(CHAR_MSG_AGENT_SET_ADD).size(), 1u);
        EXPECT_EQ(client->Of(CHAR_MSG_AGENT_SET_ADD)[0][1], REALM_HENCHMAN_AGENT);
        // Named by a coded literal.
        const auto names = client->Of(CHAR_MSG_AGENT_NAME);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0][1], REALM_HENCHMAN_AGENT);
        EXPECT_EQ(RealmRawTextAt(names[0], 2, 32), RealmCharCodedLiteral(REALM_HENCHMAN_NAME));
    }
    const uint32_t refused = m_character.Party().refused;
    ASSERT_TRUE(first->Send({PARTY_CMD_INVITE_AGENT, REALM_CHAR_SECOND_AGENT}));
    ASSERT_TRUE(first->Send({PARTY_CMD_INVITE_AGENT, REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(first->WaitUntil([&] { return !first->Of(PARTY_MSG_HENCHMAN_ADD).empty(); }));
    const std::vector<uint32_t> joined = first->Of(PARTY_MSG_HENCHMAN_ADD)[0];
    EXPECT_EQ(joined[1], m_character.Party(0).partyId);
    EXPECT_EQ(joined[2], REALM_HENCHMAN_AGENT);
    EXPECT_EQ(RealmRawTextAt(joined, 3, 20), REALM_HENCHMAN_NAME);
    EXPECT_EQ(m_character.Party(0).henchmen, std::vector<uint32_t>{REALM_HENCHMAN_AGENT});
    // Taken: the second's leader may not have it, nor kick it from the first's party.
    ASSERT_TRUE(second->Send({PARTY_CMD_INVITE_AGENT, REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(second->Send({PARTY_CMD_KICK_AGENT, REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(first->WaitUntil([&] { return m_character.Party().refused == refused + 3; }));
    EXPECT_TRUE(m_character.Party(REALM_CHAR_SECOND).henchmen.empty());
    EXPECT_TRUE(second->Of(PARTY_MSG_HENCHMAN_ADD).empty());

    ASSERT_TRUE(first->Send({PARTY_CMD_KICK_AGENT, REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(first->WaitUntil([&] { return !first->Of(PARTY_MSG_HENCHMAN_REMOVE).empty(); }));
    EXPECT_EQ(first->Of(PARTY_MSG_HENCHMAN_REMOVE)[0],
              (std::vector<uint32_t>{PARTY_MSG_HENCHMAN_REMOVE, m_character.Party(0).partyId,
                                     REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(second->WaitUntil([&] { return second->Of(CHAR_MSG_AGENT_SET_ADD).size() == 2; }));
    ASSERT_TRUE(second->Send({PARTY_CMD_INVITE_AGENT, REALM_HENCHMAN_AGENT}));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_HENCHMAN_ADD).empty(); }));
    EXPECT_EQ(m_character.Party(REALM_CHAR_SECOND).henchmen,
              std::vector<uint32_t>{REALM_HENCHMAN_AGENT});
    // Its party gone, the henchman is free for the first again.
    second->Close();
    ASSERT_TRUE(first->WaitUntil([&] { return first->Of(CHAR_MSG_AGENT_SET_ADD).size() == 3; }));
}

// The map lists one battle, the open tournament's. Its entry needs the party's enter request; it
// registers the party for the tournament and ends the request; the party registers once, and a
// battle the map does not list is refused.
TEST_F(RealmContestTest, APartysBattleEntryRegistersItForTheOpenTournamentOnce) {
    auto client = Enter(0);
    ASSERT_TRUE(client);
    ASSERT_EQ(client->Of(PARTY_MSG_BATTLE_ADD).size(), 1u);
    const std::vector<uint32_t> battle = client->Of(PARTY_MSG_BATTLE_ADD)[0];
    EXPECT_EQ(battle[1], REALM_PARTY_BATTLE);
    EXPECT_EQ(battle.back(), REALM_TOURNEY_OPEN);
    const auto enterBattle = [&](uint32_t id) {
        return client->Send(RealmRawTextRecord(PARTY_CMD_ENTER_BATTLE, {id}, u"", 64));
    };
    const auto refusals = [&] { return client->Of(PARTY_MSG_TRAVEL_REFUSED).size(); };

    ASSERT_TRUE(enterBattle(REALM_PARTY_BATTLE));   // no enter request yet
    ASSERT_TRUE(client->WaitUntil([&] { return refusals() == 1; }));
    ASSERT_TRUE(client->Send({PARTY_CMD_ENTER}));
    ASSERT_TRUE(enterBattle(REALM_PARTY_BATTLE + 1));
    ASSERT_TRUE(client->WaitUntil([&] { return refusals() == 2; }));
    EXPECT_EQ(client->Of(PARTY_MSG_TRAVEL_REFUSED)[1][1], uint32_t(PARTY_RESULT_REFUSED));
    ASSERT_TRUE(enterBattle(REALM_PARTY_BATTLE));
    ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(PARTY_MSG_ENTER_WITHDRAWN).empty(); }));
    EXPECT_EQ(Order(*client,
                    {MISSION_MSG_TOURN_REGISTER, PARTY_MSG_ENTER_STATE, PARTY_MSG_ENTER_WITHDRAWN}),
              (std::vector<uint32_t>{MISSION_MSG_TOURN_REGISTER, PARTY_MSG_ENTER_STATE,
                                     PARTY_MSG_ENTER_WITHDRAWN}));
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_REGISTER)[0][2], m_character.Party(0).partyId);
    EXPECT_FALSE(m_character.Party(0).enterRequested);

    ASSERT_TRUE(client->Send({PARTY_CMD_ENTER}));
    ASSERT_TRUE(enterBattle(REALM_PARTY_BATTLE));
    ASSERT_TRUE(client->WaitUntil([&] { return refusals() == 3; }));
    EXPECT_EQ(client->Of(MISSION_MSG_TOURN_REGISTER).size(), 1u);
    EXPECT_EQ(m_character.Tourney().Refused(), 1u);
}

// The leader's entry of the realm's map runs the enter states on every member and redirects each
// between them; a member who does not lead, another map, or a realm that cannot redirect is
// refused.
TEST_F(RealmContestTest, TheLeadersMapEntryRedirectsEveryMember) {
    auto first = Enter(0);
    auto second = Enter(REALM_CHAR_SECOND);
    ASSERT_TRUE(first && second);
    ASSERT_NO_FATAL_FAILURE(FormParty(*first, *second));
    const auto enterMap = [&](CRealmRawGameClient& client, uint32_t map) {
        return client.Send({PARTY_CMD_ENTER_MAP, map, 0, 0});
    };
    ASSERT_TRUE(enterMap(*first, REALM_ENTRY_MAP));   // no redirect yet
    ASSERT_TRUE(first->WaitUntil([&] { return first->Of(PARTY_MSG_TRAVEL_REFUSED).size() == 1; }));

    std::vector<CGcChannelConn*> redirected;
    m_character.SetRedirect([&](CGcChannelConn& conn) {
        redirected.push_back(&conn);
        CGcRecord(MISSION_MSG_REDIRECT)
            .Zeros(24)
            .U32(0)
            .U32(0)
            .U32(REALM_ENTRY_MAP)
            .U32(0)
            .U32(0)
            .SendOn(conn);
        return true;
    });
    ASSERT_TRUE(enterMap(*second, REALM_ENTRY_MAP));
    ASSERT_TRUE(enterMap(*first, REALM_ENTRY_MAP + 1));
    ASSERT_TRUE(first->WaitUntil([&] { return first->Of(PARTY_MSG_TRAVEL_REFUSED).size() == 2; }));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(PARTY_MSG_TRAVEL_REFUSED).empty(); }));
    EXPECT_TRUE(redirected.empty());

    ASSERT_TRUE(enterMap(*first, REALM_ENTRY_MAP));
    for (CRealmRawGameClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(
            client->WaitUntil([&] { return client->Of(PARTY_MSG_ENTER_STATE).size() == 3; }));
        EXPECT_EQ(Order(*client, {PARTY_MSG_ENTER_STATE, MISSION_MSG_REDIRECT}),
                  (std::vector<uint32_t>{PARTY_MSG_ENTER_STATE, PARTY_MSG_ENTER_STATE,
                                         MISSION_MSG_REDIRECT, PARTY_MSG_ENTER_STATE}));
        std::vector<uint32_t> states;
        for (const std::vector<uint32_t>& record : client->Of(PARTY_MSG_ENTER_STATE))
            states.push_back(record[1]);
        EXPECT_EQ(states,
                  (std::vector<uint32_t>{REALM_PARTY_ENTER_ASKED, REALM_PARTY_ENTER_COMMITTED, 0}));
    }
    EXPECT_EQ(redirected, (std::vector<CGcChannelConn*>{m_conns[0], m_conns[1]}));
    m_character.SetRedirect(nullptr);
}

// A raw client's search commands reach the realm: the first advertises its party, every player
// hears the entry and the first its own id; the second, advertising too, asks the first's entry
// and both hear the request; the first withdraws and its entry goes for both.
TEST_F(RealmContestTest, PartiesAdvertiseAndAskInThePartySearch) {
    auto first = Enter(0);
    auto second = Enter(REALM_CHAR_SECOND);
    ASSERT_TRUE(first && second);
    const uint32_t party = m_character.Party(0).partyId;
    const uint32_t secondParty = m_character.Party(REALM_CHAR_SECOND).partyId;
    ASSERT_TRUE(first->Send(
        RealmRawTextRecord(PARTY_CMD_SEARCH_ADVERTISE, {1}, u"Bound for the ridge", 32, {0})));
    for (CRealmRawGameClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(PARTY_MSG_SEARCH_ENTRY).empty(); }));
        const std::vector<uint32_t> entry = client->Of(PARTY_MSG_SEARCH_ENTRY)[0];
        EXPECT_EQ(entry[1], party);
        EXPECT_EQ(entry[3], 1u);   // the kind
        EXPECT_EQ(RealmRawTextAt(entry, 8, 32), u"Bound for the ridge");
        EXPECT_EQ(RealmRawTextAt(entry, 24, 20), REALM_ROLE_CHARACTER);
    }
    ASSERT_TRUE(first->WaitUntil([&] { return !first->Of(PARTY_MSG_SEARCH_OWN).empty(); }));
    EXPECT_EQ(first->Of(PARTY_MSG_SEARCH_OWN)[0][1], party);
    EXPECT_TRUE(m_character.Party(0).advertised);

    ASSERT_TRUE(second->Send(RealmRawTextRecord(PARTY_CMD_SEARCH_ADVERTISE, {0}, u"Any", 32, {0})));
    ASSERT_TRUE(second->Send({PARTY_CMD_SEARCH_REQUEST, party}));
    for (CRealmRawGameClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(
            client->WaitUntil([&] { return !client->Of(PARTY_MSG_SEARCH_REQUEST_ADD).empty(); }));
        EXPECT_EQ(client->Of(PARTY_MSG_SEARCH_REQUEST_ADD)[0],
                  (std::vector<uint32_t>{PARTY_MSG_SEARCH_REQUEST_ADD, secondParty, party}));
    }
    ASSERT_TRUE(first->Send({PARTY_CMD_SEARCH_WITHDRAW}));
    for (CRealmRawGameClient* client : {first.get(), second.get()}) {
        ASSERT_TRUE(
            client->WaitUntil([&] { return !client->Of(PARTY_MSG_SEARCH_REMOVE).empty(); }));
        EXPECT_EQ(client->Of(PARTY_MSG_SEARCH_REMOVE)[0][1], party);
    }
    EXPECT_FALSE(m_character.Party(0).advertised);
    EXPECT_TRUE(m_character.Party(REALM_CHAR_SECOND).advertised);
}
