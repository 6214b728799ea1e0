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
#include "qv/item/ItemCliViews.h"
#include "qv/net/cli/GcGame.h"

using ItemClient::CBag;
using ItemClient::CInventory;
using ItemClient::CItem;

namespace {

// Keeps a thread's records of items, bags and inventories, and tells the windows what changes in
// them. The context's tables own the records: items sit at the index of their id, bags in reusable
// places, inventories in a map. The links between records are raw pointers, so the code that drops
// a record first cuts the links to it. ItemCliPutItem and RemoveItem are the basic steps from
// which moves, exchanges and resizes are built. The send, broadcast and views hooks stand outside
// the context and are shared by every context of the process.
FItemCliSend s_send;             // main context thread only; null: the game connection
FItemCliBroadcast s_broadcast;   // main context thread only; null: FrameMsgBroadcast

// Without the program's views nobody is told.
class CItemCliNoViews final : public ItemCliViews {
public:
    void AvItemCreate(uint32_t, uint32_t) override {}
    void AvItemDestroy(uint32_t) override {}
    void AvItemReload(uint32_t) override {}
    uint32_t AvItemSetOwner(uint32_t, uint32_t) override { return 0; }
    void AvItemPickedUp(uint32_t, uint32_t) override {}
    void AvItemPlayEffect(uint32_t, uint32_t) override {}
    void CpsRefreshItem(uint32_t) override {}
    void CpsGetManifestFiles(const uint32_t*, uint32_t, TArray<uint32_t>*) override {}
};
CItemCliNoViews s_noViews;
// Does not become null: ItemCliSetViews puts s_noViews in its place, so callers use it without a
// test.
ItemCliViews* s_views = &s_noViews;   // main context thread only

// The bag types whose items are announced with BAG_ITEM_ADDED when they enter. The equipped bag is
// not among them, because its items are announced with EQUIPPED.
bool IsPaneType(int32_t bagType) {
    return bagType == ITEM_BAG_CARRIED || bagType == ITEM_BAG_SLOT6 ||
           bagType == ITEM_BAG_STORAGE || bagType == ITEM_BAG_SLOT5;
}

uint32_t Id(const CItem* item) {
    return item ? item->itemId : 0;
}

// ---- Equip sets ----
void AnnounceWeaponSlot(const CInventory& inventory, uint32_t slot) {
    // Sends a weapon slot's state again after something else changed it, since the state depends
    // on the held bundle and, for slot 1, on the weapon in slot 0. Without an equipped bag nothing
    // is sent, not even for a bundle.
    const CBag* equip = inventory.m_bagEquip;
    if (!equip)
        return;
    if (const CItem* item = equip->GetItem(slot))
        ItemCliUi::Send<ITEM_UI_MSG_EQUIPPED>({inventory.inventoryId, item->itemId, slot,
                                               ItemCliActiveState(inventory, *item, slot)});
    // For slot 0 a held bundle follows the equipped weapon, which was just reported with state 0.
    // The bundle's message has state 1 and comes last, so it is the one that stands.
    if (slot == 0 && inventory.heldBundle && inventory.heldBundle->data.type == ITEM_TYPE_BUNDLE)
        ItemCliUi::Send<ITEM_UI_MSG_EQUIPPED>(
            {inventory.inventoryId, inventory.heldBundle->itemId, 0, 1});
}

void SetEquipSet(CInventory& inventory, uint32_t set, CItem* main, CItem* off) {
    // Inventories created as not the player's have no equip sets to keep.
    if (inventory.notPlayer)
        return;
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    CItem* wanted[2] = {main, off};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        CItem*& stored = inventory.equipSets[set][hand];
        if (stored == wanted[hand])
            continue;
        if (stored) {
            // Bit n of the mask stands for set n. An item in sets 0 and 1 has mask 3, and leaving
            // set 1 gives 3 & ~2 = 1.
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
    // Sent even when both hands already held what was wanted.
    ItemCliUi::Send<ITEM_UI_MSG_EQUIP_SET>({inventory.inventoryId, set});
}

void FollowEquippedWeapons(CInventory& inventory) {
    if (inventory.notPlayer || !inventory.m_bagEquip)
        return;
    // The current set mirrors slots 0 and 1 of the equipped bag. Emptying slot 1 therefore also
    // empties the second hand of the current set, while the other sets keep theirs.
    SetEquipSet(inventory, inventory.currentSet, inventory.m_bagEquip->GetItem(0),
                inventory.m_bagEquip->GetItem(1));
}

void RemoveFromEquipSets(CInventory& inventory, CItem& item) {
    if (inventory.notPlayer)
        return;
    // The item's type decides the hand: 0 for the first and 1 for the second. An item of another
    // kind does not belong in a set, so there is nothing to look for.
    const uint32_t kind = ItemTypeGetEquipSlot(item.data.type);
    if (kind > 1)
        return;
    // Read once before the loop, because SetEquipSet clears bits in the item as it goes.
    const uint32_t mask = item.equipSetMask;
    ASSERT_TEXT(!(mask & ~uint32_t(ITEM_EQUIP_SET_MASK)), "!(setMask & ~ITEM_EQUIP_SET_MASK)");
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        if (!(mask & (1u << set)))
            continue;
        // SetEquipSet takes both hands, so the hand that stays is passed in again and just the
        // item's own is emptied.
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
    // Kept in a local because item.slot is zeroed below while the messages still need the old
    // place.
    const uint32_t slot = item.slot;
    ASSERT(slot < bag->items.size());
    ASSERT_TEXT(bag->GetItem(slot) == &item, "bag->GetItem(slot) == item");
    // The bag is emptied before anything is announced: AnnounceWeaponSlot and
    // FollowEquippedWeapons read the bag and must no longer find the item there.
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
        // 1 - slot is the other hand. When a two-handed weapon leaves slot 0, the item in slot 1
        // goes from state 0 to 1 if no bundle is held, and the windows have to hear of it.
        if (slot < 2)
            AnnounceWeaponSlot(*inventory, 1 - slot);
    }
    // An item leaving the equipped bag gets this message on top of UNEQUIPPED, whereas
    // ItemCliPutItem sends EQUIPPED alone.
    if (bag->bagType == ITEM_BAG_EQUIPPED || IsPaneType(bag->bagType))
        ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_REMOVED>({inv, item.itemId, bag->bagSlot, slot});
    // This drops the item from the current set only. Other sets may still hold it, and
    // ItemCliTakeItemOut clears those.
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
    // The slot is cleared only if it really holds this bag, and the storage count falls only then.
    // An equipped bag made by ItemCliBagCreate has slot ITEM_BAG_SLOTS, which also keeps it from
    // being used as an index here.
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
        // Must come before UnplaceBag, which clears the bag's inventory and with it the way to the
        // equip sets.
        if (bag.inventory && item->equipSetMask)
            RemoveFromEquipSets(*bag.inventory, *item);
        item->internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_INVENTORY);
        item->container = nullptr;
        item->slot = 0;
    }
    UnplaceBag(bag);
    // The item may provide a different bag by now, and that link must stay.
    if (bag.bagItem && bag.bagItem->bag == &bag)
        bag.bagItem->bag = nullptr;
    const auto found = std::find_if(ctx.m_bagArray.begin(), ctx.m_bagArray.end(),
                                    [&](const auto& entry) { return entry.get() == &bag; });
    ASSERT_TEXT(found != ctx.m_bagArray.end(), "slot != m_bagArray.Count()");
    // The place is emptied and remembered, not erased, so that the other bags keep their indexes.
    // The reset below destroys the record, and the caller's reference is dead from then on.
    ctx.freeBagIndexes.push_back(uint32_t(found - ctx.m_bagArray.begin()));
    found->reset();
}

