// qv/ui/game/camera/GmCamInt.h: the game camera's orbit state and solver and its controllers,
// which reach the agent views, the agents, the map, the character, mission, comm and cinematic
// clients through their interfaces. Game view thread; private to qv/ui/game and its tests.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

constexpr float GM_CAM_PI = 3.14159265358979f;
constexpr float GM_CAM_UNSET = HUGE_VALF;
constexpr float GM_CAM_DEFAULT_TENSION = 6.0f;
constexpr float GM_CAM_PITCH_LIMIT = 0.9424779f;      // 54 degrees
constexpr float GM_CAM_MOUSE_ANGLE = 0.0013962634f;   // per mouse unit
constexpr float GM_CAM_DEFAULT_FOV = 1.3089970f;      // 75 degrees
constexpr float GM_CAM_PUSH_RADIUS = 50.0f;
constexpr float GM_CAM_TERRAIN_SPACING = 96.0f;

enum : uint32_t {
    GM_CAM_FLAG_FREE_LOOK = 0x01,
    GM_CAM_FLAG_INVERT_Y = 0x02,
    GM_CAM_FLAG_NO_COLLIDE = 0x04,
    GM_CAM_FLAG_GROUND_CLAMP = 0x08,
    GM_CAM_FLAG_NO_TERRAIN = 0x10,
    GM_CAM_FLAG_PERSIST = 0x20,
};

enum : uint32_t {
    GM_CAM_MODE_CINEMATIC = 0,
    GM_CAM_MODE_ORBIT = 1,
    GM_CAM_MODE_FREE = 2,
    GM_CAM_MODE_CHASE = 3,
    GM_CAM_MODE_STEER = 4,
    GM_CAM_MODE_MOUSE_LOOK = 5,
    GM_CAM_MODE_TRAIL = 6,
    GM_CAM_MODE_OBSERVE = 7,
    GM_CAM_MODE_OBSERVE_AUTO = 8,
    GM_CAM_MODE_OUTPOST = 9,
    GM_CAM_MODE_PAIR = 10,
    GM_CAM_MODES = 11,
};

enum : uint32_t {
    GM_CAM_CTL_FOLLOW = 0,
    GM_CAM_CTL_CINEMATIC = 1,
    GM_CAM_CTL_ORBIT = 2,
    GM_CAM_CTL_FREE_FLY = 3,
    GM_CAM_CTL_CHASE = 4,
    GM_CAM_CTL_STEER = 5,
    GM_CAM_CTL_TRAIL = 6,
    GM_CAM_CTL_OBSERVE = 7,
    GM_CAM_CTL_OBSERVE_AUTO = 8,
    GM_CAM_CTL_PAIR = 9,
};

// Buffs of the controlled character that change the camera.
enum : uint32_t {
    GM_CAM_SKILL_OVERVIEW = 2504,   // far camera ahead of the character; no near fade
    GM_CAM_SKILL_LOW_FOCUS = 3401,
};

// Current and target point; both +infinity while unset.
struct GmCamSmoother {
    Vector3 current;
    Vector3 target;
};

struct GmCamState {
    uint32_t kind = 1;   // 1 free pitch; 0 pitch follows the desired distance
    float pitchFar = 0.5235988f;
    float pitchNear = -0.3926991f;
    float distFarCfg = 900;
    float distNearCfg = 25;
    float yaw = GM_CAM_UNSET;
    float pitch = 0;
    float distance = 400;
    float heightOffset = 0;
    uint32_t flags = 0;
    float m_persistentAngle = GM_CAM_UNSET;
    float persistentPitch = 0.224f;
    float persistentDistance = 400;
    float tension = GM_CAM_DEFAULT_TENSION;
    float walkTimer = GM_CAM_UNSET;
    float inputTimer = GM_CAM_UNSET;
    float clickTimer = GM_CAM_UNSET;
    float targetTimer = GM_CAM_UNSET;
    float resetTimer = 0;
    float zoomTimer = GM_CAM_UNSET;
    float desiredYaw = GM_CAM_UNSET;
    float desiredPitch = 0.224f;
    float desiredDistance = 400;
    float maxDistance = 900;
    float minDistance = 25;
    float desiredHeightOffset = 0;
    GmCamSmoother eye;
    GmCamSmoother reverseEye;
    GmCamSmoother focus;
    float fov = GM_CAM_DEFAULT_FOV;
    float fovTarget = GM_CAM_DEFAULT_FOV;
    TArray<Vector3> m_lineList;
};

void GmCamStateReset(GmCamState* state);
void GmCamStateSolve(GmCamState* state, float dt, float tension, const Vector3& focusPoint,
                     const Vector2& direction, float fov);
