// The realm's items and trade against raw game connections, unpacked by the client's own tables:
// what entering tells of a character's items, the answers to item commands from the realm's copy
// and the commands it refuses, and a trade between two players that moves an item and gold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/agent/AgentMsg.h"
#include "net/game/GcGameChannel.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcGame.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmItems.h"
#include "tools/realm/RealmRoster.h"
#include "tools/realm/tests/RealmRawGameClient.h"
#include "tools/strings/StringGen.h"

namespace {

using Records = std::vector<std::vector<uint32_t>>;

// A catalogue item's id for a character, by its index in the catalogue.
uint32_t ItemOf(uint32_t character, uint32_t index) {
    return CRealmItems::SwordOf(character) + index;
}
constexpr uint32_t SHIELD = 1, BACKPACK = 2, POUCH = 3, MOSS = 4, DYE = 5, BOOK = 6;
constexpr uint32_t SECOND = REALM_CHAR_SECOND;

class RealmItemsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RealmRawGameClientChannels(); }

    void SetUp() override {
        m_character.SetScene(false);
        m_character.SetItems(true);
        m_game.SetEntry([](CGcChannelConn&, const RealmGameHello&) {},
                        [this](CGcChannelConn& conn) { m_character.Gone(conn); });
        ASSERT_TRUE(m_game.Start());
        m_first = Enter(0);
        ASSERT_TRUE(m_first);
    }
    void TearDown() override {
        m_first.reset();
        m_second.reset();
        m_game.Stop();
    }

    // A raw client playing the character, once the moss's reservation (its last message) came.
    std::unique_ptr<CRealmRawGameClient> Enter(uint32_t character) {
        return RealmRawEnter(m_game, m_character, character, ITEM_MSG_TIMER_START);
    }

    // Sends the command and waits until the record of id came count times in all.
    static void Request(CRealmRawGameClient& client, const std::vector<uint32_t>& record,
                        uint32_t id, size_t count) {
        ASSERT_TRUE(client.Send(record));
        ASSERT_TRUE(client.WaitUntil([&] { return client.Of(id).size() >= count; }))
            << "no " << count << " of s2c " << id << " after c2s " << record[0];
    }
    // Sends commands the realm refuses and waits until it counted them.
    void Refused(CRealmRawGameClient& client, const std::vector<uint32_t>& record) {
        const uint32_t before = m_character.Items().refused;
        ASSERT_TRUE(client.Send(record));
        ASSERT_TRUE(client.WaitUntil([&] { return m_character.Items().refused > before; }))
            << "c2s " << record[0] << " was not refused";
    }

    static const RealmItemState* Find(const RealmItemsState& state, uint32_t item) {
        for (const RealmItemState& held : state.items)
            if (held.item == item)
                return &held;
        return nullptr;
    }

    // Whether a 317 put the item somewhere.
    static bool Put(const CRealmRawGameClient& client, uint32_t item) {
        const Records puts = client.Of(ITEM_MSG_PUT_ITEM);
        return std::any_of(puts.begin(), puts.end(),
                           [item](const auto& record) { return record[2] == item; });
    }

    void PickUpMoss(CRealmRawGameClient& client, uint32_t character) {
        Request(client, {CHAR_CMD_CORE_ACTION_61, REALM_ITEMS_FIRST_AGENT + character, 0},
                ITEM_MSG_PICKED_UP, 1);
        ASSERT_TRUE(client.WaitUntil([&] { return Put(client, ItemOf(character, MOSS)); }));
    }

    std::atomic<uint64_t> m_ms{1000};   // the realm's clock; read by its threads
    CRealmGameServer m_game;
    CRealmCharacter m_character{m_game};
    std::unique_ptr<CRealmRawGameClient> m_first, m_second;
};

