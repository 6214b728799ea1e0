// Stand-in for the terrain module: records its calls until the real one exists.
#include "engine/map/terrain/Trn.h"

#include "base/rtl/Assert.h"
#include "engine/map/terrain/TrnInt.h"
#include "platform/stub/Stub.h"

void TrnTablesBuild1() {
    StubRecord("TrnTablesBuild1");
}

void TrnTablesBuild2() {
    StubRecord("TrnTablesBuild2");
}

void TrnTablesBuild3() {
    StubRecord("TrnTablesBuild3");
}

// No light maps are built yet: no chunk has one.
HHandle TerrainGetLightMap(const Terrain* terrain, uint32_t x, uint32_t y, uint32_t* level) {
    ASSERT_TEXT(x < terrain->dims.x && y < terrain->dims.y,
                "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    if (level)
        *level = 0;
    return nullptr;
}
