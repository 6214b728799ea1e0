// Stand-in for the party client: no party, with its lookups, requests and start-up recorded. The
// travel requests are its own (PartyCliTravel.cpp).
#include "qv/party/cli/PartyCli.h"

#include "platform/stub/Stub.h"

const PartySearchEntry* PartyCliGetSearchParty(uint32_t searchId) {
    StubRecordf("PartyCliGetSearchParty", "%u", searchId);
    return nullptr;
}

uint32_t PartyCliGetPlayerCount(uint32_t party) {
    StubRecordf("PartyCliGetPlayerCount", "%u", party);
    return 0;
}

const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index) {
    StubRecordf("PartyCliGetPlayer", "%u, %u", party, index);
    return nullptr;
}

uint32_t PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* index) {
    StubRecordf("PartyCliFindPlayer", "%u, %u", party, playerId);
    if (index)
        *index = 0;
    return 0;
}

uint32_t PartyCliFindMemberByAgent(uint32_t party, uint32_t agent) {
    StubRecordf("PartyCliFindMemberByAgent", "%u, %u", party, agent);
    return 0;
}

void PartyCliReset() {
    StubRecord("PartyCliReset");
}

void PartyCliRegisterProps() {
    StubRecord("PartyCliRegisterProps");
}

uint32_t PartyCliGetPartyId() {
    StubRecord("PartyCliGetPartyId");
    return 0;
}

// The party client keeps no mission mode yet: every party plays the normal mode.
bool PartyCliGetMissionModeFlag() {
    return false;
}

bool PartyCliIsLeader() {
    StubRecord("PartyCliIsLeader");
    return false;
}

bool PartyCliIsEnterRequested() {
    StubRecord("PartyCliIsEnterRequested");
    return false;
}

bool PartyCliIsEnterCommitted() {
    StubRecord("PartyCliIsEnterCommitted");
    return false;
}

bool PartyCliIsEnterInProgress() {
    StubRecord("PartyCliIsEnterInProgress");
    return false;
}

void PartyCliCancelEnter() {
    StubRecord("PartyCliCancelEnter");
}

bool PartyCliTestFlag100() {
    StubRecord("PartyCliTestFlag100");
    return false;
}
