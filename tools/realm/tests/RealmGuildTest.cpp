// The realm's guilds against raw game connections: what an entering member hears, an invitation
// accepted and declined, the rank commands and their ranks, leaving, the announcement, founding a
// guild by its rules, and the guilds kept in their file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "net/game/GcGameChannel.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmGameServer.h"
#include "tools/realm/RealmGuild.h"
#include "tools/realm/tests/RealmRawGameClient.h"

namespace {

using GuildRecords = std::vector<std::vector<uint32_t>>;

// Runs a real game server with two raw clients on it: Aster, character 0, who leads the guild the
// realm starts with, and Brindle, who is in none. A test sends a command through Command, which
// blocks until that client has its result code. It then checks two sides: the records each client
// collected, and the guild state read straight from m_character. Results and records arrive
// separately on each connection, so anything the other client should hear needs its own WaitUntil.
// Every test gets a fresh realm from SetUp, so the record counts start over.
class RealmGuildTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmRawGameClientChannels(); }

    void SetUp() override {
        m_character.SetScene(false);
        // The callback holds this fixture and reaches m_character, so TearDown drops the clients
        // and stops the server while both still exist.
        m_game.SetEntry([](CGcChannelConn&, const RealmGameHello&) {},
                        [this](CGcChannelConn& conn) { m_character.Gone(conn); });
        ASSERT_TRUE(m_game.Start());
        m_aster = Enter(0);
        m_brindle = Enter(REALM_CHAR_SECOND);
        // Enter can hand back null; stopping here keeps the tests from dereferencing a client that
        // never got in.
        ASSERT_TRUE(m_aster && m_brindle);
    }
    void TearDown() override {
        m_aster.reset();
        m_brindle.reset();
        m_game.Stop();
    }

    std::unique_ptr<CRealmRawGameClient> Enter(uint32_t character) {
        // Waiting ends at the agent's creation, not at the guild records, so a test that reads
        // those after entering has to wait for them itself.
        return RealmRawEnter(m_game, m_character, character, AGENT_MSG_CREATE);
    }

    // Sends the command and waits for its answer (s2c 305): its code.
    static uint32_t Command(CRealmRawGameClient& client, const std::vector<uint32_t>& record) {
        // The answer is recognised only by the result count going up, not by its transaction
        // number, so a client must have one command outstanding at a time. With 2 results before,
        // the third one is taken as the answer.
        const size_t before = client.Of(GUILD_MSG_RESULT).size();
        // These are EXPECTs because a gtest ASSERT cannot be used in a function that returns a
        // value. After a timeout the method still returns, with ~0u, so the caller's comparison
        // fails too.
        EXPECT_TRUE(client.Send(record));
        EXPECT_TRUE(client.WaitUntil([&] { return client.Of(GUILD_MSG_RESULT).size() > before; }));
        const GuildRecords results = client.Of(GUILD_MSG_RESULT);
        return results.size() > before ? results.back()[2] : ~0u;
    }
    static std::vector<uint32_t> Named(uint32_t id, uint32_t transaction,
                                       const std::u16string& name) {
        // The name goes in a fixed field of 20 UTF-16 units, after the transaction number.
        return RealmRawTextRecord(id, {transaction}, name, 20);
    }
    // The guild ids a client heard, in their order.
    static std::vector<uint32_t> GuildIds(const CRealmRawGameClient& client) {
        // Filters by a numeric range of ids, so it relies on the guild messages lying between
        // these two constants.
        return client.Ids(
            [](uint32_t id) { return id >= GUILD_MSG_LINK_ADD && id <= GUILD_MSG_TABARD; });
    }
    // Brindle Ash invited and joined, both clients told.
    void Join() {
        // Needs Brindle outside any guild and Aster having heard only its own roster entry. The
        // exact count of 2 below means a second call in the same test would not pass.
        ASSERT_EQ(Command(*m_aster,
                          RealmRawTextRecord(GUILD_CMD_INVITE, {7}, REALM_PVP_CHARACTER, 32, {2})),
                  uint32_t(REALM_GUILD_DONE));
        ASSERT_TRUE(
            m_brindle->WaitUntil([&] { return !m_brindle->Of(GUILD_MSG_INVITE_ADD).empty(); }));
        const std::vector<uint32_t> invite = m_brindle->Of(GUILD_MSG_INVITE_ADD).back();
        // The accept record is seven words: command, transaction, the four key words copied from
        // words 1 to 4 of the invitation, and a final 2. The key has to come from the received
        // record, as it is what ties the answer to that invitation.
        std::vector<uint32_t> accept = {GUILD_CMD_ACCEPT_INVITE, 8};
        accept.insert(accept.end(), invite.begin() + 1, invite.begin() + 5);   // the key
        accept.push_back(2);
        ASSERT_EQ(Command(*m_brindle, accept), uint32_t(REALM_GUILD_DONE));
        // Brindle's result says nothing about Aster's connection, so the joiner's roster entry is
        // awaited there: one from entering, one from the join.
        ASSERT_TRUE(
            m_aster->WaitUntil([&] { return m_aster->Of(GUILD_MSG_MEMBER_ADD).size() == 2; }));
    }
    static uint32_t RankOf(const RealmGuildState& guild, const std::u16string& name) {
        for (const auto& [member, rank] : guild.members)
            if (member == name)
                return rank;
        // ~0u means the name is not on the roster; it equals none of the ranks the tests expect, 1
        // to 5.
        return ~0u;
    }

    // Declared before m_character, which is constructed with a reference to it.
    CRealmGameServer m_game;
    CRealmCharacter m_character{m_game};
    std::unique_ptr<CRealmRawGameClient> m_aster, m_brindle;
};

