// qv/item/ItemCliScreens.h: the item client as the game's screens reach it. One interface: its
// program implementation forwards, the fake of qv/item/tests/support scripts the answers. Main
// event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

struct ItemData;

class ItemCliScreens {
public:
    // The item in an equip slot of an inventory (0 when empty); false when the client does not
    // hold that inventory.
    virtual bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) = 0;
    // An item the client holds (0 when not), its stack, its name (coded, or null; name flags 3
    // and quantity 0 read the cached one), its definition's flags (0 when unknown), and for a bag
    // item the bag slot of its bag (ITEM_BAG_SLOTS for none) and the items in it.
    virtual uint32_t ItemCliValidate(uint32_t item) = 0;
    virtual uint32_t ItemCliGetQuantity(uint32_t item) = 0;
    virtual const char16_t* ItemCliGetName(uint32_t item, uint32_t nameFlags,
                                           uint32_t quantity) = 0;
    virtual uint32_t ItemCliGetDataFlags(uint32_t item) = 0;
    virtual void ItemCliBagItemGetSlot(uint32_t item, uint32_t* bagSlot, uint32_t* count) = 0;
    virtual uint32_t ItemCliGetGold() = 0;
    // The salvage prompt's answers.
    virtual void ItemCliSalvageMaterials() = 0;
    virtual void ItemCliSalvageAccept() = 0;
    virtual void ItemCliSalvageCancel() = 0;
    // An item's type (0 when unknown), crafting formula, tool kind and the inventory that holds
    // it; the upgrade of an item from an inventory begun, its two choices made.
    virtual uint32_t ItemCliGetType(uint32_t item) = 0;
    virtual uint32_t ItemCliGetFormula(uint32_t item) = 0;
    virtual uint32_t ItemCliGetToolType(uint32_t item) = 0;
    virtual uint32_t ItemCliGetOwnerInventoryId(uint32_t item) = 0;
    virtual void ItemCliUpgradeStart(uint32_t item, uint32_t inventory) = 0;
    virtual void ItemCliUpgradeSelect(uint32_t a, uint32_t c) = 0;
    // Character creation: an item's definition (null when unknown), its equip slot
    // (ITEM_EQUIP_SLOT_NONE when not equipped), the current inventory (0 when none), and the
    // request to colour the item in an equip slot with a creation colour.
    virtual const ItemData* ItemCliGetData(uint32_t item) = 0;
    virtual uint32_t ItemCliGetEquipSlot(uint32_t item) = 0;
    virtual uint32_t ItemCliIsEquippable(uint32_t item) = 0;
    // Whether an equip slot of an inventory shows its item (the display flag the server keeps).
    virtual uint32_t ItemCliGetEquippedShown(uint32_t inventoryId, uint32_t slot) = 0;
    virtual uint32_t ItemCliGetInventoryId() = 0;
    virtual void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour) = 0;
    // The item windows' moves: an item, or part of its stack, into a bag's slot (by bag slot),
    // a bag item put in use at a bag slot, and the id of the bag at a bag slot (0 when none).
    virtual void ItemCliMoveItem(uint32_t item, uint32_t bagSlot, uint32_t slot) = 0;
    virtual void ItemCliSplitStack(uint32_t item, uint32_t quantity, uint32_t bagSlot,
                                   uint32_t slot) = 0;
    virtual void ItemCliEquipBag(uint32_t bagItem, uint32_t bagSlot, uint32_t slot) = 0;
    virtual uint32_t ItemCliGetBagId(uint32_t bagSlot) = 0;
    // The tooltips' texts (coded scratch texts): an item's composed name and information (both
    // null for an item the client does not hold), a PvP item's, and an element's name.
    virtual void ItemCliGetNameAndInfo(uint32_t item, uint32_t nameFlags, uint32_t quantity,
                                       uint32_t level, const char16_t** name,
                                       const char16_t** info) = 0;
    virtual void ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                                       const char16_t** info) = 0;
    virtual const char16_t* ItemCliGetElementName(uint32_t element) = 0;

protected:
    ~ItemCliScreens() = default;
};

ItemCliScreens& ItemCliGetScreens();
// Tests install their fake; null puts the program's client back.
void ItemCliSetScreens(ItemCliScreens* screens);
