// The item client's API: the getters' defaults and the item type table, the commands' records and
// the ones they refuse to send; then the assignment timers on a hand-stepped agent clock, the file
// table against a scripted downloader, the market lists and the book texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/agent/AgentRecords.h"
#include "engine/text/Text.h"
#include "engine/frame/Frame.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliInt.h"
#include "qv/item/tests/support/ItemCliTesting.h"
#include "qv/item/tests/support/ItemCliViewsFake.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

// Named: the module's test files build as one unit.
namespace item_api_test {
namespace {

// Drives the item client from both ends: server records go in through Send, and the results are
// read from getters, from the command records in s_sent, from the broadcasts in s_seen and from
// the view calls in s_views. State is built with the server's own messages, except that Details
// writes straight into the live item record. So order counts: the inventory comes before its bags,
// and an item before its details. Two derived fixtures add an item whose timer runs on a stepped
// clock and a fake downloader. The Take helpers empty their list, so an expectation covers what
// happened since the last take.
constexpr uint32_t INV = 7;
constexpr uint32_t EQUIP_BAG = 40;
constexpr uint32_t PACK = 50;    // carried bag at slot 0, three slots
constexpr uint32_t POUCH = 51;   // carried bag at slot 1, two slots

// Packs a modifier code word: the modifier from bit 20 up, the argument below. The argument is not
// masked, so one of 2^20 or more would spill into the modifier.
constexpr uint32_t Code(uint32_t modifier, uint32_t arg) {
    return modifier << 20 | arg;
}

// The recording lists are static because the procs that fill them are lambdas without captures and
// the helpers are static too. They outlive a test, which is why SetUp clears them.
class ItemCliApiTest : public testing::Test {
protected:
    static inline std::vector<std::string> s_seen;
    static inline std::vector<std::vector<uint32_t>> s_sent;
    static inline std::vector<std::string> s_views;
    // The views' assignment states, as "agent state".
    struct CViews : CItemCliViewsFake {
        uint32_t AvItemSetOwner(uint32_t agent, uint32_t state) override {
            s_views.push_back(std::to_string(agent) + " " + std::to_string(state));
            return 1;
        }
    } m_views;

    // gtest runs this once per suite, and the two derived fixtures inherit it, so registration
    // happens again for each of them and has to bear repetition.
    static void SetUpTestSuite() { ItemCliTestRegister(); }

    void SetUp() override {
        s_seen.clear();
        s_sent.clear();
        s_views.clear();
        // Only the broadcasts of this file's tables: the file table's and the market's.
        ItemCliSetBroadcastProc([](uint32_t msgId, void* payload) {
            // A line is the id's low 12 bits in decimal and the message's value: "261 70" is the
            // icon of item 70, "243 2" is market list 2. Other broadcasts are dropped here, so
            // setup messages cannot upset the expected lists.
            if (msgId == ITEM_UI_MSG_ITEM_ICON_B || msgId == ITEM_UI_MSG_MARKET)
                s_seen.push_back(std::to_string(msgId & 0xFFF) + " " +
                                 std::to_string(FrameMsgValue(payload)));
        });
        ItemCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            // The words are copied out, so the record need not outlive the call. The length is
            // kept as well, which lets a test catch a missing or an extra trailing word.
            s_sent.emplace_back(words, words + bytes / 4);
        });
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        AgentTestReset(1000);
    }

