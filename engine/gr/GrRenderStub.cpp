// Stand-in for the render queue until models can be drawn: records the call.
#include "base/rtl/Assert.h"
#include "engine/gr/GrRender.h"
#include "platform/stub/Stub.h"

void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models,
                          uint32_t flags) {
    ASSERT(models || !count);
    StubRecordf("GrDeviceRenderModels", "%s, %u, %u", device ? "device" : "null", count, flags);
}
