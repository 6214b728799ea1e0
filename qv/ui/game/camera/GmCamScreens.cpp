// The camera's own implementation of what the view reaches: each call forwards.
#include "qv/ui/game/camera/GmCamScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "qv/ui/game/camera/GmCam.h"

namespace {

// Passes camera requests made through the interface on to the global functions of the same names,
// and holds the slot that decides which implementation callers reach. A caller takes the installed
// object from GmCamGetScreens and calls it; with the program's object installed, the call ends in
// the camera service, which keeps the state. The class has no fields, so a single instance is
// enough.
class CGmCamProgram final : public GmCamScreens {
public:
    // The leading :: selects the global function. Without it the name would find this member,
    // which would call itself until the stack ran out.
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
    uint32_t GmCamIsModeOn(uint32_t mode) override { return ::GmCamIsModeOn(mode); }
    void GmCamAgentRemoved(uint32_t agent) override { ::GmCamAgentRemoved(agent); }
    void GmCamSetMarker(uint32_t marker) override { ::GmCamSetMarker(marker); }
    void GmCamSetSecondAgent(uint32_t agent) override { ::GmCamSetSecondAgent(agent); }
    void GmCamBuffAdd(const GmCamBuffNotice& buff) override { ::GmCamBuffAdd(buff); }
    void GmCamBuffRemove(uint32_t buffId) override { ::GmCamBuffRemove(buffId); }
    void GmCamGetView(Vector3* eye, Vector3* target, float* fov) override {
        ::GmCamGetView(eye, target, fov);
    }
    void GmCamShake(float amplitude, float seconds) override { ::GmCamShake(amplitude, seconds); }
    void GmCamShakeSmooth(float amplitude, float period, float seconds) override {
        ::GmCamShakeSmooth(amplitude, period, seconds);
    }
    void GmCamSetReverse(uint32_t on) override { ::GmCamSetReverse(on); }
    void GmCamSetFreeLook(uint32_t on) override { ::GmCamSetFreeLook(on); }
    void GmCamSetInvertY(uint32_t on) override { ::GmCamSetInvertY(on); }
    bool GmCamFreeFlyKeyDown(uint32_t token) override { return ::GmCamFreeFlyKeyDown(token); }
    bool GmCamFreeFlyKeyUp(uint32_t token) override { return ::GmCamFreeFlyKeyUp(token); }
    void GmCamFreeFlyRegisterKeys(uint32_t frame) override { ::GmCamFreeFlyRegisterKeys(frame); }
};

// Declared before the slot because the slot is built from a reference to it, and objects in one
// source file are constructed in order of declaration.
CGmCamProgram s_gmCamProgram;
TInterfaceSlot<GmCamScreens> s_gmCamScreens{s_gmCamProgram};

}   // namespace

GmCamScreens& GmCamGetScreens() {
    return s_gmCamScreens.Get();
}

// Whatever is passed must outlive its time in the slot, since later GmCamGetScreens calls hand it
// out.
void GmCamSetScreens(GmCamScreens* screens) {
    s_gmCamScreens.Set(screens);
}
