// The item client's context in slot 16 of the thread's property block: the items the server named,
// the bags that hold them and the inventories that own the bags, the operations the messages
// drive, and the getters. Invariants:
// 1. An item lies in at most one bag; its container, slot and in-inventory flag change only
//    through ItemCliPutItem and ItemCliRemoveItem, which keep the bag's slot and count in step.
// 2. A bag placed in an inventory (m_bag[slot] or m_bagEquip) has that inventory; returning a bag
//    to the table first takes it out of its inventory and empties it, so no inventory, item or
//    equip set points at a returned bag.
// 3. Equip sets hold only items of their inventory; an item that leaves the inventory or enters
//    a storage pane leaves its sets first.
#include "qv/item/ItemCli.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"
#include "net/msg/MsgConn.h"
#include "qv/item/ItemCliInt.h"
#include "qv/net/cli/GcGame.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

FItemCliSend s_send;             // main context thread only; null: the game connection
FItemCliBroadcast s_broadcast;   // main context thread only; null: FrameMsgBroadcast

bool IsPaneType(int32_t bagType) {
    return bagType == ITEM_BAG_CARRIED || bagType == ITEM_BAG_SLOT6 ||
           bagType == ITEM_BAG_STORAGE || bagType == ITEM_BAG_SLOT5;
}

uint32_t Id(const CItem* item) {
    return item ? item->itemId : 0;
}

// ---- Equip sets ----
void AnnounceWeaponSlot(const CInventory& inventory, uint32_t slot) {
    const CBag* equip = inventory.m_bagEquip;
    if (!equip)
        return;
    if (const CItem* item = equip->GetItem(slot))
        ItemCliUi::Send<ITEM_UI_MSG_EQUIPPED>({inventory.inventoryId, item->itemId, slot,
                                               ItemCliActiveState(inventory, *item, slot)});
    if (slot == 0 && inventory.heldBundle && inventory.heldBundle->data.type == ITEM_TYPE_BUNDLE)
        ItemCliUi::Send<ITEM_UI_MSG_EQUIPPED>(
            {inventory.inventoryId, inventory.heldBundle->itemId, 0, 1});
}

void SetEquipSet(CInventory& inventory, uint32_t set, CItem* main, CItem* off) {
    if (inventory.notPlayer)
        return;
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    CItem* wanted[2] = {main, off};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        CItem*& stored = inventory.equipSets[set][hand];
        if (stored == wanted[hand])
            continue;
        if (stored) {
            stored->equipSetMask &= uint8_t(~(1u << set));
            ItemCliUi::Send<ITEM_UI_MSG_EQUIP_SET_MASK>(
                {inventory.inventoryId, stored->itemId, stored->equipSetMask});
        }
        if (wanted[hand]) {
            wanted[hand]->equipSetMask |= uint8_t(1u << set);
            ItemCliUi::Send<ITEM_UI_MSG_EQUIP_SET_MASK>(
                {inventory.inventoryId, wanted[hand]->itemId, wanted[hand]->equipSetMask});
        }
        stored = wanted[hand];
    }
    ItemCliUi::Send<ITEM_UI_MSG_EQUIP_SET>({inventory.inventoryId, set});
}

void FollowEquippedWeapons(CInventory& inventory) {
    if (inventory.notPlayer || !inventory.m_bagEquip)
        return;
    SetEquipSet(inventory, inventory.currentSet, inventory.m_bagEquip->GetItem(0),
                inventory.m_bagEquip->GetItem(1));
}

void RemoveFromEquipSets(CInventory& inventory, CItem& item) {
    if (inventory.notPlayer)
        return;
    const uint32_t kind = ItemTypeGetEquipSlot(item.data.type);
    if (kind > 1)
        return;
    const uint32_t mask = item.equipSetMask;
    ASSERT_TEXT(!(mask & ~uint32_t(ITEM_EQUIP_SET_MASK)), "!(setMask & ~ITEM_EQUIP_SET_MASK)");
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(mask & (1u << set)))
            continue;
        if (kind == 1)
            SetEquipSet(inventory, set, inventory.equipSets[set][0], nullptr);
        else
            SetEquipSet(inventory, set, nullptr, inventory.equipSets[set][1]);
    }
}

