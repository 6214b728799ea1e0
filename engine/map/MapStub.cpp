// Stand-in for the parts of the map module still to come: records its calls, keeps water as an
// empty member that accepts any body, and draws no overlays.
#include "engine/map/Map.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapLayers.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Water {
    uint32_t unused = 0;
};

Water* WaterCreate() {
    StubRecord("WaterCreate");
    return new Water;
}

Water* WaterLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("WaterLoad", "%u", bytes);
    return new Water;
}

void WaterDestroy(Water* water) {
    ASSERT(water);
    StubRecord("WaterDestroy");
    delete water;
}

void WaterSetTexture1(Water* water, const char16_t* name) {
    StubRecordf("WaterSetTexture1", "%s", StubText(name).c_str());
}

void WaterSetTexture2(Water* water, const char16_t* name) {
    StubRecordf("WaterSetTexture2", "%s", StubText(name).c_str());
}

// Still water at its level wants no reflection of its own.
void WaterUpdate(Water* water, float seconds, const Vector3& focus, const Vector3& sunDirection,
                 const uint8_t sunColor[3], const WaterSettings& settings, uint32_t* reflection) {
    StubRecordf("WaterUpdate", "%g (%g %g %g)", double(seconds), double(focus.x), double(focus.y),
                double(focus.z));
    *reflection = 0;
}

// Still water at height 0 that neither reflects nor draws anything yet.
float WaterGetZ(const Water* water) {
    return 0;
}

void WaterRenderReflection(Water* water, uint32_t count, const HHandle* models) {
    StubRecordf("WaterRenderReflection", "%u", count);
}

void WaterCollectModels(Water* water, TArray<HHandle>* models) {
    StubRecordf("WaterCollectModels", "%u", models->Count());
}

// Overlays on the ground are still to come: nothing is drawn.
void MapOverlaysRefreshAll() {
    StubRecord("MapOverlaysRefreshAll");
}

void MapOverlaysCollect(Map* map, float seconds, TArray<HHandle>* models) {
    StubRecordf("MapOverlaysCollect", "%u", models->Count());
}
