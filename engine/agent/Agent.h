// engine/agent/Agent.h: the agents, the world entities that the server creates and moves and
// that the client modules own through their definitions. Each agent is kept twice: a server copy
// that applies the server's movement messages at the server's time, and a client copy that the
// views draw and the player's own input moves at once. Main context thread; nothing is locked.
#pragma once
#include <cstdint>
#include <limits>

#include "base/rtl/Math.h"

struct MsgConn;

constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;   // definitions 1..8
// Agent ids index arrays: larger ones from the server are refused.
constexpr uint32_t AGENT_MAX_ID = 1u << 20;
enum : uint32_t {
    QV_AGENTDEF_CHAR = 1,
    QV_AGENTDEF_GADGET = 2,
    QV_AGENTDEF_GADGET_2 = 3,
    QV_AGENTDEF_ITEM = 4,
    QV_AGENTDEF_CINEMATIC = 5,
};
// The spacing a definition's agents keep: half of it widens an agent's grid presence, the whole
// of it the contact distance of two agents of the definition.
constexpr float AGENT_DEF_SPACING = 56.0f;

constexpr uint32_t AGENT_FACING_MASK = 15;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_MIN_ROTATION_RATE = 0.03141593f;
constexpr float AGENT_MAX_ROTATION_RATE = 62.831856f;

// The flags the server gives an agent.
enum : uint32_t {
    AGENT_FLAG_SOLID = 1,                  // collides with solid agents and map obstacles
    AGENT_FLAG_INVISIBLE = 2,              // found by no other agent's scans
    AGENT_FLAG_PERSISTENT_ROTATION = 4,    // a movement keeps the rotation
    AGENT_FLAG_PASS_TARGET_OBSTACLE = 8,   // an obstacle at the target does not block
};

// x = y = +infinity is the invalid position; z is always 0.
struct AgentPoint {
    float x, y;
    int32_t plane;
    float z;
};
static_assert(sizeof(AgentPoint) == 16);
constexpr AgentPoint AGENT_INVALID_POSITION = {std::numeric_limits<float>::infinity(),
                                               std::numeric_limits<float>::infinity(), 0, 0.0f};
constexpr bool AgentPointIsValid(const AgentPoint& point) {
    return !(point.x == std::numeric_limits<float>::infinity() &&
             point.y == std::numeric_limits<float>::infinity());
}

enum : uint32_t {
    AGENT_NOTIFY_CREATED = 0,          // param: the owner value given at creation (0)
    AGENT_NOTIFY_REMOVED = 1,          // both copies are deleted once the callback returns
    AGENT_NOTIFY_SERVER_EVENT = 2,     // param: the server's value
    AGENT_NOTIFY_TEAM_CHANGED = 3,     // param: the new team token
    AGENT_NOTIFY_MOVE_BLOCKED = 4,     // param: the move parameter
    AGENT_NOTIFY_MOVE_ARRIVED = 5,     // param: the move parameter; other: the target agent
    AGENT_NOTIFY_ROTATE_STOPPED = 6,   // param: the rotate parameter
    AGENT_NOTIFY_ROTATE_ARRIVED = 7,   // param: the rotate parameter
};

// What an owner's callback receives; the owner values are what the definition's factory
// returned (an object pointer, hence pointer-wide).
struct AgentNotifyRecord {
    uint32_t kind;
    uint32_t agent;
    uint32_t def;
    uintptr_t ownerValue;
    uint32_t otherAgent;
    uint32_t otherDef;
    uintptr_t otherOwnerValue;
    uint32_t param;
};
using AgentNotifyFunc = void (*)(const AgentNotifyRecord* record);
// Called once for each agent of the definition that the server creates (server copy only) with
// the create message's second field; the outputs start zeroed. A client's agents have no
// visibility radii: the first radius must stay 0.
using AgentClassFactory = void (*)(uint32_t agent, uint32_t classArg, uint32_t serverData,
                                   AgentNotifyFunc* notifyFunc, uintptr_t* ownerValue,
                                   float visibilityRadius[3], uint32_t visibilityDefMask[3]);

