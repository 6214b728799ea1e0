// Stand-in for the renderer's frame calls: records them, keeps the mode metrics it is given.
#include "engine/gr/GrRender.h"
#include "engine/gr/GrRenderStub.h"

#include <atomic>
#include <mutex>

#include "base/rtl/Assert.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrStub.h"
#include "platform/stub/Stub.h"

namespace {

struct CGrRenderStub {
    std::mutex lock;   // guards metrics
    uint32_t metrics[GR_DEVICE_MODES][GR_MODE_METRICS] = {};
    std::atomic<bool> validate{true};
    CGrRenderStub() { Reset(); }
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        for (auto& mode : metrics) {
            for (uint32_t& metric : mode)
                metric = 0;
        }
        metrics[0][GR_MODE_METRIC_WIDTH] = 1024;
        metrics[0][GR_MODE_METRIC_HEIGHT] = 768;
        validate.store(true);
    }
};

}   // namespace

static CGrRenderStub& GrRenderStub() {
    static CGrRenderStub* s_stub = new CGrRenderStub;   // never destroyed: used until exit
    return *s_stub;
}

static const char* GrDeviceName(const CGrDevice* device) {
    return device ? "device" : "null";
}

bool GrDeviceValidate(CGrDevice* device) {
    StubRecordf("GrDeviceValidate", "%s", GrDeviceName(device));
    return GrRenderStub().validate.load();
}

void GrDeviceClear(CGrDevice* device, uint32_t flags, const GrClearValue* value) {
    ASSERT(value);
    StubRecordf("GrDeviceClear", "%s, %u, 0x%08x", GrDeviceName(device), flags, value->color);
}

void GrDeviceEndFrame(CGrDevice* device) {
    StubRecordf("GrDeviceEndFrame", "%s", GrDeviceName(device));
}

void GrDeviceRenderModels(CGrDevice* device, uint32_t count, const HGrModel* models,
                          uint32_t flags) {
    ASSERT(models || !count);
    StubRecordf("GrDeviceRenderModels", "%s, %u, %u", GrDeviceName(device), count, flags);
}

void GrDeviceSetViewport(CGrDevice* device, const RectF* fractions) {
    ASSERT(fractions);
    StubRecordf("GrDeviceSetViewport", "%s, %g, %g, %g, %g", GrDeviceName(device),
                double(fractions->x0), double(fractions->y0), double(fractions->x1),
                double(fractions->y1));
}

void GrDeviceSetMode(CGrDevice* device, uint32_t mode) {
    ASSERT(mode < GR_DEVICE_MODES);
    StubRecordf("GrDeviceSetMode", "%s, %u", GrDeviceName(device), mode);
    GrStubSetMode(mode);
}

uint32_t GrDeviceGetModeMetric(CGrDevice* device, uint32_t mode, uint32_t metric) {
    ASSERT(mode < GR_DEVICE_MODES);
    ASSERT(metric < GR_MODE_METRICS);
    std::lock_guard<std::mutex> guard(GrRenderStub().lock);
    return GrRenderStub().metrics[mode][metric];
}

void GrDeviceSetModeMetric(CGrDevice* device, uint32_t mode, uint32_t metric, uint32_t value) {
    ASSERT(mode < GR_DEVICE_MODES);
    ASSERT(metric < GR_MODE_METRICS);
    StubRecordf("GrDeviceSetModeMetric", "%s, %u, %u, %u", GrDeviceName(device), mode, metric,
                value);
    std::lock_guard<std::mutex> guard(GrRenderStub().lock);
    GrRenderStub().metrics[mode][metric] = value;
}

void GrRenderStubReset() {
    GrRenderStub().Reset();
}

void GrRenderStubSetValidateResult(bool ok) {
    GrRenderStub().validate.store(ok);
}
