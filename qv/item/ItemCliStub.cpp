// Stand-in for the part of the item client not built yet: the request of the files an item's
// composite model needs records its call.
#include "platform/stub/Stub.h"
#include "qv/item/ItemCliInt.h"

void ItemCliRequestCompositeFiles(const ItemClient::CItem& item) {
    StubRecordf("ItemCliRequestCompositeFiles", "%u", item.itemId);
}
