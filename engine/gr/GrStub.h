// engine/gr/GrStub.h: test controls of the renderer stand-in.
#pragma once
#include <cstdint>

// The mode GrDeviceGetMode reports from now on (0 until set).
void GrStubSetMode(uint32_t mode);
