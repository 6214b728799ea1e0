// The item client's receive path: 1,000 detailed items (s2c 352, twelve codes each) as wire bytes
// through the channel's unpacker into the registered stub and the item client's workers, beside
// the same bytes through the same unpacker to a handler that only consumes each record. Each
// round starts from an empty item table, so every record creates its item; broadcasts go nowhere.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "base/rtl/Prop.h"
#include "net/game/GcGameChannel.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "qv/item/ItemCli.h"

namespace {

constexpr uint32_t BENCH_ITEMS = 1000;
constexpr uint32_t BENCH_CODES = 12;

class CItemDispatch {
public:
    CItemDispatch() {
        ItemCliRegisterProps();
        ItemCliRegisterMessages();
        ItemCliSetBroadcastProc([](uint32_t, void*) {});
        ItemCliSetSendProc([](const void*, uint32_t) {});
        m_channel = MsgChannelAcquire(0, 0, &m_maxBytes);
        m_record.resize(m_maxBytes / 4 + 1);
        const uint32_t* def = ITEM_MSG_ITEM_DETAILS_DEF;
        const auto count = uint32_t(std::size(ITEM_MSG_ITEM_DETAILS_DEF));
        for (uint32_t item = 1; item <= BENCH_ITEMS; ++item) {
            // {id, item, file, type, material, colour, formula + 1, formula value, flags, value},
            // then {definition, quantity, base name[64], code count, codes[64]}
            std::vector<uint32_t> record = {def[0], item, 0x1000 + item, 8, 3, 0x21, 0, 0, 0, 25};
            record.insert(record.end(), {item, 1});
            char16_t name[64] = u"Lantern moss";
            const size_t nameAt = record.size();
            record.resize(nameAt + sizeof name / 4);
            memcpy(&record[nameAt], name, sizeof name);
            record.push_back(BENCH_CODES);
            for (uint32_t code = 0; code < ITEM_CODES_MAX; ++code)
                record.push_back(code < BENCH_CODES ? (600 + code) << 20 | code : 0);
            const size_t start = m_wire.size();
            MsgPackRecord(def, count, record.data(), uint32_t(record.size() * 4), m_wire);
            m_wire[start + 1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // the server's flag
        }
    }
    ~CItemDispatch() {
        MsgChannelDecRef(m_channel);
        ItemCliSetBroadcastProc(nullptr);
        ItemCliSetSendProc(nullptr);
    }

    // The bytes through the unpacker; dispatch hands each record on.
    template <bool (*Dispatch)(void* param, const void* record)>
    void Feed() {
        const MsgUnpackHooks hooks = {Lookup, Dispatch, m_channel};
        CMsgUnpacker unpacker(m_record.data(), m_maxBytes, hooks);
        if (!unpacker.Feed(m_wire.data(), uint32_t(m_wire.size())))
            abort();
    }

    static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
        const MsgRecvEntry* entry = MsgChannelGetRecvMsg(static_cast<MsgChannel*>(param), id);
        if (!entry)
            return false;
        *cmds = entry->cmds;
        *count = entry->count;
        return true;
    }
    static bool ToItemClient(void* param, const void* record) {
        uint32_t id;
        memcpy(&id, record, sizeof id);
        return MsgChannelGetRecvMsg(static_cast<MsgChannel*>(param), id)->dispatch(record, nullptr);
    }
    static bool Consume(void*, const void* record) {
        benchmark::DoNotOptimize(record);
        return true;
    }

private:
    MsgChannel* m_channel = nullptr;
    uint32_t m_maxBytes = 0;
    std::vector<uint32_t> m_record;
    std::vector<uint8_t> m_wire;
};

CItemDispatch& Dispatch() {
    static CItemDispatch s_dispatch;
    return s_dispatch;
}

void BM_ItemDetailsIntoItemClient(benchmark::State& state) {
    CItemDispatch& dispatch = Dispatch();
    for (auto _ : state) {
        state.PauseTiming();
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        state.ResumeTiming();
        dispatch.Feed<CItemDispatch::ToItemClient>();
        state.PauseTiming();
        PropContextSet(nullptr);
        PropContextDestroy(context);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BENCH_ITEMS);
}
BENCHMARK(BM_ItemDetailsIntoItemClient)->Unit(benchmark::kMicrosecond);

void BM_ItemDetailsConsumed(benchmark::State& state) {
    CItemDispatch& dispatch = Dispatch();
    for (auto _ : state)
        dispatch.Feed<CItemDispatch::Consume>();
    state.SetItemsProcessed(int64_t(state.iterations()) * BENCH_ITEMS);
}
BENCHMARK(BM_ItemDetailsConsumed)->Unit(benchmark::kMicrosecond);

}   // namespace
