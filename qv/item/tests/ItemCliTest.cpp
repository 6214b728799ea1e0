// The item client through its game messages: items, the equipped-items bag creation reads, the
// broadcasts the windows hear, and the server's mistakes it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/agent/AgentRecords.h"
#include "engine/frame/Frame.h"
#include "net/msg/Msg.h"
#include "platform/stub/Stub.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliInt.h"
#include "qv/item/tests/support/ItemCliTesting.h"
#include "qv/item/tests/support/ItemCliViewsFake.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

namespace {

// Feeds the item client the server's messages and checks its lookups, broadcasts, outgoing
// records, view calls and log lines. The fixture's helpers build records and push them through
// Send; what the client tells the windows returns through Record as text in s_seen, and what it
// sends to the server lands as words in s_sent. TakeSeen empties its list on reading, so a check
// covers only what came since the last one, and the order of steps inside a test matters. SetUp
// and TearDown give each test its own property context, so ids can be reused from test to test.
constexpr uint32_t INV = 7;
constexpr uint32_t EQUIP_BAG = 40;

// One broadcast as text: its id in hex and its words (a single word for the item broadcasts).
std::string Seen(uint32_t msgId, std::initializer_list<uint32_t> words) {
    // An id has at most eight hex digits, so 16 characters hold it with its terminator. The words
    // are added in decimal and unsigned: id 0x100000f7 with word 501 becomes "100000f7 501".
    char text[16];
    snprintf(text, sizeof text, "%x", msgId);
    std::string line = text;
    for (uint32_t word : words)
        line += " " + std::to_string(word);
    return line;
}

class ItemCliTest : public testing::Test {
protected:
    // These are static because Record and the send lambda run without a fixture object. They
    // therefore outlive a test, and SetUp has to clear them.
    static inline std::vector<std::string> s_seen;
    static inline std::vector<std::vector<uint32_t>> s_sent;

    // The payload's words as the broadcast's declared record has them; a single word travels as
    // the payload itself.
    static uint32_t Words(uint32_t msgId) {
        // The payload carries no length, so this table alone decides how much Record reads. A
        // broadcast listed with too many words would be read past its end, and one with too few
        // would lose words in the expected lines.
        switch (msgId) {
            case ITEM_UI_MSG_SALVAGE_DONE:
            case ITEM_UI_MSG_SALVAGE_356:
            case ITEM_UI_MSG_SALVAGE_CANCELLED:
            case ITEM_UI_MSG_UPGRADE_DONE:
            case ITEM_UI_MSG_UPGRADE_363:
                return 0;
            case ITEM_UI_MSG_PAIR:
            case ITEM_UI_MSG_ITEM_NEW:
            case ITEM_UI_MSG_ITEM_GONE:
            case ITEM_UI_MSG_ITEM_SAME:
            case ITEM_UI_MSG_ITEM_CHANGED:
            case ITEM_UI_MSG_EQUIP_SPEC:
            case ITEM_UI_MSG_BOOK_SOUND:
            case ITEM_UI_MSG_SALVAGE_ENDED:
            case ITEM_UI_MSG_UPGRADE_364:
                return 1;
            case ITEM_UI_MSG_EQUIP_SET:
            case ITEM_UI_MSG_CURRENT_EQUIP_SET:
            case ITEM_UI_MSG_BAG_COMPACTED:
            case ITEM_UI_MSG_BAG_REMOVED:
            case ITEM_UI_MSG_GOLD:
            case ITEM_UI_MSG_STORAGE_GOLD:
            case ITEM_UI_MSG_WEAPON_BAR:
            case ITEM_UI_MSG_BOOK:
            case ITEM_UI_MSG_UPGRADE_READY:
                return 2;
            case ITEM_UI_MSG_EQUIP_SET_MASK:
            case ITEM_UI_MSG_UNEQUIPPED:
            case ITEM_UI_MSG_BAG_ADDED:
            case ITEM_UI_MSG_BAGS_SWAPPED:
            case ITEM_UI_MSG_BAG_RESIZED:
            case ITEM_UI_MSG_SKILL_TOME:
                return 3;
            case ITEM_UI_MSG_SALVAGE_START:
            case ITEM_UI_MSG_UPGRADE_SELECTED:
                return 5;
            default:
                // An id without a case is read as four words, as in "100000ed 7 501 3 1". A new
                // broadcast with any other size needs its own case above.
                return 4;
        }
    }

    static void Record(uint32_t msgId, void* payload) {
        // Zero words means the payload is not touched at all, so such a broadcast may come with
        // none. One word must not be dereferenced, because the pointer itself is the value.
        const uint32_t words = Words(msgId);
        if (words == 1) {
            s_seen.push_back(Seen(msgId, {FrameMsgValue(payload)}));
            return;
        }
        char text[16];
        snprintf(text, sizeof text, "%x", msgId);
        std::string line = text;
        const auto* w = static_cast<const uint32_t*>(payload);
        for (uint32_t index = 0; index < words; ++index)
            line += " " + std::to_string(w[index]);
        s_seen.push_back(line);
    }