CBag* FindBagAnywhere(const ItemClientContext& ctx, uint32_t bagId) {
    // Freed places are null and are skipped.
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
        // A bag type without a slot of its own stays in the table with no inventory, and nothing
        // is announced for it.
        return;
    } else {
        // The slot must be free: a second bag written here would leave the first pointing at an
        // inventory that no longer lists it.
        ASSERT_TEXT(!inventory.m_bag[bag.bagSlot], "!m_bag[bagSlot]");
        inventory.m_bag[bag.bagSlot] = &bag;
        if (bag.bagType == ITEM_BAG_STORAGE)
            ++inventory.storageBagCount;
    }
    for (CItem* item : bag.items)
        if (item)
            item->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    bag.inventory = &inventory;
    // The other bag types are placed silently.
    if (bag.bagType != ITEM_BAG_CARRIED)
        return;
    const uint32_t inv = inventory.inventoryId;
    // The bag is announced before its items, as the item messages refer to it by slot.
    // AnnounceBagRemoved goes the other way round.
    ItemCliUi::Send<ITEM_UI_MSG_BAG_ADDED>({inv, bag.bagSlot, Id(bag.bagItem)});
    for (uint32_t slot = 0; slot < bag.items.size(); ++slot)
        if (const CItem* item = bag.items[slot])
            ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_ADDED>({inv, item->itemId, bag.bagSlot, slot});
}

