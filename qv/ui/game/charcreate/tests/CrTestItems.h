// qv/ui/game/charcreate/tests/CrTestItems.h: the equipped-items bag the creation tests script.
#pragma once
#include <cstdint>

#include "qv/item/ItemCli.h"

// The equip slot that holds the item in the scripted bag, as the item client answers.
inline uint32_t CrTestEquipSlotOf(const uint32_t (&equipped)[ITEM_EQUIP_SLOTS], uint32_t item) {
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        if (equipped[slot] == item)
            return slot;
    return ITEM_EQUIP_SLOT_NONE;
}