    void SetUp() override {
        // Registration comes first, and the recorders are in place before the test's context
        // becomes current, so whatever the client tells from then on is captured. The last
        // StubTakeCalls drops calls made during this setup, so a test starts with an empty list.
        ItemCliTestRegister();
        s_seen.clear();
        s_sent.clear();
        ItemCliSetBroadcastProc(Record);
        ItemCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            // Copies the record word by word, as the sender's buffer need not outlive the call. A
            // record of 12 bytes becomes three words, such as {130, 4, 13}.
            s_sent.emplace_back(words, words + bytes / 4);
        });
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        StubTakeCalls();
    }

    void TearDown() override {
        // Agents are cleared while the test's context is still current, and the context is unset
        // before it is destroyed, so nothing current points at a destroyed one. The procs go last,
        // which leaves Record able to take whatever the cleanup still announces.
        AgentClearAll(1);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ItemCliSetBroadcastProc(nullptr);
        ItemCliSetSendProc(nullptr);
        StubTakeCalls();
    }

    // A fresh driver takes each record. The result tells only that the message was delivered and
    // handled: one that the client refuses passes here too, so refusals have to be checked through
    // the log and the state.
    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    // A nonzero second word marks the inventory as another character's. Such an inventory does not
    // count for ItemCliHasInventory and keeps no equip sets.
    static void Inventory(uint32_t inv, uint32_t other = 0) {
        Send(CGcRecord(ITEM_MSG_CREATE_INVENTORY).U32(inv).U32(other));
    }
    // The last field names the item that provides the bag, and 0 stands for a bag without one. A
    // nonzero id must already be known to the client, or the bag is refused.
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
    // The id chooses between messages of the same layout: ITEM_MSG_ITEM creates or updates,
    // ITEM_MSG_ITEM_NEW replaces the record. The fixed values 3, 0x21 and 250 are what the first
    // test reads back as material, colour and value.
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
    // Both ids travel in the order given. For ITEM_MSG_REPLACE_ITEM the new item comes first and
    // the one to delete second.
    static void Pair(uint32_t id, uint32_t a, uint32_t b) { Send(CGcRecord(id).U32(a).U32(b)); }
    // A message of integer fields only.
    static void Msg(uint32_t id, std::initializer_list<uint32_t> fields) {
        CGcRecord record(id);
        for (uint32_t field : fields)
            record.U32(field);
        Send(record);
    }
    // An item with its details (s2c 352, or 353 to replace it).
    static void Detailed(uint32_t item, uint32_t file, uint32_t type, const std::u16string& name,
                         std::vector<uint32_t> codes, uint32_t id = ITEM_MSG_ITEM_DETAILS) {
        CGcRecord record(id);
        record.U32(item).U32(file).U32(type).U32(3).U32(0x21).U32(0).U32(0).U32(0).U32(250);
        record.U32(77).U32(5).Text(name, 64);
        record.Counted(uint32_t(codes.size()), codes.data(), uint32_t(codes.size() * 4), 256);
        Send(record);
    }
    // The list messages (s2c 354, 361): two words and up to three more.
    static void Listed(uint32_t id, uint32_t first, uint32_t second,
                       std::vector<uint32_t> elements) {
        Send(CGcRecord(id).U32(first).U32(second).Counted(
            uint32_t(elements.size()), elements.data(), uint32_t(elements.size() * 4), 12));
    }
    // The player's inventory with its equipped-items bag, as a creation session starts.
    static void Player() {
        Inventory(INV);
        Bag(INV, ITEM_BAG_EQUIPPED, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
    }
    // An empty slot is a successful lookup that yields 0; only an unknown inventory or bag makes
    // the call fail. Starting from 99 shows that the call really wrote its result.
    static uint32_t Equipped(uint32_t slot) {
        uint32_t item = 99;
        EXPECT_TRUE(ItemCliGetEquippedItem(INV, slot, &item));
        return item;
    }
    // Hands over the lines and leaves the list empty, so calling it without looking at the result
    // discards what a test's preparation announced.
    static std::vector<std::string> TakeSeen() { return std::exchange(s_seen, {}); }
    // A message of the server's that the client refuses: a log line names it, no window hears.
    static void ExpectLoggedAndDropped(CTestLogLines& log, const std::function<void()>& send,
                                       const char* logged) {
        // Older log lines are dropped first, so the match can only come from send. The broadcasts
        // are not dropped here: a caller must have emptied them with TakeSeen, or leftovers make
        // the last check fail.
        log.Take();
        send();
        EXPECT_TRUE(log.TakeHas(logged));
        EXPECT_EQ(TakeSeen(), std::vector<std::string>{});
    }

    PropContext* m_context = nullptr;
    CDownloadFake m_download;    // the files the items ask for
    CItemCliViewsFake m_views;   // the calls of the views and the composites
};

using Lines = std::vector<std::string>;
using ItemClient::CItem;

// The broadcast "100000ed 7 501 3 1" reads as inventory, item, equip slot and whether the item
// shows in that slot. Creating the inventory, the equipped-items bag and the item announces
// nothing.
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
    // Asking for an inventory that does not exist fails and still overwrites the 99 with 0, so a
    // caller does not go on with an old id.
    uint32_t item = 99;
    EXPECT_FALSE(ItemCliGetEquippedItem(INV + 1, 3, &item));
    EXPECT_EQ(item, 0u);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 501 3 1"}));
}

// The order of the five lines is the point: 501 leaves its slot and its bag and is gone before 502
// is named. The 21 in "100000ef 7 501 21 3" is the equipped-items bag's place among the bags, and
// the 3 is the slot within it.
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

