// The camera controllers that follow the player: the default follow camera, the chase, steer and
// trail cameras the walking code selects, and the pair camera that frames a second agent.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/pref/Pref.h"
#include "qv/ui/game/camera/GmCamInt.h"

namespace {

// The z axis points down here: focus points subtract from z to move up. With a height of 100, this
// factor puts the focus 92 above the agent's position.
constexpr float HEIGHT_FACTOR = 0.92f;
constexpr float LOW_HEIGHT_FACTOR = 0.33f;
constexpr uint32_t CHAR_FLAG_LOW_FOCUS = 0x2000;
constexpr uint32_t PREF_FLAG_CAMERA_CONTROL = 91;
constexpr float ALIGN_TOLERANCE = 0.017453292f;   // 1 degree
constexpr uint32_t TEAM_NONCOMBATANT = 0x6E6F6E63;

// Holds an on/off state for two skills and ignores other skill ids. It does not count: after two
// adds, a single remove already clears the flag.
struct BuffFlags {
    uint32_t buff2504 = 0;
    uint32_t buff3401 = 0;

    void Set(uint32_t skillId, uint32_t on) {
        if (skillId == GM_CAM_SKILL_OVERVIEW)
            buff2504 = on;
        else if (skillId == GM_CAM_SKILL_LOW_FOCUS)
            buff3401 = on;
    }
};

// The zero test comes first, so AvValidate is not asked about agent 0. Each Update in this file
// calls this before it touches the camera state and returns 0 when it fails.
bool HasView(uint32_t agent) {
    return agent && AvGetScreens().AvValidate(agent);
}

Vector2 Facing(uint32_t agent) {
    Vector2 f;
    AvGetScreens().AvGetFacing(&f, agent);
    return f;
}

// Reads the direction held by the character client, whereas Facing reads that of the agent's view.
// The controllers choose between the two on purpose, so they are not interchangeable.
Vector2 CharFacing() {
    float f[2];
    CharCliGetScreens().CharCliGetMoveDirection(f);
    return {f[0], f[1]};
}

void CharFace(const Vector2& dir) {
    const float f[2] = {dir.x, dir.y};
    CharCliGetScreens().CharCliMove(f);
}

// Turns the yaw, in radians, into a unit vector: yaw 0 is +x and a quarter turn is +y.
void CharFaceCamera(const GmCamState* state) {
    CharFace({std::cos(state->desiredYaw), std::sin(state->desiredYaw)});
}

// The first buff wins when both are set. It puts the focus 150 ahead of the agent and 180 up; the
// second uses a fixed lift of 80. In both cases heightFactor and the agent's height play no part.
Vector3 PlayerFocus(uint32_t agent, const BuffFlags& buffs, float heightFactor) {
    Vector3 p;
    AvGetScreens().AvGetPosition(&p, agent);
    if (buffs.buff2504) {
        const Vector2 f = Facing(agent);
        return {p.x + 150 * f.x, p.y + 150 * f.y, p.z - 180};
    }
    if (buffs.buff3401)
        return {p.x, p.y, p.z - 80};
    return {p.x, p.y, p.z - heightFactor * AvGetScreens().AvGetHeight(agent)};
}

// First person takes precedence over the buff. This only writes the range; it does not pull
// desiredDistance into it.
void SetLimits(GmCamState* state, const BuffFlags& buffs) {
    if (GmCamGetShared().firstPerson) {
        state->minDistance = 1;
        state->maxDistance = 2;
    } else if (buffs.buff2504) {
        state->minDistance = 400;
        state->maxDistance = 550;
    } else {
        state->minDistance = 25;
        state->maxDistance = 900;
    }
}

// Leaves out the first-person case of SetLimits, so the next controller does not inherit the range
// of 1 to 2.
void SetLimitsOnLeave(GmCamState* state, const BuffFlags& buffs) {
    state->minDistance = buffs.buff2504 ? 400.0f : 25.0f;
    state->maxDistance = buffs.buff2504 ? 550.0f : 900.0f;
}

// Returns false and leaves the tension alone when either id is 0, so the caller's own value and
// its usual turning logic apply. On success the camera has been turned toward the second agent and
// the caller must skip its own turning.
bool FaceAgent(GmCamState* state, uint32_t agent, uint32_t second, float* tension) {
    ASSERT_TEXT(tension != nullptr, "tension != NULL");
    if (!agent || !second)
        return false;
    Vector3 a, b;
    AvGetScreens().AvGetPosition(&a, agent);
    AvGetScreens().AvGetPosition(&b, second);
    GmCamStateFaceDir(state, {b.x - a.x, b.y - a.y});
    *tension = 3.0f;
    return true;
}

// The timers count up from their last event, so the smallest one is the latest. With walkTimer
// 0.5, inputTimer 2 and clickTimer 3 this is true; a tie counts as not walking.
bool WalkingIsLatest(const GmCamState* state) {
    return state->inputTimer > state->walkTimer && state->clickTimer > state->walkTimer;
}

bool IsAlignedWithFacing(const GmCamState* state) {
    const Vector2 f = CharFacing();
    float diff = state->desiredYaw - std::atan2(f.y, f.x);
    // Without the wrap, a yaw of 3.14 against a facing of -3.14 would differ by 6.28, although the
    // two directions are only about 0.003 apart.
    diff = MathAngleWrap(diff);
    return std::fabs(diff) <= ALIGN_TOLERANCE;
}

// While walking is the latest event the flag can only go from 0 to 1, so a turn of the character
// does not break the alignment once it is reached. After newer camera input or a click it is
// measured afresh on each update.
void UpdateAligned(const GmCamState* state, uint32_t* aligned) {
    if (!WalkingIsLatest(state))
        *aligned = IsAlignedWithFacing(state);
    else
        *aligned = *aligned || IsAlignedWithFacing(state);
}

// Both timers must reach a quarter of a second, so the automatic turning does not pull against a
// player who is still moving the camera.
bool PlayerIsSettled(const GmCamState* state) {
    return state->inputTimer >= 0.25f && state->resetTimer >= 0.25f;
}

// Three quick zoom-outs leave first person; the count decays at 0.5 per second. True when first
// person was left.
bool LatchStep(GmCamController* controller, GmCamState* state, float dt) {
    GmCamShared& shared = GmCamGetShared();
    // The count must pass 2, so two single steps are not enough. Steps half a second apart give 1,
    // then 0.75 + 1 = 1.75, then 1.5 + 1 = 2.5, which leaves first person.
    if (shared.firstPerson && shared.zoomOutAcc > 2.0f) {
        // Must be cleared before the Zoom call below. Otherwise LatchAccumulate would swallow that
        // step and add it to the count again.
        shared.firstPerson = 0;
        shared.zoomOutAcc = 0;
        controller->Zoom(state, -1);
        return true;
    }
    if (shared.zoomOutAcc > 0)
        shared.zoomOutAcc = std::max(shared.zoomOutAcc - 0.5f * dt, 0.0f);
    return false;
}

// The limits of this update; leaving first person brings the desired distance back within them
// (from 2 to the minimum of 25).
void SetLimitsAfterLatch(GmCamState* state, const BuffFlags& buffs, bool released) {
    SetLimits(state, buffs);
    // A dolly of 0 asks for no movement; it is made for the clamping to the limits set just above,
    // so the order of the two calls matters.
    if (released)
        GmCamStateDolly(state, 0, false);
}

// Returns true when the step has been used up and the caller must not zoom. In first person that
// includes zooming in, which is dropped without being counted; a step of -2 adds 2.
bool LatchAccumulate(int32_t steps) {
    GmCamShared& shared = GmCamGetShared();
    if (!shared.firstPerson)
        return false;
    if (steps < 0)
        shared.zoomOutAcc += float(-steps);
    return true;
}

// Moves in at 5 units per second and stops exactly at 275. Both arguments of max are negative, so
// the smaller move wins: at 275.05 with dt 0.1 it is -0.05, not -0.5. A zoom timer that is no
// longer unset rules this out.
void IdleZoomIn(GmCamState* state, float dt) {
    if (state->targetTimer > 60 && state->clickTimer >= 60 && state->zoomTimer == GM_CAM_UNSET &&
        state->desiredDistance > 275)
        GmCamStateDolly(state, std::max(-5 * dt, 275 - state->desiredDistance), false);
}

// The follow and steer cameras: buff flags, limits on leaving, and turning that turns the
// character unless the player looks freely.
class GmCamPlayerBase : public GmCamController {
public:
    void BuffAdded(uint32_t skillId) override { m_buffs.Set(skillId, 1); }
    void BuffRemoved(uint32_t skillId) override { m_buffs.Set(skillId, 0); }
    void Deactivate(GmCamState* state) override { SetLimitsOnLeave(state, m_buffs); }
    void Rotate(GmCamState* state, uint32_t flags, const Vector2& delta) override {
        // The base class handles the delta first because CharFaceCamera then reads desiredYaw; the
        // other way round the character would lag one input behind.
        GmCamController::Rotate(state, flags, delta);
        if (!(state->flags & GM_CAM_FLAG_FREE_LOOK))
            CharFaceCamera(state);
    }

protected:
    BuffFlags m_buffs;
};

// Turns toward the second agent on each update if there is one. Otherwise it turns behind the
// character only while walking is the latest event and the camera has been aligned with the
// character.
class GmCamFollow : public GmCamPlayerBase {
public:
    explicit GmCamFollow(uint32_t second) : m_secondAgent(second) {}

    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!HasView(agent))
            return 0;
        const bool released = LatchStep(this, state, dt);
        const uint32_t flags = AvGetScreens().AvCharGetFlags(agent);
        // With a height of 100 the focus is 33 up instead of 92 while the flag is set. An active
        // buff in PlayerFocus overrides either factor.
        const float k = (flags & CHAR_FLAG_LOW_FOCUS) ? LOW_HEIGHT_FACTOR : HEIGHT_FACTOR;
        const Vector3 focus = PlayerFocus(agent, m_buffs, k);
        float tension = GM_CAM_DEFAULT_TENSION;
        const Vector2 facing = Facing(agent);
        if (!FaceAgent(state, agent, m_secondAgent, &tension)) {
            UpdateAligned(state, &m_aligned);
            // Passes the facing of the view on to the character client, and turns the camera with
            // it only if the character has moved recently. The alignment test keeps a camera the
            // player has turned aside from swinging back.
            if (WalkingIsLatest(state) && m_aligned) {
                CharFace(facing);
                if (CharCliGetScreens().CharCliIsRecentlyMoved())
                    GmCamStateFaceDir(state, facing);
            }
        }
        // The limits come before the solve, and after LatchStep, whose result decides whether the
        // distance is brought back into range.
        SetLimitsAfterLatch(state, m_buffs, released);
        GmCamStateSolve(state, dt, tension, focus, facing, GmCamGetShared().fov);
        return 1;
    }
    void Zoom(GmCamState* state, int32_t steps) override {
        if (LatchAccumulate(steps))
            return;
        GmCamController::Zoom(state, steps);
        CharFaceCamera(state);
        // The exact comparison works because clamping yields the minimum itself. Under the buff
        // that raises the minimum to 400, the distance does not get down to 25 and first person is
        // not entered.
        if (state->desiredDistance == 25)
            GmCamGetShared().firstPerson = 1;
    }

