// qv/item/tests/support/ItemCliFake.h: the item client as the screens' tests script it. Built, it
// stands in until destroyed; each answer is a field, each salvage answer and creation colour is
// recorded in `calls`. A test that needs more derives and overrides.
#pragma once
#include <initializer_list>
#include <map>
#include <set>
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

    // The held items are those with a quantity; names come from `names`; none has flags or a bag.
    uint32_t ItemCliValidate(uint32_t item) override { return quantities.count(item) ? 1 : 0; }
    uint32_t ItemCliGetQuantity(uint32_t item) override {
        auto found = quantities.find(item);
        return found == quantities.end() ? 0 : found->second;
    }
    const char16_t* ItemCliGetName(uint32_t item, uint32_t, uint32_t) override {
        return Text(names, item);
    }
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
    uint32_t ItemCliGetOwnerInventoryId(uint32_t item) override {
        auto found = owners.find(item);
        return found == owners.end() ? 0 : found->second;
    }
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
    // An item with an equip slot can be worn.
    uint32_t ItemCliIsEquippable(uint32_t item) override { return equipSlots.count(item); }
    // Every slot shows its item unless listed in `hiddenSlots`.
    uint32_t ItemCliGetEquippedShown(uint32_t, uint32_t slot) override {
        return hiddenSlots.count(slot) ? 0 : 1;
    }
    uint32_t ItemCliGetInventoryId() override { return inventoryId; }
    void ItemCliSetCreationColor(uint32_t equipSlot, uint32_t colour) override {
        calls.push_back("creation colour " + std::to_string(equipSlot) + " " +
                        std::to_string(colour));
    }

    // The moves as their messages go out: "move item bag slot", "split item quantity bag slot",
    // "equip bag item bag slot"; a bag slot's bag is 100 + the slot.
    void ItemCliMoveItem(uint32_t item, uint32_t bagSlot, uint32_t slot) override {
        calls.push_back("move " + Words({item, bagSlot, slot}));
    }
    void ItemCliSplitStack(uint32_t item, uint32_t quantity, uint32_t bagSlot,
                           uint32_t slot) override {
        calls.push_back("split " + Words({item, quantity, bagSlot, slot}));
    }
    void ItemCliEquipBag(uint32_t bagItem, uint32_t bagSlot, uint32_t slot) override {
        calls.push_back("equip bag " + Words({bagItem, bagSlot, slot}));
    }
    uint32_t ItemCliGetBagId(uint32_t bagSlot) override { return 100 + bagSlot; }

    // Names and information from `names` and `infos` (null when missing); each request is kept in
    // `nameRequests` ("item 5 flags 255 quantity 0 level 20", "pvp 3 flags 255").
    void ItemCliGetNameAndInfo(uint32_t item, uint32_t nameFlags, uint32_t quantity, uint32_t level,
                               const char16_t** name, const char16_t** info) override {
        nameRequests.push_back("item " + std::to_string(item) + " flags " +
                               std::to_string(nameFlags) + " quantity " + std::to_string(quantity) +
                               " level " + std::to_string(level));
        *name = Text(names, item);
        *info = Text(infos, item);
    }
    void ItemCliPvpItemGetName(uint32_t pvpIndex, uint32_t nameFlags, const char16_t** name,
                               const char16_t** info) override {
        nameRequests.push_back("pvp " + std::to_string(pvpIndex) + " flags " +
                               std::to_string(nameFlags));
        *name = Text(pvpNames, pvpIndex);
        *info = nullptr;
    }
    const char16_t* ItemCliGetElementName(uint32_t element) override {
        return Text(elementNames, element);
    }
    static const char16_t* Text(const std::map<uint32_t, std::u16string>& texts, uint32_t key) {
        auto found = texts.find(key);
        return found == texts.end() ? nullptr : found->second.c_str();
    }

    static std::string Words(std::initializer_list<uint32_t> words) {
        std::string line;
        for (uint32_t word : words)
            line += (line.empty() ? "" : " ") + std::to_string(word);
        return line;
    }

    std::map<uint32_t, uint32_t> weapons;   // inventory -> the item in equip slot 0
    std::map<uint32_t, uint32_t> quantities;
    uint32_t gold = 0;
    std::map<uint32_t, ItemData> data;
    std::map<uint32_t, uint32_t> equipSlots;   // item -> equip slot
    std::set<uint32_t> hiddenSlots;            // equip slots whose item is not shown
    std::map<uint32_t, uint32_t> bagSlots;     // bag item -> the bag slot of its bag
    std::map<uint32_t, uint32_t> bagCounts;    // bag item -> items in its bag
    uint32_t inventoryId = 0;
    std::map<uint32_t, uint32_t> owners;   // item -> the inventory that holds it
    std::vector<std::string> calls;
    std::map<uint32_t, std::u16string> names, infos;   // coded, by item
    std::map<uint32_t, std::u16string> pvpNames, elementNames;
    std::vector<std::string> nameRequests;
};
