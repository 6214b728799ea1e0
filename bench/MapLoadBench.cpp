// Loading a Bloated map of 8 x 8 chunks with a generated ground (the development realm's size),
// beside a memcpy of the same bytes: how far the load is from merely touching the file once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/map/MapInt.h"
#include "engine/map/services/MsProgress.h"
#include "platform/stub/Stub.h"
#include "tools/map/MapWriter.h"

namespace {

constexpr char16_t BENCH_MAP_NAME[] = u"bench.map";

const TArray<uint8_t>& Bloated() {
    static TArray<uint8_t>* s_map = [] {
        std::vector<uint8_t> stripped =
            MapWriteGenerated(38, 8, 8, MapWriterMission(), {u"a", u"b", u"c", u"d"});
        if (stripped.empty())
            abort();
        auto* map = new TArray<uint8_t>;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        if (!MapConvertStage(BENCH_MAP_NAME, uint32_t(stripped.size()), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, map, nullptr, 0))
            abort();
        MsProgressFree(&progress);
        return map;
    }();
    return *s_map;
}

void BM_MapLoadBloated(benchmark::State& state) {
    const TArray<uint8_t>& file = Bloated();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    for (auto _ : state) {
        Map* map = MapLoad(MAP_TYPE_CLIENT, BENCH_MAP_NAME, 0, file.Count(), file.Ptr(), &progress);
        if (!map)
            abort();
        MapDestroy(map);
        state.PauseTiming();
        StubTakeCalls();   // the stand-ins of later layers record their calls
        state.ResumeTiming();
    }
    MsProgressFree(&progress);
    state.SetBytesProcessed(int64_t(state.iterations() * file.Count()));
    state.counters["file_bytes"] = double(file.Count());
}
BENCHMARK(BM_MapLoadBloated)->Unit(benchmark::kMillisecond);

void BM_MapMemcpy(benchmark::State& state) {
    const TArray<uint8_t>& file = Bloated();
    std::vector<uint8_t> copy(file.Count());
    for (auto _ : state) {
        memcpy(copy.data(), file.Ptr(), file.Count());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * file.Count()));
}
BENCHMARK(BM_MapMemcpy)->Unit(benchmark::kMillisecond);

}   // namespace
