// The item client's messages on the game channel: the definitions of what it sends and receives,
// the stubs that unpack a received record and call the operations of ItemCli.cpp, and the
// senders. Every stub consumes its message. The server's word is checked before it reaches an
// operation, whose preconditions are our invariants: an unknown inventory, bag or item, a slot
// past its bag or already taken, a second equipped-items bag and an item id past the cap are
// logged (severity 2, with the operation's name) and the message dropped.
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/item/ItemCliInt.h"
#include "qv/net/cli/GcConn.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

// Item ids index the item table directly: an id past this would have the server size our memory.
constexpr uint32_t ITEM_ID_MAX = 0x100000;

// A received native record: every integer field in a u32 slot.
class CItemRecord {
public:
    explicit CItemRecord(const void* record) : m_bytes(static_cast<const uint8_t*>(record)) {}
    uint32_t U32(uint32_t index) const {
        uint32_t value;
        memcpy(&value, m_bytes + 4 * index, sizeof value);
        return value;
    }
    uint32_t U16(uint32_t index) const { return U32(index) & 0xFFFF; }
    uint32_t U8(uint32_t index) const { return U32(index) & 0xFF; }

private:
    const uint8_t* m_bytes;
};

CInventory* CheckInventory(uint32_t inventoryId, const char* operation) {
    CInventory* inventory = ItemCliFindInventory(inventoryId);
    if (!inventory)
        LogMsg(2, "%s: unknown inventory %u", operation, inventoryId);
    return inventory;
}

CItem* CheckItem(uint32_t itemId, const char* operation) {
    CItem* item = ItemCliFindItem(itemId);
    if (!item)
        LogMsg(2, "%s: unknown item %u", operation, itemId);
    return item;
}

// ---- Items ----
int ItemOnItem(const CItemRecord& msg, bool replace, const char* operation) {
    const uint32_t itemId = msg.U32(1);
    const uint32_t file = msg.U32(2);
    const uint32_t type = msg.U8(3);
    if (!(file & 0x7FFFFFFF)) {
        LogMsg(2, "FileId=0, type=%d", int(type));
        return 1;
    }
    if (itemId >= ITEM_ID_MAX) {
        LogMsg(2, "%s: item id %u past the table", operation, itemId);
        return 1;
    }
    ItemData data = {};
    data.fileId = file & 0x7FFFFFFF;
    data.type = uint8_t(type);
    data.material = uint8_t(msg.U8(4));
    data.colour = uint16_t(msg.U16(5));
    data.flags = msg.U32(8);
    data.value = msg.U32(9);
    ItemCliItemSet(itemId, data, msg.U16(6), msg.U8(7), replace);
    return 1;
}

int ItemOnItemCreate(const void* record, void*) {
    return ItemOnItem(CItemRecord(record), false, "ItemOnItemCreate");
}

int ItemOnItemReplace(const void* record, void*) {
    return ItemOnItem(CItemRecord(record), true, "ItemOnItemReplace");
}

int ItemOnPair(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t item1 = msg.U32(1);
    if (item1 && item1 == msg.U32(2) && CheckItem(item1, "ItemOnPair"))
        ItemCliUi::Send<ITEM_UI_MSG_PAIR>(item1);
    return 1;
}

// The creation screen reads the new item on hearing of it, so both ids are checked before
// anything changes.
int ItemOnReplaceItem(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t newItem = msg.U32(1);
    const uint32_t oldItem = msg.U32(2);
    if (newItem && newItem == oldItem) {
        if (CheckItem(newItem, "ItemOnReplaceItem"))
            ItemCliUi::Send<ITEM_UI_MSG_ITEM_SAME>(newItem);
        return 1;
    }
    if ((oldItem && !CheckItem(oldItem, "ItemOnReplaceItem")) ||
        (newItem && !CheckItem(newItem, "ItemOnReplaceItem")))
        return 1;
    if (oldItem) {
        ItemCliItemDelete(oldItem);
        ItemCliUi::Send<ITEM_UI_MSG_ITEM_GONE>(oldItem);
    }
    if (newItem)
        ItemCliUi::Send<ITEM_UI_MSG_ITEM_NEW>(newItem);
    return 1;
}

// ---- Inventories and bags ----
int ItemOnCreateInventory(const void* record, void*) {
    const CItemRecord msg(record);
    const uint32_t inventoryId = msg.U16(1);
    if (ItemCliFindInventory(inventoryId)) {
        LogMsg(2, "ItemOnCreateInventory: inventory %u exists", inventoryId);
        return 1;
    }
    ItemCliInventoryCreate(inventoryId, msg.U8(2));
    return 1;
}

int ItemOnCreateBag(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnCreateBag");
    if (!inventory)
        return 1;
    const auto bagType = int32_t(msg.U8(2));
    const uint32_t bagSlot = msg.U8(3);
    const uint32_t bagId = msg.U16(4);
    const uint32_t itemId = msg.U32(6);
    CItem* bagItem = nullptr;
    if (itemId && !(bagItem = CheckItem(itemId, "ItemOnCreateBag")))
        return 1;
    // The bag replaces one of its own id; any other bag in its place is the server's mistake.
    if (bagType == ITEM_BAG_EQUIPPED) {
        if (inventory->m_bagEquip && inventory->m_bagEquip->bagId != bagId) {
            LogMsg(2, "ItemOnCreateBag: inventory %u has an equipped-items bag", msg.U16(1));
            return 1;
        }
    }
    const uint32_t slotOfType = ItemCliBagSlotOfType(bagType, bagSlot);
    if (bagType != ITEM_BAG_EQUIPPED && slotOfType < ITEM_BAG_SLOTS &&
        inventory->m_bag[slotOfType] && inventory->m_bag[slotOfType]->bagId != bagId) {
        LogMsg(2, "ItemOnCreateBag: bag slot %u is taken", slotOfType);
        return 1;
    }
    ItemCliBagCreate(*inventory, bagType, bagSlot, bagId, msg.U8(5), bagItem);
    return 1;
}