// A carried bag leaves its slot: its items are announced gone from it, then the bag.
void AnnounceBagRemoved(const CInventory& inventory, const CBag& bag) {
    if (bag.bagType != ITEM_BAG_CARRIED)
        return;
    const uint32_t inv = inventory.inventoryId;
    for (uint32_t slot = 0; slot < bag.items.size(); ++slot)
        if (const CItem* item = bag.items[slot])
            ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_REMOVED>({inv, item->itemId, bag.bagSlot, slot});
    ItemCliUi::Send<ITEM_UI_MSG_BAG_REMOVED>({inv, bag.bagSlot});
}

// A fresh bag record in the table: the most recently freed index, else a new one at the end.
CBag& NewBag(ItemClientContext& ctx, int32_t bagType, uint32_t bagSlot, uint32_t bagId,
             uint32_t size, CItem* bagItem) {
    // Bag ids stay unique in the table, so FindBagAnywhere has one answer. An old bag returned
    // here frees its index, and the new record takes it at once: if the old one lay at index 1, so
    // does the new one.
    if (CBag* old = FindBagAnywhere(ctx, bagId))
        ReturnBag(ctx, *old);
    auto bag = std::make_unique<CBag>();
    bag->bagType = bagType;
    bag->bagSlot = bagSlot;
    bag->bagId = bagId;
    bag->items.assign(size, nullptr);
    bag->bagItem = bagItem;
    // Taken before the pointer is moved into the table. The record itself does not move, so the
    // address stays good even if the table grows.
    CBag* placed = bag.get();
    if (ctx.freeBagIndexes.empty()) {
        ctx.m_bagArray.push_back(std::move(bag));
    } else {
        ctx.m_bagArray[ctx.freeBagIndexes.back()] = std::move(bag);
        ctx.freeBagIndexes.pop_back();
    }
    if (bagItem) {
        // The item that provides a bag has no container of its own, so the flag marks it as part
        // of the inventory and the link to the bag leads there.
        bagItem->internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        bagItem->bag = placed;
    }
    return *placed;
}

void DestroyInventory(ItemClientContext& ctx, uint32_t inventoryId) {
    const auto found = ctx.inventoryTable.find(inventoryId);
    ASSERT_TEXT(found != ctx.inventoryTable.end(), "inventory");
    CInventory& inventory = *found->second;
    // Cleared first, so that the getters do not reach an inventory that is about to go.
    if (ctx.current == &inventory)
        ctx.current = nullptr;
    // The equipped-items bag goes too: its items would point at the inventory otherwise.
    for (CBag* bag : inventory.m_bag)
        if (bag)
            ReturnBag(ctx, *bag);
    // The items themselves survive: ReturnBag leaves them without a container, and their records
    // stay in the item array.
    if (inventory.m_bagEquip)
        ReturnBag(ctx, *inventory.m_bagEquip);
    ctx.inventoryTable.erase(found);
}

// The windows learn of the new state from the messages that follow: the reset tells them nothing.
void ResetContext(ItemClientContext& ctx) {
    // Inventories go first, while the bag and item tables that ReturnBag works on are still
    // filled. The id is passed by value, because the erase destroys the map entry it comes from.
    while (!ctx.inventoryTable.empty())
        DestroyInventory(ctx, ctx.inventoryTable.begin()->first);
    // Drops the bags that had no inventory, which the loop above did not reach.
    ctx.m_bagArray.clear();
    ctx.freeBagIndexes.clear();
    ctx.m_itemArray.clear();
    ctx.current = nullptr;
    ItemCliTablesReset(ctx);
}