TEST_F(RealmItemsTest, EnteringTellsTheInventoryItsBagsItemsGoldSetsBookAndTheMoss) {
    CRealmRawGameClient& client = *m_first;
    EXPECT_FALSE(client.Failed());
    const Records inventories = client.Of(ITEM_MSG_CREATE_INVENTORY);
    ASSERT_EQ(inventories.size(), 1u);
    EXPECT_EQ(inventories[0][1], REALM_ITEMS_INVENTORY);
    EXPECT_EQ(inventories[0][2], 0u);   // the player's own

    // Every item a bag or place names was told with its details before.
    std::vector<uint32_t> told;
    for (const std::vector<uint8_t>& bytes : client.Records()) {
        std::vector<uint32_t> record(bytes.size() / 4);
        memcpy(record.data(), bytes.data(), record.size() * 4);
        if (record[0] == ITEM_MSG_ITEM_DETAILS)
            told.push_back(record[1]);
        else if (record[0] == ITEM_MSG_PUT_ITEM || record[0] == ITEM_MSG_CREATE_BAG ||
                 record[0] == ITEM_MSG_USE_AS_BAG) {
            const uint32_t item = record[0] == ITEM_MSG_PUT_ITEM ? record[2] : record.back();
            EXPECT_TRUE(!item || std::count(told.begin(), told.end(), item))
                << "s2c " << record[0] << " names item " << item << " before its details";
        }
    }

    // The moss: a component stack with its codes, lying as an item agent, reserved.
    const Records details = client.Of(ITEM_MSG_ITEM_DETAILS);
    const auto moss = std::find_if(details.begin(), details.end(),
                                   [](const auto& record) { return record[1] == ItemOf(0, MOSS); });
    ASSERT_NE(moss, details.end());
    EXPECT_EQ((*moss)[3], REALM_ITEM_TYPE_COMPONENT);
    EXPECT_EQ((*moss)[11], REALM_ITEMS_MOSS_QUANTITY);
    const uint32_t codeCount = (*moss)[12 + 32];
    EXPECT_EQ(codeCount, RealmItemsCatalogue()[MOSS].def.codes.size());
    EXPECT_NE(moss->at(12 + 32 + codeCount), 0xC0000000u);   // the client appends the terminator
    const Records agents = client.Of(AGENT_MSG_CREATE);
    EXPECT_TRUE(std::any_of(agents.begin(), agents.end(), [](const auto& record) {
        return record[1] == REALM_ITEMS_FIRST_AGENT && record[2] == ItemOf(0, MOSS);
    }));
    const Records timers = client.Of(ITEM_MSG_TIMER_START);
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0][1], ItemOf(0, MOSS));
    EXPECT_EQ(std::bit_cast<float>(timers[0][3]), REALM_ITEMS_RESERVED_SECONDS);

    // The bags: equipped items and storage made, backpack and pouch used as carried bags.
    const Records bags = client.Of(ITEM_MSG_CREATE_BAG);
    ASSERT_EQ(bags.size(), 2u);
    EXPECT_EQ(bags[0][2], uint32_t(ITEM_BAG_EQUIPPED));
    EXPECT_EQ(bags[1][2], uint32_t(ITEM_BAG_STORAGE));
    EXPECT_EQ(bags[1][3], REALM_ITEMS_STORAGE_BAG_SLOT);
    const Records carried = client.Of(ITEM_MSG_USE_AS_BAG);
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0][2], 0u);
    EXPECT_EQ(carried[0][5], ItemOf(0, BACKPACK));
    EXPECT_EQ(carried[1][5], ItemOf(0, POUCH));

    // The sword in the main hand, and the agent's equipment naming it.
    const Records puts = client.Of(ITEM_MSG_PUT_ITEM);
    EXPECT_TRUE(std::any_of(puts.begin(), puts.end(), [](const auto& record) {
        return record[2] == ItemOf(0, 0) && record[3] == REALM_ITEMS_EQUIP_BAG && record[4] == 0;
    }));
    const Records equipment = client.Of(CHAR_MSG_EQUIP_ONE);
    EXPECT_TRUE(std::any_of(equipment.begin(), equipment.end(), [](const auto& record) {
        return record[1] == REALM_CHAR_AGENT && record[2] == 0 && record[3] == ItemOf(0, 0);
    }));
    // Its worn pieces come with their details only: a 349 would drop them.
    for (const auto& record : client.Of(ITEM_MSG_ITEM))
        EXPECT_FALSE(std::count(told.begin(), told.end(), record[1])) << record[1];

    EXPECT_EQ(client.Of(ITEM_MSG_GOLD_ADD).at(0)[2], REALM_ITEMS_GOLD);
    EXPECT_EQ(client.Of(ITEM_MSG_STORAGE_GOLD_ADD).at(0)[2], REALM_ITEMS_STORAGE_GOLD);
    const Records sets = client.Of(ITEM_MSG_EQUIP_SET);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1][3], ItemOf(0, 0));
    EXPECT_EQ(sets[1][4], ItemOf(0, SHIELD));
    EXPECT_EQ(client.Of(ITEM_MSG_CURRENT_EQUIP_SET).size(), 1u);
    const Records pages = client.Of(ITEM_MSG_BOOK_TEXT);
    ASSERT_EQ(pages.size(), REALM_ITEMS_BOOK_PAGES);
    EXPECT_EQ(pages[1][1], REALM_ITEMS_BOOK);
    EXPECT_EQ(pages[1][2], 1u);
}