    void TearDown() override {
        // The context is unset before it is destroyed, so the current context never points at a
        // dead one.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ItemCliSetBroadcastProc(nullptr);
        ItemCliSetSendProc(nullptr);
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        // True here does not mean the item client took the message: records it refuses, such as a
        // timer for an unknown item, pass as well. A refusal has to be checked through the state
        // or the lists.
        EXPECT_TRUE(driver.Send(record));
    }
    // The item's fields of s2c 349, 350 (msgId) and the first of 352, 353.
    static CGcRecord ItemRecord(uint32_t item, uint32_t type, uint32_t flags = 0,
                                uint32_t msgId = ITEM_MSG_ITEM) {
        CGcRecord record(msgId);
        // The second word is derived from the item id, so it differs between items. The record is
        // returned unsent, so a caller can append further fields, as the market test does for the
        // message with details.
        record.U32(item).U32(0x100 + item).U32(type).U32(3).U32(0x21).U32(0).U32(0).U32(flags);
        record.U32(250);
        return record;
    }
    static void Item(uint32_t item, uint32_t type, uint32_t flags = 0) {
        Send(ItemRecord(item, type, flags));
    }
    // The details s2c 351-353 bring: definition, quantity, base name and codes.
    static ItemClient::CItem& Details(uint32_t item, std::vector<uint32_t> codes = {},
                                      uint32_t quantity = 1, uint32_t defId = 0) {
        // The lookup is dereferenced unchecked, so Item must have created the item first. The
        // reference returned is the live record, and tests go on to change it in place.
        ItemClient::CItem& record = *ItemCliFindItem(item);
        // Callers pass their codes without the terminator. A test that later assigns codes
        // directly has to add it itself.
        codes.push_back(ITEM_CODE_TERMINATOR);
        record.codes = codes;
        record.quantity = uint16_t(quantity);
        record.defId = defId;
        record.baseName = TextEncode(777);
        // Marks the details as present. Items that skip this step serve the tests of refusal: a
        // timer start is ignored and ItemCliGetProfession asserts.
        record.internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_DETAILS;
        return record;
    }
    static void Bag(uint32_t type, uint32_t slot, uint32_t bag, uint32_t size, uint32_t item = 0) {
        Send(CGcRecord(ITEM_MSG_CREATE_BAG)
                 .U32(INV)
                 .U32(type)
                 .U32(slot)
                 .U32(bag)
                 .U32(size)
                 .U32(item));
    }
    static void Put(uint32_t item, uint32_t bag, uint32_t slot) {
        Send(CGcRecord(ITEM_MSG_PUT_ITEM).U32(INV).U32(item).U32(bag).U32(slot));
    }
    // The player with the equipped-items bag, a pack at slot 0 and a pouch at slot 1 (bag items
    // 90 and 91).
    static void Player() {
        // The inventory comes first because the bags name it, and items 90 and 91 are made before
        // the carried bags that refer to them. The equipped bag has no item of its own and passes
        // 0.
        Send(CGcRecord(ITEM_MSG_CREATE_INVENTORY).U32(INV).U32(0));
        Bag(ITEM_BAG_EQUIPPED, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        Item(90, ITEM_TYPE_BAG);
        Item(91, ITEM_TYPE_BAG);
        Bag(ITEM_BAG_CARRIED, 0, PACK, 3, 90);
        Bag(ITEM_BAG_CARRIED, 1, POUCH, 2, 91);
    }
    // Exchanging with an empty list returns the records and clears them in one step, so the next
    // expectation starts afresh.
    static std::vector<std::vector<uint32_t>> TakeSent() { return std::exchange(s_sent, {}); }
    static std::vector<std::string> TakeSeen() { return std::exchange(s_seen, {}); }
    static std::vector<std::string> TakeViews() { return std::exchange(s_views, {}); }

    PropContext* m_context = nullptr;
};

using Records = std::vector<std::vector<uint32_t>>;
using Lines = std::vector<std::string>;

// ---- Getters ----

TEST_F(ItemCliApiTest, ModifierGettersReadTheirCodeOrTheirDefault) {
    Item(1, 8);
    Details(1);
    Item(2, 8);
    // Some arguments hold their value above the low byte and others use the whole argument: 5 << 8
    // under 587 is read as 5, while 9 under 598 is read as 9.
    Details(2, {Code(590, 0x1234), Code(587, 5 << 8), Code(606, 3 << 8), Code(647, 4),
                Code(648, 0x11), Code(603, 12 << 8), Code(598, 9), Code(614, 77)});
    uint32_t components = 99;
    // Without a dye code the return value is ITEM_COLORS but the components are 0; the 99 stored
    // beforehand shows that the zero was written.
    EXPECT_EQ(ItemCliGetDyeComponents(1, &components), uint32_t(ITEM_COLORS));
    EXPECT_EQ(components, 0u);
    EXPECT_EQ(ItemCliGetDyeComponents(2, &components), 0x1234u);
    EXPECT_EQ(components, 0x1234u);
    struct Case {
        uint32_t (*getter)(uint32_t);
        uint32_t none, found;
    };
    // Each row gives the result for item 1, which has no codes, and for item 2. The element row
    // expects 41 twice, because none of item 2's codes changes it.
    for (const Case& c :
         {Case{ItemCliGetDamageType, 14, 5}, Case{ItemCliGetToolType, 10, 3},
          Case{ItemCliGetElement, 41, 41}, Case{ItemCliGetBookIndex, 33, 4},
          Case{ItemCliGetBookPageMask, 0, 0x11}, Case{ItemCliGetUpgradeType, 46, 12},
          Case{ItemCliGetAgentValue, 0, 9}, Case{ItemCliGetUnlockValue, 0, 77}}) {
        EXPECT_EQ(c.getter(1), c.none);
        EXPECT_EQ(c.getter(2), c.found);
    }
}

// A real slot's mask is 1 << slot: slot 2 gives 4 and slot 8 gives 256. Slot 9 gives 0 rather than
// 512, and its types have TEXTSTRS in place of a text id. Types past the table, such as 200, get
// the same empty answers instead of a read out of bounds.
TEST_F(ItemCliApiTest, TypesThreeFourteenAndTwentyThreeHaveNoSlotOrName) {
    struct Case {
        uint32_t type, slot, mask, text;
    };
    for (const Case& c :
         {Case{3, 9, 0, TEXTSTRS}, Case{14, 9, 0, TEXTSTRS}, Case{23, 9, 0, TEXTSTRS},
          Case{0, 2, 4, 37284}, Case{12, 1, 2, 37294}, Case{45, 8, 256, 89032}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ItemCliTypeGetEquipSlot(c.type), c.slot);
        EXPECT_EQ(ItemTypeGetEquipSlotMask(c.type), c.mask);
        EXPECT_EQ(ItemTypeGetNameTextId(c.type), c.text);
    }
    EXPECT_EQ(ItemCliTypeGetEquipSlot(ITEM_TYPES), uint32_t(ITEM_EQUIP_SLOT_NONE));
    EXPECT_EQ(ItemTypeGetEquipSlotMask(200), 0u);
}

// The off-hand item stays in its bag slot under a two-handed main. The set reports 0 for it, while
// ItemCliGetEquippedItem still finds item 11 and says through the active flag that it does not
// count.
TEST_F(ItemCliApiTest, TheOffHandReadsZeroUnderATwoHandedMain) {
    Player();
    Item(10, 2, ITEM_DATA_FLAG_TWO_HANDED);
    Item(11, 12);
    Item(12, 2);
    Put(11, EQUIP_BAG, 1);
    Put(10, EQUIP_BAG, 0);   // the current set follows: {10, 11}
    uint32_t pair[2] = {};
    ItemCliGetEquipSet(0, pair);
    EXPECT_EQ(pair[0], 10u);
    EXPECT_EQ(pair[1], 0u);
    uint32_t item = 0, active = 9;
    EXPECT_TRUE(ItemCliGetEquippedItem(INV, 1, &item, &active));
    EXPECT_EQ(item, 11u);
    EXPECT_EQ(active, 0u);
    // A one-handed main leaves the off hand be.
    ItemCliTakeItemOut(*ItemCliFindItem(10));
    // Item 10 has been taken out first, so slot 0 is free for item 12. Item 11 was not touched,
    // and its return to the set comes from the change of main hand alone.
    Put(12, EQUIP_BAG, 0);
    ItemCliGetEquipSet(0, pair);
    EXPECT_EQ(pair[0], 12u);
    EXPECT_EQ(pair[1], 11u);
    EXPECT_TRUE(ItemCliGetEquippedItem(INV, 1, &item, &active));
    EXPECT_EQ(active, 1u);
}

TEST_F(ItemCliApiTest, BagGettersReadTheCurrentInventoryAndDefault) {
    Player();
    Item(20, 5);
    Details(20, {}, 1, 300);
    Item(21, 5);
    Details(21, {}, 1, 300);
    Put(20, PACK, 2);
    Put(21, POUCH, 0);
    uint32_t bagSlot = 0, count = 9;
    // Item 91 is the pouch's own item, so this yields the pouch's slot and the number of items
    // inside, here item 21. Item 20 is no bag and gets ITEM_BAG_SLOTS with a count of 0.
    ItemCliBagItemGetSlot(91, &bagSlot, &count);
    EXPECT_EQ(bagSlot, 1u);   // the pouch's slot, not "none"
    EXPECT_EQ(count, 1u);
    ItemCliBagItemGetSlot(20, &bagSlot, &count);
    EXPECT_EQ(bagSlot, uint32_t(ITEM_BAG_SLOTS));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    EXPECT_EQ(ItemCliGetBagItemCount(4), 0u);
    EXPECT_EQ(ItemCliGetBagSize(1), 2u);
    EXPECT_EQ(ItemCliGetBagItemId(1), 91u);
    EXPECT_EQ(ItemCliGetBagId(-1), 0u);
    EXPECT_EQ(ItemCliGetBagId(1), POUCH);
    std::vector<uint32_t> items;
    ItemCliEnumBagItems(0, &items);
    // There is one entry per slot, with 0 for an empty one, so an index in the list is a slot
    // number: item 20 in slot 2 of three gives {0, 0, 20}.
    EXPECT_EQ(items, (std::vector<uint32_t>{0, 0, 20}));
    EXPECT_EQ(ItemCliFindCarriedItemByDef(300, 0), 20u);
    // The second argument is the item to continue after. The search goes from item 20 in the pack
    // on to item 21 in the pouch, and 0 ends it.
    EXPECT_EQ(ItemCliFindCarriedItemByDef(300, 20), 21u);
    EXPECT_EQ(ItemCliFindCarriedItemByDef(300, 21), 0u);
    uint32_t ids[4] = {};
    ItemCliEnumCarriedAndEquipped(INV, 1, ids, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 20u);
    uint32_t defId = 9;
    EXPECT_EQ(ItemCliGetItemDef(20, &defId), 1u);
    EXPECT_EQ(defId, 300u);
    // A failed lookup also clears the output, so defId drops from 300 to 0 instead of keeping the
    // earlier answer.
    EXPECT_EQ(ItemCliGetLootDef(20, &defId), 0u);
    EXPECT_EQ(defId, 0u);
    EXPECT_EQ(ItemCliGetItemDef(999, &defId), 0u);
}

TEST_F(ItemCliApiTest, NamesReadTheCacheOnlyForFlagsThreeAndTheOwnQuantity) {
    Item(30, 5, ITEM_DATA_FLAG_NOTE);
    ItemClient::CItem& item = Details(30, {}, 4);
    // The cached texts are set by hand to strings unrelated to the base name, so a cached result
    // can be told from a composed one.
    item.name = TextEncode(778);
    item.description = TextEncode(779);
    EXPECT_EQ(std::u16string(ItemCliGetName(30, 3, 0)), item.name);
    // Any other flags or a quantity compose anew from the base name.
    for (const char16_t* composed : {ItemCliGetName(30, 3, 2), ItemCliGetName(30, 1, 0)}) {
        ASSERT_TRUE(composed);
        EXPECT_NE(std::u16string(composed), item.name);
        EXPECT_NE(std::u16string(composed).find(item.baseName), std::u16string::npos);
    }
    // 0xE5 already includes flag 4, but customizedFor is still empty, so the cached description
    // comes back unchanged. Below, 0xF5 adds just the 0x10.
    EXPECT_EQ(std::u16string(ItemCliGetDescription(30, 0xE5, 0)), item.description);
    // Flag 0x10 adds the note of an item that carries one, flag 4 the customized-for name.
    item.customizedFor = u"Ann";
    const std::u16string noted = ItemCliGetDescription(30, 0xF5, 0);
    // Builds the wrong order first, note before name, and expects a mismatch; the right order
    // follows. String 2 separates the parts.
    const char16_t* want = TextConcat(TextConcat(item.description.c_str(), 2), 77462);
    want = TextConcatParams(TextConcat(want, 2), 2503, 7, u"Ann", 0);
    EXPECT_NE(noted, std::u16string(want));   // the customized-for line comes first
    want = TextConcatParams(TextConcat(item.description.c_str(), 2), 2503, 7, u"Ann", 0);
    want = TextConcat(TextConcat(want, 2), 77462);
    EXPECT_EQ(noted, std::u16string(want));
}

TEST_F(ItemCliApiTest, GoldTextsSplitPlatinumFromTheRest) {
    struct Case {
        uint32_t amount, shortForm;
        const char16_t* want;
    };
    // The parameters are number and value pairs closed by 0. 999 stays whole, 2000 is an exact 2
    // thousands, and 1250 splits into 1 and 250, where the short form picks 2500 over 2501.
    for (const Case& c : {Case{999, 0, TextEncodeParams(2498, 1, 999, 0)},
                          Case{2000, 0, TextEncodeParams(2499, 1, 2, 0)},
                          Case{1250, 1, TextEncodeParams(2500, 1, 1, 2, 250, 0)},
                          Case{1250, 0, TextEncodeParams(2501, 1, 1, 2, 250, 0)}}) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(std::u16string(ItemCliFormatGold(c.amount, c.shortForm)), std::u16string(c.want));
    }
}

