// The ground cover's frame: the realm's meadow of grass and flowers drawn as the zones' clusters
// (one merged model per block of 4 x 4 cells), beside the same items drawn one model each, and
// the frame without them. Both take the same one-layer material of the atlas and the same
// atlas-mapped meshes, and give the same picture (pixels_off counts the pixels where they part),
// so the figures compare the batching alone; the ground cover's own cost is a figure less the
// empty frame's. Two pairs of figures:
// - Device (BM_GroundCover*): the whole frame on the software device, the pixels included. Every
//   frame is drawn in full (the device's tiles' memo is off: the frames repeat and would
//   otherwise be recalled), by the device's worker threads (the argument; 1 draws on this thread
//   alone, which the machine's load disturbs least). cpu_ms is the processor time of the whole
//   process a frame.
// - Submission (BM_SubmitGroundCover*): the client's side of the same frame with no pixel work,
//   on the renderer's recording back end: the view state bound, the models culled, sorted and
//   batched, the state and draw records built and executed. With argument 0 the back end only
//   walks the records; with 1 it also pulls what a back end pulls for each drawn item through the
//   callbacks (camera, transforms, depth planes, owner, geometry), and keeps copies of the pulled
//   data, which the figure carries too. draws counts the draw items a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "bench/soft9/Soft9Scenes.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/gr/tests/support/GrFakeDdi.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/zones/ZonesInt.h"
#include "engine/model/Model.h"
#include "platform/d3d9/Soft9.h"
#include "tools/atex/AtexTool.h"
#include "tools/map/ZonesWriter.h"
#include "tools/model/ModelGround.h"

namespace {

constexpr Coord2u SCREEN = {1024, 768};
constexpr RectF MAP_RECT = {-12288, -12288, 12288, 12288};
constexpr float MEADOW_RADIUS = 700;   // the realm's meadow's

// The meadow at the origin, seen from its southern edge.
struct CMeadow {
    CTestScratch dir;
    PropContext* context = nullptr;
    HGrDevice device = nullptr;
    Zones* zones = nullptr;
    std::vector<HHandle> singles;    // the items one model each
    std::vector<HHandle> textured;   // by atlas entry: what the single models clone
    HHandle material = nullptr;

    CMeadow() {
        context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        device = GrSceneOpenDevice(SCREEN);
        auto texture = [&](const char* name, const std::vector<uint32_t>& pixels) {
            TArray<uint8_t> file;
            if (AtexToolEncode(pixels.data(),
                               {MODEL_GROUND_TEXTURE_SIZE, MODEL_GROUND_TEXTURE_SIZE},
                               GR_FORMAT_DXT3, 0, ATEX_MAGIC, &file))
                dir.Write(name, std::vector<uint8_t>(file.begin(), file.end()));
        };
        texture("grass.tex", ModelGroundGrassTexture());
        texture("flower.tex", ModelGroundFlowerTexture());
        dir.Write("grass.mdl", MdwWriteExpanded(ModelGroundGrass(u"grass.tex")));
        dir.Write("flower.mdl", MdwWriteExpanded(ModelGroundFlower(u"flower.tex")));
        ZonesWriterModels models = {u"tree", u"rock", dir.Path("grass.mdl"),
                                    dir.Path("flower.mdl")};
        models.wood = {9000, 9000};
        models.woodRadius = 10;
        models.meadow = {0, 0};
        models.meadowRadius = MEADOW_RADIUS;
        std::vector<std::u16string> names;
        const ZonesWriterChunk chunk = ZonesWriterWoodAndMeadow(MAP_RECT, models, &names);
        std::u16string list;
        for (const std::u16string& name : names)
            list += name + u'\0';
        TArray<uint8_t> stripped, bloated;
        ZonesWrite(MAP_STAGE_STRIP, chunk, &stripped);
        if (!ZonesBloat(MAP_RECT, 0, stripped.Count(), stripped.Ptr(), &bloated))
            return;
        zones = ZonesLoad(MAP_RECT, 0, bloated.Count(), bloated.Ptr(), list.c_str());
        if (!zones)
            return;
        zones->map.shaderFlags = 0;   // the one-layer material, as the single models take
        MapVisInitGrids();
        MapVisFillVisible();
        const Vector3 eye = {0, -900, -300}, target = {0, 0, 0}, up = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        ZonesUpdate(zones, eye, target);

        const uint32_t op = 7, flags = 18;
        material =
            GrMaterialCreate(1, &zones->map.atlasTexture, &op, &flags, nullptr, nullptr, 65664, 10);
        for (const IZones::Cluster* cluster : zones->map.normalClusters)
            AddSingles(*cluster);
    }

