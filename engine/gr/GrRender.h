// engine/gr/GrRender.h: drawing models on the device. A null device means the current device.
// Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrDevice.h"
#include "engine/gr/GrModel.h"

// Flags of GrDeviceRenderModels.
enum : uint32_t {
    GR_RENDER_KEEP_DEPTHS = 0x1,   // sort against the nearest depths of the previous call
    GR_RENDER_LAST_GROUP = 0x2,    // only the submodels of group 16 (which are otherwise skipped)
};

// Queues the models' visible submodels for drawing at the next flush, sorted by their
// materials' sort groups. The models stay locked until the device's sub-frame ends.
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
