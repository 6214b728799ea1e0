// The tracker: a history of each agent's movement changes, the per-step pass that steers every
// uncontrolled client copy along its server copy's history, the check of the server's movement
// against the player's own path, and the rate control of the client clock.
//
// Transitions of an agent's tracking state:
// 1. uncontrolled -> controlled: AgentTrackTakeControl (AgentMoveTo, AgentSetFacing).
// 2. controlled -> uncontrolled: AgentTrackEndControl (AgentReleaseControl, teleport), a failed
//    own-path check (AgentTrackMoved), AgentTrackResyncAll.
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentInt.h"

// Keeps a linked movement history per agent id, newest node first, and uses it to hold the client
// copies to the server. AgentTrackMoved feeds it with server changes while an agent is
// uncontrolled and with client changes while it is controlled, when server changes are instead
// checked against that history. AgentTrackStep searches the history of uncontrolled agents and
// places or redirects their client copies. The nodes live in blocks shared by all agents, so
// recycling a block has to cut links across every state. AgentTrackRate scales frame time for the
// client clock from the lag and the time difference.
constexpr uint32_t RATE_DENOM = 32;
// Serves twice: as the window around now, in ms either way, in which a history point may match,
// and as the clock difference above which the client clock is sped up.
constexpr uint32_t TOLERANCE_TIME = 250;
constexpr float FOLLOW_DISTANCE = 25;
// The three ages below depend on their order: a repeated movement gets a new node after 2500 ms,
// AgentTrackStep refreshes a history at 3333 ms, and a block may be recycled once its last node is
// over 5000 ms old. Refreshing later than recycling would let a live history lose its head.
constexpr uint32_t STALE_HISTORY_MS = 3333;
constexpr uint32_t SAME_MOVEMENT_MS = 2500;
constexpr uint32_t BLOCK_REUSE_MS = 5000;
constexpr uint32_t LAG_SLOW_MS = 1250;
constexpr uint32_t LAG_STOP_MS = 3250;
constexpr float OWN_PATH_TOLERANCE = 100;
constexpr float FALLBACK_REACH = 300;

enum : uint32_t { AGENT_MSG_C2S_LAGGING = 10, AGENT_MSG_C2S_CAUGHT_UP = 11 };

// Null for an id beyond the table. The pointer goes into a vector that AgentTrackCreated may
// resize, so it must not be held across a creation.
static AgentTrackState* AgentTrackStateOf(uint32_t agent) {
    std::vector<AgentTrackState>& states = AgentCtx().tracker.states;
    return agent < states.size() ? &states[agent] : nullptr;
}

void AgentTrackCreated(uint32_t agent) {
    AgentTracker& tracker = AgentCtx().tracker;
    if (tracker.states.size() <= agent)
        tracker.states.resize(agent + 1, AgentTrackState{0, nullptr, AGENT_INVALID_POSITION, 0});
    ++tracker.m_agentCount;
    // A reused id must not inherit the last-controlled mark, which would make AgentTrackResyncAll
    // skip the new agent's rotation.
    if (agent == tracker.lastControlled)
        tracker.lastControlled = 0;
}

void AgentTrackDestroyed(uint32_t agent) {
    AgentTracker& tracker = AgentCtx().tracker;
    // The agent's nodes stay in their blocks, unreferenced by its state, until those blocks are
    // recycled.
    if (AgentTrackState* state = AgentTrackStateOf(agent))
        *state = AgentTrackState{0, nullptr, AGENT_INVALID_POSITION, 0};
    ASSERT_TEXT(tracker.m_agentCount, "m_agentCount");
    // The blocks are shared, so they can be freed only with the last agent; blocks and states go
    // together, which leaves no state pointing at a freed node.
    if (--tracker.m_agentCount)
        return;
    tracker.rateRemainder = 0;
    tracker.lastControlled = 0;
    tracker.previousLag = 0;
    tracker.blocks.clear();
    tracker.states.clear();
    tracker.states.shrink_to_fit();
}

void AgentTrackTakeControl(uint32_t agent) {
    AgentTrackState* state = AgentTrackStateOf(agent);
    if (!state || state->clientControlled)
        return;
    AgentCtx().tracker.lastControlled = agent;
    state->clientControlled = 1;
    // The history changes its source here, from the server copy's movement to the client's own, so
    // the old nodes must not be mixed with the new.
    state->history = nullptr;
}

