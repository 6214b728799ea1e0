// qv/ui/game/charcreate/CrLook.h: the look pages of character creation: the appearance group with
// its four pickers of live doll cells (state 3) and the equipment colour group (state 4). Each
// page takes the creation context as its create parameter. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/frame/Frame.h"

// Appearance group (page "Appearance") and its pickers and cells.
struct CrAppearancePickCreate {
    struct CrContext* context;
    uint32_t property;   // appearance slot
    uint32_t view;       // the cells' doll framing
};
enum : uint32_t {
    CR_APPEARANCE_CELLS = 16,
    CR_PICK_MSG_ACTIVATE = 70,   // FrameMsgWord: active
};
uint32_t CrAppearanceProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrAppearancePickProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrAppearanceCellProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrAppearancePickBackgroundProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrLabelBackgroundProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The selected index after an arrow key (28 down, 29 left, 30 right, 31 up) from `index` of
// `count` choices; rows of four, wrapping.
uint32_t CrAppearancePickStep(uint32_t key, uint32_t index, uint32_t count);
// The picker's ideal height for `count` choices.
float CrAppearancePickHeight(uint32_t count);

// Equipment colour group (page "ItemColor") and its slot pickers.
uint32_t CrItemColorProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrItemColorPickProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrItemColorShowHeadProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Preview doll (page "Doll"): drives the pregame frame's creation character with the appearance
// and the starter items, putting an item on only once all its archive files are present. Its
// "Download" child shows a downloading label and one icon per equip slot still waiting.
uint32_t CrAppearanceDollProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t CrDownloadProc(const FrameMsgHdr* hdr, void* payload, void* out);
enum : uint32_t {
    CR_DOWNLOAD_MSG_ADD = 70,      // FrameMsgWord: item equip slot
    CR_DOWNLOAD_MSG_REMOVE = 71,   // FrameMsgWord: item equip slot
};
