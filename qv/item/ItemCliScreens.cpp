// The program's implementation of what the screens reach: each call forwards.
#include "qv/item/ItemCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliInt.h"

namespace {

// Hands each screen call to the global item client function of the same name and keeps no state of
// its own. Where an item or inventory may be gone, some methods check first and give a fixed
// answer instead. The leading :: matters: without it the name would find the member itself and
// hide the global function. Callers reach the single instance through ItemCliGetScreens, unless
// ItemCliSetScreens has put another implementation in the slot.
class CItemCliProgram final : public ItemCliScreens {
public:
    bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) override {
        // The fourth argument would receive the slot's display flag; it is not wanted here, and
        // ItemCliGetEquippedShown is the call that asks for it.
        return ::ItemCliGetEquippedItem(inventoryId, slot, item, nullptr);
    }
    uint32_t ItemCliValidate(uint32_t item) override { return ::ItemCliValidate(item); }
    uint32_t ItemCliGetQuantity(uint32_t item) override { return ::ItemCliGetQuantity(item); }
    // The windows name what a broadcast or a drag carries, which may be gone by now.
    const char16_t* ItemCliGetName(uint32_t item, uint32_t nameFlags, uint32_t quantity) override {
        return ::ItemCliValidate(item) ? ::ItemCliGetName(item, nameFlags, quantity) : nullptr;
    }
    uint32_t ItemCliGetDataFlags(uint32_t item) override {
        const ItemData* data = ::ItemCliGetData(item);
        return data ? data->flags : 0;
    }
    // Both outputs are written before the item is checked, so an unknown item still leaves defined
    // values; neither pointer may be null.
    void ItemCliBagItemGetSlot(uint32_t item, uint32_t* bagSlot, uint32_t* count) override {
        *bagSlot = ITEM_BAG_SLOTS;
        *count = 0;
        if (::ItemCliValidate(item))
            ::ItemCliBagItemGetSlot(item, bagSlot, count);
    }
    // Gold is read only while the client has an inventory, so 0 means either no inventory or no
    // gold.
    uint32_t ItemCliGetGold() override { return ::ItemCliHasInventory() ? ::ItemCliGetGold() : 0; }
    void ItemCliSalvageMaterials() override { ::ItemCliSalvageMaterials(); }
    void ItemCliSalvageAccept() override { ::ItemCliSalvageAccept(); }
    void ItemCliSalvageCancel() override { ::ItemCliSalvageCancel(); }
    uint32_t ItemCliGetType(uint32_t item) override {
        const ItemData* data = ::ItemCliGetData(item);
        // 0 is also the index of a real row in the item type table, so a caller that must tell an
        // unknown item apart has to validate it first.
        return data ? data->type : 0;
    }
    uint32_t ItemCliGetFormula(uint32_t item) override {
        return ::ItemCliValidate(item) ? ::ItemCliGetFormula(item) : uint32_t(ITEM_FORMULAS);
    }
    uint32_t ItemCliGetToolType(uint32_t item) override {
        // An item that is held but lacks its high detail gets the same ITEM_TOOLS answer as an
        // unknown one.
        const ItemClient::CItem* known = ItemCliFindItem(item);
        return known && known->IsDetailHigh() ? ::ItemCliGetToolType(item) : uint32_t(ITEM_TOOLS);
    }
    uint32_t ItemCliGetOwnerInventoryId(uint32_t item) override {
        return ::ItemCliGetOwnerInventoryId(item);
    }
    void ItemCliUpgradeStart(uint32_t item, uint32_t inventory) override {
        ::ItemCliUpgradeStart(item, inventory);
    }
    void ItemCliUpgradeSelect(uint32_t a, uint32_t c) override { ::ItemCliUpgradeSelect(a, c); }
    const ItemData* ItemCliGetData(uint32_t item) override { return ::ItemCliGetData(item); }
    uint32_t ItemCliGetEquipSlot(uint32_t item) override { return ::ItemCliGetEquipSlot(item); }
    uint32_t ItemCliIsEquippable(uint32_t item) override { return ::ItemCliIsEquippable(item); }
    uint32_t ItemCliGetEquippedShown(uint32_t inventoryId, uint32_t slot) override {
        uint32_t item = 0, active = 0;
        // The result is 1 only if the lookup succeeds and the display flag is nonzero; the item id
        // is fetched and dropped.
        return ::ItemCliGetEquippedItem(inventoryId, slot, &item, &active) && active;
    }
    uint32_t ItemCliGetInventoryId() override { return ::ItemCliGetInventoryId(); }
    void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour) override {
        ::ItemCliSetCreationColor(equipSlot, colour);
    }
    // The bag slot is cast to a signed value on the way, so 0xFFFFFFFF becomes -1.
    void ItemCliMoveItem(uint32_t item, uint32_t bagSlot, uint32_t slot) override {
        ::ItemCliMoveItem(item, int32_t(bagSlot), slot);
    }
    void ItemCliSplitStack(uint32_t item, uint32_t quantity, uint32_t bagSlot,
                           uint32_t slot) override {
        ::ItemCliSplitStack(item, quantity, int32_t(bagSlot), slot);
    }
    void ItemCliEquipBag(uint32_t bagItem, uint32_t bagSlot, uint32_t slot) override {
        ::ItemCliEquipBag(bagItem, bagSlot, slot);
    }
    uint32_t ItemCliGetBagId(uint32_t bagSlot) override {
        return ::ItemCliGetBagId(int32_t(bagSlot));
    }
    void ItemCliGetNameAndInfo(uint32_t item, uint32_t nameFlags, uint32_t quantity, uint32_t level,
                               const char16_t** name, const char16_t** info) override {
        *name = *info = nullptr;
        if (::ItemCliValidate(item))
            ::ItemCliGetNameAndInfo(item, nameFlags, quantity, level, name, info);
    }
    // Unlike ItemCliGetNameAndInfo, this neither checks the index nor clears the outputs
    // beforehand.
    void ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                               const char16_t** info) override {
        ::ItemCliPvpItemGetName(pvpIndex, nameFlags, name, info);
    }
    const char16_t* ItemCliGetElementName(uint32_t element) override {
        return ::ItemCliGetElementName(element);
    }
};

CItemCliProgram s_itemCliProgram;
// Defined after the program object because it is initialised with a reference to it.
TInterfaceSlot<ItemCliScreens> s_itemCliScreens{s_itemCliProgram};

}   // namespace

ItemCliScreens& ItemCliGetScreens() {
    return s_itemCliScreens.Get();
}

// The slot does not own the object, so a fake must outlive its installation: pass null before
// destroying it.
void ItemCliSetScreens(ItemCliScreens* screens) {
    s_itemCliScreens.Set(screens);
}
