// Stand-in for the adapter to the outside path-finding library of a map: an empty member that
// accepts any body and records its calls; a conversion copies the body as it stands.
#include "engine/map/pathengine/Pe.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct PathEngine {
    uint32_t unused = 0;
};

PathEngine* PeCreate() {
    StubRecord("PeCreate");
    return new PathEngine;
}

PathEngine* PeCreateFromData(uint32_t bytes, const void* body) {
    StubRecordf("PeCreateFromData", "%u", bytes);
    return new PathEngine;
}

void PeDestroy(PathEngine* adapter) {
    if (adapter)
        StubRecord("PeDestroy");
    delete adapter;
}

bool PeIsLoaded(PathEngine* adapter) {
    return false;
}
