// One copy of a world entity: a point at a time plus a velocity, evaluated for any time on
// demand, queued in its world's timer queue at the earliest of its event times (segment end,
// rotation end, cell crossing, obstacle and agent contact).
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/AgentInt.h"

// Works out motion from stored start values instead of stepping it. A change of course takes a
// Snapshot, which moves the start point, angle and start time up to now, then sets a new velocity
// or turn. Cells, obstacles, radii and neighbours are worked out afterwards from the new course,
// and Reschedule queues the agent for its next event. Fire handles what is due at that moment, in
// the same order, and queues the agent again. A stored event or stop time of 0 means there is
// none, so computed times go through AgentNonZero.
constexpr uint32_t AGENT_MAX_DELAY = 0x1fffffff;

Agent::Agent(uint32_t world, uint32_t agent, uint32_t ownerValue, uint32_t agentDef,
             uint32_t serverValue, uint32_t flags, const AgentCreateState& state)
    : m_agent(agent),
      m_ownerValue(ownerValue),
      m_serverValue(serverValue),
      m_agentDef(agentDef),
      m_flags(flags & AGENT_SERVER_FLAGS),
      m_world(world),
      m_timeSegment(state.timeSegment),
      m_maxSpeed(state.maxSpeed),
      m_moveSpeed(state.moveSpeed),
      m_angle(AGENT_INF),
      m_facingMode(state.facingMode),
      m_boundingRadius(state.boundingRadius),
      m_teamToken(state.teamToken),
      m_teamRadius(state.teamRadius) {
    AgentContext& context = AgentCtx();
    // Timers due at the same millisecond fire in order of agent number, whatever order they were
    // queued in.
    m_tieBreak = agent;
    m_facingDir[0] = state.facing[0];
    m_facingDir[1] = state.facing[1];
    ASSERT_TEXT(m_teamRadius <= m_boundingRadius, "m_teamRadius <= m_boundingRadius");
    std::vector<Agent*>& agents = context.world[world].agents;
    // The array is indexed by agent number, so a high number leaves null slots below it.
    if (agents.size() <= agent)
        agents.resize(agent + 1, nullptr);
    ASSERT_TEXT(!agents[agent], "!array[agent]");
    agents[agent] = this;
    AgentTrackCreated(agent);
    if (world == WORLD_SYNC) {
        ASSERT_TEXT(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < arrsize(context->def)");
        AgentClassFactory factory = context.def[agentDef].classFactoryFunc;
        ASSERT_TEXT(factory, "context->def[agentDef].classFactoryFunc");
        AgentNotifyFunc func = nullptr;
        uintptr_t owner = 0;
        float radius[3] = {0, 0, 0};
        uint32_t mask[3] = {0, 0, 0};
        // The definition's factory supplies the owner's callback. This runs for the sync world's
        // copy alone, so creating the other copies raises no created notice.
        factory(agent, serverValue, 0, &func, &owner, radius, mask);
        // A client keeps no visibility radii: the server decides who sees whom.
        ASSERT_TEXT(!radius[2], "!visibilityRadius[arrsize(m_visibilityRadius)]");
        ASSERT_TEXT(!radius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
        AgentNotifyRegister(agent, func, owner);
        AgentNotifyRaise(AGENT_NOTIFY_CREATED, agent, 0, m_ownerValue);
    }
    // Without a valid point the agent is registered but stays out of the world, with no cells and
    // no timer.
    if (!AgentPointIsValid(state.point))
        return;
    m_flags |= INTERNAL_FLAG_IN_WORLD;
    m_point = m_lastMapPoint = state.point;
    // A stop time means the agent is created in mid-move. Its segment start time came with the
    // state too, so Position finds it part way along instead of back at the start.
    if (state.timeStopMovement) {
        m_timeStopMovement = state.timeStopMovement;
        m_detourCount = state.detourCount;
        m_velocity[0] = state.velocity[0];
        m_velocity[1] = state.velocity[1];
        m_segmentPoint = state.segmentPoint;
        m_targetPoint = state.targetPoint;
        m_targetAgent = state.targetAgent;
        // A segment that ends short of the target is a detour leg; the flag makes Fire go on to
        // the target at its end instead of reporting an arrival.
        if (m_segmentPoint.x != m_targetPoint.x || m_segmentPoint.y != m_targetPoint.y ||
            m_segmentPoint.plane != m_targetPoint.plane)
            m_flags |= INTERNAL_FLAG_DETOUR;
    }
    if (state.timeStopRotation)
        m_timeStopRotation = state.timeStopRotation;
    const uint32_t t = Now();
    const AgentPoint p = Position(t);
    RecomputeCells(t, p);
    // Setting both events to the present makes them due at the end of the current 64 ms batch: at
    // t = 1000 they fire at 1000 | 63 = 1023.
    m_timeObstacleEvent = AgentNonZero(t);
    m_timeRadiusEvent = AgentNonZero(t);
    NeighbourPredictions(t, p, true, false);
    Reschedule(t);
}

Agent::~Agent() {
    if (m_world == AGENT_WORLD_GONE)
        return;
    // RemoveFromWorld has to run before deletion: it sets the first flag and clears the second.
    ASSERT_TEXT(m_flags & INTERNAL_FLAG_DESTROYING, "m_flags & INTERNAL_FLAG_DESTROYING");
    ASSERT_TEXT(!(m_flags & INTERNAL_FLAG_IN_WORLD), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
    AgentContext& context = AgentCtx();
    AgentNotifyUnregister(m_agent);
    std::vector<Agent*>& agents = context.world[m_world].agents;
    ASSERT_TEXT(m_agent < agents.size() && agents[m_agent] == this,
                "context->world[m_world].agentArray[agent] == this");
    agents[m_agent] = nullptr;
    AgentTrackDestroyed(m_agent);
}

uint32_t Agent::Now() const {
    return AgentCtx().world[m_world].timerQueue.GetTime();
}

AgentPoint Agent::PositionPlain(uint32_t t) const {
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(!m_timeStopMovement || int32_t(m_timeStopMovement - t) >= 0,
                "!m_timeStopMovement || ((int)(m_timeStopMovement - time) >= 0)");
    // The signed difference stays right when the millisecond clock wraps. Velocity is in units per
    // second: from x = 10 at 200 a second, 50 ms gives 10 + 200 * 0.001 * 50 = 20.
    const float dt = float(int32_t(t - m_timeSegment));
    AgentPoint point = {m_point.x + m_velocity[0] * 0.001f * dt,
                        m_point.y + m_velocity[1] * 0.001f * dt, m_point.plane, 0.0f};
    return AgentClampToWorld(point);
}

AgentPoint Agent::Position(uint32_t t) const {
    // From the arrival time on, the end point itself is returned, so rounding in the velocity and
    // the whole-millisecond travel time leaves no gap. It also keeps PositionPlain's assertion on
    // t satisfied.
    if (m_timeStopMovement && !AgentTimeBefore(t, m_timeStopMovement))
        return m_segmentPoint;
    return PositionPlain(t);
}

float Agent::AngleAt(uint32_t t) {
    // An infinite m_angle means the angle has not been worked out since the direction vector was
    // last set.
    if (std::isinf(m_angle))
        m_angle = std::atan2(m_facingDir[1], m_facingDir[0]);
    const float a = m_angle;
    if (!IsRotating())
        return a;
    // Wrapping the difference picks the shorter way round: from 3 to -3 radians the raw difference
    // of -6 becomes about 0.28, so the agent turns in the positive direction.
    const float d = AgentWrapPi(m_rotationTarget - a);
    const float step = d >= 0 ? m_rotationRate : -m_rotationRate;
    const float turned = a + float(int32_t(t - m_timeSegment)) * step * 0.001f;
    return AgentWrapPi(std::fmod(turned, 2 * AGENT_PI));
}

void Agent::FacingAt(uint32_t t, float out[2]) {
    if (!IsRotating()) {
        out[0] = m_facingDir[0];
        out[1] = m_facingDir[1];
        return;
    }
    // A time past the end of the turn is held at the end, or the angle would run on beyond the
    // target.
    const float a = AngleAt(AgentTimeBefore(m_timeStopRotation, t) ? m_timeStopRotation : t);
    out[0] = std::cos(a);
    out[1] = std::sin(a);
}

// Makes the present the new start of the motion without changing its course. A second call at the
// same time changes nothing, so callers may nest it.
void Agent::Snapshot() {
    const uint32_t now = Now();
    if (IsMoving() && AgentPointIsValid(m_point))
        m_point = Position(now);
    if (IsRotating()) {
        m_angle = AngleAt(now);
        m_facingDir[0] = std::cos(m_angle);
        m_facingDir[1] = std::sin(m_angle);
    }
    // This has to come last: the position and angle above are measured from the old start time.
    m_timeSegment = now;
}

bool Agent::OnPathData(const AgentPoint& p) const {
    return AgentMapContains(p);
}

void Agent::StartSegment(const AgentPoint& point, bool detour, bool applyFacing) {
    ASSERT_TEXT(AgentPointIsValid(point), "point.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    Snapshot();
    if (OnPathData(m_point))
        m_lastMapPoint = m_point;
    // A new segment cancels a running turn unless the agent may turn while it moves. Snapshot has
    // already stored the angle reached.
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = 0;
        m_rotationTarget = 0;
        m_timeStopRotation = 0;
    }
    if (detour) {
        m_flags |= INTERNAL_FLAG_DETOUR;
    } else {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        m_detourCount = 0;
    }
    const float dx = point.x - m_point.x, dy = point.y - m_point.y;
    // Within one unit the agent is put on the point at once and arrives 1 ms later, so the arrival
    // still goes through Fire. Returning here also avoids dividing by a distance that may be 0.
    if (dx * dx + dy * dy <= 1) {
        m_point = point;
        m_velocity[0] = m_velocity[1] = 0;
        m_timeStopMovement = AgentNonZero(m_timeSegment + 1);
        return;
    }
    const float speed = m_maxSpeed * m_moveSpeed;
    if (!(speed > 0)) {
        // No finite arrival time: the agent stays where it is.
        LogMsg(2, "Agent %u cannot move at max speed %g", m_agent, double(m_maxSpeed));
        if (m_world == WORLD_CLIENT)
            AgentNotifyRaise(AGENT_NOTIFY_MOVE_BLOCKED, m_agent, 0, m_moveParam);
        m_moveParam = 0;
        // This drops the target as well, so a later rise in maximum speed does not resume the
        // move.
        PlaceAndStop(m_point);
        return;
    }
    m_segmentPoint = point;
    const float distance = std::sqrt(dx * dx + dy * dy);
    // 500 units at speed 200 take 500 * 1000 / 200 = 2500 ms. The cap below keeps a very slow move
    // within range of the cast and of the signed time comparisons.
    const double ms = std::floor(double(distance) * 1000.0 / double(speed));
    m_timeStopMovement = AgentNonZero(m_timeSegment + uint32_t(std::fmin(ms, AGENT_MAX_DELAY)));
    m_velocity[0] = dx / distance * speed;
    m_velocity[1] = dy / distance * speed;
    // Fire passes false when it goes on from a detour leg, so the agent keeps its facing round the
    // corner.
    if (applyFacing) {
        const float direction[2] = {dx / distance, dy / distance};
        SetFacing(direction, m_facingMode);
    }
    AgentTrackMoved(this);
}

// Leaves a running turn and the radius event alone and does not touch the timer queue; callers
// reschedule afterwards.
void Agent::PlaceAndStop(const AgentPoint& point) {
    ASSERT_TEXT(AgentPointIsValid(point), "point.position != AGENT_INVALID_POSITION");
    Snapshot();
    m_velocity[0] = m_velocity[1] = 0;
    // This must precede the next line: Fire passes m_targetPoint itself by reference, and it is
    // about to be made invalid.
    m_point = point;
    m_segmentPoint = m_targetPoint = AGENT_INVALID_POSITION;
    m_targetAgent = 0;
    if (OnPathData(m_point))
        m_lastMapPoint = m_point;
    m_timeCellEvent = m_timeObstacleEvent = m_timeStopMovement = 0;
    AgentTrackMoved(this);
}

void Agent::Place(const AgentPoint& point) {
    if (IsMoving()) {
        PlaceAndStop(point);
    } else {
        // A standing agent has no velocity, so its point can be replaced without a Snapshot.
        m_point = point;
        if (OnPathData(m_point))
            m_lastMapPoint = m_point;
        AgentTrackMoved(this);
    }
    const uint32_t t = Now();
    RecomputeCells(t, m_point);
    m_timeObstacleEvent = 0;
    RadiusEvents(t, m_point, true, true);
    NeighbourPredictions(t, m_point, true, true);
    Reschedule(t);
}

int32_t Agent::MoveTo(const AgentPoint& point, uint32_t targetAgent, int32_t plane) {
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    // Position takes the plane from the start point, so the whole segment runs on this plane; -1
    // keeps the present one.
    if (plane != -1)
        m_point.plane = plane;
    // Equal points mean a direct move. StartSegment does not set the target, and leaves the
    // segment point alone too when the goal is within one unit.
    m_segmentPoint = m_targetPoint = point;
    m_targetAgent = targetAgent;
    StartSegment(point, false, true);
    const uint32_t t = m_timeSegment;
    RecomputeCells(t, m_point);
    ObstacleCheck(t, m_point);
    RadiusEvents(t, m_point, true, false);
    NeighbourPredictions(t, m_point, true, false);
    return Reschedule(t);
}

void Agent::Stop() {
    if (!IsInWorld())
        return;
    if (m_world == WORLD_CLIENT)
        AgentNotifyRaise(AGENT_NOTIFY_MOVE_BLOCKED, m_agent, 0, m_moveParam);
    m_moveParam = 0;
    // Brings m_point up to now, since PlaceAndStop puts the agent exactly where it is told.
    Snapshot();
    PlaceAndStop(m_point);
    ASSERT_TEXT(m_timeSegment == Now(), "time == context->world[m_world].timerQueue.GetTime()");
    NeighbourPredictions(m_timeSegment, m_point, true, false);
    Reschedule(m_timeSegment);
}

// The running segment keeps its velocity and arrival time; the new values are read when
// StartSegment next works out a leg.
void Agent::SetSpeed(float moveSpeed, uint32_t facing) {
    ASSERT_TEXT(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_TEXT(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    ASSERT_TEXT(!(facing & ~AGENT_FACING_MASK), "!(facing & ~AGENT_FACING_MASK)");
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    m_moveSpeed = moveSpeed;
    m_facingMode = facing;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void Agent::SetMaxSpeed(float maxSpeed) {
    ASSERT_TEXT(maxSpeed >= 0, "maxSpeed >= 0");
    Snapshot();
    m_maxSpeed = maxSpeed;
    // Unlike SetSpeed this takes effect at once, by a fresh direct move from the present position
    // to the old target. A maximum of 0 ends the move in StartSegment.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        MoveTo(m_targetPoint, m_targetAgent, -1);
}

void Agent::SetFlags(uint32_t flags) {
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    // The caller can change the server flags alone; the internal state bits are carried over.
    const uint32_t updated = (flags & AGENT_SERVER_FLAGS) | (m_flags & INTERNAL_FLAGS);
    const bool visibilityChanged = ((updated ^ m_flags) & AGENT_FLAG_INVISIBLE) != 0;
    // The grid keeps no moving agent that others cannot see, so a moving one stops first.
    if (visibilityChanged && IsMoving())
        Stop();
    // Set between Stop and Place, so that Place works out the cells under the new visibility.
    m_flags = updated;
    if (visibilityChanged)
        Place(m_point);
}

// Derives the facing from a movement direction v of length 1. For v = (1, 0), mode 2 gives (2,
// -1), about -27 degrees, and mode 3 the mirror image; 5 and 6 give -135 and 135, 7 and 8 give -90
// and 90. Other modes, 0 among them, leave the facing as it is.
void Agent::SetFacing(const float v[2], uint32_t mode) {
    float facing[2];
    bool normalise = false;
    switch (mode) {
        case 1:
            facing[0] = v[0], facing[1] = v[1];
            break;
        case 2:
            facing[0] = 2 * v[0] + v[1], facing[1] = 2 * v[1] - v[0], normalise = true;
            break;
        case 3:
            facing[0] = 2 * v[0] - v[1], facing[1] = 2 * v[1] + v[0], normalise = true;
            break;
        case 4:
            facing[0] = -v[0], facing[1] = -v[1];
            break;
        case 5:
            facing[0] = -v[0] + v[1], facing[1] = -v[1] - v[0], normalise = true;
            break;
        case 6:
            facing[0] = -v[0] - v[1], facing[1] = -v[1] + v[0], normalise = true;
            break;
        case 7:
            facing[0] = v[1], facing[1] = -v[0];
            break;
        case 8:
            facing[0] = -v[1], facing[1] = v[0];
            break;
        default:
            return;
    }
    // The mixed vectors are longer than 1: (2, -1) has squared length 5 and is scaled by about
    // 0.447.
    if (normalise) {
        float scale = facing[0] * facing[0] + facing[1] * facing[1];
        MathFastRecipSqrt(&scale);
        facing[0] *= scale;
        facing[1] *= scale;
    }
    // Marks the cached angle as out of date; AngleAt or RotateTo derives it from the new direction
    // when needed.
    m_angle = AGENT_INF;
    m_facingDir[0] = facing[0];
    m_facingDir[1] = facing[1];
}

void Agent::RotateTo(float angle, float rate) {
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    // The turn so far runs at the old rate; the new one starts now.
    Snapshot();
    m_rotationTarget = angle;
    m_rotationRate = rate;
    // An infinite target is a turn without an end angle. It still gets a stop time, about six days
    // ahead, and Fire then keeps the angle reached.
    if (std::isinf(angle)) {
        m_timeStopRotation = AgentNonZero(m_timeSegment + AGENT_MAX_DELAY);
    } else {
        if (std::isinf(m_angle))
            m_angle = std::atan2(m_facingDir[1], m_facingDir[0]);
        const float d = AgentWrapPi(angle - m_angle);
        // Turning 1.5 radians at 3 radians a second takes 1.5 * 1000 / 3 = 500 ms.
        m_timeStopRotation =
            AgentNonZero(m_timeSegment + uint32_t(std::floor(std::fabs(d) * 1000 / rate)));
    }
    Reschedule(m_timeSegment);
}

void Agent::EndRotation() {
    if (m_world == WORLD_CLIENT)
        AgentNotifyRaise(AGENT_NOTIFY_ROTATE_STOPPED, m_agent, 0, m_rotateParam);
    m_rotateParam = 0;
    // Stores the angle reached while the rate is still set; clearing the rate first would lose the
    // turn so far.
    Snapshot();
    m_rotationRate = 0;
    m_rotationTarget = 0;
    m_timeStopRotation = 0;
}

void Agent::StopRotation() {
    // The timer is not moved: if it fires at the old end of the turn, Fire finds no turn due and
    // reschedules.
    if (IsInWorld())
        EndRotation();
}

void Agent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    if (m_world == WORLD_CLIENT)
        AgentNotifyRaise(AGENT_NOTIFY_TEAM_CHANGED, m_agent, 0, token);
}

void Agent::RemoveFromWorld() {
    if (IsDestroying())
        return;
    if (AgentPointIsValid(m_point))
        m_point = Position(Now());
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    if (AgentPointIsValid(m_point))
        Place(m_point);
    if (m_world == WORLD_SYNC)
        AgentNotifyRaise(AGENT_NOTIFY_REMOVED, m_agent, 0, 0);
    // Set after the notice is raised. It makes a second call return at once.
    m_flags |= INTERNAL_FLAG_DESTROYING;
    // Place may have queued the agent again, so the timer is taken out last.
    AgentTimerQueue::Remove(this);
}

// Returns the milliseconds until the agent fires, or -1 when it has no event and leaves the queue.
// The differences are unsigned, so no pending time may lie before t.
int32_t Agent::Reschedule(uint32_t t) {
    uint32_t delay = UINT32_MAX;
    if (m_timeStopMovement)
        delay = std::min(m_timeStopMovement - t, AGENT_MAX_DELAY);
    if (m_timeStopRotation)
        delay = std::min(delay, m_timeStopRotation - t);
    // The coarse events are batched onto times ending in 63.
    for (uint32_t event : {m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent}) {
        if (event)
            delay = std::min(delay, (event | 0x3f) - t);
    }
    if (delay == UINT32_MAX) {
        AgentTimerQueue::Remove(this);
        return -1;
    }
    // Schedule asserts that the timer is not queued.
    AgentTimerQueue::Remove(this);
    return int32_t(AgentCtx().world[m_world].timerQueue.Schedule(this, t + delay));
}

void Agent::Fire() {
    ASSERT_TEXT(IsLinked(), "IsLinked()");
    const uint32_t t = GetTargetMs();
    // A set speed waits for the next move; a segment that ends meanwhile keeps the old one.
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    AgentPoint p = Position(t);
    // What is due is noted before anything is handled, because PlaceAndStop clears these times.
    // The rounding to 63 matches Reschedule: a cell event at 1000 is not due when the agent fires
    // at 1005 for another reason.
    const bool stopDue = m_timeStopMovement && t == m_timeStopMovement;
    const bool cellDue = m_timeCellEvent && !AgentTimeBefore(t, m_timeCellEvent | 0x3f);
    const bool obstacleDue = m_timeObstacleEvent && !AgentTimeBefore(t, m_timeObstacleEvent | 0x3f);
    const bool radiusDue = m_timeRadiusEvent && !AgentTimeBefore(t, m_timeRadiusEvent | 0x3f);
    if (stopDue) {
        if (m_flags & INTERNAL_FLAG_DETOUR) {
            // Arrival at the corner of a detour: the second leg starts exactly at the segment
            // point and clears the detour flag, so its end counts as the real arrival.
            StartSegment(m_targetPoint, false, false);
        } else {
            PlaceAndStop(m_targetPoint);
            if (m_world == WORLD_CLIENT)
                AgentNotifyRaise(AGENT_NOTIFY_MOVE_ARRIVED, m_agent, 0, m_moveParam);
            m_moveParam = 0;
        }
        p = m_point;
    }
    if (m_timeStopRotation && t == m_timeStopRotation) {
        // Read before the stop time is cleared, while the turn still counts. A finite target is
        // taken as it is, which removes the rounding of the turn's duration.
        const float angle = std::isinf(m_rotationTarget) ? AngleAt(t) : m_rotationTarget;
        m_timeStopRotation = 0;
        Snapshot();
        m_angle = angle;
        m_facingDir[0] = std::cos(angle);
        m_facingDir[1] = std::sin(angle);
        m_rotationRate = 0;
        m_rotationTarget = 0;
        if (m_world == WORLD_CLIENT)
            AgentNotifyRaise(AGENT_NOTIFY_ROTATE_ARRIVED, m_agent, 0, m_rotateParam);
        m_rotateParam = 0;
    }
    // Each step can set off the later ones: new cells call for an obstacle check, and an obstacle
    // that acted calls for new radius events and predictions. A turn that merely ends needs none
    // of them.
    const bool cellsChanged = (cellDue || stopDue) && RecomputeCells(t, p);
    const bool obstacleActed = (obstacleDue || stopDue || cellsChanged) && ObstacleCheck(t, p);
    // The obstacle step may have stopped or turned the agent at p.
    if (obstacleActed)
        p = Position(t);
    bool radiusActed = false;
    if (radiusDue || stopDue || cellsChanged || obstacleActed)
        radiusActed = RadiusEvents(t, p, radiusDue || stopDue || obstacleActed, false);
    if (radiusActed)
        p = Position(t);
    if (stopDue || cellsChanged || obstacleActed || radiusActed)
        NeighbourPredictions(t, p, stopDue || obstacleActed || radiusActed, false);
    // The queue fires a timer while it is still queued, so without this the agent would fire again
    // at the same instant.
    Reschedule(t);
}