CItem& ItemOf(uint32_t itemId) {
    // For callers that require the item: an unknown id is an assertion here, where ItemCliFindItem
    // answers null.
    CItem* item = ItemCliFindItem(itemId);
    ASSERT_TEXT(item, "item");
    return *item;
}

// ---- Context ----
void* ItemCliPropCreate() {
    auto* ctx = new ItemClientContext;
    ItemCliTablesReset(*ctx);
    // The factory runs on this context's thread, where slot 16 holds this context.
    ItemCliRegisterAgents();
    return ctx;
}

void ItemCliPropDestroy(void* context) {
    auto* ctx = static_cast<ItemClientContext*>(context);
    // The reset runs while the context still exists, so its records are unlinked in order and not
    // in the order the members happen to be destroyed.
    ResetContext(*ctx);
    delete ctx;
}

}   // namespace

uint32_t ItemCliActiveState(const CInventory& inventory, const CItem& item, uint32_t slot) {
    // Gives 1 for an item in use and 0 for one that is not. An item outside the inventory is never
    // in use.
    if (!item.IsInInventory())
        return 0;
    // A held bundle puts both weapon slots out of use.
    if (slot == 0)
        return inventory.heldBundle ? 0 : 1;
    if (slot == 1) {
        if (inventory.heldBundle)
            return 0;
        const CItem* main = inventory.m_bagEquip ? inventory.m_bagEquip->GetItem(0) : nullptr;
        // A two-handed weapon in slot 0 takes the second hand, so slot 1 gives 0. With slot 0
        // empty or holding another weapon it gives 1.
        return main && (main->data.flags & ITEM_DATA_FLAG_TWO_HANDED) ? 0 : 1;
    }
    return 1;
}