TEST_F(RealmItemsTest, MovesSplitsDestroysAndDyesFromTheCopyAndRefusesForgedCommands) {
    CRealmRawGameClient& client = *m_first;
    Request(client, {ITEM_CMD_MOVE, ItemOf(0, SHIELD), REALM_ITEMS_BACKPACK_BAG, 7},
            ITEM_MSG_MOVE_ITEM, 1);
    EXPECT_EQ(client.Of(ITEM_MSG_MOVE_ITEM)[0],
              (std::vector<uint32_t>{ITEM_MSG_MOVE_ITEM, REALM_ITEMS_INVENTORY, ItemOf(0, SHIELD),
                                     REALM_ITEMS_BACKPACK_BAG, 7}));
    EXPECT_EQ(Find(m_character.Items(), ItemOf(0, SHIELD))->slot, 7u);

    // Forged: the other character's item, a slot past the bag, a taken slot, a bag it has not,
    // an equip slot the shield does not fit, a dye of no dye, a split of the whole stack, a pick-up
    // of another character's moss.
    m_second = Enter(SECOND);
    ASSERT_TRUE(m_second);
    for (const std::vector<uint32_t>& forged : std::vector<std::vector<uint32_t>>{
             {ITEM_CMD_MOVE, ItemOf(SECOND, SHIELD), REALM_ITEMS_BACKPACK_BAG, 9},
             {ITEM_CMD_MOVE, ItemOf(0, SHIELD), REALM_ITEMS_POUCH_BAG, REALM_ITEMS_POUCH_SLOTS},
             {ITEM_CMD_MOVE, ItemOf(0, SHIELD), REALM_ITEMS_BACKPACK_BAG, 1},
             {ITEM_CMD_MOVE, ItemOf(0, SHIELD), 77, 0},
             {ITEM_CMD_MOVE, ItemOf(0, SHIELD), REALM_ITEMS_EQUIP_BAG, 0},
             {ITEM_CMD_DYE, ItemOf(0, SHIELD), 1, ItemOf(0, BOOK), 0, 0, 0},
             {ITEM_CMD_SPLIT, ItemOf(0, SHIELD), 1, REALM_ITEMS_BACKPACK_BAG, 9},
             {CHAR_CMD_CORE_ACTION_61, REALM_ITEMS_FIRST_AGENT + SECOND, 0},
             {ITEM_CMD_STORAGE_GOLD, 5000, 0},
             {ITEM_CMD_DESTROY, ItemOf(0, BACKPACK)},
         })
        ASSERT_NO_FATAL_FAILURE(Refused(client, forged)) << forged[0];
    EXPECT_TRUE(client.Of(ITEM_MSG_MOVE_ITEM).size() == 1 && client.Of(ITEM_MSG_QUANTITY).empty() &&
                client.Of(ITEM_MSG_REPLACE_ITEM).empty());
    EXPECT_EQ(Find(m_character.Items(), ItemOf(0, SHIELD))->slot, 7u);
    EXPECT_EQ(Find(m_character.Items(SECOND), ItemOf(SECOND, SHIELD))->slot, 0u);

    // The moss into the backpack's first free slot, then five of it split off.
    ASSERT_NO_FATAL_FAILURE(PickUpMoss(client, 0));
    EXPECT_EQ(client.Of(ITEM_MSG_TIMER_END).at(0)[1], ItemOf(0, MOSS));
    EXPECT_EQ(client.Of(ITEM_MSG_PICKED_UP)[0][2], REALM_CHAR_AGENT);
    EXPECT_EQ(client.Of(AGENT_MSG_REMOVE).back()[1], REALM_ITEMS_FIRST_AGENT);
    EXPECT_EQ(client.Of(ITEM_MSG_PUT_ITEM).back(),
              (std::vector<uint32_t>{ITEM_MSG_PUT_ITEM, REALM_ITEMS_INVENTORY, ItemOf(0, MOSS),
                                     REALM_ITEMS_BACKPACK_BAG, 0}));
    Request(client, {ITEM_CMD_SPLIT, ItemOf(0, MOSS), 5, REALM_ITEMS_POUCH_BAG, 0},
            ITEM_MSG_QUANTITY, 1);
    ASSERT_TRUE(client.WaitUntil(
        [&] { return client.Of(ITEM_MSG_PUT_ITEM).back()[3] == REALM_ITEMS_POUCH_BAG; }));
    EXPECT_EQ(client.Of(ITEM_MSG_QUANTITY)[0][2], REALM_ITEMS_MOSS_QUANTITY - 5);
    const uint32_t stack = client.Of(ITEM_MSG_PUT_ITEM).back()[2];
    EXPECT_EQ(client.Of(ITEM_MSG_ITEM_DETAILS).back()[1], stack);
    EXPECT_EQ(client.Of(ITEM_MSG_ITEM_DETAILS).back()[11], 5u);
    EXPECT_EQ(Find(m_character.Items(), stack)->bag, REALM_ITEMS_POUCH_BAG);

    // The dye colours the shield and is used up; the book is destroyed.
    Request(client, {ITEM_CMD_DYE, ItemOf(0, SHIELD), 1, ItemOf(0, DYE), 0, 0, 0},
            ITEM_MSG_ITEM_NEW, 1);
    ASSERT_TRUE(client.WaitUntil([&] { return !client.Of(ITEM_MSG_REPLACE_ITEM).empty(); }));
    EXPECT_EQ(client.Of(ITEM_MSG_ITEM_NEW)[0][1], ItemOf(0, SHIELD));
    EXPECT_EQ(client.Of(ITEM_MSG_REPLACE_ITEM)[0][2], ItemOf(0, DYE));
    Request(client, {ITEM_CMD_DESTROY, ItemOf(0, BOOK)}, ITEM_MSG_REPLACE_ITEM, 2);
    EXPECT_EQ(client.Of(ITEM_MSG_REPLACE_ITEM)[1],
              (std::vector<uint32_t>{ITEM_MSG_REPLACE_ITEM, 0, ItemOf(0, BOOK)}));
    const RealmItemsState state = m_character.Items();
    EXPECT_FALSE(Find(state, ItemOf(0, BOOK)) || Find(state, ItemOf(0, DYE)));
    EXPECT_NE(Find(state, ItemOf(0, SHIELD))->colour, 0u);
}