TEST_F(ItemCliApiTest, UpgradesFitByKindTypeAndProfession) {
    // 489 is 256 + 128 + 64 + 32 + 8 + 1, so bit 7 is set and bit 1 is not. The first fit and the
    // last refusal rest on these two bits.
    Item(40, 2);   // a type-2 weapon: upgrade flags 489
    Details(40).profession = 3;
    Item(41, 8, 0x10000);   // a kind whose bit 7 type 2 has
    Details(41, {Code(603, 2 << 8)});
    EXPECT_EQ(ItemCliCanUpgrade(40, 41), 1u);
    ItemCliFindItem(41)->profession = 4;   // bound to another profession
    EXPECT_EQ(ItemCliCanUpgrade(40, 41), 0u);
    // The profession is opened again before the next case, so that the refusal that follows can
    // come only from the base item's flags. The flags are reset in turn before the codes change.
    ItemCliFindItem(41)->profession = ITEM_PROFESSION_ANY;
    ItemCliFindItem(40)->data.flags = 0x4000;   // the base refuses the kind
    EXPECT_EQ(ItemCliCanUpgrade(40, 41), 0u);
    ItemCliFindItem(40)->data.flags = 0;
    ItemCliFindItem(41)->codes = {Code(603, 5 << 8), ITEM_CODE_TERMINATOR};   // for another type
    EXPECT_EQ(ItemCliCanUpgrade(40, 41), 0u);
    ItemCliFindItem(41)->codes = {Code(603, 0), ITEM_CODE_TERMINATOR};   // upgrade type 0: bit 1
    EXPECT_EQ(ItemCliCanUpgrade(40, 41), 0u);                            // 489 lacks it
}

