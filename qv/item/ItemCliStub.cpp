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