void AgentTrackEndControl(uint32_t agent) {
    AgentTrackState* state = AgentTrackStateOf(agent);
    if (!state || !state->clientControlled)
        return;
    // lastControlled is left as it is, since AgentTrackResyncAll still needs it after control has
    // ended.
    state->clientControlled = 0;
    state->history = nullptr;
}

// ---- History ----
static AgentHistoryNode* AgentHistoryAlloc(uint32_t now) {
    AgentTracker& tracker = AgentCtx().tracker;
    std::list<AgentHistoryBlock>& blocks = tracker.blocks;
    // New and recycled blocks both go to the front, so the front is the one being filled and the
    // back is the oldest. A block gets a node as soon as it reaches the front, which keeps alloc -
    // 1 below in range.
    if (blocks.empty() || blocks.front().alloc >= AGENT_HISTORY_BLOCK_NODES) {
        const AgentHistoryBlock* oldest = blocks.empty() ? nullptr : &blocks.back();
        // The last node is the newest of its block, so if it is over 5000 ms old, all the others
        // are too. The unsigned difference stays right when the clock wraps.
        if (!oldest || now - oldest->history[oldest->alloc - 1].time <= BLOCK_REUSE_MS) {
            blocks.emplace_front();
        } else {
            // Nothing still read points into the oldest block once its links are cut.
            const AgentHistoryNode* begin = oldest->history;
            const AgentHistoryNode* end = begin + AGENT_HISTORY_BLOCK_NODES;
            auto inside = [&](const AgentHistoryNode* node) { return node >= begin && node < end; };
            for (AgentHistoryBlock& block : blocks) {
                for (uint32_t i = 0; i < block.alloc; ++i) {
                    if (inside(block.history[i].next))
                        block.history[i].next = nullptr;
                }
            }
            for (AgentTrackState& state : tracker.states) {
                if (inside(state.history))
                    state.history = nullptr;
            }
            blocks.splice(blocks.begin(), blocks, std::prev(blocks.end()));
            blocks.front().alloc = 0;
        }
    }
    // Must follow the link cutting above: from here on the slots of a recycled block are
    // overwritten.
    AgentHistoryNode* node = &blocks.front().history[blocks.front().alloc++];
    *node = {};
    node->time = now;
    return node;
}

static bool AgentSamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

static void AgentRecord(AgentTrackState* state, const Agent* agent) {
    const uint32_t now = agent->Now();
    if (!AgentPointIsValid(agent->m_point))
        return;
    // The state's point and time close the newest segment: the segment's end and stop time for a
    // moving agent, the present place and time for a standing one. The search reads them as the
    // successor of the newest node.
    const bool moving = agent->IsMoving();
    const AgentPoint recorded = moving ? agent->m_segmentPoint : agent->m_point;
    const uint32_t recordedTime = moving ? agent->m_timeStopMovement : now;
    const AgentHistoryNode* newest = state->history;
    // A repeat of the same movement within 2500 ms adds no node. A standing agent only has its end
    // time moved on to now; a moving one already has its stop time stored.
    if (newest && now - newest->time <= SAME_MOVEMENT_MS &&
        AgentSamePoint(state->point, recorded) && agent->m_velocity[0] == newest->velocity[0] &&
        agent->m_velocity[1] == newest->velocity[1] && agent->m_maxSpeed == newest->maxSpeed &&
        agent->m_moveSpeed == newest->moveSpeed && agent->m_facingMode == newest->facingMode) {
        if (!moving) {
            state->point = recorded;
            state->time = now;
        }
        return;
    }
    state->point = recorded;
    state->time = recordedTime;
    // Allocation comes before state->history is read for the link, because recycling a block may
    // have just set that head to null.
    AgentHistoryNode* node = AgentHistoryAlloc(now);
    node->next = state->history;
    // The node holds where the agent is at its time: a moving agent's m_point is where its
    // segment began, which a stale history's record, long after, must not send it back to.
    node->point = moving ? agent->Position(now) : agent->m_point;
    node->velocity[0] = agent->m_velocity[0];
    node->velocity[1] = agent->m_velocity[1];
    node->maxSpeed = agent->m_maxSpeed;
    node->moveSpeed = agent->m_moveSpeed;
    node->facingMode = agent->m_facingMode;
    state->history = node;
}

