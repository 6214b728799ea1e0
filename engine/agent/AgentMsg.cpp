// The handlers of the server's agent messages. The server copy applies each message at the
// server's time; the client copy follows through the tracker, except where a message names both
// copies. What the server sends is checked before it reaches an agent: a message that would
// break an invariant (an unknown or absent agent, a second create, a position outside the world,
// a speed, mode or rate out of range) is logged and dropped, never asserted.
#include "engine/agent/AgentMsg.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/agent/AgentInt.h"

// Turns native records into calls on the agents, one table row per message id. AgentMsgDispatch
// reads the id, picks the row in s_defs, runs its handler and then flushes the notifications that
// piled up; the same table answers questions about definition words and record sizes. A handler
// casts the record to its struct, and whatever it checks, it checks before it changes an agent, so
// a refused message leaves both copies as they were. The handlers share the context of AgentCtx:
// the two worlds with their clocks, and the tracker. The reverse direction is AgentSendId, which
// needs both a connection and the function kept in s_send.
struct CAgentMsgDef {
    const uint32_t* words;
    uint32_t count;
    // May be less than the size of the struct the handler casts to: a plain move has 24 bytes,
    // while AgentMsgMove has 28. Such a handler must look at the id before it reads the tail.
    uint32_t recordBytes;
    void (*handle)(const void* record);
};

// Null until AgentSetSendProc is called; AgentSendId drops its message while it is null.
static FAgentSend s_send;

// ---- Checks of server data ----
static bool AgentMsgCheck(bool ok, uint32_t id, uint32_t agent, const char* what) {
    // The result is passed through, so checks chain with && or ||. The chain stops at the first
    // failure, which means one refused message logs one reason, and later checks may rely on
    // earlier ones.
    if (!ok)
        LogMsg(2, "Agent message %u for agent %u refused: %s", id, agent, what);
    return ok;
}

// Both copies of an agent that is alive, or null (logged).
static bool AgentMsgCopies(uint32_t id, uint32_t agent, Agent** server, Agent** client) {
    *server = AgentFind(WORLD_SYNC, agent);
    *client = AgentFind(WORLD_CLIENT, agent);
    // Both pointers are written even on failure and may then be null, so callers use them only
    // after true. A copy being removed can still be found by id until AgentNotifyFlush deletes it,
    // which is why finding it is not enough and the destroying flag is tested too.
    return AgentMsgCheck(*server && *client && !(*server)->IsDestroying() &&
                             !(*client)->IsDestroying() && (*server)->IsInWorld() &&
                             (*client)->IsInWorld(),
                         id, agent, "no such agent");
}

static bool AgentMsgFinite(float value) {
    return std::isfinite(value);
}

static bool AgentMsgPointInWorld(const float point[2]) {
    // Finiteness comes first, so the bounds test never has to compare a NaN.
    return AgentMsgFinite(point[0]) && AgentMsgFinite(point[1]) &&
           AgentInsideWorld(point[0], point[1]);
}

// The client copy follows the server's facing and rotation unless the player drives it.
static bool AgentMsgClientFollows(uint32_t agent) {
    AgentContext& context = AgentCtx();
    // The states are indexed by agent id, and the vector may be shorter than the id; an id past
    // its end counts as not controlled.
    const bool controlled =
        agent < context.tracker.states.size() && context.tracker.states[agent].clientControlled;
    // The agent in lastControlled is left out as well, even when its clientControlled is already
    // zero.
    return !controlled && context.tracker.lastControlled != agent;
}

