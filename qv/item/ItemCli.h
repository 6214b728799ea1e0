// qv/item/ItemCli.h: the item client as the other modules call it: its start-up, its reset, the
// items, bags and inventories the server told it of, and the commands it sends. Main event
// context thread, except ItemCliRegisterProps and ItemCliRegisterMessages. Items, their bags and
// the inventories that own them, their messages and the items lying in the world (ItemCli.cpp,
// ItemCliMsg.cpp, ItemCliWorld.cpp), read and commanded through the API (ItemCliApi.cpp), with
// timers, market lists, files and book texts in ItemCliTimer.cpp and names in ItemCliName.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/FrameBroadcast.h"
#include "net/game/GcGameChannel.h"
#include "qv/const/Const.h"

enum : uint32_t {
    ITEM_BAG_SLOTS = 21,   // slots 0-4 carried bags, 5 and 6 special bags, 7-20 storage panes
    ITEM_BAG_SLOT_BASIC_FIRST = 0,
    ITEM_BAG_SLOT_BASIC_LAST = 4,
    ITEM_EQUIP_SLOT_NONE = 9,
    ITEM_PLAYER_EQUIP_SETS = 4,
    ITEM_EQUIP_SET_MASK = 0xF,
    ITEM_PROFESSION_ANY = 11,
    ITEM_TYPES = 46,
    ITEM_TYPE_BAG = 3,
    ITEM_TYPE_BUNDLE = 6,
    ITEM_TYPE_GOLD = 20,   // an item whose amount is its value
    ITEM_TYPE_BOOK = 43,
    ITEM_CODE_TERMINATOR = 0xC0000000,
    ITEM_CODES_MAX = 64,   // codes of one item, terminator not counted
    ITEM_MARKET_LISTS = 6,
    ITEM_TYPE_COMPONENT = 8,
    ITEM_BAG_SLOT_AUXILIARY = 6,
    ITEM_UPGRADE_SLOTS = 3,
    ITEM_DYE_MIX_MAX = 4,
    ITEM_BOOK_PAGES = 18,
    ITEM_EQUIP_SPEC_BYTES = 200,
    ITEM_TOOLS = 10,
    ITEM_DAMAGE_TYPES = 14,
    TEXTSTRS = CONST_TEXT_NONE,   // a text id past every string: none
};

// ItemData flag bits the client itself reads.
enum : uint32_t {
    ITEM_DATA_FLAG_COMPOSITE = 0x4,
    ITEM_DATA_FLAG_TIMED = 0x2000,   // cleared when the item's timer ends
    ITEM_DATA_FLAG_LOOT_DEF = 0x40,
    ITEM_DATA_FLAG_NOT_PLAIN = 0x80,
    ITEM_DATA_FLAG_TWO_HANDED = 0x200000,
    ITEM_DATA_FLAG_PVP = 0x10000000,
    ITEM_DATA_FLAG_NOTE = 0x40000000,
};

// Bag types.
enum : int32_t {
    ITEM_BAG_CARRIED = 1,
    ITEM_BAG_EQUIPPED = 2,
    ITEM_BAG_SLOT6 = 3,
    ITEM_BAG_STORAGE = 4,
    ITEM_BAG_SLOT5 = 5,
};

