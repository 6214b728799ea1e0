// qv/ui/game/camera/tests/support/GmCamFake.h: the game camera as the view's tests see it. Built,
// it stands in for the camera until destroyed; each call that changes something is recorded in
// `calls` ("zoom -2"), each answer is a field. A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/game/camera/GmCamScreens.h"

class CGmCamFake : public GmCamScreens {
public:
    CGmCamFake() { GmCamSetScreens(this); }
    virtual ~CGmCamFake() { GmCamSetScreens(nullptr); }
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

    std::vector<std::string> calls;
    Vector3 direction = {0, 1, 0};
    bool freeLook = false;
};
