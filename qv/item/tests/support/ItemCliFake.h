// qv/item/tests/support/ItemCliFake.h: the item client as the screens' tests script it. Built, it
// stands in until destroyed; each answer is a field, each salvage answer and creation colour is
// recorded in `calls`. A test that needs more derives and overrides.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "qv/item/ItemCli.h"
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

    // The held items are those with a quantity; none has a name, flags or a bag.
    uint32_t ItemCliValidate(uint32_t item) override { return quantities.count(item) ? 1 : 0; }
    uint32_t ItemCliGetQuantity(uint32_t item) override {
        auto found = quantities.find(item);
        return found == quantities.end() ? 0 : found->second;
    }
    const char16_t* ItemCliGetName(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    uint32_t ItemCliGetDataFlags(uint32_t) override { return 0; }
    // The bag items in `bagSlots` provide a bag there, holding `bagCounts` items.
    void ItemCliBagItemGetSlot(uint32_t item, uint32_t* bagSlot, uint32_t* count) override {
        auto found = bagSlots.find(item);
        *bagSlot = found == bagSlots.end() ? uint32_t(ITEM_BAG_SLOTS) : found->second;
        auto counted = bagCounts.find(item);
        *count = counted == bagCounts.end() ? 0 : counted->second;
    }
    uint32_t ItemCliGetGold() override { return gold; }
    void ItemCliSalvageMaterials() override { calls.push_back("salvage materials"); }
    void ItemCliSalvageAccept() override { calls.push_back("salvage accept"); }
    void ItemCliSalvageCancel() override { calls.push_back("salvage cancel"); }
    uint32_t ItemCliGetType(uint32_t) override { return 0; }
    uint32_t ItemCliGetFormula(uint32_t) override { return 0; }
    uint32_t ItemCliGetToolType(uint32_t) override { return 0; }
    uint32_t ItemCliGetOwnerInventoryId(uint32_t) override { return 0; }
    void ItemCliUpgradeStart(uint32_t item, uint32_t inventory) override {
        calls.push_back("upgrade " + std::to_string(item) + " " + std::to_string(inventory));
    }
    void ItemCliUpgradeSelect(uint32_t a, uint32_t c) override {
        calls.push_back("upgrade choice " + std::to_string(a) + " " + std::to_string(c));
    }
    // The items in `data` are known; those in `equipSlots` are equipped there.
    const ItemData* ItemCliGetData(uint32_t item) override {
        auto found = data.find(item);
        return found == data.end() ? nullptr : &found->second;
    }
    uint32_t ItemCliGetEquipSlot(uint32_t item) override {
        auto found = equipSlots.find(item);
        return found == equipSlots.end() ? uint32_t(ITEM_EQUIP_SLOT_NONE) : found->second;
    }
    uint32_t ItemCliGetInventoryId() override { return inventoryId; }
    void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour) override {
        calls.push_back("creation colour " + std::to_string(equipSlot) + " " +
                        std::to_string(colour));
    }

    std::map<uint32_t, uint32_t> weapons;   // inventory -> the item in equip slot 0
    std::map<uint32_t, uint32_t> quantities;
    uint32_t gold = 0;
    std::map<uint32_t, ItemData> data;
    std::map<uint32_t, uint32_t> equipSlots;   // item -> equip slot
    std::map<uint32_t, uint32_t> bagSlots;     // bag item -> the bag slot of its bag
    std::map<uint32_t, uint32_t> bagCounts;    // bag item -> items in its bag
    uint32_t inventoryId = 0;
    std::vector<std::string> calls;
};
