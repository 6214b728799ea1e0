// The camera controllers that take the camera from the player: a cinematic's camera track, the
// slow orbit around the character, the developers' free flight and the two observer cameras.
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentScreens.h"
#include "engine/map/MapScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/char/cli/CharCliScreens.h"
#include "qv/cinematic/CineCliScreens.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/camera/GmCamInt.h"

namespace {

constexpr float FOCUS_LIFT = 100;   // the observers look this far above the ground
constexpr float EIGHTH_TURN = 0.7853982f;

bool SceneHasView(uint32_t agent) {
    return agent && AvGetScreens().AvValidate(agent);
}

// Bypasses GmCamStateSolve and the agent: the script's eye and target go straight into the state's
// smoothers, and player input is ignored.
class GmCamCinematic : public GmCamController {
public:
    int Update(GmCamState* state, float dt, uint32_t) override {
        Vector3 eye, target;
        // The script's field of view; a track without one keeps the current field of view.
        float fov = state->fovTarget;
        uint32_t flags = 0;
        CineCliGetScreens().CineCliUpdate(dt, &eye, &target, &fov, &flags);
        // Covers a script that writes 0, while the preset value above covers one that writes
        // nothing. Both keep the current target.
        if (fov == 0)
            fov = state->fovTarget;
        // Mirrors the eye through the target horizontally but keeps its height: an eye at (0, 0,
        // -50) with a target at (100, 0, 0) gives (200, 0, -50).
        const Vector3 reverse = {2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
        if (flags & 2) {
            GmCamSmootherStepSpherical(&state->eye, dt, eye, target);
            GmCamSmootherStepSpherical(&state->reverseEye, dt, reverse, target);
            GmCamSmootherStep(&state->focus, dt, HUGE_VALF, 10, target, true);
            GmCamFovSmooth(&state->fov, &state->fovTarget, dt, fov);
        } else {
            // A cut: current and target values are made equal, so the camera has nothing left to
            // ease toward from the previous shot.
            state->eye = {eye, eye};
            state->reverseEye = {reverse, reverse};
            state->focus = {target, target};
            state->fov = state->fovTarget = fov;
        }
        // Ending the mode rebuilds the camera and destroys this controller.
        if (flags & 1)
            GmCamSetMode(GM_CAM_MODE_CINEMATIC, 0);
        // Only the return may follow the mode change, since a member access here would touch a
        // destroyed object.
        return 1;
    }
    void Rotate(GmCamState*, uint32_t, const Vector2&) override {}
    void Zoom(GmCamState*, int32_t) override {}
};

// Turns by itself at 0.04 radians per second, so with a sign of 1 a full circle takes about 157
// seconds. The first rotation or zoom by the player ends this for the life of the controller.
class GmCamOrbit : public GmCamController {
public:
    explicit GmCamOrbit(float turnSign) : m_turnSign(turnSign) {}

    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!SceneHasView(agent))
            return 0;
        Vector3 p;
        Vector2 f;
        AvGetScreens().AvGetPosition(&p, agent);
        AvGetScreens().AvGetFacing(&f, agent);
        if (m_autoTurn != 0)
            GmCamStateTurn(state, m_turnSign * 0.04f * dt, false);
        // Negative is up. With the status bit set the focus sinks to the agent's position,
        // otherwise it rises to 92 percent of the height.
        const float goal = (AvGetScreens().AvCharGetStatus(agent) & 0x10)
                               ? 0
                               : -0.92f * AvGetScreens().AvGetHeight(agent);
        const float step = 100 * dt;
        // Moves at most 100 units per second, so a change of status does not make the view jump. A
        // height of 100 takes 0.92 seconds from 0 to -92, and the clamp stops it exactly on the
        // goal.
        m_heightOffset += std::clamp(goal - m_heightOffset, -step, step);
        state->desiredHeightOffset = m_heightOffset;
        // The focus is the bare position because the lift is already in desiredHeightOffset;
        // adding it here too would count it twice.
        GmCamStateSolve(state, dt, 0.2f, p, f, GmCamGetShared().fov);
        return 1;
    }
    void Deactivate(GmCamState* state) override { state->minDistance = 25; }
    void Rotate(GmCamState* state, uint32_t flags, const Vector2& delta) override {
        TakeOver(state);
        GmCamController::Rotate(state, flags, delta);
    }
    void Zoom(GmCamState* state, int32_t steps) override {
        TakeOver(state);
        GmCamController::Zoom(state, steps);
    }

private:
    // Called before the base handlers so that they see the new kind. A kind other than 0 is left
    // as it is.
    void TakeOver(GmCamState* state) {
        m_autoTurn = 0;
        if (state->kind == 0)
            state->kind = 1;
    }

