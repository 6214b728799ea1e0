// The item client's server messages (inventories, bags, items, their replacements and pairs, the
// puts into bags): {u8 piece size - 1, stream}, each input meeting a fresh item context. Afterwards
// every item, bag and equip slot the stream could have named is asked for, as the windows do.
#include <cstdint>

#include "base/rtl/Prop.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "qv/download/tests/support/DownloadFake.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/GcConn.h"

static CFuzzGameChannel& FuzzItemChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        ItemCliRegisterProps();
        ItemCliRegisterMessages();
        ItemCliSetBroadcastProc([](uint32_t, void*) {});
        ItemCliSetSendProc([](const void*, uint32_t) {});
        return CFuzzGameChannel{MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

extern "C" int QV_FUZZ_ENTRY(item)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzItemChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    CDownloadFake downloads;   // the files the items ask for
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    const uint32_t piece = in.U8() + 1u;
    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);

    // The seeds name small ids; the windows ask of every item they show.
    for (uint32_t item = 0; item < 64; ++item) {
        if (!ItemCliValidate(item)) {
            (void)ItemCliGetData(item);
            (void)ItemCliGetQuantity(item);
            continue;
        }
        (void)ItemCliGetName(item, 3, 0);
        (void)ItemCliGetEquipSlot(item);
        (void)ItemCliGetOwnerInventoryId(item);
        uint32_t bagSlot = 0, count = 0;
        ItemCliBagItemGetSlot(item, &bagSlot, &count);
    }
    const uint32_t inventory = ItemCliGetInventoryId();
    if (ItemCliHasInventory()) {
        (void)ItemCliGetGold();
        for (uint32_t bagSlot = 0; bagSlot < ITEM_BAG_SLOTS; ++bagSlot)
            (void)ItemCliGetBagItemCount(bagSlot);
    }
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        uint32_t item = 0, active = 0;
        if (ItemCliGetEquippedItem(inventory, slot, &item, &active) && item)
            ItemCliSetCreationColor(slot, item % ITEM_COLORS);
    }
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