// An update through ITEM_MSG_ITEM is announced as a change, while the replacement through
// ITEM_MSG_ITEM_NEW brings no broadcast of its own. Neither repeats the equip broadcast, since the
// item does not leave slot 3.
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
    // The shield has to be in slot 1 first, so that equipping the two-handed weapon has something
    // to hide.
    Put(INV, 601, EQUIP_BAG, 1);
    TakeSeen();
    // The shield stays in its slot but is told again with a last word of 0. In "100000ee 7 602 1"
    // the 1 is a bit mask for equip set 0, the current one, and "100000e9 7 0" says that this set
    // changed.
    Put(INV, 602, EQUIP_BAG, 0);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 602 0 1", "100000ed 7 601 1 0", "100000ee 7 602 1",
                                 "100000e9 7 0"}));
    // The record goes with its id: nothing keeps pointing at it.
    Pair(ITEM_MSG_REPLACE_ITEM, 0, 602);
    EXPECT_EQ(TakeSeen(), (Lines{"100000f0 7 602 0", "100000ed 7 601 1 1", "100000ef 7 602 21 0",
                                 "100000ee 7 602 0", "100000e9 7 0", "100000f7 602"}));
}

TEST_F(ItemCliTest, TheServersMistakesAreLoggedAndDropped) {
    // Each case holds the message to send and a part of the log line it must cause; what only
    // names the case when a check fails.
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* logged;
    };
    // The lambdas run only in the loop further down, after the inventory and items exist. They all
    // share that one state, so a refused message that changed anything would disturb the cases
    // after it as well as its own checks.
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
    // Drops the broadcast of the Put above, which would otherwise be taken for one of the first
    // refused message.
    TakeSeen();
    CTestLogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLoggedAndDropped(log, c.send, c.logged);
        EXPECT_EQ(Equipped(3), 501u);
        EXPECT_EQ(Equipped(4), 0u);
        // Items 501 and 502 are known and 503 must not be, so the sum is 1 + 1 + 0. It would be 3
        // if a refused creation had left 503 behind.
        EXPECT_EQ(ItemCliValidate(501) + ItemCliValidate(502) + ItemCliValidate(503), 2u);
        EXPECT_EQ(ItemCliGetEquipSlot(502), uint32_t(ITEM_EQUIP_SLOT_NONE));
    }
}

TEST_F(ItemCliTest, ABagOfAnIdSeenBeforeReplacesItAndAResetLeavesNothing) {
    Player();
    Item(501, 0x1234, 19);
    Put(INV, 501, EQUIP_BAG, 3);
    // The repeated id makes this a replacement. A second equipped-items bag under a new id, such
    // as 41, is refused instead.
    Bag(INV, ITEM_BAG_EQUIPPED, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);   // the same bag again, empty
    EXPECT_EQ(Equipped(3), 0u);
    EXPECT_EQ(ItemCliGetEquipSlot(501), uint32_t(ITEM_EQUIP_SLOT_NONE));
    // This Put works only because replacing the bag detached 501; an item that still lies in a bag
    // is refused.
    Put(INV, 501, EQUIP_BAG, 5);
    EXPECT_EQ(Equipped(5), 501u);

    // The reset drops the items as well as the inventory. Without that, the Player call below
    // would be refused, because inventory 7 would still exist.
    ItemCliResetContext();
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    EXPECT_EQ(ItemCliValidate(501), 0u);
    uint32_t item = 0;
    EXPECT_FALSE(ItemCliGetEquippedItem(INV, 5, &item));
    Player();   // the ids are free again
    EXPECT_EQ(Equipped(5), 0u);
}

TEST_F(ItemCliTest, ACreationColourIsSentAsItsRecordAndOnlyInRange) {
    // The record is the message number 130, then the equip slot and the colour. Colour 13 is the
    // highest accepted and 14 stops the program.
    ItemCliSetCreationColor(4, 13);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{130, 4, 13}}));
    // Each of the two death checks breaks one limit and keeps the other argument valid, so the
    // matched text proves which assertion stopped it. They run in a child process and leave this
    // one's state alone.
    EXPECT_DEATH(ItemCliSetCreationColor(9, 1), "equipSlot < ITEM_EQUIP_SLOTS");
    EXPECT_DEATH(ItemCliSetCreationColor(0, 14), "color < ITEM_COLORS");
}

// ---- Inventories ----
constexpr uint32_t CARRIED_BAG = 41;
// The bag ids must differ from EQUIP_BAG, since a bag message with an id already in use replaces
// that bag.
constexpr uint32_t STORAGE_BAG = 42;
constexpr uint32_t SWORD = 602;    // type 2: a main-hand weapon
constexpr uint32_t SHIELD = 601;   // type 24: an off-hand one

