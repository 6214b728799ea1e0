// engine/gr/tests/support/GrFake.h: the renderer's transforms as the screens' tests script them.
// Built, it stands in for them until destroyed: a camera looking along +z, the view point (x, y)
// over the world point (`origin` + `scale` (x, y)), the near plane at z `nearZ` and the far one at
// `farZ`; the device is full screen unless `windowed`. A test that needs more derives and
// overrides.
#pragma once

#include "engine/gr/GrScreens.h"

class CGrFake : public GrScreens {
public:
    CGrFake() { GrSetScreens(this); }
    virtual ~CGrFake() { GrSetScreens(nullptr); }
    CGrFake(const CGrFake&) = delete;
    CGrFake& operator=(const CGrFake&) = delete;

    Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) override {
        *out = {origin.x + scale * x, origin.y + scale * y, far ? farZ : nearZ};
        return out;
    }
    bool GrDeviceIsWindowed() override { return windowed; }

    Vector2 origin = {0, 0};
    float scale = 1;
    float nearZ = -1, farZ = 1;
    bool windowed = false;
};