TEST_F(RealmGuildTest, TheLeaderEnteringHearsItsGuildAndAnotherCharacterNone) {
    // The announcement is the last guild record on entering, so once it is here the whole sequence
    // can be compared in order.
    ASSERT_TRUE(m_aster->WaitUntil([&] { return !m_aster->Of(GUILD_MSG_ANNOUNCEMENT).empty(); }));
    EXPECT_EQ(GuildIds(*m_aster), (std::vector<uint32_t>{GUILD_MSG_GUILD, GUILD_MSG_OWN_SET,
                                                         GUILD_MSG_RANK, GUILD_MSG_MEMBER_ADD,
                                                         GUILD_MSG_EVENT, GUILD_MSG_ANNOUNCEMENT}));
    const std::vector<uint32_t> guild = m_aster->Of(GUILD_MSG_GUILD).at(0);
    // Text offsets count 32-bit words while widths count UTF-16 units: the name's 32 units fill 16
    // words from word 6, which puts the tag at word 22.
    EXPECT_EQ(RealmRawTextAt(guild, 6, 32), REALM_GUILD_NAME);
    EXPECT_EQ(RealmRawTextAt(guild, 22, 6), REALM_GUILD_TAG);
    // The last word of this record is the character's own rank; 5 is the leader's.
    EXPECT_EQ(m_aster->Of(GUILD_MSG_OWN_SET).at(0).back(), 5u);
    EXPECT_EQ(RealmRawTextAt(m_aster->Of(GUILD_MSG_MEMBER_ADD).at(0), 1, 20), REALM_ROLE_CHARACTER);
    EXPECT_FALSE(RealmRawTextAt(m_aster->Of(GUILD_MSG_ANNOUNCEMENT).at(0), 1, 256).empty());
    EXPECT_EQ(GuildIds(*m_brindle), std::vector<uint32_t>{});
    // A character without a guild gets a state with an empty name.
    EXPECT_EQ(m_character.Guilds().GuildOf(REALM_PVP_CHARACTER).name, u"");
}

