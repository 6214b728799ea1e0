// engine/gr/GrRender.h: drawing models on the device. A null device means the current device.
// Rendering thread.
#pragma once
#include <cstdint>

#include "engine/gr/GrDevice.h"

struct CGrModel;
using HGrModel = CGrModel*;

// Queues the models for drawing in the current viewport with the current transforms.
void GrDeviceRenderModels(HGrDevice device, uint32_t count, const HGrModel* models, uint32_t flags);
