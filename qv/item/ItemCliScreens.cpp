// The program's implementation of what the screens reach: each call forwards.
#include "qv/item/ItemCliScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/item/ItemCli.h"

namespace {

class CItemCliProgram final : public ItemCliScreens {
public:
    bool ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t slot, uint32_t* item) override {
        return ::ItemCliGetEquippedItem(inventoryId, slot, item);
    }
};

CItemCliProgram s_itemCliProgram;
TInterfaceSlot<ItemCliScreens> s_itemCliScreens{s_itemCliProgram};

}   // namespace

ItemCliScreens& ItemCliGetScreens() {
    return s_itemCliScreens.Get();
}

void ItemCliSetScreens(ItemCliScreens* screens) {
    s_itemCliScreens.Set(screens);
}
