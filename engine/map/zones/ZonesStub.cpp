// Stand-in for the zones of ground cover of a map: an empty member that accepts any body and
// records its calls; a conversion copies the body as it stands.
#include "engine/map/zones/Zones.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

// Creating and loading each hand out a new heap object, which the caller gives back through
// ZonesDestroy; the calls in between neither read nor change it, so their order shows only in the
// records.
struct Zones {
    uint32_t unused = 0;
};

Zones* ZonesCreate(const RectF& rect, uint32_t paramFlags) {
    StubRecordf("ZonesCreate", "%#x", paramFlags);
    return new Zones;
}

// Neither the body nor the names are read, so a damaged or empty chunk loads as well.
Zones* ZonesLoad(const RectF& rect, uint32_t paramFlags, uint32_t bytes, const void* body,
                 const char16_t* names) {
    StubRecordf("ZonesLoad", "%u", bytes);
    return new Zones;
}

bool ZonesBloat(uint32_t bytes, const void* body, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* dest) {
    StubRecordf("ZonesBloat", "%u", bytes);
    return true;
}

void ZonesDestroy(Zones* zones) {
    // Null is a caller's error here, although delete alone would accept it.
    ASSERT(zones);
    StubRecord("ZonesDestroy");
    delete zones;
}

void ZonesSetTerrain(Zones* zones, Terrain* terrain) {
    // Null is allowed; the record tells only whether a terrain was given, since an address could
    // differ between runs.
    StubRecordf("ZonesSetTerrain", "%s", terrain ? "terrain" : "null");
}

void ZonesSetEnvironment(Zones* zones, Environment* environment) {
    StubRecord("ZonesSetEnvironment");
}

void ZonesSetDetail(uint32_t factor) {
    StubRecordf("ZonesSetDetail", "%u", factor);
}

void ZonesEnableSeeThrough(Zones* zones, uint32_t enable) {
    StubRecordf("ZonesEnableSeeThrough", "%u", enable);
}

void ZonesUpdate(Zones* zones, const Vector3& eye, const Vector3& target) {
    StubRecord("ZonesUpdate");
}

void ZonesCollectModels(Zones* zones, uint32_t mode, float seconds, float wind, uint32_t frameCount,
                        TArray<HHandle>* models) {
    // The list must not be null: its count is read but nothing is added, so mode 0 with 3 handles
    // already gathered records "0 3".
    StubRecordf("ZonesCollectModels", "%u %u", mode, models->Count());
}
