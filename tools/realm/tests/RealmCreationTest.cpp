// The realm's creation session against a raw game connection without a character: what it is
// told on entering, the answers to profession and colour requests, and the requests it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/agent/AgentMsg.h"
#include "qv/char/cli/CharCli.h"
#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcGame.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmCreation.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/tests/RealmRawGameClient.h"

namespace {

using Records = std::vector<std::vector<uint32_t>>;

class RealmCreationTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmAccountsRegisterChannels(); }

    void SetUp() override {
        m_entry.SetCreation(&m_creation);
        ASSERT_TRUE(m_game.Start());
        m_client = std::make_unique<CRealmRawGameClient>();
        RealmGameHello hello = {};   // the default map-server request names no character
        hello.hello = GC_GAME_HELLO;
        ASSERT_TRUE(m_client->Connect(CGcTestServer::IPV4_LOOPBACK, m_game.Port(), hello));
        ASSERT_TRUE(m_client->WaitUntil([&] { return !m_client->Of(AGENT_MSG_CREATE).empty(); }));
    }
    void TearDown() override { m_client.reset(); }

    // Sends the request and waits until the record of id came count times in all.
    void Request(const std::vector<uint32_t>& record, uint32_t id, size_t count) {
        ASSERT_TRUE(m_client->Send(record));
        ASSERT_TRUE(m_client->WaitUntil([&] { return m_client->Of(id).size() >= count; }));
    }
    // The ids the records of the session's item messages carry, in their order.
    std::vector<uint32_t> Sequence() const {
        std::vector<uint32_t> ids;
        for (const std::vector<uint8_t>& record : m_client->Records()) {
            uint32_t id = 0;
            memcpy(&id, record.data(), sizeof id);
            if (id >= 308 && id <= 364)
                ids.push_back(id);
        }
        return ids;
    }

    CRealmGameServer m_game;
    CRealmCharacter m_character{m_game};
    CRealmEntry m_entry{m_game, m_character};
    CRealmCreation m_creation{m_game};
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
