// qv/char/cli/CharCliBuff.h: the lasting effects (buffs) the server reports, seen from the agent
// that maintains each (its source) and from the agent that carries it (its target). Main
// context thread; records belong to the character client, valid until the next message or reset.
#pragma once
#include <cstdint>

// UI broadcasts.
enum : uint32_t {
    UI_MSG_BUFF_TARGET_ADDED = 0x10000055,     // {target agent, pointer to the CharCliBuffTarget}
    UI_MSG_BUFF_EXTENDED = 0x10000056,         // {buff id, value, f32 duration}
    UI_MSG_BUFF_TARGET_REMOVED = 0x10000057,   // the buff id by value
    UI_MSG_BUFF_SOURCE_ADDED = 0x10000062,     // {source agent, pointer to the CharCliBuffSource}
    UI_MSG_BUFF_SOURCE_REMOVED = 0x10000063,   // {source agent, buff id}
};

enum : uint32_t {
    CHAR_MSG_BUFF_SOURCE_ADD = 62,
    CHAR_MSG_BUFF_SOURCE_REMOVE = 63,
    CHAR_MSG_BUFF_TARGET_ADD = 64,
    CHAR_MSG_BUFF_TIMED_ADD = 65,
    CHAR_MSG_BUFF_TIMED_EXTEND = 66,
    CHAR_MSG_BUFF_TARGET_REMOVE = 67,
};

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
