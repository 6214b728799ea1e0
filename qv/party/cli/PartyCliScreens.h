// qv/party/cli/PartyCliScreens.h: the party client as the game's screens reach it. One interface:
// its program implementation forwards, the fake of qv/party/cli/tests/support scripts the answers.
// Main event context thread; the installed interface is not owned.
#pragma once
#include <cstdint>

class PartyCliScreens {
public:
    virtual uint32_t PartyCliGetPartyId() = 0;
    virtual bool PartyCliGetMissionModeFlag() = 0;
    virtual bool PartyCliIsLeader() = 0;
    virtual bool PartyCliIsEnterRequested() = 0;
    // The party's flag 0x100.
    virtual bool PartyCliTestFlag100() = 0;

protected:
    ~PartyCliScreens() = default;
};

PartyCliScreens& PartyCliGetScreens();
// Tests install their fake; null puts the program's client back.
void PartyCliSetScreens(PartyCliScreens* screens);
