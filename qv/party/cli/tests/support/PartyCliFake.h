// qv/party/cli/tests/support/PartyCliFake.h: the party client as the screens' tests script it.
// Built, it stands in until destroyed; each answer is a field. A test that needs more derives
// and overrides.
#pragma once

#include "qv/party/cli/PartyCliScreens.h"

class CPartyCliFake : public PartyCliScreens {
public:
    CPartyCliFake() { PartyCliSetScreens(this); }
    virtual ~CPartyCliFake() { PartyCliSetScreens(nullptr); }
    CPartyCliFake(const CPartyCliFake&) = delete;
    CPartyCliFake& operator=(const CPartyCliFake&) = delete;

    uint32_t PartyCliGetPartyId() override { return partyId; }
    bool PartyCliGetMissionModeFlag() override { return alternate; }
    bool PartyCliIsLeader() override { return leader; }
    bool PartyCliIsEnterRequested() override { return enterRequested; }
    bool PartyCliTestFlag100() override { return observerParty; }

    uint32_t partyId = 0;
    bool alternate = false;   // the party plays the mission in its alternate mode
    bool leader = false;
    bool enterRequested = false;
    bool observerParty = false;
};