    float m_turnSign;
    float m_autoTurn = 1;
    float m_heightOffset = 0;
};

// Moves a free focus point by the keys held in the shared state; the eye keeps its distance from
// that point. A valid agent is still required for an update, although its position is not used.
class GmCamFreeFly : public GmCamController {
public:
    explicit GmCamFreeFly(const Vector3& position) : m_position(position) {}

    int Update(GmCamState* state, float dt, uint32_t agent) override {
        if (!SceneHasView(agent))
            return 0;
        GmCamShared& shared = GmCamGetShared();
        const uint32_t keys = shared.freeFlyKeys;
        // At the lowest turn speed of 50 this gives about 0.044 radians, or 2.5 degrees, per
        // second; at 5000 it is 250 degrees.
        const float r = dt * m_turnSpeed * 0.0008726647f;
        if (keys & GM_CAM_FLY_TURN_LEFT)
            GmCamStateTurn(state, r, true);
        if (keys & GM_CAM_FLY_TURN_RIGHT)
            GmCamStateTurn(state, -r, true);
        if (keys & GM_CAM_FLY_TILT_UP)
            GmCamStateTilt(state, r, true);
        if (keys & GM_CAM_FLY_TILT_DOWN)
            GmCamStateTilt(state, -r, true);

        // The unit vector from the current eye to the current focus. It follows the view as it
        // stands now, which may still be easing toward the desired angles.
        Vector3 v;
        MathSub3d(&v, state->focus.current, state->eye.current);
        MathNormalizeCopyUnchecked3d(&v, v);
        const float s = m_moveSpeed * dt;
        // Each held key adds its own move, so opposite keys cancel out and two directions together
        // are faster than one.
        const auto move = [this, s](float x, float y, float z) {
            m_position = {m_position.x + x * s, m_position.y + y * s, m_position.z + z * s};
        };
        if (keys & GM_CAM_FLY_FORWARD)
            move(v.x, v.y, v.z);
        if (keys & GM_CAM_FLY_BACK)
            move(-v.x, -v.y, -v.z);
        // A quarter turn of the horizontal part of the view, not normalised again, so sideways
        // flight slows as the view tilts: a v of (0.6, 0, 0.8) gives (0, 0.6, 0).
        if (keys & GM_CAM_FLY_LEFT)
            move(-v.y, v.x, 0);
        if (keys & GM_CAM_FLY_RIGHT)
            move(v.y, -v.x, 0);
        // Straight along the world's z axis whatever the view, at a fifth of the speed: 10 units
        // per second at a move speed of 50.
        if (keys & GM_CAM_FLY_UP)
            move(0, 0, -0.2f);
        if (keys & GM_CAM_FLY_DOWN)
            move(0, 0, 0.2f);

        // Accelerates from 50 to 5000 units per second and brakes twice as fast.
        const float k = shared.freeFlySpeed;
        // The limits and rates share the factor k, so the times do not depend on it: about 2.8
        // seconds from lowest to highest speed and 1.4 seconds back.
        const auto speed = [k, dt](float value, bool held) {
            return held ? std::min(value + k * 1750 * dt, k * 5000)
                        : std::max(value - k * 3500 * dt, k * 50);
        };
        // Updated after the moves, so a new key press first moves at the old speed. Moving and
        // turning have separate masks and gather speed independently.
        m_moveSpeed = speed(m_moveSpeed, keys & 0x03f);
        m_turnSpeed = speed(m_turnSpeed, keys & 0x780);

        state->minDistance = 25;
        state->maxDistance = 900;
        // Prints once per key press: the mark stays set while the key is held and is cleared on
        // release.
        if (keys & GM_CAM_FLY_PRINT) {
            if (!m_printed) {
                GmCamPrintDebug();
                m_printed = 1;
            }
        } else {
            m_printed = 0;
        }
        GmCamStateSolve(state, dt, GM_CAM_DEFAULT_TENSION, m_position, {1, 0}, shared.freeFlyFov);
        return 1;
    }
    // The state outlives this controller, so the two flags must be cleared or they would carry
    // over to the next one.
    void Deactivate(GmCamState* state) override {
        MapGetScreens().MapSetTerrainBudget(0);
        state->flags &= ~(GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_NO_TERRAIN);
    }
    void Rotate(GmCamState* state, uint32_t flags, const Vector2& delta) override {
        GmCamController::Rotate(state, flags, delta);
        // As in the follow cameras, rotation turns the character with the camera except in free
        // look. Zooming turns it in either case.
        if (!(state->flags & GM_CAM_FLAG_FREE_LOOK))
            FaceCamera(state);
    }
    void Zoom(GmCamState* state, int32_t steps) override {
        GmCamController::Zoom(state, steps);
        FaceCamera(state);
    }

private:
    static void FaceCamera(const GmCamState* state) {
        const float f[2] = {std::cos(state->desiredYaw), std::sin(state->desiredYaw)};
        CharCliGetScreens().CharCliMove(f);
    }

