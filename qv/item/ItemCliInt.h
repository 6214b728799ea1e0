// qv/item/ItemCliInt.h: the item client's context and records, shared by its units only.
// Ownership: the context owns every item, bag and inventory; records point at each other without
// owning (an item's container and provided bag, a bag's inventory).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qv/const/Const.h"
#include "qv/item/ItemCli.h"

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
    // Coded strings: the server's base name, the composed name for the quantity and for one.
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

// The equipment spec the server sent (s2c 347): up to seven worn slots.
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

// The context of slot 16.
struct ItemClientContext {
    // Bags by table index; freed indexes are reused, the most recently freed first.
    std::vector<std::unique_ptr<ItemClient::CBag>> m_bagArray;
    std::vector<uint32_t> freeBagIndexes;
    // Items by id; ids in between that the server never named stay null.
    std::vector<std::unique_ptr<ItemClient::CItem>> m_itemArray;
    std::map<uint32_t, std::unique_ptr<ItemClient::CInventory>> inventoryTable;
    ItemClient::CInventory* current = nullptr;
};

ItemClientContext& ItemCliCtx();
void ItemCliBroadcast(uint32_t msgId, void* payload);
// Sends a UI broadcast with its declared payload (ItemCli.h), through a test's recorder if set.
using ItemCliUi = FrameBroadcastVia<ItemCliBroadcast>;
void ItemCliSend(const void* record, uint32_t bytes);

// The bag slot a bag of a type takes: carried bags and storage panes the message's, types 3 and 5
// their own, the others none (ITEM_BAG_SLOTS).
uint32_t ItemCliBagSlotOfType(int32_t bagType, uint32_t messageSlot);
// Lookups of what the server names; null when unknown.
ItemClient::CItem* ItemCliFindItem(uint32_t itemId);
ItemClient::CInventory* ItemCliFindInventory(uint32_t inventoryId);
ItemClient::CBag* ItemCliFindBag(const ItemClient::CInventory& inventory, uint32_t bagId);

// Modifier codes: a word's modifier id and argument; the argument of the first word of a
// modifier, else a default.
enum : uint32_t {
    ITEM_MODIFIER_BOOK = 647,   // the book index; ITEM_BOOKS for none
};
inline uint32_t ItemCliCodeModifier(uint32_t code) {
    return (code >> 20) & 0x3FF;
}
uint32_t ItemCliCodeArgument(const std::vector<uint32_t>& codes, uint32_t modifier,
                             uint32_t defaultValue);

// The item's names and description from its base name, quantity, price and codes (coded strings).
void ItemCliComposeNames(ItemClient::CItem& item);

// The timers, the market lists and the file table, as the item's life calls them.
// Cancels the item's timer (its assigned flag cleared, its world view told state 0).
void ItemCliAssignCancel(ItemClient::CItem& item);
// The running timer's state the item's world view shows.
uint32_t ItemCliAssignGetState(const ItemClient::CItem& item);
// Takes a replaced item out of every market list.
void ItemCliMarketRemove(uint32_t itemId);
// Requests archive files on behalf of an item; its composite model's files.
void ItemCliRequestFiles(const ItemClient::CItem& item, const uint32_t* fileIds, uint32_t count);
void ItemCliRequestCompositeFiles(const ItemClient::CItem& item);
// The reset's share: the file table and the market lists are emptied.
void ItemCliResetFilesAndMarket();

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
