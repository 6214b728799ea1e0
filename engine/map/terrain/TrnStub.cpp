// Stand-in for the terrain module: records its calls until the real one exists. A terrain is an
// empty record; data are accepted as they are (a bloat writes nothing, so the map copies the
// body).
#include "engine/map/terrain/Trn.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Terrain {
    uint32_t type = 0;
};

namespace {

uint32_t s_trnPrefs[3] = {0, 1, 2};   // -, reflections, texture quality

}   // namespace

void TrnTablesBuild1() {
    StubRecord("TrnTablesBuild1");
}

void TrnTablesBuild2() {
    StubRecord("TrnTablesBuild2");
}

void TrnTablesBuild3() {
    StubRecord("TrnTablesBuild3");
}

Terrain* TerrainCreateFlat(const RectF& mapRect, uint32_t createFlags) {
    StubRecordf("TerrainCreateFlat", "%g, %g, %g, %g, %#x", double(mapRect.x0), double(mapRect.y0),
                double(mapRect.x1), double(mapRect.y1), createFlags);
    return new Terrain;
}

Terrain* TerrainCreateFromData(const RectF& mapRect, uint32_t createFlags, uint32_t bloatDataLength,
                               const void* bloatData, const char16_t* deps, MsProgress* progress) {
    ASSERT_TEXT(bloatDataLength, "bloatDataLength");
    ASSERT_TEXT(bloatData, "bloatData");
    ASSERT_TEXT(deps, "deps");
    ASSERT_TEXT(progress, "progress");
    StubRecordf("TerrainCreateFromData", "%u", bloatDataLength);
    return new Terrain;
}

bool TerrainBloat(const RectF& mapRect, uint32_t stripDataLength, const void* stripData,
                  MsProgress* progress, TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!stripDataLength || stripData, "!stripDataLength || stripData");
    ASSERT_TEXT(buffer, "buffer");
    StubRecordf("TerrainBloat", "%u", stripDataLength);
    return true;
}

void TerrainDestroy(Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrain");
    StubRecord("TerrainDestroy");
    delete terrain;
}

uint32_t TrnGetPref(uint32_t type) {
    ASSERT(type == 1 || type == 2);
    return s_trnPrefs[type];
}

void TrnSetPref(uint32_t type, uint32_t value) {
    StubRecordf("TrnSetPref", "%u, %u", type, value);
    if (type == 1 || type == 2)
        s_trnPrefs[type] = value;
}

void TrnPrefsApply(Terrain* terrain) {
    ASSERT_TEXT(terrain, "terrainPtr");
    StubRecord("TrnPrefsApply");
}

void TrnSetBudget(Terrain* terrain, uint32_t budget) {
    StubRecordf("TrnSetBudget", "%u", budget);
}

void TrnSuspend(Terrain* terrain, uint32_t flag) {
    StubRecordf("TrnSuspend", "%u", flag);
}

void TrnSetRadiusFactor(uint32_t factor) {
    StubRecordf("TrnSetRadiusFactor", "%u", factor);
}

void TrnSetLodScale(Terrain* terrain, float scale) {
    StubRecordf("TrnSetLodScale", "%s%g", terrain ? "terrain, " : "", double(scale));
}
