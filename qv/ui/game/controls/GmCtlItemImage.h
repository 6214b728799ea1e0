// qv/ui/game/controls/GmCtlItemImage.h: the item image, the icon cell of every item window: an
// item of the item client, a PvP item or a PvP unlock as its icon in a slot frame, with an overlay,
// a badge, a key label and a stack count, and the item tooltip. Game view thread. Everything it
// draws is a textured quad of the class's shared art; while the icon's file is not in the archive
// a placeholder child waits for it and fades out once it came.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    GM_CTL_ITEM_TYPE_ITEM = 0,         // an item id of the item client
    GM_CTL_ITEM_TYPE_PVP_ITEM = 1,     // an index into the PvP item table
    GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2,   // an index into the PvP unlock table
    GM_CTL_ITEM_TYPES = 3,             // no item
};
enum : uint32_t {
    GM_CTL_ITEM_IMAGE_STYLE_NO_FRAME = 0x1,   // 0x1 or 0x2: no slot frame
    GM_CTL_ITEM_IMAGE_STYLE_NO_FRAME2 = 0x2,
    GM_CTL_ITEM_IMAGE_STYLE_SELECTED = 0x4,      // slot frame and overlay cell 3
    GM_CTL_ITEM_IMAGE_STYLE_FADED = 0x8,         // overlay cell 2, the icon at alpha 192, no tip
    GM_CTL_ITEM_IMAGE_STYLE_COUNT = 0x20,        // the stack count
    GM_CTL_ITEM_IMAGE_STYLE_BADGE_B = 0x40,      // badge B
    GM_CTL_ITEM_IMAGE_STYLE_BADGE_E = 0x80,      // badge E in place of badge B
    GM_CTL_ITEM_IMAGE_STYLE_TIP_SIDE = 0x100,    // the tip at placement 10, alignment 5
    GM_CTL_ITEM_IMAGE_STYLE_FIXED_ART = 0x200,   // the fixed art D in place of the item's icon
    GM_CTL_ITEM_IMAGE_STYLE_NO_TIP = 0x400,
    GM_CTL_ITEM_IMAGE_STYLE_HIGHLIGHT = 0x800,   // overlay cell 1
    GM_CTL_ITEM_IMAGE_STYLE_FRAME_2 = 0x1000,    // slot frame cell 2
};
// Create parameter (optional): {style, PvP parameter, item, type}.
struct GmCtlItemImageCreate {
    uint32_t style;
    uint32_t pvpParam;
    uint32_t item;
    uint32_t type;
};
// Message 75's payload.
struct GmCtlItemImageItem {
    uint32_t pvpParam;
    uint32_t item;
    uint32_t type;
};
// Message 76's payload.
struct GmCtlItemImageSize {
    float width, height;
};
enum : uint32_t {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70,    // out u32*: the item id
    GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71,   // out u32*: the override, else the quantity
    GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72,   // FrameMsgWord count, or 0xFFFFFFFF none
    GM_CTL_ITEM_IMAGE_MSG_SET_STYLE = 73,   // FrameMsgWord
    GM_CTL_ITEM_IMAGE_MSG_SET_KEY = 74,     // FrameMsgWord key code, 0 none
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75,    // const GmCtlItemImageItem*
    GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 76,    // const GmCtlItemImageSize*: the ideal size
};
constexpr uint32_t GM_CTL_ITEM_IMAGE_COUNT_NONE = 0xFFFFFFFF;
constexpr uint32_t GM_CTL_ITEM_IMAGE_COUNT_SHOWN_MAX = 9999;   // four digits
// The placeholder's notification to the control: the icon came.
constexpr uint32_t GM_CTL_ITEM_IMAGE_NOTIFY_ARRIVED = 6;
constexpr uint32_t GM_CTL_ITEM_IMAGE_CHILD_PLACEHOLDER = 0;
constexpr float GM_CTL_ITEM_IMAGE_POLL = 0.1f;   // seconds between looks at the archive
constexpr float GM_CTL_ITEM_IMAGE_FADE = 0.75f;

uint32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The placeholder: create parameter {item, icon material, type}.
uint32_t GmCtlItemImageWaitProc(const FrameMsgHdr* hdr, void* payload, void* out);

// What the cell draws, by its style and contents (tests).
// The stack count's digits left to right into digits; their count (none below 2).
uint32_t GmCtlItemImageDigits(uint32_t count, uint32_t digits[4]);
// The key label's cell of art C for a key code; UINT32_MAX: no label.
uint32_t GmCtlItemImageKeyCell(uint32_t keyCode);
// The slot frame's cell of art A and the overlay's of art F.
uint32_t GmCtlItemImageFrameCell(uint32_t style);
uint32_t GmCtlItemImageOverlayCell(uint32_t style);
// The slot frame's colour for an item's flags with the rarity preference on.
uint32_t GmCtlItemImageRarityColor(uint32_t itemFlags);
// The stack count a cell shows: the override, or the quantity when there is none; at most 9999.
uint32_t GmCtlItemImageShownCount(uint32_t override, uint32_t quantity);
