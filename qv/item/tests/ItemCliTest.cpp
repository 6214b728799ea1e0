// The item client through its game messages: items, the equipped-items bag creation reads, the
// broadcasts the windows hear, and the server's mistakes it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/frame/Frame.h"
#include "qv/item/ItemCli.h"
#include "qv/item/tests/support/ItemCliTesting.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

namespace {

constexpr uint32_t INV = 7;
constexpr uint32_t EQUIP_BAG = 40;

// One broadcast as text: its id in hex and its words (a single word for the item broadcasts).
std::string Seen(uint32_t msgId, std::initializer_list<uint32_t> words) {
    char text[16];
    snprintf(text, sizeof text, "%x", msgId);
    std::string line = text;
    for (uint32_t word : words)
        line += " " + std::to_string(word);
    return line;
}

class ItemCliTest : public testing::Test {
protected:
    static inline std::vector<std::string> s_seen;
    static inline std::vector<std::vector<uint32_t>> s_sent;

    static void Record(uint32_t msgId, void* payload) {
        switch (msgId) {
            case ITEM_UI_MSG_PAIR:
            case ITEM_UI_MSG_ITEM_NEW:
            case ITEM_UI_MSG_ITEM_GONE:
            case ITEM_UI_MSG_ITEM_SAME:
            case ITEM_UI_MSG_ITEM_CHANGED:
                s_seen.push_back(Seen(msgId, {FrameMsgValue(payload)}));
                return;
            case ITEM_UI_MSG_EQUIP_SET_MASK:
            case ITEM_UI_MSG_UNEQUIPPED:
            case ITEM_UI_MSG_BAG_ADDED: {
                const auto* w = static_cast<const uint32_t*>(payload);
                s_seen.push_back(Seen(msgId, {w[0], w[1], w[2]}));
                return;
            }
            case ITEM_UI_MSG_EQUIP_SET: {
                const auto* w = static_cast<const uint32_t*>(payload);
                s_seen.push_back(Seen(msgId, {w[0], w[1]}));
                return;
            }
            default: {
                const auto* w = static_cast<const uint32_t*>(payload);
                s_seen.push_back(Seen(msgId, {w[0], w[1], w[2], w[3]}));
                return;
            }
        }
    }

