// The realm's creation session against a raw game connection without a character: what it is
// told on entering, the answers to profession, colour and name requests, and the requests it
// refuses; and the roster of created characters with its file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/agent/AgentMsg.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/Const.h"
#include "qv/const/CharData.h"
#include "qv/const/ConstSkill.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcGame.h"
#include "tools/realm/RealmAccountBook.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmAgents.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmRoster.h"
#include "tools/realm/tests/RealmRawGameClient.h"

namespace {

using Records = std::vector<std::vector<uint32_t>>;

// A look of the profession, as a creation would pack it.
uint32_t Look(uint32_t profession) {
    return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
           CharDataAppearancePack(CHAR_APPEARANCE_SEX, 1) |
           CharDataAppearancePack(CHAR_APPEARANCE_FACE, 3) |
           CharDataAppearancePack(CHAR_APPEARANCE_HEIGHT, 15);
}

class RealmCreationTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmRawGameClientChannels(); }

    void SetUp() override {
        m_entry.SetCreation(&m_creation);
        // The characters the connection's account made, each in a body of its own.
        m_entry.SetCharacters([this](const RealmGameHello& hello, std::u16string* name) {
            RealmRosterOwner owner;
            memcpy(owner.data(), hello.accountId, owner.size());
            for (const GcServerCharacter& made : m_roster.CharactersOf(owner))
                if (!memcmp(made.id, hello.characterId, sizeof made.id)) {
                    *name = made.name;
                    return m_character.Made(made.id, made.name, Look(2));
                }
            return REALM_CHAR_NONE;
        });
        ASSERT_TRUE(m_game.Start());
        m_entry.SetAddress(GcLoopback(m_game.Port()));
        m_client = Connect();
        ASSERT_TRUE(m_client);
    }
    // The default map-server request names no character; a redirected one names the character
    // made and waits for the map instead.
    std::unique_ptr<CRealmRawGameClient> Connect(const uint8_t* character = nullptr) {
        auto client = std::make_unique<CRealmRawGameClient>();
        RealmGameHello hello = {};
        hello.hello = GC_GAME_HELLO;
        hello.mapId = REALM_ENTRY_MAP;
        if (character)
            memcpy(hello.characterId, character, sizeof hello.characterId);
        const uint32_t first = character ? 407u : uint32_t(AGENT_MSG_CREATE);
        if (!client->Connect(CGcChannelServer::IPV4_LOOPBACK, m_game.Port(), hello) ||
            !client->WaitUntil([&] { return !client->Of(first).empty(); }))
            return nullptr;
        return client;
    }
    // The connections' last hooks reach the creation sessions, which go before the server.
    void TearDown() override {
        m_client.reset();
        m_game.Stop();
    }

    // Sends the request and waits until the record of id came count times in all.
    void Request(const std::vector<uint32_t>& record, uint32_t id, size_t count) {
        ASSERT_TRUE(m_client->Send(record));
        ASSERT_TRUE(m_client->WaitUntil([&] { return m_client->Of(id).size() >= count; }));
    }
    // The ids the records of the session's item messages carry, in their order.
    std::vector<uint32_t> Sequence() const {
        return m_client->Ids([](uint32_t id) { return id >= 308 && id <= 364; });
    }

    CRealmGameServer m_game;
    CRealmCharacter m_character{m_game};
    CRealmEntry m_entry{m_game, m_character};
    CRealmRoster m_roster{{u"Aster Vale"}};
    CRealmCreation m_creation{m_game, m_roster};
    std::unique_ptr<CRealmRawGameClient> m_client;
};

// The starter items of chapter 1's profession 2 by equip slot, as the realm wears them.
std::vector<std::pair<uint32_t, uint32_t>> Starters(uint32_t chapter, uint32_t profession) {
    static const uint32_t s_slots[ITEM_STARTER_TYPES] = {2, 3, 6, 5, 4, 0};
    std::vector<std::pair<uint32_t, uint32_t>> starters;
    for (uint32_t type = 0; type < ITEM_STARTER_TYPES; ++type)
        if (uint32_t file = ConstItemGetStarterItem(chapter, profession, type, nullptr))
            starters.emplace_back(s_slots[type], file);
    return starters;
}

TEST_F(RealmCreationTest, ACharacterlessConnectionIsToldItIsCreatingAndWhoItIs) {
    EXPECT_EQ(m_client->Of(392).size(), 1u);
    EXPECT_TRUE(m_client->Of(407).empty());   // no map
    const Records players = m_client->Of(88);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0][1], REALM_CREATE_PLAYER);
    EXPECT_EQ(players[0][2], REALM_CREATE_AGENT);
    const Records agents = m_client->Of(AGENT_MSG_CREATE);
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0][1], REALM_CREATE_AGENT);
    EXPECT_EQ(agents[0][2], CHAR_CLASS_PLAYER_BASE + REALM_CREATE_PLAYER);
}

