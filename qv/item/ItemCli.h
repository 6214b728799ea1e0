// qv/item/ItemCli.h: the item client as the other modules call it: its start-up, its reset and the
// file requests it makes once a map is loaded. Main event context thread, except
// ItemCliRegisterProps. A stand-in for now (ItemCliStub.cpp).
#pragma once
#include <cstdint>

// Registers the create and destroy procedures of the item client's property slot
// (PROP_SLOT_ITEM). Entry thread, before the entry point: the property-slot procedures must be in
// place before the first property context exists.
void ItemCliRegisterProps();
// The mission client's leave sequence resets the item context.
void ItemCliResetContext();
// The map has loaded: the item client may request its files.
void ItemCliEnableFileRequests();
// The whole stack quantity of an item, 0 for an item the client does not know.
uint32_t ItemCliGetQuantity(uint32_t itemId);
// Whether the item client knows the item; its composed name (coded, null when unknown).
uint32_t ItemCliValidate(uint32_t itemId);
const char16_t* ItemCliGetName(uint32_t itemId);
// An item's definition: flags (4 composite of component files, 0x100 not to be dropped) and file.
struct ItemCliData {
    uint32_t flags;
    uint32_t fileId;
    uint32_t type;   // 6 bundle, 20 an amount of gold, 43 book...
};
// Null for an item the client does not know.
const ItemCliData* ItemCliGetData(uint32_t itemId);
// Gold on hand.
uint32_t ItemCliGetGold();
// A bag item's slot in its inventory (0 none), and how many items its bag holds.
uint32_t ItemCliBagItemGetSlot(uint32_t itemId);
uint32_t ItemCliGetBagItemCount(uint32_t itemId);
// The salvage's answers: client messages 120, 119 and 118.
void ItemCliSalvageMaterials();
void ItemCliSalvageAccept();
void ItemCliSalvageCancel();
// An item's crafting formula (1498: none), its tool kind, and the inventory that owns it.
uint32_t ItemCliGetFormula(uint32_t itemId);
uint32_t ItemCliGetToolType(uint32_t itemId);
uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId);
// Upgrades: begin one of an item in its inventory; choose the upgrade.
void ItemCliUpgradeStart(uint32_t itemId, uint32_t inventoryId);
void ItemCliUpgradeSelect(uint32_t a, uint32_t c);
// The item in an equip slot of an inventory (0 when the slot is empty); false when the item
// client does not hold that inventory.
bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item);
