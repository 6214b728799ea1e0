// qv/char/cli/CharCliBuffInt.h: the buff facet's state inside the character client's context.
// Private to qv/char/cli.
#pragma once
#include <cstdint>
#include <vector>

#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliBuff.h"

struct CharCliBuffState {
    uint32_t agent;
    std::vector<CharCliBuffSource> sources;   // sorted by buff id
    std::vector<CharCliBuffTarget> targets;   // sorted by buff id
};

struct CharCliBuffs {
    // Sorted by agent; a state stays, emptied, until its agent is forgotten.
    std::vector<CharCliBuffState> states;
};

void CharCliBuffReset(CharCliBuffs& buffs);
void CharCliBuffForget(CharCliBuffs& buffs, uint32_t agent);
// Messages 62 to 67.
const MsgRecvEntry* CharCliBuffMsgTable(uint32_t* count);
