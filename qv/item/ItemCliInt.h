// qv/item/ItemCliInt.h: the item client's context and records, shared by its units only.
// Ownership: the context owns every item, bag and inventory; records point at each other without
// owning (an item's container and provided bag, a bag's inventory).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliName.h"

namespace ItemClient {

struct CBag;
struct CInventory;

enum : uint32_t {
    ITEM_FLAG_INTERNAL_ASSIGNED = 1,
    ITEM_FLAG_INTERNAL_DETAILS = 2,
    ITEM_FLAG_INTERNAL_INVENTORY = 4,   // the item lies in a bag of an inventory
};

struct CItem {
    uint32_t itemId = 0;
    uint32_t agentId = 0;        // the agent that shows it on the ground, 0 none
    CBag* bag = nullptr;         // the bag this item provides
    CBag* container = nullptr;   // the bag that holds it
    // Modifier codes with their terminator (ITEM_CODE_TERMINATOR); empty before the details.
    std::vector<uint32_t> codes;
    std::u16string customizedFor;   // empty: customized for nobody
    ItemData data = {};
    uint32_t defId = 0;   // a loot definition when data.flags has 0x40
    std::u16string description;
    // Coded strings without their final word (empty: none): the server's base name, the composed
    // name for the quantity and for one.
    std::u16string baseName;
    std::u16string name;
    std::u16string singularName;
    uint32_t internalFlags = 0;
    uint32_t price = 0;
    uint16_t formula = ITEM_FORMULAS;
    uint8_t formulaValue = 0;
    uint16_t quantity = 1;
    uint8_t equipSetMask = 0;
    uint8_t profession = ITEM_PROFESSION_ANY;
    uint8_t slot = 0;

    bool IsInInventory() const { return internalFlags & ITEM_FLAG_INTERNAL_INVENTORY; }
    bool IsAssigned() const { return internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED; }
    bool IsDetailHigh() const { return internalFlags & ITEM_FLAG_INTERNAL_DETAILS; }
    CBag* GetBag() const { return bag; }
};

struct CBag {
    int32_t bagType = 0;
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    uint32_t bagId = 0;
    CItem* bagItem = nullptr;
    uint32_t itemCount = 0;
    CInventory* inventory = nullptr;
    std::vector<CItem*> items;   // one per slot, null when empty

    CItem* GetItem(uint32_t slot) const { return slot < items.size() ? items[slot] : nullptr; }
};

// The equipment spec the server sent (s2c 347): up to seven worn slots. Its words before `valid`
// are the 200 bytes ItemCliGetEquipSpec copies out.
struct CEquipSpec {
    struct Entry {
        uint32_t equipSlot;
        uint32_t pvpItem;
        uint32_t upgradeCount;   // 0-3: how many of upgrades are meaningful
        uint32_t upgrades[3];
        uint32_t colour;
    };
    uint32_t count = 0;
    Entry entries[7] = {};
    uint32_t valid = 0;
};
static_assert(offsetof(CEquipSpec, count) == 0 &&
              offsetof(CEquipSpec, valid) == ITEM_EQUIP_SPEC_BYTES);

struct CInventory {
    uint32_t inventoryId = 0;
    CBag* m_bag[ITEM_BAG_SLOTS] = {};
    CBag* m_bagEquip = nullptr;
    CItem* heldBundle = nullptr;
    uint32_t storageBagCount = 0;
    CItem* equipSets[ITEM_PLAYER_EQUIP_SETS][2] = {};   // {main hand, off hand}
    uint32_t currentSet = 0;
    std::unique_ptr<CEquipSpec> m_equipSpec;   // made on the first request (c2s 131)
    uint32_t notPlayer = 0;
    int32_t gold = 0;
    int32_t storageGold = 0;
};

}   // namespace ItemClient

struct ItemCliTables;
struct ItemCliTablesDelete {
    void operator()(ItemCliTables* tables) const;
};

// The context of slot 16.
struct ItemClientContext {
    // Bags by table index; freed indexes are reused, the most recently freed first.
    std::vector<std::unique_ptr<ItemClient::CBag>> m_bagArray;
    std::vector<uint32_t> freeBagIndexes;
    // Items by id; ids in between that the server never named stay null.
    std::vector<std::unique_ptr<ItemClient::CItem>> m_itemArray;
    std::map<uint32_t, std::unique_ptr<ItemClient::CInventory>> inventoryTable;
    ItemClient::CInventory* current = nullptr;
    CItemName itemName;
    // Timers, market lists, the file table and the book texts (ItemCliTimer.cpp).
    std::unique_ptr<ItemCliTables, ItemCliTablesDelete> tables;
};

