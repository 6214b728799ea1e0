// qv/item/ItemCliScreens.h: the item client as the game's screens reach it. One interface: its
// program implementation forwards, the fake of qv/item/tests/support scripts the answers. Main
// event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class ItemCliScreens {
public:
    // The item in an equip slot of an inventory (0 when empty); false when the client does not
    // hold that inventory.
    virtual bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) = 0;

protected:
    ~ItemCliScreens() = default;
};

ItemCliScreens& ItemCliGetScreens();
// Tests install their fake; null puts the program's client back.
void ItemCliSetScreens(ItemCliScreens* screens);