// UI broadcasts (FrameMsgBroadcast), each with its declared payload (FrameBroadcast.h): a single
// item id travels as the payload word itself, the others as records valid during the broadcast.
enum : uint32_t {
    ITEM_UI_MSG_BAG_ADDED = 0x100000e1,
    ITEM_UI_MSG_BAG_COMPACTED = 0x100000e2,
    ITEM_UI_MSG_BAGS_SWAPPED = 0x100000e3,
    ITEM_UI_MSG_BAG_REMOVED = 0x100000e4,
    ITEM_UI_MSG_BAG_RESIZED = 0x100000e5,
    ITEM_UI_MSG_CURRENT_EQUIP_SET = 0x100000e7,
    ITEM_UI_MSG_WEAPON_BAR = 0x100000e8,
    ITEM_UI_MSG_EQUIP_SET = 0x100000e9,
    ITEM_UI_MSG_GOLD = 0x100000ea,
    ITEM_UI_MSG_STORAGE_GOLD = 0x100000eb,
    ITEM_UI_MSG_BAG_ITEM_ADDED = 0x100000ec,
    ITEM_UI_MSG_EQUIPPED = 0x100000ed,
    ITEM_UI_MSG_EQUIP_SET_MASK = 0x100000ee,
    ITEM_UI_MSG_BAG_ITEM_REMOVED = 0x100000ef,
    ITEM_UI_MSG_UNEQUIPPED = 0x100000f0,
    ITEM_UI_MSG_BOOK_SOUND = 0x100000f1,
    ITEM_UI_MSG_BOOK = 0x100000f2,
    ITEM_UI_MSG_PAIR = 0x100000f5,
    ITEM_UI_MSG_ITEM_NEW = 0x100000f6,
    ITEM_UI_MSG_ITEM_GONE = 0x100000f7,
    ITEM_UI_MSG_EQUIP_SPEC = 0x100000f8,
    ITEM_UI_MSG_ITEM_SAME = 0x100000f9,
    ITEM_UI_MSG_MARKET = 0x100000f3,
    ITEM_UI_MSG_SALVAGE_START = 0x100000fb,
    ITEM_UI_MSG_SALVAGE_DONE = 0x100000fc,
    ITEM_UI_MSG_SALVAGE_356 = 0x100000fd,
    ITEM_UI_MSG_SALVAGE_CANCELLED = 0x100000fe,
    ITEM_UI_MSG_SALVAGE_ENDED = 0x100000ff,
    ITEM_UI_MSG_SALVAGE_TOOL = 0x10000100,
    ITEM_UI_MSG_SKILL_TOME = 0x10000101,
    ITEM_UI_MSG_ITEM_CHANGED = 0x10000104,
    ITEM_UI_MSG_ITEM_ICON_B = 0x10000105,
    ITEM_UI_MSG_UPGRADE_SELECTED = 0x10000106,
    ITEM_UI_MSG_UPGRADE_READY = 0x10000107,
    ITEM_UI_MSG_UPGRADE_DONE = 0x10000108,
    ITEM_UI_MSG_UPGRADE_363 = 0x10000109,
    ITEM_UI_MSG_UPGRADE_364 = 0x1000010a,
};

