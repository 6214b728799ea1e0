// qv/ui/game/camera/GmCamScreens.h: the game camera as the view's pointer, keys and messages and
// the walking reach it. One interface: its program implementation forwards to the camera, the fake
// of qv/ui/game/camera/tests/support records the calls. Game view thread; the installed interface
// is not owned.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

struct GmCamBuffNotice;

class GmCamScreens {
public:
    // A target was chosen, the ground was clicked.
    virtual void GmCamNoteTarget() = 0;
    virtual void GmCamNoteClick() = 0;
    virtual void GmCamSetAgent(uint32_t agent) = 0;
    virtual void GmCamSetMode(uint32_t mode, uint32_t on) = 0;
    // flags 4 turns, 2 zooms.
    virtual void GmCamMouseMove(uint32_t flags, const Vector2& delta) = 0;
    virtual void GmCamZoom(int32_t steps) = 0;
    virtual void GmCamSetRotationRate(const Vector2& rate) = 0;
    // The camera's view direction; allowReverse turns it round while the reverse view is held.
    virtual void GmCamGetDirection(Vector3* out, bool allowReverse) = 0;
    virtual bool GmCamIsFreeLook() = 0;
    // A walking key moved the character.
    virtual void GmCamNoteWalk() = 0;
    // The view's answers to the broadcasts and its keys.
    virtual uint32_t GmCamIsModeOn(uint32_t mode) = 0;
    virtual void GmCamAgentRemoved(uint32_t agent) = 0;
    virtual void GmCamSetMarker(uint32_t marker) = 0;
    virtual void GmCamSetSecondAgent(uint32_t agent) = 0;
    virtual void GmCamBuffAdd(const GmCamBuffNotice& buff) = 0;
    virtual void GmCamBuffRemove(uint32_t buffId) = 0;
    virtual void GmCamGetView(Vector3* eye, Vector3* target, float* fov) = 0;
    virtual void GmCamShake(float amplitude, float seconds) = 0;
    virtual void GmCamShakeSmooth(float amplitude, float period, float seconds) = 0;
    virtual void GmCamSetReverse(uint32_t on) = 0;
    virtual void GmCamSetFreeLook(uint32_t on) = 0;
    virtual void GmCamSetInvertY(uint32_t on) = 0;
    // The free-flying developer camera's keys: whether it took the key.
    virtual bool GmCamFreeFlyKeyDown(uint32_t token) = 0;
    virtual bool GmCamFreeFlyKeyUp(uint32_t token) = 0;
    virtual void GmCamFreeFlyRegisterKeys(uint32_t frame) = 0;

protected:
    ~GmCamScreens() = default;
};

GmCamScreens& GmCamGetScreens();
// Tests install their fake; null puts the program's camera back.
void GmCamSetScreens(GmCamScreens* screens);
