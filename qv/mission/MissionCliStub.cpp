// Stand-in for the mission client's teams: it keeps no parties by team yet, so a map has no teams
// and the HUD shows no match frame.
#include "qv/mission/MissionCli.h"

void MissionCliEnumTeamTokens(TArray<uint32_t>*) {}

uint32_t MissionCliTeamGetPartyId(uint32_t, uint32_t) {
    return 0;
}

const char16_t* MissionCliPartyGetName(uint32_t) {
    return u"";
}

uint32_t MissionCliPartyGetRank(uint32_t) {
    return 0;
}

uint32_t MissionCliPartyGetRating(uint32_t) {
    return 0;
}

int32_t MissionCliPartyGetTerritory(uint32_t) {
    return 7;   // unknown
}

uint32_t MissionCliPartyGetTeamColor(uint32_t) {
    return 0;
}

const void* MissionCliPartyGetTabard(uint32_t) {
    return nullptr;
}