// An item of an inventory's bag, added or removed.
struct ItemCliMsgBagItem {
    uint32_t inventory;
    uint32_t item;
    uint32_t bagSlot, slot;
};
static_assert(sizeof(ItemCliMsgBagItem) == 16);
struct ItemCliMsgEquipped {
    uint32_t inventory;
    uint32_t item;
    uint32_t equipSlot;
    uint32_t active;
};
static_assert(sizeof(ItemCliMsgEquipped) == 16);
struct ItemCliMsgEquipSetMask {
    uint32_t inventory;
    uint32_t item;
    uint32_t mask;
};
static_assert(sizeof(ItemCliMsgEquipSetMask) == 12);
struct ItemCliMsgUnequipped {
    uint32_t inventory;
    uint32_t item;
    uint32_t equipSlot;
};
static_assert(sizeof(ItemCliMsgUnequipped) == 12);
struct ItemCliMsgBagAdded {
    uint32_t inventory;
    uint32_t bagSlot;
    uint32_t bagItem;   // 0 for none
};
static_assert(sizeof(ItemCliMsgBagAdded) == 12);
struct ItemCliMsgEquipSet {
    uint32_t inventory;
    uint32_t set;
};
static_assert(sizeof(ItemCliMsgEquipSet) == 8);
// An inventory's bag slot: compacted, removed.
struct ItemCliMsgBagSlot {
    uint32_t inventory;
    uint32_t bagSlot;
};
static_assert(sizeof(ItemCliMsgBagSlot) == 8);
struct ItemCliMsgBagsSwapped {
    uint32_t inventory;
    uint32_t slot1, slot2;
};
static_assert(sizeof(ItemCliMsgBagsSwapped) == 12);
struct ItemCliMsgBagResized {
    uint32_t inventory;
    uint32_t bagSlot;
    uint32_t size;
};
static_assert(sizeof(ItemCliMsgBagResized) == 12);
// Gold on hand or in storage: the new total.
struct ItemCliMsgGold {
    uint32_t inventory;
    int32_t gold;
};
static_assert(sizeof(ItemCliMsgGold) == 8);
// The forwarded words of a server message, in its order.
struct ItemCliMsgPair {
    uint32_t first, second;
};
static_assert(sizeof(ItemCliMsgPair) == 8);
// An item alone in the payload word; an inventory or a value likewise.
using ItemCliMsgItem = uint32_t;
using ItemCliMsgWord = uint32_t;
// A book to read: the item leads the record.
struct ItemCliMsgBook {
    uint32_t item;
    uint32_t second;
};
static_assert(sizeof(ItemCliMsgBook) == 8);
// A salvage started: the item leads the record, then the server's words (zero past its list).
struct ItemCliMsgSalvageStart {
    uint32_t item;
    uint32_t second;
    uint32_t elements[3];
};
static_assert(sizeof(ItemCliMsgSalvageStart) == 20);
// The salvage tool the inventory windows chose.
struct ItemCliMsgSalvageTool {
    uint32_t first, second;
};
static_assert(sizeof(ItemCliMsgSalvageTool) == 8);
struct ItemCliMsgSkillTome {
    uint32_t item;
    uint32_t second, third;
};
static_assert(sizeof(ItemCliMsgSkillTome) == 12);
// The upgrade the player selected: its second word, then the server's list (zero past its end).
struct ItemCliMsgUpgradeSelected {
    uint32_t first;
    uint32_t selected;
    uint32_t third;
    uint32_t fourth, fifth;
};
static_assert(sizeof(ItemCliMsgUpgradeSelected) == 20);

FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_ADDED, ItemCliMsgBagAdded);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_COMPACTED, ItemCliMsgBagSlot);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAGS_SWAPPED, ItemCliMsgBagsSwapped);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_REMOVED, ItemCliMsgBagSlot);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_RESIZED, ItemCliMsgBagResized);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_CURRENT_EQUIP_SET, ItemCliMsgEquipSet);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_WEAPON_BAR, ItemCliMsgPair);   // {0, value}
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_EQUIP_SET, ItemCliMsgEquipSet);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_GOLD, ItemCliMsgGold);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_STORAGE_GOLD, ItemCliMsgGold);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_ITEM_ADDED, ItemCliMsgBagItem);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_EQUIPPED, ItemCliMsgEquipped);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_EQUIP_SET_MASK, ItemCliMsgEquipSetMask);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BAG_ITEM_REMOVED, ItemCliMsgBagItem);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UNEQUIPPED, ItemCliMsgUnequipped);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BOOK_SOUND, ItemCliMsgWord);   // the sound file, 0 none
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_BOOK, ItemCliMsgBook);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_PAIR, ItemCliMsgItem);           // s2c 346 with two equal ids
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_ITEM_NEW, ItemCliMsgItem);       // s2c 348 named a new item
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_ITEM_GONE, ItemCliMsgItem);      // s2c 348 removed it (deleted)
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_EQUIP_SPEC, ItemCliMsgWord);     // the inventory
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_ITEM_SAME, ItemCliMsgItem);      // s2c 348 with two equal ids
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_ITEM_CHANGED, ItemCliMsgItem);   // its look or names changed
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_START, ItemCliMsgSalvageStart);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_MARKET, uint32_t);   // the market list (0-5) that changed
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_DONE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_356, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_CANCELLED, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_ENDED, ItemCliMsgWord);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SALVAGE_TOOL, ItemCliMsgSalvageTool);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_SKILL_TOME, ItemCliMsgSkillTome);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_ITEM_ICON_B, ItemCliMsgItem);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UPGRADE_SELECTED, ItemCliMsgUpgradeSelected);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UPGRADE_READY, ItemCliMsgPair);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UPGRADE_DONE, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UPGRADE_363, FrameNoPayload);
FRAME_BROADCAST_PAYLOAD(ITEM_UI_MSG_UPGRADE_364, ItemCliMsgWord);

