// The party client's travel requests on the game channel: to a 16-byte location (c2s 174), to a
// map's district (c2s 175) and to the default destination (c2s 176). They test nothing: the Game
// frame asks only while a game connection is up, and the server answers with a redirect to the
// destination's game server (the mission client's s2c 419) or not at all. Main event context
// thread.
#include <cstring>

#include "base/rtl/Assert.h"
#include "qv/party/cli/PartyCliInt.h"

void PartyCliTravelToLocation(const uint32_t location[4], uint32_t flag) {
    ASSERT(location);
    struct {
        uint32_t id;
        uint8_t location[16];
        uint32_t flag;
    } record = {PARTY_CMD_TRAVEL_LOCATION, {}, flag};
    static_assert(sizeof record == 24);
    memcpy(record.location, location, sizeof record.location);
    PartyCliSend(&record, sizeof record);
}

void PartyCliTravelToMap(uint32_t map, int32_t territory, uint32_t district, int32_t language,
                         uint32_t flag) {
    // Signed values travel as their low bytes: -3 keeps the territory, -2 is international, a
    // language of -1 is any.
    const uint32_t record[] = {PARTY_CMD_TRAVEL_MAP, map, uint32_t(territory), district,
                               uint32_t(language),   flag};
    PartyCliSend(record, sizeof record);
}

void PartyCliTravelKind2(uint32_t flag) {
    const uint32_t record[] = {PARTY_CMD_TRAVEL_DEFAULT, flag};
    PartyCliSend(record, sizeof record);
}