TEST_F(RealmItemsTest, StorageGoldBagsAndTheEquipmentSpecAnswerFromTheCopy) {
    CRealmRawGameClient& client = *m_first;
    Request(client, {ITEM_CMD_STORAGE_GOLD, 1000, 550}, ITEM_MSG_STORAGE_GOLD_ADD, 2);
    EXPECT_EQ(client.Of(ITEM_MSG_GOLD_SUB).at(0)[2], 250u);
    EXPECT_EQ(client.Of(ITEM_MSG_STORAGE_GOLD_ADD)[1][2], 250u);
    EXPECT_EQ(m_character.Items().gold, 1000u);
    EXPECT_EQ(m_character.Items().storageGold, 550u);

    // The pouch, empty, goes into the backpack, then back into carried slot 3.
    Request(client, {ITEM_CMD_BAG_PLACE, ItemOf(0, POUCH), REALM_ITEMS_BACKPACK_BAG, 10},
            ITEM_MSG_BAG_INTO_BAG, 1);
    EXPECT_EQ(client.Of(ITEM_MSG_BAG_INTO_BAG)[0][4], 9u);
    Request(client, {ITEM_CMD_USE_AS_BAG, ItemOf(0, POUCH), 4}, ITEM_MSG_USE_AS_BAG, 3);
    EXPECT_EQ(client.Of(ITEM_MSG_USE_AS_BAG)[2][2], 3u);
    ASSERT_NO_FATAL_FAILURE(Refused(client, {ITEM_CMD_USE_AS_BAG, ItemOf(0, SHIELD), 5}));
    // The backpack still holds items: it stays a bag.
    ASSERT_NO_FATAL_FAILURE(
        Refused(client, {ITEM_CMD_BAG_PLACE, ItemOf(0, BACKPACK), REALM_ITEMS_STORAGE_BAG, 1}));

    Request(client, {ITEM_CMD_EQUIP_SPEC, REALM_ITEMS_INVENTORY}, ITEM_MSG_EQUIP_SPEC, 1);
    const std::vector<uint32_t> spec = client.Of(ITEM_MSG_EQUIP_SPEC)[0];
    ASSERT_GE(spec.size(), 3u + 7);
    EXPECT_GE(spec[2], 1u);   // the sword at least
    EXPECT_LE(spec[2], 7u);
}