TEST_F(RealmCreationTest, AProfessionBringsItsStarterItemsAndAColourRedyesOne) {
    const auto starters = Starters(1, 2);
    ASSERT_FALSE(starters.empty());
    Request({94, 1, 2}, ITEM_MSG_REPLACE_ITEM, starters.size());
    EXPECT_EQ(m_client->Of(182), (Records{{182, REALM_CREATE_AGENT, 2, 0, 0}}));
    EXPECT_EQ(m_client->Of(ITEM_MSG_CREATE_INVENTORY), (Records{{323, REALM_CREATE_INVENTORY, 0}}));
    EXPECT_EQ(m_client->Of(ITEM_MSG_CREATE_BAG),
              (Records{{318, REALM_CREATE_INVENTORY, 2, 0, REALM_CREATE_EQUIP_BAG, 9, 0}}));
    std::vector<uint32_t> order = {323, 318};
    const Records items = m_client->Of(ITEM_MSG_ITEM);
    const Records puts = m_client->Of(ITEM_MSG_PUT_ITEM);
    ASSERT_EQ(items.size(), starters.size());
    ASSERT_EQ(puts.size(), starters.size());
    for (size_t i = 0; i < starters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i][2], starters[i].second);   // the starter composite is the file
        EXPECT_EQ(items[i][8], ITEM_DATA_FLAG_COMPOSITE | 0x20000000u);
        EXPECT_EQ(puts[i], (std::vector<uint32_t>{317, REALM_CREATE_INVENTORY, items[i][1],
                                                  REALM_CREATE_EQUIP_BAG, starters[i].first}));
        EXPECT_EQ(m_client->Of(ITEM_MSG_REPLACE_ITEM)[i],
                  (std::vector<uint32_t>{348, items[i][1], 0}));
        order.insert(order.end(), {349, 317, 348});
    }
    EXPECT_EQ(Sequence(), order);

    // The chest piece in equip slot 2, dyed 5: replaced, then named with itself.
    const uint32_t chest = puts[0][2];
    ASSERT_EQ(puts[0][4], 2u);
    Request({ITEM_CMD_CREATION_COLOR, 2, 5}, ITEM_MSG_REPLACE_ITEM, starters.size() + 1);
    const Records recoloured = m_client->Of(ITEM_MSG_ITEM_NEW);
    ASSERT_EQ(recoloured.size(), 1u);
    EXPECT_EQ(recoloured[0][1], chest);
    EXPECT_EQ(recoloured[0][5], 5u);
    EXPECT_EQ(m_client->Of(ITEM_MSG_REPLACE_ITEM).back(),
              (std::vector<uint32_t>{348, chest, chest}));

    // Another profession takes every item out before its own come.
    const size_t before = m_client->Records().size();
    const auto next = Starters(1, 3);
    Request({94, 1, 3}, ITEM_MSG_REPLACE_ITEM, starters.size() + 1 + starters.size() + next.size());
    std::vector<uint32_t> then;
    for (size_t i = before; i < m_client->Records().size(); ++i) {
        uint32_t id = 0, a = 0, b = 0;
        memcpy(&id, m_client->Records()[i].data(), 4);
        if (id != ITEM_MSG_REPLACE_ITEM)
            continue;
        memcpy(&a, m_client->Records()[i].data() + 4, 4);
        memcpy(&b, m_client->Records()[i].data() + 8, 4);
        then.push_back(a ? 1 : 0);   // 1 names a new item, 0 takes an old one out
    }
    EXPECT_EQ(then.size(), starters.size() + next.size());
    EXPECT_EQ(m_creation.Refused(), 0u);
}

TEST_F(RealmCreationTest, TheClientsWordIsCheckedNotTrusted) {
    for (const std::vector<uint32_t>& bad :
         std::vector<std::vector<uint32_t>>{{94, 2, 9},   // a profession of chapter 3
                                            {94, 1, 11},
                                            {94, 4, 1},
                                            {94, 1, 0},
                                            {ITEM_CMD_CREATION_COLOR, 9, 1},
                                            {ITEM_CMD_CREATION_COLOR, 2, 14}})
        ASSERT_TRUE(m_client->Send(bad));
    Request({94, 0, 9}, 182, 1);   // a PvP character may be of any chapter's profession
    EXPECT_EQ(m_creation.Refused(), 6u);
    EXPECT_EQ(m_client->Of(182), (Records{{182, REALM_CREATE_AGENT, 9, 0, 0}}));
    EXPECT_TRUE(m_client->Of(ITEM_MSG_ITEM_NEW).empty());
}

}   // namespace

namespace {

// c2s 137 {137, name[20], appearance, 0} as words.
std::vector<uint32_t> NameRecord(const std::u16string& name, uint32_t appearance) {
    std::vector<uint32_t> record = {137};
    for (uint32_t i = 0; i < 20; i += 2) {
        const uint32_t a = i < name.size() ? name[i] : 0;
        const uint32_t b = i + 1 < name.size() ? name[i + 1] : 0;
        record.push_back(a | b << 16);
    }
    record.push_back(appearance);
    record.push_back(0);
    return record;
}

std::u16string TextAt(const std::vector<uint8_t>& record, size_t offset, size_t chars) {
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        const char16_t c = char16_t(record[offset + 2 * i] | record[offset + 2 * i + 1] << 8);
        if (!c)
            break;
        text += c;
    }
    return text;
}

TEST_F(RealmCreationTest, ANameOfTheRulesMakesTheCharacterAndItsSummary) {
    Request({94, 1, 2}, 182, 1);
    Request(NameRecord(u"Cora Fen", Look(2)), 390, 1);
    std::vector<uint8_t> created;
    for (const std::vector<uint8_t>& record : m_client->Records())
        if (record.size() >= 4 && record[0] == (390 & 0xff) && record[1] == 390 >> 8)
            created = record;
    ASSERT_GE(created.size(), 68u);
    EXPECT_EQ(TextAt(created, 20, 20), u"Cora Fen");
    uint32_t map = 0, bytes = 0;
    memcpy(&map, created.data() + 60, 4);
    memcpy(&bytes, created.data() + 64, 4);
    EXPECT_EQ(map, REALM_ENTRY_MAP);
    ASSERT_LE(bytes, REALM_ROSTER_SUMMARY_MAX);
    ASSERT_GE(created.size(), 68u + bytes);
    CharSummaryData summary = {};
    ASSERT_TRUE(MissionCliCharSummaryUnpack(bytes, created.data() + 68, &summary));
    EXPECT_EQ(summary.word0, Look(2));
    EXPECT_EQ(summary.nibble1, 1u);
    EXPECT_EQ(summary.flagA, 0u);
    EXPECT_GT(summary.componentCount, 0u);   // the starter outfit

    const std::vector<GcServerCharacter> roster = m_roster.Characters();
    ASSERT_EQ(roster.size(), 1u);
    EXPECT_EQ(roster[0].name, u"Cora Fen");
    EXPECT_EQ(memcmp(roster[0].id, created.data() + 4, 16), 0);
    EXPECT_EQ(roster[0].summary,
              std::vector<uint8_t>(created.begin() + 68, created.begin() + 68 + bytes));
    // One character a session.
    ASSERT_TRUE(m_client->Send(NameRecord(u"Dara Fen", Look(2))));
    Request({94, 1, 3}, 182, 2);
    EXPECT_EQ(m_client->Of(390).size(), 1u);
    EXPECT_EQ(m_roster.Characters().size(), 1u);
}

