// The client's world frame at 1024x768 on the software device, by worker thread count: the game
// view on the realm's map (its own content writers' map, opened in-process as the downloader
// stores it, no network), the follow camera behind the player's character, every frame the view,
// the camera, the map, the agent views and the device do their work. Beside it, in the same run,
// the software device's own world scene as the yardstick. Frames per second come out as items per
// second, with the processor time of the whole process a frame (cpu_ms) and the blocks a steady
// frame takes from the memory front end (allocs, a frame; the goal is 0). The second argument is
// the device's tiles' memo (1 as in the client); the third post-processing (1 as in the client
// with the option on: the environment's bloom runs through the passes; 0: the frame is drawn
// directly with the grey overlay in bloom's stead). bloom_passes says which of the two the
// measured frames took (1 the passes). frame_hash stands for the pixels of the frame the warm-up
// leaves: equal in every row of one post-processing setting, and between builds that draw the
// same. Run a Release build.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/testing/TestHeapCount.h"
#include "base/testing/Testing.h"
#include "bench/BenchScratch.h"
#include "bench/soft9/Soft9Scenes.h"
#include "engine/services/PostProc.h"
#include "engine/services/PostProcInt.h"
#include "qv/ui/game/tests/e2e/GmViewWorld.h"

namespace {

// Frames after entering before the measured ones: the camera has come to rest behind the
// character, the ground has streamed in, and the caches the frame fills are full.
constexpr uint32_t WORLD_WARM_FRAMES = 120;

class CWorldFrame : public CGmViewWorld {
public:
    // False, with the failure printed, when the world could not be entered. Without
    // post-processing the frame is drawn as the client draws it with the option off.
    bool Open(bool postProcess) {
        SetUp();
        if (!postProcess)
            PostProcShutdown();
        if (!HasFatalFailure())
            Enter();
        for (uint32_t frame = 0; !HasFatalFailure() && frame < WORLD_WARM_FRAMES; ++frame)
            Frame();
        return !HasFatalFailure();
    }
    void Close() { TearDown(); }
    using CGmViewWorld::Frame;

    // A hash of the frame the warm-up left (FNV-1a over the colour bytes, 48 bits), so that the
    // runs of two builds, and of every thread count, show whether they draw the same pixels.
    double FrameHash() {
        std::vector<uint32_t> pixels(size_t(SCREEN.x) * SCREEN.y);
        if (GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, SCREEN, pixels.data()) != 1)
            return 0;
        uint64_t hash = 14695981039346656037ull;
        for (uint32_t pixel : pixels)
            for (uint32_t shift = 0; shift < 24; shift += 8)
                hash = (hash ^ ((pixel >> shift) & 0xFF)) * 1099511628211ull;
        return double(hash >> 16);
    }

private:
    void TestBody() override {}
};

void WorldFrame(benchmark::State& state) {
    Soft9SetThreadCount(uint32_t(state.range(0)));
    Soft9SetTileMemo(state.range(1) != 0);
    {
        CWorldFrame world;
        if (!world.Open(state.range(2) != 0)) {
            state.SkipWithError("the realm's map could not be entered");
        } else {
            state.counters["frame_hash"] = world.FrameHash();
            state.counters["bloom_passes"] = (PostProcGetFrameBits() & POSTPROC_BLOOM) ? 1 : 0;
            CTestHeapCounter heap;
            const double start = ProcessSeconds();
            for (auto _ : state)
                CWorldFrame::Frame();
            const uint64_t allocations = heap.Count();
            ReportProcessor(state, start);
            state.counters["allocs"] =
                benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
        }
        world.Close();
    }
    Soft9SetTileMemo(true);
    Soft9SetThreadCount(0);
}
BENCHMARK(WorldFrame)
    ->Args({1, 1, 1})
    ->Args({1, 1, 0})
    ->Args({4, 1, 1})
    ->Args({8, 1, 1})
    ->Args({8, 0, 1})
    ->Args({8, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The yardstick: the software device's own world scene, drawn in full.
void Soft9World(benchmark::State& state) {
    Soft9Scene(state, [](CSoft9Scene& scene) { scene.DrawWorld(); });
}
BENCHMARK(Soft9World)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

int main(int argc, char** argv) {
    return BenchRunInScratchFolder(argc, argv, "world-bench");
}
