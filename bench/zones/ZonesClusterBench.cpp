// The ground cover's frame on the software device: the realm's meadow of grass and flowers drawn
// as the zones' clusters (one merged model per block of 4 x 4 cells), beside the same items drawn
// one model each, and the frame without them. Both take the same one-layer material of the atlas,
// so the figures compare the batching alone; the ground cover's own cost is a figure less the
// empty frame's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/map/Map.h"
#include "engine/map/MapVis.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/zones/ZonesInt.h"
#include "engine/model/Model.h"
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
    std::vector<HHandle> singles;   // the items one model each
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

    // The cluster's items again, one model each, placed and textured as the cluster places them.
    void AddSingles(const IZones::Cluster& cluster) {
        for (int32_t y = 4 * cluster.by; y < 4 * cluster.by + 4; ++y)
            for (int32_t x = 4 * cluster.bx; x < 4 * cluster.bx + 4; ++x) {
                uint32_t count;
                const IZones::Prop* props = ZoneMapReadCell(zones, 0, x, y, &count, nullptr);
                for (uint32_t i = 0; i < count; ++i) {
                    const IZones::Prop& p = props[i];
                    const uint32_t entry = zones->map.textureAtlas[p.texture];
                    HHandle mesh = zones->map.atlas[entry].mesh;
                    HHandle model = GrModelCreate(1, &mesh, &material, nullptr, nullptr);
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

    ~CMeadow() {
        for (HHandle model : singles)
            HandleRelease(model);
        HandleReleaseSafe(material);
        if (zones)
            ZonesDestroy(zones);
        if (device)
            HandleRelease(device);
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }

    void Draw(TArray<HHandle>& models) {
        // The camera's view state, as the game view binds it to the frame's models.
        GrModelArraySetViewState(models.Count(), models.Ptr());
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF608080);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        GrDeviceFlush(device);
        GrDeviceEndFrame(device);
    }
};

CMeadow& Meadow() {
    static CMeadow* const s_meadow = new CMeadow;
    return *s_meadow;
}

// The meadow, or null with the benchmark skipped.
CMeadow* Loaded(benchmark::State& state) {
    CMeadow& meadow = Meadow();
    if (meadow.zones)
        return &meadow;
    state.SkipWithError("the meadow did not load");
    return nullptr;
}

void BM_GroundCoverClusters(benchmark::State& state) {
    CMeadow* meadow = Loaded(state);
    if (!meadow)
        return;
    TArray<HHandle> models;
    for (auto _ : state) {
        models.SetCount(0);
        ZonesCollectModels(meadow->zones, 0, 1.0f / 30, 1.0f, 1, &models);
        meadow->Draw(models);
    }
    state.counters["models"] = double(models.Count());
    state.counters["items"] = double(meadow->singles.size());
}
BENCHMARK(BM_GroundCoverClusters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GroundCoverOneModelEach(benchmark::State& state) {
    CMeadow* meadow = Loaded(state);
    if (!meadow)
        return;
    TArray<HHandle> models;
    for (HHandle model : meadow->singles)
        models.Add(model);
    for (auto _ : state)
        meadow->Draw(models);
    state.counters["models"] = double(models.Count());
}
BENCHMARK(BM_GroundCoverOneModelEach)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame without ground cover (clear, flush, end): what both figures above carry besides it.
void BM_GroundCoverNone(benchmark::State& state) {
    CMeadow& meadow = Meadow();
    TArray<HHandle> models;
    for (auto _ : state)
        meadow.Draw(models);
}
BENCHMARK(BM_GroundCoverNone)->Unit(benchmark::kMillisecond)->UseRealTime();

}   // namespace

BENCHMARK_MAIN();
