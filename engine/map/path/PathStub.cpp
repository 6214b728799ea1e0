// Stand-in for the trapezoid path map of a map: an empty member that accepts any body and records
// its calls; a conversion copies the body as it stands.
#include "engine/map/path/Path.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct PathMap {
    uint32_t unused = 0;
};

PathMap* PathCreate(const uint32_t words[4], uint32_t startCount, const Vector2* starts) {
    StubRecordf("PathCreate", "%u", startCount);
    return new PathMap;
}

PathMap* PathLoad(const uint32_t words[4], uint32_t bytes, const void* body, MsProgress* progress) {
    StubRecordf("PathLoad", "%u", bytes);
    return new PathMap;
}

bool PathBloat(uint32_t formatLevel, const MapParams& params, uint32_t flags, uint32_t bytes,
               const void* body, Terrain* terrain, Props* props, Zones* zones, Collision* collision,
               MsProgress* progress, TArray<uint8_t>* dest) {
    StubRecordf("PathBloat", "%u, %u", formatLevel, bytes);
    return true;
}

void PathDestroy(PathMap* path) {
    ASSERT(path);
    StubRecord("PathDestroy");
    delete path;
}

void PathMapCollectModels(PathMap* path, TArray<HHandle>* models) {
    StubRecordf("PathMapCollectModels", "%u", models->Count());
}
