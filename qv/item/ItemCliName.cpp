// The item's cached names, until the composer of its codes, price and quantity is in place: the
// base name as the server sent it.
#include "qv/item/ItemCliInt.h"

void ItemCliComposeNames(ItemClient::CItem& item) {
    item.name = item.baseName;
    item.singularName = item.baseName;
    item.description.clear();
}
