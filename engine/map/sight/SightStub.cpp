// Stand-in for the line-of-sight data of a map: an empty member that accepts any body and records
// its calls; a conversion copies the body as it stands. Nothing blocks a line of sight unless a
// test double says so.
#include "engine/map/sight/Sight.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct SightData {
    uint32_t unused = 0;
};

namespace {

const SightOverride* s_override = nullptr;   // main context thread only

}   // namespace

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

bool SightQuery(SightData* sight, const Vector3& from, const Vector3& to, uint32_t flags,
                float* distance, float extra) {
    ASSERT_TEXT(sight, "sight");
    StubRecordf("SightQuery", "%.2f,%.2f,%.2f %.2f,%.2f,%.2f %u %g", double(from.x), double(from.y),
                double(from.z), double(to.x), double(to.y), double(to.z), flags, double(*distance));
    return s_override ? s_override->query(from, to, flags, distance) : false;
}

void SightSetPropState(SightData* sight, uint32_t propId, uint32_t state) {
    StubRecordf("SightSetPropState", "%u, %u", propId, state);
}

void SightSetOverride(const SightOverride* override) {
    s_override = override;
}