ItemClientContext& ItemCliCtx() {
    // For the operations, which cannot work without a context. The lookups that may run on one
    // without an item client go through ItemCliCtxOrNull.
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

void ItemCliSetViews(ItemCliViews* views) {
    s_views = views ? views : &s_noViews;
}

ItemCliViews& ItemCliGetViews() {
    return *s_views;
}

void ItemCliBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

void ItemCliSend(const void* record, uint32_t bytes) {
    // With neither a hook nor a connection the record is dropped without a word.
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

// ---- Lookups ----
uint32_t ItemCliBagSlotOfType(int32_t bagType, uint32_t messageSlot) {
    // The slot in the message counts for carried and storage bags alone. Two types have a fixed
    // slot, and the rest get ITEM_BAG_SLOTS, one past the last valid index, which
    // AddBagToInventory takes as no place in m_bag.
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
    // The id is the index, so an id past the end and one whose record was deleted both give null.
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
    // A bag that exists but lies in another inventory, or in none, counts as not found.
    return bag && bag->inventory == &inventory ? bag : nullptr;
}

// ---- Operations ----
void ItemCliItemSet(uint32_t itemId, const ItemData& data, uint32_t formulaPlusOne,
                    uint32_t formulaValue, bool replace) {
    ItemClientContext& ctx = ItemCliCtx();
    // There are three cases: an unknown id gets a new record, a known one is updated in place, and
    // a known one with replace set starts afresh at the same address.
    CItem* item = ItemCliFindItem(itemId);
    if (item)
        ItemCliAssignCancel(itemId);
    if (replace && item) {
        ItemCliMarketRemove(itemId);
        // A replacement is a new record of the id, but in the old one's place: the bag slot that
        // holds it, and the bag it provides, keep pointing at a live record.
        CItem fresh;
        fresh.itemId = itemId;
        fresh.agentId = item->agentId;
        fresh.bag = item->bag;
        fresh.container = item->container;
        fresh.slot = item->slot;
        fresh.equipSetMask = item->equipSetMask;
        // Just the inventory flag is carried over. The details flag falls until
        // ItemCliItemSetDetails sets it again.
        fresh.internalFlags = item->internalFlags & ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
        *item = std::move(fresh);
    }
    // True for an update in place alone. New and replaced items are therefore not announced by the
    // call at the end.
    const bool existed = item != nullptr && !replace;
    if (existed) {
        item->codes.clear();
        item->customizedFor.clear();
        item->description.clear();
        item->baseName.clear();
        item->name.clear();
        item->singularName.clear();
        item->internalFlags &= ItemClient::ITEM_FLAG_INTERNAL_INVENTORY;
    } else if (!item) {
        // The array grows to fit the id: with 5 places, id 12 makes it 13, the new ones null. The
        // records are held by pointer, so growing does not move them.
        if (itemId >= ctx.m_itemArray.size())
            ctx.m_itemArray.resize(itemId + 1);
        ctx.m_itemArray[itemId] = std::make_unique<CItem>();
        item = ctx.m_itemArray[itemId].get();
        item->itemId = itemId;
    }
    item->data = data;
    // The formula arrives one too high so that 0 can mean none: 0 is stored as ITEM_FORMULAS, 1 as
    // formula 0.
    item->formula = formulaPlusOne ? uint16_t(formulaPlusOne - 1) : uint16_t(ITEM_FORMULAS);
    item->formulaValue = formulaPlusOne ? uint8_t(formulaValue) : 0;
    item->quantity = 1;
    item->profession = ITEM_PROFESSION_ANY;
    // An item outside the inventory must not keep a place or a set from earlier.
    if (!item->IsInInventory()) {
        item->container = nullptr;
        item->slot = 0;
        item->equipSetMask = 0;
    }
    if (existed)
        ItemCliItemChanged(*item);
}

void ItemCliItemSetDetails(CItem& item, uint32_t defId, uint32_t quantity,
                           const std::u16string& baseName, const uint32_t* codes,
                           uint32_t codeCount) {
    // Callers pass the codes without the terminator, which is appended here. Two codes are stored
    // as three entries, and none as the terminator alone.
    ASSERT_TEXT(!codeCount || codes[codeCount - 1] != ITEM_CODE_TERMINATOR,
                "!count || code[count - 1] != ITEM_CODE_TERMINATOR");
    item.defId = defId;
    item.quantity = uint16_t(quantity);
    item.codes.assign(codes, codes + codeCount);
    item.codes.push_back(ITEM_CODE_TERMINATOR);
    item.baseName = baseName;
    // Called after the base name and the codes are stored, because it is given nothing but the
    // item.
    ItemCliComposeNames(item);
    item.internalFlags |= ItemClient::ITEM_FLAG_INTERNAL_DETAILS;
}

void ItemCliItemChanged(const CItem& item) {
    // Agent id 0 means that no agent shows the item, so there is none to reload.
    if (item.agentId)
        ItemCliGetViews().AvItemReload(item.agentId);
    ItemCliUi::Send<ITEM_UI_MSG_ITEM_CHANGED>(item.itemId);
    ItemCliGetViews().CpsRefreshItem(item.itemId);
}

void ItemCliItemDelete(uint32_t itemId) {
    ItemClientContext& ctx = ItemCliCtx();
    // Deleting an unknown id is an assertion, so callers look the id up first.
    CItem& item = ItemOf(itemId);
    ItemCliAssignCancel(itemId);
    // A record that goes must leave nothing pointing at it.
    if (item.container)
        ItemCliTakeItemOut(item);
    // The bag the item provided stays, now without a bag item.
    if (item.bag) {
        item.bag->bagItem = nullptr;
        item.bag = nullptr;
    }
    // Every inventory is searched, because a held bundle or an equip set can point at an item that
    // lies in no bag. These links are cut without a message.
    for (auto& [id, inventory] : ctx.inventoryTable) {
        if (inventory->heldBundle == &item)
            inventory->heldBundle = nullptr;
        for (auto& set : inventory->equipSets)
            for (CItem*& hand : set)
                if (hand == &item)
                    hand = nullptr;
    }
    ASSERT_TEXT(ctx.m_itemArray[itemId].get() == &item, "m_itemArray[itemId] == item");
    // The place stays empty, so the other ids keep their index.
    ctx.m_itemArray[itemId].reset();
}

void ItemCliInventoryCreate(uint32_t inventoryId, uint32_t other) {
    ItemClientContext& ctx = ItemCliCtx();
    ASSERT(!ctx.inventoryTable.count(inventoryId));
    auto inventory = std::make_unique<CInventory>();
    inventory->inventoryId = inventoryId;
    // With other at 0 the inventory is the player's own and becomes the current one, which
    // ItemCliGetInventoryId reports.
    inventory->notPlayer = other ? 1 : 0;
    if (!other)
        ctx.current = inventory.get();
    ctx.inventoryTable.emplace(inventoryId, std::move(inventory));
}

void ItemCliBagCreate(CInventory& inventory, int32_t bagType, uint32_t bagSlot, uint32_t bagId,
                      uint32_t size, CItem* bagItem) {
    CBag& bag =
        NewBag(ItemCliCtx(), bagType, ItemCliBagSlotOfType(bagType, bagSlot), bagId, size, bagItem);
    AddBagToInventory(inventory, bag);
}

void ItemCliInventoryDestroy(uint32_t inventoryId) {
    DestroyInventory(ItemCliCtx(), inventoryId);
}

void ItemCliPutItem(CItem& item, CBag& bag, uint32_t slot) {
    // The item must be out of its old bag and the target slot free. Callers that move an item take
    // it out first.
    ASSERT(slot < bag.items.size());
    ASSERT_TEXT(!bag.GetItem(slot), "!bagParent->GetItem(slot)");
    ASSERT(!item.container);
    bag.items[slot] = &item;
    ++bag.itemCount;
    // The item and the bag are linked before anything is sent, because the state of slot 1 is
    // worked out from what slot 0 holds.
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
            // The other hand may change state. A two-handed weapon put into slot 0 beside an item
            // in slot 1, with no bundle held, gives state 1 for slot 0 and then 0 for slot 1.
            AnnounceWeaponSlot(*inventory, 1 - slot);
            FollowEquippedWeapons(*inventory);
        }
    } else if (IsPaneType(bag.bagType)) {
        ItemCliUi::Send<ITEM_UI_MSG_BAG_ITEM_ADDED>({inv, item.itemId, bag.bagSlot, slot});
    }
}

