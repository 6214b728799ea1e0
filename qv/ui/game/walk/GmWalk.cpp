// Walking: key states with the double tap, the analog stick, ground clicks and the held-button
// steering, throttled into the character client's movement calls.
#include <cmath>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentScreens.h"
#include "engine/event/EventScreens.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameScreens.h"
#include "engine/gr/GrScreens.h"
#include "engine/map/Map.h"
#include "engine/map/MapScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/ui/game/camera/GmCamScreens.h"
#include "qv/ui/game/view/GmViewInt.h"
#include "qv/ui/game/walk/GmWalkInt.h"

namespace {

// Infinity does two jobs: in a target it marks that there is none, and in turnTime it puts
// TurnRamp past its last step.
constexpr float INF = HUGE_VALF;
// A held left button waits 750 ms before it first steers, then steers again every 100 ms, since
// MouseOrAnalog restamps pressTime at each step.
constexpr uint32_t STEER_DELAY_MS = 750;
constexpr uint32_t STEER_REPEAT_MS = 100;
constexpr uint32_t ANALOG_REPEAT_MS = 16;
constexpr uint32_t ABOUT_FACE_MS = 500;
constexpr float LOOK_AHEAD = 768;
constexpr float ABOUT_FACE_STEP = 2.0f;
constexpr float TAP_SECONDS = 0.2f;
// This is 120 degrees per second; KeyInput scales it by the ramped turn value and the frame time.
constexpr float TURN_RATE = 2.0943952f;   // radians per second at full input
constexpr float PI = 3.14159265358979f;
// Marks a target as made by WalkMoveDirection, so a ground click on the same x and y is not taken
// for a repeat of it.
constexpr uint32_t LOOK_AHEAD_PLANE = ~0u;
// An infinite x and y never equal a finite point, so after a reset or a stop the next order passes
// the duplicate tests in WalkGoTo and WalkMoveDirection.
constexpr WalkTarget NO_TARGET = {INF, INF, 0, 0};

enum : uint32_t {
    WALK_BUTTON_LEFT = 1,
    WALK_BUTTON_MIDDLE = 2,
    WALK_BUTTON_RIGHT = 4,
};

// s_walk mirrors these modes: mode3On for CHASE, mode4On for STEER and mode6On for TRAIL. A mirror
// that disagrees with the camera makes SetMode skip a needed change.
enum : uint32_t {
    CAM_MODE_CHASE = 3,
    CAM_MODE_STEER = 4,
    CAM_MODE_TRAIL = 6,
};

GmWalkState Initial() {
    GmWalkState state = {};
    state.target = NO_TARGET;
    return state;
}

GmWalkState s_walk = Initial();

uint32_t Now() {
    return EventGetScreens().TimeGetMs();
}

// Time stamps use 0 for none.
uint32_t Stamp() {
    const uint32_t now = Now();
    return now ? now : 1;
}

// The unsigned subtraction survives a wrap of the clock: a stamp of 0xFFFFFFF0 read at 0x10 gives
// 32. The signed result also covers a Stamp raised from 0 to 1 in the same millisecond, which
// gives -1 and counts as too early.
int32_t Since(uint32_t stamp) {
    return int32_t(Now() - stamp);
}

// While the hold is set, KeyInput, ground steering and the stick still track their state but send
// no movement. It keeps input that is already down from overriding an ordered move.
bool Hold() {
    return s_walk.flags & WALK_FLAG_HOLD;
}

void SetHold(bool on) {
    if (on)
        s_walk.flags |= WALK_FLAG_HOLD;
    else
        s_walk.flags &= ~WALK_FLAG_HOLD;
}

void SetFacing(const Vector2& facing) {
    const float f[2] = {facing.x, facing.y};
    CharCliGetScreens().CharCliMove(f);
}

// The camera's viewing direction in the ground plane, unit length ((0, 0) when it looks
// straight down).
Vector2 CameraHeading() {
    Vector3 dir;
    GmCamGetScreens().GmCamGetDirection(&dir, false);
    Vector2 out;
    MathNormalizeCopy2d(&out, {dir.x, dir.y});
    return out;
}

// Calls the camera only when the wanted value differs from the mirror flag, so WalkUpdate can ask
// for the same mode every frame.
void SetMode(uint32_t* on, uint32_t mode, uint32_t want) {
    if (*on == want)
        return;
    *on = want;
    GmCamGetScreens().GmCamSetMode(mode, want);
}

// Returns 0 when no player is set, when the player has no agent, or when the agent is no longer
// valid; callers then drop the input.
uint32_t PlayerAgent() {
    if (!s_walk.player)
        return 0;
    const uint32_t agent = CharCliGetScreens().CharCliPlayerGetAgent(s_walk.player);
    return agent && AgentGetScreens().AgentIsValid(agent) ? agent : 0;
}

// The ground under a pointer position.
bool GroundUnder(const Vector2& pointer, Vector3* hit, uint32_t* plane) {
    // Unprojecting the pointer at the near and far depth gives two points on the view ray, and
    // their difference is its direction. A degenerate transform can yield a zero or non-finite
    // direction, which is rejected before the map is asked. Callers read hit and plane only after
    // a true result.
    Vector3 nearPoint, farPoint;
    GrGetScreens().GrTransformUnprojectPoint(&nearPoint, pointer.x, pointer.y, false);
    GrGetScreens().GrTransformUnprojectPoint(&farPoint, pointer.x, pointer.y, true);
    Vector3 dir;
    MathSub3d(&dir, farPoint, nearPoint);
    MathNormalize3d(&dir);
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z) ||
        (dir.x == 0 && dir.y == 0 && dir.z == 0))
        return false;
    return MapGetScreens().MapIntersectSegment(nearPoint, dir, hit, plane);
}