// ---- Handlers ----
static void AgentOnTimeAdvance(const void* record) {
    const auto* msg = static_cast<const AgentMsgTime*>(record);
    // Times are compared by signed difference, and a value with the top bit set is refused here.
    // The 0 stands in the log for the agent, as this message names none.
    if (!AgentMsgCheck(int32_t(msg->time) >= 0, msg->id, 0, "negative time"))
        return;
    AgentContext& context = AgentCtx();
    // The flush is handed to the queue so that owners hear of events during the advance, not only
    // after the whole of it.
    context.world[WORLD_SYNC].timerQueue.Advance(msg->time, AgentNotifyFlush);
    context.lag = 0;
    // Read after the server clock has advanced. Positive means the client is behind: server 20300
    // and client 20000 give 300; the other way round gives -300.
    int32_t difference = int32_t(context.world[WORLD_SYNC].timerQueue.GetTime() -
                                 context.world[WORLD_CLIENT].timerQueue.GetTime());
    // A client clock far ahead is brought round the wrap; one far behind jumps to the server's.
    if (difference < -10000) {
        context.world[WORLD_CLIENT].timerQueue.Advance(0x7fffffff, AgentNotifyFlush);
        difference = 0;
    } else if (difference > 1000) {
        context.world[WORLD_CLIENT].timerQueue.Advance(uint32_t(difference), AgentNotifyFlush);
        difference = 0;
    }
    // A difference from -10000 to 1000 is only recorded here; the client clock itself is not
    // touched.
    context.timeDifference = difference;
}

static void AgentOnTimeSet(const void* record) {
    const auto* msg = static_cast<const AgentMsgTime*>(record);
    AgentContext& context = AgentCtx();
    // An owner that acted inside the last delivery may have left notifications for the old
    // clock; they go out before it changes.
    AgentNotifyFlush();
    context.timeDifference = 0;
    context.lag = 0;
    // Both clocks take the same value, which agrees with the timeDifference of 0 set above.
    context.world[WORLD_CLIENT].timerQueue.SetTime(msg->time);
    context.world[WORLD_SYNC].timerQueue.SetTime(msg->time);
}

static AgentPoint AgentMsgClampedPoint(const float point[2], uint32_t plane) {
    // A standing agent's target and segment points arrive unchecked, because AgentMsgCreateValid
    // looks at them only when a movement stop time is given. Values that are not finite become the
    // invalid position instead of reaching the clamp.
    if (!AgentMsgFinite(point[0]) || !AgentMsgFinite(point[1]))
        return AGENT_INVALID_POSITION;
    return AgentClampToWorld({point[0], point[1], int32_t(plane), 0});
}

static bool AgentMsgCreateValid(const AgentMsgCreate* msg) {
    AgentContext& context = AgentCtx();
    const uint32_t id = msg->id, agent = msg->agent;
    const uint32_t serverTime = context.world[WORLD_SYNC].timerQueue.GetTime();
    // The order matters: the id range is settled before the lookups, and the definition index
    // before it is used on context.def. Id 0 and definition 0 are refused. The move speed and team
    // radius have no finiteness test of their own, since a NaN fails their range comparisons. Stop
    // times of 0 mean no movement or no rotation; others may equal the server's time but not
    // precede it, or the new agent would break the second invariant of AgentInt.h.
    return AgentMsgCheck(agent && agent <= AGENT_MAX_ID, id, agent, "id out of range") &&
           AgentMsgCheck(!AgentFind(WORLD_SYNC, agent) && !AgentFind(WORLD_CLIENT, agent), id,
                         agent, "agent exists") &&
           AgentMsgCheck(msg->agentDef && msg->agentDef < AGENT_MAX_DEF_COUNT &&
                             context.def[msg->agentDef].classFactoryFunc,
                         id, agent, "definition without a factory") &&
           AgentMsgCheck(AgentMsgPointInWorld(msg->position), id, agent, "outside the world") &&
           AgentMsgCheck(AgentMsgFinite(msg->facing[0]) && AgentMsgFinite(msg->facing[1]), id,
                         agent, "bad facing") &&
           AgentMsgCheck(msg->facingMode <= AGENT_FACING_MASK, id, agent, "facing mode") &&
           AgentMsgCheck(AgentMsgFinite(msg->maxSpeed) && msg->maxSpeed >= 0, id, agent,
                         "max speed") &&
           AgentMsgCheck(
               msg->moveSpeed >= AGENT_MIN_MOVE_SPEED && msg->moveSpeed <= AGENT_MAX_MOVE_SPEED, id,
               agent, "move speed") &&
           AgentMsgCheck(AgentMsgFinite(msg->boundingRadius) && msg->boundingRadius >= 0 &&
                             msg->boundingRadius < 1e6f && msg->teamRadius >= 0 &&
                             msg->teamRadius <= msg->boundingRadius,
                         id, agent, "radius") &&
           AgentMsgCheck(
               !msg->timeStopMovement ||
                   (!AgentTimeBefore(msg->timeStopMovement, serverTime) &&
                    AgentMsgFinite(msg->velocity[0]) && AgentMsgFinite(msg->velocity[1]) &&
                    AgentMsgFinite(msg->targetPoint[0]) && AgentMsgFinite(msg->targetPoint[1]) &&
                    AgentMsgFinite(msg->segmentPoint[0]) && AgentMsgFinite(msg->segmentPoint[1])),
               id, agent, "movement") &&
           AgentMsgCheck(
               !msg->timeStopRotation || !AgentTimeBefore(msg->timeStopRotation, serverTime), id,
               agent, "rotation");
}

