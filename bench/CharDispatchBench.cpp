// The character client's message dispatch: 100,000 native records (integer and float agent
// values, recharge starts and ends) through the registered stubs and their workers, beside a
// hand-written switch over the same records and workers. Broadcasts and sends go nowhere; the
// value kinds chosen reach the pools and the skill bars but no view, so no call recorder runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/rtl/Prop.h"
#include "net/msg/MsgChannel.h"
#include "qv/char/cli/CharCliInt.h"

namespace {

// Four message kinds take turns, so 100,000 records hold 25,000 of each. Setup fills one flat
// array of records once, and both benchmarks then replay that array through the same workers, so
// the difference between them is the cost of finding and calling the stub.
constexpr uint32_t BENCH_RECORDS = 100000;
constexpr uint32_t BENCH_AGENTS = 16;
constexpr uint32_t BENCH_SKILL = 13;

class CCharDispatch {
public:
    // Messages are registered before the channel is acquired, and the property context is made
    // current before CharCliCtx() is first used here.
    CCharDispatch() {
        CharCliRegisterProps();
        CharCliRegisterMessages();
        CharCliSetBroadcastProc([](uint32_t, void*) {});
        CharCliSetSendProc([](const void*, uint32_t) {});
        uint32_t maxBytes = 0;
        m_channel = MsgChannelAcquire(0, 0, &maxBytes);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        // The stride in 32-bit words, rounded up with a spare word when maxBytes is a multiple of
        // 4: 20 and 22 bytes both give 6. The recharge starts write record[4], so it must be at
        // least 5.
        m_words = maxBytes / 4 + 1;
        for (uint32_t agent = 1; agent <= BENCH_AGENTS; ++agent) {
            CharCliMsgHotKeyServerBar bar = {217, agent, 1, {BENCH_SKILL}, 1, {0}, 1};
            CharCliSkillsOnHotKeyBar(CharCliCtx().skills, &bar);
        }
        // Records are arrays of uint32_t, so the float travels as its bit pattern; ThroughSwitch
        // turns it back with the reverse memcpy.
        float half = 0.5f;
        uint32_t halfBits;
        memcpy(&halfBits, &half, sizeof halfBits);
        // resize zero-fills, so words that a kind does not set below stay 0.
        m_records.resize(size_t(BENCH_RECORDS) * m_words);
        for (uint32_t i = 0; i < BENCH_RECORDS; ++i) {
            uint32_t* record = &m_records[size_t(i) * m_words];
            // Agents run from 1 to 16, the ones given a bar above: i = 15 gives 16 and i = 16
            // gives 1 again.
            const uint32_t agent = i % BENCH_AGENTS + 1;
            switch (i % 4) {
                case 0:   // a value kind with no visible effect
                    record[0] = 158, record[1] = 45, record[2] = agent, record[3] = i;
                    break;
                case 1:   // a float kind with no visible effect
                    record[0] = 161, record[1] = 20, record[2] = agent, record[3] = halfBits;
                    break;
                case 2:
                    record[0] = 228, record[1] = agent, record[2] = BENCH_SKILL, record[3] = 0;
                    record[4] = 10;
                    break;
                default:
                    record[0] = 229, record[1] = agent, record[2] = BENCH_SKILL, record[3] = 0;
                    break;
            }
        }
    }
    // The context stops being current before it is destroyed. The object is a function static, so
    // this runs at program exit.
    ~CCharDispatch() {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        MsgChannelDecRef(m_channel);
        CharCliSetBroadcastProc(nullptr);
        CharCliSetSendProc(nullptr);
    }

    // The stub is looked up again for each record, so the lookup is part of the measured time. The
    // result is used unchecked: each id written by the constructor must be registered.
    void ThroughStubs() {
        for (uint32_t i = 0; i < BENCH_RECORDS; ++i) {
            const uint32_t* record = &m_records[size_t(i) * m_words];
            MsgChannelGetRecvMsg(m_channel, record[0])->dispatch(record, nullptr);
        }
    }

    // Calls the workers directly. The casts rely on the message structs having the same word order
    // as the records, with the id in word 0.
    void ThroughSwitch() {
        CharCliSkills* skills = CharCliCtx().skills;
        for (uint32_t i = 0; i < BENCH_RECORDS; ++i) {
            const uint32_t* record = &m_records[size_t(i) * m_words];
            switch (record[0]) {
                case 158:
                    CharCliOnAgentValue(record[1], record[2], 0, record[3]);
                    break;
                case 161: {
                    float value;
                    memcpy(&value, &record[3], sizeof value);
                    CharCliOnAgentFloat(record[1], record[2], 0, value);
                    break;
                }
                case 228:
                    CharCliSkillsOnRechargeStart(
                        skills, reinterpret_cast<const CharCliMsgAgentSkillValue*>(record));
                    break;
                case 229:
                    CharCliSkillsOnRechargeDone(
                        skills, reinterpret_cast<const CharCliMsgAgentSkill*>(record));
                    break;
                default:
                    break;
            }
        }
    }

private:
    MsgChannel* m_channel = nullptr;
    PropContext* m_context = nullptr;
    uint32_t m_words = 0;
    std::vector<uint32_t> m_records;
};

// Built on the first call, which both benchmarks make before their timed loop. They share the one
// object, so client state left by one is what the other starts with.
CCharDispatch& Dispatch() {
    static CCharDispatch s_dispatch;
    return s_dispatch;
}

void BM_CharDispatchStubs(benchmark::State& state) {
    CCharDispatch& dispatch = Dispatch();
    for (auto _ : state)
        dispatch.ThroughStubs();
    state.SetItemsProcessed(int64_t(state.iterations()) * BENCH_RECORDS);
}
BENCHMARK(BM_CharDispatchStubs)->Unit(benchmark::kMillisecond);

void BM_CharDispatchSwitch(benchmark::State& state) {
    CCharDispatch& dispatch = Dispatch();
    for (auto _ : state)
        dispatch.ThroughSwitch();
    state.SetItemsProcessed(int64_t(state.iterations()) * BENCH_RECORDS);
}
BENCHMARK(BM_CharDispatchSwitch)->Unit(benchmark::kMillisecond);

}   // namespace