// ---- Commands ----

TEST_F(ItemCliApiTest, AMoveToTheItemsOwnSlotSendsNothing) {
    Player();
    Item(20, 5);
    Item(21, 5);
    Put(20, PACK, 2);
    EXPECT_EQ(ItemCliMoveItem(20, 0, 2), 0u);
    EXPECT_EQ(ItemCliSplitStack(20, 1, 0, 2), 0u);
    EXPECT_EQ(ItemCliMoveItem(20, 3, 0), 0u);   // no bag there
    EXPECT_TRUE(TakeSent().empty());
    // Returns 1 for a command sent, not for a move done: item 20 stays in pack slot 2 until the
    // server says otherwise.
    EXPECT_EQ(ItemCliMoveItem(20, 1, 1), 1u);
    EXPECT_EQ(ItemCliMoveItem(21, -1, 0), 1u);       // the pack has room
    EXPECT_EQ(ItemCliSplitStack(20, 2, 1, 0), 0u);   // a single item
    EXPECT_EQ(TakeSent(), (Records{{ITEM_CMD_MOVE, 20, POUCH, 1}, {ITEM_CMD_MOVE, 21, PACK, 0}}));
    // Both carried bags full: -1 finds no room.
    for (uint32_t item : {22, 23, 24, 25})
        Item(item, 5);
    // The pack has three slots, and these two fill it only because item 20 still holds slot 2.
    Put(22, PACK, 0);
    Put(23, PACK, 1);
    Put(24, POUCH, 0);
    Put(25, POUCH, 1);
    EXPECT_EQ(ItemCliMoveItem(21, -1, 0), 0u);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(ItemCliApiTest, CommandsSendTheirRecords) {
    Player();
    Item(20, 5);
    Item(21, 5);
    Item(92, ITEM_TYPE_BAG);
    Details(20);
    ItemCliBookAction(20);
    ItemCliBookInsertItem(20, 21, 3);
    // Page 17 is the last one allowed. Bag slot -1 goes out as bag id 0, while slot 1 in the next
    // call becomes the pouch's id.
    ItemCliBookTakePage(20, 17, -1, 4);
    ItemCliBookTakePage(20, 2, 1, 0);
    ItemCliBookTakePage(20, 2, 3, 0);   // no bag at slot 3: nothing
    const uint32_t dyes[2] = {21, 20};
    // The record has a fixed four dye words, so two dyes are followed by two zeros.
    ItemCliDyeItem(20, 2, dyes);
    // The slot is sent counted from one: 2 goes out as 3. ItemCliEquipBag does the same with its
    // last argument, 1 becoming 2, and turns bag slot 0 into the pack's id.
    ItemCliUseAsBag(92, 2);
    ItemCliEquipBag(91, 0, 1);
    ItemCliOpenAuxiliaryBag(1);   // only slot 6
    ItemCliSalvageAccept();
    ItemCliUpgradeStart(20, INV);
    // The first argument is cut down on its way out: 0x105 is sent as 5.
    ItemCliUpgradeSelect(0x105, 21);
    ItemCliRequestEquipSpec(INV);
    const uint32_t unlocks[2] = {0x101, 7};
    // Unlocks are packed two to a word, the first in the low half: 0x101 and 7 make 0x00070101.
    // The second word is unused here and sent as 0.
    ItemCliPvpItemCreate(INV, 12, 2, unlocks, 5, 9, 1);
    EXPECT_EQ(TakeSent(), (Records{
                              {ITEM_CMD_BOOK_ACT, 20},
                              {ITEM_CMD_BOOK_PUT, 20, 21, 3},
                              {ITEM_CMD_BOOK_TAKE, 20, 17, 0, 4},
                              {ITEM_CMD_BOOK_TAKE, 20, 2, POUCH, 0},
                              {ITEM_CMD_DYE, 20, 2, 21, 20, 0, 0},
                              {ITEM_CMD_USE_AS_BAG, 92, 3},
                              {ITEM_CMD_BAG_PLACE, 91, PACK, 2},
                              {ITEM_CMD_SALVAGE_ACCEPT},
                              {ITEM_CMD_UPGRADE_TARGET, INV, 20},
                              {ITEM_CMD_UPGRADE_APPLY, 5, 21},
                              {ITEM_CMD_EQUIP_SPEC, INV},
                              {ITEM_CMD_PVP_ITEM, INV, 12, 2, 0x00070101, 0, 5, 9, 1},
                          }));
    // The equipment record was asked for, not yet given.
    EXPECT_EQ(ItemCliHasEquipSpec(INV), 0u);
    uint8_t spec[ITEM_EQUIP_SPEC_BYTES];
    // Filled with a non-zero pattern so that the check of byte 199 proves the refused call cleared
    // the buffer.
    memset(spec, 0xAB, sizeof spec);
    EXPECT_EQ(ItemCliGetEquipSpec(INV, spec), 0u);
    EXPECT_EQ(spec[199], 0);
}

TEST_F(ItemCliApiTest, CommandsAssertTheirArguments) {
    Player();
    Item(20, 5);
    const uint32_t dyes[5] = {20, 20, 20, 20, 20};
    // One past page 17, which the command test sends successfully. The cases can share the setup
    // because a death test runs its statement in a child process.
    EXPECT_DEATH(ItemCliBookTakePage(20, 18, -1, 0), "page < 18");
    EXPECT_DEATH(ItemCliDyeItem(20, 0, dyes), "dyeItemCount > 0");
    EXPECT_DEATH(ItemCliDyeItem(20, 5, dyes), "dyeItemCount <= ITEM_DYE_MIX_MAX");
    EXPECT_DEATH(ItemCliEquipBag(20, 0, 0), "");
    // Item 90 already serves as the pack, so it cannot be put to use as a bag again.
    EXPECT_DEATH(ItemCliUseAsBag(90, 0), "!item->GetBag\\(\\)");
    EXPECT_DEATH(ItemCliDestroyItem(555), "item");
    EXPECT_DEATH(ItemCliGetProfession(20), "item->IsDetailHigh\\(\\)");
    EXPECT_DEATH(ItemCliSetCreationColor(9, 0), "equipSlot < ITEM_EQUIP_SLOTS");
}

// ---- Timers ----

// s2c 308's duration: a float of seconds in the word.
uint32_t Seconds(float seconds) {
    uint32_t word;
    // Copies the bits instead of converting: 2.0f travels as 0x40000000, not as 2.
    memcpy(&word, &seconds, sizeof word);
    return word;
}

// Item 60 belongs to agent 600, and the views are told of the agent, so an expiry reads "600 0".
// The base SetUp must run first, since it provides the context and resets the clock. Step advances
// the clock by an amount, not to a time.
class ItemCliAssignTest : public ItemCliApiTest {
protected:
    void SetUp() override {
        ItemCliApiTest::SetUp();
        Item(60, 8);
        Details(60).agentId = 600;
    }
    static void Start(uint32_t state, uint32_t duration) {
        Send(CGcRecord(ITEM_MSG_TIMER_START).U32(60).U32(state).U32(duration));
    }
    static bool Assigned() { return ItemCliFindItem(60)->IsAssigned(); }
    static void Step(uint32_t ms) { AgentTestSend(AgentRecTime(ms)); }
};

TEST_F(ItemCliAssignTest, ExpiryClearsTheFlagAndTellsTheView) {
    Start(5, Seconds(2.0f));
    EXPECT_TRUE(Assigned());
    // 2.0 seconds are 2000 ms: the timer still runs at 1999 and expires on the 2000th, not after
    // it.
    Step(1999);
    EXPECT_TRUE(Assigned());
    EXPECT_TRUE(TakeViews().empty());   // a start tells no view
    Step(1);
    EXPECT_FALSE(Assigned());
    EXPECT_EQ(TakeViews(), Lines{"600 0"});
}

TEST_F(ItemCliAssignTest, ARestartReplacesTheTimerWithoutResettingTheView) {
    Start(5, Seconds(1.0f));
    Step(500);
    Start(6, Seconds(1.0f));   // the old timer goes without expiring
    EXPECT_TRUE(TakeViews().empty());
    // The clock is now at 1100 ms. The first timer would have been due at 1000, the second is due
    // at 500 + 1000 = 1500, which the next step reaches exactly.
    Step(600);   // past the first timer's time
    EXPECT_TRUE(Assigned());
    EXPECT_TRUE(TakeViews().empty());
    Step(400);
    EXPECT_FALSE(Assigned());
    EXPECT_EQ(TakeViews(), Lines{"600 0"});
}

TEST_F(ItemCliAssignTest, DurationsThatAreNoTimeExpireAtOnce) {
    // 0.0004 seconds are 0.4 ms, which comes to no whole millisecond. All four expire within the
    // start message, before the clock takes a step.
    for (const uint32_t duration :
         {Seconds(0.0f), Seconds(-3.0f), Seconds(std::nanf("")), Seconds(0.0004f)}) {
        SCOPED_TRACE(duration);
        Start(5, duration);
        EXPECT_FALSE(Assigned());
        EXPECT_EQ(TakeViews(), Lines{"600 0"});
    }
    // Past the clock's horizon the timer waits as long as the clock can tell: 2^32 ms and 704
    // more, wrapped, would be due in under a second.
    Start(5, Seconds(4294968.0f));
    // About 12 days, far past the 704 ms at which a wrapped timer would have fired.
    Step(0x40000000);
    EXPECT_TRUE(Assigned());
}

TEST_F(ItemCliAssignTest, TheEndMessageCancelsAndClearsTheReservedFlag) {
    // Bit 0 is set beside 0x2000 to show that the end message clears that one flag and leaves the
    // rest.
    ItemCliFindItem(60)->data.flags = 0x2001;
    Start(5, Seconds(1.0f));
    Send(CGcRecord(ITEM_MSG_TIMER_END).U32(60).U32(9));
    EXPECT_FALSE(Assigned());
    EXPECT_EQ(ItemCliFindItem(60)->data.flags, 0x1u);
    EXPECT_EQ(TakeViews(), Lines{"600 0"});
    Step(2000);   // the cancelled timer never fires
    EXPECT_TRUE(TakeViews().empty());
    // Unknown and detail-less items are refused.
    Item(61, 8);
    // Item 61 exists without details, and 62 was never created. Only 61 has a record whose flag
    // can be looked at afterwards.
    Send(CGcRecord(ITEM_MSG_TIMER_START).U32(61).U32(5).U32(Seconds(1.0f)));
    Send(CGcRecord(ITEM_MSG_TIMER_START).U32(62).U32(5).U32(Seconds(1.0f)));
    EXPECT_FALSE(ItemCliFindItem(61)->IsAssigned());
}

TEST_F(ItemCliAssignTest, DeletingAnAssignedItemDropsItsTimer) {
    Start(5, Seconds(1.0f));
    // With 0 as the replacement this is a plain deletion of item 60.
    Send(CGcRecord(ITEM_MSG_REPLACE_ITEM).U32(0).U32(60));
    Step(2000);   // a timer left behind would find no item
    EXPECT_EQ(ItemCliValidate(60), 0u);
}

// ---- Files ----

class ItemCliFilesTest : public ItemCliApiTest {
protected:
    static void File(uint32_t item, uint32_t file) {
        Send(CGcRecord(ITEM_MSG_FILE).U32(item).U32(file));
    }
    CDownloadFake m_download;
};

TEST_F(ItemCliFilesTest, KnownFilesQueueNothing) {
    ItemCliEnableFileRequests();
    File(70, 700);
    // The file belongs to the table from its first mention, even while the download is still
    // running. So item 71 gets no announcement when it completes; only item 70, which caused the
    // request, does.
    File(71, 700);   // known: no request, no item queued
    EXPECT_EQ(m_download.requests, Lines{"flags 20: 700"});
    m_download.Done();
    EXPECT_EQ(TakeSeen(), Lines{"261 70"});
    File(72, 700);
    m_download.Done();
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(ItemCliFilesTest, NothingIsAnnouncedBeforeRequestsAreEnabledNorAfterAReset) {
    File(70, 700);
    // The request goes out even before enabling; what is missing is the wait for its completion,
    // so whenDone stays empty.
    EXPECT_EQ(m_download.requests, Lines{"flags 20: 700"});
    EXPECT_TRUE(m_download.whenDone.empty());
    ItemCliEnableFileRequests();
    File(71, 701);
    ItemCliResetContext();   // stops the wait and the enabling
    EXPECT_TRUE(m_download.whenDone.empty());
    File(72, 702);
    m_download.Done();
    EXPECT_TRUE(TakeSeen().empty());
    // All three files were requested. The reset stops announcements, not downloads.
    EXPECT_EQ(m_download.requests.size(), 3u);
}

// ---- Market ----

TEST_F(ItemCliApiTest, MarketCommitsBroadcastEvenEmptyAndRefuseListsPastFive) {
    // An entry waits until a commit names its list. The first commit takes it into list 2, which
    // leaves nothing for list 3.
    Send(CGcRecord(ITEM_MSG_MARKET_ENTRY).U32(5).U32(1).U32(2).U32(3));
    Send(CGcRecord(ITEM_MSG_MARKET_COMMIT).U32(2).U32(1));
    Send(CGcRecord(ITEM_MSG_MARKET_COMMIT).U32(3).U32(1));   // nothing pending: empty
    Send(CGcRecord(ITEM_MSG_MARKET_COMMIT).U32(6).U32(1));   // no such list
    EXPECT_EQ(TakeSeen(), (Lines{"243 2", "243 3"}));
    // A replaced item leaves the lists that hold it.
    Item(5, 8);
    // Only list 2 holds item 5, so the empty list 3 is not broadcast again.
    Send(ItemRecord(5, 8, 0, ITEM_MSG_ITEM_NEW));
    EXPECT_EQ(TakeSeen(), Lines{"243 2"});
    // So does one replaced with its details.
    Send(CGcRecord(ITEM_MSG_MARKET_ENTRY).U32(5).U32(1).U32(2).U32(3));
    Send(CGcRecord(ITEM_MSG_MARKET_COMMIT).U32(3).U32(1));
    TakeSeen();
    Send(ItemRecord(5, 8, 0, ITEM_MSG_ITEM_NEW_DETAILS)
             .U32(0)
             .U32(1)
             .Text(u"Moss", 64)
             .Counted(0, nullptr, 0, 256));
    EXPECT_EQ(TakeSeen(), Lines{"243 3"});
    // Lists 2 and 3 were created by their commits and count as existing even though both are empty
    // by now. The refused list 6 left nothing behind.
    ItemCliResetContext();   // one broadcast per list that existed
    EXPECT_EQ(TakeSeen(), (Lines{"243 2", "243 3"}));
}

// ---- Book texts ----

TEST_F(ItemCliApiTest, BookTextsAreStoredByBookAndPageAndSurviveAReset) {
    Send(CGcRecord(ITEM_MSG_BOOK_TEXT)
             .U32(4)
             .U32(2)
             .Text(u"one", 8)
             .Text(u"two", 8)
             .Text(u"", 8)
             .Text(u"four", 8));
    // The first book number past the table, and below the first page number past a book, must both
    // be dropped without disturbing the stored texts.
    Send(CGcRecord(ITEM_MSG_BOOK_TEXT)
             .U32(ITEM_BOOKS)
             .U32(0)
             .Text(u"x", 8)
             .Text(u"", 8)
             .Text(u"", 8)
             .Text(u"", 8));
    Send(CGcRecord(ITEM_MSG_BOOK_TEXT)
             .U32(4)
             .U32(ITEM_BOOK_PAGES)
             .Text(u"x", 8)
             .Text(u"", 8)
             .Text(u"", 8)
             .Text(u"", 8));
    ItemCliResetContext();
    Item(80, 43);
    // Modifier 647 carries the book index, so this item opens book 4, whose page 2 was stored
    // above.
    Details(80, {Code(647, 4)});
    const char16_t* texts[4] = {};
    ASSERT_EQ(ItemCliGetBookPageTexts(80, 2, texts), 1u);
    EXPECT_EQ(std::u16string(texts[0]), u"one");
    EXPECT_EQ(std::u16string(texts[3]), u"four");
    // A page without stored texts returns 0 and also nulls the pointers left from the call before.
    EXPECT_EQ(ItemCliGetBookPageTexts(80, 3, texts), 0u);
    EXPECT_EQ(texts[0], nullptr);
}

}   // namespace
}   // namespace item_api_test
