// The renderer's own implementation of what the screens reach: each call forwards.
#include "engine/gr/GrScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTrans.h"

namespace {

// Callers of GrGetScreens reach whichever implementation the slot holds, which is the forwarding
// one until another is installed. The window query asks for a created device first, so the mode is
// read only when a device exists.
class CGrProgram final : public GrScreens {
public:
    Vector3* GrTransformUnprojectPoint(Vector3* out, float x, float y, bool far) override {
        return ::GrTransformUnprojectPoint(out, x, y, far);
    }
    bool GrDeviceIsWindowed() override {
        return GrDeviceIsCreated() && GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED;
    }
};

CGrProgram s_grProgram;
TInterfaceSlot<GrScreens> s_grScreens{s_grProgram};

}   // namespace

GrScreens& GrGetScreens() {
    return s_grScreens.Get();
}

void GrSetScreens(GrScreens* screens) {
    s_grScreens.Set(screens);
}
