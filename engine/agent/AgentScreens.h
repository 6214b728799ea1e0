// engine/agent/AgentScreens.h: the agents as the game's screens reach them. One interface: its
// program implementation forwards to the agents, the fake of engine/agent/tests/support scripts
// the answers. Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

struct AgentPoint;

class AgentScreens {
public:
    virtual uint32_t AgentIsValid(uint32_t agent) = 0;
    virtual AgentPoint* AgentGetPosition(AgentPoint* out, uint32_t agent) = 0;
    virtual uint32_t AgentGetTeamToken(uint32_t agent) = 0;
    // The game view's developer key: every client copy placed where its server copy is.
    virtual void AgentResyncFromServer() = 0;

protected:
    ~AgentScreens() = default;
};

AgentScreens& AgentGetScreens();
// Tests install their fake; null puts the program's agents back.
void AgentSetScreens(AgentScreens* screens);
