// engine/agent/AgentInt.h: the agent module's context, worlds, agents, notify object, cell grid
// and tracker (private to engine/agent). Main context thread.
//
// Invariants:
// 1. An agent sits in exactly one slot: its world's agent array at its id.
// 2. A moving agent has a valid target point, and its stop time is not before its world's time.
// 3. Owners' callbacks run only from a flush, never inside an agent operation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <list>
#include <vector>

#include "engine/agent/Agent.h"
#include "engine/agent/AgentTimer.h"

struct MsgConn;

constexpr float AGENT_CELL_SIZE = 2048.0f;
constexpr uint32_t AGENT_MAX_DETOURS = 6;
constexpr uint32_t AGENT_EVENT_CAP_MS = 60000;
constexpr float AGENT_PI = 3.14159265358979f;

enum : uint32_t {
    WORLD_SYNC = 0,
    WORLD_CLIENT = 1,
    AGENT_WORLD_GONE = 2,   // the context is being torn down: the destructor touches nothing
};

enum : uint32_t {
    AGENT_SERVER_FLAGS = 0xffff,
    INTERNAL_FLAG_DESTROYING = 0x10000,
    INTERNAL_FLAG_IN_WORLD = 0x20000,
    INTERNAL_FLAG_DETOUR = 0x40000,
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,
    INTERNAL_FLAGS = 0x3f0000,
};

struct AgentCellRect {
    int8_t x0, y0, x1, y1;
    bool operator==(const AgentCellRect&) const = default;
};

// The movement and rotation state of a create message.
struct AgentCreateState {
    AgentPoint point;
    AgentPoint targetPoint;
    AgentPoint segmentPoint;
    float facing[2];
    uint32_t facingMode;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t timeStopMovement;
    uint32_t timeStopRotation;
    uint32_t timeSegment;
    uint32_t detourCount;
    float velocity[2];
    uint32_t targetAgent;
};

class Agent : public AgentTimer {
public:
    Agent(uint32_t world, uint32_t agent, uint32_t ownerValue, uint32_t agentDef,
          uint32_t serverValue, uint32_t flags, const AgentCreateState& state);
    ~Agent() override;
    void Fire() override;

    uint32_t Id() const { return m_agent; }
    uint32_t GetWorld() const { return m_world; }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeStopRotation != 0; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    uint32_t Now() const;

    AgentPoint PositionPlain(uint32_t t) const;
    AgentPoint Position(uint32_t t) const;
    float AngleAt(uint32_t t);
    void FacingAt(uint32_t t, float out[2]);
    void Snapshot();

    int32_t MoveTo(const AgentPoint& point, uint32_t targetAgent, int32_t plane);
    void Stop();
    void PlaceAndStop(const AgentPoint& point);
    void Place(const AgentPoint& point);
    void SetSpeed(float moveSpeed, uint32_t facing);
    void SetMaxSpeed(float maxSpeed);
    void SetFlags(uint32_t flags);
    void SetFacing(const float vector[2], uint32_t mode);
    void RotateTo(float angle, float rate);
    void StopRotation();
    void SetTeamToken(uint32_t token);
    void RemoveFromWorld();
    int32_t Reschedule(uint32_t t);
    void StartSegment(const AgentPoint& point, bool detour, bool applyFacing);
    // Ends the rotation without a snapshot of the movement (resync).
    void EndRotation();

    // Cell grid, contacts and detours (AgentGrid.cpp).
    bool RecomputeCells(uint32_t t, const AgentPoint& p);
    bool ObstacleCheck(uint32_t t, const AgentPoint& p);
    bool RadiusEvents(uint32_t t, const AgentPoint& p, bool recalcAll, bool skipApproach);
    void NeighbourPredictions(uint32_t t, const AgentPoint& p, bool full, bool skipApproach);
    AgentPoint DetourPoint(const AgentPoint& p, float cx, float cy, float r2);
    bool FreePath(const AgentPoint& p, const AgentPoint& q);
    float PresenceRadius() const;
    bool OnPathData(const AgentPoint& p) const;

    uint32_t m_agent;
    uint32_t m_ownerValue;
    uint32_t m_serverValue;
    uint32_t m_agentDef;
    uint32_t m_flags;
    uint32_t m_world;
    uint32_t m_timeCellEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeStopRotation = 0;
    uint32_t m_moveParam = 0;
    uint32_t m_rotateParam = 0;
    uint32_t m_timeSegment = 0;
    float m_maxSpeed = 0;
    float m_moveSpeed = 0;
    uint32_t m_detourCount = 0;
    AgentPoint m_lastMapPoint = AGENT_INVALID_POSITION;
    AgentPoint m_point = AGENT_INVALID_POSITION;
    AgentPoint m_segmentPoint = AGENT_INVALID_POSITION;
    uint32_t m_targetAgent = 0;
    AgentPoint m_targetPoint = AGENT_INVALID_POSITION;
    float m_velocity[2] = {0, 0};
    float m_angle;
    float m_facingDir[2] = {1, 0};
    uint32_t m_facingMode = 0;
    float m_rotationRate = 0;
    float m_rotationTarget = 0;
    float m_boundingRadius = 0;
    uint32_t m_teamToken = 0;
    float m_teamRadius = 0;
    AgentCellRect m_cellRect[2] = {};
};

