// The realm's account through the client's network layer: the portal library the realm serves
// checks the password, the authentication server lists both characters with summaries the
// client can read, and a request to play names the realm's game server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcAuthChannel.h"
#include "engine/agent/AgentChannel.h"
#include "net/game/GcGameChannel.h"
#include "qv/account/AccountCli.h"
#include "qv/char/cli/CharCli.h"
#include "qv/cinematic/CineCli.h"
#include "qv/comm/CommCli.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/net/srv/GcChannelServer.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/trade/cli/TradeCli.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "engine/frame/Frame.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/tests/GcPortalTestUtil.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmAccountBook.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmFriends.h"
#include "tools/realm/RealmRoster.h"
#include "tools/realm/RealmStore.h"
#include "qv/net/cli/GcStore.h"
#include "qv/net/cli/GcTransResult.h"
#include "base/rtl/Array.h"
#include "base/testing/Testing.h"

namespace {

class RealmAccountsTest : public GcPortalTest {
protected:
    void SetUp() override {
        GcPortalTest::SetUp();
        // The client looks for game servers on its layer's port, the fixture's game server's.
        ASSERT_TRUE(m_realm.Start(0, m_game.Port()));
    }

    // The client's layer against the realm's authentication server, with the portal library
    // that the realm serves stored where the realm's start-up download puts it.
    void StartRealmClient() {
        const std::vector<uint8_t> portal = RealmContent(REALM_PORTAL_BASE_ID);
        ASSERT_FALSE(portal.empty());
        WriteImage(portal);
        // The mission client takes what entering the realm's map sends; nothing is fetched.
        MissionCliRegisterProps();
        StartClient(
            [] {
                MissionCliRegisterMessages();
                DownloadSetEnabled(0);
                static uint32_t s_device;   // the frame tree keeps it and never draws here
                FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
            },
            m_realm.AuthPort());
        ASSERT_TRUE(WaitAuthCurrent());
        Call([] {
            bool needsElevation = false;
            ASSERT_TRUE(GcPortalLoad(nullptr, &needsElevation));
        });
    }

    static GcLoginResult LogIn(const char16_t* account, const char16_t* password) {
        s_events.clear();
        Call([=] { GcLogin(account, password, nullptr, nullptr); });
        EXPECT_TRUE(WaitEvent(GC_CODE_LOGIN));
        std::vector<GcTestEvent> events = Events(GC_CODE_LOGIN);
        return events.empty() ? GcLoginResult{} : events[0].As<GcLoginResult>();
    }

    // Logged in: the role character enters the realm's map.
    void EnterRoleCharacter();

    CRealmAccounts m_realm;
};

TEST_F(RealmAccountsTest, WrongPasswordIsRefusedAndTheAccountSeesBothCharacters) {
    StartRealmClient();
    for (const char16_t* password : {u"", u"quiet-harbour-18", u"QUIET-HARBOUR-17"}) {
        SCOPED_TRACE(
            std::string(password, password + std::char_traits<char16_t>::length(password)));
        EXPECT_EQ(LogIn(REALM_ACCOUNT_NAME, password).error, REALM_LOGIN_REFUSED);
    }
    Call([] {
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacter(0, &entry), 0);
    });

    // The account name's letters may come in any case.
    const GcLoginResult result = LogIn(u"Traveller@Lantern.Moss", REALM_ACCOUNT_PASSWORD);
    ASSERT_EQ(result.error, 0u);
    EXPECT_EQ(result.territory, REALM_TERRITORY);
    EXPECT_EQ(result.value, REALM_EULA_VERSION);
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE));

    Call([] {
        EXPECT_EQ(GcGetAccountTerritory(), REALM_TERRITORY);
        GcCharacterEntry role, pvp, none;
        ASSERT_EQ(GcGetCharacter(0, &role), 1);
        ASSERT_EQ(GcGetCharacter(1, &pvp), 1);
        EXPECT_EQ(GcGetCharacter(2, &none), 0);
        EXPECT_EQ(std::u16string(role.name), REALM_ROLE_CHARACTER);
        EXPECT_EQ(std::u16string(pvp.name), REALM_PVP_CHARACTER);
        EXPECT_NE(memcmp(role.characterId, pvp.characterId, GC_ID_BYTES), 0);

        // Both summaries arrive as the realm packed them and read back as the current version.
        CharSummaryData summary;
        uint32_t outOfDate = 1;
        ASSERT_TRUE(
            MissionCliCharSummaryUnpack(role.summaryBytes, role.summary, &summary, &outOfDate));
        EXPECT_EQ(outOfDate, 0u);
        EXPECT_EQ(std::vector<uint8_t>(role.summary, role.summary + role.summaryBytes),
                  RealmRoleSummary());
        EXPECT_EQ(role.summaryBytes, CHAR_SUMMARY_HEADER_BYTES + 5 * summary.componentCount);
        EXPECT_GT(summary.word16, 0u);   // a map
        EXPECT_LT(summary.word16, uint32_t(MISSIONS));
        EXPECT_GT(summary.componentCount, 0u);   // worn items
        for (uint32_t i = 0; i < summary.componentCount; ++i)
            EXPECT_EQ(summary.extra[i], REALM_SUMMARY_DYED) << i;   // their colours are dyes
        EXPECT_EQ(summary.flagA, 0u);
        ASSERT_TRUE(MissionCliCharSummaryUnpack(pvp.summaryBytes, pvp.summary, &summary));
        EXPECT_EQ(summary.flagA, 1u);
        EXPECT_EQ(summary.word16, 0u);
        EXPECT_GT(summary.componentCount, 0u);   // worn items too
    });

    EnterRoleCharacter();
}