    // The point looked at, not the eye. It starts from the constructor's argument and changes only
    // through the keys.
    Vector3 m_position;
    float m_moveSpeed = 50;
    float m_turnSpeed = 50;
    uint32_t m_printed = 0;
};

// What both observers share: the followed agent (or the marker point) and a focus smoother.
class GmCamObserverBase : public GmCamController {
public:
    // Undoes what Init set, so both observers hand over the ordinary range of 25 to 900.
    void Deactivate(GmCamState* state) override {
        state->flags &= ~(GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_GROUND_CLAMP);
        state->minDistance = 25;
        state->maxDistance = 900;
    }

    // False when the marker is not one the character client knows.
    bool Init(GmCamState* state, uint32_t agent, uint32_t marker, bool automatic) {
        Vector3 t;
        if (agent) {
            AvGetScreens().AvGetPosition(&t, agent);
        } else {
            uint32_t plane;
            // Fails before any member or camera state is changed, so CreateObserver only has to
            // delete the controller.
            if (!CharCliGetScreens().CharCliMarkerGet(marker, &t.x, &t.y, &plane))
                return false;
            t.z = MapGetScreens().MapGetAltitude(t.x, t.y, plane);
        }
        t.z -= FOCUS_LIFT;

        GmCamSmootherUnset(&m_focus);
        Vector3 v;
        MathSub3d(&v, state->focus.current, state->eye.current);
        // Unset positions are infinite, and infinity minus infinity is NaN. With -infinity in its
        // place, atan2 below still gives a usable angle: -2.356 when both x and y are replaced.
        MathReplaceNan3d(&v, -HUGE_VALF);
        const float nearDist = automatic ? 500.0f : 150.0f;
        const float farDist = automatic ? 2250.0f : 1400.0f;
        state->minDistance = nearDist;
        state->maxDistance = farDist;
        state->flags |= GM_CAM_FLAG_NO_COLLIDE | GM_CAM_FLAG_GROUND_CLAMP;
        // Entering one observer camera from the other keeps the current values.
        if (state->flags & GM_CAM_FLAG_PERSIST) {
            state->kind = 0;
            // In degrees, the automatic camera gets 22.5 near and 45 far, for distances of 500 and
            // 2250. The other one gets 15 and 36, for 150 and 1400.
            state->pitchNear = automatic ? 0.3926991f : 0.2617994f;
            state->pitchFar = automatic ? 0.7853982f : 0.6283185f;
            state->distNearCfg = nearDist;
            state->distFarCfg = farDist;
            // Cleared so that the Init of a following observer skips this block and keeps the
            // view.
            state->flags &= ~GM_CAM_FLAG_PERSIST;
            state->desiredHeightOffset = 0;
            state->desiredYaw = std::atan2(v.y, v.x);
            state->desiredDistance = automatic ? 500.0f : 700.0f;
            GmCamStateWrapYaw(state);
        }
        m_focus.target = t;
        // Starts from the point the camera already looks at, so the view glides to the new target.
        // If that point is still unset, it starts on the target itself.
        m_focus.current = state->focus.current.x == HUGE_VALF ? t : state->focus.current;
        m_agent = agent;
        return true;
    }

protected:
    uint32_t m_agent = 0;
    GmCamSmoother m_focus;
};