TEST_F(RealmCreationTest, ANameAgainstTheRulesOrTakenIsRefusedWithItsCode) {
    Request({94, 2, 7}, 182, 1);
    struct Case {
        std::u16string name;
        uint32_t code;
    };
    const Case cases[] = {
        {u"A", REALM_CODE_NAME_INCOMPLETE},
        {u"Cora 9 Fen", REALM_CODE_NAME_INVALID},
        {u"Aster Vale", REALM_CODE_NAME_TAKEN},   // the account's own
    };
    size_t answers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        Request(NameRecord(c.name, Look(7)), 393, ++answers);
        EXPECT_EQ(m_client->Of(393).back(), (std::vector<uint32_t>{393, c.code}));
    }
    EXPECT_TRUE(m_client->Of(390).empty());
    Request(NameRecord(u"Cora Fen", Look(7)), 390, 1);
    // Another session may not take it either.
    auto other = Connect();
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->Send({94, 2, 7}));
    ASSERT_TRUE(other->WaitUntil([&] { return !other->Of(182).empty(); }));
    ASSERT_TRUE(other->Send(NameRecord(u"Cora Fen", Look(7))));
    ASSERT_TRUE(other->WaitUntil([&] { return !other->Of(393).empty(); }));
    EXPECT_EQ(other->Of(393)[0], (std::vector<uint32_t>{393, REALM_CODE_NAME_TAKEN}));
}

TEST_F(RealmCreationTest, ANameBeforeAProfessionOrWithAnotherProfessionsLookIsRefused) {
    ASSERT_TRUE(m_client->Send(NameRecord(u"Cora Fen", Look(2))));
    Request({94, 1, 2}, 182, 1);
    ASSERT_TRUE(m_client->Send(NameRecord(u"Cora Fen", Look(3))));
    Request({94, 1, 4}, 182, 2);
    EXPECT_EQ(m_creation.Refused(), 2u);
    EXPECT_TRUE(m_client->Of(390).empty());
    EXPECT_TRUE(m_roster.Characters().empty());
}

// The party client's travel: only a connection that plays a character is redirected, only to the
// realm's map, to this server; the redirected connection enters the map.
TEST_F(RealmCreationTest, TheMadeCharacterTravelsToTheRealmsMapOverARedirect) {
    const std::vector<uint32_t> toRealmMap = {175, REALM_ENTRY_MAP, uint32_t(-3),
                                              0,   uint32_t(-1),    1};
    Request({94, 1, 2}, 182, 1);
    ASSERT_TRUE(m_client->Send(toRealmMap));   // nothing made yet
    Request(NameRecord(u"Cora Fen", Look(2)), 390, 1);
    const uint32_t hall[4] = {7, 0, 0, 9};
    ASSERT_TRUE(m_client->Send({174, hall[0], hall[1], hall[2], hall[3], 1}));
    ASSERT_TRUE(m_client->Send({175, 77, uint32_t(-3), 0, uint32_t(-1), 1}));
    Request(toRealmMap, 419, 1);
    Request({176, 1}, 419, 2);
    EXPECT_EQ(m_entry.Refused(), 3u);
    EXPECT_EQ(m_entry.Redirected(), 2u);

    // {419, address[24], game type, territory, map, outpost flag, value}
    for (const std::vector<uint32_t>& words : m_client->Of(419)) {
        ASSERT_EQ(words.size(), 12u);
        ExeAddr target;
        memcpy(&target, &words[1], sizeof target);
        EXPECT_EQ(ExeAddrGetPort(&target), m_game.Port());
        EXPECT_EQ(words[7], RealmEntryGameType());
        EXPECT_EQ(words[8], REALM_TERRITORY);
        EXPECT_EQ(words[9], REALM_ENTRY_MAP);
        EXPECT_EQ(words[10], RealmEntryMapKind() == MISSION_MAP_OUTPOST ? 1u : 0u);
        EXPECT_EQ(words[11], REALM_ENTRY_MANIFEST_VALUE);
    }
    // The client's next connection names the character made and is told the map.
    const std::vector<GcServerCharacter> made = m_roster.Characters();
    ASSERT_EQ(made.size(), 1u);
    auto entered = Connect(made[0].id);
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->Of(407)[0][2], REALM_ENTRY_MAP);
    // It plays under its own name.
    std::u16string name;
    for (const std::vector<uint8_t>& record : entered->Records())
        if (record.size() >= 4 && record[0] == (380 & 0xff) && record[1] == 380 >> 8)
            name = TextAt(record, 4, 20);
    EXPECT_EQ(name, u"Cora Fen");
    EXPECT_TRUE(entered->Of(392).empty());   // no creation session
}