// Entering sets the server's configuration values; the observe list names the realm's map, and
// asking to watch it is refused.
TEST_F(RealmAccountsTest, EnteringSetsTheConfigurationAndTheObserveListNamesTheMap) {
    StartRealmClient();
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE));
    Call([] { EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 7), 7); });
    EnterRoleCharacter();
    Call([] { EXPECT_EQ(MissionCliGetConfigValue("CostumeRefreshFix", 7), 1); });

    Call([] { MissionCliObserveRequestList(); });
    ASSERT_TRUE(RunUntil([] {
        uint32_t count = 0;
        Call([&count] { count = MissionCliObserveGetCount(); });
        return count == 1;
    }));
    CTestLogLines log;
    Call([] {
        const MissionObserveEntry* entry = MissionCliObserveGetEntry(0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->gameKey, REALM_ENTRY_OBSERVE_KEY);
        EXPECT_EQ(entry->value16[0], REALM_ENTRY_MAP);
        MissionCliObserveRequestJoin(entry->gameKey);
    });
    ASSERT_TRUE(RunUntil([this] { return m_realm.GameMessages(MISSION_CMD_OBSERVE_JOIN) == 1; }));
    const std::u16string refused =
        u"RealmEntry: observing game 1 refused: the realm has no observers";
    EXPECT_TRUE(RunUntil([&] {
        const std::vector<std::u16string> lines = log.Take();
        return std::find(lines.begin(), lines.end(), refused) != lines.end();
    }));
}

void RealmAccountsTest::EnterRoleCharacter() {
    // Playing the role character is accepted: the map server the realm names is its game server.
    // (A request that names no character asks for character creation.)
    s_events.clear();
    Call([] {
        uint8_t role[GC_ID_BYTES];
        RealmCharacterIdOf(0, role);
        static const uint8_t s_none[GC_ID_BYTES] = {};
        GcRequestMapServer(11, 0, 0, GC_TERRITORY_KEEP, REALM_ROLE_CHARACTER, role, s_none, 0);
    });
    ASSERT_TRUE(WaitEvent(GC_CODE_MAP_SERVER));
    const GcMapServerResult map = Events(GC_CODE_MAP_SERVER)[0].As<GcMapServerResult>();
    EXPECT_EQ(map.error, 0u);
    EXPECT_EQ(ExeAddrGetPort(&map.gameAddress), m_realm.GamePort());
    EXPECT_EQ(map.a, RealmEntryGameType());
    EXPECT_EQ(map.b, REALM_ENTRY_MAP);

    // The game server it names takes the connection, though the client connects on its own
    // port whatever the reply's.
    s_events.clear();
    Call([&] { GcConnectGame(map.a, map.b, &map.gameAddress, map.replyC, 0, 0); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CONNECT_GAME));
    EXPECT_EQ(Events(GC_CODE_CONNECT_GAME)[0].As<GcConnectGameResult>().error, 0u);
    EXPECT_EQ(m_realm.GameConnections(), 1u);
    EXPECT_EQ(m_game.ConnectionCount(), 0u);
    // It tells the map and the player, and the map's manifest.
    ASSERT_TRUE(RunUntil([] {
        uint32_t map = 0;
        Call([&map] { map = MissionCliGetMapId(); });
        return map == REALM_ENTRY_MAP;
    }));
    Call([] { EXPECT_EQ(MissionCliGetPlayerId(), REALM_CHAR_PLAYER); });
}

