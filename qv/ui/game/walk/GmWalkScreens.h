// qv/ui/game/walk/GmWalkScreens.h: the walking as the view's pointer, keys and messages reach it.
// One interface: its program implementation forwards to the walking, the fake of
// qv/ui/game/walk/tests/support records the calls. Game view thread; the installed interface is not
// owned.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

struct AgentPoint;

class GmWalkScreens {
public:
    // The ground pressed at a pointer position, both buttons pressed, the pointer moved.
    virtual void WalkPressGround(const Vector2& pointer) = 0;
    virtual void WalkPressBoth() = 0;
    virtual void WalkMouseMove(const Vector2& pointer) = 0;
    // The buttons held (mask) after a press or a release.
    virtual void WalkSetMouseButtons(uint32_t buttonMask, uint32_t press) = 0;
    virtual void WalkReleaseLeft() = 0;
    // The analog stick's walk vector.
    virtual void WalkSetAnalog(const Vector2& walk) = 0;
    // A walking key command pressed or released; *handled tells whether the walking took it.
    virtual void WalkKeyDown(uint32_t keyCommand, uint32_t* handled) = 0;
    virtual void WalkKeyUp(uint32_t keyCommand, uint32_t* handled) = 0;
    virtual void WalkStop() = 0;
    virtual void WalkStopAutorun() = 0;
    // The player whose character walks, the double tap's running.
    virtual void WalkSetPlayer(uint32_t player) = 0;
    virtual void WalkSetDoubleTap(bool on) = 0;
    // The developer walks: to one of the map's start points, to the ground under the pointer.
    virtual void WalkDevGoToMapPoint(uint32_t index) = 0;
    virtual void WalkDevGoToScreenPoint(const Vector2& pointer) = 0;
    // Walks the controlled character to a world point, as a click on the ground there would.
    virtual void GmWalkToPoint(const AgentPoint& point) = 0;

protected:
    ~GmWalkScreens() = default;
};

GmWalkScreens& GmWalkGetScreens();
// Tests install their fake; null puts the program's walking back.
void GmWalkSetScreens(GmWalkScreens* screens);
