// qv/ui/game/walk/tests/support/GmWalkFake.h: the walking as the view's tests see it. Built, it
// stands in for the walking until destroyed; each press and release is recorded in `calls`
// ("buttons 1 1"). A test that needs more derives and overrides.
#pragma once
#include <string>
#include <vector>

#include "engine/agent/Agent.h"
#include "qv/ui/game/walk/GmWalkScreens.h"

class CGmWalkFake : public GmWalkScreens {
public:
    CGmWalkFake() { GmWalkSetScreens(this); }
    virtual ~CGmWalkFake() { GmWalkSetScreens(nullptr); }
    CGmWalkFake(const CGmWalkFake&) = delete;
    CGmWalkFake& operator=(const CGmWalkFake&) = delete;

    void WalkPressGround(const Vector2&) override { calls.push_back("walk ground"); }
    void WalkPressBoth() override { calls.push_back("walk both"); }
    void WalkMouseMove(const Vector2&) override {}
    void WalkSetMouseButtons(uint32_t buttonMask, uint32_t press) override {
        calls.push_back("buttons " + std::to_string(buttonMask) + " " + std::to_string(press));
    }
    void WalkReleaseLeft() override { calls.push_back("walk release"); }
    void WalkSetAnalog(const Vector2&) override {}
    void WalkKeyDown(uint32_t keyCommand, uint32_t* handled) override {
        calls.push_back("key down " + std::to_string(keyCommand));
        *handled = takesKeys;
    }
    void WalkKeyUp(uint32_t keyCommand, uint32_t* handled) override {
        calls.push_back("key up " + std::to_string(keyCommand));
        *handled = takesKeys;
    }
    void WalkStop() override { calls.push_back("stop"); }
    void WalkStopAutorun() override { calls.push_back("stop autorun"); }
    void WalkSetPlayer(uint32_t player) override {
        calls.push_back("player " + std::to_string(player));
    }
    void WalkSetDoubleTap(bool on) override {
        calls.push_back(on ? "double tap" : "no double tap");
    }
    void WalkDevGoToMapPoint(uint32_t index) override {
        calls.push_back("go to point " + std::to_string(index));
    }
    void WalkDevGoToScreenPoint(const Vector2&) override { calls.push_back("go to pointer"); }
    void GmWalkToPoint(const AgentPoint& point) override {
        calls.push_back("walk to " + std::to_string(int(point.x)) + " " +
                        std::to_string(int(point.y)) + " " + std::to_string(point.plane));
    }

    uint32_t takesKeys = 0;   // what the walking answers to its key commands

    std::vector<std::string> calls;
};
