// Stand-in for the parts of the map module still to come: records its calls and keeps water,
// static lights and visibility data as empty members that accept any body.
#include "engine/map/Map.h"
#include "engine/map/MapLayers.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

void MapVisInitGrids() {
    StubRecord("MapVisInitGrids");
}

struct Water {
    uint32_t unused = 0;
};

struct MapLight {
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

// The water lies at level 0 until the water surface is built.
float WaterGetHeight(const Water* water) {
    return 0;
}

MapLight* MapLightCreate() {
    StubRecord("MapLightCreate");
    return new MapLight;
}

MapLight* MapLightLoad(uint32_t bytes, const void* body) {
    StubRecordf("MapLightLoad", "%u", bytes);
    return new MapLight;
}

void MapLightDestroy(MapLight* light) {
    ASSERT(light);
    StubRecord("MapLightDestroy");
    delete light;
}

// No visibility data is kept yet: the map goes on without them.
MapVisData* MapVisDataLoad(uint32_t bytes, const void* body) {
    StubRecordf("MapVisDataLoad", "%u", bytes);
    return nullptr;
}

void MapVisDataFree(MapVisData* visData) {
    ASSERT(!visData);
}

Vector3 MapUpdate(float seconds, const Vector3& eye, const Vector3& target, const Vector3& up) {
    StubRecordf("MapUpdate", "%g (%g %g %g) (%g %g %g) (%g %g %g)", double(seconds), double(eye.x),
                double(eye.y), double(eye.z), double(target.x), double(target.y), double(target.z),
                double(up.x), double(up.y), double(up.z));
    return {target.x - eye.x, target.y - eye.y, target.z - eye.z};
}

void MapRenderWaterReflection(float seconds) {
    StubRecordf("MapRenderWaterReflection", "%g", double(seconds));
}

uint32_t MapCollectFrameModels(float seconds) {
    StubRecordf("MapCollectFrameModels", "%g", double(seconds));
    return 0;
}