// The realm's servers whole: characters made on the realm enter the map in bodies of their own,
// and a prologue that names no character of its account is refused.
class RealmMadeEntryTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmRawGameClientChannels(); }
    void SetUp() override {
        ASSERT_TRUE(m_realm.Start(0, 0));
        RealmAccountIdOf(m_account);
    }

    std::unique_ptr<CRealmRawGameClient> Connect(const uint8_t account[16],
                                                 const uint8_t character[16]) {
        auto client = std::make_unique<CRealmRawGameClient>();
        RealmGameHello hello = {};
        hello.hello = GC_GAME_HELLO;
        hello.mapId = REALM_ENTRY_MAP;
        memcpy(hello.accountId, account, sizeof hello.accountId);
        memcpy(hello.characterId, character, sizeof hello.characterId);
        if (!client->Connect(REALM_GAME_ADDRESS, m_target->GamePort(), hello))
            return nullptr;
        return client;
    }
    // A creation session of the account makes the character, in the colours chosen for its equip
    // slots ({slot, colour}); its id.
    void Make(const uint8_t account[16], const std::u16string& name, uint32_t look, uint8_t id[16],
              const std::vector<std::pair<uint32_t, uint32_t>>& colours = {}) {
        static const uint8_t s_none[16] = {};
        auto client = Connect(account, s_none);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send({94, 1, CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, look)}));
        ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(182).empty(); }));
        for (const auto& [slot, colour] : colours)
            ASSERT_TRUE(client->Send({ITEM_CMD_CREATION_COLOR, slot, colour}));
        ASSERT_TRUE(client->WaitUntil([&] { return client->Of(350).size() >= colours.size(); }));
        ASSERT_TRUE(client->Send(NameRecord(name, look)));
        ASSERT_TRUE(client->WaitUntil([&] { return !client->Of(390).empty(); }));
        for (const std::vector<uint8_t>& record : client->Records())
            if (record.size() >= 20 && record[0] == (390 & 0xff) && record[1] == 390 >> 8)
                memcpy(id, record.data() + 4, 16);
    }
    // The character's connection through the map's steps, until its agent came.
    std::unique_ptr<CRealmRawGameClient> Enter(const uint8_t character[16]) {
        auto client = Connect(m_account, character);
        if (!client || !client->WaitUntil([&] { return !client->Of(405).empty(); }) ||
            !client->Send({MISSION_CMD_READY}) ||
            !client->WaitUntil([&] { return !client->Of(403).empty(); }) ||
            !client->Send({MISSION_CMD_MAP_LOADED, 0, 0, 0, 0}) ||
            !client->WaitUntil([&] { return !client->Of(AGENT_MSG_CREATE).empty(); }))
            return nullptr;
        return client;
    }
    // {player, agent, look, name} of each player record (88) the client was sent, and the names
    // the player-name records (87) gave.
    struct Player {
        uint32_t player, agent, look;
        std::u16string name, named;
    };
    static std::vector<Player> Players(const CRealmRawGameClient& client) {
        std::vector<Player> players;
        for (const std::vector<uint8_t>& record : client.Records()) {
            uint32_t words[4] = {};
            if (record.size() < 28)
                continue;
            memcpy(words, record.data(), sizeof words);
            if (words[0] == 88)
                players.push_back({words[1], words[2], words[3], TextAt(record, 28, 32), {}});
        }
        for (Player& player : players)
            for (const std::vector<uint8_t>& record : client.Records())
                if (record.size() >= 8 && record[0] == 87 && record[1] == 0 &&
                    !memcmp(record.data() + 4, &player.player, 4))
                    player.named = TextAt(record, 8, 32);
        return players;
    }

    CRealmAccounts m_realm;
    CRealmAccounts* m_target = &m_realm;   // the realm Connect reaches
    uint8_t m_account[16] = {};
};

// A made character enters at the start point as itself: a player and agent of its own, its name,
// the look its creation chose; the role character beside it sees it so, and it the role
// character. It leaves where it stood, and enters there again in the same body.
TEST_F(RealmMadeEntryTest, AMadeCharacterPlaysItsOwnBody) {
    const uint32_t look = Look(3);
    uint8_t made[16] = {};
    ASSERT_NO_FATAL_FAILURE(Make(m_account, u"Cora Fen", look, made));
    auto cora = Enter(made);
    ASSERT_TRUE(cora);
    // The arrival hint (s2c 121) comes after the agent's control event, which makes the client
    // show its game view: one before it would find no view to show it.
    ASSERT_TRUE(cora->WaitUntil([&] { return !cora->Of(121).empty(); }));
    const auto firstOf = [&](auto is) {
        const std::vector<std::vector<uint8_t>>& records = cora->Records();
        for (size_t index = 0; index < records.size(); ++index) {
            std::vector<uint32_t> words(records[index].size() / 4);
            memcpy(words.data(), records[index].data(), words.size() * 4);
            if (is(words))
                return index;
        }
        return records.size();
    };
    const size_t control = firstOf([](const std::vector<uint32_t>& words) {
        return words.size() >= 3 && words[0] == AGENT_MSG_SERVER_EVENT && words[2] == 3;
    });
    EXPECT_LT(control, firstOf([](const std::vector<uint32_t>& words) { return words[0] == 121; }));
    const uint32_t player = cora->Of(407).at(0).at(1);
    EXPECT_NE(player, REALM_CHAR_PLAYER);
    EXPECT_NE(player, REALM_CHAR_SECOND_PLAYER);
    float at[2];
    memcpy(at, &cora->Of(403).at(0).at(2), sizeof at);
    EXPECT_EQ(at[0], REALM_CHAR_START_X);
    EXPECT_EQ(at[1], REALM_CHAR_START_Y);

    uint8_t role[16];
    RealmCharacterIdOf(0, role);
    auto aster = Enter(role);
    ASSERT_TRUE(aster);
    ASSERT_TRUE(cora->WaitUntil([&] { return Players(*cora).size() >= 2; }));
    const std::vector<Player> coraSees = Players(*cora), asterSees = Players(*aster);
    ASSERT_EQ(coraSees.size(), 2u);
    ASSERT_EQ(asterSees.size(), 2u);
    // Each client hears of itself first, then of the other.
    for (const Player& self : {coraSees[0], asterSees[1]}) {
        EXPECT_EQ(self.player, player);
        EXPECT_EQ(self.look, look);
        EXPECT_EQ(self.name, u"Cora Fen");
        EXPECT_EQ(self.named, u"Cora Fen");
    }
    for (const Player& other : {coraSees[1], asterSees[0]}) {
        EXPECT_EQ(other.player, REALM_CHAR_PLAYER);
        EXPECT_EQ(other.agent, REALM_CHAR_AGENT);
        EXPECT_EQ(other.name, REALM_ROLE_CHARACTER);
        EXPECT_EQ(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, other.look), 2u);
    }
    EXPECT_NE(coraSees[0].agent, REALM_CHAR_AGENT);
    EXPECT_NE(coraSees[0].agent, REALM_WANDERER_AGENT);
    std::u16string pieces;   // the chat pieces (92) in their order: the greeting among them
    for (const std::vector<uint8_t>& record : cora->Records())
        if (record.size() > 4 && record[0] == 92 && record[1] == 0)
            pieces += TextAt(record, 4, (record.size() - 4) / 2);
    EXPECT_NE(pieces.find(RealmCharGreeting(u"Cora Fen")), std::u16string::npos);

    // Placed elsewhere while it is away, it comes back there, in the same body.
    cora.reset();
    ASSERT_TRUE(aster->WaitUntil([&] { return !aster->Of(89).empty(); }));
    EXPECT_EQ(aster->Of(89)[0][1], player);
    const uint32_t character = m_realm.Character().Made(made, u"Cora Fen", 0);
    EXPECT_EQ(CRealmCharacter::PlayerOf(character), player);
    m_realm.Character().Place(REALM_CHAR_START_X + 50, REALM_CHAR_START_Y, 0, character);
    auto again = Enter(made);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Of(407).at(0).at(1), player);
    memcpy(at, &again->Of(403).at(0).at(2), sizeof at);
    EXPECT_EQ(at[0], REALM_CHAR_START_X + 50);
    EXPECT_EQ(Players(*again).at(0).look, look);
}

