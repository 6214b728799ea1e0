// The map's visibility update on a map of the development realm's size (8 x 8 chunks of generated
// ground, seen from its preview camera): a still camera (the frustum clip and the levels only)
// beside the same update with every ray cast again (a new water plane each frame) and with the
// block heights rebuilt as well (a reset cache).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "base/rtl/Handle.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/MapInt.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsProgress.h"
#include "platform/stub/Stub.h"
#include "tools/map/MapWriter.h"

namespace {

const Vector3 BENCH_EYE = {0.0f, -9000.0f, -6000.0f};

uint32_t BenchVisExecute(uint32_t, uint32_t, const void*) {
    return DDI_OK;
}

// The generated map opened as the current one, and a device whose view is the preview camera's.
struct CBenchVisScene {
    CBenchVisScene() {
        MapVisInitGrids();
        MapWriterMission mission;
        std::vector<uint8_t> stripped =
            MapWriteGenerated(0x5EED0002, 8, 8, mission, {u"a", u"b", u"c", u"d"});
        TArray<uint8_t> bloated;
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        if (stripped.empty() ||
            !MapConvertStage(u"bench.map", uint32_t(stripped.size()), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated, nullptr, 0))
            abort();
        MsProgressFree(&progress);
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("qv-vis-bench-" + std::to_string(getpid()) + "-" +
                                            std::to_string(std::random_device{}()) + ".map");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bloated.Ptr()), bloated.Count());
        std::u16string path = u"Z:";
        for (char c : file.string())
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        const bool opened = MapOpen(path.c_str(), 0, nullptr, 0);
        std::filesystem::remove(file);
        if (!opened || !MapGetCurrent()->visData)
            abort();

        GrTestSetExecute(GR_INTERFACE_DX9, BenchVisExecute);
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        GrTestResetTransforms();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, 4.0f / 3,
                               GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, BENCH_EYE, {0.0f, 0.0f, -1200.0f}, {0, 0, -1});
        StubTakeCalls();
    }
    ~CBenchVisScene() {
        MapClose();
        HandleRelease(m_device);
        StubTakeCalls();
    }

    HGrDevice m_device;
};

void BenchVisUpdate(benchmark::State& state, float waterZ, uint32_t* moved) {
    uint32_t reflectVisible;
    MapVisUpdate(BENCH_EYE.x, BENCH_EYE.y, BENCH_EYE.z, waterZ, moved, &reflectVisible);
    benchmark::DoNotOptimize(reflectVisible);
}

void BM_MapVisUpdateStill(benchmark::State& state) {
    CBenchVisScene scene;
    uint32_t moved;
    BenchVisUpdate(state, 0.0f, &moved);
    for (auto _ : state)
        BenchVisUpdate(state, 0.0f, &moved);
    if (moved)
        state.SkipWithError("a still camera cast again");
}
BENCHMARK(BM_MapVisUpdateStill)->Unit(benchmark::kMicrosecond);

void BM_MapVisUpdateRecast(benchmark::State& state) {
    CBenchVisScene scene;
    uint32_t moved;
    float waterZ = 0.0f;
    for (auto _ : state)
        BenchVisUpdate(state, waterZ += 1.0f, &moved);
}
BENCHMARK(BM_MapVisUpdateRecast)->Unit(benchmark::kMicrosecond);

void BM_MapVisUpdateRebuild(benchmark::State& state) {
    CBenchVisScene scene;
    uint32_t moved;
    for (auto _ : state) {
        MapVisResetCache();
        BenchVisUpdate(state, 0.0f, &moved);
    }
}
BENCHMARK(BM_MapVisUpdateRebuild)->Unit(benchmark::kMicrosecond);

}   // namespace
