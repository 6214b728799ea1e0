// fuzz/FuzzMap.h: what the map targets do with a map that loaded: its visibility data adjust every
// chunk of its terrain (and one chunk past each side, which has none), as the visibility unit has
// them do.
#pragma once
#include <cstdint>

#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"
#include "engine/map/terrain/Trn.h"

inline void FuzzMapVisData(const Map* map) {
    if (!map->visData || !map->terrain)
        return;
    uint32_t dimsX, dimsY;
    TrnGetDims(map->terrain, &dimsX, &dimsY);
    for (uint32_t y = 0; y <= dimsY / 32; ++y)
        for (uint32_t x = 0; x <= dimsX / 32; ++x) {
            MapVisCell cells[MAP_VISDATA_CELLS] = {};
            MapVisDataApply(map->visData, x, y, cells);
        }
}