// Registers the create and destroy procedures of the item client's property slot
// (PROP_SLOT_ITEM). Entry thread, before the entry point: the property-slot procedures must be in
// place before the first property context exists.
void ItemCliRegisterProps();
// Files the item client's message definitions in the game channel. Start-up, before the channel
// is first opened.
void ItemCliRegisterMessages();
// The mission client's leave sequence resets the item context: no item, bag or inventory stays.
void ItemCliResetContext();
// The map has loaded: the item client tells the windows when the files it requested for an item
// are present (ITEM_UI_MSG_ITEM_ICON_B). Before, and after every reset, it requests them quietly.
void ItemCliEnableFileRequests();

// An item's definition as the server sent it.
struct ItemData {
    uint32_t fileId;    // model and icon file, the wire's top bit stripped
    uint8_t type;       // 3 bag, 6 bundle, 8 component, 20 an amount of gold, 43 book...
    uint8_t material;   // below 50
    uint16_t colour;    // packed item colour
    uint32_t value;     // unit value in gold
    uint32_t flags;     // ITEM_DATA_FLAG_*, 0x100 not to be dropped...
};

// ---- Getters ----
// Item arguments are item ids the client knows (an assertion otherwise) unless the function says
// so; "detailed" ones also assert that the item's details arrived. "Current" functions read the
// current inventory (the player's own) and assert there is one.

// 1 when the client knows the item; never asserts. Call it before the getters that take an item.
uint32_t ItemCliValidate(uint32_t itemId);
uint32_t ItemCliHasInventory();
// The current inventory's id, 0 when none.
uint32_t ItemCliGetInventoryId();
// The item's definition; null for an item the client does not know (the views ask for the items
// of every agent, whatever the item client was told).
const ItemData* ItemCliGetData(uint32_t itemId);
// The whole stack quantity of an item, 0 for an item the client does not know.
uint32_t ItemCliGetQuantity(uint32_t itemId);
// Crafting formula (ITEM_FORMULAS: none) and its value (0 without one).
uint32_t ItemCliGetFormula(uint32_t itemId);
uint32_t ItemCliGetFormulaValue(uint32_t itemId);
uint32_t ItemCliGetProfession(uint32_t itemId);   // detailed; ITEM_PROFESSION_ANY
uint32_t ItemCliGetItemSlot(uint32_t itemId);
uint32_t ItemCliGetEquipSetMask(uint32_t itemId);
uint32_t ItemCliIsInInventory(uint32_t itemId);
uint32_t ItemCliIsCustomized(uint32_t itemId);   // detailed
// Quantity 1 at most, not customized and ItemData flag 0x80 clear.
uint32_t ItemCliIsPlainSingle(uint32_t itemId);
// The definition (ItemData flag 0x40 clear) or loot definition (flag set) of a detailed item: 1
// and the id, else 0 and 0; never asserts.
uint32_t ItemCliGetItemDef(uint32_t itemId, uint32_t* defId);
uint32_t ItemCliGetLootDef(uint32_t itemId, uint32_t* defId);
uint32_t ItemCliGetEquipSlotMask(uint32_t itemId);   // detailed
uint32_t ItemCliTypeGetEquipSlot(uint32_t type);
// A detailed item of an equipped type that does not lie in the bag at bag slot 6.
uint32_t ItemCliIsEquippable(uint32_t itemId);
// The item's slot in the equipped-items bag that holds it; ITEM_EQUIP_SLOT_NONE when it lies
// elsewhere or in no bag.
uint32_t ItemCliGetEquipSlot(uint32_t itemId);
// Bag slot of its container, ITEM_BAG_SLOTS when none.
uint32_t ItemCliGetBagSlot(uint32_t itemId);
// The inventory the item's bag, or else the bag it provides, belongs to; 0 for none or an item the
// client does not know.
uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId);
// A bag item's bag: its bag slot and occupied slots; ITEM_BAG_SLOTS and 0 when it provides none.
void ItemCliBagItemGetSlot(uint32_t itemId, uint32_t* bagSlot, uint32_t* count);
// Detailed items' modifiers: upgrade type (ITEM_TYPES none), damage type (14), element
// (ITEM_ELEMENTS), tool kind (10), agent value, unlock value, book (ITEM_BOOKS) and its page mask.
uint32_t ItemCliGetUpgradeType(uint32_t itemId);
uint32_t ItemCliGetDamageType(uint32_t itemId);
uint32_t ItemCliGetElement(uint32_t itemId);
uint32_t ItemCliGetToolType(uint32_t itemId);
// Dye colour both ways: out 0 and result ITEM_COLORS for an item without one.
uint32_t ItemCliGetDyeComponents(uint32_t itemId, uint32_t* components);
uint32_t ItemCliGetAgentValue(uint32_t itemId);
uint32_t ItemCliGetUnlockValue(uint32_t itemId);
uint32_t ItemCliGetBookIndex(uint32_t itemId);
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
// The four texts s2c 311 stored for the item's book and a page: 1, or 0 and four nulls.
uint32_t ItemCliGetBookPageTexts(uint32_t itemId, uint32_t page, const char16_t* texts[4]);
// A usable PvP item's index for an item of the PvP flag, else 0.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);
const char16_t* ItemCliGetElementName(uint32_t element);
const char16_t* ItemCliFormatGold(uint32_t amount, uint32_t shortForm);
// Names (coded scratch texts). Flags 3 with quantity 0 read the cached name; quantity 0 is the
// item's own.
const char16_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t quantity);
void ItemCliGetNameAndInfo(uint32_t itemId, uint32_t nameFlags, uint32_t quantity, uint32_t value,
                           const char16_t** name, const char16_t** info);