TEST_F(ItemCliTest, AHeldBundleAnnouncesBothWeaponSlotsAndItselfInTheMainHand) {
    Player();
    Item(SHIELD, 0x1234, 24);
    Item(SWORD, 0x1235, 2);
    Item(603, 0x1236, ITEM_TYPE_BUNDLE);
    Put(INV, SHIELD, EQUIP_BAG, 1);
    Put(INV, SWORD, EQUIP_BAG, 0);
    TakeSeen();
    // The bundle lies in no bag, yet it is announced in slot 0 with 1 while the sword there and
    // the shield in slot 1 are announced with 0. Both weapons keep their slots, which is why
    // letting go of it can show them again without a Put.
    Msg(ITEM_MSG_HELD_BUNDLE, {INV, 603});
    EXPECT_EQ(TakeSeen(),
              (Lines{"100000ed 7 602 0 0", "100000ed 7 603 0 1", "100000ed 7 601 1 0"}));
    // Item 0 means that nothing is held any more. No line is sent for the bundle itself, only for
    // the two weapons coming back.
    Msg(ITEM_MSG_HELD_BUNDLE, {INV, 0});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 7 602 0 1", "100000ed 7 601 1 1"}));
}

TEST_F(ItemCliTest, AStoragePaneTakesAnItemOutOfItsEquipSetsACarriedBagNot) {
    Player();
    Bag(INV, ITEM_BAG_CARRIED, 0, CARRIED_BAG, 5);
    // Creating the storage pane announces nothing. The "100000e1 7 0 0" expected below belongs to
    // the carried bag: its slot 0, with no item providing it.
    Bag(INV, ITEM_BAG_STORAGE, 7, STORAGE_BAG, 5);
    Item(SWORD, 0x1235, 2);
    Put(INV, SWORD, CARRIED_BAG, 0);
    // Puts the sword into set 1 with an empty off hand. The mask has one bit per set, so set 1
    // gives 1 << 1 = 2, the last word of "100000ee 7 602 2".
    Msg(ITEM_MSG_EQUIP_SET, {INV, 1, SWORD, 0});
    EXPECT_EQ(TakeSeen(),
              (Lines{"100000e1 7 0 0", "100000ec 7 602 0 0", "100000ee 7 602 2", "100000e9 7 1"}));
    // Created again, it keeps its sets as it keeps its place.
    const uint32_t sets = ItemCliFindItem(SWORD)->equipSetMask;
    EXPECT_NE(sets, 0u);
    Item(SWORD, 0x1235, 2);
    EXPECT_EQ(ItemCliFindItem(SWORD)->equipSetMask, sets);
    EXPECT_EQ(TakeSeen(), (Lines{"10000104 602"}));
    Msg(ITEM_MSG_EQUIP_SET, {INV, 1, SWORD, 0});   // its own contents: only the set again
    Msg(ITEM_MSG_MOVE_ITEM, {INV, SWORD, CARRIED_BAG, 1});
    EXPECT_EQ(TakeSeen(), (Lines{"100000e9 7 1", "100000ef 7 602 0 0", "100000ec 7 602 0 1"}));
    // Storage slot 7 is where the sets end: the mask is announced as 0, then set 1 as changed,
    // both after the item's own move. The earlier move within the carried bag told only of the
    // move.
    Msg(ITEM_MSG_MOVE_ITEM, {INV, SWORD, STORAGE_BAG, 0});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ef 7 602 0 1", "100000ec 7 602 7 0", "100000ee 7 602 0",
                                 "100000e9 7 1"}));
    EXPECT_EQ(ItemCliFindItem(SWORD)->equipSetMask, 0u);
    Msg(ITEM_MSG_CURRENT_EQUIP_SET, {INV, 2});
    // The second message names the set that is already current, so only one broadcast follows the
    // two.
    Msg(ITEM_MSG_CURRENT_EQUIP_SET, {INV, 2});
    EXPECT_EQ(TakeSeen(), (Lines{"100000e7 7 2"}));
}

TEST_F(ItemCliTest, BagsSwapCompactAndResizeTellOnlyOfTheBag) {
    Player();
    Bag(INV, ITEM_BAG_CARRIED, 0, CARRIED_BAG, 5);
    Item(701, 0x1235, 8);
    Item(702, 0x1236, 8);
    Put(INV, 701, CARRIED_BAG, 1);
    Put(INV, 702, CARRIED_BAG, 3);
    TakeSeen();
    Msg(ITEM_MSG_SWAP_BAGS, {INV, 2, 2});   // equal slots change nothing
    Msg(ITEM_MSG_SWAP_BAGS, {INV, 0, 4});   // the second slot is empty: the bag moves there
    // Closes the gaps in order: 701 goes from slot 1 to 0 and 702 from slot 3 to 1. Only the bag
    // is announced, under slot 4 where the swap put it, so a listener has to read its items'
    // places again.
    Msg(ITEM_MSG_COMPACT_BAG, {INV, CARRIED_BAG});
    Msg(ITEM_MSG_RESIZE_BAG, {INV, CARRIED_BAG, 8});
    EXPECT_EQ(TakeSeen(), (Lines{"100000e3 7 0 4", "100000e2 7 4", "100000e5 7 4 8"}));
    EXPECT_EQ(ItemCliFindItem(701)->slot, 0u);
    EXPECT_EQ(ItemCliFindItem(702)->slot, 1u);
    // Shrinking detaches what lies past the end: it is in no bag and may be put again.
    Msg(ITEM_MSG_RESIZE_BAG, {INV, CARRIED_BAG, 1});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ef 7 702 4 1", "100000e5 7 4 1"}));
    EXPECT_EQ(ItemCliGetOwnerInventoryId(702), 0u);
    // Three slots are 0 to 2, which makes slot 2 of the next Put the last one allowed.
    Msg(ITEM_MSG_RESIZE_BAG, {INV, CARRIED_BAG, 3});
    Put(INV, 702, CARRIED_BAG, 2);
    EXPECT_EQ(ItemCliGetOwnerInventoryId(702), INV);
    // A removed bag announces its items, then itself; its item provides it no longer.
    Msg(ITEM_MSG_REMOVE_BAG, {INV, CARRIED_BAG});
    EXPECT_EQ(TakeSeen(), (Lines{"100000e5 7 4 3", "100000ec 7 702 4 2", "100000ef 7 701 4 0",
                                 "100000ef 7 702 4 2", "100000e4 7 4"}));
}