// Ends the held-button ground steering. Both callers test mode6On first, so the camera call here
// needs no check of its own. The final WalkStopMove also forgets the remembered target.
void EndSteering() {
    s_walk.mode6On = 0;
    SetFacing(CameraHeading());
    GmCamGetScreens().GmCamSetMode(CAM_MODE_TRAIL, 0);
    WalkStopMove();
}

// Drops all input and leaves the camera modes through SetMode, which needs the old mirror flags to
// know what to switch off. The flags word, the player, the target and the last sent values stay.
void ClearState() {
    std::memset(s_walk.keys, 0, sizeof(s_walk.keys));
    std::memset(s_walk.taps, 0, sizeof(s_walk.taps));
    s_walk.aboutFacePending = 0;
    s_walk.aboutFaceTime = 0;
    SetMode(&s_walk.mode4On, CAM_MODE_STEER, 0);
    s_walk.pointer = {0, 0};
    s_walk.mouseButtons = 0;
    s_walk.pressTime = 0;
    SetMode(&s_walk.mode6On, CAM_MODE_TRAIL, 0);
    s_walk.analog = {0, 0};
    s_walk.analogTime = 0;
    SetMode(&s_walk.mode3On, CAM_MODE_CHASE, 0);
}

// Only records the request; MouseOrAnalog carries it out on the next update. With a mouse button
// held the request is dropped, though the tap is still used up.
void AboutFace() {
    s_walk.taps[WALK_STATE_BACK] = 0;
    EventGetScreens().EventKillTimer(WalkTapTimerProc, WALK_STATE_BACK);
    if (s_walk.mouseButtons)
        return;
    s_walk.aboutFacePending = 1;
    s_walk.aboutFaceTime = Stamp();
}

// Whether a key bound to the command is held down.
bool IsKeyDown(uint32_t command) {
    // The index is the enumeration's cursor and must start at 0; a command can have several keys
    // bound, and one held key is enough.
    uint32_t index = 0, osKey = 0;
    while (FrameGetScreens().FrameKeyEnumOsKeys(command, &index, &osKey))
        if (EventGetScreens().EvtOsIsKeyDown(osKey))
            return true;
    return false;
}

// Squared difference between dir and the unit direction from the position to the remembered
// target; 0 while there is no target to compare with.
float TargetDrift(const Vector3& pos, const Vector2& dir) {
    // For unit vectors an angle a apart the result is 2 - 2cos(a). KeyInput's limits follow from
    // that: 0.0003 is about 1 degree and 0.268 about 30 degrees.
    if (!std::isfinite(s_walk.target.x) || !std::isfinite(s_walk.target.y))
        return 0;
    Vector2 toward;
    MathNormalizeCopy2d(&toward, {s_walk.target.x - pos.x, s_walk.target.y - pos.y});
    const float dx = dir.x - toward.x, dy = dir.y - toward.y;
    return dx * dx + dy * dy;
}