ItemClientContext& ItemCliCtx();
void ItemCliBroadcast(uint32_t msgId, void* payload);
// Sends a UI broadcast with its declared payload (ItemCli.h), through a test's recorder if set.
using ItemCliUi = FrameBroadcastVia<ItemCliBroadcast>;
void ItemCliSend(const void* record, uint32_t bytes);

// Name composition (ItemCliName.cpp) with the context's composer.
void ComposeItemName(const ItemNameRequest& request, TextBuffer* name, TextBuffer* singular,
                     TextBuffer* info);
// The cached names of a detailed item: name, singularName and description from its base name,
// quantity, type, flags, unit value, price and codes. A base name that is not a valid coded
// string leaves them empty (logged).
void ItemCliComposeNames(ItemClient::CItem& item);

// The last word of ITEM_UI_MSG_EQUIPPED for an equipped item: a held bundle takes both hands, a
// two-handed main weapon the off hand.
uint32_t ItemCliActiveState(const ItemClient::CInventory& inventory, const ItemClient::CItem& item,
                            uint32_t slot);
// The bag slot a bag of a type takes: carried bags and storage panes the message's, types 3 and 5
// their own, the others none (ITEM_BAG_SLOTS).
uint32_t ItemCliBagSlotOfType(int32_t bagType, uint32_t messageSlot);
// Lookups of what the server names; null when unknown.
ItemClient::CItem* ItemCliFindItem(uint32_t itemId);
ItemClient::CInventory* ItemCliFindInventory(uint32_t inventoryId);
ItemClient::CBag* ItemCliFindBag(const ItemClient::CInventory& inventory, uint32_t bagId);

// The modifier the item's messages and getters both read: the book index (ITEM_BOOKS for none).
enum : uint32_t {
    ITEM_MODIFIER_BOOK = 647,
};

// A received native record: every integer field in a u32 slot.
class CItemRecord {
public:
    explicit CItemRecord(const void* record) : m_bytes(static_cast<const uint8_t*>(record)) {}
    uint32_t U32(uint32_t index) const {
        uint32_t value;
        memcpy(&value, m_bytes + 4 * index, sizeof value);
        return value;
    }
    uint32_t U16(uint32_t index) const { return U32(index) & 0xFFFF; }
    uint32_t U8(uint32_t index) const { return U32(index) & 0xFF; }

private:
    const uint8_t* m_bytes;
};

// The item a server message names; null (logged with the operation's name) when unknown.
ItemClient::CItem* ItemCliCheckItem(uint32_t itemId, const char* operation);

// The running timer's state the item's world view shows (0 without a timer; ItemCliTimer.cpp).
uint32_t ItemCliAssignGetState(const ItemClient::CItem& item);
// Asks the downloader for the files of an item's composite model.
void ItemCliRequestCompositeFiles(const ItemClient::CItem& item);

// The operations behind the messages. Each asserts its own preconditions; the message stubs
// check what the server sent before they call one. ItemCliItemSet creates or updates an item
// (s2c 349) or replaces it with a new record of the id (s2c 350), which keeps the old one's place
// in its bag.
void ItemCliItemSet(uint32_t itemId, const ItemData& data, uint32_t formulaPlusOne,
                    uint32_t formulaValue, bool replace);
void ItemCliItemDelete(uint32_t itemId);
// Sets an item's details (s2c 351-353): the codes come without their terminator.
void ItemCliItemSetDetails(ItemClient::CItem& item, uint32_t defId, uint32_t quantity,
                           const std::u16string& baseName, const uint32_t* codes,
                           uint32_t codeCount);
// The item's view refreshed, the windows told (0x10000104), the composites that wear it too.
void ItemCliItemChanged(const ItemClient::CItem& item);
void ItemCliInventoryDestroy(uint32_t inventoryId);
void ItemCliInventoryCreate(uint32_t inventoryId, uint32_t other);
void ItemCliBagCreate(ItemClient::CInventory& inventory, int32_t bagType, uint32_t bagSlot,
                      uint32_t bagId, uint32_t size, ItemClient::CItem* bagItem);
void ItemCliPutItem(ItemClient::CItem& item, ItemClient::CBag& bag, uint32_t slot);
// Takes the item out of its container and out of the equip sets it belongs to.
void ItemCliTakeItemOut(ItemClient::CItem& item);
void ItemCliUseAsBag(ItemClient::CInventory& inventory, ItemClient::CItem& item, uint32_t bagSlot,
                     uint32_t bagId, uint32_t size);