private:
    uint32_t m_secondAgent;
    // Starts at 1, so a camera created in the middle of a walk follows at once without having to
    // line up first.
    uint32_t m_aligned = 1;
};

// Stays behind the character and ignores the player's rotation and zoom. It has no LatchStep, so
// it cannot leave first person, though SetLimits still honours that state.
class GmCamTrail : public GmCamController {
public:
    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!HasView(agent))
            return 0;
        const Vector3 focus = PlayerFocus(agent, m_buffs, HEIGHT_FACTOR);
        const Vector2 facing = Facing(agent);
        if (PlayerIsSettled(state))
            GmCamStateFaceDir(state, facing);
        IdleZoomIn(state, dt);
        SetLimits(state, m_buffs);
        GmCamStateSolve(state, dt, 0.8f, focus, facing, GmCamGetShared().fov);
        return 1;
    }
    void BuffAdded(uint32_t skillId) override { m_buffs.Set(skillId, 1); }
    void BuffRemoved(uint32_t skillId) override { m_buffs.Set(skillId, 0); }
    // The next controller starts from the view the player saw.
    void Deactivate(GmCamState* state) override {
        GmCamStateHoldViewYaw(state);
        SetLimitsOnLeave(state, m_buffs);
    }
    void Rotate(GmCamState*, uint32_t, const Vector2&) override {}
    void Zoom(GmCamState*, int32_t) override {}