float TargetDistanceSq(const Vector3& pos) {
    const float dx = s_walk.target.x - pos.x, dy = s_walk.target.y - pos.y;
    const float d = dx * dx + dy * dy;
    // Without a target the sum is infinite, so the character never counts as close to it.
    return std::isfinite(d) ? d : INF;
}

// The turning ramp while moving: slow at first, the full rate after a second.
float TurnRamp(float t) {
    // With turn at 1 the rate goes 51, 68, 90 and then 120 degrees per second. Each step changes
    // the value, so KeyInput sends a new rotation at each one.
    if (s_walk.turnTime < 0.5f)
        return t * 0.425f;
    if (s_walk.turnTime < 0.75f)
        return t * 0.565f;
    if (s_walk.turnTime < 1.0f)
        return t * 0.752f;
    return t;
}

// Steps 5 and 6 of the update: walking keys into direction messages. False when nothing is held
// and nothing was held before (the camera's walking mode is left as it is).
bool KeyInput(float dt, const Vector3& pos, uint32_t agent, Vector2 f, bool* moving) {
    const uint32_t* keys = s_walk.keys;
    const bool freeLook = GmCamGetScreens().GmCamIsFreeLook();
    // With the right button steering the view, the turn keys act as strafe keys; in free look they
    // keep turning.
    const bool steer = (s_walk.mouseButtons & WALK_BUTTON_RIGHT) && !freeLook;
    // Autorun, the forward key, or left and right button together give 1, however many are active.
    // The back key then subtracts 1, so forward and back cancel to 0.
    int32_t forward = (keys[WALK_STATE_AUTORUN] || keys[WALK_STATE_FORWARD] ||
                       (s_walk.mouseButtons & (WALK_BUTTON_LEFT | WALK_BUTTON_RIGHT)) ==
                           (WALK_BUTTON_LEFT | WALK_BUTTON_RIGHT))
                          ? 1
                          : 0;
    if (keys[WALK_STATE_BACK])
        forward -= 1;
    int32_t strafe = int32_t(keys[WALK_STATE_STRAFE_RIGHT]) - int32_t(keys[WALK_STATE_STRAFE_LEFT]);
    float turn = 0;
    if (steer) {
        strafe += int32_t(keys[WALK_STATE_TURN_RIGHT]) - int32_t(keys[WALK_STATE_TURN_LEFT]);
    } else {
        turn = float(keys[WALK_STATE_TURN_LEFT]) - float(keys[WALK_STATE_TURN_RIGHT]);
        // Turning on the spot is allowed only once the character has come to rest and is not
        // halted; until then the turn keys are ignored.
        if (forward == 0 && strafe == 0) {
            Vector3 velocity;
            AvGetScreens().AvGetVelocity(&velocity, agent);
            if (velocity.x != 0 || velocity.y != 0 || velocity.z != 0 ||
                CharCliGetScreens().CharCliIsHalted())
                turn = 0;
        }
    }
    // The last values are part of the test so that the first update after a release still runs and
    // can send the stop. The update after that returns false.
    if (forward == 0 && strafe == 0 && turn == 0 && s_walk.lastForward == 0 &&
        s_walk.lastStrafe == 0 && s_walk.lastTurn == 0)
        return false;
    if (turn != 0 && s_walk.lastTurn == 0)
        GmCamGetScreens().GmCamNoteWalk();
    *moving = forward != 0 || strafe != 0 || turn != 0;
    const bool hold = Hold();
    // The first step of a walk snaps the facing to the camera. Once mode4On is set, the facing
    // passed in by WalkUpdate is used instead, so turn keys can change it.
    if (!hold && (forward != 0 || strafe != 0) && !s_walk.mode4On && !freeLook) {
        f = CameraHeading();
        SetFacing(f);
    }
    if (turn == 0) {
        s_walk.turnTime = 0;
    } else if (forward == 0 && strafe == 0) {
        // Turning on the spot skips the ramp. Infinity plus dt stays infinite, so a walk begun
        // during that turn keeps the full rate until the turn keys are released.
        s_walk.turnTime = INF;
    } else {
        turn = TurnRamp(turn);
        s_walk.turnTime += dt;
    }
    if (!hold && turn != 0) {
        // A left turn is positive and so runs counterclockwise. At full input a 50 ms frame turns
        // the heading by 6 degrees.
        const float heading = std::atan2(f.y, f.x) + turn * dt * TURN_RATE;
        f = {std::cos(heading), std::sin(heading)};
        SetFacing(f);
    }
    const Vector2 fF = {f.x * float(forward), f.y * float(forward)};
    // The facing rotated a quarter turn clockwise: facing (0, 1) with strafe 1 gives (1, 0), to
    // the right.
    const Vector2 sS = {f.y * float(strafe), -f.x * float(strafe)};
    Vector2 dir;
    // Running forward counts double against the strafe, so the path leans about 27 degrees off the
    // facing; facing (0, 1) with strafe 1 gives (0.447, 0.894). Backward and sideways weigh the
    // same, which gives 45 degrees.
    if (forward > 0 && strafe != 0)
        MathNormalizeCopy2d(&dir, {2 * fF.x + sS.x, 2 * fF.y + sS.y});
    else if (forward < 0 && strafe != 0)
        MathNormalizeCopy2d(&dir, {fF.x + sS.x, fF.y + sS.y});
    else if (strafe == 0)
        dir = fF;
    else
        dir = sS;

    // Must be taken before WalkSetRotation, which overwrites lastRotation. lastRotation holds the
    // last rate sent, while lastTurn is also updated under the hold, when nothing is sent.
    const bool rotationChanged = !hold && turn != s_walk.lastRotation;
    bool changed = false;
    if (!hold) {
        const bool turnStopped = s_walk.lastTurn != 0 && turn == 0;
        changed = forward != s_walk.lastForward || strafe != s_walk.lastStrafe || turnStopped ||
                  (rotationChanged && (forward != 0 || strafe != 0));
        if (!changed && (forward != 0 || strafe != 0)) {
            const int32_t age = Since(s_walk.directionTime);
            const float drift = TargetDrift(pos, dir);
            // Steady walking is sent again when less than 256 units remain to the target, which is
            // 512 units into a look-ahead of 768. It is also sent after 500 ms for a drift of
            // about 1 degree, or after 250 ms for about 30 degrees.
            changed = TargetDistanceSq(pos) < 65536.0f || (age >= 500 && drift >= 0.0003f) ||
                      (age >= 250 && drift >= 0.268f);
        }
        if (rotationChanged)
            WalkSetRotation(turn);
        if (changed) {
            if (forward == 0 && strafe == 0)
                WalkStopMove();
            else
                WalkMoveDirection(pos, dir, LOOK_AHEAD, forward, strafe, 1);
        } else if ((forward != 0 || strafe != 0) && Since(s_walk.directionTime) >= 50 &&
                   TargetDrift(pos, dir) >= 0.0003f) {
            // The local movement follows the new direction without a message.
            WalkMoveDirection(pos, dir, LOOK_AHEAD, forward, strafe, 0);
        }
    }
    // A local-only move leaves both this time and the target alone, so age and drift go on being
    // measured from the last change sent.
    if (changed || rotationChanged)
        s_walk.directionTime = Now();
    // Stored under the hold as well. WalkPressGround relies on this: keys released by then are
    // noted as released, and the next update does not see a change and cancel the click's move.
    s_walk.lastForward = forward;
    s_walk.lastStrafe = strafe;
    s_walk.lastTurn = turn;
    return true;
}