static void AgentOnCreateAgent(const void* record) {
    const auto* msg = static_cast<const AgentMsgCreate*>(record);
    if (!AgentMsgCreateValid(msg))
        return;
    AgentContext& context = AgentCtx();
    const uint32_t serverTime = context.world[WORLD_SYNC].timerQueue.GetTime();
    // One state serves both copies; only the two stop times are rewritten for each world in the
    // loop below.
    AgentCreateState state = {};
    state.point = {msg->position[0], msg->position[1], int32_t(msg->plane), 0};
    state.targetPoint = AgentMsgClampedPoint(msg->targetPoint, msg->targetPlane);
    state.segmentPoint = AgentMsgClampedPoint(msg->segmentPoint, msg->segmentPlane);
    state.facing[0] = msg->facing[0];
    state.facing[1] = msg->facing[1];
    state.facingMode = msg->facingMode;
    state.maxSpeed = msg->maxSpeed;
    state.moveSpeed = msg->moveSpeed;
    state.boundingRadius = msg->boundingRadius;
    state.teamToken = msg->teamToken;
    state.teamRadius = msg->teamRadius;
    state.timeSegment = msg->timeSegment;
    state.detourCount = msg->detourCount;
    state.velocity[0] = msg->velocity[0];
    state.velocity[1] = msg->velocity[1];
    state.targetAgent = msg->targetAgent;
    for (uint32_t w = 0; w < 2; ++w) {
        // Moves a stop time from the server's clock to that of world w, so both copies have the
        // same time left. With the server at 8000, the client at 5000 and a stop at 9000, the
        // shift is -3000 (as a wrapped unsigned value) and the client stops at 6000, 1000 away in
        // both worlds. For the server's own world the shift is 0.
        const uint32_t shift = context.world[w].timerQueue.GetTime() - serverTime;
        // Zero means not moving, so a shifted time that lands exactly on 0 becomes 1; without this
        // the client copy would count as standing still.
        state.timeStopMovement =
            msg->timeStopMovement ? AgentNonZero(msg->timeStopMovement + shift) : 0;
        state.timeStopRotation =
            msg->timeStopRotation ? AgentNonZero(msg->timeStopRotation + shift) : 0;
        // No pointer is kept here: the agent is reached through its world's array, and
        // AgentNotifyFlush deletes it after a removal.
        Agent* ptr =
            new Agent(w, msg->agent, 0, msg->agentDef, msg->serverValue, msg->flags, state);
        ASSERT_TEXT(ptr->IsInWorld(), "ptr->IsInWorld()");
    }
}

static void AgentOnRemove(const void* record) {
    const auto* msg = static_cast<const AgentMsgAgent*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    // Nothing is deleted here. The copies marked as destroying go when AgentNotifyFlush delivers
    // the removed notification, so an owner can still look the agent up in its callback.
    server->RemoveFromWorld();
    client->RemoveFromWorld();
}