protected:
    BuffFlags m_buffs;
};

// Inherits the buffs, the ignored zoom and Deactivate from GmCamTrail. It replaces the turning:
// toward the second agent if there is one, else behind the character until the player takes
// control.
class GmCamChase : public GmCamTrail {
public:
    GmCamChase(uint32_t second, uint32_t userControlling)
        : m_secondAgent(second), m_userControlling(userControlling) {}

    // Static so that GmCamChaseCreate can sample it before the controller exists. The preference
    // keeps the player in control for good; otherwise control lapses once both timers reach 1
    // second.
    static uint32_t UserControlling(const GmCamState* state) {
        return PrefGetFlag(PREF_FLAG_CAMERA_CONTROL) || state->inputTimer < 1 ||
               state->resetTimer < 1;
    }

    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!HasView(agent))
            return 0;
        const Vector3 focus = PlayerFocus(agent, m_buffs, HEIGHT_FACTOR);
        const Vector2 facing = Facing(agent);
        float tension = 0.7f;
        if (!FaceAgent(state, agent, m_secondAgent, &tension)) {
            const uint32_t controlling = UserControlling(state);
            if (!controlling) {
                GmCamStateFaceDir(state, facing);
            } else {
                // The camera stops where the player took it over.
                if (!m_userControlling)
                    GmCamStateHoldViewYaw(state);
                tension = 8.0f;
            }
            // Remembered so the hold above runs only on the update where control changes hands:
            // values of 0, 1, 1, 0, 1 hold the yaw twice. Repeating it would cancel smooth turns
            // still under way.
            m_userControlling = controlling;
        }
        SetLimits(state, m_buffs);
        GmCamStateSolve(state, dt, tension, focus, facing, GmCamGetShared().fov);
        return 1;
    }
    // Smooth, not immediate, turns; none while a second agent is framed.
    void Rotate(GmCamState* state, uint32_t, const Vector2& delta) override {
        if (m_secondAgent)
            return;
        // Replaces the base handler instead of calling it, and does not turn the character. The
        // signs are reversed, so a positive delta lowers the yaw or the pitch.
        const float r = GmCamGetShared().rotationSpeed * GM_CAM_MOUSE_ANGLE;
        if (delta.x != 0)
            GmCamStateTurn(state, -delta.x * r, false);
        if (delta.y != 0)
            GmCamStateTilt(state, -delta.y * r, false);
    }

