// Stand-in for the adapter to the outside path-finding library of a map: an empty member that
// accepts any body and records its calls; a conversion copies the body as it stands. The library
// never holds a mesh, so nothing asks it for answers.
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

bool PeQueryAltitude(PathEngine* adapter, const Vector2& point, float* altitude) {
    *altitude = 0;
    return false;
}

void PeTrace(PathEngine* adapter, const PathPoint& start, const Vector2& direction, uint32_t flags,
             uint32_t maxCount, uint32_t* count, PathPoint* points) {
    *count = 0;
}

void PeFindPath(PathEngine* adapter, const PathPoint& from, const PathPoint& to, float maxDistance,
                uint32_t maxCount, uint32_t* count, PathPoint* points) {
    *count = 0;
}