// A made character wears in the world what its summary lists, in the colours its creation chose
// (not the realm's dyes), and its profession's held piece; the role character sees it so. Its
// summary lists the five worn pieces, not the held one.
TEST_F(RealmMadeEntryTest, AMadeCharacterWearsTheColoursItsCreationChose) {
    const uint32_t profession = 3;
    const std::vector<std::pair<uint32_t, uint32_t>> chosen = {{0, 12}, {2, 5}, {3, 11},
                                                               {4, 7},  {5, 1}, {6, 13}};
    uint8_t made[16] = {};
    ASSERT_NO_FATAL_FAILURE(Make(m_account, u"Cora Fen", Look(profession), made, chosen));
    const std::vector<GcServerCharacter> roster = m_realm.CreatedCharacters();
    ASSERT_EQ(roster.size(), 1u);
    CharSummaryData summary = {};
    ASSERT_TRUE(MissionCliCharSummaryUnpack(uint32_t(roster[0].summary.size()),
                                            roster[0].summary.data(), &summary));
    EXPECT_EQ(summary.componentCount, ITEM_STARTER_TYPES - 1);
    const uint32_t heldFile =
        ConstItemGetStarterItem(1, profession, REALM_STARTER_HELD_TYPE, nullptr);
    for (uint32_t i = 0; i < summary.componentCount; ++i) {
        EXPECT_NE(summary.compositeId[i], heldFile);
        EXPECT_EQ(summary.extra[i], REALM_SUMMARY_DYED);   // the chosen colours are dyes
    }

    auto cora = Enter(made);
    ASSERT_TRUE(cora);
    uint8_t role[16];
    RealmCharacterIdOf(0, role);
    auto aster = Enter(role);
    ASSERT_TRUE(aster);
    const auto starters = Starters(1, profession);
    ASSERT_EQ(starters.size(), ITEM_STARTER_TYPES);
    const uint32_t agent = Players(*cora).at(0).agent;
    for (CRealmRawGameClient* client : {cora.get(), aster.get()}) {
        SCOPED_TRACE(client == cora.get() ? "its own client" : "the role character's client");
        // {file: colour} of the items the client was told of, and the items the agent equips.
        ASSERT_TRUE(client->WaitUntil(
            [&] { return client->Of(CHAR_MSG_EQUIP_ONE).size() >= 2 * ITEM_STARTER_TYPES; }));
        std::map<uint32_t, uint32_t> itemFile, itemColour;
        // Its own client is told its items with their details.
        for (uint32_t msgId : {ITEM_MSG_ITEM, ITEM_MSG_ITEM_DETAILS})
            for (const std::vector<uint32_t>& item : client->Of(msgId)) {
                itemFile[item.at(1)] = item.at(2);
                itemColour[item.at(1)] = item.at(5);
            }
        std::map<uint32_t, uint32_t> worn;   // file: colour, of the made character's equipment
        for (const std::vector<uint32_t>& equip : client->Of(CHAR_MSG_EQUIP_ONE))
            if (equip.at(1) == agent)
                worn[itemFile.at(equip.at(3))] = itemColour.at(equip.at(3));
        EXPECT_EQ(worn.size(), ITEM_STARTER_TYPES);
        for (const auto& [slot, file] : starters) {
            SCOPED_TRACE(testing::Message() << "equip slot " << slot);
            ASSERT_TRUE(worn.count(file));
            // The summary keeps no colour for the held piece: it is sent undyed.
            const uint32_t want =
                slot == 0 ? 0 : std::find_if(chosen.begin(), chosen.end(), [&](auto& c) {
                                    return c.first == slot;
                                })->second;
            EXPECT_EQ(worn[file], want);
        }
        // Both bodies show their emblem in a team colour of their own.
        std::map<uint32_t, uint32_t> teamColour;   // agent: colour
        ASSERT_TRUE(client->WaitUntil([&] {
            for (const std::vector<uint32_t>& value : client->Of(158))
                if (value.at(1) == 66)
                    teamColour[value.at(2)] = value.at(3);
            return teamColour.size() >= 2;
        }));
        const uint32_t asterAgent = Players(*aster).at(0).agent;
        ASSERT_TRUE(teamColour.count(agent) && teamColour.count(asterAgent));
        EXPECT_NE(teamColour[agent], 0u);
        EXPECT_NE(teamColour[asterAgent], 0u);
    }
}

