// Stand-in for the item client: records its calls until it exists. No procedure is registered
// yet, so property contexts keep its slot null.
#include "qv/item/ItemCli.h"

#include "platform/stub/Stub.h"

void ItemCliRegisterProps() {
    StubRecord("ItemCliRegisterProps");
}

void ItemCliResetContext() {
    StubRecord("ItemCliResetContext");
}

void ItemCliEnableFileRequests() {
    StubRecord("ItemCliEnableFileRequests");
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    StubRecordf("ItemCliGetQuantity", "%u", itemId);
    return 0;
}

uint32_t ItemCliValidate(uint32_t itemId) {
    StubRecordf("ItemCliValidate", "%u", itemId);
    return 0;
}

const char16_t* ItemCliGetName(uint32_t itemId) {
    StubRecordf("ItemCliGetName", "%u", itemId);
    return nullptr;
}

const ItemCliData* ItemCliGetData(uint32_t itemId) {
    StubRecordf("ItemCliGetData", "%u", itemId);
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

uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId) {
    StubRecordf("ItemCliGetOwnerInventoryId", "%u", itemId);
    return 0;
}

void ItemCliUpgradeStart(uint32_t itemId, uint32_t inventoryId) {
    StubRecordf("ItemCliUpgradeStart", "%u %u", itemId, inventoryId);
}

void ItemCliUpgradeSelect(uint32_t a, uint32_t c) {
    StubRecordf("ItemCliUpgradeSelect", "%u %u", a, c);
}

bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) {
    StubRecordf("ItemCliGetEquippedItem", "%u %u", inventoryId, slot);
    *item = 0;
    return false;
}