TEST_F(ItemCliTest, ABagItemBecomesACarriedBagAndGoesBackIntoABag) {
    Player();
    Bag(INV, ITEM_BAG_CARRIED, 0, CARRIED_BAG, 5);
    Item(801, 0x1235, ITEM_TYPE_BAG);
    Item(802, 0x1236, 8);
    Put(INV, 801, CARRIED_BAG, 2);
    TakeSeen();
    // Item 801 leaves slot 2 of the carried bag and becomes bag 43 in carried slot 1. An item that
    // serves as a bag lies in no bag itself.
    Msg(ITEM_MSG_USE_AS_BAG, {INV, 1, 43, 4, 801});
    Put(INV, 802, 43, 0);
    EXPECT_EQ(TakeSeen(), (Lines{"100000ef 7 801 0 2", "100000e1 7 1 801", "100000ec 7 802 1 0"}));
    // The way back empties the bag first: 802 is detached, bag slot 1 is given up, and only then
    // does 801 appear in slot 3 of the other bag.
    Msg(ITEM_MSG_BAG_INTO_BAG, {INV, 801, CARRIED_BAG, 3});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ef 7 802 1 0", "100000e4 7 1", "100000ec 7 801 0 3"}));
    EXPECT_EQ(ItemCliFindItem(801)->bag, nullptr);
    Msg(ITEM_MSG_EXCHANGE, {INV, 801, 802});   // 802 lies in the detached bag: refused
    EXPECT_EQ(TakeSeen(), Lines{});
}

// A destroyed inventory takes its equipped-items bag with it: what it held lies in no bag.
TEST_F(ItemCliTest, ADestroyedInventoryEmptiesItsEquippedItemsBag) {
    Player();
    Item(501, 0x1234, 19);
    Put(INV, 501, EQUIP_BAG, 3);
    // The item's record outlives the inventory and only loses its place. That is why 501 can be
    // equipped again below without being created anew.
    Msg(ITEM_MSG_DESTROY_INVENTORY, {INV});
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    EXPECT_EQ(ItemCliGetOwnerInventoryId(501), 0u);
    EXPECT_EQ(ItemCliGetEquipSlot(501), uint32_t(ITEM_EQUIP_SLOT_NONE));
    Player();
    Put(INV, 501, EQUIP_BAG, 3);
    EXPECT_EQ(Equipped(3), 501u);
}

TEST_F(ItemCliTest, AnotherCharactersInventoryKeepsNoEquipSets) {
    Inventory(9, 1);
    Bag(9, ITEM_BAG_EQUIPPED, 0, 44, ITEM_EQUIP_SLOTS);
    Item(SWORD, 0x1235, 2);
    // The same step for the player's own inventory also announces the set mask and the changed
    // set. Here only the equip broadcast comes, and the two set messages after it add nothing.
    Put(9, SWORD, 44, 0);
    Msg(ITEM_MSG_EQUIP_SET, {9, 1, SWORD, 0});
    Msg(ITEM_MSG_CURRENT_EQUIP_SET, {9, 1});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ed 9 602 0 1"}));
    EXPECT_EQ(ItemCliFindItem(SWORD)->equipSetMask, 0u);
    EXPECT_EQ(ItemCliHasInventory(), 0u);
}

TEST_F(ItemCliTest, GoldAndStorageGoldAnnounceTheirTotals) {
    Inventory(INV);
    Msg(ITEM_MSG_GOLD_ADD, {INV, 1250});
    Msg(ITEM_MSG_GOLD_SUB, {INV, 100});
    Msg(ITEM_MSG_STORAGE_GOLD_ADD, {INV, 300});
    // The words are unsigned and the total has no floor at 0: 300 - 400 is -100, which appears as
    // 4294967296 - 100 = 4294967196.
    Msg(ITEM_MSG_STORAGE_GOLD_SUB, {INV, 400});
    EXPECT_EQ(TakeSeen(), (Lines{"100000ea 7 1250", "100000ea 7 1150", "100000eb 7 300",
                                 "100000eb 7 4294967196"}));
}