class AgentTimerQueue;

// A node of an agent world's timer queue. Fire runs at the due time; a destroyed timer leaves
// the queue. Timers due at one time fire by ascending tie-break word (an agent's is its id, any
// other timer's 0).
class AgentTimer {
public:
    AgentTimer() = default;
    AgentTimer(const AgentTimer&) = delete;
    AgentTimer& operator=(const AgentTimer&) = delete;
    virtual ~AgentTimer();
    virtual void Fire() = 0;
    bool IsLinked() const { return m_queue != nullptr; }
    uint32_t GetTargetMs() const { return m_dueMs; }

protected:
    uint32_t m_tieBreak = 0;

private:
    friend class AgentTimerQueue;
    AgentTimerQueue* m_queue = nullptr;
    uint32_t m_heapIndex = 0;
    uint32_t m_dueMs = 0;
};

// Inserts the timer into the server world's queue, or moves it within the queue it is in, to
// fire at dueMs.
void AgentTimerSchedule(AgentTimer* timer, uint32_t dueMs);
// Takes the timer out of its queue; nothing when it is not queued.
void AgentTimerUnschedule(AgentTimer* timer);
// The server world's time in ms; it may wrap, so times compare by signed difference.
uint32_t AgentGetTime();

// One frame step of elapsedMs (>= 0) through the client clock's rate control; always -1.
int32_t AgentUpdate(int32_t elapsedMs);
// Removes every agent of both worlds; with withUpdate, steps 0 ms before and after so that the
// owners hear of the removals. Returns the clearing nesting count left.
uint32_t AgentClearAll(uint32_t withUpdate);
// Registers the factory of a definition (1..8).
void AgentDefRegister(uint32_t agentDef, AgentClassFactory factory);
// The map's path data differs from the server's: position checks log nothing.
void AgentIgnorePositionSync();
// The game connection c2s 10 and 11 go out on; null means no sends.
void AgentSetConnection(MsgConn* connection);
MsgConn* AgentGetConnection();
// The world rectangle of the map (MapGetRect()); agents may stand 1024 units beyond it.
void AgentSetWorldDims(const RectF& rect);

// Server copy: 1 with the agent's definition and owner value when it exists, else 0 and both
// outputs 0.
uint32_t AgentGetDefInfo(uint32_t agent, uint32_t* agentDef, uintptr_t* ownerValue);
// 1 when the client copy exists and its removal has not begun.
uint32_t AgentIsValid(uint32_t agent);

// Readers of the client copy of an agent that must exist, at the client time.
float* AgentGetFacing(float out[2], uint32_t agent);
AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent);
float* AgentGetPositionXY(float out[2], uint32_t agent);
uint32_t AgentGetTeamToken(uint32_t agent);
float* AgentGetVelocity(float out[2], uint32_t agent);

// Client-side movement of the client copy of an agent that must exist. The move and rotation
// ends notify the owner with param (AGENT_NOTIFY_MOVE_*, AGENT_NOTIFY_ROTATE_*). Moving or
// setting the facing takes the agent under client control until AgentReleaseControl.
void AgentStop(uint32_t agent, uint32_t param);
void AgentStopRotation(uint32_t agent, uint32_t param);
void AgentSetFacing(uint32_t agent, const float vector[2], uint32_t facing);
int32_t AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                    uint32_t param);
// targetAngle is +/-infinity (turn without end) or within [-pi, pi]; the rate is clamped to
// [AGENT_MIN_ROTATION_RATE, AGENT_MAX_ROTATION_RATE].
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t param);
// Ends client control of the agent: its client copy follows the server copy again.
void AgentReleaseControl(uint32_t agent);
// Places every client copy where its server copy is.
void AgentResyncFromServer();
