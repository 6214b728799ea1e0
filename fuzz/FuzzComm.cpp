// The comm client's relay of the player's chat lines: {u8 piece size - 1, u8 line count, lines
// (u8 characters, UTF-16 characters), stream}. The lines are sent as the chat sends them, each
// packed as the game connection packs it; then the server's relay requests (s2c 261) arrive, and
// each relayed line is packed as the authentication connection packs its text command.
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/rtl/Str.h"
#include "engine/frame/FrameScreens.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "qv/comm/CommCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcScreens.h"

namespace {

// The shown texts go nowhere.
class CFuzzCommFrames final : public FrameScreens {
public:
    uint32_t FrameKeyEnumOsKeys(uint32_t, uint32_t*, uint32_t*) override { return 0; }
    void FrameMsgBroadcast(uint32_t, void*) override {}
};

// The lines are packed as the game connection packs them, the relayed ones as the authentication
// connection packs its text command.
class CFuzzCommServers final : public GcScreens {
public:
    int GcHasActiveCharacter() override { return 0; }
    int32_t GcGetTerritory() override { return 0; }
    void GcCreateCharacter(const char16_t*) override {}
    bool GcInitialize(uint32_t) override { return false; }
    void GcSendGame(const void* record, uint32_t bytes) override {
        MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, nullptr);
        const MsgSendEntry* entry = MsgChannelGetSendMsg(channel, COMM_CMD_LINE);
        std::vector<uint8_t> wire;
        MsgPackRecord(entry->cmds, entry->count, record, bytes, wire);
        MsgChannelDecRef(channel);
    }
    void GcSendText(const char16_t* line) override {
        // What the authentication connection's text command carries (GcSendText).
        char16_t slot[GC_SEND_TEXT_CHARS];
        StrCopy(slot, line, GC_SEND_TEXT_CHARS);
        const uintptr_t args[] = {GC_AUTH_CMD_TEXT, uintptr_t(slot)};
        std::vector<uint8_t> wire;
        MsgPackArgs(GC_AUTH_CMD_TEXT_DEF, uint32_t(std::size(GC_AUTH_CMD_TEXT_DEF)), args, 2, wire);
    }
    void GcSetPlayerStatus(uint32_t) override {}
    void GcFriendAdd(const char16_t*, const char16_t*, uint32_t) override {}
    void GcFriendSetType(const uint8_t*, const char16_t*, uint32_t) override {}
    void GcFriendRename(const uint8_t*, const char16_t*) override {}
    uint32_t GcGetAccountTerritory() override { return 0; }
    void GcStoreOpen(uint32_t) override {}
    void GcStoreGetCatalog() override {}
    void GcStoreGetCatalogAlt() override {}
    void GcStoreSetBillingInfo(const uint32_t*, const char16_t* const*) override {}
    void GcStoreLogin(const char16_t*, const char16_t*) override {}
    void GcStorePurchase(uint32_t, const uint32_t*, const uint32_t*, const uint32_t*,
                         const char16_t* const*) override {}
    void GcStoreQueryCart(uint32_t, const uint32_t*, const uint32_t*) override {}
    void GcStoreClose() override {}
    uint64_t GcGetAccessMaskA(int) override { return 0; }
    uint64_t GcGetAccessMaskB(int) override { return 0; }
    uint32_t GcGetProductCount(uint32_t) override { return 0; }
};

CFuzzGameChannel& FuzzCommChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        CommCliRegisterMessages();
        static CFuzzCommFrames s_frames;
        static CFuzzCommServers s_servers;
        FrameSetScreens(&s_frames);
        GcSetScreens(&s_servers);
        return CFuzzGameChannel{MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(comm)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzCommChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    CommCliClear();
    const uint32_t piece = in.U8() + 1u;
    for (uint32_t lines = in.U8(); lines; --lines) {
        std::u16string line;
        for (uint32_t chars = in.U8(); chars; --chars)
            line += char16_t(in.U16());
        // The chat edit sends the text before its first NUL.
        CommCliSendLine(line.c_str(), in.U8());
    }
    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);
    for (uint32_t code = 0; code < 128; ++code)
        (void)CommCliCodeText(code);
    return 0;
}