TEST_F(ItemCliTest, TheEquipmentSpecFillsOnlyARequestedRecord) {
    Inventory(INV);
    // The list has room for seven entries of seven words each. Two are filled, so the remaining
    // five are sent as 5 * 7 * 4 = 140 zero bytes to keep the record at its full size.
    auto spec = [] {
        Send(CGcRecord(ITEM_MSG_EQUIP_SPEC)
                 .U32(INV)
                 .U32(2)
                 .U32(0)   // slot, PvP item, upgrade count, three upgrades, colour
                 .U32(630)
                 .U32(1)
                 .U32(21)
                 .U32(22)
                 .U32(23)
                 .U32(4)
                 .U32(3)
                 .U32(631)
                 .U32(9)   // more upgrades than there are
                 .U32(31)
                 .U32(32)
                 .U32(33)
                 .U32(5)
                 .Zeros(5 * 7 * 4));   // the five entries the list leaves empty
    };
    spec();   // nobody asked: ignored
    EXPECT_EQ(TakeSeen(), Lines{});
    // The presence of this record is what marks a request. The test creates it by hand, and the
    // same message that was ignored before is now copied into it.
    ItemCliFindInventory(INV)->m_equipSpec = std::make_unique<ItemClient::CEquipSpec>();
    spec();
    EXPECT_EQ(TakeSeen(), (Lines{"100000f8 7"}));
    const ItemClient::CEquipSpec& filled = *ItemCliFindInventory(INV)->m_equipSpec;
    EXPECT_EQ(filled.valid, 1u);
    ASSERT_EQ(filled.count, 2u);
    EXPECT_EQ(filled.entries[0].pvpItem, 630u);
    EXPECT_EQ(filled.entries[0].upgradeCount, 1u);
    EXPECT_EQ(filled.entries[0].upgrades[1], 0u);   // past the count: not copied
    // The server's count of 9 is cut to the three upgrades an entry can hold. Entry 0 has a count
    // of 1, so of 21, 22 and 23 only the first is taken.
    EXPECT_EQ(filled.entries[1].upgradeCount, 3u);
    EXPECT_EQ(filled.entries[1].upgrades[2], 33u);
    EXPECT_EQ(filled.entries[1].colour, 5u);
}

// ---- Items ----
TEST_F(ItemCliTest, DetailsNameTheItemAndAnUpdateKeepsPlaceAndPrice) {
    Player();
    Detailed(501, 0x1234, 19, u"Cap", {0x24F00021});
    Put(INV, 501, EQUIP_BAG, 3);
    CItem* item = ItemCliFindItem(501);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->baseName, u"Cap");
    EXPECT_EQ(item->quantity, 5u);
    EXPECT_EQ(item->defId, 77u);
    // The client adds the terminator itself, so the list in the message comes without one.
    EXPECT_EQ(item->codes, (std::vector<uint32_t>{0x24F00021, ITEM_CODE_TERMINATOR}));
    EXPECT_TRUE(item->IsDetailHigh());
    Msg(ITEM_MSG_PRICE, {501, 40});
    // Only the low 16 bits count: 0x10007 is stored as 7.
    Msg(ITEM_MSG_QUANTITY, {501, 0x10007});
    EXPECT_EQ(item->quantity, 7u);
    TakeSeen();
    StubTakeCalls();
    // The update changes the record in place, so the pointer taken earlier still reads it. Losing
    // the details also makes the quantity message below one that is refused.
    Item(501, 0x2000, 19);   // an update: no details, the same place and price
    EXPECT_EQ(item->price, 40u);
    EXPECT_EQ(item->container, ItemCliFindInventory(INV)->m_bagEquip);
    EXPECT_FALSE(item->IsDetailHigh());
    EXPECT_EQ(TakeSeen(), (Lines{"10000104 501"}));
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{"CpsRefreshItem(501)"}));
    Msg(ITEM_MSG_QUANTITY, {501, 2});   // no details: refused
    Msg(ITEM_MSG_PRICE_CLEAR, {501});
    EXPECT_EQ(item->price, 0u);
    Msg(ITEM_MSG_PROFESSION, {501, 4});
    EXPECT_EQ(item->profession, 4u);
    // The price and profession messages are both carried out, but together they cause a single
    // broadcast.
    EXPECT_EQ(TakeSeen(), (Lines{"10000104 501"}));

    // A composite's top-bit file requests nothing, a plain item's its file.
    m_download.requests.clear();
    Detailed(501, 0x80002000, 19, u"Cap", {}, ITEM_MSG_ITEM_NEW_DETAILS);
    Detailed(502, 0x80002001, 19, u"Hat", {});
    Item(503, 0x80002002, 19, ITEM_DATA_FLAG_COMPOSITE);
    // The top bit asks for the file and is then removed: 0x80002000 requests 0x2000, which is
    // 8192, and 0x80002001 requests 8193. Item 503 has the bit as well, but as a composite it asks
    // for nothing here.
    EXPECT_EQ(m_download.requests, (std::vector<std::string>{"flags 20: 8192", "flags 20: 8193"}));
    EXPECT_EQ(item->container, ItemCliFindInventory(INV)->m_bagEquip);

    // Put into a bag, a composite asks for its model's pieces at once; a plain item for none.
    m_download.requests.clear();
    Item(504, 0x4410, 19, ITEM_DATA_FLAG_COMPOSITE);
    Item(505, 0x4411, 19);
    Put(INV, 504, EQUIP_BAG, 5);
    Put(INV, 505, EQUIP_BAG, 6);
    // Item 504 has file 0x4410, which is 17424, and the pieces requested are the next two ids,
    // 17425 and 17426, in one request. Without the top bit, neither item asked for anything when
    // it was created.
    EXPECT_EQ(m_download.requests, (std::vector<std::string>{"flags 16: 17425 17426"}));
}