TEST_F(RealmItemsTest, ATradeMovesTheMossAndGoldInTheRealmsCopyAndRefusesForgedOffers) {
    m_second = Enter(SECOND);
    ASSERT_TRUE(m_second);
    CRealmRawGameClient& first = *m_first;
    CRealmRawGameClient& second = *m_second;
    ASSERT_NO_FATAL_FAILURE(PickUpMoss(first, 0));

    // Nothing to trade in before a session; a request at no player's agent.
    ASSERT_NO_FATAL_FAILURE(Refused(first, {TRADE_CMD_ADD_ITEM, ItemOf(0, MOSS), 1}));
    ASSERT_NO_FATAL_FAILURE(Refused(first, {CHAR_CMD_VIEW_71, REALM_CHAR_AGENT}));

    Request(first, {CHAR_CMD_VIEW_71, REALM_CHAR_SECOND_AGENT}, TRADE_MSG_OPENED, 1);
    EXPECT_EQ(first.Of(TRADE_MSG_OPENED)[0][1], REALM_CHAR_SECOND_AGENT);
    ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(TRADE_MSG_ASKED).empty(); }));
    EXPECT_EQ(second.Of(TRADE_MSG_ASKED)[0][1], REALM_CHAR_AGENT);
    ASSERT_TRUE(second.Send({TRADE_CMD_ANSWER, REALM_CHAR_AGENT}));
    EXPECT_TRUE(m_character.Items().trading);

    // Refused, each with result 1: the other's item, more than the stack, an equipped sword,
    // gold beyond what it has, an acceptance of an offer not submitted.
    size_t replies = 0;
    auto reply = [&](CRealmRawGameClient& client, const std::vector<uint32_t>& record,
                     uint32_t result) {
        const size_t before = client.Of(TRADE_MSG_REPLY).size();
        ASSERT_TRUE(client.Send(record));
        ASSERT_TRUE(client.WaitUntil([&] { return client.Of(TRADE_MSG_REPLY).size() > before; }));
        EXPECT_EQ(client.Of(TRADE_MSG_REPLY)[before][1], result) << "c2s " << record[0];
        ++replies;
    };
    reply(first, {TRADE_CMD_ADD_ITEM, ItemOf(SECOND, SHIELD), 1}, 1);
    reply(first, {TRADE_CMD_ADD_ITEM, ItemOf(0, MOSS), REALM_ITEMS_MOSS_QUANTITY + 1}, 1);
    reply(first, {TRADE_CMD_ADD_ITEM, ItemOf(0, 0), 1}, 1);
    reply(first, {TRADE_CMD_ACCEPT}, 1);
    reply(first, {TRADE_CMD_ADD_ITEM, ItemOf(0, MOSS), REALM_ITEMS_MOSS_QUANTITY}, 0);
    reply(first, {TRADE_CMD_SUBMIT_OFFER, REALM_ITEMS_GOLD + 1}, 1);
    reply(first, {TRADE_CMD_SUBMIT_OFFER, 100}, 0);
    reply(first, {TRADE_CMD_SUBMIT_OFFER, 100}, 1);   // a second submit
    ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(TRADE_MSG_PARTNER_ITEM).empty(); }));
    EXPECT_EQ(second.Of(TRADE_MSG_PARTNER_CLEARED).size(), 1u);
    EXPECT_EQ(second.Of(TRADE_MSG_PARTNER_ITEM)[0],
              (std::vector<uint32_t>{TRADE_MSG_PARTNER_ITEM, ItemOf(0, MOSS),
                                     REALM_ITEMS_MOSS_QUANTITY}));
    reply(second, {TRADE_CMD_SUBMIT_OFFER, 0}, 0);
    reply(first, {TRADE_CMD_ACCEPT}, 0);
    EXPECT_TRUE(first.Of(ITEM_MSG_GOLD_SUB).empty());   // not before both accepted
    reply(second, {TRADE_CMD_ACCEPT}, 3);               // both hear the trade is being completed

    // Both closed with result 2 after the moves, the first after its result 3 too.
    ASSERT_TRUE(first.WaitUntil([&] { return first.Of(TRADE_MSG_REPLY).back()[1] == 2; }));
    const Records firstReplies = first.Of(TRADE_MSG_REPLY);
    EXPECT_EQ(firstReplies[firstReplies.size() - 2][1], 3u);
    ASSERT_TRUE(second.WaitUntil([&] { return second.Of(TRADE_MSG_REPLY).back()[1] == 2; }));
    EXPECT_EQ(first.Of(ITEM_MSG_REPLACE_ITEM).back(),
              (std::vector<uint32_t>{ITEM_MSG_REPLACE_ITEM, 0, ItemOf(0, MOSS)}));
    EXPECT_EQ(first.Of(ITEM_MSG_GOLD_SUB).at(0)[2], 100u);
    EXPECT_EQ(second.Of(ITEM_MSG_GOLD_ADD).back()[2], 100u);
    EXPECT_EQ(second.Of(ITEM_MSG_ITEM_DETAILS).back()[1], ItemOf(0, MOSS));
    EXPECT_EQ(second.Of(ITEM_MSG_PUT_ITEM).back()[2], ItemOf(0, MOSS));

    const RealmItemsState given = m_character.Items(0), taken = m_character.Items(SECOND);
    EXPECT_EQ(given.gold, REALM_ITEMS_GOLD - 100);
    EXPECT_EQ(taken.gold, REALM_ITEMS_GOLD + 100);
    EXPECT_FALSE(Find(given, ItemOf(0, MOSS)));
    ASSERT_TRUE(Find(taken, ItemOf(0, MOSS)));
    EXPECT_EQ(Find(taken, ItemOf(0, MOSS))->quantity, REALM_ITEMS_MOSS_QUANTITY);
    EXPECT_EQ(Find(taken, ItemOf(0, MOSS))->bag, REALM_ITEMS_BACKPACK_BAG);
    EXPECT_FALSE(given.trading || taken.trading);
    EXPECT_GT(replies, 0u);
}

