// qv/ui/char/CharSelectPending.h: what the character select frame and its selector use from the
// info panel, the sort control, the slot order, the offer panel and the card carousel, which are
// written beside this screen. The definitions in CharSelectPendingStub.cpp stand in for them and
// record their calls until the real ones join the tree. Main event context thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrMaterial.h"
#include "qv/net/cli/GcAuthMsg.h"

// The enum preference of the card order: 0 by slot, 1 by name, 2 by type.
constexpr uint32_t PREF_ENUM_CHAR_SORT_ORDER = 0;

// Info panel ("Info"): create parameter the character name; message 75 shows another name.
uint32_t CharSelectInfoProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The class the character select pushes on the info panel to draw its background.
uint32_t CharSelectInfoBackProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Sort control ("Sort"): passes its drop list's choice up as notification 6 {item index}.
uint32_t CharSelectSortProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Offer panel ("Purchase"): message 70 gives it the offer flags.
uint32_t CharSelectOfferProc(const FrameMsgHdr* hdr, void* payload, void* out);

// One card slot of the character list: index -1 until the saved order places it; a zero entry is
// an empty slot.
struct CharSelectSlot {
    int32_t index;
    GcCharacterEntry entry;
};
// The listed characters in name order followed by the empty slots; the counts come back.
void CharSelectBuildList(TArray<CharSelectSlot>* list, uint32_t* charCount, uint32_t* slotCount);
// Puts the list in the display order of the sort order.
void CharSelectOrderList(uint32_t sortOrder, TArray<CharSelectSlot>* list);
// Drops a deleted character from the saved slot order.
void CharSelectRemoveFromSavedOrder(const char16_t* name);

// The card carousel.
struct UiCardSelectParams {
    float cardWidth;
    float cardHeight;
    float pathEndZ;
    float cardPlaneZ;
    float textScale;
    uint32_t visibleCards;
};
struct UiCardSelectMsgAddCard {
    uint32_t enabled;
    HGrMaterial material;
    float uv[4];
};
struct UiCardSelectMsgSetMaterial {
    uint32_t index;
    HGrMaterial material;
};
enum : uint32_t {
    UI_CARDSELECT_MSG_ADD_CARD = 70,
    UI_CARDSELECT_MSG_CLEAR = 71,
    UI_CARDSELECT_MSG_GET_SELECTED = 74,   // out u32
    UI_CARDSELECT_MSG_IS_VISIBLE = 75,     // payload u32 index, out u32
    UI_CARDSELECT_MSG_RESTART_FADE = 76,
    UI_CARDSELECT_MSG_SELECT = 77,         // payload u32 index
    UI_CARDSELECT_MSG_SET_MATERIAL = 78,   // UiCardSelectMsgSetMaterial
};
// Notification 7: p1 activated (double click), p2 the card index.
constexpr uint32_t UI_CARDSELECT_NOTIFY_SELECT = 7;
uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* payload, void* out);