// ---- Bags ----
void RemoveItem(CItem& item) {
    CBag* bag = item.container;
    ASSERT_TEXT(bag, "bag");
    const uint32_t slot = item.slot;
    ASSERT(slot < bag->items.size());
    ASSERT_TEXT(bag->GetItem(slot) == &item, "bag->GetItem(slot) == item");
    bag->items[slot] = nullptr;
    --bag->itemCount;
    item.internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_INVENTORY);
    item.container = nullptr;
    item.slot = 0;
    CInventory* inventory = bag->inventory;
    if (!inventory)
        return;
    const uint32_t inv = inventory->inventoryId;
    if (bag->bagType == ITEM_BAG_EQUIPPED) {
        ItemCliUi::Send<ITEM_UI_MSG_UNEQUIPPED>({inv, item.itemId, slot});
        if (slot < 2)
            AnnounceWeaponSlot(*inventory, 1 - slot);
    }
    if (bag->bagType == ITEM_BAG_EQUIPPED || IsPaneType(bag->bagType))
        ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_REMOVED>({inv, item.itemId, bag->bagSlot, slot});
    if (bag->bagType == ITEM_BAG_EQUIPPED && slot < 2)
        FollowEquippedWeapons(*inventory);
}

// Takes a bag out of its inventory without announcing it: the bag is about to be returned.
void UnplaceBag(CBag& bag) {
    CInventory* inventory = bag.inventory;
    if (!inventory)
        return;
    if (inventory->m_bagEquip == &bag)
        inventory->m_bagEquip = nullptr;
    if (bag.bagSlot < ITEM_BAG_SLOTS && inventory->m_bag[bag.bagSlot] == &bag) {
        inventory->m_bag[bag.bagSlot] = nullptr;
        if (bag.bagType == ITEM_BAG_STORAGE)
            --inventory->storageBagCount;
    }
    bag.inventory = nullptr;
}

void ReturnBag(ItemClientContext& ctx, CBag& bag) {
    for (CItem* item : bag.items) {
        if (!item)
            continue;
        if (bag.inventory && item->equipSetMask)
            RemoveFromEquipSets(*bag.inventory, *item);
        item->internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_INVENTORY);
        item->container = nullptr;
        item->slot = 0;
    }
    UnplaceBag(bag);
    if (bag.bagItem && bag.bagItem->bag == &bag)
        bag.bagItem->bag = nullptr;
    const auto found = std::find_if(ctx.m_bagArray.begin(), ctx.m_bagArray.end(),
                                    [&](const auto& entry) { return entry.get() == &bag; });
    ASSERT_TEXT(found != ctx.m_bagArray.end(), "slot != m_bagArray.Count()");
    ctx.freeBagIndexes.push_back(uint32_t(found - ctx.m_bagArray.begin()));
    found->reset();
}

CBag* FindBagAnywhere(const ItemClientContext& ctx, uint32_t bagId) {
    for (const auto& bag : ctx.m_bagArray)
        if (bag && bag->bagId == bagId)
            return bag.get();
    return nullptr;
}

void AddBagToInventory(CInventory& inventory, CBag& bag) {
    if (bag.bagType == ITEM_BAG_EQUIPPED) {
        ASSERT_TEXT(!inventory.m_bagEquip, "!m_bagEquip");
        inventory.m_bagEquip = &bag;
    } else if (bag.bagSlot >= ITEM_BAG_SLOTS) {
        return;
    } else {
        ASSERT_TEXT(!inventory.m_bag[bag.bagSlot], "!m_bag[bagSlot]");
        inventory.m_bag[bag.bagSlot] = &bag;
        if (bag.bagType == ITEM_BAG_STORAGE)
            ++inventory.storageBagCount;
    }
    for (CItem* item : bag.items)
        if (item)
            item->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    bag.inventory = &inventory;
    if (bag.bagType != ITEM_BAG_CARRIED)
        return;
    const uint32_t inv = inventory.inventoryId;
    ItemCliUi::Send<ITEM_UI_MSG_BAG_ADDED>({inv, bag.bagSlot, Id(bag.bagItem)});
    for (uint32_t slot = 0; slot < bag.items.size(); ++slot)
        if (const CItem* item = bag.items[slot])
            ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_ADDED>({inv, item->itemId, bag.bagSlot, slot});
}