// Steps 2 to 4 of the update; true when one of them took the frame.
bool MouseOrAnalog(const Vector3& pos) {
    // Needs the left button alone. Adding the right one hands the frame to KeyInput as a forward
    // run, and a pressTime of 0 means no ground steering is timed.
    if ((s_walk.mouseButtons & 7) == WALK_BUTTON_LEFT && s_walk.pressTime) {
        const int32_t age = Since(s_walk.pressTime);
        // While waiting, the frame still counts as taken, so walking keys have no effect. A press
        // at 0 ms steers at 750, then 850, then 950.
        if ((age < int32_t(STEER_DELAY_MS) && !s_walk.mode6On) || age < int32_t(STEER_REPEAT_MS))
            return true;
        Vector3 hit;
        uint32_t plane;
        if (!Hold() && GroundUnder(s_walk.pointer, &hit, &plane))
            WalkMoveDirection(pos, {hit.x - pos.x, hit.y - pos.y}, LOOK_AHEAD, 1, 0, 1);
        // The mode and the stamp advance even when the pointer misses the ground or the hold is
        // set, so the next try comes 100 ms later.
        SetMode(&s_walk.mode6On, CAM_MODE_TRAIL, 1);
        s_walk.pressTime = Stamp();
        return true;
    }
    if (s_walk.aboutFacePending) {
        s_walk.aboutFacePending = 0;
        const Vector2 n = CameraHeading();
        const Vector2 back = {-n.x, -n.y};
        WalkSetRotation(0);
        // The target lies only 2 units away, so the character turns round without walking off. The
        // rotation is zeroed first so that a turn in progress does not go on.
        WalkMoveDirection(pos, back, ABOUT_FACE_STEP, 1, 0, 1);
        SetFacing(back);
        return true;
    }
    // mode3On keeps this branch alive after the stick is centred, for the one update that stops
    // the walk.
    if (s_walk.mode3On || s_walk.analog.x != 0 || s_walk.analog.y != 0) {
        const bool idle = s_walk.analog.x == 0 && s_walk.analog.y == 0;
        const bool ready =
            s_walk.analogTime == 0 || Since(s_walk.analogTime) >= int32_t(ANALOG_REPEAT_MS);
        if (!Hold() && ready && !idle) {
            Vector3 camera;
            GmCamGetScreens().GmCamGetDirection(&camera, false);
            // Stick angles are taken relative to straight up, then added to the camera's angle.
            // Stick (0, 1) gives 90 - 90 = 0, along the view; stick (1, 0) gives -90, to its
            // right.
            const float heading = std::atan2(s_walk.analog.y, s_walk.analog.x) - PI / 2 +
                                  std::atan2(camera.y, camera.x);
            WalkMoveDirection(pos, {std::cos(heading), std::sin(heading)}, LOOK_AHEAD, 1, 0, 1);
            s_walk.analogTime = Stamp();
        }
        if (!s_walk.mode3On) {
            SetMode(&s_walk.mode3On, CAM_MODE_CHASE, 1);
        } else if (idle) {
            SetFacing(CameraHeading());
            SetMode(&s_walk.mode3On, CAM_MODE_CHASE, 0);
            WalkStopMove();
            // With the stamp cleared, the next push of the stick is sent at once and does not wait
            // out the 16 ms.
            s_walk.analogTime = 0;
        }
        return true;
    }
    return false;
}

}   // namespace