// A character created on the realm (kept in its folder) is listed at the login after the
// account's own, may be played, and keeps the summary the client uploads, unless it changes the
// look its creation chose.
TEST_F(RealmAccountsTest, ACreatedCharacterIsListedPlayedAndKeepsItsSummary) {
    CTestScratch folder;
    uint8_t id[16] = {};
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(folder.Folder().string()));
        ASSERT_EQ(roster.Create(u"Cora Fen", RealmPvpSummary(), id), 0u);
    }
    ASSERT_TRUE(m_realm.SetFolder(folder.Folder().string()));
    StartRealmClient();
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    ASSERT_TRUE(WaitEvent(GC_CODE_CHARACTER_STATE));
    Call([&] {
        GcCharacterEntry made;
        ASSERT_EQ(GcGetCharacter(2, &made), 1);
        EXPECT_EQ(std::u16string(made.name), u"Cora Fen");
        EXPECT_EQ(memcmp(made.characterId, id, GC_ID_BYTES), 0);
        EXPECT_EQ(std::vector<uint8_t>(made.summary, made.summary + made.summaryBytes),
                  RealmPvpSummary());
    });
    s_events.clear();
    // Only the account's own characters play; the played one's id is the account's next game
    // connection's.
    Call([] { GcCreateCharacter(u"Nobody Here"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CREATE_CHARACTER));
    EXPECT_EQ(Events(GC_CODE_CREATE_CHARACTER)[0].As<GcCreateCharacterResult>().error,
              REALM_ACCOUNT_REFUSED);
    s_events.clear();
    Call([] { GcCreateCharacter(u"Cora Fen"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_CREATE_CHARACTER));
    EXPECT_EQ(Events(GC_CODE_CREATE_CHARACTER)[0].As<GcCreateCharacterResult>().error, 0u);
    Call([&] { EXPECT_EQ(memcmp(GcAuthGetAccount().characterId, id, GC_ID_BYTES), 0); });

    const auto upload = [&](const std::vector<uint8_t>& summary) {
        s_events.clear();
        Call([&] {
            GcSetCharacterSummary(u"Cora Fen", id, uint32_t(summary.size()), summary.data());
        });
        EXPECT_TRUE(WaitEvent(GC_CODE_CHARACTER_SUMMARY));
        const std::vector<GcServerCharacter> kept = m_realm.CreatedCharacters();
        return kept.size() == 1 ? kept[0].summary : std::vector<uint8_t>();
    };
    EXPECT_EQ(upload(RealmRoleSummary()), RealmPvpSummary());   // another look
    CharSummaryData moved = {};
    const std::vector<uint8_t> pvp = RealmPvpSummary();
    ASSERT_TRUE(MissionCliCharSummaryUnpack(uint32_t(pvp.size()), pvp.data(), &moved));
    moved.word16 = REALM_ENTRY_MAP;
    TArray<uint8_t> packed;
    MissionCliCharSummaryPack(moved, &packed);
    const std::vector<uint8_t> worn(packed.begin(), packed.end());
    EXPECT_EQ(upload(worn), worn);
    // The folder has it too.
    CRealmRoster again({});
    ASSERT_TRUE(again.SetFolder(folder.Folder().string()));
    ASSERT_EQ(again.Characters().size(), 1u);
    EXPECT_EQ(again.Characters()[0].summary, worn);
}

// The account's preference record as the client stores it (three pieces): the realm keeps it,
// hands it back with the next login and has it in its folder for its next run.
TEST_F(RealmAccountsTest, TheAccountsPreferenceRecordComesBackWithItsLoginsAndRuns) {
    CTestScratch folder;
    ASSERT_TRUE(m_realm.SetFolder(folder.Folder().string()));
    StartRealmClient();
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    std::vector<uint8_t> record(1500);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = uint8_t(i * 7 + 1);
    s_events.clear();
    Call([&] { EXPECT_EQ(GcSetAuthData(uint32_t(record.size()), record.data()), 1); });
    ASSERT_TRUE(WaitEvent(GC_CODE_SET_AUTH_DATA));
    EXPECT_EQ(Events(GC_CODE_SET_AUTH_DATA)[0].As<uint32_t>(), 0u);   // its error
    EXPECT_EQ(m_realm.Book().DataOf(REALM_ACCOUNT_NAME), record);

    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    std::vector<uint8_t> got;
    Call([&] {
        TArray<uint8_t> data;
        GcGetAuthData(&data);
        got.assign(data.begin(), data.end());
    });
    EXPECT_EQ(got, record);

    CRealmAccounts next;
    ASSERT_TRUE(next.SetFolder(folder.Folder().string()));
    EXPECT_EQ(next.Book().DataOf(REALM_ACCOUNT_NAME), record);
}

// The account's friends through the client's requests: an add, a refused add of a listed name,
// of the account's own character and of a bad category, a rename, a move and a removal; a later
// login gets the list back with each entry's status.
TEST_F(RealmAccountsTest, FriendsListKeepsItsRulesAndComesBackWithTheLogin) {
    StartRealmClient();
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    const auto request = [](std::function<void()> send) {
        s_events.clear();
        Call(send);
        // A request that is done: the entry as it stands and the transaction's result, or the
        // transaction's refusal alone.
        EXPECT_TRUE(RunUntil([] {
            const std::vector<GcTestEvent> events = Events(GC_CODE_FRIEND);
            return events.size() >= 2 ||
                   (!events.empty() && events.back().As<GcFriendResult>().error);
        }));
        return Events(GC_CODE_FRIEND).back().As<GcFriendResult>().error;
    };
    EXPECT_EQ(request([] { GcFriendAdd(u"Ann Vale", u"Ann Vale", 1); }), 0u);
    const GcFriendResult added = Events(GC_CODE_FRIEND)[0].As<GcFriendResult>();
    EXPECT_EQ(added.type, 1u);
    EXPECT_EQ(std::u16string(added.friendName), u"Ann Vale");
    EXPECT_EQ(request([] { GcFriendAdd(u"Ann Vale", u"Ann Vale", 1); }),
              uint32_t(REALM_FRIEND_ERROR_LISTED));
    EXPECT_EQ(request([] { GcFriendAdd(REALM_PVP_CHARACTER, REALM_PVP_CHARACTER, 2); }),
              uint32_t(REALM_FRIEND_ERROR_OWN));
    EXPECT_EQ(request([] { GcFriendAdd(u"Bo Reed", u"Bo Reed", 7); }),
              uint32_t(REALM_FRIEND_ERROR_NO_ENTRY));
    EXPECT_EQ(request([] { GcFriendAdd(u"Bo Reed", u"Bo Reed", 2); }), 0u);
    ASSERT_EQ(m_realm.Friends().List().size(), 2u);

    s_events.clear();
    const RealmFriend ann = m_realm.Friends().List()[0];
    Call([&] { GcFriendRename(ann.key, u"Annie"); });
    ASSERT_TRUE(WaitEvent(GC_CODE_FRIEND_RENAME));
    EXPECT_EQ(Events(GC_CODE_FRIEND_RENAME)[0].As<GcFriendRenameResult>().error, 0u);
    EXPECT_EQ(m_realm.Friends().List()[0].name, u"Annie");
    EXPECT_EQ(request([&] { GcFriendSetType(ann.key, u"Annie", 2); }), 0u);
    const RealmFriend bo = m_realm.Friends().List()[1];
    EXPECT_EQ(request([&] { GcFriendSetType(bo.key, u"Bo Reed", 0); }), 0u);
    ASSERT_EQ(m_realm.Friends().List().size(), 1u);
    EXPECT_EQ(m_realm.Friends().List()[0].category, 2u);

    s_events.clear();
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    ASSERT_TRUE(WaitEvent(GC_CODE_SERVER_PAIR));
    const std::vector<GcTestEvent> listed = Events(GC_CODE_FRIEND);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(std::u16string(listed[0].As<GcFriendResult>().friendName), u"Annie");
    EXPECT_EQ(listed[0].As<GcFriendResult>().type, 2u);
    EXPECT_EQ(Events(GC_CODE_SERVER_PAIR)[0].As<GcServerPairNotice>().a, 0u);
}

// Accounts through the client's requests: a creation (a taken address, a short password and a
// malformed address refused), a login of the new account judged by the server (no characters; a
// wrong password ends as the portal's refusal did), a password change and an address change that
// need the current password, and a reset of a known and of an unknown address.
TEST_F(RealmAccountsTest, AccountsAreCreatedLoggedInAndChangedWithTheirPassword) {
    StartRealmClient();
    const auto request = [](uint32_t code, std::function<void()> send) {
        s_events.clear();
        Call(send);
        EXPECT_TRUE(WaitEvent(code));
        const std::vector<GcTestEvent> events = Events(code);
        return events.empty() ? ~0u : events[0].Word(0);
    };
    const auto create = [&](const char16_t* email, const char16_t* password) {
        return request(GC_CODE_CREATE_ACCOUNT, [=] { GcCreateAccount(email, password); });
    };
    EXPECT_EQ(create(u"Newcomer@Lantern.Moss", u"seven77"), 0u);
    EXPECT_TRUE(m_realm.Book().Has(u"newcomer@lantern.moss"));
    EXPECT_EQ(create(u"newcomer@lantern.moss", u"another1"), REALM_ACCOUNT_REFUSED);
    EXPECT_EQ(create(REALM_ACCOUNT_NAME, u"another1"), REALM_ACCOUNT_REFUSED);
    EXPECT_EQ(create(u"short@lantern.moss", u"six666"), REALM_ACCOUNT_INVALID);
    EXPECT_EQ(create(u"no-at-sign", u"seven77"), REALM_ACCOUNT_INVALID);
    EXPECT_EQ(m_realm.Book().Count(), 2u);

    EXPECT_EQ(LogIn(u"newcomer@lantern.moss", u"seven78").error, REALM_LOGIN_REFUSED);
    ASSERT_EQ(LogIn(u"NEWCOMER@lantern.moss", u"seven77").error, 0u);
    Call([] {
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacter(0, &entry), 0);
        // It owns the first chapter as the realm's account does, so its characters' skills of
        // no chapter are not refused.
        EXPECT_EQ(GcGetAccessMaskA(0) & 1, 1u);
    });

    // Changes need the account's current password.
    EXPECT_EQ(request(GC_CODE_CHANGE_PASSWORD, [] { GcChangePassword(u"wrong-one", u"eight888"); }),
              REALM_ACCOUNT_REFUSED);
    EXPECT_EQ(request(GC_CODE_CHANGE_PASSWORD, [] { GcChangePassword(u"seven77", u"eight888"); }),
              0u);
    EXPECT_TRUE(m_realm.Book().PasswordIs(u"newcomer@lantern.moss", u"eight888"));
    EXPECT_EQ(request(GC_CODE_CHANGE_EMAIL, [] { GcChangeEmail(REALM_ACCOUNT_NAME, u"eight888"); }),
              REALM_ACCOUNT_REFUSED);   // taken
    EXPECT_EQ(
        request(GC_CODE_CHANGE_EMAIL, [] { GcChangeEmail(u"moved@lantern.moss", u"seven77"); }),
        REALM_ACCOUNT_REFUSED);   // the old password
    EXPECT_EQ(
        request(GC_CODE_CHANGE_EMAIL, [] { GcChangeEmail(u"Moved@Lantern.Moss", u"eight888"); }),
        0u);
    EXPECT_FALSE(m_realm.Book().Has(u"newcomer@lantern.moss"));
    EXPECT_TRUE(m_realm.Book().PasswordIs(u"moved@lantern.moss", u"eight888"));
    EXPECT_EQ(LogIn(u"newcomer@lantern.moss", u"eight888").error, REALM_LOGIN_REFUSED);
    EXPECT_EQ(LogIn(u"moved@lantern.moss", u"eight888").error, 0u);

    EXPECT_EQ(
        request(GC_CODE_PASSWORD_RESET, [] { GcRequestPasswordReset(u"moved@lantern.moss"); }), 0u);
    EXPECT_EQ(
        request(GC_CODE_PASSWORD_RESET, [] { GcRequestPasswordReset(u"nobody@lantern.moss"); }),
        REALM_ACCOUNT_REFUSED);
    // The realm's own account still logs in with its characters.
    ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    Call([] {
        GcCharacterEntry entry;
        EXPECT_EQ(GcGetCharacter(1, &entry), 1);
    });
}

