// qv/ui/game/map/MapLocationInt.h: a location tag's image stack, for the tag and its tests.
// Private to qv/ui/game/map.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/Frame.h"
#include "qv/const/Const.h"

enum : uint32_t {
    LOCATION_TOKEN_FACTION_FILL = 0,     // list 14's image tinted by the holding faction
    LOCATION_TOKEN_FACTION_EMBLEM = 1,   // the holding alliance's emblem
    LOCATION_TOKEN_PLACEHOLDER = 2,      // a solid square, magenta under the mouse
    LOCATION_TOKEN_LIST_IMAGE = 3,       // an image of a location image list
};

// One image of a tag's stack; later ones lie on top.
struct LocationToken {
    uint32_t type, list, image, pulse;
    bool operator==(const LocationToken&) const = default;
};

// The tag's instance record.
struct LocationTagState {
    FrameId frameId = 0;
    uint32_t mission = MISSIONS;
    std::vector<LocationToken> currentImages;   // one per image child, in child order
    uint32_t mode = 0;
};
