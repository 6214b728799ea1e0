// Stand-in for the shores of a map: an empty member that accepts any body and records its calls; a
// conversion copies the body as it stands.
#include "engine/map/shore/Shore.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Shore {
    uint32_t unused = 0;
};

Shore* ShoreCreate(const RectF& rect) {
    StubRecord("ShoreCreate");
    return new Shore;
}

Shore* ShoreLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("ShoreLoad", "%u", bytes);
    return new Shore;
}

void ShoreDestroy(Shore* shore) {
    ASSERT(shore);
    StubRecord("ShoreDestroy");
    delete shore;
}

void ShoreUpdate(Shore* shore, float seconds, float waterZ, const Vector3& eye) {
    StubRecordf("ShoreUpdate", "%g %g", double(seconds), double(waterZ));
}

void ShoreSetLighting(Shore* shore, const Vector3& direction, uint32_t sunColor, float sunIntensity,
                      uint32_t ambientColor, float ambientIntensity) {
    StubRecord("ShoreSetLighting");
}

void ShoreCollectModels(Shore* shore, TArray<HHandle>* models) {
    StubRecordf("ShoreCollectModels", "%u", models->Count());
}
