// The camera service: the single game camera, its modes and the controller they choose, the
// per-frame view with shake and near fade, and the buffs that change the camera.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/rtl/Assert.h"
#include "base/rtl/Rand.h"
#include "engine/frame/Frame.h"
#include "engine/map/MapScreens.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/comm/CommCliScreens.h"
#include "qv/const/Const.h"
#include "qv/mission/MissionCliScreens.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"

namespace {

// Owns the single game camera and produces its view. Mode switches choose a controller kind by
// priority; a new kind, agent or marker destroys the controller and builds the next one over the
// same GmCamState. GmCamUpdate advances the shake, applies the held rotation rate, runs the
// controller, then reads the smoothed points, adds the shake and fades the focus agent when the
// eye comes close. Input between frames goes to the current controller and zeroes timers in the
// state. Everything lives in file-level objects without locks, so calls belong on one thread.
struct GmCamBuff {
    uint32_t key;
    uint32_t skillId;
    uint32_t value;
    uint32_t buffId;
};

// m_controller is owned and may be null, so users test it first. A nonzero shakePeriod selects the
// smooth shake along shakeOffset, zero the random jitter of size jitterAmp, and shakeTime is the
// time left for either. fadedAgent and fadedAlpha remember the last opacity handed out, so that it
// can be undone.
struct GmCamera {
    uint32_t agent = 0;
    GmCamState state;
    GmCamController* m_controller = nullptr;
    Vector2 rotationRate = {0, 0};
    uint32_t fadedAgent = 0;
    uint8_t fadedAlpha = 0xff;
    uint32_t secondAgent = 0;
    // Differs from lastFocus in x and y from the start, so the fallback view in GetResult has a
    // heading before any frame was stored.
    Vector3 lastEye = {1, 1, 1};
    Vector3 lastFocus = {0, 0, 0};
    uint32_t marker = 0;
    uint32_t reverse = 0;
    float shakeTime = 0;
    float jitterAmp = 0;
    float shakePeriod = 0;
    uint32_t kind = GM_CAM_CTL_FOLLOW;
    float shakeAmp = 0, shakeCycle = 0, shakePhase = 0;
    Vector3 shakeOffset[3] = {};
    // Kept in the order of addition, which is the order buffs are handed to a new controller.
    TArray<GmCamBuff> buffs;
};

GmCamera s_camera;
GmCamShared s_shared;
uint32_t s_mode[GM_CAM_MODES];

constexpr float NEAR_FADE_FAR_SQ = 4225;    // 65 units
constexpr float NEAR_FADE_NEAR_SQ = 3025;   // 55 units
constexpr uint32_t SKILL_NONE = 3433;       // the number of skills: no skill

Vector3 RandomOffset(float amplitude) {
    const float x = (RandFloat() - 0.5f) * amplitude;
    const float y = (RandFloat() - 0.5f) * amplitude;
    const float z = (RandFloat() - 0.5f) * amplitude;
    return {x, y, z};
}

// Deactivate gets the state while the controller still exists. The cleared pointer then makes
// input and updates pass over the camera until a new controller is built.
void DestroyController() {
    if (!s_camera.m_controller)
        return;
    s_camera.m_controller->Deactivate(&s_camera.state);
    delete s_camera.m_controller;
    s_camera.m_controller = nullptr;
}

// A new controller knows nothing of earlier buffs, so they are replayed through the same call that
// reports a fresh one.
void HandOverBuffs() {
    ASSERT_TEXT(s_camera.m_controller, "m_controller");
    for (const GmCamBuff& buff : s_camera.buffs)
        s_camera.m_controller->BuffAdded(buff.skillId);
}

// Free flight and the observe kinds are settled first, since they can do without a valid agent.
// The rest fall back to the follow controller when there is none, while s_camera.kind keeps the
// choice for the next rebuild. Tracked buffs are handed over only by the branches that leave the
// switch with break.
void Rebuild() {
    DestroyController();
    GmCamState* state = &s_camera.state;
    const uint32_t kind = s_camera.kind;
    if (kind == GM_CAM_CTL_FREE_FLY) {
        s_camera.m_controller = GmCamFreeFlyCreate(state->eye.current);
        state->desiredHeightOffset = 0;
        GmCamStateRestorePersistent(state);
        state->flags |= GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_NO_TERRAIN;
        MapGetScreens().MapSetTerrainBudget(1);
        return;
    }
    if (kind == GM_CAM_CTL_OBSERVE || kind == GM_CAM_CTL_OBSERVE_AUTO) {
        // Without a subject there is no controller, and GmCamUpdate delivers no view until an
        // agent or marker is set, which leads back here.
        if (!s_camera.agent && !s_camera.marker)
            return;
        s_camera.m_controller =
            kind == GM_CAM_CTL_OBSERVE
                ? GmCamObserveCreate(state, s_camera.agent, s_camera.marker)
                : GmCamObserveAutoCreate(state, s_camera.agent, s_camera.marker);
        return;
    }
    const uint32_t agent = s_camera.agent;
    if (!agent || !AvGetScreens().AvValidate(agent)) {
        s_camera.m_controller = GmCamFollowCreate(state, s_camera.secondAgent);
        return;
    }
    switch (kind) {
        case GM_CAM_CTL_CINEMATIC:
            s_camera.m_controller = GmCamCinematicCreate();
            return;
        case GM_CAM_CTL_ORBIT: {
            Vector2 facing;
            AvGetScreens().AvGetFacing(&facing, agent);
            const float face = std::atan2(facing.y, facing.x);
            // With view 0.5 and face 1.5 both comparisons are true and the sign is +1. With view
            // -3 and face 3 the gap is 6, over pi, so the sign is -1: going down through -pi is
            // just 0.28 of a turn in radians.
            const float view = GmCamStateViewYaw(state);
            // Turn the shorter way from the view toward the facing.
            const float sign = (view < face) == (std::fabs(face - view) < GM_CAM_PI) ? 1.0f : -1.0f;
            s_camera.m_controller = GmCamOrbitCreate(sign);
            // Kind 0 lets the solver derive the pitch from the distance, here from 15 degrees at
            // 150 units to 45 degrees at 700.
            state->kind = 0;
            state->pitchFar = 0.7853982f;
            state->pitchNear = 0.2617994f;
            state->distFarCfg = 700;
            state->distNearCfg = 150;
            state->minDistance = 150;
            state->desiredDistance = 700;
            state->desiredHeightOffset = 0;
            state->desiredYaw = view;
            // Stops the recording, so the orbit's own turning does not overwrite the stored yaw
            // and distance that GmCamStateRestorePersistent brings back.
            state->flags &= ~GM_CAM_FLAG_PERSIST;
            GmCamStateWrapYaw(state);
            return;
        }
        case GM_CAM_CTL_CHASE:
            s_camera.m_controller = GmCamChaseCreate(state, s_camera.secondAgent);
            break;
        case GM_CAM_CTL_STEER:
            s_camera.m_controller = GmCamSteerCreate(state);
            break;
        case GM_CAM_CTL_TRAIL:
            s_camera.m_controller = GmCamTrailCreate(state);
            break;
        case GM_CAM_CTL_PAIR:
            s_camera.m_controller = GmCamPairCreate(state);
            return;
        default:
            s_camera.m_controller = GmCamFollowCreate(state, s_camera.secondAgent);
            break;
    }
    HandOverBuffs();
}

// The first mode that is on wins, so the table order is the priority: with chase and cinematic
// both on, cinematic is chosen, and switching it off uncovers chase.
uint32_t ChooseKind() {
    static constexpr struct {
        uint32_t mode, kind;
    } ORDER[] = {
        {GM_CAM_MODE_FREE, GM_CAM_CTL_FREE_FLY},
        {GM_CAM_MODE_OBSERVE_AUTO, GM_CAM_CTL_OBSERVE_AUTO},
        {GM_CAM_MODE_OBSERVE, GM_CAM_CTL_OBSERVE},
        {GM_CAM_MODE_CINEMATIC, GM_CAM_CTL_CINEMATIC},
        {GM_CAM_MODE_ORBIT, GM_CAM_CTL_ORBIT},
        {GM_CAM_MODE_PAIR, GM_CAM_CTL_PAIR},
        {GM_CAM_MODE_TRAIL, GM_CAM_CTL_TRAIL},
        {GM_CAM_MODE_CHASE, GM_CAM_CTL_CHASE},
        {GM_CAM_MODE_STEER, GM_CAM_CTL_STEER},
    };
    for (const auto& entry : ORDER)
        if (s_mode[entry.mode])
            return entry.kind;
    return GM_CAM_CTL_FOLLOW;
}

// The controller goes first, so whatever Deactivate writes into the state is followed by the
// reset. The mode switches are not touched, and no controller is built.
void Clear() {
    DestroyController();
    s_camera.agent = 0;
    s_camera.buffs.SetCountLower(0);
    GmCamStateReset(&s_camera.state);
    s_camera.rotationRate = {0, 0};
    s_camera.lastEye = {1, 1, 1};
    s_camera.lastFocus = {0, 0, 0};
    s_camera.shakeTime = 0;
    s_camera.jitterAmp = 0;
    s_camera.shakePeriod = 0;
    s_camera.fadedAgent = 0;
    s_camera.fadedAlpha = 0xff;
    s_camera.secondAgent = 0;
    s_camera.marker = 0;
    s_camera.reverse = 0;
    s_camera.kind = GM_CAM_CTL_FOLLOW;
}

// Before the first solve, eye and focus hold the same unset mark, so the test for a vertical view
// matches and the stored fallback is returned.
void GetResult(bool allowReverse, Vector3* eye, Vector3* focus, float* fov) {
    const GmCamState& state = s_camera.state;
    *eye = allowReverse && s_camera.reverse ? state.reverseEye.current : state.eye.current;
    *focus = state.focus.current;
    *fov = state.fov;
    ASSERT_TEXT(*fov != 0.0f, "*fov != 0.0f");
    // Eye and focus get the same offset, so the picture moves while the direction holds. Jitter
    // draws a new offset on each call, so two calls in one frame can differ; the smooth shake
    // gives the same point until the next update.
    if (s_camera.shakeTime != 0) {
        Vector3 offset;
        if (s_camera.shakePeriod == 0)
            offset = RandomOffset(s_camera.jitterAmp);
        else
            MathCurve3Point3d(&offset, s_camera.shakePhase, s_camera.shakeOffset[0],
                              s_camera.shakeOffset[1], s_camera.shakeOffset[2]);
        *eye = {eye->x + offset.x, eye->y + offset.y, eye->z + offset.z};
        *focus = {focus->x + offset.x, focus->y + offset.y, focus->z + offset.z};
    }
    // A vertical view has no heading: keep the last one that had.
    if (focus->x == eye->x && focus->y == eye->y) {
        *eye = s_camera.lastEye;
        *focus = s_camera.lastFocus;
    } else {
        // Stored with the shake included, and also by GmCamGetView and GmCamGetDirection, which
        // come through here too.
        s_camera.lastEye = *eye;
        s_camera.lastFocus = *focus;
    }
}

// Two of the three curve points are kept, so the curve carries on from them when the phase starts
// over.
void ShiftShakeOffsets() {
    s_camera.shakeOffset[0] = s_camera.shakeOffset[1];
    s_camera.shakeOffset[1] = s_camera.shakeOffset[2];
    s_camera.shakeOffset[2] = RandomOffset(s_camera.shakeAmp);
}

bool HasBuffSkill(uint32_t skillId) {
    for (const GmCamBuff& buff : s_camera.buffs)
        if (buff.skillId == skillId)
            return true;
    return false;
}

// Opacity follows the distance between eye and focus: opaque from 65 units on, invisible up to 55,
// linear between, so 60 gives about 128. Beyond 65 the agent stays 0, which makes the code below
// restore the one faded before.
void NearFade(const Vector3& eye, const Vector3& focus) {
    if (HasBuffSkill(GM_CAM_SKILL_OVERVIEW))
        return;
    Vector3 d;
    MathSub3d(&d, focus, eye);
    float distSq = d.x * d.x + d.y * d.y + d.z * d.z;
    uint32_t agent = 0;
    // A NaN would fail both range tests below and end up in the linear branch; infinity makes the
    // result opaque.
    if (std::isnan(distSq))
        distSq = HUGE_VALF;
    else if (distSq < NEAR_FADE_FAR_SQ)
        agent = AvGetScreens().AvGetFocusAgent();
    uint8_t opacity;
    if (distSq >= NEAR_FADE_FAR_SQ) {
        opacity = 255;
    } else if (distSq <= NEAR_FADE_NEAR_SQ) {
        opacity = 0;
    } else {
        float dist = distSq;
        MathFastSqrt(&dist);
        // The limit matters when the root comes out slightly over 65: a value above 255 would wrap
        // round to almost transparent.
        opacity = uint8_t(std::min(std::lround((dist - 55) / 10 * 255), 255L));
    }
    // Nothing changed since the last call, so the agent is not written to in every frame.
    if (agent == s_camera.fadedAgent && opacity == s_camera.fadedAlpha)
        return;
    // The previous agent gets its full opacity back when another one, or none, takes its place,
    // provided it still exists.
    if (s_camera.fadedAgent && s_camera.fadedAgent != agent &&
        AvGetScreens().AvValidate(s_camera.fadedAgent)) {
        AvGetScreens().AvSetBaseOpacity(s_camera.fadedAgent, 255);
        CharCliGetScreens().CharCliSetAutoFace(0);
    }
    if (agent && AvGetScreens().AvValidate(agent)) {
        AvGetScreens().AvSetBaseOpacity(agent, opacity);
        CharCliGetScreens().CharCliSetAutoFace(opacity == 0);
    }
    s_camera.fadedAgent = agent;
    s_camera.fadedAlpha = opacity;
}

// The skill ids count on maps 686 to 688 and are ignored elsewhere. SKILL_NONE lies outside the
// ranges, so GmCamBuffRemove can pass it after an id it did not find.
bool IsPairBuff(uint32_t skillId) {
    const uint32_t map = MissionCliGetScreens().MissionCliGetMapId();
    if (map < 686 || map > 688)
        return false;
    return (skillId >= 2310 && skillId <= 2327) || (skillId >= 2401 && skillId <= 2408) ||
           skillId == 2410;
}

}   // namespace