// Putting on and taking off from the copy: into the free equip slot by a move, into a taken one by
// an exchange with the worn item, off into a chosen slot or the first free one; forged commands
// change nothing.
TEST_F(RealmItemsTest, PuttingOnAndTakingOffMoveTheCopysItemsAndRefuseForgedCommands) {
    m_second = Enter(SECOND);
    ASSERT_TRUE(m_second);
    CRealmRawGameClient& client = *m_first;
    const uint32_t offHand = CRealmItems::EquipSlotOfType(REALM_ITEM_TYPE_SHIELD);
    Request(client, {CHAR_CMD_ITEM_46, ItemOf(0, SHIELD)}, ITEM_MSG_MOVE_ITEM, 1);
    EXPECT_EQ(client.Of(ITEM_MSG_MOVE_ITEM)[0],
              (std::vector<uint32_t>{ITEM_MSG_MOVE_ITEM, REALM_ITEMS_INVENTORY, ItemOf(0, SHIELD),
                                     REALM_ITEMS_EQUIP_BAG, offHand}));
    // Off into the pouch's slot 2, on again through the own agent's command, then off with bag 0:
    // the backpack's first free slot (the shield's old slot 0).
    Request(client, {CHAR_CMD_ITEM_77, offHand, REALM_ITEMS_POUCH_BAG, 2}, ITEM_MSG_MOVE_ITEM, 2);
    EXPECT_EQ(Find(m_character.Items(), ItemOf(0, SHIELD))->bag, REALM_ITEMS_POUCH_BAG);
    Request(client, {CHAR_CMD_ITEM_47, REALM_CHAR_AGENT, ItemOf(0, SHIELD)}, ITEM_MSG_MOVE_ITEM, 3);
    Request(client, {CHAR_CMD_ITEM_78, REALM_CHAR_AGENT, offHand, 0, 0}, ITEM_MSG_MOVE_ITEM, 4);
    EXPECT_EQ(client.Of(ITEM_MSG_MOVE_ITEM)[3],
              (std::vector<uint32_t>{ITEM_MSG_MOVE_ITEM, REALM_ITEMS_INVENTORY, ItemOf(0, SHIELD),
                                     REALM_ITEMS_BACKPACK_BAG, 0}));

    // Forged: another's item, the worn sword again, an item no slot takes, another agent; off from
    // an empty slot or one past the bag, into a taken slot, into the equipped items' bag.
    Request(client, {CHAR_CMD_ITEM_46, ItemOf(0, SHIELD)}, ITEM_MSG_MOVE_ITEM, 5);
    for (const std::vector<uint32_t>& forged : std::vector<std::vector<uint32_t>>{
             {CHAR_CMD_ITEM_46, ItemOf(SECOND, SHIELD)},
             {CHAR_CMD_ITEM_46, ItemOf(0, 0)},
             {CHAR_CMD_ITEM_46, ItemOf(0, DYE)},
             {CHAR_CMD_ITEM_47, REALM_CHAR_SECOND_AGENT, ItemOf(0, BOOK)},
             {CHAR_CMD_ITEM_77, ITEM_EQUIP_SLOTS, REALM_ITEMS_BACKPACK_BAG, 9},
             {CHAR_CMD_ITEM_77, offHand, REALM_ITEMS_BACKPACK_BAG, 1},
             {CHAR_CMD_ITEM_77, offHand, REALM_ITEMS_EQUIP_BAG, 7},
             {CHAR_CMD_ITEM_78, REALM_CHAR_SECOND_AGENT, offHand, REALM_ITEMS_BACKPACK_BAG, 9},
         })
        ASSERT_NO_FATAL_FAILURE(Refused(client, forged)) << forged[0];
    EXPECT_EQ(client.Of(ITEM_MSG_MOVE_ITEM).size(), 5u);
    EXPECT_EQ(Find(m_character.Items(), ItemOf(0, SHIELD))->bag, REALM_ITEMS_EQUIP_BAG);
    EXPECT_EQ(Find(m_character.Items(SECOND), ItemOf(SECOND, SHIELD))->bag,
              REALM_ITEMS_BACKPACK_BAG);

    // The second's shield traded over, then put on in place of the worn one: an exchange.
    Request(client, {CHAR_CMD_VIEW_71, REALM_CHAR_SECOND_AGENT}, TRADE_MSG_OPENED, 1);
    ASSERT_TRUE(m_second->WaitUntil([&] { return !m_second->Of(TRADE_MSG_ASKED).empty(); }));
    for (const std::vector<uint32_t>& step :
         std::vector<std::vector<uint32_t>>{{TRADE_CMD_ANSWER, REALM_CHAR_AGENT},
                                            {TRADE_CMD_ADD_ITEM, ItemOf(SECOND, SHIELD), 1},
                                            {TRADE_CMD_SUBMIT_OFFER, 0}})
        ASSERT_TRUE(m_second->Send(step));
    ASSERT_TRUE(client.WaitUntil([&] { return !client.Of(TRADE_MSG_PARTNER_ITEM).empty(); }));
    ASSERT_TRUE(client.Send({TRADE_CMD_SUBMIT_OFFER, 0}));
    // The second accepts only once the realm has taken the client's acceptance: the two arrive on
    // two connections, and an acceptance before both offers stand is refused.
    const size_t replies = client.Of(TRADE_MSG_REPLY).size();
    ASSERT_TRUE(client.Send({TRADE_CMD_ACCEPT}));
    ASSERT_TRUE(client.WaitUntil([&] { return client.Of(TRADE_MSG_REPLY).size() > replies; }));
    Request(*m_second, {TRADE_CMD_ACCEPT}, ITEM_MSG_REPLACE_ITEM, 1);
    ASSERT_TRUE(client.WaitUntil([&] { return Put(client, ItemOf(SECOND, SHIELD)); }));
    const uint32_t taken = client.Of(ITEM_MSG_PUT_ITEM).back()[4];
    Request(client, {CHAR_CMD_ITEM_46, ItemOf(SECOND, SHIELD)}, ITEM_MSG_EXCHANGE, 1);
    EXPECT_EQ(client.Of(ITEM_MSG_EXCHANGE)[0],
              (std::vector<uint32_t>{ITEM_MSG_EXCHANGE, REALM_ITEMS_INVENTORY,
                                     ItemOf(SECOND, SHIELD), ItemOf(0, SHIELD)}));
    const RealmItemsState state = m_character.Items();
    EXPECT_EQ(Find(state, ItemOf(SECOND, SHIELD))->bag, REALM_ITEMS_EQUIP_BAG);
    EXPECT_EQ(Find(state, ItemOf(SECOND, SHIELD))->slot, offHand);
    EXPECT_EQ(Find(state, ItemOf(0, SHIELD))->bag, REALM_ITEMS_BACKPACK_BAG);
    EXPECT_EQ(Find(state, ItemOf(0, SHIELD))->slot, taken);
}

