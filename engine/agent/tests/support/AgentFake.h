// engine/agent/tests/support/AgentFake.h: the agents as the screens' tests script them. Built, it
// stands in for the agents until destroyed; each answer is a field, each resync counted in
// `resyncs`. A test that needs more derives and overrides.
#pragma once
#include <map>
#include <set>

#include "engine/agent/Agent.h"
#include "engine/agent/AgentScreens.h"

class CAgentFake : public AgentScreens {
public:
    CAgentFake() { AgentSetScreens(this); }
    virtual ~CAgentFake() { AgentSetScreens(nullptr); }
    CAgentFake(const CAgentFake&) = delete;
    CAgentFake& operator=(const CAgentFake&) = delete;

    uint32_t AgentIsValid(uint32_t agent) override { return valid.count(agent) ? 1 : 0; }
    // Every agent stands at `position`.
    AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t) override {
        *out = position;
        return out;
    }
    uint32_t AgentGetTeamToken(uint32_t agent) override {
        const auto found = teams.find(agent);
        return found == teams.end() ? 0 : found->second;
    }
    void AgentResyncFromServer() override { ++resyncs; }

    std::set<uint32_t> valid;
    AgentPoint position = {0, 0, 0, 0};
    std::map<uint32_t, uint32_t> teams;
    uint32_t resyncs = 0;
};