static void AgentOnServerEvent(const void* record) {
    const auto* msg = static_cast<const AgentMsgValue*>(record);
    // Agent 0 addresses no single agent but clears them all. It has to be caught first, as
    // AgentNotifyRaise asserts a nonzero id.
    if (!msg->agent) {
        AgentClearAll(0);
        return;
    }
    Agent* server = AgentFind(WORLD_SYNC, msg->agent);
    // An event for an absent or departing agent is dropped without a log line, unlike in the other
    // handlers. A raised one is only queued and goes out with the flush in AgentMsgDispatch.
    if (server && !server->IsDestroying())
        AgentNotifyRaise(AGENT_NOTIFY_SERVER_EVENT, msg->agent, 0, msg->value);
}

static void AgentOnPositionCheck(const void* record) {
    const auto* msg = static_cast<const AgentMsgValue*>(record);
    Agent* server = AgentFind(WORLD_SYNC, msg->agent);
    if (!AgentMsgCheck(server != nullptr, msg->id, msg->agent, "no such agent"))
        return;
    // Takes the float's bit pattern, not its converted value; memcpy does this without breaking
    // the aliasing rules.
    auto bits = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    };
    // Uses the stored point and velocity, not a position computed for the current time. The
    // comparison is bit for bit, so the smallest rounding difference shows. For x 1.0 and y 2.0,
    // with plane and velocity 0, it is 0x3f800000 ^ 0x40000000 = 0x7f800000.
    const uint32_t checksum = bits(server->m_point.x) ^ bits(server->m_point.y) ^
                              uint32_t(server->m_point.plane) ^ bits(server->m_velocity[0]) ^
                              bits(server->m_velocity[1]);
    // A mismatch is only reported; no agent is moved. ignorePositionSync silences the report.
    if (checksum != msg->value && !AgentCtx().ignorePositionSync)
        LogMsg(2, "Agent %u position out of sync with server", msg->agent);
}

static void AgentOnServerValue(const void* record) {
    const auto* msg = static_cast<const AgentMsgValue*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    server->m_serverValue = client->m_serverValue = msg->value;
}

static void AgentOnFacingSet(const void* record) {
    const auto* msg = static_cast<const AgentMsgFacing*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(msg->facingMode <= AGENT_FACING_MASK, msg->id, msg->agent, "facing mode") ||
        !AgentMsgCheck(AgentMsgFinite(msg->vector[0]) && AgentMsgFinite(msg->vector[1]), msg->id,
                       msg->agent, "bad facing"))
        return;
    server->Snapshot();
    server->SetFacing(msg->vector, msg->facingMode);
    // The server copy has taken the facing in any case; a client copy under the player's control
    // keeps its own.
    if (AgentMsgClientFollows(msg->agent)) {
        client->Snapshot();
        client->SetFacing(msg->vector, msg->facingMode);
    }
}

static void AgentOnFlags(const void* record) {
    const auto* msg = static_cast<const AgentMsgValue*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    server->SetFlags(msg->value);
    client->SetFlags(msg->value);
}

// Zero is a valid maximum, while infinity and NaN are refused. Both copies are set, whoever
// controls the agent.
static void AgentOnMaxSpeed(const void* record) {
    const auto* msg = static_cast<const AgentMsgFloat*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(AgentMsgFinite(msg->value) && msg->value >= 0, msg->id, msg->agent,
                       "max speed"))
        return;
    server->SetMaxSpeed(msg->value);
    client->SetMaxSpeed(msg->value);
}

// Stops both copies directly, without asking AgentMsgClientFollows: a stop also reaches the copy
// the player drives.
static void AgentOnStop(const void* record) {
    const auto* msg = static_cast<const AgentMsgAgent*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    server->Stop();
    client->Stop();
}

static void AgentOnMove(const void* record) {
    const auto* msg = static_cast<const AgentMsgMove*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(AgentMsgPointInWorld(msg->point), msg->id, msg->agent, "outside the world"))
        return;
    // A plain move's record ends after currentPlane, so targetAgent may be read only for
    // AGENT_MSG_MOVE_TO_AGENT; for the other id it would lie past the 24 bytes.
    const uint32_t target = msg->id == AGENT_MSG_MOVE_TO_AGENT ? msg->targetAgent : 0;
    // Only the server copy is moved, although the client copy must exist for the message to be
    // accepted.
    server->MoveTo({msg->point[0], msg->point[1], int32_t(msg->plane), 0}, target,
                   int32_t(msg->currentPlane));
}