void ItemCliTakeItemOut(CItem& item) {
    // Read before RemoveItem, which clears the container. The mask is tested after it, since
    // FollowEquippedWeapons may already have taken the item out of the current set.
    CInventory* inventory = item.container ? item.container->inventory : nullptr;
    RemoveItem(item);
    if (inventory && item.equipSetMask)
        RemoveFromEquipSets(*inventory, item);
}

void ItemCliUseAsBag(CInventory& inventory, CItem& item, uint32_t bagSlot, uint32_t bagId,
                     uint32_t size) {
    ASSERT_TEXT(bagSlot <= ITEM_BAG_SLOT_BASIC_LAST, "bagSlot < ITEM_BAG_SLOTS");
    // An item used as a bag lies in no bag itself, so it leaves its place first.
    if (item.container)
        ItemCliTakeItemOut(item);
    CBag& bag = NewBag(ItemCliCtx(), ITEM_BAG_CARRIED, bagSlot, bagId, size, &item);
    AddBagToInventory(inventory, bag);
}

void ItemCliRemoveBag(CBag& bag) {
    // Unlike ReturnBag, this keeps the record: the bag stays in the table with its id and items
    // until a bag with the same id is created or the context is reset.
    CInventory* inventory = bag.inventory;
    ASSERT_TEXT(inventory, "inventory");
    if (bag.bagItem && bag.bagItem->bag == &bag)
        bag.bagItem->bag = nullptr;
    for (CItem* item : bag.items) {
        if (!item)
            continue;
        // The items stay in the bag, with container and slot unchanged, but no longer count as in
        // the inventory.
        item->internalFlags &= ~uint32_t(ItemClient::ITEM_FLAG_INTERNAL_INVENTORY);
        if (item->equipSetMask)
            RemoveFromEquipSets(*inventory, *item);
    }
    if (bag.bagType == ITEM_BAG_EQUIPPED) {
        ASSERT_TEXT(inventory->m_bagEquip == &bag, "m_bagEquip");
        inventory->m_bagEquip = nullptr;
    } else {
        ASSERT_TEXT(bag.bagSlot < ITEM_BAG_SLOTS, "bagSlot < ITEM_BAG_SLOTS");
        ASSERT_TEXT(inventory->m_bag[bag.bagSlot] == &bag, "m_bag[bagSlot]");
        inventory->m_bag[bag.bagSlot] = nullptr;
        if (bag.bagType == ITEM_BAG_STORAGE)
            --inventory->storageBagCount;
    }
    // Comes while the bag still has its slot and items, which the messages name.
    AnnounceBagRemoved(*inventory, bag);
    bag.inventory = nullptr;
}

