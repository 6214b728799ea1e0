// Stand-in for the line-of-sight data of a map: an empty member that accepts any body and records
// its calls; a conversion copies the body as it stands.
#include "engine/map/sight/Sight.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct SightData {
    uint32_t unused = 0;
};

SightData* SightCreate(const uint32_t words[4], const MapParams& params) {
    StubRecord("SightCreate");
    return new SightData;
}

SightData* SightLoad(const uint32_t words[4], const MapParams& params, uint32_t bytes,
                     const void* body) {
    StubRecordf("SightLoad", "%u", bytes);
    return new SightData;
}

bool SightBloat(uint32_t flags, uint32_t bytes, const void* body, Props* props, Zones* zones,
                MsProgress* progress, TArray<uint8_t>* dest) {
    StubRecordf("SightBloat", "%u", bytes);
    return true;
}

void SightDestroy(SightData* sight) {
    if (sight)
        StubRecord("SightDestroy");
    delete sight;
}