// A channel as registered holds the rows of its table, the table's own words, and nothing else.
void RealmExpectChannelIsTable(uint32_t protocol, const MsgTableRow* rows, uint32_t size) {
    MsgChannel* channel = MsgChannelAcquire(protocol, 0, nullptr);
    ASSERT_NE(channel, nullptr);
    uint32_t sends = 0, recvs = 0;
    for (uint32_t id = 0; id <= MSG_ID_MAX; ++id) {
        SCOPED_TRACE(testing::Message() << "protocol " << protocol << " id " << id);
        const MsgSendEntry* cmd = MsgChannelFindSendMsg(channel, id);
        const MsgRecvEntry* msg = MsgChannelGetRecvMsg(channel, id);
        const MsgTableRow* toServer = MsgTableFind(rows, size, MSG_DIR_TO_SERVER, id);
        const MsgTableRow* toClient = MsgTableFind(rows, size, MSG_DIR_TO_CLIENT, id);
        EXPECT_EQ(cmd && cmd->count ? cmd->cmds : nullptr, toServer ? toServer->words : nullptr);
        EXPECT_EQ(msg && msg->count ? msg->cmds : nullptr, toClient ? toClient->words : nullptr);
        if (toServer && cmd && cmd->count) {
            EXPECT_EQ(cmd->count, toServer->count);
            ++sends;
        }
        if (toClient && msg && msg->count) {
            EXPECT_EQ(msg->count, toClient->count);
            ++recvs;
        }
    }
    EXPECT_EQ(sends + recvs, size);
    MsgChannelDecRef(channel);
}