// The agent's place at time t on the segment that starts at node. At the segment's end it returns
// the stored point exactly; otherwise it extrapolates by velocity per second: from x 100 at 200 a
// second, 500 ms later gives x 200. A nextTime of 0 counts as no known end.
static AgentPoint AgentSegmentPointAt(const AgentHistoryNode* node, const AgentPoint& newer,
                                      uint32_t nextTime, uint32_t t) {
    if (nextTime && t == nextTime)
        return newer;
    const float dt = float(int32_t(t - node->time)) * 0.001f;
    return AgentClampToWorld({node->point.x + node->velocity[0] * dt,
                              node->point.y + node->velocity[1] * dt, node->point.plane, 0});
}

static float AgentDistSq(const AgentPoint& a, const AgentPoint& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// What a search found: the node followed, where the client copy should be, and where it should
// head. An invalid target means there is no movement to follow; node is null when the whole
// history has ended.
struct CHistoryHit {
    AgentHistoryNode* node;
    AgentPoint point;
    AgentPoint target;
};

// Finds the history point that best fits a client copy at p with velocity v: the nearest one
// within 25 units and 250 ms of now, else the place the history gives for now. Needs a non-null
// state->history, which AgentTrackStep checks.
static CHistoryHit AgentHistorySearch(AgentTrackState* state, uint32_t now, const AgentPoint& p,
                                      const float v[2]) {
    CHistoryHit hit = {nullptr, AGENT_INVALID_POSITION, AGENT_INVALID_POSITION};
    // The last movement ended more than 250 ms ago, so the agent belongs at its end point with
    // nothing to head for.
    if (int32_t(now - state->time) > int32_t(TOLERANCE_TIME)) {
        hit.point = AgentPointIsValid(state->point) ? state->point : state->history->point;
        return hit;
    }
    AgentPoint newer = state->point;
    uint32_t nextTime = state->time;
    AgentHistoryNode* node = state->history;
    // Skips movements that begin more than 250 ms ahead of the client clock. If even the oldest
    // node does, its start point is the answer.
    while (int32_t(node->time - now) > int32_t(TOLERANCE_TIME)) {
        newer = node->point;
        nextTime = node->time;
        if (!node->next) {
            hit.node = node;
            hit.point = node->point;
            return hit;
        }
        node = node->next;
    }
    float best = FOLLOW_DISTANCE * FOLLOW_DISTANCE;
    for (; node; node = node->next) {
        const bool nodeMoves = node->velocity[0] != 0 || node->velocity[1] != 0;
        // Now, clamped to the segment's time span. With now at 1000, a segment from 700 to 900
        // gives 900 and one from 1100 to 1500 gives 1100.
        uint32_t compare = now;
        if (AgentTimeBefore(now, node->time))
            compare = node->time;
        else if (nextTime && AgentTimeBefore(nextTime, now))
            compare = nextTime;
        // The fallback while nothing near has been found. The first node is taken in any case; an
        // older one replaces it only if its segment is not already over by now.
        if (best == FOLLOW_DISTANCE * FOLLOW_DISTANCE &&
            (!hit.node || !AgentTimeBefore(compare, now))) {
            hit.node = node;
            hit.point = AgentPointIsValid(newer)
                            ? AgentSegmentPointAt(node, newer, nextTime, compare)
                            : node->point;
            hit.target = nodeMoves ? newer : AGENT_INVALID_POSITION;
        }
        if (!nodeMoves) {
            const float d2 = AgentDistSq(p, node->point);
            if (d2 <= best) {
                best = d2;
                hit = {node, node->point, AGENT_INVALID_POSITION};
            }
        } else if (nextTime && AgentPointIsValid(newer)) {
            const float sx = newer.x - node->point.x, sy = newer.y - node->point.y;
            const float length2 = sx * sx + sy * sy;
            float u = 0;
            // Below one unit of length the projection would divide by almost nothing, so u stays
            // 0, the segment's start.
            if (length2 >= 1) {
                u = ((p.x - node->point.x) * sx + (p.y - node->point.y) * sy) / length2;
                u = std::fmin(std::fmax(u, 0.0f), 1.0f);
            }
            // Turns the projection into a time, then holds it to the window. For a segment from
            // 1000 to 2000, u 0.3 gives 1300; with now at 1600 the lower bound raises that to
            // 1350, and the distance is measured to the place at 1350.
            int32_t offset =
                int32_t(std::lround(double(u) * double(int32_t(nextTime - node->time))));
            uint32_t at = node->time + uint32_t(offset);
            if (int32_t(at - (now - TOLERANCE_TIME)) < 0)
                at = now - TOLERANCE_TIME;
            if (int32_t(at - (now + TOLERANCE_TIME)) > 0)
                at = now + TOLERANCE_TIME;
            // After the clamp the time may lie outside the segment, which then has no point in the
            // window and cannot match.
            if (!AgentTimeBefore(at, node->time) && !AgentTimeBefore(nextTime, at)) {
                const AgentPoint x = AgentSegmentPointAt(node, newer, nextTime, at);
                const float d2 = AgentDistSq(p, x);
                if (d2 <= best) {
                    best = d2;
                    hit = {node, x, newer};
                }
            }
        }
        // A standing client takes the first near match. For the others the walk ends at a node
        // that began more than 250 ms ago, because older segments end before the window opens.
        const bool still = v[0] == 0 && v[1] == 0;
        if ((still && best < FOLLOW_DISTANCE * FOLLOW_DISTANCE) ||
            int32_t(now - node->time) > int32_t(TOLERANCE_TIME))
            break;
        newer = node->point;
        nextTime = node->time;
    }
    ASSERT_TEXT(hit.node, "returnedSegment");
    // Drops everything older than the match, so later searches cannot lead the client copy back to
    // movements it has passed.
    hit.node->next = nullptr;
    return hit;
}

// ---- Own path ----
static bool AgentNearSegment(const AgentPoint& x, const AgentPoint& a, const AgentPoint& b) {
    const float limit2 = OWN_PATH_TOLERANCE * OWN_PATH_TOLERANCE;
    // A segment of no length would divide by zero below, so only the distance to its point counts.
    if (a.x == b.x && a.y == b.y)
        return AgentDistSq(x, a) < limit2;
    const float sx = b.x - a.x, sy = b.y - a.y;
    float u = ((x.x - a.x) * sx + (x.y - a.y) * sy) / (sx * sx + sy * sy);
    u = std::fmin(std::fmax(u, 0.0f), 1.0f);
    const AgentPoint nearest = {a.x + u * sx, a.y + u * sy, a.plane, 0};
    if (AgentDistSq(x, nearest) >= limit2)
        return false;
    // The nearest point carries the plane of a; close to the far end, b itself is used so that its
    // own plane applies. The map's path distance must then be within 100 as well, not just the
    // straight line.
    const AgentPoint along = u >= 0.99f ? b : nearest;
    return AgentMapPathDistance(x, along, OWN_PATH_TOLERANCE, 0) <= OWN_PATH_TOLERANCE;
}

static bool AgentOwnPathConsistent(AgentTrackState* state, Agent* server) {
    ASSERT_TEXT(state->clientControlled, "state->clientControlled");
    ASSERT_TEXT(server->GetWorld() == WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    if ((server->IsMoving() && server->m_facingMode == 9) || !AgentPointIsValid(server->m_point))
        return true;
    AgentPoint newer = state->point;
    AgentHistoryNode* oldestMatch = nullptr;
    // Walks the whole chain to find the oldest segment near the server's point. Segments before it
    // are cut, so the next check starts from where the server has got to.
    for (AgentHistoryNode* node = state->history; node; node = node->next) {
        if (AgentPointIsValid(newer) && AgentNearSegment(server->m_point, node->point, newer))
            oldestMatch = node;
        newer = node->point;
    }
    if (oldestMatch) {
        oldestMatch->next = nullptr;
        return true;
    }
    // No segment matched. The server is still accepted if the client copy is within a path
    // distance of 300 and the way to the first point of the path between them is free.
    Agent* client = AgentFind(WORLD_CLIENT, server->Id());
    if (!client || !AgentPointIsValid(client->m_point))
        return false;
    const AgentPoint serverAt = server->Position(server->Now());
    const AgentPoint clientAt = client->Position(client->Now());
    if (AgentMapPathDistance(serverAt, clientAt, FALLBACK_REACH, 1) > FALLBACK_REACH)
        return false;
    AgentPoint first;
    if (!AgentMapHasPath(serverAt, clientAt, &first))
        return false;
    return server->FreePath(serverAt, first);
}

void AgentTrackMoved(Agent* agent) {
    AgentTrackState* state = AgentTrackStateOf(agent->Id());
    if (!state)
        return;
    const uint32_t world = agent->GetWorld();
    if (!state->clientControlled) {
        if (world == WORLD_SYNC)
            AgentRecord(state, agent);
        return;
    }
    if (world == WORLD_CLIENT) {
        AgentRecord(state, agent);
        return;
    }
    if (AgentOwnPathConsistent(state, agent))
        return;
    // Control ends first, which clears the client's own history, so the server's movement starts a
    // fresh one. AgentTrackResyncAll would otherwise end control itself and drop that new record.
    AgentTrackEndControl(agent->Id());
    AgentRecord(state, agent);
    AgentTrackResyncAll(true);
}

// ---- Resync ----
void AgentTrackResync(Agent* client, bool withRotation) {
    Agent* server = AgentGet(WORLD_SYNC, client->Id());
    const uint32_t a = client->Now(), s = server->Now();
    if (client->IsMoving())
        client->Stop();
    // The server copy is read at the client's time, not its own, so the client copy lands where
    // the server's movement has it at the client clock.
    const AgentPoint point = server->Position(a);
    ASSERT_TEXT(AgentPointIsValid(point), "syncPoint.position != AGENT_INVALID_POSITION");
    client->Place(point);
    // True when the client clock is between the server copy's clock and the end of its movement,
    // so the movement is still worth continuing.
    const bool serverCurrent =
        !AgentTimeBefore(a, s) && !AgentTimeBefore(server->m_timeStopMovement, a);
    if (server->IsMoving() && serverCurrent && client->IsInWorld()) {
        client->m_facingMode = server->m_facingMode;
        client->m_moveSpeed = server->m_moveSpeed;
        client->m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
        client->MoveTo(server->m_targetPoint, server->m_targetAgent, -1);
    }
    if (!withRotation)
        return;
    if (client->IsMoving() && client->IsInWorld())
        client->EndRotation();
    // If the server's turn ended before the client's time, the angle is taken at the turn's end
    // rather than after it.
    const bool rotationOver =
        server->IsRotating() && AgentTimeBefore(server->m_timeStopRotation, a);
    client->m_angle = server->AngleAt(rotationOver ? server->m_timeStopRotation : a);
    client->m_facingDir[0] = std::cos(client->m_angle);
    client->m_facingDir[1] = std::sin(client->m_angle);
    if (server->IsRotating() && serverCurrent && client->IsInWorld())
        client->RotateTo(server->m_rotationTarget, server->m_rotationRate);
}

void AgentTrackResyncAll(bool skipLastControlledRotation) {
    AgentContext& context = AgentCtx();
    std::vector<Agent*>& clients = context.world[WORLD_CLIENT].agents;
    for (size_t i = 0; i < clients.size(); ++i) {
        Agent* client = clients[i];
        if (!client || client->IsDestroying() || !AgentFind(WORLD_SYNC, uint32_t(i)))
            continue;
        AgentTrackEndControl(uint32_t(i));
        // The index in the agent list is the agent's id. With the flag set, the last agent the
        // player controlled keeps its own facing.
        const bool rotation =
            !skipLastControlledRotation || uint32_t(i) != context.tracker.lastControlled;
        AgentTrackResync(client, rotation);
    }
}

// ---- Frame step ----
uint32_t AgentTrackRate(uint32_t elapsedMs) {
    AgentContext& context = AgentCtx();
    AgentTracker& tracker = context.tracker;
    // The lag saturates: hours without a time message keep the client world stopped.
    context.lag = context.lag + elapsedMs < context.lag ? UINT32_MAX : context.lag + elapsedMs;
    const uint32_t lag = context.lag;
    uint32_t rate;
    if (lag >= LAG_STOP_MS) {
        rate = 0;
    } else if (lag >= LAG_SLOW_MS) {
        // Falls from 32 to 1 as the lag nears 3250: 1250 ms gives 32, 2250 gives 32 - 32000 / 2000
        // = 16, and 3249 gives 32 - 31 = 1.
        rate = RATE_DENOM - (RATE_DENOM * lag - 40000) / 2000;
        ASSERT_TEXT(rate <= RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
    } else if (context.timeDifference > int32_t(TOLERANCE_TIME)) {
        rate = RATE_DENOM + 1;
    } else if (context.timeDifference < -50) {
        rate = RATE_DENOM - 1;
    } else {
        rate = RATE_DENOM;
    }
    // The part lost by dividing by 32 is carried to the next frame. At rate 33, frames of 10 ms
    // give 10, 10, 10 and then 11, with 8 left over.
    const uint64_t total = uint64_t(elapsedMs) * rate + tracker.rateRemainder;
    tracker.rateRemainder = uint32_t(total & (RATE_DENOM - 1));
    const uint32_t adjusted = uint32_t(std::min<uint64_t>(total >> 5, INT32_MAX));
    // Sent only when the lag crosses 1250 ms, by comparison with the previous frame's lag, not on
    // every slow frame.
    if (lag >= LAG_SLOW_MS && tracker.previousLag < LAG_SLOW_MS)
        AgentSendId(AGENT_MSG_C2S_LAGGING);
    else if (lag < LAG_SLOW_MS && tracker.previousLag >= LAG_SLOW_MS)
        AgentSendId(AGENT_MSG_C2S_CAUGHT_UP);
    tracker.previousLag = lag;
    return adjusted;
}

void AgentTrackStep() {
    AgentContext& context = AgentCtx();
    AgentTracker& tracker = context.tracker;
    const uint32_t now = context.world[WORLD_CLIENT].timerQueue.GetTime();
    for (size_t id = 0; id < tracker.states.size(); ++id) {
        AgentTrackState* state = &tracker.states[id];
        if (!state->history || state->clientControlled)
            continue;
        Agent* client = AgentFind(WORLD_CLIENT, uint32_t(id));
        if (!client || client->IsDestroying() || !client->IsInWorld())
            continue;
        const AgentPoint p = client->Position(now);
        const CHistoryHit hit = AgentHistorySearch(state, now, p, client->m_velocity);
        ASSERT_TEXT(AgentPointIsValid(hit.point),
                    "historyPoint.position != AGENT_INVALID_POSITION");
        const AgentPoint h = AgentClampToWorld(hit.point);
        const bool hasTarget = AgentPointIsValid(hit.target) && hit.node;
        // More than 25 away by path, the copy is put on the history point and sent on from there.
        // Closer, it is not moved, only redirected, and only if it is not already heading for that
        // target, so an unchanged course is not ordered again each frame.
        if (AgentMapPathDistance(h, p, FOLLOW_DISTANCE, 0) > FOLLOW_DISTANCE) {
            client->Place(h);
            if (hasTarget && (hit.target.x != h.x || hit.target.y != h.y)) {
                client->SetSpeed(hit.node->moveSpeed, hit.node->facingMode);
                client->MoveTo(hit.target, 0, -1);
            }
        } else if (hasTarget && (hit.target.x != p.x || hit.target.y != p.y) &&
                   (hit.target.x != client->m_targetPoint.x ||
                    hit.target.y != client->m_targetPoint.y)) {
            client->SetSpeed(hit.node->moveSpeed, hit.node->facingMode);
            client->MoveTo(hit.target, 0, -1);
        }
    }
    for (size_t id = 0; id < tracker.states.size(); ++id) {
        AgentTrackState* state = &tracker.states[id];
        // Covers controlled agents too, each from the copy that feeds its history. A new node
        // keeps the head young enough to outlast block recycling when an agent's movement does not
        // change for long.
        if (!state->history || int32_t(now - state->history->time) <= int32_t(STALE_HISTORY_MS))
            continue;
        Agent* source =
            AgentFind(state->clientControlled ? WORLD_CLIENT : WORLD_SYNC, uint32_t(id));
        ASSERT_TEXT(source, state->clientControlled ? "asyncPtr" : "syncPtr");
        AgentRecord(state, source);
    }
}
