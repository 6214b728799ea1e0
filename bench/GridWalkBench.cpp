// Cells per second of the grid line walker beside the classic incremental voxel walk (the
// tests' yardstick), over the same random segments across a 256 x 256 grid. The walker moves its
// point onto every edge it leaves through (two divisions for each edge it tries), because the
// path maps' checksums depend on where those roundings end a segment: it runs at about a tenth of
// the yardstick's rate.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/services/GridLineWalker.h"
#include "engine/services/tests/GridWalkReference.h"

namespace {

const RectF s_world = {-12288, -12288, 12288, 12288};   // cells of 96 units
const uint32_t s_counts[2] = {256, 256};

struct BenchSegment {
    Vector2 from, to;
};

const std::vector<BenchSegment>& Segments() {
    static const std::vector<BenchSegment> segments = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-12200, 12200);
        std::vector<BenchSegment> out(1024);
        for (BenchSegment& s : out)
            s = {{coordinate(random), coordinate(random)},
                 {coordinate(random), coordinate(random)}};
        return out;
    }();
    return segments;
}

}   // namespace

static void BM_GridLineWalker(benchmark::State& state) {
    GridLineWalker walker;
    walker.Init(s_world, s_counts);
    int64_t cells = 0;
    for (auto _ : state) {
        for (const BenchSegment& s : Segments()) {
            if (!walker.Start(s.from, s.to))
                continue;
            int32_t sum = 0;
            do {
                sum += walker.CellX() ^ walker.CellY();
                ++cells;
            } while (walker.Next());
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(cells);
}
BENCHMARK(BM_GridLineWalker);

static void BM_GridWalkReference(benchmark::State& state) {
    int64_t cells = 0;
    for (auto _ : state) {
        for (const BenchSegment& s : Segments()) {
            int32_t sum = 0;
            cells += GridWalkReference(s_world, s_counts, s.from, s.to,
                                       [&sum](int32_t x, int32_t y) { sum += x ^ y; });
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(cells);
}
BENCHMARK(BM_GridWalkReference);
