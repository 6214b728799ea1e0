// The party client's travel requests on the game channel: to a 16-byte location (c2s 174), to a
// map's district (c2s 175) and to the default destination (c2s 176). They test nothing: the Game
// frame asks only while a game connection is up, and the server answers with a redirect to the
// destination's game server (the mission client's s2c 419) or not at all. Main event context
// thread, except PartyCliRegisterMessages.
#include <cstring>
#include <iterator>

#include "base/rtl/Assert.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/party/cli/PartyCli.h"

namespace {

FPartyCliSend s_send;   // main context thread only; null: the game connection

const MsgSendEntry s_cmds[] = {MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_LOCATION),
                               MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_MAP),
                               MSG_SEND_ENTRY(PARTY_CMD_TRAVEL_DEFAULT)};

void PartyCliSend(const void* record, uint32_t bytes) {
    if (s_send)
        s_send(record, bytes);
    else if (MsgConn* conn = GcGameGetConnection())
        MsgConnSend(conn, bytes, record);
}

}   // namespace

void PartyCliRegisterMessages() {
    MsgChannelRegister(GC_PROTOCOL_GAME, 0, s_cmds, uint32_t(std::size(s_cmds)), nullptr, 0);
}

void PartyCliSetSendProc(FPartyCliSend proc) {
    s_send = proc;
}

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