// The realm program has no client layer: it registers both channels from their tables. Released
// at the end, so that the client of the test above may register them again.
TEST(RealmAccountsChannels, AreTheirTablesWithoutTheClient) {
    RealmAccountsRegisterChannels();
    RealmExpectChannelIsTable(GC_PROTOCOL_AUTH, GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE);
    RealmExpectChannelIsTable(GC_PROTOCOL_GAME, GC_GAME_TABLE, GC_GAME_TABLE_SIZE);
    EXPECT_EQ(GcServerCommandBytes(GC_PROTOCOL_GAME, CHAR_CMD_STEER), 4u + 8 + 4 + 8 + 4);
    EXPECT_EQ(GcServerCommandBytes(GC_PROTOCOL_GAME, CHAR_CMD_ATTRIB_SET_ALL), 144u);
    EXPECT_EQ(GcServerCommandBytes(GC_PROTOCOL_GAME, GC_GAME_CMDS), 0u);
    MsgChannelRelease(GC_PROTOCOL_AUTH, 0);
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
}

// The client's modules, each registering its share of the game channel as the program starts
// them, together register the table: every row once, by the table's words, no row missing and
// no definition of their own.
TEST(RealmAccountsChannels, TheClientsModulesRegisterTheGameTable) {
    GcGameRegisterChannel();
    AgentRegisterMessages();
    CharCliRegisterMessages();
    CommCliRegisterMessages();
    MissionCliRegisterMessages();
    CineCliRegisterMessages();
    GadgetCliRegisterMessages();
    ItemCliRegisterMessages();
    GuildCliRegisterMessages();
    AccountCliRegisterMessages();
    PartyCliRegisterMessages();
    TradeCliRegisterMessages();
    RealmExpectChannelIsTable(GC_PROTOCOL_GAME, GC_GAME_TABLE, GC_GAME_TABLE_SIZE);
    MsgChannelRelease(GC_PROTOCOL_GAME, 0);
}