const GmWalkState& GmWalkGetState() {
    return s_walk;
}

// Runs one step of walking. KeyInput is tried only when MouseOrAnalog leaves the frame free, so a
// ground press, an about-face and the stick each override the keys. Those cases leave moving
// false, which ends the walking camera unless an about-face is under 500 ms old.
void WalkUpdate(float dt) {
    const uint32_t agent = PlayerAgent();
    if (!agent)
        return;
    AgentPoint at;
    AgentGetScreens().AgentGetPosition(&at, agent);
    const Vector3 pos = {at.x, at.y, at.z};
    float facing[2];
    CharCliGetScreens().CharCliGetMoveDirection(facing);
    bool moving = false;
    if (!MouseOrAnalog(pos) && !KeyInput(dt, pos, agent, {facing[0], facing[1]}, &moving))
        return;
    // A fresh about-face keeps the walking camera for a moment.
    if (s_walk.aboutFaceTime) {
        if (Since(s_walk.aboutFaceTime) < int32_t(ABOUT_FACE_MS))
            moving = true;
        else
            s_walk.aboutFaceTime = 0;
    }
    SetMode(&s_walk.mode4On, CAM_MODE_STEER, moving ? 1 : 0);
}

void WalkKeyDown(uint32_t command, uint32_t* handled) {
    uint32_t* keys = s_walk.keys;
    uint32_t* taps = s_walk.taps;
    const bool doubleTap = s_walk.flags & WALK_FLAG_DOUBLE_TAP;
    *handled = 1;
    switch (command) {
        case WALK_KEY_STRAFE_LEFT:
        case WALK_KEY_STRAFE_RIGHT:
            // Both keys of the pair are written, so the latest press wins and the two never cancel
            // out.
            keys[WALK_STATE_STRAFE_LEFT] = command == WALK_KEY_STRAFE_LEFT;
            keys[WALK_STATE_STRAFE_RIGHT] = command == WALK_KEY_STRAFE_RIGHT;
            break;
        case WALK_KEY_TURN_LEFT:
        case WALK_KEY_TURN_RIGHT:
            keys[WALK_STATE_TURN_LEFT] = command == WALK_KEY_TURN_LEFT;
            keys[WALK_STATE_TURN_RIGHT] = command == WALK_KEY_TURN_RIGHT;
            break;
        case WALK_KEY_FORWARD:
            // A second press inside the 0.2 second window turns the run into autorun. The forward
            // state is cleared because autorun alone now carries the movement, and WalkKeyUp does
            // not touch autorun when the key is released.
            if (doubleTap && taps[WALK_STATE_FORWARD]) {
                EventGetScreens().EventKillTimer(WalkTapTimerProc, WALK_STATE_FORWARD);
                keys[WALK_STATE_AUTORUN] = 1;
                keys[WALK_STATE_FORWARD] = 0;
                taps[WALK_STATE_FORWARD] = 0;
            } else {
                if (doubleTap) {
                    EventGetScreens().EventSetTimer(TAP_SECONDS, WalkTapTimerProc,
                                                    WALK_STATE_FORWARD);
                    taps[WALK_STATE_FORWARD] = 1;
                }
                keys[WALK_STATE_FORWARD] = 1;
                keys[WALK_STATE_AUTORUN] = 0;
            }
            keys[WALK_STATE_BACK] = 0;
            break;
        case WALK_KEY_BACK:
            if (doubleTap) {
                // On the second tap the back state is left unset, so the character turns round and
                // does not also walk backward. The break leaves the switch, and the hold is still
                // lifted below.
                if (taps[WALK_STATE_BACK]) {
                    AboutFace();
                    break;
                }
                taps[WALK_STATE_BACK] = 1;
                EventGetScreens().EventSetTimer(TAP_SECONDS, WalkTapTimerProc, WALK_STATE_BACK);
            }
            keys[WALK_STATE_BACK] = 1;
            keys[WALK_STATE_AUTORUN] = 0;
            keys[WALK_STATE_FORWARD] = 0;
            break;
        case WALK_KEY_ABOUT_FACE:
            AboutFace();
            break;
        case WALK_KEY_AUTORUN:
            keys[WALK_STATE_BACK] = 0;
            keys[WALK_STATE_FORWARD] = 0;
            keys[WALK_STATE_AUTORUN] = !keys[WALK_STATE_AUTORUN];
            break;
        default:
            *handled = 0;
            return;
    }
    // A walking key takes control back from WalkStop or WalkGoToPosition. Unknown commands return
    // earlier and leave the hold as it is.
    SetHold(false);
}

