// Stand-in for the agent module: one world of agents with positions, facing, velocity and team
// tokens, the factories of the definitions, a timer queue on a settable clock, and notifications
// delivered after the operation that raised them. Movement calls are recorded
// (platform/stub/Stub.h) and change the agent only as far as its readers need: a move gives it a
// velocity toward the target, a stop takes it away and tells the owner (code 4) at the next
// delivery. Main context thread.
#include "engine/agent/Agent.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/agent/AgentStubInt.h"
#include "platform/stub/Stub.h"

CAgentState& AgState() {
    static CAgentState s_state;
    return s_state;
}

// Uses find because indexing the map would create an entry for an unknown agent.
CAgentEntry& AgEntry(uint32_t agent) {
    auto it = AgState().agents.find(agent);
    ASSERT_TEXT(it != AgState().agents.end(), "ptr");
    return it->second;
}

void AgRaise(uint32_t kind, uint32_t agent, uint32_t param) {
    CAgentEntry& entry = AgEntry(agent);
    ASSERT_TEXT(entry.notify, "entry.func");
    // Definition and owner are copied now, so the record keeps the values of the moment it was
    // raised.
    AgState().pending.push_back(
        AgentNotifyRecord{kind, agent, entry.def, entry.owner, 0, 0, 0, param});
}

void AgFlush() {
    CAgentState& state = AgState();
    // A callback may lead back here; the outer call is still looping and delivers whatever was
    // added.
    if (state.delivering)
        return;
    state.delivering = true;
    while (!state.pending.empty()) {
        std::vector<AgentNotifyRecord> batch;
        // Callbacks can raise further notices, which would upset a loop over the same vector. They
        // collect in the emptied one and go out in the next round.
        batch.swap(state.pending);
        for (const AgentNotifyRecord& record : batch) {
            // Looked up again for each record, since an earlier one in the batch may have removed
            // the agent.
            auto it = state.agents.find(record.agent);
            if (it == state.agents.end() || !it->second.notify)
                continue;
            it->second.notify(&record);
            // The entry outlives the callback, so the owner can still read the agent while it
            // hears of the removal. Later records for it are skipped.
            if (record.kind == AGENT_NOTIFY_REMOVED)
                state.agents.erase(record.agent);
        }
    }
    state.delivering = false;
}

void AgentTimerSchedule(AgentTimer* timer, uint32_t dueMs) {
    // Schedule asserts that the timer is not queued, so removing it first lets a call move a
    // waiting timer. The due time is absolute, not a delay.
    AgentTimerQueue::Remove(timer);
    AgState().queue.Schedule(timer, dueMs);
}

void AgentTimerUnschedule(AgentTimer* timer) {
    AgentTimerQueue::Remove(timer);
}

uint32_t AgentGetTime() {
    return AgState().queue.GetTime();
}

int32_t AgentUpdate(int32_t elapsedMs) {
    ASSERT_TEXT(elapsedMs >= 0, "(int)elapsedMs >= 0");
    // Notices are flushed before the first firing too, so an update of 0 ms still delivers what is
    // waiting. The queue's own result, the delay to the next timer, is not passed on.
    AgState().queue.Advance(uint32_t(elapsedMs), AgFlush);
    return -1;
}

uint32_t AgentClearAll(uint32_t withUpdate) {
    StubRecordf("AgentClearAll", "%u", withUpdate);
    return 0;
}

void AgentSetConnection(MsgConn* connection) {
    AgState().connection = connection;
}

MsgConn* AgentGetConnection() {
    return AgState().connection;
}

void AgentDefRegister(uint32_t agentDef, AgentClassFactory factory) {
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    AgState().factories[agentDef] = factory;
}

uint32_t AgentGetDefInfo(uint32_t agent, uint32_t* agentDef, uintptr_t* ownerValue) {
    auto it = AgState().agents.find(agent);
    // An unknown agent gives zeros and a result of 0 here, where the readers below assert.
    if (it == AgState().agents.end()) {
        *agentDef = 0;
        *ownerValue = 0;
        return 0;
    }
    *agentDef = it->second.def;
    *ownerValue = it->second.owner;
    return 1;
}

