// The item type table the getters, the upgrade test and the name composer share: per type its equip
// slot, its name text and the upgrade flags that say which upgrades fit it; and gold as text.
#include <iterator>

#include "base/rtl/Assert.h"
#include "engine/text/Text.h"
#include "qv/item/ItemCliInt.h"

namespace {

struct CItemType {
    uint8_t equipSlot;
    uint32_t nameTextId;
    uint32_t upgradeFlags;
};

constexpr uint32_t NO_NAME = TEXTSTRS;
constexpr uint8_t NO_SLOT = ITEM_EQUIP_SLOT_NONE;

// Indexed by ItemData type.
constexpr CItemType s_itemTypes[ITEM_TYPES] = {
    {2, 37284, 0},          {0, NO_NAME, 1024},     {0, 37285, 489},        {NO_SLOT, NO_NAME, 0},
    {5, 37287, 386},        {0, 37288, 489},        {0, NO_NAME, 1024},     {2, 37289, 386},
    {NO_SLOT, 37290, 0},    {NO_SLOT, 37291, 0},    {NO_SLOT, 37292, 0},    {NO_SLOT, 37293, 0},
    {1, 37294, 849},        {6, 37295, 386},        {NO_SLOT, NO_NAME, 0},  {0, 37297, 489},
    {4, 37308, 386},        {NO_SLOT, 37309, 0},    {NO_SLOT, 37310, 0},    {3, 37311, 386},
    {NO_SLOT, 37312, 0},    {NO_SLOT, 37313, 0},    {0, 37314, 869},        {NO_SLOT, NO_NAME, 0},
    {1, 37316, 849},        {2, NO_NAME, 1024},     {0, 37317, 485},        {0, 37318, 489},
    {0, 37319, 1024},       {NO_SLOT, 37320, 0},    {NO_SLOT, 37322, 0},    {NO_SLOT, 37379, 0},
    {0, 37380, 489},        {NO_SLOT, NO_NAME, 0},  {NO_SLOT, 37381, 0},    {0, 37382, 489},
    {0, 37383, 489},        {NO_SLOT, 37395, 1024}, {NO_SLOT, 37384, 1024}, {NO_SLOT, 37403, 1024},
    {NO_SLOT, 37397, 1024}, {NO_SLOT, 56061, 1024}, {0, 57908, 1024},       {NO_SLOT, 69414, 0},
    {7, 89031, 2},          {8, 89032, 2},
};
static_assert(std::size(s_itemTypes) == ITEM_TYPES);

// Gold texts: the rest alone, platinum alone, both long and both short.
constexpr uint32_t TEXT_GOLD = 2498;
constexpr uint32_t TEXT_PLATINUM = 2499;
constexpr uint32_t TEXT_PLATINUM_GOLD_SHORT = 2500;
constexpr uint32_t TEXT_PLATINUM_GOLD = 2501;

}   // namespace

uint32_t ItemTypeGetEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypes[type].equipSlot : uint32_t(ITEM_EQUIP_SLOT_NONE);
}

uint32_t ItemTypeGetEquipSlotMask(uint32_t type) {
    const uint32_t slot = ItemTypeGetEquipSlot(type);
    return slot == ITEM_EQUIP_SLOT_NONE ? 0 : 1u << slot;
}

uint32_t ItemTypeGetNameTextId(uint32_t type) {
    ASSERT(type < ITEM_TYPES);   // callers pass an item's own type
    return s_itemTypes[type].nameTextId;
}

// An upgrade of its own type always fits; the others by the type's upgrade flags.
bool ItemTypeAcceptsUpgrade(uint32_t upgradeType, uint32_t type) {
    if (upgradeType == type)
        return true;
    if (type >= ITEM_TYPES)
        return false;
    const uint32_t flags = s_itemTypes[type].upgradeFlags;
    switch (upgradeType) {
        case 0:
            return flags & 0x2;
        case 37:
            return flags & 0x20;
        case 38:
            return flags & 0x8;
        case 39:
            return flags & 0x10;
        case 40:
            return flags & 0x1;
        case 41:
            return flags & 0x4;
        default:
            return false;
    }
}

// A component is of exactly one of three kinds by its flags; each kind has its own bit of the
// base type's upgrade flags and its own ways to be refused.
bool ItemUpgradeFitsItem(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags,
                         bool strict) {
    const uint32_t kind = componentFlags & (0x4000000 | 0x10000 | 0x100000);
    const uint32_t typeFlags = baseType < ITEM_TYPES ? s_itemTypes[baseType].upgradeFlags : 0;
    switch (kind) {
        case 0x4000000:
            return (baseFlags & 0x8000000) && (typeFlags & (1u << 6));
        case 0x10000:
            if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
                return false;
            return typeFlags & (1u << 7);
        case 0x100000:
            if ((strict && (typeFlags & 0x200) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
                return false;
            return typeFlags & (1u << 8);
        default:
            return false;
    }
}

const char16_t* ItemTextFormatGold(uint32_t amount, uint32_t shortForm) {
    const uint32_t platinum = amount / 1000;
    const uint32_t rest = amount % 1000;
    if (!platinum)
        return TextEncodeParams(TEXT_GOLD, TEXT_PARAM_NUM_FIRST, rest, 0u);
    if (!rest)
        return TextEncodeParams(TEXT_PLATINUM, TEXT_PARAM_NUM_FIRST, platinum, 0u);
    return TextEncodeParams(shortForm ? TEXT_PLATINUM_GOLD_SHORT : TEXT_PLATINUM_GOLD,
                            TEXT_PARAM_NUM_FIRST, platinum, TEXT_PARAM_NUM_FIRST + 1, rest, 0u);
}
