// Stand-in for the cube maps of a map: an empty member that accepts any body and records its calls;
// a conversion copies the body as it stands. It has no samples and no texture to hand out.
#include "engine/map/cubemap/CubeMap.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct CubeMap {
    uint32_t unused = 0;
};

CubeMap* CubeMapCreate() {
    StubRecord("CubeMapCreate");
    return new CubeMap;
}

CubeMap* CubeMapLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("CubeMapLoad", "%u", bytes);
    return new CubeMap;
}

void CubeMapDestroy(CubeMap* cubeMap) {
    ASSERT(cubeMap);
    StubRecord("CubeMapDestroy");
    delete cubeMap;
}

HHandle CubeMapGetNearest(CubeMap* cubeMap, const Vector3& point) {
    return nullptr;
}

HHandle CubeMapGetTexture(CubeMap* cubeMap, uint32_t kind) {
    return nullptr;
}