// A summary comes from a client: only starter pieces its profession wears, each starter type
// once and with a dye there is, dress the body; the held piece follows the first piece's chapter.
TEST(RealmSummaryWorld, KeepsTheWornStarterPiecesOfItsProfessionAndSkipsTheRest) {
    const uint32_t profession = 3;
    auto starter = [&](uint32_t chapter, uint32_t type) {
        return ConstItemGetStarterItem(chapter, profession, type, nullptr);
    };
    const uint32_t otherProfessions = ConstItemGetStarterItem(1, 4, 0, nullptr);
    CharSummaryData data = {};
    data.word0 = Look(profession);
    const std::pair<uint32_t, uint32_t> listed[] = {
        {starter(2, 1), 3},                         // chapter 2's legs
        {starter(1, 0), 14},                        // a dye past the dyes
        {starter(1, 1), 4},                         // a second piece of the legs
        {otherProfessions, 5},                      // another profession's chest
        {starter(1, REALM_STARTER_HELD_TYPE), 6},   // the held piece is no worn piece
    };
    for (const auto& [file, dye] : listed) {
        data.compositeId[data.componentCount] = file;
        data.color[data.componentCount++] = dye;
    }
    const std::vector<RealmWornPiece> worn = RealmSummaryWorld(data);
    ASSERT_EQ(worn.size(), 2u);
    EXPECT_EQ(worn[0].starterType, 1u);
    EXPECT_EQ(worn[0].file, starter(2, 1));
    EXPECT_EQ(worn[0].dye, 3u);
    EXPECT_EQ(worn[1].starterType, REALM_STARTER_HELD_TYPE);
    EXPECT_EQ(worn[1].file, starter(2, REALM_STARTER_HELD_TYPE));
    EXPECT_EQ(worn[1].dye, 0u);
    data.word0 = Look(0) | CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 15);
    EXPECT_TRUE(RealmSummaryWorld(data).empty());
}