    void SetUp() override {
        ItemCliTestRegister();
        s_seen.clear();
        s_sent.clear();
        ItemCliSetBroadcastProc(Record);
        ItemCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            s_sent.emplace_back(words, words + bytes / 4);
        });
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ItemCliSetBroadcastProc(nullptr);
        ItemCliSetSendProc(nullptr);
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    static void Inventory(uint32_t inv, uint32_t other = 0) {
        Send(CGcRecord(ITEM_MSG_CREATE_INVENTORY).U32(inv).U32(other));
    }
    static void Bag(uint32_t inv, uint32_t type, uint32_t slot, uint32_t bag, uint32_t size,
                    uint32_t item = 0) {
        Send(CGcRecord(ITEM_MSG_CREATE_BAG)
                 .U32(inv)
                 .U32(type)
                 .U32(slot)
                 .U32(bag)
                 .U32(size)
                 .U32(item));
    }
    static void Item(uint32_t item, uint32_t file, uint32_t type, uint32_t flags = 0,
                     uint32_t id = ITEM_MSG_ITEM) {
        Send(CGcRecord(id)
                 .U32(item)
                 .U32(file)
                 .U32(type)
                 .U32(3)      // material
                 .U32(0x21)   // colour
                 .U32(0)      // no formula
                 .U32(0)
                 .U32(flags)
                 .U32(250));
    }
    static void Put(uint32_t inv, uint32_t item, uint32_t bag, uint32_t slot) {
        Send(CGcRecord(ITEM_MSG_PUT_ITEM).U32(inv).U32(item).U32(bag).U32(slot));
    }
    static void Pair(uint32_t id, uint32_t a, uint32_t b) { Send(CGcRecord(id).U32(a).U32(b)); }
    // The player's inventory with its equipped-items bag, as a creation session starts.
    static void Player() {
        Inventory(INV);
        Bag(INV, ITEM_BAG_EQUIPPED, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
    }
    static uint32_t Equipped(uint32_t slot) {
        uint32_t item = 99;
        EXPECT_TRUE(ItemCliGetEquippedItem(INV, slot, &item));
        return item;
    }
    static std::vector<std::string> TakeSeen() { return std::exchange(s_seen, {}); }

    PropContext* m_context = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(ItemCliTest, AnItemPutIntoTheEquippedBagIsReadBackAndAnnounced) {
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    Player();
    Item(501, 0x80001234, 19, 0x20000000);
    Put(INV, 501, EQUIP_BAG, 3);
    EXPECT_EQ(ItemCliGetInventoryId(), INV);
    ASSERT_EQ(ItemCliValidate(501), 1u);
    EXPECT_EQ(ItemCliValidate(500), 0u);   // ids below a new one stay unknown
    const ItemData* data = ItemCliGetData(501);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->fileId, 0x1234u);   // the wire's top bit is no part of the file
    EXPECT_EQ(data->type, 19u);
    EXPECT_EQ(data->material, 3u);
    EXPECT_EQ(data->colour, 0x21u);
    EXPECT_EQ(data->value, 250u);
    EXPECT_EQ(data->flags, 0x20000000u);
    EXPECT_EQ(ItemCliGetEquipSlot(501), 3u);
    EXPECT_EQ(ItemCliGetOwnerInventoryId(501), INV);
    EXPECT_EQ(Equipped(3), 501u);
    EXPECT_EQ(Equipped(4), 0u);
    uint32_t item = 99;
    EXPECT_FALSE(ItemCliGetEquippedItem(INV + 1, 3, &item));
    EXPECT_EQ(item, 0u);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 501 3 1"}));
}

TEST_F(ItemCliTest, ReplacingAnEquippedItemTakesItOutBeforeTheNewOneIsNamed) {
    Player();
    Item(501, 0x1234, 19);
    Item(502, 0x1235, 19);
    Put(INV, 501, EQUIP_BAG, 3);
    TakeSeen();
    Pair(ITEM_MSG_REPLACE_ITEM, 502, 501);
    EXPECT_EQ(ItemCliValidate(501), 0u);
    EXPECT_EQ(Equipped(3), 0u);
    Put(INV, 502, EQUIP_BAG, 3);
    EXPECT_EQ(TakeSeen(), (Lines{"100000f0 7 501 3", "100000ef 7 501 21 3", "100000f7 501",
                                 "100000f6 502", "100000ed 7 502 3 1"}));

    // Equal ids only say so; an old id of 0 deletes nothing.
    Pair(ITEM_MSG_REPLACE_ITEM, 502, 502);
    Pair(ITEM_MSG_ITEM_PAIR, 502, 502);
    Pair(ITEM_MSG_ITEM_PAIR, 502, 501);
    Item(503, 0x1236, 19);
    Pair(ITEM_MSG_REPLACE_ITEM, 503, 0);
    EXPECT_EQ(Equipped(3), 502u);
    EXPECT_EQ(TakeSeen(), (Lines{"100000f9 502", "100000f5 502", "100000f6 503"}));
}

TEST_F(ItemCliTest, AnUpdateAndAReplacementBothKeepThePlace) {
    Player();
    Item(501, 0x1234, 19);
    EXPECT_EQ(TakeSeen(), Lines{});   // a new item is no change
    Put(INV, 501, EQUIP_BAG, 3);
    Item(501, 0x2000, 19);
    EXPECT_EQ(Equipped(3), 501u);
    EXPECT_EQ(ItemCliGetData(501)->fileId, 0x2000u);
    // The recoloured item of character creation: a new record that stays equipped.
    Item(501, 0x2001, 19, 0, ITEM_MSG_ITEM_NEW);
    EXPECT_EQ(Equipped(3), 501u);
    EXPECT_EQ(ItemCliGetEquipSlot(501), 3u);
    EXPECT_EQ(ItemCliGetData(501)->fileId, 0x2001u);
    Pair(ITEM_MSG_REPLACE_ITEM, 501, 501);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 501 3 1", "10000104 501", "100000f9 501"}));
}

TEST_F(ItemCliTest, ATwoHandedWeaponSilencesTheOffHandAndTheCurrentSetFollows) {
    Player();
    Item(601, 0x1234, 24);   // a shield
    Item(602, 0x1235, 26, ITEM_DATA_FLAG_TWO_HANDED);
    Put(INV, 601, EQUIP_BAG, 1);
    TakeSeen();
    Put(INV, 602, EQUIP_BAG, 0);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 602 0 1", "100000ed 7 601 1 0", "100000ee 7 602 1",
                                 "100000e9 7 0"}));
    // The record goes with its id: nothing keeps pointing at it.
    Pair(ITEM_MSG_REPLACE_ITEM, 0, 602);
    EXPECT_EQ(TakeSeen(), (Lines{"100000f0 7 602 0", "100000ed 7 601 1 1", "100000ef 7 602 21 0",
                                 "100000ee 7 602 0", "100000e9 7 0", "100000f7 602"}));
}

