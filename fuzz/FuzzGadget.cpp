// The gadget client's server messages (s2c 262 to 276): {u8 piece size - 1, u8 x 4 agents,
// stream}, each input meeting a fresh client. Agents 1 to 4 exist before the stream when their
// byte is non-zero: bit 7 makes an agent of definition 3, else a gadget of class (byte & 0x7F).
// The client's effects go to recorders that read what they are given and check what the client
// promises: prop ids of 16 bits, blockers below 32, sight states 1 and 2, finite colour shifts.
// The views take a gadget without a view (its creation waits for the agents' next notification
// flush), so the recorders ask for none. Afterwards the classes and names are read as the views
// and windows read them.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/rtl/Prop.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentRecords.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "qv/agentview/Av.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

constexpr uint32_t AGENTS = 4;

volatile uint32_t s_sink;

void Check(bool ok) {
    if (!ok)
        abort();
}

void ReadText(const char16_t* text) {
    for (; text && *text; ++text)
        s_sink = s_sink + *text;
}

const GadgetCliProcs* FuzzGadgetProcs() {
    static const GadgetCliProcs s_procs = {
        [](uint32_t msgId, void* payload) {
            if (msgId == UI_MSG_SERVER_TEXT_VALUES)
                ReadText(static_cast<const GadgetCliTextValues*>(payload)->text);
            else
                ReadText(static_cast<const GadgetCliSpeech*>(payload)->text);
        },
        [](uint32_t, uint32_t) {},
        [](uint32_t) {},
        [](uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, bool) {},
        [](uint32_t propId, uint32_t, uint32_t) { Check(propId <= 0xFFFF); },
        [](uint32_t propId, const float adjust[5]) {
            Check(propId <= 0xFFFF);
            for (uint32_t i = 0; i < 5; ++i)
                Check(std::isfinite(adjust[i]));
        },
        [](uint32_t propId, uint32_t, FGadgetTextureCallback) { Check(propId <= 0xFFFF); },
        [](uint32_t propId, uint32_t layer, bool) { Check(propId <= 0xFFFF && layer < 32); },
        [](uint32_t propId, uint32_t state) {
            Check(propId <= 0xFFFF && (state == 1 || state == 2));
        },
    };
    return &s_procs;
}

// Team tokens whose low byte is set have a party.
const AvObjectProcs* FuzzGadgetObjects() {
    static const AvObjectProcs s_procs = [] {
        AvObjectProcs procs = AvObjects();
        procs.MissionCliTeamGetPartyId = [](uint32_t token) { return token & 0xFF; };
        return procs;
    }();
    return &s_procs;
}

CFuzzGameChannel& FuzzGadgetChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        GadgetCliRegisterProps();
        GadgetCliRegisterMessages();
        GadgetCliSetProcs(FuzzGadgetProcs());
        AvSetObjectProcs(FuzzGadgetObjects());
        return CFuzzGameChannel{MsgChannelAcquire(0, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(gadget)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzGadgetChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    AgentSetWorldDims({-8192, -8192, 8192, 8192});
    const uint32_t piece = in.U8() + 1u;
    for (uint32_t agent = 1; agent <= AGENTS; ++agent) {
        const uint8_t kind = in.U8();
        if (!kind)
            continue;
        AgentMsgCreate create =
            AgentRecCreate(agent, kind & 0x80 ? QV_AGENTDEF_GADGET_2 : QV_AGENTDEF_GADGET, 0, 0);
        create.serverValue = kind & 0x7F;
        AgentTestSend(create);
    }
    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);

    for (uint32_t index = 0; index < GadgetCliGetClassCount(); ++index)
        ReadText(GadgetCliGetClass(index).name);
    for (uint32_t agent = 1; agent <= AGENTS; ++agent) {
        uint32_t agentDef = 0;
        uintptr_t owner = 0;
        if (AgentGetDefInfo(agent, &agentDef, &owner) && agentDef == QV_AGENTDEF_GADGET)
            ReadText(GadgetCliAgentGetName(agent));
        s_sink = s_sink + GadgetCliAgentGetState(agent);
    }

    AgentClearAll(1);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