// Each made character plays the sheet of the profession its creation chose: the professions
// record names it, the bar holds that profession's skills and the attributes are its own. A skill
// of another profession's bar is refused. A look that names no profession (as a damaged roster
// could hold) gets no body.
TEST_F(RealmMadeEntryTest, AMadeCharacterPlaysItsOwnProfessionsSheet) {
    CRealmCharacter& realm = m_realm.Character();
    const std::vector<uint32_t> roleBar = RealmCharBarSkills(REALM_CHAR_PROFESSION);
    const struct Case {
        uint32_t profession;
        const char16_t* name;
    } cases[] = {{1, u"Cora Fen"}, {4, u"Dara Fen"}, {5, u"Esme Fen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profession);
        uint8_t made[16] = {};
        ASSERT_NO_FATAL_FAILURE(Make(m_account, c.name, Look(c.profession), made));
        auto client = Enter(made);
        ASSERT_TRUE(client);
        const uint32_t character = realm.Made(made, c.name, 0);
        const uint32_t agent = CRealmCharacter::AgentOf(character);
        ASSERT_EQ(client->Of(182).size(), 1u);
        EXPECT_EQ(client->Of(182)[0][1], agent);
        EXPECT_EQ(client->Of(182)[0][2], c.profession);
        EXPECT_EQ(client->Of(182)[0][3], REALM_CHAR_SECOND_PROFESSION);

        const std::vector<uint32_t> bar = RealmCharBarSkills(c.profession);
        EXPECT_EQ(realm.State(character).bar, bar);
        ASSERT_EQ(client->Of(217).size(), 1u);
        const std::vector<uint32_t> sent = client->Of(217)[0];
        ASSERT_EQ(sent.at(2), bar.size());
        EXPECT_EQ(std::vector<uint32_t>(sent.begin() + 3, sent.begin() + 3 + bar.size()), bar);
        for (uint32_t skill : bar) {
            if (skill != REALM_SCENE_SKILL) {
                EXPECT_EQ(ConstSkillGetData(skill)->profession, c.profession) << skill;
            }
        }

        // The attribute runs: ids, then base values and values; every id the profession's.
        ASSERT_EQ(client->Of(58).size(), 1u);
        const std::vector<uint32_t> runs = client->Of(58)[0];
        const uint32_t ids = runs.at(2) / 3;
        ASSERT_GT(ids, 0u);
        for (uint32_t i = 0; i < ids; ++i)
            EXPECT_EQ(ConstAttribGetProfession(runs.at(3 + i)), c.profession) << runs.at(3 + i);

        const uint32_t foreign = *std::find_if(roleBar.begin(), roleBar.end(), [&](uint32_t s) {
            return std::find(bar.begin(), bar.end(), s) == bar.end();
        });
        const uint32_t refused = realm.State(character).refused;
        ASSERT_TRUE(client->Send({68, foreign, 0, 0, 0}));
        EXPECT_TRUE(client->WaitUntil([&] { return realm.State(character).refused > refused; }));
        EXPECT_TRUE(client->Of(225).empty());
    }
    for (uint32_t profession : {0u, uint32_t(CHAR_PROFESSIONS), 15u}) {
        SCOPED_TRACE(profession);
        const uint8_t id[16] = {'Q', 'v', 'L', 'o', 'o', 'k', uint8_t(profession)};
        EXPECT_EQ(realm.Made(id, u"Nobody", Look(profession)), REALM_CHAR_NONE);
    }
}

// An id the connection's account does not list, whoever's it is, is refused and the connection
// dropped: an unknown id, another account's made character, the realm's character under another
// account's id.
TEST_F(RealmMadeEntryTest, AnIdOfNoCharacterOfTheAccountIsRefused) {
    uint8_t other[16] = {'Q', 'v', 'O', 't', 'h', 'e', 'r'};
    uint8_t theirs[16] = {};
    ASSERT_NO_FATAL_FAILURE(Make(other, u"Dara Fen", Look(2), theirs));
    uint8_t unknown[16] = {'Q', 'v', 'R', 'e', 'a', 'l', 'm', 'C', 'h', 'a', 'r', 0, 0, 0, 0, 9};
    uint8_t role[16];
    RealmCharacterIdOf(0, role);
    const struct Case {
        const char* what;
        const uint8_t* account;
        const uint8_t* character;
    } cases[] = {
        {"an unknown id", m_account, unknown},
        {"another account's character", m_account, theirs},
        {"the realm's character under another account", other, role},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto client = Connect(c.account, c.character);
        ASSERT_TRUE(client);
        EXPECT_TRUE(client->WaitUntil([&] { return client->Closed(); }));
        EXPECT_TRUE(client->Of(407).empty());
        EXPECT_TRUE(client->Of(380).empty());
    }
    EXPECT_EQ(m_realm.Entered(), 0u);
    // The other account's character is listed on its account, not on the realm's.
    std::vector<GcServerCharacter> listed;
    ASSERT_TRUE(m_realm.Book().CharactersOf(m_account, &listed));
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(m_realm.CreatedCharacters().size(), 1u);
}

// The first record of the id the client was sent, as words.
std::vector<uint32_t> FirstOf(const CRealmRawGameClient& client, uint32_t id) {
    for (const std::vector<uint8_t>& record : client.Records())
        if (record.size() >= 4 && record[0] == (id & 0xff) && record[1] == id >> 8) {
            std::vector<uint32_t> words(record.size() / 4);
            memcpy(words.data(), record.data(), words.size() * 4);
            return words;
        }
    return {};
}

// Where each character left the world outlives the realm in its folder: the account's own one,
// whose connection ended, and a made one still in the world when the realm stopped start the next
// realm on the folder where they stood, listed on its map with the level, professions and chapter
// character select showed before; the world tells them those, so that the summary the client
// makes of it again matches.
TEST_F(RealmMadeEntryTest, CharactersKeepTheirPlacesAcrossARealmRestart) {
    CTestScratch scratch;
    const std::string folder = scratch.Folder().string();
    uint8_t role[16], made[16] = {};
    RealmCharacterIdOf(0, role);
    std::unique_ptr<CRealmRawGameClient> stays;
    {
        CRealmAccounts realm;
        ASSERT_TRUE(realm.SetFolder(folder));
        ASSERT_TRUE(realm.Start(0, 0));
        m_target = &realm;
        ASSERT_NO_FATAL_FAILURE(Make(m_account, u"Cora Fen", Look(3), made));
        ASSERT_TRUE(Enter(made));   // its body, gone again at once
        realm.Character().Place(-1400, 1300, 0.5f, 0, 0);
        realm.Character().Place(-1300, 1450, 1.0f, REALM_CHARACTERS, 0);
        {
            auto client = Enter(role);
            ASSERT_TRUE(client);
            CharSummaryData summary = {};
            const std::vector<uint8_t> packed = RealmRoleSummary();
            ASSERT_TRUE(
                MissionCliCharSummaryUnpack(uint32_t(packed.size()), packed.data(), &summary));
            const std::vector<uint32_t> player = FirstOf(*client, 88);
            ASSERT_GE(player.size(), 6u);
            EXPECT_EQ(player[4], summary.bits5);   // the level
            EXPECT_EQ(player[5] & REALM_CHAR_PLAYER_FLAG_PVP, 0u);
            const std::vector<uint32_t> professions = FirstOf(*client, 182);
            ASSERT_GE(professions.size(), 4u);
            EXPECT_EQ(professions[3], summary.nibble4);
            const std::vector<uint32_t> chapter = FirstOf(*client, 123);
            ASSERT_GE(chapter.size(), 2u);
            EXPECT_EQ(chapter[1], summary.nibble1);
        }
        {
            // The PvP character is told it is one: the client's summary of it after the visit
            // keeps it PvP in character select.
            uint8_t pvp[16];
            RealmCharacterIdOf(REALM_CHAR_SECOND, pvp);
            auto client = Enter(pvp);
            ASSERT_TRUE(client);
            const std::vector<uint32_t> player = FirstOf(*client, 88);
            ASSERT_GE(player.size(), 6u);
            EXPECT_NE(player[5] & REALM_CHAR_PLAYER_FLAG_PVP, 0u);
        }
        stays = Enter(made);
        ASSERT_TRUE(stays);
    }
    m_target = &m_realm;

    CRealmAccounts again;
    ASSERT_TRUE(again.SetFolder(folder));
    ASSERT_TRUE(again.Start(0, 0));
    m_target = &again;
    const RealmCharState roleState = again.Character().State(0);
    EXPECT_EQ(roleState.x, -1400);
    EXPECT_EQ(roleState.y, 1300);
    EXPECT_EQ(roleState.facing, 0.5f);
    ASSERT_TRUE(Enter(made));
    const RealmCharState madeState = again.Character().State(REALM_CHARACTERS);
    EXPECT_EQ(madeState.x, -1300);
    EXPECT_EQ(madeState.y, 1450);
    std::vector<GcServerCharacter> listed;
    ASSERT_TRUE(again.Book().CharactersOf(m_account, &listed));
    ASSERT_EQ(listed.size(), 3u);
    for (const GcServerCharacter& character : listed) {
        SCOPED_TRACE(std::string(character.name.begin(), character.name.end()));
        CharSummaryData summary = {};
        ASSERT_TRUE(MissionCliCharSummaryUnpack(uint32_t(character.summary.size()),
                                                character.summary.data(), &summary));
        if (character.name == REALM_PVP_CHARACTER)
            continue;   // its visit above reads only its player record
        EXPECT_EQ(summary.word16, REALM_ENTRY_MAP);
        if (character.name == REALM_ROLE_CHARACTER) {
            CharSummaryData before = {};
            const std::vector<uint8_t> packed = RealmRoleSummary();
            ASSERT_TRUE(
                MissionCliCharSummaryUnpack(uint32_t(packed.size()), packed.data(), &before));
            EXPECT_EQ(summary.bits5, before.bits5);
            EXPECT_EQ(summary.nibble4, before.nibble4);
            EXPECT_EQ(summary.nibble1, before.nibble1);
            EXPECT_EQ(summary.word0, before.word0);
        }
    }
    m_target = &m_realm;
}

class RealmRosterTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::path(testing::TempDir()) /
                   ("roster-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

TEST_F(RealmRosterTest, TheRosterOutlivesTheRealmInItsFolder) {
    uint8_t id[16] = {};
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(m_folder.string()));
        ASSERT_EQ(roster.Create(u"Cora Fen", {6, 1, 2}, id), 0u);
        EXPECT_TRUE(roster.SetSummary(u"cora fen", {6, 9, 9, 9}));
        EXPECT_FALSE(roster.SetSummary(u"Nobody", {6}));
        EXPECT_FALSE(roster.SetSummary(u"Cora Fen", std::vector<uint8_t>(65, 1)));
    }
    CRealmRoster again({});
    ASSERT_TRUE(again.SetFolder(m_folder.string()));
    const std::vector<GcServerCharacter> listed = again.Characters();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, u"Cora Fen");
    EXPECT_EQ(memcmp(listed[0].id, id, 16), 0);
    EXPECT_EQ(listed[0].summary, (std::vector<uint8_t>{6, 9, 9, 9}));
    EXPECT_EQ(again.Create(u"Cora Fen", {}, id), uint32_t(REALM_CODE_NAME_TAKEN));
}