void GmCamStateTurn(GmCamState* state, float delta, bool immediate);
void GmCamStateTilt(GmCamState* state, float delta, bool immediate);
void GmCamStateFaceDir(GmCamState* state, const Vector2& dir);
void GmCamStateDolly(GmCamState* state, float delta, bool immediate);
void GmCamStateWrapYaw(GmCamState* state);
float GmCamStatePitchFromDistance(const GmCamState* state, float d);
float GmCamStateLiftPitch(GmCamState* state, const Vector2& dir, float pitch, float dist,
                          const Vector3& focus);
float GmCamStateTerrainSlope(GmCamState* state, const Vector2& dir, float k, float dist,
                             const Vector3& focus);
// The desired yaw, its persistent copy and the yaw become the heading of the current view.
void GmCamStateHoldViewYaw(GmCamState* state);
// The heading from the eye smoother's to the focus smoother's current point (NaN parts -inf).
float GmCamStateViewYaw(const GmCamState* state);
// Copies the remembered angle and distance into the desired ones (the player's own view).
void GmCamStateRestorePersistent(GmCamState* state);
// Raises the eye out of the current map's terrain: a sphere swept down from 10000 units above.
Vector3 GmCamTerrainPush(const Vector3& eye, float radius);

void GmCamSmootherUnset(GmCamSmoother* smoother);
void GmCamSmootherStep(GmCamSmoother* smoother, float dt, float maxSpeed, float rate,
                       const Vector3& point, bool jumpCheck);
void GmCamSmootherStepSpherical(GmCamSmoother* smoother, float dt, const Vector3& point,
                                const Vector3& centre);
void GmCamFovSmooth(float* current, float* target, float dt, float fov);

class GmCamController {
public:
    virtual ~GmCamController() = default;
    // 0: no view this frame.
    virtual int Update(GmCamState* state, float dt, uint32_t agent) = 0;
    virtual void BuffAdded(uint32_t skillId) { (void)skillId; }
    virtual void Deactivate(GmCamState* state) { (void)state; }
    virtual void Rotate(GmCamState* state, uint32_t flags, const Vector2& delta);
    virtual void Zoom(GmCamState* state, int32_t steps);
    virtual void BuffRemoved(uint32_t skillId) { (void)skillId; }
};

// The player-following and scene controllers, as the camera service's rebuild makes them.
GmCamController* GmCamFollowCreate(GmCamState* state, uint32_t secondAgent);
GmCamController* GmCamChaseCreate(GmCamState* state, uint32_t secondAgent);
GmCamController* GmCamSteerCreate(GmCamState* state);
GmCamController* GmCamTrailCreate(GmCamState* state);
GmCamController* GmCamPairCreate(GmCamState* state);
GmCamController* GmCamCinematicCreate();
GmCamController* GmCamOrbitCreate(float turnSign);
GmCamController* GmCamFreeFlyCreate(const Vector3& position);
// Null when the marker is not one the character client knows.
GmCamController* GmCamObserveCreate(GmCamState* state, uint32_t agent, uint32_t marker);
GmCamController* GmCamObserveAutoCreate(GmCamState* state, uint32_t agent, uint32_t marker);

// The camera service's values the controllers share.
struct GmCamShared {
    float fov = GM_CAM_DEFAULT_FOV;
    float rotationSpeed = 1;
    float freeFlyFov = GM_CAM_DEFAULT_FOV;
    float freeFlySpeed = 1;
    uint32_t freeFlyKeys = 0;   // GM_CAM_FLY_*
    uint32_t firstPerson = 0;
    float zoomOutAcc = 0;
};
GmCamShared& GmCamGetShared();
GmCamState* GmCamGetState();
// The current controller kind and controller (null when none).
uint32_t GmCamGetKind();
const GmCamController* GmCamGetController();
// The second agent the following controllers frame with the first, 0 for none.
uint32_t GmCamGetSecondAgent();
void GmCamPrintDebug();

// Free-fly key word bits.
enum : uint32_t {
    GM_CAM_FLY_FORWARD = 0x001,
    GM_CAM_FLY_BACK = 0x002,
    GM_CAM_FLY_LEFT = 0x004,
    GM_CAM_FLY_RIGHT = 0x008,
    GM_CAM_FLY_UP = 0x010,
    GM_CAM_FLY_DOWN = 0x020,
    GM_CAM_FLY_PRINT = 0x040,
    GM_CAM_FLY_TURN_LEFT = 0x080,
    GM_CAM_FLY_TURN_RIGHT = 0x100,
    GM_CAM_FLY_TILT_UP = 0x200,
    GM_CAM_FLY_TILT_DOWN = 0x400,
};
