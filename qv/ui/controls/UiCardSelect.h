// qv/ui/controls/UiCardSelect.h: the card carousel, a row of picture cards on a 3D arc inside its
// own frame. The owner adds cards (a material and a coded text each), enables, disables and selects
// them, and hears of hover, selection and clicks on disabled cards. Call on the frame system's
// thread; the control keeps its own references to the materials it is given.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/gr/GrModel.h"

// Create parameter, copied at creation.
struct UiCardSelectParams {
    float cardWidth;   // view units
    float cardHeight;
    float pathEndZ;          // depth of the arc's ends
    float cardPlaneZ;        // depth of the arc's bulge and of the card's pixel size
    float textScale;         // divides the card's pixel size for its text
    uint32_t visibleCards;   // card positions across the arc, at least 2
};

struct UiCardSelectMsgAddCard {
    uint32_t enabled;
    HGrMaterial material;
    float uv[4];   // u0, v0, u1, v1
};
struct UiCardSelectMsgSetMaterial {
    uint32_t index;
    HGrMaterial material;
};
struct UiCardSelectMsgSetText {
    uint32_t index;
    uint32_t flags;   // UI_CARDSELECT_TEXT_VERTICAL
    uint32_t unused;
    const char16_t* text;   // coded
};
constexpr uint32_t UI_CARDSELECT_TEXT_VERTICAL = 0x1;

// Messages; word payloads travel in the payload pointer (FrameMsgWord).
enum : uint32_t {
    UI_CARDSELECT_MSG_ADD_CARD = 70,   // UiCardSelectMsgAddCard
    UI_CARDSELECT_MSG_CLEAR = 71,
    UI_CARDSELECT_MSG_DISABLE = 72,        // u32 index
    UI_CARDSELECT_MSG_ENABLE = 73,         // u32 index
    UI_CARDSELECT_MSG_GET_SELECTED = 74,   // out u32: the index, 0xffffffff for none
    UI_CARDSELECT_MSG_IS_VISIBLE = 75,     // u32 index, out u32: 1 on the arc's visible part
    UI_CARDSELECT_MSG_RESTART_FADE = 76,
    UI_CARDSELECT_MSG_SELECT = 77,         // u32 index, silently; 0xffffffff for none
    UI_CARDSELECT_MSG_SET_MATERIAL = 78,   // UiCardSelectMsgSetMaterial
    UI_CARDSELECT_MSG_SET_TEXT = 79,       // UiCardSelectMsgSetText
};

// Notifications to the owner.
enum : uint32_t {
    UI_CARDSELECT_NOTIFY_HIGHLIGHT = 6,   // p1 hovered, p2 the card index
    UI_CARDSELECT_NOTIFY_SELECT = 7,      // p1 activated (a double click), p2 the card index
    UI_CARDSELECT_NOTIFY_DISABLED = 8,    // p1 the index of the disabled card clicked
};

constexpr uint32_t UI_CARDSELECT_NONE = 0xffffffffu;

// Sounds and art.
enum : uint32_t {
    UI_CARDSELECT_SOUND_HOVER = 175324,
    UI_CARDSELECT_SOUND_FADE_IN = 175326,
    UI_CARDSELECT_SOUND_SELECT = 175330,
    UI_CARDSELECT_ART_SHADOW = 164307,
    UI_CARDSELECT_ART_BORDER = 164397,
};

uint32_t UiCardSelectProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The arc parameter of card `index` of `count` cards: 0.5 is the middle, 0..1 is on screen.
float UiCardSelectCardParam(uint32_t index, uint32_t count, uint32_t visibleCards, float scroll);
// Catmull-Rom position and tangent at t (0..1) along count control points.
void UiCardSelectEvalPath(uint32_t count, const Vector3* points, float t, Vector3* position,
                          Vector3* tangent);