    // The cluster's items again, one model each, placed as the cluster places them and textured
    // from the same atlas rectangles: each clones its texture's model, the mesh baked with the
    // atlas coordinates as the cluster bakes it, and takes the item's placement as its transform.
    void AddSingles(const IZones::Cluster& cluster) {
        const IZones::ZoneMap& map = zones->map;
        const IZones::CellRect& window = map.levels[0].window;
        for (int32_t y = std::max(4 * cluster.by, window.y0);
             y < std::min(4 * cluster.by + 4, window.y1); ++y)
            for (int32_t x = std::max(4 * cluster.bx, window.x0);
                 x < std::min(4 * cluster.bx + 4, window.x1); ++x) {
                uint32_t count;
                const IZones::Prop* props = ZoneMapReadCell(zones, 0, x, y, &count, nullptr);
                for (uint32_t i = 0; i < count; ++i) {
                    const IZones::Prop& p = props[i];
                    HHandle model = GrModelClone(Textured(map.textureAtlas[p.texture]));
                    float rows[3][4];
                    ZonesClusterItemRows(p, rows);
                    GrTransformIdentity(GR_TRANSFORM_WORLD);
                    GrTransformMultiplyRows(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
                    GrModelSetTransform(model, 0);
                    GrModelSetRenderGroup(model, 8);
                    singles.push_back(model);
                }
            }
    }

    // The atlas entry's mesh at the origin with its atlas coordinates, made on first use.
    HHandle Textured(uint32_t entry) {
        if (textured.size() <= entry)
            textured.resize(entry + 1, nullptr);
        if (!textured[entry]) {
            const IZones::AtlasEntry& atlas = zones->map.atlas[entry];
            const float x[4] = {1, 0, 0, 0}, y[4] = {0, 1, 0, 0}, z[4] = {0, 0, 1, 0};
            HHandle mesh = atlas.mesh;
            textured[entry] =
                GrModelCreateMerged(1, &mesh, material, &x, &y, &z, &atlas.u, &atlas.v, 0);
        }
        return textured[entry];
    }

    ~CMeadow() {
        for (HHandle model : singles)
            HandleRelease(model);
        for (HHandle model : textured)
            HandleReleaseSafe(model);
        HandleReleaseSafe(material);
        if (zones)
            ZonesDestroy(zones);
        if (device)
            HandleRelease(device);
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }

    // One frame with the models drawn on the software device; with pixels, the frame is read
    // back into them too.
    void Draw(const TArray<HHandle>& models, std::vector<uint32_t>* pixels = nullptr) {
        DrawOn(device, models, pixels);
    }

    void DrawOn(HGrDevice target, const TArray<HHandle>& models,
                std::vector<uint32_t>* pixels = nullptr) {
        // The camera's view state, as the game view binds it to the frame's models.
        GrModelArraySetViewState(models.Count(), models.Ptr());
        GrDeviceClear(target, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF608080);
        GrDeviceRenderModels(target, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(target);
        if (pixels) {
            pixels->assign(size_t(SCREEN.x) * SCREEN.y, 0);
            if (GrDeviceCaptureFrame(target, GR_FORMAT_ARGB_8888, SCREEN, pixels->data()) != 1)
                pixels->assign(pixels->size(), 0xDEADDEAD);
        }
        GrDeviceEndFrame(target);
    }
};

CMeadow& Meadow() {
    static CMeadow* const s_meadow = new CMeadow;
    return *s_meadow;
}

// The clusters' models of the frame, as the map collects them.
void CollectClusters(CMeadow& meadow, TArray<HHandle>* models) {
    models->SetCount(0);
    ZonesCollectModels(meadow.zones, 0, 1.0f / 30, 1.0f, 1, models);
}

TArray<HHandle> SingleModels(const CMeadow& meadow) {
    TArray<HHandle> models;
    for (HHandle model : meadow.singles)
        models.Add(model);
    return models;
}

// The pixels where the clusters' frame and the single models' frame differ by more than a
// blend's rounding in some channel.
uint32_t PixelsOff(CMeadow& meadow) {
    TArray<HHandle> clusters;
    CollectClusters(meadow, &clusters);
    std::vector<uint32_t> a, b;
    meadow.Draw(clusters, &a);
    meadow.Draw(SingleModels(meadow), &b);
    uint32_t off = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (uint32_t shift = 0; shift < 32; shift += 8) {
            const int32_t d = int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF);
            if (d > 4 || d < -4) {
                ++off;
                break;
            }
        }
    return off;
}

// The meadow drawn in full by the argument's worker threads, or null with the benchmark
// skipped.
CMeadow* Loaded(benchmark::State& state) {
    CMeadow& meadow = Meadow();
    if (!meadow.zones) {
        state.SkipWithError("the meadow did not load");
        return nullptr;
    }
    Soft9SetTileMemo(false);
    Soft9SetThreadCount(uint32_t(state.range(0)));
    return &meadow;
}

// Back to the device's defaults for whatever runs next.
void Finish(benchmark::State& state, double start) {
    ReportProcessor(state, start);
    Soft9SetThreadCount(0);
    Soft9SetTileMemo(true);
}

void BM_GroundCoverClusters(benchmark::State& state) {
    CMeadow* meadow = Loaded(state);
    if (!meadow)
        return;
    const uint32_t off = PixelsOff(*meadow);
    TArray<HHandle> models;
    const double start = ProcessSeconds();
    for (auto _ : state) {
        CollectClusters(*meadow, &models);
        meadow->Draw(models);
    }
    Finish(state, start);
    state.counters["models"] = double(models.Count());
    state.counters["items"] = double(meadow->singles.size());
    state.counters["pixels_off"] = double(off);
}
BENCHMARK(BM_GroundCoverClusters)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GroundCoverOneModelEach(benchmark::State& state) {
    CMeadow* meadow = Loaded(state);
    if (!meadow)
        return;
    const TArray<HHandle> models = SingleModels(*meadow);
    const double start = ProcessSeconds();
    for (auto _ : state)
        meadow->Draw(models);
    Finish(state, start);
    state.counters["models"] = double(models.Count());
}
BENCHMARK(BM_GroundCoverOneModelEach)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame without ground cover (clear, flush, end): what both figures above carry besides it.
void BM_GroundCoverNone(benchmark::State& state) {
    CMeadow* meadow = Loaded(state);
    if (!meadow)
        return;
    const TArray<HHandle> models;
    const double start = ProcessSeconds();
    for (auto _ : state)
        meadow->Draw(models);
    Finish(state, start);
}
BENCHMARK(BM_GroundCoverNone)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Submission: the same frames on the recording back end ----

// A device of the recording back end in the software device's mode, the recorder installed over
// the interface for one benchmark: the software device stays open beside it and is sent nothing
// meanwhile. Quiet unless the argument asks for the back end's pulls.
struct CRecorder {
    HGrDevice device = nullptr;
    bool pulls = false;