void DestroyInventory(ItemClientContext& ctx, uint32_t inventoryId) {
    const auto found = ctx.inventoryTable.find(inventoryId);
    ASSERT_TEXT(found != ctx.inventoryTable.end(), "inventory");
    CInventory& inventory = *found->second;
    if (ctx.current == &inventory)
        ctx.current = nullptr;
    // The equipped-items bag goes too: its items would point at the inventory otherwise.
    for (CBag* bag : inventory.m_bag)
        if (bag)
            ReturnBag(ctx, *bag);
    if (inventory.m_bagEquip)
        ReturnBag(ctx, *inventory.m_bagEquip);
    ctx.inventoryTable.erase(found);
}

void ResetContext(ItemClientContext& ctx) {
    while (!ctx.inventoryTable.empty())
        DestroyInventory(ctx, ctx.inventoryTable.begin()->first);
    ctx.m_bagArray.clear();
    ctx.freeBagIndexes.clear();
    ctx.m_itemArray.clear();
    ctx.current = nullptr;
    ItemCliTablesReset(ctx);
}

CItem& ItemOf(uint32_t itemId) {
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    return *item;
}

// ---- Context ----
void* ItemCliPropCreate() {
    auto* ctx = new ItemClientContext;
    ItemCliTablesReset(*ctx);
    return ctx;
}

void ItemCliPropDestroy(void* context) {
    auto* ctx = static_cast<ItemClientContext*>(context);
    ResetContext(*ctx);
    delete ctx;
}

}   // namespace

uint32_t ItemCliActiveState(const CInventory& inventory, const CItem& item, uint32_t slot) {
    if (!item.IsInInventory())
        return 0;
    if (slot == 0)
        return inventory.heldBundle ? 0 : 1;
    if (slot == 1) {
        if (inventory.heldBundle)
            return 0;
        const CItem* main = inventory.m_bagEquip ? inventory.m_bagEquip->GetItem(0) : nullptr;
        return main && (main->data.flags & ITEM_DATA_FLAG_TWO_HANDED) ? 0 : 1;
    }
    return 1;
}

ItemClientContext& ItemCliCtx() {
    auto* ctx = static_cast<ItemClientContext*>(PropGet(PROP_SLOT_ITEM));
    ASSERT(ctx);   // created with the thread's property context
    return *ctx;
}

// The lookups that answer "unknown" serve the views of every module, some of which run on
// property contexts made before the item client registered its slot: such a context knows no
// item and no inventory.
static ItemClientContext* ItemCliCtxOrNull() {
    return static_cast<ItemClientContext*>(PropGet(PROP_SLOT_ITEM));
}

void ItemCliRegisterProps() {
    PropRegisterCreateProc(PROP_SLOT_ITEM, ItemCliPropCreate);
    PropRegisterDestroyProc(PROP_SLOT_ITEM, ItemCliPropDestroy);
}

// A property context made before the slot's procedures were registered has no item client and
// nothing to reset.
void ItemCliResetContext() {
    if (ItemClientContext* ctx = ItemCliCtxOrNull())
        ResetContext(*ctx);
}

void ItemCliSetSendProc(FItemCliSend proc) {
    s_send = proc;
}

void ItemCliSetBroadcastProc(FItemCliBroadcast proc) {
    s_broadcast = proc;
}

void ItemCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