// The bag the item provides leaves its carried slot as a removed bag does, then the item goes
// into the target bag's slot.
void ItemCliBagIntoBag(CItem& item, CBag& target, uint32_t slot) {
    // Kept in a local because ItemCliRemoveBag clears item.bag.
    CBag* provided = item.bag;
    ASSERT_TEXT(provided, "bag");
    ASSERT_TEXT(provided->bagSlot <= ITEM_BAG_SLOT_BASIC_LAST,
                "bagSlot >= ITEM_BAG_SLOT_BASIC_FIRST && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST");
    if (provided->inventory)
        ItemCliRemoveBag(*provided);
    // ItemCliRemoveBag leaves bagItem set, and it is not called for a bag without an inventory, so
    // both ends of the link are cut here.
    provided->bagItem = nullptr;
    item.bag = nullptr;
    if (item.container)
        RemoveItem(item);
    // Tested after the removal, so it also stops a bag from being put into itself: its inventory
    // is null by now.
    ASSERT_TEXT(target.inventory, "targetBag");
    ItemCliPutItem(item, target, slot);
}

void ItemCliSwapBags(CInventory& inventory, uint32_t slot1, uint32_t slot2) {
    if (slot1 == slot2)
        return;
    ASSERT_TEXT(slot1 <= ITEM_BAG_SLOT_BASIC_LAST,
                "slot1 >= ITEM_BAG_SLOT_BASIC_FIRST && slot1 <= ITEM_BAG_SLOT_BASIC_LAST");
    ASSERT_TEXT(slot2 <= ITEM_BAG_SLOT_BASIC_LAST,
                "slot2 >= ITEM_BAG_SLOT_BASIC_FIRST && slot2 <= ITEM_BAG_SLOT_BASIC_LAST");
    std::swap(inventory.m_bag[slot1], inventory.m_bag[slot2]);
    // Either slot may be empty, and the swap then simply moves the other bag. Items point at their
    // bag and not at its slot, so just bagSlot has to be corrected.
    if (inventory.m_bag[slot1])
        inventory.m_bag[slot1]->bagSlot = slot1;
    if (inventory.m_bag[slot2])
        inventory.m_bag[slot2]->bagSlot = slot2;
    ItemCliUi::Send<ITEM_UI_MSG_BAGS_SWAPPED>({inventory.inventoryId, slot1, slot2});
}

void ItemCliCompactBag(CBag& bag) {
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < bag.items.size(); ++slot) {
        CItem* item = bag.items[slot];
        if (!item)
            continue;
        // Items slide down in order: A, empty, B, empty, C becomes A, B, C in slots 0 to 2. Since
        // next is never past slot, the place written to is already empty.
        if (slot != next) {
            bag.items[next] = item;
            bag.items[slot] = nullptr;
            item->slot = uint8_t(next);
        }
        ++next;
    }
    if (bag.inventory && bag.bagType == ITEM_BAG_CARRIED)
        ItemCliUi::Send<ITEM_UI_MSG_BAG_COMPACTED>({bag.inventory->inventoryId, bag.bagSlot});
}

// The items past a shrinking bag's end leave it as when taken out: no slot, container or
// inventory points at a place that no longer exists.
void ItemCliResizeBag(CBag& bag, uint32_t size) {
    // Going from 10 places to 6 takes out the items of slots 6 to 9. This has to precede the
    // resize, because RemoveItem asserts that the slot lies inside the bag. When the bag grows,
    // the loop does not run.
    for (uint32_t slot = size; slot < bag.items.size(); ++slot)
        if (CItem* item = bag.items[slot])
            ItemCliTakeItemOut(*item);
    bag.items.resize(size, nullptr);
    if (bag.inventory)
        ItemCliUi::Send<ITEM_UI_MSG_BAG_RESIZED>({bag.inventory->inventoryId, bag.bagSlot, size});
}