GmCamShared& GmCamGetShared() {
    return s_shared;
}

GmCamState* GmCamGetState() {
    return &s_camera.state;
}

uint32_t GmCamGetKind() {
    return s_camera.kind;
}

// May be null. The pointer holds until the next rebuild or clear, which deletes the controller.
const GmCamController* GmCamGetController() {
    return s_camera.m_controller;
}

uint32_t GmCamGetSecondAgent() {
    return s_camera.secondAgent;
}

// Replaces the whole state before Clear, because GmCamStateReset on its own keeps distances, pitch
// and most flags.
void GmCamInit() {
    s_camera.state = GmCamState();
    s_camera.buffs.Reserve(8);
    Clear();
}

// The outputs are written only if there is a controller and its Update returns true; otherwise
// they keep what the caller had in them.
void GmCamUpdate(float dt, Vector3* outEye, Vector3* outFocus, float* outFov) {
    if (s_camera.shakeTime != 0) {
        // Stops at exactly 0, the value the other shake code compares with to see whether a shake
        // is running.
        s_camera.shakeTime = std::max(s_camera.shakeTime - dt, 0.0f);
        if (s_camera.shakePeriod != 0) {
            // With a cycle of 0.5 and dt 0.1 the phase grows by 0.2, a new offset about every
            // fifth frame. The loop catches up when a long frame spans several cycles.
            s_camera.shakePhase += dt / s_camera.shakeCycle;
            while (s_camera.shakePhase >= 1) {
                ShiftShakeOffsets();
                s_camera.shakePhase -= 1;
            }
        }
    }
    if (s_camera.shakeTime == 0 && s_camera.shakePeriod != 0) {
        // Clearing shakePeriod returns the camera to jitter, so that a later GmCamShake takes
        // effect.
        s_camera.shakePeriod = s_camera.shakeCycle = s_camera.shakeAmp = s_camera.shakePhase = 0;
        for (Vector3& offset : s_camera.shakeOffset)
            offset = {0, 0, 0};
    }
    if (!s_camera.m_controller)
        return;
    if (s_camera.rotationRate.x != 0 || s_camera.rotationRate.y != 0) {
        // Makes a held rate act like pointer movement, independent of the frame rate: rate 1 over
        // 0.01 counts as 16 units. GmCamSetRotationRate has applied the inversion already, so it
        // must not be repeated here.
        const float scale = dt * 1600;
        s_camera.m_controller->Rotate(
            &s_camera.state, 4, {s_camera.rotationRate.x * scale, s_camera.rotationRate.y * scale});
        s_camera.state.inputTimer = 0;
    }
    // The cinematic controller may end its mode inside Update, destroying itself; the view of
    // this frame is still delivered.
    if (!s_camera.m_controller->Update(&s_camera.state, dt, s_camera.agent))
        return;
    GetResult(true, outEye, outFocus, outFov);
    NearFade(*outEye, *outFocus);
}

