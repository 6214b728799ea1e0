// The agents' server messages: {u8 piece size - 1, stream}. Each record reaches the agents' table
// as the game connection hands it over, and a 16 ms frame step follows it; the player's input
// moves agent 1 when it exists, and every owner's notification reads its agent as views do.
#include <cstdint>

#include "base/rtl/Prop.h"
#include "engine/agent/AgentChannel.h"
#include "engine/agent/AgentRecords.h"
#include "engine/map/tests/MapTesting.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"

static uint32_t s_steps;

static void FuzzAgentNotify(const AgentNotifyRecord* record) {
    if (record->kind != AGENT_NOTIFY_REMOVED && AgentIsValid(record->agent)) {
        AgentPoint at;
        float facing[2], velocity[2];
        AgentGetPosition(&at, record->agent);
        AgentGetFacing(facing, record->agent);
        AgentGetVelocity(velocity, record->agent);
    }
}

static void FuzzAgentFactory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, uintptr_t*,
                             float*, uint32_t*) {
    *func = FuzzAgentNotify;
}

// After each record: a frame, and now and then the player's own movement of agent 1.
static int FuzzAgentDispatch(const void* record, void* param) {
    const int result = AgentMsgDispatch(record, param);
    AgentUpdate(16);
    ++s_steps;
    if (AgentIsValid(1)) {
        AgentPoint at;
        AgentGetPosition(&at, 1);
        switch (s_steps % 4) {
            case 0: {
                // A step toward the origin stays inside the world.
                const AgentPoint to = {at.x > 0 ? at.x - 50 : at.x + 50,
                                       at.y > 0 ? at.y - 30 : at.y + 30, at.plane, 0};
                AgentMoveTo(1, to, 0.5f, 1, s_steps);
                break;
            }
            case 1: {
                const float toward[2] = {0, 1};
                AgentSetFacing(1, toward, 2);
                break;
            }
            case 2:
                AgentRotateTo(1, 1.0f, 3.0f, s_steps);
                break;
            default:
                AgentReleaseControl(1);
                break;
        }
    }
    return result;
}

static CFuzzGameChannel& FuzzAgentChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        AgentRegisterMessages();
        return CFuzzGameChannel{MsgChannelAcquire(0, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

static bool FuzzAgentRecord(void* param, const void* record) {
    return FuzzAgentDispatch(record, param) != 0;
}

extern "C" int QV_FUZZ_ENTRY(agent)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzAgentChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    // Each input meets fresh agents, as after a new game connection.
    MapTestingReset();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    MapTestingOpen();
    PathDoubleSetLocate(true);
    AgentSetWorldDims({-4096, -4096, 4096, 4096});
    for (uint32_t def = 1; def <= 4; ++def)   // 5 has none: its creations are refused
        AgentDefRegister(def, FuzzAgentFactory);
    s_steps = 0;
    const uint32_t piece = in.U8() + 1u;
    const std::vector<uint8_t> stream = in.Rest();
    std::vector<uint8_t> record(maxRecvBytes);
    CMsgUnpacker unpacker(record.data(), uint32_t(record.size()),
                          MsgUnpackHooks{FuzzGameLookup, FuzzAgentRecord, &game});
    for (size_t pos = 0; pos < stream.size(); pos += piece) {
        const uint32_t bytes = uint32_t(std::min<size_t>(piece, stream.size() - pos));
        if (!unpacker.Feed(stream.data() + pos, bytes))
            break;
    }
    AgentClearAll(1);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
