// qv/ui/game/controls/GmItemHelpers.h: what every item window shares: which agent an inventory
// belongs to and which inventory an agent carries (the controlled character's or a hero's), the
// equip masks, the player's drags of items turned into the item and character clients' requests,
// the stack split prompt and the item tooltips. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// One bit per equip slot; slots 0 and 1 hold the weapons.
constexpr uint32_t EQUIP_MASK_ALL = 0x1FF;
constexpr uint32_t EQUIP_MASK_WEAPONS = 0x3;

// Sounds of putting an item on and taking it off.
enum : uint32_t {
    GM_ITEM_SOUND_EQUIP = 91608,
    GM_ITEM_SOUND_UNEQUIP = 91625,
};

// The mask holds a weapon slot, or any other slot; a mask outside EQUIP_MASK_ALL is asserted.
bool GmItemEquipMaskHasWeapon(uint32_t equipMask);
bool GmItemEquipMaskHasNonWeapon(uint32_t equipMask);
// The agent that carries an inventory (the controlled character's for the current inventory, else
// the hero's whose it is; 0 when none), and the inventory an agent carries (0 when the agent is
// neither). Ids of 0 are asserted.
uint32_t GmItemInventoryGetAgent(uint32_t inventoryId);
uint32_t GmItemAgentGetInventory(uint32_t agentId);

// Puts an item on the controlled character or on a hero; any other agent is asserted.
void GmItemEquipOnAgent(uint32_t sourceItemId, uint32_t targetAgentId);

// An item, or `quantity` of its stack, into a bag slot's slot: a move, a split, a bag item put
// in use, or an equipped item taken off (then the whole stack). A bag in use that holds items
// stays where it is.
struct GmItemMoveParam {
    uint32_t sourceItemId;
    uint32_t quantity;
    uint32_t targetBag;   // bag slot, below ITEM_BAG_SLOTS
    uint32_t targetSlot;
};
void GmItemMoveToBag(const GmItemMoveParam& move);
// Takes what an agent wears in an equip slot off into a bag slot's slot.
void GmItemUnequipToBag(uint32_t sourceAgentId, uint32_t equipSlot, uint32_t targetBag,
                        uint32_t targetSlot);

// The stack split prompt ("GmItemSplit"): how many items of a stack to use, 1 to the stack's
// size. OK tells the parent GM_ITEM_SPLIT_NOTIFY_OK with p1 a GmItemSplitResult* and closes the
// prompt; it closes by itself when its item leaves its bag, and follows the stack's size.
struct GmItemSplitParam {
    uint32_t itemId;           // a stack of more than one
    const char16_t* okLabel;   // coded
    const char16_t* prompt;    // coded
};
struct GmItemSplitResult {
    uint32_t itemId;
    uint32_t count;
};
enum : uint32_t {
    GM_ITEM_SPLIT_MSG_GET_SLOT = 70,   // out u32[2]: the caller's inventory slot
    GM_ITEM_SPLIT_MSG_SET_SLOT = 71,   // const u32[2]
};
constexpr uint32_t GM_ITEM_SPLIT_NOTIFY_OK = 6;
uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The item tooltips (tip procs for FrameSetTip): a title with the item's composed name over its
// composed information, refreshed when the item changes (ITEM_UI_MSG_ITEM_CHANGED). Create
// parameters, u32 words: element {element}; item, PvP item and unlock {id, info flags}; counted
// {item, quantity, info flags}; two items {first, second, info flags}; stack {item, stack size,
// info flags}, which adds how many whole stacks the item makes. The item tip with tip style
// GM_TIP_ITEM_STYLE_OWNER_LEVEL names the item at its owner's level. At most 400 wide.
constexpr uint32_t GM_TIP_ITEM_STYLE_OWNER_LEVEL = 0x1000;
constexpr uint32_t GM_TIP_ITEM_MAX_WIDTH = 400;
uint32_t GmTipItemElementProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemPairProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemCountProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t GmTipItemStackProc(const FrameMsgHdr* hdr, void* payload, void* out);