void ItemCliGetNameInfo(uint32_t itemId, uint32_t nameFlags, uint32_t quantity,
                        const char16_t** name, const char16_t** info);
const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t value);
void ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                           const char16_t** info);
// The words of a code list before its terminator (ITEM_CODE_TERMINATOR); 0 for none.
uint32_t ItemCliCodeCount(const uint32_t* codes);
void ItemCliPvpUnlockGetName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t codeCount,
                             const uint32_t* codes, const char16_t** name, const char16_t** info);
// The attribute requirement of a PvP item (modifier 633): 1 when found.
uint32_t ItemCliPvpItemGetAttribute(uint32_t pvpIndex, uint32_t* attribute, uint32_t* value);
// Whether a component item fits a base item (both detailed).
uint32_t ItemCliCanUpgrade(uint32_t baseItem, uint32_t componentItem);
// The current inventory's gold, storage gold, storage panes and equip set.
uint32_t ItemCliGetGold();
uint32_t ItemCliGetStorageGold();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetCurrentEquipSet();
// An equip set (< ITEM_PLAYER_EQUIP_SETS) of the current inventory: {main, off}, 0 for none; the
// off hand reads 0 under a two-handed main.
void ItemCliGetEquipSet(uint32_t set, uint32_t pair[2]);
// The item in an equip slot (< ITEM_EQUIP_SLOTS) of an inventory (0 when the slot is empty or the
// inventory has no equipped-items bag) and the slot's active state (active may be null); false
// when the item client does not hold that inventory.
bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item,
                            uint32_t* active = nullptr);
uint32_t ItemCliIsCarriedBagSlot(uint32_t bagSlot);
// The bag at a bag slot of the current inventory: its id (-1 and none: 0), occupied slots, size,
// providing item; 0 when there is no bag.
uint32_t ItemCliGetBagId(int32_t bagSlot);
uint32_t ItemCliGetBagItemCount(uint32_t bagSlot);
uint32_t ItemCliGetBagSize(uint32_t bagSlot);
uint32_t ItemCliGetBagItemId(uint32_t bagSlot);
// The bag's item ids in slot order (0 for empty); untouched when there is no bag.
void ItemCliEnumBagItems(uint32_t bagSlot, std::vector<uint32_t>* items);
// The next carried item after `previous` (0: from the start) of a definition; 0 when none.
uint32_t ItemCliFindCarriedItemByDef(uint32_t defId, uint32_t previous);
// The carried bags' items then the equipped ones, at most `maximum`.
void ItemCliEnumCarriedAndEquipped(uint32_t inventoryId, uint32_t maximum, uint32_t* items,
                                   uint32_t* count);
