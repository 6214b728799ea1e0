// Stand-ins for the renderer's calls that it does not offer yet: each records its call.
#include "engine/gr/GrFont.h"
#include "engine/gr/GrModel.h"

#include "platform/stub/Stub.h"

void GrFontFlushCaches() {
    StubRecord("GrFontFlushCaches");
}

void GrModelsMeasureExtent(const HGrModel*, uint32_t count, const Vector3&, float* horizontal,
                           float* lowest, float* highest) {
    StubRecordf("GrModelsMeasureExtent", "%u", count);
    *horizontal = 0;
    *lowest = 0;
    *highest = 0;
}
