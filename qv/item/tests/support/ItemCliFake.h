// qv/item/tests/support/ItemCliFake.h: the item client as the screens' tests script it. Built, it
// stands in until destroyed; each answer is a field. A test that needs more derives and overrides.
#pragma once
#include <map>

#include "qv/item/ItemCliScreens.h"

class CItemCliFake : public ItemCliScreens {
public:
    CItemCliFake() { ItemCliSetScreens(this); }
    virtual ~CItemCliFake() { ItemCliSetScreens(nullptr); }
    CItemCliFake(const CItemCliFake&) = delete;
    CItemCliFake& operator=(const CItemCliFake&) = delete;

    // Only the inventories in `weapons` are held; their first equip slot holds the item.
    bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) override {
        auto found = weapons.find(inventoryId);
        if (found == weapons.end())
            return false;
        *item = slot == 0 ? found->second : 0;
        return true;
    }

    std::map<uint32_t, uint32_t> weapons;   // inventory -> the item in equip slot 0
};
