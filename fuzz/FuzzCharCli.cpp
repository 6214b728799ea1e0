// The character client's server messages: {u8 local player id, u8 piece size - 1, u8 x 4 agents,
// stream}. Agents 1 to 4 exist as characters before the stream when their byte is non-zero: bit 7
// makes a monster of class (byte & 0x7F), else a player of that id. Afterwards the names are used
// as the windows use them: as nested parameters of a coded string.
#include <cstdint>

#include "base/rtl/Prop.h"
#include "engine/agent/AgentRecords.h"
#include "engine/map/tests/MapTesting.h"
#include "engine/text/Text.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"

static uint32_t s_localPlayer;

static const CharCliOuterProcs* FuzzCharOuter() {
    static const CharCliOuterProcs s_procs = {
        [] { return s_localPlayer; },
        [] { return uint32_t(1); },   // a game map: the parties hear of displays
        [](uint32_t token, uint32_t n) -> uint32_t { return n < 2 ? token + n + 1 : 0; },
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t item) { return item % 8; },
        [] { return uint32_t(12); },
        [] { return uint32_t(0xFFFFFFFF); },
        [] { return uint32_t(0xFFFFFFFF); },
        [](uint32_t, uint32_t) { return uint32_t(0); },
        [](uint32_t, uint32_t) { return uint32_t(0); },
        [](uint32_t) { return uint32_t(1); },
        [](const char16_t* name) { return uint32_t(name[0] == u'I'); },
        [](uint32_t, uint32_t) {},
        [](uint32_t, const uint32_t*, uint32_t) {},
        [](uint32_t, const void*) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [] { return uint32_t(1); },
        [](uint32_t slot) { return slot; },
        [](uint32_t item, CharCliItemLook* look) {
            *look = {item * 3, item & 0xFF, item * 5};
            return item != 4;
        },
        [](uint32_t, const char16_t*) {},
    };
    return &s_procs;
}

static CFuzzGameChannel& FuzzCharChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        CharCliRegisterProps();
        CharCliRegisterMessages();
        CharCliSetOuterProcs(FuzzCharOuter());
        CharCliSetBroadcastProc([](uint32_t, void*) {});
        AvSetBroadcast([](uint32_t, void*) {});
        CharCliSetSendProc([](const void*, uint32_t) {});
        return CFuzzGameChannel{MsgChannelAcquire(0, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

static void FuzzUseName(const char16_t* name) {
    if (name && name[0])
        (void)TextEncodeParams(1, TEXT_PARAM_CODED_FIRST, name, 0);
}

extern "C" int QV_FUZZ_ENTRY(charcli)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzCharChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    // Each input meets a fresh client, as after a new game connection.
    MapTestingReset();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    MapTestingOpen();
    AgentSetWorldDims({-8192, -8192, 8192, 8192});
    s_localPlayer = in.U8();
    const uint32_t piece = in.U8() + 1u;
    for (uint32_t agent = 1; agent <= 4; ++agent) {
        const uint8_t kind = in.U8();
        if (!kind)
            continue;
        const uint32_t base = kind & 0x80 ? CHAR_CLASS_MONSTER_BASE : CHAR_CLASS_PLAYER_BASE;
        AgentMsgCreate create = AgentRecCreate(agent, QV_AGENTDEF_CHAR, 0, 0);
        create.serverValue = base + (kind & 0x7F);
        create.teamToken = 0x100;
        AgentTestSend(create);
    }
    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);

    (void)CharCliAgentGetControlled();
    for (uint32_t agent = 1; agent <= 4; ++agent) {
        if (!AgentIsValid(agent))
            continue;
        FuzzUseName(CharCliAgentGetName(agent));
        (void)CharCliAgentGetLevel(agent);
        (void)CharCliAgentGetAllegiance(agent);
    }
    for (uint32_t playerId = 0; playerId < 256; ++playerId)
        FuzzUseName(CharCliPlayerGetName(playerId));

    AgentClearAll(1);
    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
