// qv/char/cli/CharCliAttribInt.h: the attribute facet's state inside the character client's
// context. Private to qv/char/cli.
#pragma once
#include <cstdint>
#include <vector>

#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliAttrib.h"

// A change the server has not acknowledged yet.
struct CharCliAttribMod {
    uint32_t sequence;
    uint32_t attribute;
    int32_t baseDelta;
    int32_t pointsDelta;
};

struct CharCliAttribState {
    uint32_t agent;
    CharCliAttrib attrib[CHAR_ATTRIBS];
    std::vector<CharCliAttribMod> pending;   // in the order they were sent
    std::vector<uint32_t> freeSequences;     // a stack: the latest released on top
    uint32_t nextSequence;
    std::vector<uint32_t> list;   // attribute indexes, ascending
    uint32_t attribPointsAvail;
    uint32_t attribPointsMax;
};

struct CharCliAttribs {
    std::vector<CharCliAttribState> states;   // sorted by agent
};

void CharCliAttribReset(CharCliAttribs& attribs);
bool CharCliAttribHasState(uint32_t agent);
void CharCliAttribForget(CharCliAttribs& attribs, uint32_t agent);
// Messages 54 to 59.
const MsgRecvEntry* CharCliAttribMsgTable(uint32_t* count);
