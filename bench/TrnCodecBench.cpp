// The terrain's height codec on a 64 x 64-chunk value-noise terrain (2048 x 2048 heights), in MB/s
// of f32 output, beside zlib's and libdeflate's inflate of the same heights deflated at level 9.
// The counters give each stream's size.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "engine/map/terrain/TrnCodec.h"
#include "tools/map/TrnNoise.h"
#include "tools/map/TrnWriter.h"

namespace {

constexpr uint32_t BENCH_CELLS = 64 * CHUNK_SIZE;

struct CHeights {
    TArray<uint8_t> stream;          // the height codec's stream
    std::vector<float> heights;      // what it decodes to, block-major
    std::vector<uint8_t> deflated;   // the same floats, deflated at level 9
    uLong deflatedBytes = 0;
};

// The static's initializer runs once, on the first call, and the struct is never freed. Each
// benchmark calls this before its loop, so the noise, the encoding and the slow level 9 deflate
// stay out of the timings.
const CHeights& Heights() {
    static CHeights* s_data = [] {
        auto* data = new CHeights;
        TArray<float> wanted;
        TrnNoiseHeights(38, BENCH_CELLS, BENCH_CELLS, -1800, -100, &wanted);
        TArray<float> rows;
        // The heights the stream decodes to come back in rows. Those, not wanted, become the
        // reference for the comparison and the input to deflate.
        if (!TrnWriteHeights(BENCH_CELLS, BENCH_CELLS, wanted.Ptr(), nullptr, &data->stream, &rows))
            abort();
        data->heights.resize(rows.Count());
        TrnRowMajorToBlockMajor({BENCH_CELLS, BENCH_CELLS}, 4, rows.Ptr(), data->heights.data());
        uLong bytes = uLong(data->heights.size() * 4);
        data->deflated.resize(compressBound(bytes));
        // compress2 reads this as the buffer's capacity and overwrites it with the size written.
        // The vector keeps its worst-case length, so readers must pass deflatedBytes, not
        // deflated.size().
        data->deflatedBytes = uLongf(data->deflated.size());
        if (compress2(data->deflated.data(), &data->deflatedBytes,
                      reinterpret_cast<const Bytef*>(data->heights.data()), bytes, 9) != Z_OK)
            abort();
        return data;
    }();
    return *s_data;
}

// Throughput counts decoded floats, not stream bytes, so the rates compare directly although the
// streams differ in size: 2048 x 2048 heights make 16,777,216 bytes an iteration.
void Report(benchmark::State& state, size_t streamBytes) {
    size_t bytes = Heights().heights.size() * 4;
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["stream_bytes"] = double(streamBytes);
    state.counters["f32_bytes"] = double(bytes);
}

void BM_TrnHeightDecode(benchmark::State& state) {
    const CHeights& data = Heights();
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.SetCount(0);
        // The decoder takes the cursor by address and can move it, so each iteration starts from a
        // fresh one.
        const uint8_t* cursor = data.stream.Ptr();
        if (!TrnHeightDecode({BENCH_CELLS, BENCH_CELLS}, &cursor,
                             data.stream.Ptr() + data.stream.Count(), &out))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.Ptr());
    }
    // A bitwise check outside the timed loop; it sees the last iteration's output.
    if (memcmp(out.Ptr(), data.heights.data(), data.heights.size() * 4))
        state.SkipWithError("decoded heights differ");
    Report(state, data.stream.Count());
}
BENCHMARK(BM_TrnHeightDecode)->Unit(benchmark::kMillisecond);

void BM_TrnHeightZlibInflate(benchmark::State& state) {
    const CHeights& data = Heights();
    std::vector<float> out(data.heights.size());
    for (auto _ : state) {
        // In: the capacity; out: the inflated length. It is therefore set again for each call.
        uLongf bytes = uLongf(out.size() * 4);
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &bytes, data.deflated.data(),
                       data.deflatedBytes) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, data.deflatedBytes);
}
BENCHMARK(BM_TrnHeightZlibInflate)->Unit(benchmark::kMillisecond);

void BM_TrnHeightLibdeflateInflate(benchmark::State& state) {
    const CHeights& data = Heights();
    // libdeflate reads the zlib wrapper that compress2 wrote.
    std::vector<float> out(data.heights.size());
    // Allocated once outside the loop, whereas zlib's uncompress sets up and tears down its
    // inflate state in every call.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        // With a null actual-size pointer libdeflate succeeds only if the output fills the buffer
        // exactly, so a short result counts as a failure.
        if (libdeflate_zlib_decompress(decompressor, data.deflated.data(), data.deflatedBytes,
                                       out.data(), out.size() * 4, nullptr) != LIBDEFLATE_SUCCESS)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(decompressor);
    Report(state, data.deflatedBytes);
}
BENCHMARK(BM_TrnHeightLibdeflateInflate)->Unit(benchmark::kMillisecond);

}   // namespace