// The realm's clock moved by hand.
class RealmItemsClockTest : public RealmItemsTest {
protected:
    void SetUp() override {
        m_character.SetClock([this] { return m_ms.load(); });
        RealmItemsTest::SetUp();
    }
};

// The moss's reservation ends on time with no agent named, once; the moss still lies there for the
// character, and its pick-up then ends no reservation.
TEST_F(RealmItemsClockTest, TheMossReservationEndsOnTimeAndThePickUpAfterItEndsNone) {
    CRealmRawGameClient& client = *m_first;
    m_ms += uint64_t(REALM_ITEMS_RESERVED_SECONDS * 1000) - 1;
    m_character.Tick();
    m_ms += 1;
    m_character.Tick();
    m_character.Tick();
    ASSERT_TRUE(client.WaitUntil([&] { return !client.Of(ITEM_MSG_TIMER_END).empty(); }));
    ASSERT_NO_FATAL_FAILURE(PickUpMoss(client, 0));
    EXPECT_EQ(client.Of(ITEM_MSG_TIMER_END), (Records{{ITEM_MSG_TIMER_END, ItemOf(0, MOSS), 0}}));
}

TEST_F(RealmItemsTest, ACancelOrALeaveEndsTheTradeOnBothWithoutMovingAnything) {
    m_second = Enter(SECOND);
    ASSERT_TRUE(m_second);
    Request(*m_first, {CHAR_CMD_VIEW_71, REALM_CHAR_SECOND_AGENT}, TRADE_MSG_OPENED, 1);
    Request(*m_second, {TRADE_CMD_CANCEL}, TRADE_MSG_CANCELLED, 1);
    ASSERT_TRUE(m_first->WaitUntil([&] { return !m_first->Of(TRADE_MSG_CANCELLED).empty(); }));
    EXPECT_FALSE(m_character.Items().trading);

    Request(*m_second, {CHAR_CMD_VIEW_71, REALM_CHAR_AGENT}, TRADE_MSG_OPENED, 1);
    m_second->Close();
    ASSERT_TRUE(m_first->WaitUntil([&] { return m_first->Of(TRADE_MSG_CANCELLED).size() == 2; }));
    EXPECT_EQ(m_character.Items().gold, REALM_ITEMS_GOLD);
}

// The English texts the composer names the catalogue's items with: its templates, the rarity
// wrapper, gold, and the moss's affixes, colour and requirement by the client's own tables.
TEST(RealmItemsTexts, EveryTextTheComposerNamesTheCatalogueWithIsWritten) {
    std::vector<uint32_t> ids = {2367,
                                 2473,
                                 2498,
                                 2499,
                                 2500,
                                 2501,
                                 56261,
                                 ConstItemGetAttributeTextId(3),
                                 ConstItemGetAttributeTextId(4),
                                 ConstItemGetColorNameTextId(2),
                                 ConstCharGetDamageTextId(5),
                                 ConstAttribGetNameTextId(7)};
    for (uint32_t id = 2352; id <= 2362; ++id)
        ids.push_back(id);
    const std::vector<StringGenText> texts = StringGenLanguageTexts(0);
    for (uint32_t id : ids) {
        const auto text = std::find_if(texts.begin(), texts.end(),
                                       [id](const StringGenText& row) { return row.id == id; });
        EXPECT_TRUE(text != texts.end() && !text->text.empty()) << "text " << id;
    }
}

}   // namespace

// A realm run on the folder: its game server and its world, which keeps the items there.
struct CRealmItemsRun {
    explicit CRealmItemsRun(const std::string& folder) {
        character.SetScene(false);
        character.SetItems(true);
        kept = character.SetItemsFolder(folder);
        game.SetEntry([](CGcChannelConn&, const RealmGameHello&) {},
                      [this](CGcChannelConn& conn) { character.Gone(conn); });
        started = game.Start();
    }
    ~CRealmItemsRun() { game.Stop(); }

