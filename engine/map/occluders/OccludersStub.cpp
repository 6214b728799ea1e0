// Stand-in for the occluders of a map: an empty member that accepts any body and records its calls;
// a conversion copies the body as it stands.
#include "engine/map/occluders/Occluders.h"

#include "base/rtl/Assert.h"
#include "platform/stub/Stub.h"

struct Occluders {
    uint32_t unused = 0;
};

Occluders* OccludersCreate() {
    StubRecord("OccludersCreate");
    return new Occluders;
}

Occluders* OccludersLoad(uint32_t bytes, const void* body, const char16_t* names) {
    StubRecordf("OccludersLoad", "%u", bytes);
    return new Occluders;
}

void OccludersDestroy(Occluders* occluders) {
    ASSERT(occluders);
    StubRecord("OccludersDestroy");
    delete occluders;
}

void OccludersQuery(Occluders* occluders, const Vector3& eye, TArray<Vector3>* points,
                    uint32_t* count) {
    StubRecord("OccludersQuery");
    *count = 0;
}

void OccludersCollectModels(Occluders* occluders, TArray<HHandle>* models) {
    StubRecordf("OccludersCollectModels", "%u", models->Count());
}
