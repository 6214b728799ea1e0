// qv/ui/game/GmWalk.h: walking: the player's walking keys, the analog stick, ground clicks and a
// held button turned into movement of the controlled character. The game view feeds it and runs
// WalkUpdate from its tick; game view thread.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/agent/Agent.h"

struct EvtHandlerHdr;

enum : uint32_t {
    WALK_KEY_STRAFE_LEFT = 145,
    WALK_KEY_STRAFE_RIGHT = 146,
    WALK_KEY_TURN_LEFT = 162,
    WALK_KEY_TURN_RIGHT = 163,
    WALK_KEY_BACK = 172,
    WALK_KEY_FORWARD = 173,
    WALK_KEY_ABOUT_FACE = 177,
    WALK_KEY_AUTORUN = 183,
};

// Per frame: dt the smoothed frame time (0 from other callers).
void WalkUpdate(float dt);
// Key commands; *handled is set to 1 for walking keys and to 0 otherwise.
void WalkKeyDown(uint32_t command, uint32_t* handled);
void WalkKeyUp(uint32_t command, uint32_t* handled);
void WalkRegisterKeys(uint32_t frame);

// Mouse: pointers are in the view's projection coordinates (-1 to 1); masks 1 left, 2 middle,
// 4 right.
void WalkPressGround(const Vector2& pointer);
void WalkPressBoth();
void WalkMouseMove(const Vector2& pointer);
void WalkSetMouseButtons(uint32_t mask, uint32_t press);
void WalkReleaseLeft();
void WalkSetAnalog(const Vector2& walk);

void WalkSetDoubleTap(uint32_t on);
void WalkSetPlayer(uint32_t player);
void WalkReset();
void WalkStop();
void WalkStopAutorun();
void WalkGoToPosition(const AgentPoint& point);
void WalkGoTo(const AgentPoint& point);
// The character heads along direction for distance units; F and S are the forward and strafe
// signs of the move kind; send tells the server too.
void WalkMoveDirection(const AgentPoint& position, const Vector2& direction, float distance,
                       int32_t forward, int32_t strafe, uint32_t send);
void WalkStopMove();
void WalkSetRotation(float rate);
void WalkDevGoToMapPoint(uint32_t index);
void WalkDevGoToScreenPoint(const Vector2& pointer);
// The double tap's timer: its param is the key state whose first tap expired.
void WalkTapTimerProc(const EvtHandlerHdr* hdr, const void* payload);