// A native record for a definition, every field filled from `seed` as the client or the realm
// fills it: integers within their wire bytes, counted arrays and structure arrays with `items`
// elements (at most their capacity) and the rest of their slots zero, texts of `items`
// characters (at most one less than their slot).
std::vector<uint8_t> RealmFillRecord(const uint32_t* cmds, uint32_t count, uint32_t seed,
                                     uint32_t items) {
    std::vector<uint8_t> record(MsgDefGetMaxBytes(cmds, count, MSG_MAX_BUFFER_SIZE));
    uint32_t at = 0;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    auto put = [&record, &at](uint32_t value, uint32_t bytes) {
        memcpy(record.data() + at, &value, std::min(bytes, 4u));
        at += 4;
    };
    put(cmds[0], 4);
    uint32_t varBytes = 0, varFill = 0;   // the slot and the filled part of a counted array
    uint32_t structAt = 0, structItems = 0, structMax = 0;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t cmd = cmds[i], n = MSG_FIELD_COUNT_GET(cmd);
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_WORD0:
            case MSG_FIELD_WORD:
            case MSG_FIELD_WORD2:
            case MSG_FIELD_WORD3:
                for (uint32_t w = 0; w < std::max(MSG_FIELD_TYPE_GET(cmd), 1u); ++w)
                    put(next(), 4);
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_ALT:
                put(next() & (n == 4 ? ~0u : (1u << 8 * n) - 1), 4);
                break;
            case MSG_FIELD_BYTES:
            case MSG_FIELD_BYTES_ALT:
                for (uint32_t b = 0; b < n; ++b)
                    record[at + b] = uint8_t(next() >> 16);
                at += n;
                break;
            case MSG_FIELD_VAR_COUNT: {
                const uint32_t elements = std::min(items, n);
                put(elements, 4);
                varBytes = n << MSG_FIELD_INDEX_GET(cmd);
                varFill = elements << MSG_FIELD_INDEX_GET(cmd);
                break;
            }
            case MSG_FIELD_VAR_BYTES:
            case MSG_FIELD_VAR_BYTES_ALT:
                for (uint32_t b = 0; b < varFill; ++b)
                    record[at + b] = uint8_t(next() >> 16);
                at += varBytes;
                break;
            case MSG_FIELD_STRING:
                for (uint32_t c = 0; c < std::min(items, n - 1); ++c) {
                    const auto ch = char16_t(u'a' + next() % 26);
                    memcpy(record.data() + at + 2 * c, &ch, 2);
                }
                at += 2 * n;
                break;
            case MSG_FIELD_STRUCT:
                structMax = n;
                structItems = std::min(items, n);
                put(structItems, 4);
                structAt = at;
                break;
        }
    }
    if (structAt) {
        // The fields after the count are one item: it is repeated for the items of the count,
        // and the items past the count stay zero.
        const uint32_t itemBytes = at - structAt;
        const std::vector<uint8_t> first(record.begin() + structAt, record.begin() + at);
        for (uint32_t item = 0; item < structMax; ++item) {
            uint8_t* dst = record.data() + structAt + item * itemBytes;
            if (item < structItems)
                memcpy(dst, first.data(), itemBytes);
            else
                memset(dst, 0, itemBytes);
        }
        // The table's size is an upper bound there: the record ends after the last item.
        record.resize(structAt + itemBytes * structMax);
    }
    return record;
}

// Every row of the authentication and game channels' tables: packed from a native record by its
// definition the way the sending end packs it, and unpacked by the other end's lookup of the same
// id, comes out field for field as it went in, with counted and structure arrays empty, partly
// filled and full, and texts empty and long.
TEST(RealmAccountsChannels, EveryMessageCrossesTheWireFieldByField) {
    struct Table {
        const MsgTableRow* rows;
        uint32_t size;
    };
    uint32_t checked = 0;
    for (const Table& table :
         {Table{GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE}, Table{GC_GAME_TABLE, GC_GAME_TABLE_SIZE}}) {
        for (uint32_t r = 0; r < table.size; ++r) {
            const MsgTableRow& row = table.rows[r];
            const uint32_t* cmds = row.words;
            const uint32_t count = row.count;
            ++checked;
            for (const uint32_t items : {0u, 1u, 3u, 200u}) {
                SCOPED_TRACE(testing::Message() << row.name << " items " << items);
                const std::vector<uint8_t> sent = RealmFillRecord(cmds, count, row.Id(), items);
                std::vector<uint8_t> wire;
                MsgPackRecord(cmds, count, sent.data(), uint32_t(sent.size()), wire);
                ASSERT_TRUE(wire[1] & (MSG_ID_CLIENT_FLAG >> 8));
                wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // as each end reads it
                struct Seen {
                    const uint32_t* cmds;
                    uint32_t count;
                    uint32_t bytes;
                    std::vector<uint8_t> record;
                } seen = {cmds, count, uint32_t(sent.size()), {}};
                std::vector<uint8_t> buffer(MSG_MAX_BUFFER_SIZE + 4);
                CMsgUnpacker unpacker(
                    buffer.data(), uint32_t(buffer.size()),
                    {[](void* param, uint32_t got, const uint32_t** defs, uint32_t* words) {
                         auto* s = static_cast<Seen*>(param);
                         *defs = s->cmds;
                         *words = s->count;
                         return got == s->cmds[0];
                     },
                     [](void* param, const void* record) {
                         auto* s = static_cast<Seen*>(param);
                         const auto* bytes = static_cast<const uint8_t*>(record);
                         s->record.assign(bytes, bytes + s->bytes);
                         return true;
                     },
                     &seen});
                ASSERT_TRUE(unpacker.Feed(wire.data(), uint32_t(wire.size())));
                EXPECT_EQ(seen.record, sent);
            }
        }
    }
    EXPECT_EQ(checked, GC_AUTH_TABLE_SIZE + GC_GAME_TABLE_SIZE);
}

