// The message connection from its first byte: the clear key-agreement records, then the
// encrypted stream of the game channel, {u8 piece size, stream} fed in pieces of that size.
// Without a key-exchange record the agreed key is the server's 20 bytes, so seeds can encrypt.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzUtil.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"

static int FuzzStatus(void* param, uint32_t code) {
    return 1;
}

extern "C" int QV_FUZZ_ENTRY(handshake)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    static bool s_registered = [] {
        GcGameInitialize();
        GcGameRegisterChannel();
        return true;
    }();
    (void)s_registered;
    CFuzzInput in(data, size);
    uint32_t piece = in.U8() + 1u;
    std::vector<uint8_t> stream = in.Rest();
    static const uint8_t seed[MSGCONN_KEY_BYTES] = {1};
    MsgConn* conn =
        MsgConnOpen(nullptr, GC_PROTOCOL_GAME, FuzzStatus, 0, nullptr, sizeof seed, seed);
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        uint32_t bytes = uint32_t(std::min<size_t>(piece, stream.size() - pos));
        if (!MsgConnReceive(conn, stream.data() + pos, bytes, nullptr))
            break;
    }
    MsgConnClose(conn, 0, 0);
    return 0;
}