// Like a move, this changes the server copy alone. A NaN speed fails both comparisons and is
// refused with the out-of-range ones.
static void AgentOnSpeed(const void* record) {
    const auto* msg = static_cast<const AgentMsgSpeed*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(
            msg->moveSpeed >= AGENT_MIN_MOVE_SPEED && msg->moveSpeed <= AGENT_MAX_MOVE_SPEED,
            msg->id, msg->agent, "move speed") ||
        !AgentMsgCheck(msg->facingMode <= AGENT_FACING_MASK, msg->id, msg->agent, "facing mode"))
        return;
    server->SetSpeed(msg->moveSpeed, msg->facingMode);
}

static void AgentOnTeleport(const void* record) {
    const auto* msg = static_cast<const AgentMsgTeleport*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(AgentMsgPointInWorld(msg->point), msg->id, msg->agent, "outside the world"))
        return;
    // Control ends before the agent is placed, and then both copies get the same point, so the
    // player's own position does not outlive a teleport.
    AgentTrackEndControl(msg->agent);
    const AgentPoint point = {msg->point[0], msg->point[1], int32_t(msg->plane), 0};
    server->Place(point);
    client->Place(point);
}

static void AgentOnStopRotation(const void* record) {
    const auto* msg = static_cast<const AgentMsgAgent*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    server->StopRotation();
    if (AgentMsgClientFollows(msg->agent))
        client->StopRotation();
}

static void AgentOnRotate(const void* record) {
    const auto* msg = static_cast<const AgentMsgRotate*>(record);
    Agent *server, *client;
    const float angle = msg->targetAngle;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client) ||
        !AgentMsgCheck(std::isinf(angle) || (angle >= -AGENT_PI && angle <= AGENT_PI), msg->id,
                       msg->agent, "angle") ||
        !AgentMsgCheck(AgentMsgFinite(msg->rate) && msg->rate > 0, msg->id, msg->agent,
                       "rotation rate"))
        return;
    // A positive rate outside the limits is pulled to the nearest one instead of being refused;
    // zero and negative rates were turned away above.
    const float rate =
        std::fmin(std::fmax(msg->rate, AGENT_MIN_ROTATION_RATE), AGENT_MAX_ROTATION_RATE);
    server->RotateTo(angle, rate);
    if (AgentMsgClientFollows(msg->agent))
        client->RotateTo(angle, rate);
}

static void AgentOnTeamToken(const void* record) {
    const auto* msg = static_cast<const AgentMsgValue*>(record);
    Agent *server, *client;
    if (!AgentMsgCopies(msg->id, msg->agent, &server, &client))
        return;
    server->SetTeamToken(msg->value);
    client->SetTeamToken(msg->value);
}

// The words must be a real array, not a pointer, for std::size to count them. The record size is
// that of the whole struct, so a message that carries less than its struct needs a row written by
// hand.
#define AGENT_DEF(words, type, handler) \
    { words, uint32_t(std::size(words)), sizeof(type), handler }
