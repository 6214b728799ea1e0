// qv/char/cli/CharCliAttrib.h: the attribute ranks and unspent attribute points of the agents the
// server reports them for. A raise or lower shows at once and goes to the server with a sequence
// number; the server's acknowledgements and values reconcile the prediction. Main context
// thread; records belong to the character client, valid until the next message or reset.
#pragma once
#include "net/game/GcGameChannel.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include <cstdint>

enum : uint32_t {
    CHAR_ATTRIBS = 51,
    CHAR_ATTRIB_RANK_MAX = 12,
};

struct CharCliAttrib {
    uint32_t attrib;
    uint32_t baseValue;    // the rank without bonuses
    uint32_t value;        // the rank with bonuses
    uint32_t refundCost;   // points lowering one rank gives back
    int32_t raiseCost;     // points raising one rank takes; -1 when it cannot be raised
};

// The player's one-rank changes of an agent that has an attribute state; a raise the points,
// the rank or the professions do not allow, or a lower at rank 0, does nothing.
void CharCliAttribIncrease(uint32_t agent, uint32_t attribute);
void CharCliAttribDecrease(uint32_t agent, uint32_t attribute);
// The agent must have an attribute state.
const CharCliAttrib* CharCliAttribGetState(uint32_t agent, uint32_t attribute);
uint32_t CharCliAttribGetPointsAvail(uint32_t agent);
uint32_t CharCliAttribGetPointsMax(uint32_t agent);
// The records of the attributes the agent's panel shows, ascending; null after the last. Start
// with *cursor = 0.
const CharCliAttrib* CharCliAttribGetList(uint32_t agent, uint32_t* cursor);
// Rebuilds the agent's list after its professions changed; an agent without a state is logged.
void CharCliAttribRefreshList(uint32_t agent);