// The client fetches the portal library with its first start-up files.
TEST(RealmAccountsPortal, LibraryIsAStartUpFileOfTheRealm) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGetFiles(0, &count);
    EXPECT_NE(std::find(ids, ids + count, REALM_PORTAL_BASE_ID), ids + count);
    const std::vector<uint32_t> base = RealmBaseIds();
    EXPECT_NE(std::find(base.begin(), base.end(), REALM_PORTAL_BASE_ID), base.end());
    std::ifstream in(QV_FAKE_PORTAL_PATH, std::ios::binary);
    EXPECT_EQ(RealmContent(REALM_PORTAL_BASE_ID),
              std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

// ---- The store service ----

class RealmStoreTest : public RealmAccountsTest {
protected:
    void SetUp() override {
        RealmAccountsTest::SetUp();
        StartRealmClient();
        ASSERT_EQ(LogIn(REALM_ACCOUNT_NAME, REALM_ACCOUNT_PASSWORD).error, 0u);
    }

    // The result of a store request the call sends, by its result code.
    template <class T>
    static T Ask(uint32_t code, const std::function<void()>& request) {
        const size_t before = Events(code).size();
        Call(request);
        EXPECT_TRUE(WaitEvent(code, before + 1));
        const std::vector<GcTestEvent> events = Events(code);
        T result = {};
        if (events.size() > before)
            memcpy(&result, events[before].data.data(),
                   std::min(sizeof result, events[before].data.size()));
        return result;
    }

    static GcStoreValueResult Open() {
        return Ask<GcStoreValueResult>(GC_CODE_STORE, [] { GcStoreOpen(0); });
    }

    // A billing account born on the date.
    static GcStoreValueResult Billing(uint32_t year, uint32_t month, uint32_t day,
                                      const char16_t* city = u"Lantern") {
        return Ask<GcStoreValueResult>(GC_CODE_STORE, [=] {
            const uint32_t values[GC_STORE_VALUES] = {year, month, day, 0, 0};
            const char16_t* texts[GC_STORE_BILLING_TEXTS] = {
                u"moss", u"harbour7", u"q", u"a",  u"Ida", u"Reed",  u"1 Way", u"",
                city,    u"Ot",       u"",  u"FR", u"",    u"75001", u"0100",  u"ida@lantern.moss"};
            GcStoreSetBillingInfo(values, texts);
        });
    }

    static GcPurchaseResult Purchase(const char16_t* card, const char16_t* code,
                                     std::vector<uint32_t> ids, std::vector<uint32_t> counts) {
        return Ask<GcPurchaseResult>(GC_CODE_STORE_PURCHASE, [=] {
            const uint32_t values[GC_STORE_VALUES] = {0, 1, 0, 0, 0};
            const char16_t* texts[GC_STORE_PURCHASE_TEXTS] = {
                u"Ida Reed", u"1 Way", u"Lantern", u"Ot", u"FR", card, u"75001",
                u"01/2031",  u"",      u"",        u"",   u"",   u"",  code};
            GcStorePurchase(uint32_t(ids.size()), ids.data(), counts.data(), values, texts);
        });
    }

    const CRealmAccountBook& Book() { return m_realm.Book(); }
};

TEST_F(RealmStoreTest, OpensWithoutBillingAndPricesEveryProductInTheTerritorysCurrency) {
    EXPECT_EQ(Open().error, REALM_STORE_NO_BILLING);
    const auto catalog = std::make_unique<GcCatalogResult>(
        Ask<GcCatalogResult>(GC_CODE_STORE_CATALOG, [] { GcStoreGetCatalogAlt(); }));
    ASSERT_EQ(catalog->error, 0u);
    EXPECT_EQ(catalog->currency, RealmStoreCurrency(REALM_TERRITORY));
    EXPECT_LE(catalog->itemCount, NET_SHOP_ITEMS);
    // Every product a store row names is listed, priced in the account's currency.
    std::vector<uint32_t> ids(catalog->values, catalog->values + catalog->itemCount);
    for (uint32_t id = 1; id <= 77; ++id) {
        if (id == 31 || id == 34)
            continue;   // no store row names them
        SCOPED_TRACE(id);
        const auto at = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(at, ids.end());
        EXPECT_GT(catalog->blocks[catalog->currency][at - ids.begin()], 0.0f);
    }
}

TEST_F(RealmStoreTest, BillingAccountNeedsItsFieldsAndThirteenYearsThenOpens) {
    const time_t now = time(nullptr);
    tm today = {};
    gmtime_r(&now, &today);
    const uint32_t year = uint32_t(today.tm_year + 1900 - 13), month = uint32_t(today.tm_mon + 1);
    const uint32_t day = uint32_t(today.tm_mday);
    // A day short of thirteen years, a day that is none, a missing city: refused.
    const time_t tomorrow = now + 24 * 3600;
    tm next = {};
    gmtime_r(&tomorrow, &next);
    EXPECT_EQ(Billing(uint32_t(next.tm_year + 1900 - 13), uint32_t(next.tm_mon + 1),
                      uint32_t(next.tm_mday))
                  .error,
              REALM_ACCOUNT_INVALID);
    EXPECT_EQ(Billing(1990, 2, 30).error, REALM_ACCOUNT_INVALID);
    EXPECT_EQ(Billing(1990, 2, 3, u"").error, REALM_ACCOUNT_INVALID);
    EXPECT_FALSE(Book().BillingOf(REALM_ACCOUNT_NAME));
    EXPECT_EQ(Billing(year, month, day).error, 0u);
    EXPECT_TRUE(Book().BillingOf(REALM_ACCOUNT_NAME));
    EXPECT_EQ(Open().error, 0u);
}

TEST_F(RealmStoreTest, StoreLoginLinksABillingAccountByItsLoginAndPassword) {
    auto login = [](const char16_t* name, const char16_t* password) {
        return Ask<GcStoreValueResult>(GC_CODE_STORE, [=] { GcStoreLogin(name, password); });
    };
    EXPECT_EQ(login(REALM_ACCOUNT_NAME, u"wrong-password").error, REALM_ACCOUNT_REFUSED);
    EXPECT_EQ(login(u"moss", u"harbour7").error, REALM_ACCOUNT_REFUSED);
    EXPECT_FALSE(Book().BillingOf(REALM_ACCOUNT_NAME));
    EXPECT_EQ(login(u"Traveller@Lantern.Moss", REALM_STORE_PASSWORD).error, 0u);
    EXPECT_TRUE(Book().BillingOf(REALM_ACCOUNT_NAME));
    // A billing account created here links by its own login; its login is then taken.
    EXPECT_EQ(Billing(1990, 2, 3).error, 0u);
    EXPECT_EQ(login(u"MOSS", u"harbour7").error, 0u);
    EXPECT_EQ(Billing(1990, 2, 3).error, REALM_ACCOUNT_REFUSED);
}

TEST_F(RealmStoreTest, CartIsAnsweredWithItsSubtotalAndCardTypes) {
    auto cart = [](std::vector<uint32_t> ids, std::vector<uint32_t> counts) {
        return Ask<GcCartResult>(GC_CODE_STORE_CART, [=] {
            GcStoreQueryCart(uint32_t(ids.size()), ids.data(), counts.data());
        });
    };
    const GcCartResult two = cart({3, 11}, {2, 1});
    ASSERT_EQ(two.error, 0u);
    EXPECT_EQ(two.words[1], RealmStoreCurrency(REALM_TERRITORY));
    EXPECT_FLOAT_EQ(two.figures[0], 3 * 9.99f);
    EXPECT_FLOAT_EQ(two.figures[4], 3 * 9.99f);
    ASSERT_GT(two.count, 0u);
    ASSERT_LT(two.count, 14u);
    for (uint32_t i = 0; i < two.count; ++i) {
        EXPECT_NE(two.arrayB[i], 0u);   // a card type, never the invalid one
        EXPECT_EQ(two.arrayA[i], 0xFFFFFFFFu);
    }
    // Products no store sells, none at all, a quantity of 0 or more than a cart holds: refused.
    EXPECT_EQ(cart({4}, {1}).error, REALM_ACCOUNT_INVALID);
    EXPECT_EQ(cart({31}, {1}).error, REALM_ACCOUNT_INVALID);
    EXPECT_EQ(cart({}, {}).error, REALM_ACCOUNT_INVALID);
    EXPECT_EQ(cart({3}, {0}).error, REALM_ACCOUNT_INVALID);
    EXPECT_EQ(cart({3, 11}, {100, 28}).error, REALM_ACCOUNT_INVALID);
}

TEST_F(RealmStoreTest, PretendCardBuysWhatTheAccountThenOwnsOtherCardsAreRefused) {
    // No purchase before a billing account is linked.
    EXPECT_EQ(Purchase(REALM_STORE_CARD, u"123", {3}, {1}).error, REALM_ACCOUNT_REFUSED);
    ASSERT_EQ(Billing(1990, 2, 3).error, 0u);

    uint32_t slots = 0;
    Call([&] { slots = GcGetProductCount(1); });
    for (const char16_t* card : {u"9900112233445567", u"990011223344556", u""}) {
        const GcPurchaseResult refused = Purchase(card, u"123", {3}, {1});
        EXPECT_EQ(refused.error, REALM_STORE_SUB_CODE);
        EXPECT_EQ(refused.words[0], REALM_STORE_CARD_REFUSED);
    }
    for (const char16_t* code : {u"12", u"12345", u"12a"})
        EXPECT_EQ(Purchase(REALM_STORE_CARD, code, {3}, {1}).error, REALM_STORE_SUB_CODE);
    Call([&] { EXPECT_EQ(GcGetProductCount(1), slots); });

    // A character slot and the second chapter.
    const size_t updates = Events(GC_CODE_ACCOUNT_UPDATE).size();
    const GcPurchaseResult bought = Purchase(REALM_STORE_CARD, u"1234", {3, 2}, {1, 1});
    ASSERT_EQ(bought.error, 0u);
    EXPECT_EQ(bought.words[1], RealmStoreCurrency(REALM_TERRITORY));
    EXPECT_NE(bought.words[2], 0u);   // the order
    EXPECT_FLOAT_EQ(bought.figures[4], 39.99f + 9.99f);
    EXPECT_GT(Events(GC_CODE_ACCOUNT_UPDATE).size(), updates);
    Call([&] {
        EXPECT_EQ(GcGetProductCount(1), slots + 1);
        EXPECT_EQ(GcGetAccessMaskA(0) & 3, 3u);
    });
    GcLoginScript kept;
    ASSERT_TRUE(Book().LoginOf(REALM_ACCOUNT_NAME, &kept));
    EXPECT_EQ(kept.maskA & 3, 3u);
    EXPECT_NE(std::find(kept.products.begin(), kept.products.end(), (slots + 1) << 16 | 1),
              kept.products.end());
}

TEST_F(RealmStoreTest, ARefusedRequestIsServedAgainAfterwardsASilentOneNever) {
    EXPECT_FALSE(m_realm.Store().RefuseNext("nothing"));
    ASSERT_TRUE(m_realm.Store().RefuseNext("open"));
    EXPECT_EQ(Open().error, REALM_STORE_UNAVAILABLE);
    EXPECT_EQ(Open().error, REALM_STORE_NO_BILLING);

    // A silent open is never answered (the client's wait is what ends it).
    ASSERT_TRUE(m_realm.Store().SilenceNext("open"));
    const size_t before = Events(GC_CODE_STORE).size();
    Call([] { GcStoreOpen(0); });
    for (int i = 0; i < 200; ++i) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Events(GC_CODE_STORE).size(), before);
}

}   // namespace
