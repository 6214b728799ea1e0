// engine/gr/GrRender.h: what the frame and event system draws a frame with. A null device means
// the current device. Render thread of the caller's event context.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

struct CGrDevice;
struct CGrModel;
using HGrModel = CGrModel*;

enum : uint32_t {
    GR_CLEAR_COLOR = 1,
    GR_CLEAR_DEPTH = 2,
    GR_CLEAR_STENCIL = 4,
};

struct GrClearValue {
    uint32_t color;   // ARGB
    float depth;
    uint32_t stencil;
};

constexpr uint32_t GR_DEVICE_MODES = 3;
enum : uint32_t {
    GR_MODE_METRIC_WIDTH = 10,   // pixels
    GR_MODE_METRIC_HEIGHT = 11,
    GR_MODE_METRICS = 16,
};

// Applies the pending device state; once per rendered frame before drawing.
bool GrDeviceValidate(CGrDevice* device);
void GrDeviceClear(CGrDevice* device, uint32_t flags, const GrClearValue* value);
// Ends the device's frame and resets its per-frame caches.
void GrDeviceEndFrame(CGrDevice* device);
void GrDeviceRenderModels(CGrDevice* device, uint32_t count, const HGrModel* models,
                          uint32_t flags);
// The viewport as fractions 0..1 of the render target, y up.
void GrDeviceSetViewport(CGrDevice* device, const RectF* fractions);
// mode < GR_DEVICE_MODES; marks all device state dirty.
void GrDeviceSetMode(CGrDevice* device, uint32_t mode);
uint32_t GrDeviceGetModeMetric(CGrDevice* device, uint32_t mode, uint32_t metric);
void GrDeviceSetModeMetric(CGrDevice* device, uint32_t mode, uint32_t metric, uint32_t value);