TEST_F(ItemCliTest, TheServersMistakesAreLoggedAndDropped) {
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* logged;
    };
    const Case cases[] = {
        {"bag of an unknown inventory", [] { Bag(INV + 1, ITEM_BAG_EQUIPPED, 0, 41, 9); },
         "unknown inventory 8"},
        {"a second equipped-items bag", [] { Bag(INV, ITEM_BAG_EQUIPPED, 0, 41, 9); },
         "has an equipped-items bag"},
        {"bag of an unknown item", [] { Bag(INV, ITEM_BAG_CARRIED, 1, 42, 5, 999); },
         "unknown item 999"},
        {"put into an unknown inventory", [] { Put(INV + 1, 501, EQUIP_BAG, 4); },
         "unknown inventory 8"},
        {"put an unknown item", [] { Put(INV, 999, EQUIP_BAG, 4); }, "unknown item 999"},
        {"put into an unknown bag", [] { Put(INV, 502, 77, 4); }, "unknown bag 77"},
        {"a slot past the bag", [] { Put(INV, 502, EQUIP_BAG, 9); }, "slot 9 of bag 40 refused"},
        {"a slot taken", [] { Put(INV, 502, EQUIP_BAG, 3); }, "slot 3 of bag 40 refused"},
        {"an item in a bag already", [] { Put(INV, 501, EQUIP_BAG, 4); }, "lies in a bag"},
        {"a file id of 0", [] { Item(503, 0x80000000, 19); }, "FileId=0, type=19"},
        {"an id past the table", [] { Item(0x7FFFFFFF, 0x1234, 19); }, "past the table"},
        {"replace an unknown item", [] { Pair(ITEM_MSG_REPLACE_ITEM, 502, 999); },
         "unknown item 999"},
        {"name an unknown new item", [] { Pair(ITEM_MSG_REPLACE_ITEM, 999, 501); },
         "unknown item 999"},
        {"pair an unknown item", [] { Pair(ITEM_MSG_ITEM_PAIR, 999, 999); }, "unknown item 999"},
        {"an inventory twice", [] { Inventory(INV); }, "inventory 7 exists"},
    };
    Player();
    Item(501, 0x1234, 19);
    Item(502, 0x1235, 16);
    Put(INV, 501, EQUIP_BAG, 3);
    TakeSeen();
    CTestLogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Take();
        c.send();
        bool found = false;
        for (const std::u16string& line : log.Take())
            found =
                found || std::string(line.begin(), line.end()).find(c.logged) != std::string::npos;
        EXPECT_TRUE(found);
        EXPECT_EQ(TakeSeen(), Lines{});
        EXPECT_EQ(Equipped(3), 501u);
        EXPECT_EQ(Equipped(4), 0u);
        EXPECT_EQ(ItemCliValidate(501) + ItemCliValidate(502) + ItemCliValidate(503), 2u);
        EXPECT_EQ(ItemCliGetEquipSlot(502), uint32_t(ITEM_EQUIP_SLOT_NONE));
    }
}

TEST_F(ItemCliTest, ABagOfAnIdSeenBeforeReplacesItAndAResetLeavesNothing) {
    Player();
    Item(501, 0x1234, 19);
    Put(INV, 501, EQUIP_BAG, 3);
    Bag(INV, ITEM_BAG_EQUIPPED, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);   // the same bag again, empty
    EXPECT_EQ(Equipped(3), 0u);
    EXPECT_EQ(ItemCliGetEquipSlot(501), uint32_t(ITEM_EQUIP_SLOT_NONE));
    Put(INV, 501, EQUIP_BAG, 5);
    EXPECT_EQ(Equipped(5), 501u);

    ItemCliResetContext();
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    EXPECT_EQ(ItemCliValidate(501), 0u);
    uint32_t item = 0;
    EXPECT_FALSE(ItemCliGetEquippedItem(INV, 5, &item));
    Player();   // the ids are free again
    EXPECT_EQ(Equipped(5), 0u);
}

TEST_F(ItemCliTest, ACreationColourIsSentAsItsRecordAndOnlyInRange) {
    ItemCliSetCreationColor(4, 13);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{130, 4, 13}}));
    EXPECT_DEATH(ItemCliSetCreationColor(9, 1), "equipSlot < ITEM_EQUIP_SLOTS");
    EXPECT_DEATH(ItemCliSetCreationColor(0, 14), "color < ITEM_COLORS");
}

}   // namespace
