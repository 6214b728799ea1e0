// The camera's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/camera/GmCamScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/camera/GmCam.h"

namespace {

class CGmCamProgram final : public GmCamScreens {
public:
    void GmCamNoteTarget() override { ::GmCamNoteTarget(); }
    void GmCamNoteClick() override { ::GmCamNoteClick(); }
    void GmCamSetAgent(uint32_t agent) override { ::GmCamSetAgent(agent); }
    void GmCamSetMode(uint32_t mode, uint32_t on) override { ::GmCamSetMode(mode, on); }
    void GmCamMouseMove(uint32_t flags, const Vector2& delta) override {
        ::GmCamMouseMove(flags, delta);
    }
    void GmCamZoom(int32_t steps) override { ::GmCamZoom(steps); }
    void GmCamSetRotationRate(const Vector2& rate) override { ::GmCamSetRotationRate(rate); }
    void GmCamGetDirection(Vector3* out, bool allowReverse) override {
        ::GmCamGetDirection(out, allowReverse);
    }
    bool GmCamIsFreeLook() override { return ::GmCamIsFreeLook(); }
    void GmCamNoteWalk() override { ::GmCamNoteWalk(); }
};

CGmCamProgram s_gmCamProgram;
TInterfaceSlot<GmCamScreens> s_gmCamScreens{s_gmCamProgram};

}   // namespace

GmCamScreens& GmCamGetScreens() {
    return s_gmCamScreens.Get();
}

void GmCamSetScreens(GmCamScreens* screens) {
    s_gmCamScreens.Set(screens);
}
