// qv/net/srv/GcServerChannels.cpp: the authentication and game channels without the client,
// registered from their tables (qv/net/cli/GcAuthChannel.h, net/game/GcGameChannel.h). The
// servers only pack and unpack by the definitions; what the client would do with a message it
// receives never runs here, so every receive entry gets a handler that ignores it.
#include <vector>

#include "net/game/GcGameChannel.h"
#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcAuthChannel.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/srv/GcChannelServer.h"

namespace {

int GcServerIgnore(const void*, void*) {
    return 1;
}

void GcServerRegisterChannel(uint32_t protocolId, const MsgTableRow* rows, uint32_t size) {
    std::vector<MsgSendEntry> sends;
    std::vector<MsgRecvEntry> recvs;
    for (uint32_t i = 0; i < size; ++i) {
        if (rows[i].dir == MSG_DIR_TO_SERVER)
            sends.push_back({rows[i].words, rows[i].count});
        else
            recvs.push_back({rows[i].words, rows[i].count, GcServerIgnore});
    }
    MsgChannelRegister(protocolId, 0, sends.data(), uint32_t(sends.size()), recvs.data(),
                       uint32_t(recvs.size()));
}

}   // namespace

uint32_t GcServerCommandBytes(uint32_t protocolId, uint32_t id) {
    const MsgTableRow* row =
        protocolId == GC_PROTOCOL_GAME
            ? MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, MSG_DIR_TO_SERVER, id)
        : protocolId == GC_PROTOCOL_AUTH
            ? MsgTableFind(GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE, MSG_DIR_TO_SERVER, id)
            : nullptr;
    return row ? MsgDefGetMaxBytes(row->words, row->count, MSG_MAX_BUFFER_SIZE) : 0;
}

void GcServerRegisterChannels() {
    GcServerRegisterChannel(GC_PROTOCOL_AUTH, GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE);
    GcServerRegisterChannel(GC_PROTOCOL_GAME, GC_GAME_TABLE, GC_GAME_TABLE_SIZE);
}
