// Message unpacking against the authentication and game servers' definitions, each complete
// record handed to the client's own handler: {u8 channel (bit 0: game), u8 piece size, stream}.
// The stream is fed in pieces of that size, as a socket may deliver it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"

struct CFuzzChannel {
    MsgChannel* channel = nullptr;
    uint32_t maxRecvBytes = 0;
};

// The authentication channel as the client registers it, without its server-file handle.
static void FuzzRegisterAuth() {
    std::vector<MsgRecvEntry> recv;
    for (const MsgTableRow& row : GC_AUTH_TABLE)
        if (row.dir == MSG_DIR_TO_CLIENT)
            recv.push_back({row.words, row.count, GcAuthGetMsgHandler(row.Id())});
    MsgChannelRegister(GC_PROTOCOL_AUTH, 0, nullptr, 0, recv.data(), uint32_t(recv.size()));
}

static CFuzzChannel* FuzzChannels();

static bool FuzzLookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
    const MsgRecvEntry* entry =
        MsgChannelGetRecvMsg(static_cast<CFuzzChannel*>(param)->channel, id);
    if (!entry || !entry->cmds)
        return false;
    *cmds = entry->cmds;
    *count = entry->count;
    return true;
}

static bool FuzzDispatch(void* param, const void* record) {
    auto* channel = static_cast<CFuzzChannel*>(param);
    uint32_t id;
    memcpy(&id, record, 4);
    // The hello makes a connection current and answers on it: there is no connection here.
    if (channel == &FuzzChannels()[0] && id == GC_AUTH_MSG_HELLO)
        return true;
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel->channel, id & MSG_ID_MAX);
    return !entry->dispatch || entry->dispatch(record, nullptr) != 0;
}

static CFuzzChannel* FuzzChannels() {
    static CFuzzChannel s_channels[2];
    static bool s_made = [] {
        GcAuthMsgInitialize();
        GcGameInitialize();
        FuzzRegisterAuth();
        GcGameRegisterChannel();
        s_channels[0].channel = MsgChannelAcquire(GC_PROTOCOL_AUTH, 0, &s_channels[0].maxRecvBytes);
        s_channels[1].channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &s_channels[1].maxRecvBytes);
        return true;
    }();
    (void)s_made;
    return s_channels;
}

extern "C" int QV_FUZZ_ENTRY(msg)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    CFuzzChannel& channel = FuzzChannels()[in.U8() & 1];
    uint32_t piece = in.U8() + 1u;
    std::vector<uint8_t> stream = in.Rest();
    // Exactly the channel's largest record, on the heap: a write past it is caught.
    std::vector<uint8_t> record(channel.maxRecvBytes);
    MsgUnpackHooks hooks = {FuzzLookup, FuzzDispatch, &channel};
    CMsgUnpacker unpacker(record.data(), uint32_t(record.size()), hooks);
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        uint32_t bytes = uint32_t(std::min<size_t>(piece, stream.size() - pos));
        if (!unpacker.Feed(stream.data() + pos, bytes))
            break;
    }
    // Each input starts from a fresh account, as after a new login.
    GcAuthClearAccount();
    return 0;
}
