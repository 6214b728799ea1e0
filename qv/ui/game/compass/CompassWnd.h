// qv/ui/game/compass/CompassWnd.h: the compass, the HUD's round mini-map around the agent the view
// follows, and the hero flags placed from it. Game view thread; the game view creates it as its
// HUD child and owns it.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/frame/Frame.h"

uint32_t CompassProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The compass's messages, from the game view and from its own parts.
enum : uint32_t {
    COMPASS_MSG_DROP_IN_WORLD = FRAME_MSG_EX,   // FrameDragMsg at a screen point; out u32 consumed
    COMPASS_MSG_DROP_AT = 71,                   // const Vector2* world point
    COMPASS_MSG_IS_ARMED = 72,                  // out u32
    COMPASS_MSG_SET_PATH = 73,                  // const CompassPath*
    COMPASS_MSG_FLAG_KEY = 74,                  // word: the key's flag, 8 to cancel
    COMPASS_MSG_CLEAR_FLAGS = 75,
    COMPASS_MSG_GET_ARMED = 76,   // out u32: the armed flag, 8 for none
    COMPASS_MSG_IS_PLACED = 77,   // word: the flag; out u32
};

struct CompassPath {
    uint32_t count;
    const Vector2* points;   // world points
};

// The compass's art, by archive file id: the face's three layers, the hero-flag buttons (27
// images of 64 x 64 on 256 x 512), the flag icons (8 of 32 x 32 on 128 x 64) and the cursors.
enum : uint32_t {
    COMPASS_ART_FACE_BASE = 196310,    // the fixed face
    COMPASS_ART_FACE_DIAL = 196311,    // the dial that turns with the view
    COMPASS_ART_FACE_SHADE = 196312,   // the light over both
    COMPASS_ART_BUTTONS = 196313,
    COMPASS_ART_FLAGS = 196314,
    COMPASS_ART_CURSOR_PARTY = 196315,
    COMPASS_ART_CURSOR_HERO1 = 196316,
    COMPASS_ART_CURSOR_HERO2 = 196317,
    COMPASS_ART_CURSOR_HERO3 = 196318,
    COMPASS_ART_CURSOR_REFUSED = 196319,
    COMPASS_ART_RING = 196320,   // the hero-flag ring's band
};
