// qv/ui/game/hud/tests/support/GmHudFake.h: the HUD frames as the view's tests see them. Built,
// it stands in for the HUD until destroyed; each call is recorded in `calls` ("label 0"). A test
// that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "qv/ui/game/hud/GmHudScreens.h"

class CGmHudFake : public GmHudScreens {
public:
    CGmHudFake() { GmHudSetScreens(this); }
    virtual ~CGmHudFake() { GmHudSetScreens(nullptr); }
    CGmHudFake(const CGmHudFake&) = delete;
    CGmHudFake& operator=(const CGmHudFake&) = delete;

    void LabelShow(FrameId, uint32_t controlCode, const LabelRequest&) override {
        calls.push_back("label " + std::to_string(controlCode));
    }
    void LabelShowMapName(FrameId) override { calls.push_back("map name"); }
    void LabelRemoveAll() override { calls.push_back("labels gone"); }
    void MatchCreate(FrameId) override { calls.push_back("match"); }

    std::vector<std::string> calls;
};
