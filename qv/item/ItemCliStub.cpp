// Stand-in for the parts of the item client not built yet: names, gold, bag counts, salvage,
// formulas, upgrades, the timers, the market lists and the file table record their calls.
#include "qv/item/ItemCli.h"

#include <string>

#include "platform/stub/Stub.h"
#include "qv/item/ItemCliInt.h"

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

// ---- The timers, the market lists and the file table, as the item's life calls them ----
void ItemCliAssignCancel(ItemClient::CItem& item) {
    StubRecordf("ItemCliAssignCancel", "%u", item.itemId);
    item.internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_ASSIGNED);
}

uint32_t ItemCliAssignGetState(const ItemClient::CItem& item) {
    StubRecordf("ItemCliAssignGetState", "%u", item.itemId);
    return 0;
}

void ItemCliMarketRemove(uint32_t itemId) {
    StubRecordf("ItemCliMarketRemove", "%u", itemId);
}

void ItemCliRequestFiles(const ItemClient::CItem& item, const uint32_t* fileIds, uint32_t count) {
    std::string files;
    for (uint32_t index = 0; index < count; ++index)
        files += (index ? " " : "") + std::to_string(fileIds[index]);
    StubRecordf("ItemCliRequestFiles", "%u: %s", item.itemId, files.c_str());
}

void ItemCliRequestCompositeFiles(const ItemClient::CItem& item) {
    StubRecordf("ItemCliRequestCompositeFiles", "%u", item.itemId);
}

void ItemCliResetFilesAndMarket() {
    StubRecord("ItemCliResetFilesAndMarket");
}