int ItemOnPutItem(const void* record, void*) {
    const CItemRecord msg(record);
    CInventory* inventory = CheckInventory(msg.U16(1), "ItemOnPutItem");
    CItem* item = inventory ? CheckItem(msg.U32(2), "ItemOnPutItem") : nullptr;
    if (!item)
        return 1;
    CBag* bag = ItemCliFindBag(*inventory, msg.U16(3));
    if (!bag) {
        LogMsg(2, "ItemOnPutItem: unknown bag %u", msg.U16(3));
        return 1;
    }
    const uint32_t slot = msg.U8(4);
    if (slot >= bag->items.size() || bag->GetItem(slot)) {
        LogMsg(2, "ItemOnPutItem: slot %u of bag %u refused", slot, bag->bagId);
        return 1;
    }
    if (item->container) {
        LogMsg(2, "ItemOnPutItem: item %u lies in a bag", item->itemId);
        return 1;
    }
    ItemCliPutItem(*item, *bag, slot);
    return 1;
}

const MsgRecvEntry s_msgs[] = {
    MSG_RECV_ENTRY(ITEM_MSG_PUT_ITEM, ItemOnPutItem),
    MSG_RECV_ENTRY(ITEM_MSG_CREATE_BAG, ItemOnCreateBag),
    MSG_RECV_ENTRY(ITEM_MSG_CREATE_INVENTORY, ItemOnCreateInventory),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_PAIR, ItemOnPair),
    MSG_RECV_ENTRY(ITEM_MSG_REPLACE_ITEM, ItemOnReplaceItem),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM, ItemOnItemCreate),
    MSG_RECV_ENTRY(ITEM_MSG_ITEM_NEW, ItemOnItemReplace),
    MSG_RECV_ENTRY(ITEM_MSG_ASSIGN_START, ItemOnAssignStart),
    MSG_RECV_ENTRY(ITEM_MSG_BOOK_TEXTS, ItemOnBookTexts),
    MSG_RECV_ENTRY(ITEM_MSG_FILE, ItemOnFile),
    MSG_RECV_ENTRY(ITEM_MSG_MARKET_ENTRY, ItemOnMarketEntry),
    MSG_RECV_ENTRY(ITEM_MSG_MARKET_COMMIT, ItemOnMarketCommit),
    MSG_RECV_ENTRY(ITEM_MSG_ASSIGN_END, ItemOnAssignEnd),
};
const MsgSendEntry s_cmds[] = {
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_ACTION),
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_INSERT),
    MSG_SEND_ENTRY(ITEM_CMD_BOOK_TAKE_PAGE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_102),
    MSG_SEND_ENTRY(ITEM_CMD_DESTROY),
    MSG_SEND_ENTRY(ITEM_CMD_DYE),
    MSG_SEND_ENTRY(ITEM_CMD_USE_AS_BAG),
    MSG_SEND_ENTRY(ITEM_CMD_APPLY),
    MSG_SEND_ENTRY(ITEM_CMD_USE_TOME),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_108),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_109),
    MSG_SEND_ENTRY(ITEM_CMD_USE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_111),
    MSG_SEND_ENTRY(ITEM_CMD_MOVE),
    MSG_SEND_ENTRY(ITEM_CMD_OPEN_AUXILIARY_BAG),
    MSG_SEND_ENTRY(ITEM_CMD_BAG_SLOT_OPTION),
    MSG_SEND_ENTRY(ITEM_CMD_SPLIT),
    MSG_SEND_ENTRY(ITEM_CMD_APPLY_TO_INVENTORY),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_CANCEL),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_COMMAND),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_MATERIALS),
    MSG_SEND_ENTRY(ITEM_CMD_SALVAGE_UPGRADE),
    MSG_SEND_ENTRY(ITEM_CMD_STORAGE_GOLD),
    MSG_SEND_ENTRY(ITEM_CMD_EQUIP_BAG),
    MSG_SEND_ENTRY(ITEM_CMD_OPEN_ITEM),
    MSG_SEND_ENTRY(ITEM_CMD_APPLY_UPGRADE),
    MSG_SEND_ENTRY(ITEM_CMD_SELECT_UPGRADE_TARGET),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_CLOSE),
    MSG_SEND_ENTRY(ITEM_CMD_UPGRADE_DONE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_129),
    MSG_SEND_ENTRY(ITEM_CMD_CREATION_COLOR),
    MSG_SEND_ENTRY(ITEM_CMD_EQUIP_SPEC),
    MSG_SEND_ENTRY(ITEM_CMD_PVP_ITEM_CREATE),
    MSG_SEND_ENTRY(ITEM_CMD_UNSENT_133),
};

}   // namespace

void ItemCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), s_msgs,
                       uint32_t(std::size(s_msgs)));
}
