// The agents' own implementation of what the screens reach: each call forwards.
#include "engine/agent/AgentScreens.h"

#include "base/rtl/InterfaceSlot.h"
#include "engine/agent/Agent.h"

namespace {

// Passes each screen call on to the global agent function of the same name, through a slot that
// tests can point at another implementation.
class CAgentProgram final : public AgentScreens {
public:
    // The leading :: matters: without it the method would call itself without end.
    uint32_t AgentIsValid(uint32_t agent) override { return ::AgentIsValid(agent); }
    AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent) override {
        return ::AgentGetPosition(out, agent);
    }
    uint32_t AgentGetTeamToken(uint32_t agent) override { return ::AgentGetTeamToken(agent); }
    void AgentResyncFromServer() override { ::AgentResyncFromServer(); }
};

CAgentProgram s_agentProgram;
TInterfaceSlot<AgentScreens> s_agentScreens{s_agentProgram};

}   // namespace

AgentScreens& AgentGetScreens() {
    return s_agentScreens.Get();
}

void AgentSetScreens(AgentScreens* screens) {
    s_agentScreens.Set(screens);
}