// The invited character joins at the member rank: the guild, its being the own one, the roster
// for it, the new member for the others; declining only drops the invitation.
TEST_F(RealmGuildTest, AnAcceptedInvitationMakesTwoMembersEverywhereAndADeclineNone) {
    // Sent before any invitation exists, so the well-formed accept must be answered with the
    // no-invitation code.
    EXPECT_EQ(Command(*m_brindle, {GUILD_CMD_ACCEPT_INVITE, 3, 0, 0, 0, 0, 2}),
              uint32_t(REALM_GUILD_NO_INVITATION));
    EXPECT_EQ(Command(*m_aster, RealmRawTextRecord(GUILD_CMD_INVITE, {4}, u"Nobody Here", 32, {2})),
              uint32_t(REALM_GUILD_NO_CHARACTER));
    // An ASSERT inside Join only leaves Join; this wrapper makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(Join());
    const RealmGuildState guild = m_character.Guilds().GuildOf(REALM_PVP_CHARACTER);
    EXPECT_EQ(guild.name, REALM_GUILD_NAME);
    EXPECT_EQ(guild.members.size(), 2u);
    EXPECT_EQ(RankOf(guild, REALM_PVP_CHARACTER), 1u);
    // The joiner is sent the full roster, the leader and itself, hence two entries.
    ASSERT_TRUE(
        m_brindle->WaitUntil([&] { return m_brindle->Of(GUILD_MSG_MEMBER_ADD).size() == 2; }));
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_INVITE_REMOVE).size(), 1u);
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_OWN_SET).back().back(), 1u);
    EXPECT_EQ(RealmRawTextAt(m_aster->Of(GUILD_MSG_MEMBER_ADD).back(), 1, 20), REALM_PVP_CHARACTER);
    EXPECT_EQ(
        Command(*m_aster, RealmRawTextRecord(GUILD_CMD_INVITE, {9}, REALM_PVP_CHARACTER, 32, {2})),
        uint32_t(REALM_GUILD_IN_A_GUILD));

    // Leaving: the leaver hears it left, the leader that it went; the leader stays while others do.
    EXPECT_EQ(Command(*m_aster, {GUILD_CMD_LEAVE, 10}), uint32_t(REALM_GUILD_LEADER_STAYS));
    EXPECT_EQ(Command(*m_brindle, {GUILD_CMD_LEAVE, 11}), uint32_t(REALM_GUILD_DONE));
    // Read without waiting, so the test also requires the leaver's record to arrive no later than
    // the command's result.
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_OWN_LEFT).size(), 1u);
    ASSERT_TRUE(m_aster->WaitUntil([&] { return !m_aster->Of(GUILD_MSG_MEMBER_REMOVE).empty(); }));

    ASSERT_EQ(
        Command(*m_aster, RealmRawTextRecord(GUILD_CMD_INVITE, {12}, REALM_PVP_CHARACTER, 32, {2})),
        uint32_t(REALM_GUILD_DONE));
    // The invitation from Join is still in the client's collected records, so the new one is the
    // second.
    ASSERT_TRUE(
        m_brindle->WaitUntil([&] { return m_brindle->Of(GUILD_MSG_INVITE_ADD).size() == 2; }));
    std::vector<uint32_t> decline = {GUILD_CMD_DECLINE_INVITE, 13};
    // Taking the last record matters: the first holds the key of the invitation already used up by
    // Join.
    const std::vector<uint32_t> invite = m_brindle->Of(GUILD_MSG_INVITE_ADD).back();
    decline.insert(decline.end(), invite.begin() + 1, invite.begin() + 5);
    decline.push_back(2);
    EXPECT_EQ(Command(*m_brindle, decline), uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(m_character.Guilds().GuildOf(REALM_PVP_CHARACTER).name, u"");
    EXPECT_EQ(m_character.Guilds().GuildOf(REALM_ROLE_CHARACTER).members.size(), 1u);
}

