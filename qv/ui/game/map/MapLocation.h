// qv/ui/game/map/MapLocation.h: the world map's location labels and their tags. A label stands
// for one map at its place on the world map: the map's name over its tag. The tag is a stack of
// images chosen from the map's kind, its world, the player's progress there, the faction and
// alliance that hold it, the mouse over it, and whether it should catch the eye by pulsing. The
// tags share 58 image lists built from the art when the first tag is made. Game view thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    // Out: u32* the label's or tag's map id.
    LOCATION_MSG_GET_MAP = FRAME_MSG_EX,
    // Payload: const u32* mode: 0 shows the name, 1 hides it and gives the tag its other look.
    LOCATION_MSG_SET_MODE = FRAME_MSG_EX + 1,
    // To the parent: a click on the tag; a double click.
    LOCATION_NOTIFY_CLICK = 6,
    LOCATION_NOTIFY_DOUBLE_CLICK = 7,
};

constexpr uint32_t LOCATION_IMAGE_LISTS = 58;

// One location image list's art: its archive file, the size the list reads it at, and its images
// (the normal one at index 0, the mouse-over one at 1, where there are two).
struct LocationArt {
    uint32_t file;
    uint32_t artWidth, artHeight;
    uint32_t imageWidth, imageHeight;
    uint32_t imageCount;
};
LocationArt LocationGetArt(uint32_t list);

// Create parameter: the map id (uintptr_t in the pointer).
uint32_t LocationLabelProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t LocationTagProc(const FrameMsgHdr* hdr, void* payload, void* out);
