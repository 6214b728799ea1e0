// Stand-in for the terrain's light maps: no chunk has one until they are built.
#include "engine/map/terrain/Trn.h"

#include "base/rtl/Assert.h"
#include "engine/map/terrain/TrnInt.h"

HHandle TerrainGetLightMap(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t* level) {
    ASSERT_TEXT(x < terrain->dims.x && y < terrain->dims.y,
                "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    if (level)
        *level = 0;
    return nullptr;
}
