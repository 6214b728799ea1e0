// CRC-32 throughput over buffers from a network packet to an archive stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/rtl/Crc32.h"

static void BM_CrcCompute(benchmark::State& state) {
    std::vector<uint8_t> data(size_t(state.range(0)));
    for (size_t index = 0; index < data.size(); ++index)
        data[index] = uint8_t(index * 131 + 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcCompute(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrcCompute)->Arg(64)->Arg(4096)->Arg(1 << 20);
