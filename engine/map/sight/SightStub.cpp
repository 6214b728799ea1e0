// Stand-in for the build of the line-of-sight data when a map is bloated: records the call and
// copies the body as it stands.
#include "engine/map/sight/Sight.h"

#include "platform/stub/Stub.h"

bool SightBloat(uint32_t flags, uint32_t bytes, const void* body, Props* props, Zones* zones,
                MsProgress* progress, TArray<uint8_t>* dest) {
    StubRecordf("SightBloat", "%u", bytes);
    return true;
}