void ItemCliMoveItem(CItem& item, CBag& bag, uint32_t slot) {
    // RemoveItem and not ItemCliTakeItemOut: a move within the inventory keeps the item in its
    // other equip sets, and a storage bag is dealt with below.
    if (item.container)
        RemoveItem(item);
    ItemCliPutItem(item, bag, slot);
    if (bag.bagType == ITEM_BAG_STORAGE && bag.inventory && item.equipSetMask)
        RemoveFromEquipSets(*bag.inventory, item);
}

void ItemCliExchangeItems(CItem& item1, CItem& item2) {
    ASSERT_TEXT(item1.IsInInventory() && item1.container, "item1->IsInInventory()");
    ASSERT_TEXT(item2.IsInInventory() && item2.container, "item2->IsInInventory()");
    // Bags and slots are noted first, because RemoveItem clears them in the items.
    CBag& bag1 = *item1.container;
    CBag& bag2 = *item2.container;
    const uint32_t slot1 = item1.slot;
    const uint32_t slot2 = item2.slot;
    // Item 2 is about to enter bag 1, so if that is storage it leaves its sets now, while the
    // inventory that has them is still reached through its old bag.
    if (bag1.bagType == ITEM_BAG_STORAGE && bag2.inventory && item2.equipSetMask)
        RemoveFromEquipSets(*bag2.inventory, item2);
    if (bag2.bagType == ITEM_BAG_STORAGE && bag1.inventory && item1.equipSetMask)
        RemoveFromEquipSets(*bag1.inventory, item1);
    RemoveItem(item1);
    // Both items come out before either goes in, since ItemCliPutItem asserts that the slot is
    // free.
    RemoveItem(item2);
    ItemCliPutItem(item1, bag2, slot2);
    ItemCliPutItem(item2, bag1, slot1);
}

void ItemCliSetHeldBundle(CInventory& inventory, CItem* item) {
    inventory.heldBundle = item;
    // Both hands are announced because the bundle decides the state of each. A null item puts them
    // back in use.
    AnnounceWeaponSlot(inventory, 0);
    AnnounceWeaponSlot(inventory, 1);
}

void ItemCliAddGold(CInventory& inventory, int32_t amount) {
    // Added as unsigned, so an overflow wraps and is not undefined as it would be for signed
    // numbers. A negative amount subtracts: 100 and -30 give 70.
    inventory.gold = int32_t(uint32_t(inventory.gold) + uint32_t(amount));
    ItemCliUi::Send<ITEM_UI_MSG_GOLD>({inventory.inventoryId, inventory.gold});
}

void ItemCliAddStorageGold(CInventory& inventory, int32_t amount) {
    inventory.storageGold = int32_t(uint32_t(inventory.storageGold) + uint32_t(amount));
    ItemCliUi::Send<ITEM_UI_MSG_STORAGE_GOLD>({inventory.inventoryId, inventory.storageGold});
}

void ItemCliSetCurrentEquipSet(CInventory& inventory, uint32_t set) {
    if (inventory.notPlayer)
        return;
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    if (set == inventory.currentSet)
        return;
    // The equipped bag is not touched here. Weapons put in or taken out afterwards are recorded in
    // the new set.
    inventory.currentSet = set;
    ItemCliUi::Send<ITEM_UI_MSG_CURRENT_EQUIP_SET>({inventory.inventoryId, set});
}

void ItemCliSetEquipSet(CInventory& inventory, uint32_t set, CItem* main, CItem* off) {
    SetEquipSet(inventory, set, main, off);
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
    // Unlike the getters around it, this one asserts on an unknown item. ITEM_EQUIP_SLOT_NONE
    // means that the item exists but is not equipped.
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
    // An item that serves as a bag has no container, so its owner is found through the bag it
    // provides.
    if (item->bag && item->bag->inventory)
        return item->bag->inventory->inventoryId;
    return 0;
}

uint32_t ItemCliHasInventory() {
    return ItemCliGetInventoryId() ? 1 : 0;
}

uint32_t ItemCliGetInventoryId() {
    const ItemClientContext* ctx = ItemCliCtxOrNull();
    // 0 stands for no inventory, which ItemCliHasInventory relies on.
    return ctx && ctx->current ? ctx->current->inventoryId : 0;
}
