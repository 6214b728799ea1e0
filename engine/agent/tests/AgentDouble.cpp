// The controls of the agent stand-in's world: agents made, moved and removed, the clock set and
// advanced, and notifications delivered as the real module delivers them.
#include "engine/agent/tests/AgentDouble.h"

#include "base/rtl/Assert.h"
#include "engine/agent/AgentStubInt.h"

void AgentDoubleReset() {
    CAgentState& state = AgState();
    state.queue.Clear();
    state.agents.clear();
    state.pending.clear();
    for (AgentClassFactory& factory : state.factories)
        factory = nullptr;
}

void AgentDoubleCreate(uint32_t agent, uint32_t agentDef, uint32_t classArg, uint32_t teamToken,
                       const AgentPoint& position, const float facing[2]) {
    CAgentState& state = AgState();
    // Definition 0 is refused, and the factory must have been registered since the last reset,
    // which clears them all.
    ASSERT(agentDef && agentDef < AGENT_MAX_DEF_COUNT && state.factories[agentDef]);
    ASSERT(!state.agents.count(agent));
    CAgentEntry entry;
    entry.def = agentDef;
    entry.position = position;
    entry.facing[0] = facing[0];
    entry.facing[1] = facing[1];
    entry.teamToken = teamToken;
    float radius[3] = {};
    uint32_t masks[3] = {};
    state.factories[agentDef](agent, classArg, 0, &entry.notify, &entry.owner, radius, masks);
    // The factory may write the radii, but the first must still be zero here.
    ASSERT_TEXT(!radius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
    // Stored before the notification is raised, so an owner that acts on its agent in the creation
    // callback finds it.
    state.agents[agent] = entry;
    AgRaise(AGENT_NOTIFY_CREATED, agent, 0);
    AgFlush();
}

void AgentDoubleRemove(uint32_t agent) {
    AgRaise(AGENT_NOTIFY_REMOVED, agent, 0);
    AgFlush();
}

void AgentDoubleNotify(uint32_t kind, uint32_t agent, uint32_t param) {
    AgRaise(kind, agent, param);
    AgFlush();
}

void AgentDoubleFlush() {
    AgFlush();
}

void AgentDoubleSetPosition(uint32_t agent, const AgentPoint& position) {
    AgEntry(agent).position = position;
}

void AgentDoubleSetFacing(uint32_t agent, const float facing[2]) {
    AgEntry(agent).facing[0] = facing[0];
    AgEntry(agent).facing[1] = facing[1];
}

void AgentDoubleSetVelocity(uint32_t agent, const float velocity[2]) {
    AgEntry(agent).velocity[0] = velocity[0];
    AgEntry(agent).velocity[1] = velocity[1];
}

void AgentDoubleSetTeamToken(uint32_t agent, uint32_t teamToken) {
    AgEntry(agent).teamToken = teamToken;
}

void AgentDoubleSetTime(uint32_t ms) {
    AgState().queue.SetTime(ms);
}

void AgentDoubleAdvance(uint32_t ms) {
    // AgFlush runs before each timer step, so notifications raised by one timer are delivered
    // ahead of the next.
    AgState().queue.Advance(ms, AgFlush);
}

bool AgentDoubleNextDue(uint32_t* dueMs) {
    AgentTimer* next = AgState().queue.Top();
    // With no timer queued, dueMs is left unwritten.
    if (next)
        *dueMs = next->GetTargetMs();
    return next != nullptr;
}
