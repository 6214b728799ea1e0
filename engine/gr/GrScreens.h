// engine/gr/GrScreens.h: the renderer's transforms and the device's window mode as the game's
// screens reach them. One interface: its program implementation forwards to the renderer, the fake
// of engine/gr/tests/support scripts the answers. Main event context thread; the installed
// interface is not owned.
#pragma once

#include "base/rtl/Math.h"

class GrScreens {
public:
    // The world point under a view point (x, y in -1..1) on the near or the far plane.
    virtual Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) = 0;
    // The device draws in a window (false without a device, and full screen).
    virtual bool GrDeviceIsWindowed() = 0;

protected:
    ~GrScreens() = default;
};

GrScreens& GrGetScreens();
// Tests install their fake; null puts the program's transforms back.
void GrSetScreens(GrScreens* screens);
