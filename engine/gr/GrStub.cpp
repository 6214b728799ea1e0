// Stand-in for the renderer: records its calls and answers what a test set.
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrStub.h"

#include <atomic>

#include "platform/stub/Stub.h"

static std::atomic<uint32_t> s_mode{0};

uint32_t GrDeviceGetMode(const CGrDevice* device) {
    StubRecordf("GrDeviceGetMode", "%s", device ? "device" : "null");
    return s_mode.load();
}

void GrStubSetMode(uint32_t mode) {
    s_mode.store(mode);
}