    CRealmGameServer game;
    CRealmCharacter character{game};
    bool kept = false, started = false;
};

// A character's items are kept with it: a realm run again on the folder tells the character its
// copy as it was left (the dye used up, the gold moved into storage), not the catalogue's. A file
// that does not match is refused whole, logged and set aside, and the character starts from the
// catalogue; so does a character that takes the index a kept copy was made at under another name.
TEST(RealmItemsFile, ACharactersItemsAreKeptAndAFileThatDoesNotMatchIsRefused) {
    RealmRawGameClientChannels();
    CTestScratch scratch;
    const std::string folder = scratch.Folder().string();
    const std::filesystem::path file = scratch.Folder() / "items.bin";
    const auto enter = [](CRealmItemsRun& run, uint32_t character) {
        return RealmRawEnter(run.game, run.character, character, ITEM_MSG_TIMER_START);
    };
    const auto told = [](const CRealmRawGameClient& client, uint32_t item) {
        const Records details = client.Of(ITEM_MSG_ITEM_DETAILS);
        return std::any_of(details.begin(), details.end(),
                           [item](const auto& record) { return record[1] == item; });
    };
    {
        CRealmItemsRun run(folder);
        ASSERT_TRUE(run.kept && run.started);
        auto client = enter(run, 0);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send({ITEM_CMD_DESTROY, ItemOf(0, DYE)}));
        ASSERT_TRUE(client->Send({ITEM_CMD_STORAGE_GOLD, 1000, 550}));
        ASSERT_TRUE(client->WaitUntil([&] { return run.character.Items().storageGold == 550; }));
    }
    std::vector<uint8_t> good;
    ASSERT_TRUE(RealmReadFile(file.string(), 1u << 20, &good));
    {
        CRealmItemsRun run(folder);
        ASSERT_TRUE(run.kept);
        auto client = enter(run, 0);
        ASSERT_TRUE(client);
        const RealmItemsState state = run.character.Items();
        EXPECT_EQ(state.gold, 1000u);
        EXPECT_EQ(state.storageGold, 550u);
        EXPECT_TRUE(
            std::none_of(state.items.begin(), state.items.end(),
                         [](const RealmItemState& held) { return held.item == ItemOf(0, DYE); }));
        EXPECT_FALSE(told(*client, ItemOf(0, DYE)));
        EXPECT_TRUE(told(*client, ItemOf(0, SHIELD)));
        EXPECT_EQ(client->Of(ITEM_MSG_GOLD_ADD).at(0)[2], 1000u);
    }

    // Files that do not match: each is refused whole and set aside.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    std::vector<uint8_t> marked = good;
    marked[0] ^= 0xFF;
    std::vector<uint8_t> twice = good;   // the one copy counted twice: the file ends early
    twice[4] = 2;
    std::vector<uint8_t> rich = good;   // the gold on hand past its limit
    const size_t goldAt = 8 + 4 + 4 + 2 * std::u16string(REALM_ROLE_CHARACTER).size();
    rich[goldAt + 3] = 0x7F;
    for (const Case& c :
         {Case{"cut short", cut}, Case{"another mark", marked},
          Case{"a count past the copies", twice}, Case{"gold past its limit", rich}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file.string() + ".bad");
        ASSERT_TRUE(RealmWriteDurably(file.string(), c.bytes));
        CRealmItemsRun run(folder);
        EXPECT_FALSE(run.kept);
        EXPECT_TRUE(std::filesystem::exists(file.string() + ".bad"));
        auto client = enter(run, 0);
        ASSERT_TRUE(client);
        EXPECT_EQ(run.character.Items().gold, REALM_ITEMS_GOLD);
        EXPECT_TRUE(told(*client, ItemOf(0, DYE)));
    }

    // A copy is kept with its character's name: a made character that takes the index another
    // one's copy was made at in an earlier run starts from the catalogue; the role character still
    // has its own.
    ASSERT_TRUE(RealmWriteDurably(file.string(), good));
    const uint32_t look = CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 2);
    const uint8_t brindle[16] = {1}, cobalt[16] = {2};
    {
        CRealmItemsRun run(folder);
        const uint32_t made = run.character.Made(brindle, u"Brindle Ash", look, {});
        auto client = enter(run, made);
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->Send({ITEM_CMD_STORAGE_GOLD, 1200, 350}));
        ASSERT_TRUE(client->WaitUntil([&] { return run.character.Items(made).gold == 1200; }));
    }
    {
        CRealmItemsRun run(folder);
        ASSERT_TRUE(run.kept);
        const uint32_t made = run.character.Made(cobalt, u"Cobalt Fen", look, {});
        auto client = enter(run, made);
        ASSERT_TRUE(client);
        EXPECT_EQ(run.character.Items(made).gold, REALM_ITEMS_GOLD);
        EXPECT_EQ(run.character.Items(0).storageGold, 550u);
    }
}