    explicit CRecorder(benchmark::State& state) : pulls(state.range(0) != 0) {
        GrFakeDdiInstall();
        device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        if (!device)
            return;
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, SCREEN.x);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, SCREEN.y);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        if (GrDeviceValidate(device) != 1) {
            HandleRelease(device);
            device = nullptr;
        }
        GrFakeDdiSetQuiet(!pulls);
    }
    ~CRecorder() {
        if (device) {
            GrDeviceFlush(device);
            HandleRelease(device);
        }
        GrFakeDdiSetQuiet(false);
        Drop();
        GrFakeDdiRemove();
    }

    // One timed frame; what the recorder kept of it is dropped outside the timing.
    void Frame(benchmark::State& state, CMeadow& meadow, const TArray<HHandle>& models) {
        meadow.DrawOn(device, models);
        if (pulls) {
            state.PauseTiming();
            Drop();
            state.ResumeTiming();
        }
    }
    static void Drop() {
        GrFakeDdiTakeCalls();
        GrFakeDdiTakeDrawn();
    }
};

// Runs frames of the models given by `models` (asked each frame) on the recorder, after one frame
// outside the timing that lets it pull the geometry once.
template <class TModels>
void RunSubmission(benchmark::State& state, TModels models) {
    CMeadow& meadow = Meadow();
    if (!meadow.zones) {
        state.SkipWithError("the meadow did not load");
        return;
    }
    CRecorder recorder(state);
    if (!recorder.device) {
        state.SkipWithError("the recording device did not open");
        return;
    }
    TArray<HHandle> frame;
    models(meadow, &frame);
    meadow.DrawOn(recorder.device, frame);
    CRecorder::Drop();
    const uint32_t items = GrFakeDdiItemCount();
    const double start = ProcessSeconds();
    for (auto _ : state) {
        models(meadow, &frame);
        recorder.Frame(state, meadow, frame);
    }
    ReportProcessor(state, start);
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["models"] = double(frame.Count());
    state.counters["draws"] = double(GrFakeDdiItemCount() - items) / frames;
}

// The argument: 0 the records walked only, 1 with the back end's pulls.
void SubmissionArgs(benchmark::internal::Benchmark* bench) {
    bench->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void BM_SubmitGroundCoverClusters(benchmark::State& state) {
    RunSubmission(state, CollectClusters);
}
BENCHMARK(BM_SubmitGroundCoverClusters)->Apply(SubmissionArgs);

void BM_SubmitGroundCoverOneModelEach(benchmark::State& state) {
    RunSubmission(state, [](CMeadow& meadow, TArray<HHandle>* models) {
        if (models->Count() != meadow.singles.size())
            *models = SingleModels(meadow);
    });
}
BENCHMARK(BM_SubmitGroundCoverOneModelEach)->Apply(SubmissionArgs);

void BM_SubmitGroundCoverNone(benchmark::State& state) {
    RunSubmission(state, [](CMeadow&, TArray<HHandle>* models) { models->SetCount(0); });
}
BENCHMARK(BM_SubmitGroundCoverNone)->Apply(SubmissionArgs);

}   // namespace

BENCHMARK_MAIN();
