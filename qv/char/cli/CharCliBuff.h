// qv/char/cli/CharCliBuff.h: the lasting effects (buffs) the server reports, seen from the agent
// that maintains each (its source) and from the agent that carries it (its target). Main
// context thread; records belong to the character client, valid until the next message or reset.
#pragma once
#include "net/game/GcGameChannel.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include <cstdint>

// A buff the agent maintains on another.
struct CharCliBuffSource {
    uint32_t skill;
    uint32_t value;
    uint32_t BuffId;
    uint32_t targetAgent;
};

// A buff the agent carries: maintained by sourceAgent, or timed (sourceAgent 0) for duration
// seconds counted from startTime (TimeGetMs), which an extension restarts.
struct CharCliBuffTarget {
    uint32_t skill;
    uint32_t value;
    uint32_t BuffId;
    uint32_t sourceAgent;
    float duration;
    uint32_t startTime;
};

// The agent's next buff by id, null after the last or when the agent has none. Start with
// *cursor = 0.
const CharCliBuffSource* CharCliAgentEnumSourceBuffs(uint32_t agent, uint32_t* cursor);
const CharCliBuffTarget* CharCliAgentEnumTargetBuffs(uint32_t agent, uint32_t* cursor);
