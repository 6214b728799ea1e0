// Stand-in for the agent module: records its calls until the real one exists.
#include "engine/agent/Agent.h"

#include "platform/stub/Stub.h"

void AgentShutdown(uint32_t flag) {
    StubRecordf("AgentShutdown", "%u", flag);
}