TEST_F(ItemCliTest, TheWorldViewAndTheCompositesHearOfAChangedItem) {
    Item(501, 0x1234, 19);
    // Links the item to an agent by hand, so the view calls have a target without an agent being
    // created. The first message below finds the item by its id 501, the pick-up names the agent
    // 900.
    ItemCliFindItem(501)->agentId = 900;
    Send(CGcRecord(ITEM_MSG_CUSTOMIZED).U32(501).Text(u"Tamsin", 32));
    EXPECT_EQ(ItemCliFindItem(501)->customizedFor, u"Tamsin");
    Msg(ITEM_MSG_PICKED_UP, {900, 12});
    EXPECT_EQ(StubTakeCalls(), (std::vector<std::string>{"AvItemReload(900)", "CpsRefreshItem(501)",
                                                         "AvItemPickedUp(900,12)"}));
    EXPECT_EQ(TakeSeen(), (Lines{"10000104 501"}));
}

TEST_F(ItemCliTest, AGroundItemsAgentHasItsViewWhileItExists) {
    Item(501, 0x1234, 19);
    // Has to be set before the agent is created, as it is what makes the creation follow
    // AvItemCreate with AvItemSetOwner.
    ItemCliFindItem(501)->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED;
    auto create = [](uint32_t agent, uint32_t item) {
        AgentMsgCreate record = AgentRecCreate(agent, QV_AGENTDEF_ITEM, 0, 0);
        // The agent carries the id of its item in serverValue, and that is how the client joins
        // the two. AgentUpdate then runs so that the message has taken effect when the lambda
        // returns.
        record.serverValue = item;
        AgentTestSend(record);
        AgentUpdate(0);
    };
    auto remove = [](uint32_t agent) {
        AgentTestSend(AgentRecAgent(AGENT_MSG_REMOVE, agent));
        AgentUpdate(0);
    };
    // An assigned item's view shows the assignment at once.
    create(900, 501);
    EXPECT_EQ(ItemCliFindItem(501)->agentId, 900u);
    // Sent while the link exists, so the change reaches the view as AvItemReload as well as the
    // composites.
    Msg(ITEM_MSG_PRICE_CLEAR, {501});
    remove(900);
    EXPECT_EQ(ItemCliFindItem(501)->agentId, 0u);
    // An agent of an item the client does not know has no view.
    CTestLogLines log;
    create(901, 999);
    remove(901);
    // Agent 901 appears nowhere in this list, neither for its creation nor for its removal: no
    // view was made, so none is destroyed.
    EXPECT_EQ(StubTakeCalls(),
              (std::vector<std::string>{"AvItemCreate(900,501)", "AvItemSetOwner(900,0)",
                                        "AvItemReload(900)", "CpsRefreshItem(501)",
                                        "AvItemDestroy(900)"}));
    bool logged = false;
    for (const std::u16string& line : log.Take())
        logged = logged || line.find(u"unknown item 999") != std::u16string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ItemCliTest, ForwardedMessagesReachTheWindowsWithTheirWords) {
    Msg(ITEM_MSG_WEAPON_BAR, {2, 5});   // only kind 3 is told
    Msg(ITEM_MSG_WEAPON_BAR, {3, 5});
    Msg(ITEM_MSG_BOOK_SOUND, {11});
    Msg(ITEM_MSG_BOOK_OPEN, {12, 13});
    Msg(ITEM_MSG_SKILL_TOME, {501, 2, 3});
    Msg(ITEM_MSG_UNUSED_316, {1, 2, 3});
    // The list's missing words are 0, whatever the record held before: the two come in one
    // stream through one receive record.
    std::vector<uint8_t> wire;
    // The longer list goes first, so that its words 2 and 3 would show up in the second broadcast
    // if the receive record kept them.
    for (const std::vector<uint32_t>& list : {std::vector<uint32_t>{1, 2, 3}, {6}}) {
        CGcRecord record =
            CGcRecord(ITEM_MSG_SALVAGE_START)
                .U32(0x10004)
                .U32(5)
                .Counted(uint32_t(list.size()), list.data(), uint32_t(list.size() * 4), 12);
        // Both messages are packed into one buffer, so the start of each has to be remembered to
        // find its id again.
        const size_t start = wire.size();
        MsgPackRecord(ITEM_MSG_SALVAGE_START_DEF, uint32_t(std::size(ITEM_MSG_SALVAGE_START_DEF)),
                      record.Data(), record.Size(), wire);
        // The id is stored low byte first, so its high byte is the second one of the message.
        // Clearing the client flag there makes the driver read it as a message from the server.
        wire[start + 1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));
    }
    EXPECT_TRUE(CGcTestDriver().SendStream(wire));
    Listed(ITEM_MSG_UPGRADE_SELECTED, 7, 8, {9, 10, 11});
    Msg(ITEM_MSG_SALVAGE_DONE, {});
    Msg(ITEM_MSG_SALVAGE_ENDED, {4});
    Msg(ITEM_MSG_UPGRADE_READY, {1, 2});
    Msg(ITEM_MSG_UPGRADE_364, {6});
    // ITEM_MSG_UNUSED_316 leaves no line, nor does the weapon bar of kind 2. The first salvage
    // word was sent as 0x10004 and is told as 4, again only its low 16 bits.
    EXPECT_EQ(TakeSeen(),
              (Lines{"100000e8 0 5", "100000f1 11", "100000f2 12 13", "10000101 501 2 3",
                     "100000fb 4 5 1 2 3", "100000fb 4 5 6 0 0", "10000106 7 8 9 10 11", "100000fc",
                     "100000ff 4", "10000107 1 2", "1000010a 6"}));
}