void WalkKeyUp(uint32_t command, uint32_t* handled) {
    // Releasing one key of a pair gives way to its partner when that one is still held.
    static const struct {
        uint32_t command, state, partnerCommand, partnerState;
    } PAIRS[] = {
        {WALK_KEY_STRAFE_LEFT, WALK_STATE_STRAFE_LEFT, WALK_KEY_STRAFE_RIGHT,
         WALK_STATE_STRAFE_RIGHT},
        {WALK_KEY_STRAFE_RIGHT, WALK_STATE_STRAFE_RIGHT, WALK_KEY_STRAFE_LEFT,
         WALK_STATE_STRAFE_LEFT},
        {WALK_KEY_TURN_LEFT, WALK_STATE_TURN_LEFT, WALK_KEY_TURN_RIGHT, WALK_STATE_TURN_RIGHT},
        {WALK_KEY_TURN_RIGHT, WALK_STATE_TURN_RIGHT, WALK_KEY_TURN_LEFT, WALK_STATE_TURN_LEFT},
        {WALK_KEY_BACK, WALK_STATE_BACK, WALK_KEY_FORWARD, WALK_STATE_FORWARD},
        {WALK_KEY_FORWARD, WALK_STATE_FORWARD, WALK_KEY_BACK, WALK_STATE_BACK},
    };
    for (const auto& pair : PAIRS) {
        if (pair.command != command)
            continue;
        s_walk.keys[pair.state] = 0;
        // The partner is read from the real keyboard because WalkKeyDown cleared its state. Hold
        // left, press right, release right: left strafing resumes.
        s_walk.keys[pair.partnerState] = IsKeyDown(pair.partnerCommand) ? 1 : 0;
        *handled = 1;
        return;
    }
    *handled = 0;
}