uint32_t AgentIsValid(uint32_t agent) {
    return AgState().agents.count(agent) ? 1 : 0;
}

AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent) {
    *out = AgEntry(agent).position;
    return out;
}

float* AgentGetPositionXY(float out[2], uint32_t agent) {
    out[0] = AgEntry(agent).position.x;
    out[1] = AgEntry(agent).position.y;
    return out;
}

float* AgentGetFacing(float out[2], uint32_t agent) {
    out[0] = AgEntry(agent).facing[0];
    out[1] = AgEntry(agent).facing[1];
    return out;
}

float* AgentGetVelocity(float out[2], uint32_t agent) {
    out[0] = AgEntry(agent).velocity[0];
    out[1] = AgEntry(agent).velocity[1];
    return out;
}

uint32_t AgentGetTeamToken(uint32_t agent) {
    return AgEntry(agent).teamToken;
}

int32_t AgentMoveTo(uint32_t agent, const AgentPoint& target, float moveSpeed, uint32_t facing,
                    uint32_t param) {
    // The assertion fails only when both coordinates are infinite.
    ASSERT_TEXT(!(std::isinf(target.x) && std::isinf(target.y)),
                "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    CAgentEntry& entry = AgEntry(agent);
    StubRecordf("AgentMoveTo", "%u,%.2f,%.2f,%d,%.3f,%u,%u", agent, double(target.x),
                double(target.y), target.plane, double(moveSpeed), facing, param);
    float dx = target.x - entry.position.x, dy = target.y - entry.position.y;
    float length = std::sqrt(dx * dx + dy * dy);
    // The velocity's length is moveSpeed itself: from (0, 0) to (3, 4) at 1 it is (0.6, 0.8). A
    // target at the agent's own position gives zero instead of a division by 0. The position stays
    // as it was and no arrival follows.
    entry.velocity[0] = length > 0.0f ? dx / length * moveSpeed : 0.0f;
    entry.velocity[1] = length > 0.0f ? dy / length * moveSpeed : 0.0f;
    return 0;
}

void AgentSetFacing(uint32_t agent, const float direction[2], uint32_t facing) {
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    CAgentEntry& entry = AgEntry(agent);
    StubRecordf("AgentSetFacing", "%u,%.3f,%.3f,%u", agent, double(direction[0]),
                double(direction[1]), facing);
    // The direction is stored as given; the facing mode is recorded but not applied.
    entry.facing[0] = direction[0];
    entry.facing[1] = direction[1];
}

void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t param) {
    const bool infinity = std::isinf(targetAngle);
    // An infinite angle is accepted as a turn without an end; a finite one must lie within half a
    // turn either way.
    ASSERT_TEXT(infinity || (targetAngle >= -3.14159265f), "infinity || (targetAngle >= -PI)");
    ASSERT_TEXT(infinity || (targetAngle <= 3.14159265f), "infinity || (targetAngle <= PI)");
    ASSERT(rotationRate > 0);
    (void)AgEntry(agent);
    StubRecordf("AgentRotateTo", "%u,%.3f,%.3f,%u", agent, double(targetAngle),
                double(rotationRate), param);
}

void AgentStop(uint32_t agent, uint32_t param) {
    CAgentEntry& entry = AgEntry(agent);
    StubRecordf("AgentStop", "%u,%u", agent, param);
    entry.velocity[0] = entry.velocity[1] = 0.0f;
    // Raised even if the agent was standing. AgRaise asserts that it has a callback.
    AgRaise(AGENT_NOTIFY_MOVE_BLOCKED, agent, param);
}

void AgentStopRotation(uint32_t agent, uint32_t param) {
    (void)AgEntry(agent);
    StubRecordf("AgentStopRotation", "%u,%u", agent, param);
}

void AgentReleaseControl(uint32_t agent) {
    StubRecordf("AgentReleaseControl", "%u", agent);
}

void AgentResyncFromServer() {
    StubRecord("AgentResyncFromServer");
}

void AgentSetWorldDims(const RectF&) {
    StubRecord("AgentSetWorldDims");
}

void AgentIgnorePositionSync() {
    StubRecord("AgentIgnorePositionSync");
}