void ItemCliRemoveBag(ItemClient::CBag& bag);
void ItemCliBagIntoBag(ItemClient::CItem& item, ItemClient::CBag& target, uint32_t slot);
void ItemCliSwapBags(ItemClient::CInventory& inventory, uint32_t slot1, uint32_t slot2);
void ItemCliCompactBag(ItemClient::CBag& bag);
void ItemCliResizeBag(ItemClient::CBag& bag, uint32_t size);
void ItemCliMoveItem(ItemClient::CItem& item, ItemClient::CBag& bag, uint32_t slot);
void ItemCliExchangeItems(ItemClient::CItem& item1, ItemClient::CItem& item2);
void ItemCliSetHeldBundle(ItemClient::CInventory& inventory, ItemClient::CItem* item);
void ItemCliAddGold(ItemClient::CInventory& inventory, int32_t amount);
void ItemCliAddStorageGold(ItemClient::CInventory& inventory, int32_t amount);
void ItemCliSetCurrentEquipSet(ItemClient::CInventory& inventory, uint32_t set);
void ItemCliSetEquipSet(ItemClient::CInventory& inventory, uint32_t set, ItemClient::CItem* main,
                        ItemClient::CItem* off);
// Registers the factory of the items lying in the world (agent definition 4).
void ItemCliRegisterAgents();

// ---- Item modifier codes ----
// A word's modifier id, its argument and the field from bit 8.
constexpr uint32_t ItemCodeModifier(uint32_t word) {
    return (word >> 20) & 0x3FF;
}
constexpr uint32_t ItemCodeArg(uint32_t word) {
    return word & 0x3FFFF;
}
constexpr uint32_t ItemCodeField(uint32_t word) {
    return (word >> 8) & 0x3FF;
}
// The argument, or the field from bit 8, of an item's first code with the modifier; the default
// when it has none.
uint32_t ItemCliCodeGetArg(const ItemClient::CItem& item, uint32_t modifier, uint32_t otherwise);
uint32_t ItemCliCodeGetField(const ItemClient::CItem& item, uint32_t modifier, uint32_t otherwise);

// ---- Item types ----
// An item type's equip slot (ITEM_EQUIP_SLOT_NONE for none or a type past the table), the mask
// of it (0 for none), its name text (TEXTSTRS for none) and whether an upgrade of type u fits it.
uint32_t ItemTypeGetEquipSlot(uint32_t type);
uint32_t ItemTypeGetEquipSlotMask(uint32_t type);
uint32_t ItemTypeGetNameTextId(uint32_t type);
bool ItemTypeAcceptsUpgrade(uint32_t upgradeType, uint32_t type);
bool ItemUpgradeFitsItem(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags,
                         bool strict);
// Gold as text: platinum and the rest, short or long.
const char16_t* ItemTextFormatGold(uint32_t amount, uint32_t shortForm);

// ---- Names ----
// What a composition reads: the base name (coded), quantity, type, the caller's value and name
// flags, ItemData flags, unit value, price and the codes (terminator included).
struct ItemCliComposeInput {
    const char16_t* baseName;
    uint32_t quantity;
    uint32_t type;
    uint32_t value;
    uint32_t nameFlags;
    uint32_t dataFlags;
    uint32_t unitValue;
    uint32_t price;
    const uint32_t* codes;
    uint32_t codeCount;
};
// Composes a name and info text with the context's composer (coded scratch texts, null when
// empty or when the item has no valid base name); either out may be null (ItemCliName.cpp).
void ItemCliCompose(const ItemCliComposeInput& input, const char16_t** name, const char16_t** info);

// ---- Timers, market, files, books (ItemCliTimer.cpp) ----
// s2c 308 and 344, and what cancels an item's assignment before it is re-created or deleted.
void ItemCliAssignStart(uint32_t itemId, uint32_t state, uint32_t durationMs);
void ItemCliAssignCancel(uint32_t itemId);
// s2c 350 and 353 take the replaced id out of every market list.
void ItemCliMarketRemove(uint32_t itemId);
// s2c 314, a top-bit file id, a book's files: asks the file table for files on an item's behalf.
void ItemCliRequestFiles(uint32_t itemId, uint32_t count, const uint32_t* fileIds);
// The reset's part: the timers, the file table and the market lists go; the book texts stay.
// Makes the tables of a new context.
void ItemCliTablesReset(ItemClientContext& ctx);
// The handlers of s2c 308, 311, 314, 342, 343 and 344.
int ItemOnAssignStart(const void* record, void*);
int ItemOnBookTexts(const void* record, void*);
int ItemOnFile(const void* record, void*);
int ItemOnMarketEntry(const void* record, void*);
int ItemOnMarketCommit(const void* record, void*);
int ItemOnAssignEnd(const void* record, void*);