// One layer of cells per rectangle kind: 0 presence, 1 reach. Each cell is a bit set of ids.
struct AgentCellGrid {
    AgentCellRect m_dims = {0, 0, 0, 0};
    std::vector<std::vector<uint32_t>> m_cells[2];

    void SetDims(const AgentCellRect& rect);
    AgentCellRect Clamp(AgentCellRect rect) const;
    bool Move(uint32_t layer, uint32_t agent, AgentCellRect* stored, AgentCellRect rect);
    void Enumerate(std::vector<uint32_t>* result, uint32_t layer, AgentCellRect rect) const;
};

struct AgentWorld {
    std::vector<Agent*> agents;   // by id; null where no agent has the id
    AgentCellGrid grid;
    AgentTimerQueue timerQueue;
};

struct AgentNotifyEntry {
    uint32_t stamp;
    AgentNotifyFunc func;
    uintptr_t owner;
};
struct AgentPendingNotify {
    AgentNotifyFunc func;
    AgentNotifyRecord record;
};

struct AgentNotify {
    uint32_t current = 0;
    std::vector<AgentNotifyEntry> registrations;
    std::vector<AgentPendingNotify> queue[2];
};

struct AgentHistoryNode {
    uint32_t time;
    AgentHistoryNode* next;   // older
    AgentPoint point;
    float velocity[2];
    float maxSpeed;
    float moveSpeed;
    uint32_t facingMode;
};
constexpr uint32_t AGENT_HISTORY_BLOCK_NODES = 256;
struct AgentHistoryBlock {
    uint32_t alloc = 0;
    AgentHistoryNode history[AGENT_HISTORY_BLOCK_NODES];
};

struct AgentTrackState {
    uint32_t clientControlled;
    AgentHistoryNode* history;
    AgentPoint point;
    uint32_t time;
};

struct AgentTracker {
    uint32_t m_agentCount = 0;
    uint32_t rateRemainder = 0;
    std::list<AgentHistoryBlock> blocks;   // newest first
    uint32_t lastControlled = 0;
    uint32_t previousLag = 0;
    MsgConn* connection = nullptr;
    std::vector<AgentTrackState> states;
};

struct AgentDefEntry {
    AgentClassFactory classFactoryFunc;
    float spacing;
};

struct AgentContext {
    // The scans' id sets: a scan that starts inside another (a detour moves the agent, which may
    // resync others) takes the next, so none is refilled under its reader.
    std::deque<std::vector<uint32_t>> scratchSets;
    uint32_t scratchDepth = 0;
    uint32_t apiClearing = 0;
    AgentDefEntry def[AGENT_MAX_DEF_COUNT] = {};
    AgentNotify notifyQueue;
    AgentWorld world[2];
    RectF worldDims = {0, 0, 0, 0};   // AgentSetWorldDims sets it per map
    int32_t timeDifference = 0;
    uint32_t lag = 0;
    uint32_t ignorePositionSync = 0;
    AgentTracker tracker;
};

AgentContext& AgentCtx();
Agent* AgentFind(uint32_t world, uint32_t agent);
// The client copy or server copy of an agent that must exist.
Agent* AgentGet(uint32_t world, uint32_t agent);
AgentPoint AgentClampToWorld(AgentPoint point);
bool AgentInsideWorld(float x, float y);
// Time compare by signed difference.
inline bool AgentTimeBefore(uint32_t a, uint32_t b) {
    return int32_t(a - b) < 0;
}
inline uint32_t AgentNonZero(uint32_t t) {
    return t ? t : 1;
}
float AgentWrapPi(float a);

// The map's path data, or open ground when no map is loaded (AgentGrid.cpp).
bool AgentMapContains(const AgentPoint& point);
float AgentMapTimeToObstacle(const AgentPoint& point, const float velocity[2], float radius,
                             const RectF& box, float* centerX, float* centerY,
                             float* obstacleRadius);
float AgentMapPathDistance(const AgentPoint& a, const AgentPoint& b, float limit, uint32_t flag);
bool AgentMapHasPath(const AgentPoint& from, const AgentPoint& to, AgentPoint* first);

// Notifications (AgentNotify.cpp).
void AgentNotifyRegister(uint32_t agent, AgentNotifyFunc func, uintptr_t owner);
void AgentNotifyUnregister(uint32_t agent);
void AgentNotifyRaise(uint32_t kind, uint32_t agent, uint32_t other, uint32_t param);
void AgentNotifyFlush();

// Tracker (AgentTrack.cpp).
void AgentTrackCreated(uint32_t agent);
void AgentTrackDestroyed(uint32_t agent);
void AgentTrackTakeControl(uint32_t agent);
void AgentTrackEndControl(uint32_t agent);
void AgentTrackMoved(Agent* agent);
uint32_t AgentTrackRate(uint32_t elapsedMs);
void AgentTrackStep();
void AgentTrackResync(Agent* client, bool withRotation);
void AgentTrackResyncAll(bool skipLastControlledRotation);
// The network layer's send (the module sits below it).
void AgentSendId(uint32_t id);

// Farther than any distance.
constexpr float AGENT_INF = std::numeric_limits<float>::infinity();
