// The gadget client's server messages (s2c 262 to 276): {u8 piece size - 1, u8 x 4 agents,
// stream}, each input meeting a fresh client. Agents 1 to 4 exist before the stream when their
// byte is non-zero: bit 7 makes an agent of definition 3, else a gadget of class (byte & 0x7F).
// The client's effects go to the owners' fakes, which read what they are given and check what the
// client promises: prop ids of 16 bits, blockers below 32, sight states 1 and 2, finite colour
// shifts. The views take a gadget without a view (its creation waits for the agents' next
// notification flush), so the fakes ask for none. Afterwards the classes and names are read as
// the views and windows read them.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/rtl/Prop.h"
#include "engine/agent/Agent.h"
#include "engine/agent/AgentRecords.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/map/tests/support/MapFake.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/tests/support/AvFake.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/mission/tests/support/MissionCliFake.h"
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

// The broadcasts' texts are read; the views are left alone.
class CFuzzGadgetFrames final : public CFrameFake {
public:
    void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
        if (msgId == UI_MSG_SERVER_TEXT_VALUES)
            ReadText(static_cast<const GadgetCliTextValues*>(payload)->text);
        else
            ReadText(static_cast<const GadgetCliSpeech*>(payload)->text);
    }
};
class CFuzzGadgetViews final : public CAvFake {
public:
    void AvGadgetCreate(uint32_t, uint32_t) override {}
    void AvGadgetDestroy(uint32_t) override {}
    void AvGadgetLaunch(uint32_t) override {}
    void AvGadgetSetTeamColor(uint32_t, uint32_t) override {}
    void AvGadgetSetParty(uint32_t, uint32_t) override {}
    void AvGadgetPlayOpen(uint32_t, uint32_t) override {}
    void AvGadgetPlayClose(uint32_t, uint32_t) override {}
    void AvGadgetSetUntargetable(uint32_t, bool) override {}
};
class CFuzzGadgetMap final : public CMapFake {
public:
    void MapPropPlaySequence(uint32_t propId, uint32_t, uint32_t) override {
        Check(propId <= 0xFFFF);
    }
    void MapPropSetColorAdjust(uint32_t propId, const float adjust[5]) override {
        Check(propId <= 0xFFFF);
        for (uint32_t i = 0; i < 5; ++i)
            Check(std::isfinite(adjust[i]));
    }
    void MapPropSetTextureCallback(uint32_t propId, uint32_t, FMapPropTextureCallback) override {
        Check(propId <= 0xFFFF);
    }
    void MapSetPropLayerOpen(uint32_t propId, uint32_t layer, bool) override {
        Check(propId <= 0xFFFF && layer < 32);
    }
    void MapSetPropSightState(uint32_t propId, uint32_t state) override {
        Check(propId <= 0xFFFF && (state == 1 || state == 2));
    }
};
// Team tokens whose low byte is set have a party.
class CFuzzGadgetMission final : public CMissionCliFake {
public:
    uint32_t MissionCliTeamGetPartyId(uint32_t token, uint32_t) override { return token & 0xFF; }
};

CFuzzGameChannel& FuzzGadgetChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        GadgetCliRegisterProps();
        GadgetCliRegisterMessages();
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
    // Installed while this input runs, so that the other targets of one program meet their own.
    CFuzzGadgetFrames frames;
    CFuzzGadgetViews views;
    CFuzzGadgetMap map;
    CFuzzGadgetMission mission;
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
