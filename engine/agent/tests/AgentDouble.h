// engine/agent/tests/AgentDouble.h: controls of the agent stand-in's world for tests, in place of
// the server: agents are made, moved and removed here, the clock is set and advanced, and
// notifications are delivered as the real module delivers them (after the operation that raised
// them). Main context thread.
#pragma once
#include <cstdint>

#include "engine/agent/Agent.h"

// Removes every agent (without notifications), every factory and queued timer; clock 0.
void AgentDoubleReset();
// Creates an agent of a registered definition through its factory and notifies the owner of its
// creation; the agent stands at position facing along facing.
void AgentDoubleCreate(uint32_t agent, uint32_t agentDef, uint32_t classArg, uint32_t teamToken,
                       const AgentPoint& position, const float facing[2]);
// Notifies the owner of the removal, then forgets the agent.
void AgentDoubleRemove(uint32_t agent);
// Queues a notification for the agent's owner and delivers every queued one.
void AgentDoubleNotify(uint32_t kind, uint32_t agent, uint32_t param);
// Delivers the notifications that agent operations raised since the last delivery (the real
// module's flush points: the end of a server message, each timer step).
void AgentDoubleFlush();
void AgentDoubleSetPosition(uint32_t agent, const AgentPoint& position);
void AgentDoubleSetFacing(uint32_t agent, const float facing[2]);
void AgentDoubleSetVelocity(uint32_t agent, const float velocity[2]);
void AgentDoubleSetTeamToken(uint32_t agent, uint32_t teamToken);
void AgentDoubleSetTime(uint32_t ms);
// Advances the clock, firing every timer that falls due on the way at its due time.
void AgentDoubleAdvance(uint32_t ms);
// The due time of the earliest queued timer; false when none is queued.
bool AgentDoubleNextDue(uint32_t* dueMs);
