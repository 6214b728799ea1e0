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