// Follows the agent, or holds the marker point when the agent is 0. That is why there is no view
// check here.
class GmCamObserve : public GmCamObserverBase {
public:
    int Update(GmCamState* state, float dt, uint32_t agent) override {
        // Init stored the agent and placed the focus for it, so following another one takes a new
        // controller.
        ASSERT_TEXT(agent == m_agent, "agent == m_agent");
        // For a marker this stays as Init left it, already lifted. An agent's position is read
        // fresh, so the lift is applied on each update.
        Vector3 t = m_focus.target;
        if (agent) {
            AvGetScreens().AvGetPosition(&t, agent);
            t.z -= FOCUS_LIFT;
        }
        GmCamSmootherStep(&m_focus, dt, HUGE_VALF, 2.5f, t, false);
        GmCamStateSolve(state, dt, GM_CAM_DEFAULT_TENSION, m_focus.current, {0, 1},
                        GmCamGetShared().fov);
        return 1;
    }
};

// Steers itself: it centres on the agents around the followed point, turns toward a distant group
// and widens the view when the focus falls far behind. Its own rates and the time since the last
// camera input scale these motions.
class GmCamObserveAuto : public GmCamObserverBase {
public:
    int Update(GmCamState* state, float dt, uint32_t agent) override {
        ASSERT_TEXT(agent == m_agent, "agent == m_agent");
        const Vector3 e = state->eye.current;
        Vector3 p = m_focus.target;
        if (agent)
            AvGetScreens().AvGetPosition(&p, agent);
        // Averages the agents within 168 units, so the view centres on the group and not on one
        // member.
        Vector3 c = Centroid(p, 0, 168, 0, false);
        // With a marker and nobody near, Centroid returns the stored target unchanged. That point
        // already has the lift, and a second one would raise it again.
        if (c.x != m_focus.target.x || c.y != m_focus.target.y || c.z != m_focus.target.z)
            c.z -= FOCUS_LIFT;
        const uint32_t team = agent ? AgentGetScreens().AgentGetTeamToken(agent) : 0;
        // Looks for agents 1000 to 2000 units away, leaving out the followed agent's team. A
        // marker has no team, so there nobody is left out.
        const Vector3 g = Centroid(c, 1000, 2000, team, agent != 0);

        // Lead toward the other side, on a heading snapped to an eighth of a turn.
        Vector3 lead = c;
        const float gx = g.x - c.x, gy = g.y - c.y;
        // The square of 1000. An empty ring returns c itself and gives 0. Groups on opposite sides
        // can average to a point near c, and that gives no lead either.
        if (gx * gx + gy * gy > 1000000) {
            // A heading of 60 degrees is 1.33 eighths and becomes 45; 70 is 1.56 and becomes 90.
            // Small shifts of the group therefore do not swing the camera.
            const float a = float(MathRoundToInt(std::atan2(gy, gx) / EIGHTH_TURN)) * EIGHTH_TURN;
            lead = {c.x + 600 * std::cos(a), c.y + 600 * std::sin(a), c.z};
        }
        const float wantedYaw = std::atan2(lead.y - e.y, lead.x - e.x);
        // With no yaw set yet (the program's first camera) the camera starts toward the lead;
        // the error from an unset yaw would make every value NaN.
        if (state->desiredYaw == GM_CAM_UNSET)
            GmCamStateFaceDir(state, {std::cos(wantedYaw), std::sin(wantedYaw)});
        Vector3 drift;
        // The gap between the group and the smoothed focus. From 2000 units on, the camera wants a
        // distance of 2250, so a long move is seen from afar.
        MathSub3d(&drift, c, m_focus.current);
        const float wantedDist =
            drift.x * drift.x + drift.y * drift.y + drift.z * drift.z >= 2000.0f * 2000.0f ? 2250.0f
                                                                                           : 500.0f;
        // Takes the short way round: 3.0 wanted against -3.0 gives 6.0, which becomes -0.28. A
        // single correction is enough while both angles lie within half a turn of zero.
        float yawErr = wantedYaw - state->desiredYaw;
        if (yawErr > GM_CAM_PI)
            yawErr -= 2 * GM_CAM_PI;
        else if (yawErr < -GM_CAM_PI)
            yawErr += 2 * GM_CAM_PI;
        // Uses the pitch that belongs to the wanted distance, not the current one, so tilt and
        // zoom head for the same final view.
        const float pitchErr = GmCamStatePitchFromDistance(state, wantedDist) - state->desiredPitch;
        const float distErr = wantedDist - state->desiredDistance;

        // Within 11.25 degrees the rate falls by 1 per second to 0, beyond that it climbs to 2, so
        // turns start and end gradually.
        m_turnRate = std::fabs(yawErr) <= 0.19634955f ? std::max(m_turnRate - dt, 0.0f)
                                                      : std::min(m_turnRate + dt, 2.0f);
        // Camera input pauses the automatic motion for 2 seconds; it takes over again by 7.
        const float w =
            state->inputTimer >= 7 ? 1.0f : std::max(0.0f, (state->inputTimer - 2) * 0.2f);
        // Closes a share of the error: 4 seconds after input w is 0.4, and with a rate of 2 and dt
        // 0.05 that is 4 percent. The cap at 1 prevents overshooting on a long frame.
        GmCamStateTurn(state, std::min(1.0f, m_turnRate * w * dt) * yawErr, false);
        state->kind = 1;
        const float follow = std::min(1.0f, w * dt);
        state->desiredPitch = std::clamp(state->desiredPitch + follow * pitchErr,
                                         -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
        state->desiredDistance = std::clamp(state->desiredDistance + follow * distErr,
                                            state->minDistance, state->maxDistance);
        if (state->flags & GM_CAM_FLAG_PERSIST) {
            state->persistentPitch = state->desiredPitch;
            state->persistentDistance = state->desiredDistance;
        }

        Vector3 gap;
        MathSub3d(&gap, m_focus.current, c);
        // 28224 is 168 squared, the radius used for the group. Inside it the rate runs down to 0
        // and the focus comes to rest; outside it builds up again.
        m_moveRate = gap.x * gap.x + gap.y * gap.y + gap.z * gap.z <= 28224
                         ? std::max(m_moveRate - dt, 0.0f)
                         : std::min(m_moveRate + dt, 2.0f);
        // The first figure passed below grows with the square of the distance: 300 at 500, 1200 at
        // 1000, and from about 1225 on it stays at 1800.
        const float zoom = state->desiredDistance / 500;
        GmCamSmootherStep(&m_focus, dt, 300 * std::min(zoom * zoom, 6.0f), 0.8f * m_moveRate, c,
                          false);
        GmCamStateSolve(state, dt, GM_CAM_DEFAULT_TENSION, m_focus.current, {0, 1},
                        GmCamGetShared().fov);
        return 1;
    }

private:
    // The mean position of the agents between rMin and rMax of the centre (horizontally), those
    // of excludeTeam left out; the centre itself when none counts.
    Vector3 Centroid(const Vector3& centre, float rMin, float rMax, uint32_t excludeTeam,
                     bool exclude) {
        // The array is shared by both calls in an update, so each must find it empty; it is
        // emptied below before either return.
        ASSERT_TEXT(!m_reusableAgentArray.Count(), "!m_reusableAgentArray.Count()");
        // The square is only a first selection. Its corners reach 1.41 times rMax, so the circle
        // is tested again for each agent.
        const RectF rect = {centre.x - rMax, centre.y - rMax, centre.x + rMax, centre.y + rMax};
        // This mask combines the two that GmCamPair searches one after the other.
        AvGetScreens().AvFindAgentsInRect(rect, 0x88, &m_reusableAgentArray);
        double sx = 0, sy = 0, sz = 0;
        uint32_t count = 0;
        const double minSq = double(rMin) * rMin, maxSq = double(rMax) * rMax;
        for (uint32_t other : m_reusableAgentArray) {
            // A separate flag is needed because 0 is also passed as the team when nobody is to be
            // left out.
            if (exclude && AgentGetScreens().AgentGetTeamToken(other) == excludeTeam)
                continue;
            Vector3 q;
            AvGetScreens().AvGetPosition(&q, other);
            const double dx = double(q.x) - centre.x, dy = double(q.y) - centre.y;
            const double dSq = dx * dx + dy * dy;
            // Both bounds are inclusive. Height plays no part in the distance but does enter the
            // mean.
            if (dSq < minSq || dSq > maxSq)
                continue;
            sx += q.x;
            sy += q.y;
            sz += q.z;
            ++count;
        }
        m_reusableAgentArray.SetCountLower(0);
        // Avoids a division by zero. Update relies on getting exactly the same point back when it
        // compares the result with the stored target.
        if (!count)
            return centre;
        return {float(sx / count), float(sy / count), float(sz / count)};
    }

    // Both rates run from 0 to 2 and start in the middle, so the camera is already moving on its
    // first update.
    float m_turnRate = 1;
    float m_moveRate = 1;
    TArray<uint32_t> m_reusableAgentArray;
};

// Init can fail and a constructor cannot report that, so creation takes two steps. The caller must
// expect null for an unknown marker.
template <class T>
GmCamController* CreateObserver(GmCamState* state, uint32_t agent, uint32_t marker,
                                bool automatic) {
    T* controller = new T;
    if (!controller->Init(state, agent, marker, automatic)) {
        delete controller;
        return nullptr;
    }
    return controller;
}

}   // namespace

GmCamController* GmCamCinematicCreate() {
    return new GmCamCinematic;
}

GmCamController* GmCamOrbitCreate(float turnSign) {
    return new GmCamOrbit(turnSign);
}

GmCamController* GmCamFreeFlyCreate(const Vector3& position) {
    return new GmCamFreeFly(position);
}

// The marker is looked up only when the agent is 0.
GmCamController* GmCamObserveCreate(GmCamState* state, uint32_t agent, uint32_t marker) {
    return CreateObserver<GmCamObserve>(state, agent, marker, false);
}

// The last argument has to match the class: true selects the wider distances and steeper pitches
// of the automatic camera.
GmCamController* GmCamObserveAutoCreate(GmCamState* state, uint32_t agent, uint32_t marker) {
    return CreateObserver<GmCamObserveAuto>(state, agent, marker, true);
}
