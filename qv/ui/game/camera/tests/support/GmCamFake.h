// qv/ui/game/camera/tests/support/GmCamFake.h: the game camera as the view's tests see it. Built,
// it stands in for the camera until destroyed; each call that changes something is recorded in
// `calls` ("zoom -2"), each answer is a field. A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamScreens.h"

// Records what a camera client asks for and answers its questions from public fields, so a test
// can steer one side and inspect the other. The two directions are not linked: GmCamSetMode or
// GmCamSetFreeLook adds a line to calls but leaves modesOn and freeLook as they were, so a test
// sets the fields itself. Mouse movement and rotation rate are dropped without a record. The
// destructor passes nullptr whichever fake was installed last, so two with overlapping lives
// disturb each other.
class CGmCamFake : public GmCamScreens {
public:
    CGmCamFake() { GmCamSetScreens(this); }
    virtual ~CGmCamFake() { GmCamSetScreens(nullptr); }
    // A copy would not install itself, yet its destructor would still uninstall the original.
    CGmCamFake(const CGmCamFake&) = delete;
    CGmCamFake& operator=(const CGmCamFake&) = delete;

    void GmCamNoteTarget() override { calls.push_back("note target"); }
    void GmCamNoteClick() override { calls.push_back("note click"); }
    void GmCamSetAgent(uint32_t agent) override {
        calls.push_back("camera follows " + std::to_string(agent));
    }
    void GmCamSetMode(uint32_t mode, uint32_t on) override {
        calls.push_back("mode " + std::to_string(mode) + " " + std::to_string(on));
    }
    void GmCamMouseMove(uint32_t, const Vector2&) override {}
    void GmCamZoom(int32_t steps) override { calls.push_back("zoom " + std::to_string(steps)); }
    void GmCamSetRotationRate(const Vector2&) override {}
    void GmCamGetDirection(Vector3* out, bool) override { *out = direction; }
    bool GmCamIsFreeLook() override { return freeLook; }
    void GmCamNoteWalk() override { calls.push_back("note walk"); }
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. With
    // modesOn = 5, modes 0 and 2 answer 1 and mode 1 answers 0.
    uint32_t GmCamIsModeOn(uint32_t mode) override { return mode < 32 && (modesOn >> mode & 1); }
    void GmCamAgentRemoved(uint32_t agent) override { Call("removed", agent); }
    void GmCamSetMarker(uint32_t marker) override { Call("marker", marker); }
    void GmCamSetSecondAgent(uint32_t agent) override { Call("second", agent); }
    void GmCamBuffAdd(const GmCamBuffNotice& buff) override { Call("buff", buff.buffId); }
    void GmCamBuffRemove(uint32_t buffId) override { Call("buff off", buffId); }
    // All three pointers are written without a null test, so the caller must pass real ones.
    void GmCamGetView(Vector3* eye, Vector3* target, float* fov) override {
        *eye = viewEye;
        *target = viewTarget;
        *fov = viewFov;
    }
    void GmCamShake(float amplitude, float seconds) override {
        // std::to_string prints a float with six decimals: amplitude 0.5 for 2 seconds is recorded
        // as "shake 0.500000 2.000000".
        calls.push_back("shake " + std::to_string(amplitude) + " " + std::to_string(seconds));
    }
    void GmCamShakeSmooth(float amplitude, float period, float seconds) override {
        calls.push_back("smooth shake " + std::to_string(amplitude) + " " + std::to_string(period) +
                        " " + std::to_string(seconds));
    }
    void GmCamSetReverse(uint32_t on) override { Call("reverse", on); }
    void GmCamSetFreeLook(uint32_t on) override { Call("free look", on); }
    void GmCamSetInvertY(uint32_t on) override { Call("invert", on); }
    // The comma operator records the key first and then returns freeFly, so the call is noted even
    // when the answer is false.
    bool GmCamFreeFlyKeyDown(uint32_t token) override { return Call("fly down", token), freeFly; }
    bool GmCamFreeFlyKeyUp(uint32_t token) override { return Call("fly up", token), freeFly; }
    void GmCamFreeFlyRegisterKeys(uint32_t frame) override { Call("fly keys", frame); }

    // The inner parentheses build a std::string first; without them two character pointers would
    // be added, which does not compile. Call("marker", 7) records "marker 7".
    void Call(const char* what, uint32_t value) {
        calls.push_back(what + (" " + std::to_string(value)));
    }

    uint32_t modesOn = 0;   // bit by mode
    Vector3 viewEye = {0, 0, 0}, viewTarget = {0, 0, 1};
    float viewFov = 1;
    bool freeFly = false;   // the free-flying camera takes the keys
    std::vector<std::string> calls;
    Vector3 direction = {0, 1, 0};
    bool freeLook = false;
};
