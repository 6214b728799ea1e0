// Stand-in for the parts of the item client not built yet: names, gold, bag counts, salvage,
// formulas and upgrades record their calls.
#include "qv/item/ItemCli.h"

#include "platform/stub/Stub.h"

void ItemCliEnableFileRequests() {
    StubRecord("ItemCliEnableFileRequests");
}

const char16_t* ItemCliGetName(uint32_t itemId) {
    StubRecordf("ItemCliGetName", "%u", itemId);
    return nullptr;
}

uint32_t ItemCliGetGold() {
    StubRecord("ItemCliGetGold");
    return 0;
}

uint32_t ItemCliBagItemGetSlot(uint32_t itemId) {
    StubRecordf("ItemCliBagItemGetSlot", "%u", itemId);
    return 0;
}

uint32_t ItemCliGetBagItemCount(uint32_t itemId) {
    StubRecordf("ItemCliGetBagItemCount", "%u", itemId);
    return 0;
}

void ItemCliSalvageMaterials() {
    StubRecord("ItemCliSalvageMaterials");
}

void ItemCliSalvageAccept() {
    StubRecord("ItemCliSalvageAccept");
}

void ItemCliSalvageCancel() {
    StubRecord("ItemCliSalvageCancel");
}

uint32_t ItemCliGetFormula(uint32_t itemId) {
    StubRecordf("ItemCliGetFormula", "%u", itemId);
    return 1498;
}

uint32_t ItemCliGetToolType(uint32_t itemId) {
    StubRecordf("ItemCliGetToolType", "%u", itemId);
    return 0;
}

void ItemCliUpgradeStart(uint32_t itemId, uint32_t inventoryId) {
    StubRecordf("ItemCliUpgradeStart", "%u %u", itemId, inventoryId);
}

void ItemCliUpgradeSelect(uint32_t a, uint32_t c) {
    StubRecordf("ItemCliUpgradeSelect", "%u %u", a, c);
}
