// engine/agent/AgentStubInt.h: the agent stand-in's world, which its test double
// (engine/agent/tests/AgentDouble.h) drives in place of the server. Main context thread.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/agent/Agent.h"
#include "engine/agent/AgentTimer.h"

struct CAgentEntry {
    uint32_t def = 0;
    AgentNotifyFunc notify = nullptr;
    uintptr_t owner = 0;
    AgentPoint position{};
    float facing[2] = {1.0f, 0.0f};
    float velocity[2] = {0.0f, 0.0f};
    uint32_t teamToken = 0;
};

struct CAgentState {
    AgentClassFactory factories[AGENT_MAX_DEF_COUNT] = {};
    std::map<uint32_t, CAgentEntry> agents;
    std::vector<AgentNotifyRecord> pending;
    AgentTimerQueue queue;
    MsgConn* connection = nullptr;
    bool delivering = false;
};

CAgentState& AgState();
// The agent's entry; asserts that it exists.
CAgentEntry& AgEntry(uint32_t agent);
// Queues a notification for the agent's owner.
void AgRaise(uint32_t kind, uint32_t agent, uint32_t param);
// Delivers the queued notifications; owners' callbacks never run inside an agent operation.
void AgFlush();
