// The item helpers: inventories and their agents, equip masks, and the player's item moves as the
// clients' requests. Every request goes through the clients' screens interfaces.
#include "qv/ui/game/controls/GmItemHelpers.h"

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/sound/SndScreens.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliScreens.h"

namespace {

// A sound of the interface, played to its end.
void GmItemPlaySound(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    SndGetScreens().SndPlay(path, SND_FLAG_PRIORITY | SND_FLAG_NO_HANDLE | 2);
}

// Walks the client's hero enumeration and returns the first hero whose agent or inventory matches,
// or null when the enumeration ends. Callers pass the one id they know and 0 for the other.
const CharCliHeroActive* GmItemFindHero(uint32_t agentId, uint32_t inventoryId) {
    CharCliScreens& client = CharCliGetScreens();
    uint32_t cursor = 0;
    while (const CharCliHeroActive* hero = client.CharCliHeroEnum(&cursor)) {
        // An id of 0 is left out of the match; without these tests a hero record holding 0 in the
        // other field would match by accident.
        if ((agentId && hero->agent == agentId) ||
            (inventoryId && hero->inventoryId == inventoryId))
            return hero;
    }
    return nullptr;
}

}   // namespace

bool GmItemEquipMaskHasWeapon(uint32_t equipMask) {
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL),
                "equipMask == (equipMask & EQUIP_MASK_ALL)");
    // A mask of 0x5 (slots 0 and 2) gives 0x1, so it holds a weapon. The same mask passes
    // GmItemEquipMaskHasNonWeapon too: the two answers do not exclude each other, and an empty
    // mask fails both.
    return (equipMask & EQUIP_MASK_WEAPONS) != 0;
}

bool GmItemEquipMaskHasNonWeapon(uint32_t equipMask) {
    ASSERT_TEXT(equipMask == (equipMask & EQUIP_MASK_ALL),
                "equipMask == (equipMask & EQUIP_MASK_ALL)");
    // The kept bits are 0x1FF without 0x3, that is 0x1FC: slots 2 to 8.
    return (equipMask & EQUIP_MASK_ALL & ~EQUIP_MASK_WEAPONS) != 0;
}

uint32_t GmItemInventoryGetAgent(uint32_t inventoryId) {
    ASSERT_TEXT(inventoryId, "inventoryId");
    // The player's own inventory is compared first and answered with the controlled agent; the
    // heroes are searched only for other ids.
    if (inventoryId == ItemCliGetScreens().ItemCliGetInventoryId())
        return CharCliGetScreens().CharCliAgentGetControlled();
    const CharCliHeroActive* hero = GmItemFindHero(0, inventoryId);
    return hero ? hero->agent : 0;
}

uint32_t GmItemAgentGetInventory(uint32_t agentId) {
    ASSERT_TEXT(agentId, "agentId");
    if (agentId == CharCliGetScreens().CharCliAgentGetControlled())
        return ItemCliGetScreens().ItemCliGetInventoryId();
    const CharCliHeroActive* hero = GmItemFindHero(agentId, 0);
    // An agent that is neither controlled nor a hero is an ordinary answer here, so callers must
    // be ready for 0.
    return hero ? hero->inventoryId : 0;
}

void GmItemEquipOnAgent(uint32_t sourceItemId, uint32_t targetAgentId) {
    ASSERT_TEXT(sourceItemId, "sourceItemId");
    ASSERT_TEXT(targetAgentId, "targetAgentId");
    // The sound starts before the target is looked at, for the player and for heroes alike.
    GmItemPlaySound(GM_ITEM_SOUND_EQUIP);
    CharCliScreens& client = CharCliGetScreens();
    if (targetAgentId == client.CharCliAgentGetControlled()) {
        client.CharCliEquipItem(sourceItemId);
        return;
    }
    // The hero record is only checked for being there; the request below names the hero by agent
    // id, and takes it ahead of the item.
    ASSERT_TEXT(GmItemFindHero(targetAgentId, 0), "targetAgentId");
    client.CharCliHeroEquipItem(targetAgentId, sourceItemId);
}

void GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag,
                        uint32_t targetSlot) {
    GmItemPlaySound(GM_ITEM_SOUND_UNEQUIP);
    // targetBag is a bag slot, but both unequip requests take the id of the bag, so it is
    // translated once for either branch.
    const uint32_t bagId = ItemCliGetScreens().ItemCliGetBagId(targetBag);
    CharCliScreens& client = CharCliGetScreens();
    if (sourceAgentId == client.CharCliAgentGetControlled()) {
        client.CharCliUnequipItem(equipSlot, bagId, targetSlot);
        return;
    }
    ASSERT_TEXT(GmItemFindHero(sourceAgentId, 0), "sourceAgentId");
    client.CharCliHeroUnequipItem(sourceAgentId, equipSlot, bagId, targetSlot);
}

void GmItemMoveToBag(const GmItemMoveParam& move) {
    ItemCliScreens& items = ItemCliGetScreens();
    const uint32_t item = move.sourceItemId;
    ASSERT_TEXT(item, "sourceItemId");
    ASSERT_TEXT(items.ItemCliValidate(item), "ItemCliValidate(sourceItemId)");
    ASSERT_TEXT(move.quantity, "quantity");
    ASSERT_TEXT(move.targetBag < ITEM_BAG_SLOTS, "targetBag < ITEM_BAG_SLOTS");

    // ITEM_BAG_SLOTS is one past the last bag slot and stands for "not a bag in use"; the value
    // must be set before the call, because the test below reads it as that answer.
    uint32_t bagSlot = ITEM_BAG_SLOTS, bagCount = 0;
    items.ItemCliBagItemGetSlot(item, &bagSlot, &bagCount);
    const bool bagInUse = bagSlot != ITEM_BAG_SLOTS;
    if (bagInUse && bagCount)
        return;   // a bag in use moves only once it is empty

    const uint32_t equipSlot = items.ItemCliGetEquipSlot(item);
    const uint32_t total = items.ItemCliGetQuantity(item);
    // An item that is not worn takes one of three requests. A bag in use goes to another bag slot
    // whatever the quantity; otherwise, of a stack of 20, a quantity of 20 moves the stack and a
    // quantity of 5 splits it.
    if (equipSlot == ITEM_EQUIP_SLOT_NONE) {
        if (bagInUse)
            items.ItemCliEquipBag(item, move.targetBag, move.targetSlot);
        else if (move.quantity == total)
            items.ItemCliMoveItem(item, move.targetBag, move.targetSlot);
        else
            items.ItemCliSplitStack(item, move.quantity, move.targetBag, move.targetSlot);
        return;
    }
    // The unequip request carries no quantity, so a worn item can only come off as its whole
    // stack.
    ASSERT_TEXT(move.quantity == total, "quantity == sourceQuantityTotal");
    const uint32_t owner = items.ItemCliGetOwnerInventoryId(item);
    // GmItemInventoryGetAgent asserts on an id of 0, so an item without an owner skips it, and
    // both failures meet in the assertion below.
    const uint32_t sourceAgentId = owner ? GmItemInventoryGetAgent(owner) : 0;
    ASSERT_TEXT(sourceAgentId, "sourceAgentId");
    GmItemUnequipToBag(sourceAgentId, equipSlot, move.targetBag, move.targetSlot);
}
