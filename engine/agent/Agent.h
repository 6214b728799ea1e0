// engine/agent/Agent.h: the agents, the world entities that the server creates and moves and
// that the client modules own through their definitions. Main context thread. The module is a
// stand-in for now (engine/agent/AgentStub.cpp): it keeps agents, their clock and timers and
// hands the owners their notifications, and records the movement calls it is given.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"

// Releases the agent module (flag 1: at program shut-down).
void AgentShutdown(uint32_t flag);

struct MsgConn;
// The game-server connection the agents send on; null while there is none. Client context.
void AgSetConnection(MsgConn* connection);
MsgConn* AgGetConnection();

constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;   // definitions 1..8
enum : uint32_t {
    QV_AGENTDEF_CHAR = 1,
    QV_AGENTDEF_GADGET = 2,
};
constexpr uint32_t AGENT_FACING_MASK = 15;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;

// x = y = +infinity is the invalid position.
struct AgentPoint {
    float x, y;
    int32_t plane;
    float z;
};
static_assert(sizeof(AgentPoint) == 16);

enum : uint32_t {
    AGENT_NOTIFY_CREATED = 0,
    AGENT_NOTIFY_REMOVED = 1,
    AGENT_NOTIFY_SERVER_EVENT = 2,
    AGENT_NOTIFY_TEAM_CHANGED = 3,
    AGENT_NOTIFY_MOVE_BLOCKED = 4,
    AGENT_NOTIFY_MOVE_ARRIVED = 5,
    AGENT_NOTIFY_ROTATE_STOPPED = 6,
    AGENT_NOTIFY_ROTATE_ARRIVED = 7,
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
// Called once for each agent of the definition that the server creates; the outputs start zeroed.
using AgentClassFactory = void (*)(uint32_t agent, uint32_t classArg, uint32_t serverData,
                                   AgentNotifyFunc* notifyFunc, uintptr_t* ownerValue,
                                   float visibilityRadius[3], uint32_t visibilityDefMask[3]);

// A node of the agent clock's timer queue. Fire runs at the due time; a destroyed timer leaves
// the queue.
class AgentTimer {
public:
    AgentTimer() = default;
    AgentTimer(const AgentTimer&) = delete;
    AgentTimer& operator=(const AgentTimer&) = delete;
    virtual ~AgentTimer();
    virtual void Fire() = 0;
    bool IsLinked() const { return m_linked; }
    uint32_t GetTargetMs() const { return m_dueMs; }

private:
    friend void AgentTimerSchedule(AgentTimer* timer, uint32_t dueMs);
    friend void AgentTimerUnschedule(AgentTimer* timer);
    friend struct CAgentTimerAccess;
    bool m_linked = false;
    uint32_t m_dueMs = 0;
    uint64_t m_order = 0;   // ties at one due time fire in scheduling order
};

// Inserts the timer, or moves it when it is queued already, to fire at dueMs (agent clock).
void AgentTimerSchedule(AgentTimer* timer, uint32_t dueMs);
// Takes the timer out of the queue; nothing when it is not queued.
void AgentTimerUnschedule(AgentTimer* timer);
// The agent clock in ms; it may wrap, so times compare by signed difference.
uint32_t AgentGetTime();

// Registers the factory of a definition (1..8).
void AgentDefRegister(uint32_t agentDef, AgentClassFactory factory);
// 1 with the agent's definition and owner value when it exists, else 0 and both outputs 0.
uint32_t AgentGetDefInfo(uint32_t agent, uint32_t* agentDef, uintptr_t* ownerValue);
uint32_t AgentIsValid(uint32_t agent);

// Readers of an agent that must exist.
void AgentGetPosition(AgentPoint* out, uint32_t agent);
void AgentGetFacing(float out[2], uint32_t agent);
void AgentGetVelocity(float out[2], uint32_t agent);
uint32_t AgentGetTeamToken(uint32_t agent);

// Client-side movement of an agent that must exist. The move and rotation ends notify the owner
// with param (AGENT_NOTIFY_MOVE_*, AGENT_NOTIFY_ROTATE_*).
int32_t AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                    uint32_t param);
void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facing);
// targetAngle is +/-infinity (turn without end) or within [-pi, pi].
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t param);
void AgentStop(uint32_t agent, uint32_t param);
void AgentStopRotation(uint32_t agent, uint32_t param);
// Clears the agent's client movement-track entry.
void AgentClearTrack(uint32_t agent);
// Copies every agent's state from the server copy.
void AgentResyncFromServer();
// The rectangle agents may stand in: the map's, grown by 1024.
void AgSetWorldRect(const RectF& rect);
// The map's path data no longer matches the server's.
void AgSetPathDesync();