// A roster of the older layout (no mark, no owners) reads as the realm's own account's; kept again,
// it names its owners.
TEST_F(RealmRosterTest, AnOlderFileIsTheRealmAccountsCharacters) {
    std::vector<char> old = {1, 0, 0, 0, 2, 0, 0, 0, 'C', 0, 'o', 0};
    old.insert(old.end(), 16, char(7));   // the id
    old.insert(old.end(), {3, 0, 0, 0, 6, 1, 2});
    std::ofstream(m_folder / "characters.bin", std::ios::binary)
        .write(old.data(), std::streamsize(old.size()));
    const RealmRosterOwner account = {'Q', 'v'};
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(m_folder.string()));
        const std::vector<GcServerCharacter> owned = roster.CharactersOf({});
        ASSERT_EQ(owned.size(), 1u);
        EXPECT_EQ(owned[0].name, u"Co");
        EXPECT_EQ(owned[0].summary, (std::vector<uint8_t>{6, 1, 2}));
        uint8_t id[16];
        ASSERT_EQ(roster.Create(u"Cora Fen", {6}, id, account), 0u);
    }
    CRealmRoster again({});
    ASSERT_TRUE(again.SetFolder(m_folder.string()));
    EXPECT_EQ(again.CharactersOf({}).size(), 1u);
    ASSERT_EQ(again.CharactersOf(account).size(), 1u);
    EXPECT_EQ(again.CharactersOf(account)[0].name, u"Cora Fen");
    EXPECT_EQ(again.Owners(), (std::vector<RealmRosterOwner>{{}, account}));
}

// A realm killed while it wrote: the file it was writing is left beside the roster, which reads
// as it was; a roster an older realm left torn keeps the characters it holds whole, is set aside,
// and is whole again on the disk.
TEST_F(RealmRosterTest, AWriteCutShortLosesNothingStored) {
    uint8_t first[16] = {}, second[16] = {};
    const std::filesystem::path file = m_folder / "characters.bin";
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(m_folder.string()));
        ASSERT_EQ(roster.Create(u"Cora Fen", {6, 1, 2}, first), 0u);
        ASSERT_TRUE(roster.Left(first, {REALM_ENTRY_MAP, -1400, 1300, 1, 0.5f}));
        ASSERT_EQ(roster.Create(u"Dara Moss", {6, 3}, second), 0u);
    }
    std::vector<char> bytes(std::filesystem::file_size(file));
    std::ifstream(file, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(m_folder / "characters.bin.new", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size() / 2));
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(m_folder.string()));
        EXPECT_EQ(roster.Characters().size(), 2u);
    }
    // Cut inside the second character: the first stays, with its place.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size() - 12));
    {
        CRealmRoster roster({});
        EXPECT_FALSE(roster.SetFolder(m_folder.string()));
        ASSERT_EQ(roster.Characters().size(), 1u);
        EXPECT_EQ(roster.Characters()[0].name, u"Cora Fen");
        RealmRosterPlace place;
        ASSERT_TRUE(roster.PlaceOf(first, &place));
        EXPECT_EQ(place, (RealmRosterPlace{REALM_ENTRY_MAP, -1400, 1300, 1, 0.5f}));
        EXPECT_TRUE(std::filesystem::exists(m_folder / "characters.bin.bad"));
    }
    CRealmRoster again({});
    EXPECT_TRUE(again.SetFolder(m_folder.string()));
    EXPECT_EQ(again.Characters().size(), 1u);
}

TEST_F(RealmRosterTest, ADamagedFileIsSetAsideNotBelieved) {
    uint8_t id[16] = {};
    {
        CRealmRoster roster({});
        ASSERT_TRUE(roster.SetFolder(m_folder.string()));
        ASSERT_EQ(roster.Create(u"Cora Fen", {6, 1, 2}, id), 0u);
    }
    const std::filesystem::path file = m_folder / "characters.bin";
    std::vector<char> bytes(std::filesystem::file_size(file));
    std::ifstream(file, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    // A summary length past its limit, then a file cut short.
    for (size_t cut : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(cut);
        std::vector<char> bad = bytes;
        if (cut)
            bad.resize(bad.size() - cut);
        else
            bad[4 + 4 + 4 + 16 + 16 + 16] = char(65);   // the summary length
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bad.data(), std::streamsize(bad.size()));
        CRealmRoster roster({});
        EXPECT_FALSE(roster.SetFolder(m_folder.string()));
        EXPECT_TRUE(roster.Characters().empty());
        EXPECT_TRUE(std::filesystem::exists(m_folder / "characters.bin.bad"));
        std::filesystem::remove(m_folder / "characters.bin.bad");
    }
}

}   // namespace
