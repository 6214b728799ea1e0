// engine/agent/Agent.h: the agent module's shut-down. Main context thread.
#pragma once
#include <cstdint>

// Releases the agent module (flag 1: at program shut-down).
void AgentShutdown(uint32_t flag);

struct MsgConn;
// The game-server connection the agents send on; null while there is none. Client context.
void AgSetConnection(MsgConn* connection);
MsgConn* AgGetConnection();
