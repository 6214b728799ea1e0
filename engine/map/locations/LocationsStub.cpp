// Stand-in for the named locations of a map: an empty member that accepts any body and records its
// calls; a conversion copies the body as it stands.
#include "engine/map/locations/Locations.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Locations {
    uint32_t unused = 0;
};

Locations* LocationsCreate() {
    StubRecord("LocationsCreate");
    return new Locations;
}

Locations* LocationsLoad(uint32_t bytes, const void* body) {
    StubRecordf("LocationsLoad", "%u", bytes);
    return new Locations;
}

bool LocationsBloat(uint32_t bytes, const void* body, TArray<uint8_t>* dest) {
    StubRecordf("LocationsBloat", "%u", bytes);
    return true;
}

void LocationsDestroy(Locations* locations) {
    ASSERT(locations);
    StubRecord("LocationsDestroy");
    delete locations;
}