TEST_F(ItemCliTest, TheServersInventoryMistakesAreLoggedAndDropped) {
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* logged;
    };
    const Case cases[] = {
        {"codes ending in the terminator",
         [] {
             // The client adds the terminator on its own, so a list that already ends in one is
             // refused, and item 503 is not created.
             Detailed(503, 0x1234, 19, u"X", {1, ITEM_CODE_TERMINATOR});
         },
         "codes end in the terminator"},
        {"a detailed file id of 0", [] { Detailed(503, 0, 19, u"X", {}); },
         "FileId=0, item name=503. type=19"},
        {"details of an unknown item",
         [] {
             Send(CGcRecord(ITEM_MSG_DETAILS)
                      .U32(999)
                      .U32(1)
                      .U32(1)
                      .Text(u"X", 64)
                      .Counted(0, nullptr, 0, 256));
         },
         "unknown item 999"},
        {"an equip set past the fourth",
         [] {
             Msg(ITEM_MSG_EQUIP_SET, {INV, 4, SWORD, 0});
         },
         "equip set 4 refused"},
        {"a current set past the fourth",
         [] {
             Msg(ITEM_MSG_CURRENT_EQUIP_SET, {INV, 4});
         },
         "equip set 4 refused"},
        {"a set of an item outside",
         [] {
             Msg(ITEM_MSG_EQUIP_SET, {INV, 1, 502, 0});
         },
         "item 502 is not in inventory 7"},
        {"swap past the carried slots",
         [] {
             // The carried bags have slots 0 to 4, so 5 is the first one refused.
             Msg(ITEM_MSG_SWAP_BAGS, {INV, 0, 5});
         },
         "bag slots 0 and 5 refused"},
        {"a bag as a storage slot",
         [] {
             Msg(ITEM_MSG_USE_AS_BAG, {INV, 7, 45, 4, 502});
         },
         "bag slot 7 is not a carried one"},
        {"a carried slot taken",
         [] {
             Msg(ITEM_MSG_USE_AS_BAG, {INV, 0, 45, 4, 502});
         },
         "bag slot 0 is taken"},
        {"a bag into its own bag",
         [] {
             // Item 502 is of the bag type but was not used as one; bag 41 itself was created
             // without an item.
             Msg(ITEM_MSG_BAG_INTO_BAG, {INV, 502, 41, 0});
         },
         "provides no carried bag"},
        {"move to a taken slot",
         [] {
             // The sword lies in this very slot. A taken slot is refused even when the item to
             // move is the one that takes it.
             Msg(ITEM_MSG_MOVE_ITEM, {INV, SWORD, EQUIP_BAG, 0});
         },
         "slot 0 of bag 40 refused"},
        {"remove an unknown bag",
         [] {
             Msg(ITEM_MSG_REMOVE_BAG, {INV, 77});
         },
         "unknown bag 77"},
        {"resize an unknown bag",
         [] {
             Msg(ITEM_MSG_RESIZE_BAG, {INV, 77, 3});
         },
         "unknown bag 77"},
        {"gold of an unknown inventory",
         [] {
             Msg(ITEM_MSG_GOLD_ADD, {8, 3});
         },
         "unknown inventory 8"},
        {"destroy an unknown inventory", [] { Msg(ITEM_MSG_DESTROY_INVENTORY, {8}); },
         "unknown inventory 8"},
        {"take an item outside",
         [] {
             Msg(ITEM_MSG_TAKE_ITEM, {INV, 502});
         },
         "item 502 is not in inventory 7"},
        {"a bundle unknown",
         [] {
             Msg(ITEM_MSG_HELD_BUNDLE, {INV, 999});
         },
         "unknown item 999"},
    };
    Player();
    Bag(INV, ITEM_BAG_CARRIED, 0, CARRIED_BAG, 5);
    Item(SWORD, 0x1235, 2);
    // Stays out of every bag for the whole test, which the cases about an item outside the
    // inventory rely on.
    Item(502, 0x1236, ITEM_TYPE_BAG);
    Put(INV, SWORD, EQUIP_BAG, 0);
    TakeSeen();
    CTestLogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectLoggedAndDropped(log, c.send, c.logged);
        EXPECT_EQ(Equipped(0), SWORD);
        EXPECT_EQ(ItemCliValidate(503), 0u);
        // The mask 1 comes from the sword lying in slot 0 of the current set 0. It would change if
        // one of the refused set messages had been carried out.
        EXPECT_EQ(ItemCliFindItem(SWORD)->equipSetMask, 1u);
    }
    // Taking out an item the client does not know is no mistake: nothing happens.
    log.Take();
    // The difference from the case above is whether the item exists: 502 is known but lies outside
    // the inventory and is logged, while 999 is unknown and passes without a line.
    Msg(ITEM_MSG_TAKE_ITEM, {INV, 999});
    EXPECT_EQ(log.Take(), std::vector<std::u16string>{});
}

}   // namespace