private:
    uint32_t m_secondAgent;
    uint32_t m_userControlling;
};

// Follows the direction of the character client, not that of the view. Free look suspends the
// automatic turn here, and in the base class it also stops rotation from turning the character.
class GmCamSteer : public GmCamPlayerBase {
public:
    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!HasView(agent))
            return 0;
        const bool released = LatchStep(this, state, dt);
        const Vector3 focus = PlayerFocus(agent, m_buffs, HEIGHT_FACTOR);
        const Vector2 charFacing = CharFacing();
        if (PlayerIsSettled(state) && !(state->flags & GM_CAM_FLAG_FREE_LOOK))
            GmCamStateFaceDir(state, charFacing);
        IdleZoomIn(state, dt);
        SetLimitsAfterLatch(state, m_buffs, released);
        GmCamStateSolve(state, dt, 8.0f, focus, charFacing, GmCamGetShared().fov);
        return 1;
    }
    // Unlike GmCamFollow, zooming here neither turns the character nor enters first person. It
    // still counts steps when first person is already on, so LatchStep can end it.
    void Zoom(GmCamState* state, int32_t steps) override {
        if (!LatchAccumulate(steps))
            GmCamController::Zoom(state, steps);
    }
};

class GmCamPair : public GmCamController {
public:
    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!HasView(agent))
            return 0;
        Vector3 p;
        AvGetScreens().AvGetPosition(&p, agent);
        const Vector2 f = Facing(agent);
        const float h = AvGetScreens().AvGetHeight(agent);
        const Vector3 focus = {p.x, p.y, p.z - HEIGHT_FACTOR * h};
        // Searched again on each update, so the framed agent can change or vanish while this
        // controller runs.
        const uint32_t other = FindOther();
        UpdateAligned(state, &m_aligned);
        const float fov = GmCamGetShared().fov;
        if (!other) {
            if (WalkingIsLatest(state) && m_aligned)
                CharFace(f);
            state->minDistance = 25;
            state->maxDistance = 900;
            GmCamStateSolve(state, dt, GM_CAM_DEFAULT_TENSION, focus, f, fov);
            return 1;
        }
        state->minDistance = 600;
        state->maxDistance = 800;
        Vector3 o;
        AvGetScreens().AvGetPosition(&o, other);
        // The player's own height lifts both points, so two agents standing at the same level give
        // a level line.
        o.z -= HEIGHT_FACTOR * h;
        const Vector3 d = {o.x - focus.x, o.y - focus.y, o.z - focus.z};
        const Vector3 mid = {focus.x + d.x / 2, focus.y + d.y / 2, focus.z + d.z / 2};
        // Turns the horizontal line by about 11.5 degrees so the camera looks slightly across it,
        // not straight along it. A d of (100, 0) becomes about (98, -19.9); the length is kept.
        const float a = -0.2007129f;
        const Vector2 dir = {d.x * std::cos(a) - d.y * std::sin(a),
                             d.y * std::cos(a) + d.x * std::sin(a)};
        if (WalkingIsLatest(state) && PlayerIsSettled(state))
            GmCamStateFaceDir(state, dir);
        GmCamStateSolve(state, dt, GM_CAM_DEFAULT_TENSION, mid, dir, fov);
        return 1;
    }
    void Rotate(GmCamState* state, uint32_t flags, const Vector2& delta) override {
        state->kind = 1;
        GmCamController::Rotate(state, flags, delta);
    }
    void Zoom(GmCamState* state, int32_t steps) override {
        state->kind = 1;
        GmCamController::Zoom(state, steps);
    }

