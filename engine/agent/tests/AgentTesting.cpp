// What tests outside the module read of the agents' inner state.
#include "engine/agent/AgentInt.h"
#include "engine/agent/AgentRecords.h"

uint32_t AgentTestClientTime() {
    return AgentCtx().world[WORLD_CLIENT].timerQueue.GetTime();
}

AgentPoint AgentTestServerTarget(uint32_t agent) {
    const Agent* server = AgentFind(WORLD_SYNC, agent);
    return server ? server->m_targetPoint : AGENT_INVALID_POSITION;
}
