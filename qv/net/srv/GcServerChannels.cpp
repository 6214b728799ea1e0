// qv/net/srv/GcServerChannels.cpp: the client's channel tables without the client.
// The servers only pack and unpack by the definitions; what the client would do with a message it
// receives never runs here, so every receive entry gets a handler that ignores it.
#include <vector>

#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/srv/GcChannelServer.h"

namespace {

using FGcServerGetDef = const uint32_t* (*)(uint32_t id, uint32_t* count);

int GcServerIgnore(const void*, void*) {
    return 1;
}

void GcServerRegisterChannel(uint32_t protocolId, FGcServerGetDef getCmd, FGcServerGetDef getMsg) {
    std::vector<MsgSendEntry> sends;
    std::vector<MsgRecvEntry> recvs;
    for (uint32_t id = 0; id <= MSG_ID_MAX; ++id) {
        uint32_t count = 0;
        if (const uint32_t* cmds = getCmd(id, &count))
            sends.push_back({cmds, count});
        if (const uint32_t* cmds = getMsg(id, &count))
            recvs.push_back({cmds, count, GcServerIgnore});
    }
    MsgChannelRegister(protocolId, 0, sends.data(), uint32_t(sends.size()), recvs.data(),
                       uint32_t(recvs.size()));
}

}   // namespace

uint32_t GcServerCommandBytes(uint32_t protocolId, uint32_t id) {
    uint32_t maxRecvBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(protocolId, 0, &maxRecvBytes);
    if (!channel)
        return 0;
    const MsgSendEntry* entry = MsgChannelFindSendMsg(channel, id);
    const uint32_t bytes =
        entry ? MsgDefGetMaxBytes(entry->cmds, entry->count, MSG_MAX_BUFFER_SIZE) : 0;
    MsgChannelDecRef(channel);
    return bytes;
}

void GcServerRegisterChannels() {
    GcServerRegisterChannel(GC_PROTOCOL_AUTH, GcAuthGetCmdDef, GcAuthGetMsgDef);
    GcServerRegisterChannel(GC_PROTOCOL_GAME, GcGameGetCmdDef, GcGameGetMsgDef);
}