private:
    // A non-combatant of the other agents first, else the first of the second group.
    uint32_t FindOther() {
        uint32_t other = 0;
        AvGetScreens().AvFindAgents(0x80, &m_agents);
        for (uint32_t agent : m_agents) {
            if (AgentGetScreens().AgentGetTeamToken(agent) == TEAM_NONCOMBATANT) {
                other = agent;
                break;
            }
        }
        if (!other) {
            // Drops the first search's agents, so that the count and element 0 below belong to the
            // second search alone.
            m_agents.SetCountLower(0);
            AvGetScreens().AvFindAgents(0x08, &m_agents);
            if (m_agents.Count())
                other = m_agents[0];
        }
        // The array is scratch space and is left empty for the next update. The result is 0 when
        // neither search gave an agent.
        m_agents.SetCountLower(0);
        return other;
    }

    // Starts at 0, unlike in GmCamFollow: the camera must line up with the character once before
    // walking starts to steer it.
    uint32_t m_aligned = 0;
    TArray<uint32_t> m_agents;
};

}   // namespace

GmCamController* GmCamFollowCreate(GmCamState* state, uint32_t secondAgent) {
    // Comes first, because a restore after the block below could overwrite the yaw set there.
    GmCamStateRestorePersistent(state);
    // Swing behind the character unless the player has just turned the camera.
    if (state->inputTimer >= 0.25f && state->resetTimer >= 0.25f) {
        const Vector2 f = CharFacing();
        state->desiredYaw = std::atan2(f.y, f.x);
        // Stored as well, so a later restore does not bring back the angle from before this swing.
        state->m_persistentAngle = state->desiredYaw;
        GmCamStateWrapYaw(state);
    }
    return new GmCamFollow(secondAgent);
}

GmCamController* GmCamChaseCreate(GmCamState* state, uint32_t secondAgent) {
    GmCamStateRestorePersistent(state);
    // Starting from the real state means a player already in control does not trigger the yaw hold
    // on the first update.
    return new GmCamChase(secondAgent, GmCamChase::UserControlling(state));
}

GmCamController* GmCamSteerCreate(GmCamState* state) {
    GmCamStateRestorePersistent(state);
    return new GmCamSteer;
}

GmCamController* GmCamTrailCreate(GmCamState* state) {
    GmCamStateRestorePersistent(state);
    return new GmCamTrail;
}

GmCamController* GmCamPairCreate(GmCamState* state) {
    GmCamStateRestorePersistent(state);
    state->maxDistance = 900;
    state->minDistance = 25;
    return new GmCamPair;
}