// Indexed by id minus AGENT_MSG_FIRST, so the rows must stay in id order: message 41 is row 11.
// That row gives 24 bytes by hand because it shares AgentMsgMove with message 42 but lacks the
// target agent.
static const CAgentMsgDef s_defs[] = {
    AGENT_DEF(AGENT_MSG_TIME_ADVANCE_DEF, AgentMsgTime, AgentOnTimeAdvance),
    AGENT_DEF(AGENT_MSG_TIME_SET_DEF, AgentMsgTime, AgentOnTimeSet),
    AGENT_DEF(AGENT_MSG_CREATE_DEF, AgentMsgCreate, AgentOnCreateAgent),
    AGENT_DEF(AGENT_MSG_REMOVE_DEF, AgentMsgAgent, AgentOnRemove),
    AGENT_DEF(AGENT_MSG_SERVER_EVENT_DEF, AgentMsgValue, AgentOnServerEvent),
    AGENT_DEF(AGENT_MSG_POSITION_CHECK_DEF, AgentMsgValue, AgentOnPositionCheck),
    AGENT_DEF(AGENT_MSG_SERVER_VALUE_DEF, AgentMsgValue, AgentOnServerValue),
    AGENT_DEF(AGENT_MSG_FACING_DEF, AgentMsgFacing, AgentOnFacingSet),
    AGENT_DEF(AGENT_MSG_FLAGS_DEF, AgentMsgValue, AgentOnFlags),
    AGENT_DEF(AGENT_MSG_MAX_SPEED_DEF, AgentMsgFloat, AgentOnMaxSpeed),
    AGENT_DEF(AGENT_MSG_STOP_DEF, AgentMsgAgent, AgentOnStop),
    {AGENT_MSG_MOVE_DEF, uint32_t(std::size(AGENT_MSG_MOVE_DEF)), 24, AgentOnMove},
    AGENT_DEF(AGENT_MSG_MOVE_TO_AGENT_DEF, AgentMsgMove, AgentOnMove),
    AGENT_DEF(AGENT_MSG_SPEED_DEF, AgentMsgSpeed, AgentOnSpeed),
    AGENT_DEF(AGENT_MSG_TELEPORT_DEF, AgentMsgTeleport, AgentOnTeleport),
    AGENT_DEF(AGENT_MSG_STOP_ROTATION_DEF, AgentMsgAgent, AgentOnStopRotation),
    AGENT_DEF(AGENT_MSG_ROTATE_DEF, AgentMsgRotate, AgentOnRotate),
    AGENT_DEF(AGENT_MSG_TEAM_TOKEN_DEF, AgentMsgValue, AgentOnTeamToken),
};
#undef AGENT_DEF
// Catches a missing or extra row, but not two rows that have changed places.
static_assert(std::size(s_defs) == AGENT_MSG_LAST - AGENT_MSG_FIRST + 1, "one per message");

const uint32_t* AgentMsgGetDef(uint32_t id, uint32_t* count) {
    // The two client messages have no row in s_defs, as nothing here handles them; their
    // definition is a single word.
    if (id == AGENT_CMD_LAGGING || id == AGENT_CMD_CAUGHT_UP) {
        *count = 1;
        return id == AGENT_CMD_LAGGING ? AGENT_CMD_LAGGING_DEF : AGENT_CMD_CAUGHT_UP_DEF;
    }
    if (id < AGENT_MSG_FIRST || id > AGENT_MSG_LAST) {
        *count = 0;
        return nullptr;
    }
    *count = s_defs[id - AGENT_MSG_FIRST].count;
    return s_defs[id - AGENT_MSG_FIRST].words;
}

// The client messages 10 and 11 also give 0, since they are never dispatched here.
uint32_t AgentMsgGetRecordBytes(uint32_t id) {
    if (id < AGENT_MSG_FIRST || id > AGENT_MSG_LAST)
        return 0;
    return s_defs[id - AGENT_MSG_FIRST].recordBytes;
}

int AgentMsgDispatch(const void* record, void*) {
    uint32_t id;
    // Every record starts with its id, so it can be read before the record's type is known.
    std::memcpy(&id, record, 4);
    ASSERT(id >= AGENT_MSG_FIRST && id <= AGENT_MSG_LAST);   // the channel routes by id
    s_defs[id - AGENT_MSG_FIRST].handle(record);
    // Runs after every message, also a refused one. By now the handler has returned, so an owner's
    // callback may act on agents, and removed copies can be deleted with no handler still holding
    // them.
    AgentNotifyFlush();
    return 1;
}

void AgentSetSendProc(FAgentSend send) {
    s_send = send;
}

void AgentSendId(uint32_t id) {
    MsgConn* connection = AgentCtx().tracker.connection;
    // Without a connection or a send function the message is dropped silently.
    if (connection && s_send)
        s_send(connection, 4, &id);
}