void GmCamGetView(Vector3* position, Vector3* target, float* fov) {
    ASSERT_TEXT(position, "position");
    ASSERT_TEXT(target, "target");
    ASSERT_TEXT(fov, "fov");
    *position = {0, 0, 0};
    *target = {0, 0, 0};
    *fov = 0;
    GetResult(true, position, target, fov);
}

// The result is not normalised: its length is the distance from eye to focus. The fallback in
// GetResult keeps a strictly vertical view out of it.
void GmCamGetDirection(Vector3* out, bool allowReverse) {
    Vector3 eye, focus;
    float fov;
    GetResult(allowReverse, &eye, &focus, &fov);
    MathSub3d(out, focus, eye);
}

uint32_t GmCamGetMode(uint32_t mode) {
    ASSERT_TEXT(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    return s_mode[mode];
}

uint32_t GmCamIsModeOn(uint32_t mode) {
    return GmCamGetMode(mode);
}

bool GmCamIsFreeLook() {
    return s_camera.state.flags & GM_CAM_FLAG_FREE_LOOK;
}

// Computes a fixed pose without touching the camera. With yaw 0 the focus is 80 above the ground,
// and the eye is about 390 behind it along x and 89 higher.
void GmCamGetOrbitPose(const Vector2& groundPoint, float yaw, Vector3* outEye, Vector3* outFocus) {
    const float ground = MapGetScreens().MapQueryTerrainAltitude(groundPoint);
    *outFocus = {groundPoint.x, groundPoint.y, ground - 80};
    const float pitch = 0.224f;
    *outEye = {outFocus->x - 400 * std::cos(yaw) * std::cos(pitch),
               outFocus->y - 400 * std::sin(yaw) * std::cos(pitch),
               outFocus->z - 400 * std::sin(pitch)};
}

void GmCamSetMode(uint32_t mode, uint32_t on) {
    ASSERT_TEXT(mode < GM_CAM_MODES, "mode < arrsize(s_mode)");
    // Recorded even while a mode of higher priority hides it, so it takes effect once that one is
    // switched off.
    s_mode[mode] = on;
    const uint32_t kind = ChooseKind();
    // An unchanged kind keeps the running controller, which a rebuild would start afresh.
    if (kind == s_camera.kind)
        return;
    s_camera.kind = kind;
    Rebuild();
}

void GmCamSetAgent(uint32_t agent) {
    s_camera.agent = agent;
    // Agent and marker exclude each other as subject; setting one clears the other.
    s_camera.marker = 0;
    Rebuild();
}

// A cinematic goes on without its agent. A rebuild would find no valid agent and replace it with
// the follow controller.
void GmCamAgentRemoved(uint32_t agent) {
    if (agent != s_camera.agent)
        return;
    s_camera.agent = 0;
    if (s_camera.kind != GM_CAM_CTL_CINEMATIC)
        Rebuild();
}

// The observe kinds take the marker as their subject. Kinds that need an agent get the follow
// controller, since the agent is cleared here.
void GmCamSetMarker(uint32_t marker) {
    s_camera.agent = 0;
    s_camera.marker = marker;
    Rebuild();
}

// Works as a toggle: a new agent is taken, while 0, the main agent or the present second agent
// clears it. Nothing is rebuilt when there was none to clear.
void GmCamSetSecondAgent(uint32_t agent) {
    if (agent && agent != s_camera.agent && agent != s_camera.secondAgent) {
        s_camera.secondAgent = agent;
        Rebuild();
    } else if (s_camera.secondAgent) {
        s_camera.secondAgent = 0;
        Rebuild();
    }
}

// Clear sets the kind to follow without consulting the modes, so they have to be zeroed for the
// two to agree.
void GmCamReset() {
    for (uint32_t& mode : s_mode)
        mode = 0;
    Clear();
}

// Free flight refuses to switch the reverse view on but still accepts switching it off, so a
// release is not lost.
void GmCamSetReverse(uint32_t on) {
    if (on && s_mode[GM_CAM_MODE_FREE])
        return;
    s_camera.reverse = on;
}

void GmCamSetFreeLook(uint32_t on) {
    if (on)
        s_camera.state.flags |= GM_CAM_FLAG_FREE_LOOK;
    else
        s_camera.state.flags &= ~GM_CAM_FLAG_FREE_LOOK;
}

void GmCamSetInvertY(uint32_t on) {
    if (on)
        s_camera.state.flags |= GM_CAM_FLAG_INVERT_Y;
    else
        s_camera.state.flags &= ~GM_CAM_FLAG_INVERT_Y;
}

// The inversion is fixed when the rate is set; changing it during a held rotation affects the next
// rate, not this one.
void GmCamSetRotationRate(const Vector2& rate) {
    const bool invert = s_camera.state.flags & GM_CAM_FLAG_INVERT_Y;
    s_camera.rotationRate = {rate.x, invert ? -rate.y : rate.y};
}

void GmCamMouseMove(uint32_t flags, const Vector2& delta) {
    if (s_camera.m_controller) {
        const bool invert = s_camera.state.flags & GM_CAM_FLAG_INVERT_Y;
        s_camera.m_controller->Rotate(&s_camera.state, flags,
                                      {delta.x, invert ? -delta.y : delta.y});
    }
    // The timer belongs to the state, so input is noted even while no controller can act on it.
    s_camera.state.inputTimer = 0;
}

void GmCamZoom(int32_t steps) {
    if (s_camera.m_controller)
        s_camera.m_controller->Zoom(&s_camera.state, steps);
    s_camera.state.inputTimer = 0;
}

void GmCamNoteWalk() {
    s_camera.state.walkTimer = 0;
}

void GmCamNoteClick() {
    s_camera.state.clickTimer = 0;
}

void GmCamNoteTarget() {
    s_camera.state.targetTimer = 0;
}

void GmCamBuffAdd(const GmCamBuffNotice& buff) {
    // The mode comes first because it may replace the controller; the buff is then reported to the
    // one that stays.
    if (IsPairBuff(buff.skillId))
        GmCamSetMode(GM_CAM_MODE_PAIR, 1);
    s_camera.buffs.Add({buff.buffId, buff.skillId, buff.value, buff.buffId});
    if (s_camera.m_controller)
        s_camera.m_controller->BuffAdded(buff.skillId);
}

// An unknown id changes nothing, as skillId then stays SKILL_NONE.
void GmCamBuffRemove(uint32_t buffId) {
    uint32_t skillId = SKILL_NONE;
    for (uint32_t i = 0; i < s_camera.buffs.Count(); ++i) {
        if (s_camera.buffs[i].key != buffId)
            continue;
        skillId = s_camera.buffs[i].skillId;
        if (s_camera.m_controller)
            s_camera.m_controller->BuffRemoved(skillId);
        // Deleted before the pair check, or the buff would find itself in the list and hold the
        // mode on. It also must be gone before a mode change rebuilds the controller, which would
        // be handed the buff again.
        s_camera.buffs.Delete(i);
        break;
    }
    // The pair camera stays while another pair-camera buff is still tracked.
    if (IsPairBuff(skillId)) {
        for (const GmCamBuff& buff : s_camera.buffs)
            if (IsPairBuff(buff.skillId))
                return;
        GmCamSetMode(GM_CAM_MODE_PAIR, 0);
    }
}

void GmCamShake(float amplitude, float seconds) {
    s_camera.jitterAmp = amplitude;
    s_camera.shakeTime = seconds;
}

// A period of 0 gives no visible shake: GetResult then takes the jitter branch, whose amplitude is
// set to 0 here.
void GmCamShakeSmooth(float amplitude, float period, float seconds) {
    s_camera.shakePhase = 0;
    s_camera.shakeAmp = amplitude;
    for (Vector3& offset : s_camera.shakeOffset)
        offset = {0, 0, 0};
    s_camera.shakeCycle = period;
    // Three shifts fill all three points with random offsets. shakeAmp has to be set before, since
    // ShiftShakeOffsets draws from it.
    for (int i = 0; i < 3; ++i)
        ShiftShakeOffsets();
    s_camera.jitterAmp = 0;
    s_camera.shakeTime = seconds;
    s_camera.shakePeriod = period;
}

// Converts to radians, 60 becoming 1.047. The running state is not written; GmCamStateReset copies
// the value.
void GmCamSetFov(float degrees) {
    s_shared.fov = degrees * GM_CAM_PI / 180;
}

void GmCamSetRotationSpeed(float factor) {
    // The floor keeps a zero or negative factor from freezing or reversing the mouse turn.
    s_shared.rotationSpeed = std::max(factor, 0.001f);
}

// ---- Free-fly keys ----

namespace {

// A press adds set and removes clear, a release removes set. Opposite directions are thus not
// active together: with forward held, pressing and releasing back leaves neither.
struct FlyKey {
    uint32_t token;
    uint32_t set;
    uint32_t clear;
};
// In the order the keys are registered.
constexpr FlyKey FLY_KEYS[] = {
    {0x57, GM_CAM_FLY_FORWARD, GM_CAM_FLY_BACK},
    {0x41, GM_CAM_FLY_LEFT, GM_CAM_FLY_RIGHT},
    {0x53, GM_CAM_FLY_BACK, GM_CAM_FLY_FORWARD},
    {0x44, GM_CAM_FLY_RIGHT, GM_CAM_FLY_LEFT},
    {0x51, GM_CAM_FLY_TURN_LEFT, GM_CAM_FLY_TURN_RIGHT},
    {0x45, GM_CAM_FLY_TURN_RIGHT, GM_CAM_FLY_TURN_LEFT},
    {0x32, GM_CAM_FLY_TILT_UP, GM_CAM_FLY_TILT_DOWN},
    {0x5a, GM_CAM_FLY_TILT_DOWN, GM_CAM_FLY_TILT_UP},
    {0x1b, GM_CAM_FLY_UP, GM_CAM_FLY_DOWN},
    {0x1a, GM_CAM_FLY_DOWN, GM_CAM_FLY_UP},
    {0, GM_CAM_FLY_PRINT, 0},
};
// Kept out of FLY_KEYS because they change the speed at once and have no held state.
constexpr uint32_t FLY_SLOWER = 7, FLY_FASTER = 8;

const FlyKey* FindFlyKey(uint32_t token) {
    for (const FlyKey& key : FLY_KEYS)
        if (key.token == token)
            return &key;
    return nullptr;
}

}   // namespace

bool GmCamFreeFlyKeyDown(uint32_t token) {
    if (token == FLY_SLOWER || token == FLY_FASTER) {
        // The two factors are reciprocal, so one press of each cancels out: 100 goes to 75 and
        // back to 100.
        s_shared.freeFlySpeed =
            token == FLY_SLOWER ? s_shared.freeFlySpeed * 0.75f : s_shared.freeFlySpeed / 0.75f;
        return true;
    }
    const FlyKey* key = FindFlyKey(token);
    if (!key)
        return false;
    s_shared.freeFlyKeys = (s_shared.freeFlyKeys | key->set) & ~key->clear;
    // Token 0 matches the last table entry and sets its flag, yet is reported as not taken.
    return token != 0;
}

bool GmCamFreeFlyKeyUp(uint32_t token) {
    // Claims the release as well, to match the press, though there is no flag to clear.
    if (token == FLY_SLOWER || token == FLY_FASTER)
        return true;
    const FlyKey* key = FindFlyKey(token);
    if (!key)
        return false;
    s_shared.freeFlyKeys &= ~key->set;
    return token != 0;
}

void GmCamFreeFlyRegisterKeys(uint32_t frame) {
    for (const FlyKey& key : FLY_KEYS)
        FrameKeyRegister(frame, key.token, 4);
    // The speed keys are not in the table, so the loop above misses them.
    FrameKeyRegister(frame, FLY_SLOWER, 4);
    FrameKeyRegister(frame, FLY_FASTER, 4);
}

void GmCamPrintDebug() {
    const GmCamState& state = s_camera.state;
    const Vector3& e = state.eye.current;
    const Vector3& t = state.focus.current;
    Vector3 d;
    MathSub3d(&d, t, e);
    float length = d.x * d.x + d.y * d.y + d.z * d.z;
    MathFastSqrt(&length);
    constexpr float DEGREES = 57.2957763671875f;
    // Subtracting pi turns the view direction into the direction from focus to eye; the result is
    // then brought into 0 to 360. A view along +x gives -180, printed as 180.
    float heading = (std::atan2(d.y, d.x) - GM_CAM_PI) * DEGREES;
    if (heading < 0)
        heading += 360;
    // Positive when the eye is above the focus, because up is negative z.
    const float elevation = std::asin((t.z - e.z) / length) * DEGREES;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: "
                  "(%.0f, %.0f)    ViewDistance: (%.0f)    Fov: (%.0f)",
                  double(t.x), double(t.y), double(t.z), double(e.x), double(e.y), double(e.z),
                  double(heading), double(elevation), double(length), double(DEGREES * state.fov));
    char16_t wide[256];
    size_t i = 0;
    // Widens one byte at a time; the cast to uint8_t stops a negative char from being
    // sign-extended. The bound leaves room for the terminator.
    for (; line[i] && i + 1 < std::size(wide); ++i)
        wide[i] = char16_t(uint8_t(line[i]));
    wide[i] = 0;
    CommCliGetScreens().CommCliDisplayText(
        10, TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, wide, 0));
}
