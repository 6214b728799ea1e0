// qv/ui/controls/UiProgress.h: the product's four progress bars on the engine progress control:
// the stat bar (skins, team colours, a cap, rate arrows, highlights), the action bar (skins that
// cross-fade, a pulse), the mission bar (base and marker fills, fading colours) and the smooth bar
// (two flat quads with a decaying flash); and the strip builders they share. The art is made when
// the frame system first meets a class and released when it shuts down. Call on the frame
// system's thread.
#pragma once
#include <cstdint>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/controls/CtlProgress.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrModel.h"

// Messages of all four (the engine control's draw request and redraw).
enum : uint32_t {
    UI_PROGRESS_MSG_DRAW = CTL_PROGRESS_MSG_DRAW,
    UI_PROGRESS_MSG_REDRAW = CTL_PROGRESS_MSG_REDRAW,   // u32 bits
};

// Stat bar (UiCtlProgressProc) messages; the payload is the value word.
enum : uint32_t {
    UI_PROGRESS_STAT_MSG_HIGHLIGHT = 80,         // nonzero sets highlight bit 0
    UI_PROGRESS_STAT_MSG_CAP = 81,               // 0xffffffff: no cap
    UI_PROGRESS_STAT_MSG_ARROWS = 82,            // signed; negative points left
    UI_PROGRESS_STAT_MSG_HIGHLIGHT_FRAME = 83,   // nonzero sets highlight bit 1
    UI_PROGRESS_STAT_MSG_SKIN = 84,              // 0..UI_CTL_PROGRESS_STAT_SKINS
    UI_PROGRESS_STAT_MSG_TEAM_COLOR = 85,        // team colour id; COLOR_IDS: none
};
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;   // also "no skin"
// The team colours' sources replace skin 5's.
constexpr uint32_t UI_PROGRESS_STAT_SKIN_TEAM = 5;
// Stat bar styles: the large border without insets; no fade between fills; text however low.
enum : uint32_t {
    UI_PROGRESS_STYLE_TEXT_ALWAYS = 0x8000,
    UI_PROGRESS_STYLE_LARGE = 0x10000,
    UI_PROGRESS_STYLE_NO_FADE = 0x20000,
};

// Stat bar fill sources: ten skins' art, then the team-health art in the shift of team colours 7
// (index 10) and 1 to 7.
enum : uint32_t {
    FILL_SOURCE_INDEX_CAP = 7,   // the source no skin uses draws the cap
    FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10,
    FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 17,
    FILL_SOURCE_INDICES = 18,   // also "none"
};

// Action bar (UiCtlProgressActionProc) messages.
enum : uint32_t {
    UI_PROGRESS_ACTION_MSG_PULSE = 80,       // starts the pulse of look 0
    UI_PROGRESS_ACTION_MSG_PULSE_ALT = 81,   // ... of look 1
    UI_PROGRESS_ACTION_MSG_SKIN = 82,        // 0..UI_CTL_PROGRESS_ACTION_SKINS
};
constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;   // also "no skin"

// Mission bar (UiCtlProgressMissionProc) messages.
enum : uint32_t {
    UI_PROGRESS_MISSION_MSG_BORDER_COLOR = 80,   // const uint32_t* ARGB
    UI_PROGRESS_MISSION_MSG_FILL_COLOR = 81,     // const uint32_t* ARGB
    UI_PROGRESS_MISSION_MSG_ARROWS = 82,         // signed value word
};

// Smooth bar (UiCtlProgressSmoothProc) messages.
enum : uint32_t {
    UI_PROGRESS_SMOOTH_MSG_FLASH = 80,
    UI_PROGRESS_SMOOTH_MSG_COLOR = 81,   // ARGB value word
};

// Art files of the bars: fills of 16 x 16 texels (action skins 256 x 16), borders and highlights
// drawn as sliced grids, and the rate arrows.
enum : uint32_t {
    UI_ART_PROGRESS_FILL_FIRST = 171040,        // ten stat skins
    UI_ART_PROGRESS_FILL_TEAM = 171050,         // recoloured by the team shifts
    UI_ART_PROGRESS_BORDER = 171051,            // 64 x 64, 16-unit slices
    UI_ART_PROGRESS_BORDER_LARGE = 171052,      // 128 x 128, 32-unit slices
    UI_ART_PROGRESS_HIGHLIGHT_FIRST = 171053,   // three 64 x 64 highlights
    UI_ART_PROGRESS_ARROWS = 171056,            // 32 x 16: left and right, 10 x 16 each
    UI_ART_PROGRESS_ACTION_FIRST = 171057,      // four action skins, 256 x 16
    UI_ART_PROGRESS_ACTION_BORDER = 171061,     // 64 x 64, 16-unit slices
    UI_ART_PROGRESS_PULSE_FIRST = 171062,       // two pulse looks, 64 x 64
    UI_ART_PROGRESS_MISSION_BASE = 171064,      // 16 x 16
    UI_ART_PROGRESS_MISSION_MARKER = 171065,    // 16 x 16
    UI_ART_PROGRESS_MISSION_BORDER = 171066,    // 64 x 64, 16-unit slices
};

uint32_t UiCtlProgressProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlProgressMissionProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiCtlProgressSmoothProc(const FrameMsgHdr* hdr, void* payload, void* out);

// One fill: a cell of a texture sheet (the material and its texture rect u0, v0, u1, v1), the
// cell's width in texels and the two edge columns between which the filled part ends.
struct UiProgressFillSource {
    HGrMaterial material;
    RectF texRect;
    float cellWidth;
    float edge1;
    float edge2;
};

// The fill strip of a bar rect at a fraction: eight vertices and up to three quads. The cell's
// first texel column is stretched from x0 to the cell, the cell shows one texel per unit around
// the fill's edge, and its last column is stretched to x1.
struct UiProgressFillVertex {
    float x, y, z, u, v;
};
struct UiProgressFillStrip {
    UiProgressFillVertex vertices[8];
    uint16_t indices[18];
    uint32_t indexCount;
};
void UiProgressLayoutFill(const RectF& bar, const UiProgressFillSource& source, float fraction,
                          UiProgressFillStrip* out);
// The strip as a model (render group 6) that the caller owns.
HGrModel UiProgressBuildFill(const RectF& bar, const UiProgressFillSource& source, float fraction);
// The fill without art: two flat quads, the filled part magenta and the rest dark purple, into
// the frame's layer; their models are appended to models when given.
void UiProgressBuildPlainFill(FrameId frameId, const RectF& bar, float fraction, uint32_t layer,
                              std::vector<HGrModel>* models);

// The rectangles of the rate arrows in rect: |arrows| arrows of arrowHeight (and the width the
// image's aspect gives) beside a centred text of textWidth (0: none), pointing left when arrows is
// negative; never nearer an edge than one arrow width, and only those inside the rect.
std::vector<RectF> UiProgressLayoutRateArrows(const RectF& rect, int32_t arrows, float arrowHeight,
                                              float textWidth);
// Adds them to the frame's layer (below FRAME_CONTENT_LAYERS); their models are appended to
// models when given.
void UiProgressAddRateArrows(FrameId frameId, uint32_t layer, const RectF& rect, int32_t arrows,
                             float arrowHeight, float textWidth, std::vector<HGrModel>* models);

// 3c^2 - 2c^3 with c = 1 - a / b clamped to 0..1; 1 when b is not above 0.
float UiProgressSmoothStep(float a, float b);
// t = 0 gives newColor, t = 0.5 oldColor, between them a smooth blend of each channel.
uint32_t UiProgressBlendColor(float t, uint32_t oldColor, uint32_t newColor);
