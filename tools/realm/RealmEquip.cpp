// The realm's answers to the character's equip commands (tools/realm/RealmItems.h): an item of a
// carried bag put on (c2s 46, or 47 naming the character's own agent) goes into the equip slot of
// its type, by a move (s2c 330) when the slot is free and an exchange with the item worn there
// (337) when not; a worn item taken off (77, or 78) goes into a free slot of a carried bag or the
// storage, or with bag 0 into the first free slot of the carried bags in their order (330). The
// realm's choices where the protocol leaves them open: the character has no heroes, so a command
// for any other agent is refused; taking off into a taken slot is refused (no swaps), as a move.
#include <algorithm>

#include "net/game/GcGameChannel.h"
#include "qv/item/ItemCli.h"
#include "qv/net/srv/GcAuthServer.h"
#include "qv/net/srv/GcChannelServer.h"
#include "tools/realm/RealmItems.h"

namespace {

// Bag 0 in a take-off: the first free place.
constexpr uint32_t EQUIP_FIRST_FREE_BAG = 0;

}   // namespace

void CRealmItems::OnEquip(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const bool hero = msg.id == CHAR_CMD_ITEM_47;
    if (hero && GcRecordWord(msg, 4) != copy.agent)
        return Refuse("an equip", "an agent that is not the character's");
    const uint32_t id = GcRecordWord(msg, hero ? 8 : 4);
    Item* item = Held(copy, id);
    if (!item)
        return Refuse("an equip", "an item the character does not hold");
    const Bag* from = BagOf(copy, item->bag);
    if (!from || from->type == ITEM_BAG_EQUIPPED)
        return Refuse("an equip", "an item already worn");
    const uint32_t equipSlot = EquipSlotOfType(item->def.type);
    if (equipSlot == ITEM_EQUIP_SLOT_NONE)
        return Refuse("an equip", "an item that is not worn");
    const uint32_t worn = ItemAt(copy, REALM_ITEMS_EQUIP_BAG, equipSlot);
    if (!worn)
        return MoveItem(conn, id, *item, REALM_ITEMS_EQUIP_BAG, equipSlot);
    Item& off = copy.items.at(worn);
    std::swap(item->bag, off.bag);
    std::swap(item->slot, off.slot);
    CGcRecord(ITEM_MSG_EXCHANGE).U32(REALM_ITEMS_INVENTORY).U32(id).U32(worn).SendOn(conn);
}

void CRealmItems::OnUnequip(CGcChannelConn& conn, Copy& copy, const GcClientMessage& msg) {
    const bool hero = msg.id == CHAR_CMD_ITEM_78;
    if (hero && GcRecordWord(msg, 4) != copy.agent)
        return Refuse("a take-off", "an agent that is not the character's");
    const uint32_t first = hero ? 8 : 4;
    const uint32_t equipSlot = GcRecordWord(msg, first);
    uint32_t bag = GcRecordWord(msg, first + 4), slot = GcRecordWord(msg, first + 8);
    const uint32_t id =
        equipSlot < ITEM_EQUIP_SLOTS ? ItemAt(copy, REALM_ITEMS_EQUIP_BAG, equipSlot) : 0;
    if (!id)
        return Refuse("a take-off", "an equip slot that holds nothing");
    if (bag == EQUIP_FIRST_FREE_BAG && !FirstFree(copy, &bag, &slot))
        return Refuse("a take-off", "no free slot in the carried bags");
    const Bag* to = BagOf(copy, bag);
    if (to && to->type == ITEM_BAG_EQUIPPED)
        return Refuse("a take-off", "the equipped items' bag");
    if (const char* refusal = PlaceRefusal(copy, id, bag, slot))
        return Refuse("a take-off", refusal);
    MoveItem(conn, id, copy.items.at(id), bag, slot);
}

bool CRealmItems::FirstFree(const Copy& copy, uint32_t* bag, uint32_t* slot) {
    std::vector<const Bag*> carried;
    for (const Bag& each : copy.bags)
        if (each.type == ITEM_BAG_CARRIED)
            carried.push_back(&each);
    std::sort(carried.begin(), carried.end(),
              [](const Bag* a, const Bag* b) { return a->bagSlot < b->bagSlot; });
    for (const Bag* each : carried)
        for (uint32_t free = 0; free < each->size; ++free)
            if (!ItemAt(copy, each->id, free)) {
                *bag = each->id;
                *slot = free;
                return true;
            }
    return false;
}
