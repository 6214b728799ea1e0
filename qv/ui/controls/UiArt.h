// qv/ui/controls/UiArt.h: the product's own art on frames: selection frames around list items, a
// bordered panel, the root frame's window buttons, a two-state toggle, a marker, the logo, the
// loading screen's banner and a textured quad. Call on the frame system's thread. Art is named by
// archive file id.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"

// Art files drawn here.
enum : uint32_t {
    UI_ART_SELECTION_HIGHLIGHTED = 122679,
    UI_ART_SELECTION_SELECTED = 122681,
    UI_ART_SELECTION_BOTH = 122683,
    UI_ART_WINDOW_BUTTONS = 143762,
    UI_ART_TOGGLE = 151338,
    UI_ART_LOGO = 164426,
    UI_ART_BORDER = 164437,
    UI_ART_MARKER = 192402,
    UI_ART_BANNER = 205455,
};

// Content layers the procs below draw into.
enum : uint32_t {
    UI_ART_LAYER_MARKER = 4,
    UI_ART_LAYER_BORDER = 7,
};

// A pseudo path naming the art file (the archive file id as a two-character path).
struct UiArtPath {
    explicit UiArtPath(uint32_t fileId);
    char16_t path[3];
};

// A sliced frame around rect grown by 2 on every side; nothing when both flags are clear.
void UiArtDrawSelection(FrameId frameId, const RectF* rect, uint32_t selected, uint32_t highlighted,
                        uint32_t layer, HGrModel* out);
// The logo over rect.
void UiArtDrawLogo(FrameId frameId, const RectF* rect, uint32_t layer);
// The loading screen's bar across the bottom 128 units of a frame of `size`: a model the caller
// owns and adds to its content.
HGrModel UiArtBuildBanner(const Vector2* size);
// A quad of size with one texture coordinate set per layer (1 to 8): set k runs from origins[k]
// to origins[k] + spans[k]. The caller owns the geoset.
HGrGeoset UiArtBuildQuad(const Vector2* size, uint32_t layers, const Vector2* spans,
                         const Vector2* origins);

// Pushed on any frame: a bordered panel (insets 8, 14, 16, 10; the border art in layer 7); it
// takes no part in non-client hit tests.
uint32_t UiArtBorderProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The root frame's exit, restore (style 0x1000000) and minimise (style 0x800000) buttons.
constexpr uint32_t UI_WINDOW_BUTTON_STYLE_MINIMIZE = 0x800000;
constexpr uint32_t UI_WINDOW_BUTTON_STYLE_RESTORE = 0x1000000;
uint32_t UiWindowButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A 32 by 16 two-state button: lit while hovered, checked or pushed, grey when disabled.
uint32_t UiToggleButtonProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on any frame: a 16 by 16 marker just inside its bottom-right corner.
uint32_t UiArtMarkerProc(const FrameMsgHdr* hdr, void* payload, void* out);