void ItemCliSend(const void* record, uint32_t bytes) {
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// ---- Lookups ----
uint32_t ItemCliBagSlotOfType(int32_t bagType, uint32_t messageSlot) {
    switch (bagType) {
        case ITEM_BAG_CARRIED:
        case ITEM_BAG_STORAGE:
            return messageSlot;
        case ITEM_BAG_SLOT6:
            return 6;
        case ITEM_BAG_SLOT5:
            return 5;
        default:
            return ITEM_BAG_SLOTS;
    }
}

CItem* ItemCliFindItem(uint32_t itemId) {
    const ItemClientContext* ctx = ItemCliCtxOrNull();
    if (!ctx)
        return nullptr;
    const auto& items = ctx->m_itemArray;
    return itemId < items.size() ? items[itemId].get() : nullptr;
}

CInventory* ItemCliFindInventory(uint32_t inventoryId) {
    const ItemClientContext* ctx = ItemCliCtxOrNull();
    if (!ctx)
        return nullptr;
    const auto found = ctx->inventoryTable.find(inventoryId);
    return found == ctx->inventoryTable.end() ? nullptr : found->second.get();
}

CBag* ItemCliFindBag(const CInventory& inventory, uint32_t bagId) {
    CBag* bag = FindBagAnywhere(ItemCliCtx(), bagId);
    return bag && bag->inventory == &inventory ? bag : nullptr;
}

// ---- Operations ----
void ItemCliItemSet(uint32_t itemId, const ItemData& data, uint32_t formulaPlusOne,
                    uint32_t formulaValue, bool replace) {
    ItemClientContext& ctx = ItemCliCtx();
    CItem* item = ItemCliFindItem(itemId);
    if (item)
        ItemCliAssignCancel(itemId);
    if (replace && item) {
        ItemCliMarketRemove(itemId);
        // A replacement is a new record of the id, but in the old one's place: the bag slot that
        // holds it, and the bag it provides, keep pointing at a live record.
        CItem fresh;
        fresh.itemId = itemId;
        fresh.bag = item->bag;
        fresh.container = item->container;
        fresh.slot = item->slot;
        fresh.equipSetMask = item->equipSetMask;
        fresh.internalFlags = item->internalFlags & ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        *item = fresh;
    }
    const bool existed = item != nullptr && !replace;
    if (item) {
        item->internalFlags &= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    } else {
        if (itemId >= ctx.m_itemArray.size())
            ctx.m_itemArray.resize(itemId + 1);
        ctx.m_itemArray[itemId] = std::make_unique<CItem>();
        item = ctx.m_itemArray[itemId].get();
        item->itemId = itemId;
    }
    item->data = data;
    item->formula = formulaPlusOne ? uint16_t(formulaPlusOne - 1) : uint16_t(ITEM_FORMULAS);
    item->formulaValue = formulaPlusOne ? uint8_t(formulaValue) : 0;
    item->quantity = 1;
    item->profession = ITEM_PROFESSION_ANY;
    if (!item->IsInInventory()) {
        item->container = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    if (existed)
        ItemCliUi::Send<ITEM_UI_MSG_ITEM_CHANGED>(itemId);
}

void ItemCliItemDelete(uint32_t itemId) {
    ItemClientContext& ctx = ItemCliCtx();
    CItem& item = ItemOf(itemId);
    ItemCliAssignCancel(itemId);
    // A record that goes must leave nothing pointing at it.
    if (item.container)
        ItemCliTakeItemOut(item);
    if (item.bag) {
        item.bag->bagItem = nullptr;
        item.bag = nullptr;
    }
    for (auto& [id, inventory] : ctx.inventoryTable) {
        if (inventory->heldBundle == &item)
            inventory->heldBundle = nullptr;
        for (auto& set : inventory->equipSets)
            for (CItem*& hand : set)
                if (hand == &item)
                    hand = nullptr;
    }
    ASSERT_TEXT(ctx.m_itemArray[itemId].get() == &item, "m_itemArray[itemId] == item");
    ctx.m_itemArray[itemId].reset();
}

void ItemCliInventoryCreate(uint32_t inventoryId, uint32_t other) {
    ItemClientContext& ctx = ItemCliCtx();
    ASSERT(!ctx.inventoryTable.count(inventoryId));
    auto inventory = std::make_unique<CInventory>();
    inventory->inventoryId = inventoryId;
    inventory->notPlayer = other ? 1 : 0;
    if (!other)
        ctx.current = inventory.get();
    ctx.inventoryTable.emplace(inventoryId, std::move(inventory));
}

void ItemCliBagCreate(CInventory& inventory, int32_t bagType, uint32_t bagSlot, uint32_t bagId,
                      uint32_t size, CItem* bagItem) {
    ItemClientContext& ctx = ItemCliCtx();
    if (CBag* old = FindBagAnywhere(ctx, bagId))
        ReturnBag(ctx, *old);
    auto bag = std::make_unique<CBag>();
    bag->bagType = bagType;
    bag->bagSlot = ItemCliBagSlotOfType(bagType, bagSlot);
    bag->bagId = bagId;
    bag->items.assign(size, nullptr);
    bag->bagItem = bagItem;
    CBag* placed = bag.get();
    if (ctx.freeBagIndexes.empty()) {
        ctx.m_bagArray.push_back(std::move(bag));
    } else {
        ctx.m_bagArray[ctx.freeBagIndexes.back()] = std::move(bag);
        ctx.freeBagIndexes.pop_back();
    }
    if (bagItem) {
        bagItem->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->bag = placed;
    }
    AddBagToInventory(inventory, *placed);
}

void ItemCliPutItem(CItem& item, CBag& bag, uint32_t slot) {
    ASSERT(slot < bag.items.size());
    ASSERT_TEXT(!bag.GetItem(slot), "!bagParent->GetItem(slot)");
    ASSERT(!item.container);
    bag.items[slot] = &item;
    ++bag.itemCount;
    item.internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    item.container = &bag;
    item.slot = uint8_t(slot);
    CInventory* inventory = bag.inventory;
    if (!inventory)
        return;
    const uint32_t inv = inventory->inventoryId;
    if (bag.bagType == ITEM_BAG_EQUIPPED) {
        ItemCliUi::Send<ITEM_UI_MSG_EQUIPPED>(
            {inv, item.itemId, slot, ItemCliActiveState(*inventory, item, slot)});
        if (slot < 2) {
            AnnounceWeaponSlot(*inventory, 1 - slot);
            FollowEquippedWeapons(*inventory);
        }
    } else if (IsPaneType(bag.bagType)) {
        ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_ADDED>({inv, item.itemId, bag.bagSlot, slot});
    }
}

void ItemCliTakeItemOut(CItem& item) {
    CInventory* inventory = item.container ? item.container->inventory : nullptr;
    RemoveItem(item);
    if (inventory && item.equipSetMask)
        RemoveFromEquipSets(*inventory, item);
}

// ---- Getters ----
uint32_t ItemCliValidate(uint32_t itemId) {
    return ItemCliFindItem(itemId) ? 1 : 0;
}

const ItemData* ItemCliGetData(uint32_t itemId) {
    const CItem* item = ItemCliFindItem(itemId);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t itemId) {
    const CItem* item = ItemCliFindItem(itemId);
    return item ? item->quantity : 0;
}

uint32_t ItemCliGetEquipSlot(uint32_t itemId) {
    const CItem& item = ItemOf(itemId);
    if (item.container && item.container->bagType == ITEM_BAG_EQUIPPED)
        return item.slot;
    return ITEM_EQUIP_SLOT_NONE;
}

uint32_t ItemCliGetOwnerInventoryId(uint32_t itemId) {
    const CItem* item = ItemCliFindItem(itemId);
    if (!item)
        return 0;
    if (item->container && item->container->inventory)
        return item->container->inventory->inventoryId;
    if (item->bag && item->bag->inventory)
        return item->bag->inventory->inventoryId;
    return 0;
}

uint32_t ItemCliHasInventory() {
    return ItemCliGetInventoryId() ? 1 : 0;
}

uint32_t ItemCliGetInventoryId() {
    const ItemClientContext* ctx = ItemCliCtxOrNull();
    return ctx && ctx->current ? ctx->current->inventoryId : 0;
}
