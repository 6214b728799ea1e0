// Stand-in for the party client: no party, with its lookups, requests and start-up recorded.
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

void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag) {
    StubRecordf("PartyCliTravelToMap", "%u %d %u %d %u", map, territory, district, language, flag);
}

void PartyCliTravelToLocation(const uint32_t location[4], uint32_t flag) {
    StubRecordf("PartyCliTravelToLocation", "%x %x %x %x %u", location[0], location[1], location[2],
                location[3], flag);
}

void PartyCliTravelKind2(uint32_t flag) {
    StubRecordf("PartyCliTravelKind2", "%u", flag);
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

bool PartyCliIsLeader() {
    StubRecord("PartyCliIsLeader");
    return false;
}

bool PartyCliIsEnterRequested() {
    StubRecord("PartyCliIsEnterRequested");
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