uint32_t ItemCliHasEquipSpec(uint32_t inventoryId);
// Copies a valid spec (ITEM_EQUIP_SPEC_BYTES) and returns 1; else zero-fills and returns 0.
uint32_t ItemCliGetEquipSpec(uint32_t inventoryId, void* spec);

// ---- Commands: each checks its arguments by assertion and sends one message ----
void ItemCliBookAction(uint32_t bookItem);
void ItemCliBookInsertItem(uint32_t bookItem, uint32_t itemId, uint32_t page);
// Bag slot -1 or ITEM_BAG_SLOTS: the server's first free place; a slot without a bag sends nothing.
void ItemCliBookTakePage(uint32_t bookItem, uint32_t page, int32_t bagSlot, uint32_t slot);
void ItemCliDestroyItem(uint32_t itemId);
void ItemCliDyeItem(uint32_t itemId, uint32_t dyeCount, const uint32_t* dyeItems);
void ItemCliUseAsBag(uint32_t bagItem, uint32_t bagSlot);
void ItemCliApplyItem(uint32_t source, uint32_t target);
void ItemCliUseTome(uint32_t itemId, uint32_t value);
void ItemCliUseItem(uint32_t itemId);
// Bag slot -1: the first carried bag with room. 0 and nothing sent when there is no room, no bag
// or the item lies there already (or, splitting, holds fewer than `quantity`).
uint32_t ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot);
uint32_t ItemCliSplitStack(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot);
void ItemCliOpenAuxiliaryBag(uint32_t bagSlot);
void ItemCliSetBagSlotOption(int32_t bagSlot, int32_t value);
void ItemCliApplyItemToInventory(uint32_t inventoryId, uint32_t source, uint32_t target);
// The salvage's answers: client messages 118, 119 (the accepted confirmation), 120 and 121.
void ItemCliSalvageCancel();
void ItemCliSalvageAccept();
void ItemCliSalvageMaterials();
void ItemCliSalvageUpgrade(uint32_t index);
void ItemCliSetStorageGold(uint32_t gold, uint32_t storageGold);
void ItemCliEquipBag(uint32_t bagItem, uint32_t bagSlot, uint32_t slot);
void ItemCliOpenItem(uint32_t itemId);
// Upgrades: begin one of an item in its inventory (c2s 126); apply an upgrade item with a value
// (c2s 125); the window's confirm and cancel.
void ItemCliUpgradeStart(uint32_t itemId, uint32_t inventoryId);
void ItemCliUpgradeSelect(uint32_t value, uint32_t upgradeItem);
void ItemCliUpgradeClose();
void ItemCliUpgradeDone();
// Character creation: asks the server to colour the item in an equip slot (< ITEM_EQUIP_SLOTS)
// with a creation colour (a dye below ITEM_COLORS, 0 none); c2s 130.
void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour);
void ItemCliRequestEquipSpec(uint32_t inventoryId);
void ItemCliPvpItemCreate(uint32_t inventoryId, uint32_t pvpIndex, uint32_t unlockCount,
                          const uint32_t* unlockIds, uint32_t colour, uint32_t equipSlot,
                          uint32_t mode);

// Where the item client's messages go: the game connection unless a test hands in its own.
// Null restores the connection.
using FItemCliSend = void (*)(const void* record, uint32_t bytes);
void ItemCliSetSendProc(FItemCliSend proc);
// Where its UI broadcasts go: FrameMsgBroadcast unless a test hands in its own; null restores it.
using FItemCliBroadcast = void (*)(uint32_t msgId, void* payload);
void ItemCliSetBroadcastProc(FItemCliBroadcast proc);
