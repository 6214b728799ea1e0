// Stand-in for the party client: no party, with its lookups recorded.
#include "qv/party/cli/PartyCli.h"

#include "platform/stub/Stub.h"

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