// Each rank command needs its rank and a target of a lower one; every member hears the change.
TEST_F(RealmGuildTest, TheRankCommandsFollowTheirTableAndTheRanks) {
    ASSERT_NO_FATAL_FAILURE(Join());
    const auto rank = [&](const std::u16string& name) {
        return RankOf(m_character.Guilds().GuildOf(REALM_ROLE_CHARACTER), name);
    };
    // Brindle has just joined at rank 1, too low either to expel the leader or to set the
    // announcement.
    EXPECT_EQ(Command(*m_brindle, Named(GUILD_CMD_EXPEL, 1, REALM_ROLE_CHARACTER)),
              uint32_t(REALM_GUILD_RANK));
    EXPECT_EQ(Command(*m_brindle, RealmRawTextRecord(GUILD_CMD_ANNOUNCEMENT, {2}, u"Mine", 256)),
              uint32_t(REALM_GUILD_RANK));
    EXPECT_EQ(Command(*m_aster, Named(GUILD_CMD_OFFICER, 3, REALM_PVP_CHARACTER)),
              uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(rank(REALM_PVP_CHARACTER), 4u);
    // The apply record closes the update, so both rank records read below must have come before
    // it.
    ASSERT_TRUE(
        m_brindle->WaitUntil([&] { return !m_brindle->Of(GUILD_MSG_UPDATE_APPLY).empty(); }));
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_UPDATE_RANK).back()[1], 4u);
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_RANK).back()[1], 4u);
    // Demoting moves one step, from 4 to 3, whereas the member command below sets rank 1 directly
    // from 3.
    EXPECT_EQ(Command(*m_aster, Named(GUILD_CMD_DEMOTE, 4, REALM_PVP_CHARACTER)),
              uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(rank(REALM_PVP_CHARACTER), 3u);
    EXPECT_EQ(Command(*m_aster, Named(GUILD_CMD_MEMBER, 5, REALM_PVP_CHARACTER)),
              uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(rank(REALM_PVP_CHARACTER), 1u);
    EXPECT_EQ(Command(*m_aster, Named(GUILD_CMD_EXPEL, 6, u"Nobody Here")),
              uint32_t(REALM_GUILD_NOT_A_MEMBER));

    // The lead passes whole; the new leader may expel the old one.
    EXPECT_EQ(Command(*m_aster, Named(GUILD_CMD_LEAD, 7, REALM_PVP_CHARACTER)),
              uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(rank(REALM_PVP_CHARACTER), 5u);
    EXPECT_EQ(rank(REALM_ROLE_CHARACTER), 4u);
    EXPECT_EQ(
        Command(*m_brindle, RealmRawTextRecord(GUILD_CMD_ANNOUNCEMENT, {8}, u"Ours now", 256)),
        uint32_t(REALM_GUILD_DONE));
    // Two in all, the one from entering and this one; Brindle's refused "Mine" must not have
    // reached Aster.
    ASSERT_TRUE(
        m_aster->WaitUntil([&] { return m_aster->Of(GUILD_MSG_ANNOUNCEMENT).size() == 2; }));
    EXPECT_EQ(RealmRawTextAt(m_aster->Of(GUILD_MSG_ANNOUNCEMENT).back(), 1, 256), u"Ours now");
    EXPECT_EQ(Command(*m_brindle, Named(GUILD_CMD_EXPEL, 9, REALM_ROLE_CHARACTER)),
              uint32_t(REALM_GUILD_DONE));
    ASSERT_TRUE(m_aster->WaitUntil([&] { return !m_aster->Of(GUILD_MSG_OWN_LEFT).empty(); }));
    EXPECT_EQ(m_character.Guilds().GuildOf(REALM_ROLE_CHARACTER).name, u"");
}

// A guild's name and tag follow the rules and are the realm's only ones; the founder leads, and
// the guilds outlive the realm in their file.
TEST_F(RealmGuildTest, RegisteringFoundsAGuildByItsRulesKeptInItsFile) {
    CTestScratch folder;
    // Set before anything is founded, so that the new guild ends up in the file.
    ASSERT_TRUE(m_character.Guilds().SetFolder(folder.Folder().string()));
    const auto found = [&](CRealmRawGameClient& client, const std::u16string& name,
                           const std::u16string& tag) {
        // The tag follows the name as a second fixed field, six units wide.
        return Command(client, RealmRawTextRecord(CHAR_CMD_GUILD_REGISTER, {0}, name, 32,
                                                  RealmRawTextSlot(tag, 6)));
    };
    // Name and tag are acceptable here; Aster is turned down for already having a guild.
    EXPECT_EQ(found(*m_aster, u"Reed Circle", u"RC"), uint32_t(REALM_GUILD_IN_A_GUILD));
    // Name and tag are checked separately: first a taken name with a free tag, then a free name
    // with a taken tag.
    EXPECT_EQ(found(*m_brindle, u"wardens of the moss", u"RC"), uint32_t(REALM_GUILD_NAME_TAKEN));
    EXPECT_EQ(found(*m_brindle, u"Reed Circle", u"wom"), uint32_t(REALM_GUILD_NAME_TAKEN));
    EXPECT_EQ(found(*m_brindle, u"Reed 9 Circle", u"RC"), uint32_t(REALM_GUILD_NAME_REFUSED));
    EXPECT_EQ(found(*m_brindle, u"Reed Circle", u""), uint32_t(REALM_GUILD_NAME_REFUSED));
    // The same name and tag succeed after the refusals above, which shows that a refused attempt
    // reserves nothing.
    EXPECT_EQ(found(*m_brindle, u"Reed Circle", u"RC"), uint32_t(REALM_GUILD_DONE));
    EXPECT_EQ(m_brindle->Of(GUILD_MSG_OWN_SET).back().back(), 5u);
    EXPECT_EQ(m_character.Guilds().GuildOf(REALM_PVP_CHARACTER).tag, u"RC");

    // This server is never started; it only serves to construct guild objects that load the folder
    // on their own.
    CRealmGameServer again;
    CRealmGuild kept(again);
    ASSERT_TRUE(kept.SetFolder(folder.Folder().string()));
    EXPECT_EQ(kept.GuildOf(REALM_PVP_CHARACTER).name, u"Reed Circle");
    EXPECT_EQ(kept.GuildOf(REALM_ROLE_CHARACTER).name, REALM_GUILD_NAME);
    // Three bytes in place of the file make loading fail. The object then holds only the realm's
    // starting guild, and the founded one is gone from it.
    folder.Write("guilds.bin", {1, 2, 3});
    CRealmGuild damaged(again);
    EXPECT_FALSE(damaged.SetFolder(folder.Folder().string()));
    EXPECT_EQ(damaged.GuildOf(REALM_ROLE_CHARACTER).name, REALM_GUILD_NAME);
    EXPECT_EQ(damaged.GuildOf(REALM_PVP_CHARACTER).name, u"");
}

}   // namespace