void WalkRegisterKeys(uint32_t frame) {
    // The same eight commands that WalkKeyDown handles; a command missing here or there would not
    // work as a walking key.
    static const uint32_t KEYS[] = {
        WALK_KEY_STRAFE_LEFT, WALK_KEY_STRAFE_RIGHT, WALK_KEY_TURN_LEFT, WALK_KEY_TURN_RIGHT,
        WALK_KEY_BACK,        WALK_KEY_ABOUT_FACE,   WALK_KEY_FORWARD,   WALK_KEY_AUTORUN};
    for (uint32_t key : KEYS)
        FrameKeyRegister(frame, key, 4);
}

void WalkTapTimerProc(const EvtHandlerHdr*, const void* payload) {
    // The timer's parameter is the key state index given to EventSetTimer. It indexes taps
    // directly, hence the bounds check. When it fires, the double-tap window has closed.
    const uintptr_t code = static_cast<const EventTimerPayload*>(payload)->param;
    ASSERT_TEXT(code < KEYSTATES, "evt.code < KEYSTATES");
    if (s_walk.flags & WALK_FLAG_DOUBLE_TAP)
        s_walk.taps[code] = 0;
}

void WalkPressGround(const Vector2& pointer) {
    if (!PlayerAgent())
        return;
    // The update under the hold records the current key state without sending it, and a dt of 0
    // advances no turn. It has to run before the button is recorded, as the new press would
    // otherwise take the frame.
    SetHold(true);
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
    WalkUpdate(0);
    SetHold(false);
    s_walk.mouseButtons |= WALK_BUTTON_LEFT;
    s_walk.pointer = pointer;
    // Starts the 750 ms wait, so a short click only walks to the point while a longer press goes
    // over to steering.
    s_walk.pressTime = Stamp();
    s_walk.aboutFacePending = 0;
    s_walk.aboutFaceTime = 0;
    Vector3 hit;
    uint32_t plane;
    if (!GroundUnder(pointer, &hit, &plane))
        return;
    AvGetScreens().AvSetTargetCursor({hit.x, hit.y, int32_t(plane), 0});
    WalkGoTo({hit.x, hit.y, plane, 0});
}

void WalkPressBoth() {
    if (!PlayerAgent())
        return;
    SetHold(false);
    s_walk.mouseButtons |= WALK_BUTTON_LEFT;
    s_walk.pointer = {0, 0};
    // Without a press time the left button does not steer toward the ground; it only supplies its
    // half of the two-button run in KeyInput.
    s_walk.pressTime = 0;
    s_walk.aboutFacePending = 0;
    s_walk.aboutFaceTime = 0;
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
}

void WalkMouseMove(const Vector2& pointer) {
    const float dx = pointer.x - s_walk.pointer.x, dy = pointer.y - s_walk.pointer.y;
    // Smaller moves are not stored, so a slow drift adds up against the old position until it
    // passes the limit, about 0.03 in pointer units.
    if (dx * dx + dy * dy < 0.001f)
        return;
    s_walk.pointer = pointer;
    if (!(s_walk.mouseButtons & WALK_BUTTON_LEFT))
        return;
    // A press from WalkPressBoth has no time yet; the first real movement starts its steering
    // delay.
    if (!s_walk.pressTime)
        s_walk.pressTime = Stamp();
    SetHold(false);
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
}

void WalkSetMouseButtons(uint32_t mask, uint32_t press) {
    // The mask supplies only the middle and right buttons. The left bit belongs to
    // WalkPressGround, WalkPressBoth and WalkReleaseLeft and is kept.
    s_walk.mouseButtons = (s_walk.mouseButtons & WALK_BUTTON_LEFT) | (mask & 6);
    if (press)
        SetHold(false);
    else if (Hold())
        return;
    if ((mask & 6) && s_walk.mode6On)
        EndSteering();
}

void WalkReleaseLeft() {
    s_walk.mouseButtons &= ~WALK_BUTTON_LEFT;
    s_walk.pointer = {0, 0};
    s_walk.pressTime = 0;
    // Under the hold EndSteering is skipped, because its WalkStopMove would drop the target that
    // WalkGoToPosition has just set.
    if (!Hold() && s_walk.mode6On)
        EndSteering();
}

void WalkSetAnalog(const Vector2& walk) {
    // Only stored here; WalkUpdate acts on it. Any call lifts the hold, even one with a centred
    // stick.
    s_walk.analog = walk;
    SetHold(false);
}

