// The item type table as the start-up leaves it: each type's equip slot, name text and the
// upgrade types that fit it.
#include <gtest/gtest.h>

#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliInt.h"

namespace {

TEST(ItemCliType, TypesKeepTheirSlotNameAndUpgradeFlags) {
    // The upgrade types tested through the flags, by flag bit.
    constexpr uint32_t UPGRADES_BY_BIT[] = {40, 0, 41, 38, 39, 37};
    struct Case {
        uint32_t type, slot, text, flags;
    };
    for (const Case& c :
         {Case{3, ITEM_EQUIP_SLOT_NONE, TEXTSTRS, 0}, Case{14, ITEM_EQUIP_SLOT_NONE, TEXTSTRS, 0},
          Case{23, ITEM_EQUIP_SLOT_NONE, TEXTSTRS, 0}, Case{22, 0, 37314, 0x365},
          Case{24, 1, 37316, 0x351}, Case{44, 7, 89031, 0x2}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ItemCliTypeGetEquipSlot(c.type), c.slot);
        EXPECT_EQ(ItemTypeGetNameTextId(c.type), c.text);
        for (uint32_t bit = 0; bit < 6; ++bit)
            EXPECT_EQ(ItemTypeAcceptsUpgrade(UPGRADES_BY_BIT[bit], c.type),
                      (c.flags >> bit & 1) != 0 || UPGRADES_BY_BIT[bit] == c.type)
                << UPGRADES_BY_BIT[bit];
    }
    EXPECT_EQ(TEXTSTRS, 100298u);
}

}   // namespace
