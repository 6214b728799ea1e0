// engine/gr/GrDevice.h: the render device as the rest of the program sees it. Any thread.
#pragma once
#include <cstdint>

struct CGrDevice;

// The device's mode 0..2 (null = the current device); the main context applies activation
// events only in mode 0.
uint32_t GrDeviceGetMode(const CGrDevice* device);