void WalkSetDoubleTap(bool on) {
    if (on) {
        s_walk.flags |= WALK_FLAG_DOUBLE_TAP;
        return;
    }
    s_walk.flags &= ~WALK_FLAG_DOUBLE_TAP;
    // WalkTapTimerProc ignores timers while the flag is off, so a tap left set would pair with a
    // much later press once the option is on again.
    std::memset(s_walk.taps, 0, sizeof(s_walk.taps));
}

void WalkSetPlayer(uint32_t player) {
    ClearState();
    s_walk.player = player;
}

void WalkReset() {
    // Must come before the overwrite: Initial() zeroes the mirror flags, and the camera would then
    // not be told to leave its modes. The player and the double-tap flag are lost too and have to
    // be set again.
    ClearState();
    // The rest of the state goes too: a new map starts with no remembered target or input.
    s_walk = Initial();
}

void WalkStop() {
    // The hold stays on after the call, so keys still down do not restart the walk; a new walking
    // key, a ground press or stick input lifts it.
    SetHold(true);
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
    WalkUpdate(0);
}

void WalkStopAutorun() {
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
}

void WalkGoToPosition(const WalkTarget& point) {
    if (!s_walk.player)
        return;
    SetHold(true);
    s_walk.keys[WALK_STATE_AUTORUN] = 0;
    // Has to precede WalkGoTo: a stick that was just centred ends its walk in this update, and the
    // WalkStopMove there would erase the new target.
    WalkUpdate(0);
    WalkGoTo(point);
}

void WalkGoTo(const WalkTarget& point) {
    // Ordering the current target again sends nothing; WalkStopMove clears the target, after which
    // the same point is accepted.
    if (point.x == s_walk.target.x && point.y == s_walk.target.y &&
        point.plane == s_walk.target.plane)
        return;
    s_walk.target = point;
    CharCliGetScreens().CharCliGoTo({point.x, point.y, int32_t(point.plane), 0});
}

void WalkMoveDirection(const Vector3& position, const Vector2& direction, float distance,
                       int32_t forward, int32_t strafe, bool send) {
    // A direction of no length (a ray that hit the character's own spot) has no heading.
    if (!(direction.x * direction.x + direction.y * direction.y > 0))
        return;
    Vector2 d;
    MathNormalizeCopyUnchecked2d(&d, direction);
    const float p[2] = {position.x + d.x * distance, position.y + d.y * distance};
    // From (100, 200) heading (1, 0) over 768 units, the target is (868, 200). Only the same point
    // from an earlier sent direction counts as a repeat.
    if (p[0] == s_walk.target.x && p[1] == s_walk.target.y &&
        s_walk.target.plane == LOOK_AHEAD_PLANE)
        return;
    // Local-only moves are not remembered, because KeyInput measures drift against the direction
    // that was last sent.
    if (send)
        s_walk.target = {p[0], p[1], LOOK_AHEAD_PLANE, 0};
    const float dir[2] = {d.x, d.y};
    CharCliGetScreens().CharCliSteer(dir, distance, forward, strafe, send ? 1 : 0);
}

void WalkStopMove() {
    // Forgetting the target lets the same direction be sent again from the same spot.
    s_walk.target = NO_TARGET;
    CharCliGetScreens().CharCliSyncPosition();
}

void WalkSetRotation(float rate) {
    // Callers may pass the same rate every frame; only a change reaches the character client.
    if (rate == s_walk.lastRotation)
        return;
    s_walk.lastRotation = rate;
    CharCliGetScreens().CharCliTurn(rate);
}

void WalkDevGoToMapPoint(uint32_t index) {
    if (!s_walk.player)
        return;
    const MapStartPoint* point = MapGetScreens().MapGetStartPoint(1, index);
    if (!point)
        return;
    // Goes straight to the character client, so s_walk.target and the hold are not updated by this
    // move.
    CharCliGetScreens().CharCliSendMoveTo({point->x, point->y, 0, 0});
}

void WalkDevGoToScreenPoint(const Vector2& pointer) {
    if (!s_walk.player)
        return;
    Vector3 hit;
    uint32_t plane;
    if (GroundUnder(pointer, &hit, &plane))
        CharCliGetScreens().CharCliSendMoveTo({hit.x, hit.y, int32_t(plane), 0});
}
