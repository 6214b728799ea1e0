// qv/ui/game/map/MapWnd.h: the world map window: the map around the player (or the current map's
// own image), panned by dragging, zoomed by the wheel or a middle-button drag, following the
// player as he walks; what it draws over its background comes from its layers. Floating in the
// game view, or a child of the world map control at a fixed scale with a callout to the map's
// place. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    // The window as the world map control's child: the current map at a fixed scale.
    MAP_WINDOW_STYLE_FIXED = 0x1000,
    // Payload: the callout's anchor point (Vector2) in the parent's coordinates.
    MAP_WINDOW_MSG_SET_ANCHOR = FRAME_MSG_EX,
    // To the parent: a drop inside the current map, with a pointer to its world point (Vector2).
    MAP_WINDOW_NOTIFY_DROP = 6,
};

// The position arrow's art: the player's, the observer's (archive file ids).
enum : uint32_t {
    MAP_WINDOW_ART_ARROW = 23867,
    MAP_WINDOW_ART_ARROW_OBSERVER = 158487,
};

uint32_t MapWindowProc(const FrameMsgHdr* hdr, void* payload, void* out);
