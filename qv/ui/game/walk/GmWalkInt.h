// qv/ui/game/walk/GmWalkInt.h: the walking code's key commands, key states and state. It reaches
// the character client, the agent views, the camera, the agents, the map, the renderer's
// unprojection, the key bindings, the event system's keys, timers and clock through their
// interfaces. Private to qv/ui/game and its tests.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/agent/Agent.h"
#include "engine/event/Event.h"
#include "qv/ui/game/view/GmViewInt.h"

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

// Key states.
enum : uint32_t {
    WALK_STATE_AUTORUN = 0,
    WALK_STATE_FORWARD = 1,
    WALK_STATE_BACK = 2,
    WALK_STATE_STRAFE_LEFT = 3,
    WALK_STATE_STRAFE_RIGHT = 4,
    WALK_STATE_TURN_LEFT = 5,
    WALK_STATE_TURN_RIGHT = 6,
};

enum : uint32_t {
    WALK_FLAG_DOUBLE_TAP = 0x1,
    WALK_FLAG_HOLD = 0x2,
};

// The walking code's one state; tests read it.
struct GmWalkState {
    uint32_t flags;
    uint32_t aboutFacePending;
    uint32_t aboutFaceTime;
    uint32_t keys[KEYSTATES];
    uint32_t taps[KEYSTATES];
    float turnTime;
    uint32_t mode4On, mode3On, mode6On;
    uint32_t analogTime;
    float lastRotation;
    uint32_t directionTime;
    uint32_t mouseButtons;
    uint32_t pressTime;
    uint32_t player;
    int32_t lastForward, lastStrafe;
    float lastTurn;
    Vector2 pointer;
    Vector2 analog;
    WalkTarget target;   // plane ~0: the look-ahead point of a direction move
};
const GmWalkState& GmWalkGetState();

// The double tap's timer: its param is the key state whose first tap expired.
void WalkTapTimerProc(const EvtHandlerHdr* hdr, const void* payload);
