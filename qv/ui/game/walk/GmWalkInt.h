// qv/ui/game/walk/GmWalkInt.h: the calls the walking code makes into the modules around it. The
// character client, the agents, the map, the renderer's unprojection, the camera, the key state
// and the clock answer in the program; tests hand over their own table. Private to qv/ui/game and
// its tests.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "engine/agent/Agent.h"
#include "engine/event/Event.h"
#include "qv/ui/game/view/GmViewInt.h"

struct MapStartPoint;

struct GmWalkWorld {
    // Character client: the controlled character's local movement and its messages (go to a
    // point c2s 60, steer c2s 59, turn, facing, position sync c2s 69, move-to c2s 70).
    uint32_t (*CharCliPlayerGetAgent)(uint32_t player);
    void (*CharCliGoTo)(const AgentPoint& point);
    void (*CharCliSteer)(const float direction[2], float scale, int32_t a, int32_t b,
                         uint32_t send);
    void (*CharCliTurn)(float rotation);
    uint32_t (*CharCliMove)(const float direction[2]);
    void (*CharCliGetMoveDirection)(float out[2]);
    uint32_t (*CharCliIsHalted)();
    void (*CharCliSyncPosition)();
    void (*CharCliSendMoveTo)(const AgentPoint& point);
    // Agents and their views; the velocity is 0 for an agent without a view.
    uint32_t (*AgentIsValid)(uint32_t agent);
    AgentPoint* (*AgentGetPosition)(AgentPoint* out, uint32_t agent);
    void (*AvGetVelocity)(Vector3* out, uint32_t agent);
    void (*AvSetTargetCursor)(const AgentPoint& point);
    // The ray under the pointer, and the map's mission points.
    Vector3* (*GrTransformUnprojectPoint)(Vector3* out, float x, float y, bool far);
    bool (*MapIntersectSegment)(const Vector3& start, const Vector3& direction, Vector3* hit,
                                uint32_t* plane);
    const MapStartPoint* (*MapGetStartPoint)(uint32_t type, uint32_t index);
    // Camera.
    void (*GmCamGetDirection)(Vector3* out, bool allowReverse);
    void (*GmCamSetMode)(uint32_t mode, uint32_t on);
    bool (*GmCamIsFreeLook)();
    void (*GmCamNoteWalk)();
    // Held keys through the key bindings, the double tap's timers and the millisecond clock.
    uint32_t (*FrameKeyEnumOsKeys)(uint32_t token, uint32_t* enumIndex, uint32_t* osKey);
    uint32_t (*EvtOsIsKeyDown)(uint32_t key);
    void (*EventSetTimer)(float seconds, FEventHandler handler, uintptr_t param);
    void (*EventKillTimer)(FEventHandler handler, uintptr_t param);
    uint32_t (*TimeGetMs)();
};
const GmWalkWorld& GmWalkGetWorld();
void GmWalkSetWorld(const GmWalkWorld* world);   // null: the program's modules again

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
