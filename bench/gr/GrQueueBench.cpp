// The render queue: GrDeviceRenderModels over many models of two submodels each, spread over the
// sort groups, drawn and flushed into a back end that accepts every record unread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"

namespace {

// Materials as the queue sees them: draw information chosen by the benchmark.
class CBenchMaterial : public CRefObject {
public:
    // The defaults only stand until CBenchScene overwrites them, which it does for each material
    // it creates.
    uint32_t m_definition = 1, m_collage = 1, m_sortOrder = 2;
};

// The cast is valid only because the materials that reach this provider were created as
// CBenchMaterial by CBenchScene.
CBenchMaterial* Bench(CIGrMaterial* material) {
    return reinterpret_cast<CBenchMaterial*>(material);
}

// HandleCreate in the scene and HandleGet in FromHandle must use this same key.
constexpr uint32_t BENCH_MATERIAL_KEY = HandleKey("grmt");

class CBenchMaterials final : public GrModelMaterials {
public:
    CIGrMaterial* FromHandle(HGrMaterial material) override {
        return reinterpret_cast<CIGrMaterial*>(HandleGet(material, BENCH_MATERIAL_KEY));
    }
    void AddRef(CIGrMaterial* material) override { Bench(material)->AddRef(); }
    void Release(CIGrMaterial* material) override { Bench(material)->DecRef(); }
    void GetDrawInfo(CIGrMaterial* material, uint32_t* definitionId, uint32_t* definitionFlags,
                     uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder) override {
        *definitionId = Bench(material)->m_definition;
        *definitionFlags = 0;
        *collageId = Bench(material)->m_collage;
        *materialFlags = 0;
        *sortOrder = Bench(material)->m_sortOrder;
    }
    uint32_t GetTexTransformRange(CIGrMaterial*) override { return 0; }
    uint32_t GetTexCoordCount(CIGrMaterial*) override { return 1; }
    uint32_t IsReady(CIGrMaterial*) override { return 1; }
    void MarkTexturesUsed(CIGrMaterial*, uint32_t, uint32_t, float) override {}
};
// Lives as long as the program, because the scene registers its address rather than handing over
// an object.
CBenchMaterials s_benchMaterials;

uint32_t BenchExecute(uint32_t, uint32_t, const void*) {
    return DDI_OK;
}

// Sets up the whole fixture in its constructor, outside the timed loops, and takes it down again
// in its destructor. The execute stub and the material provider are installed before the device
// and the models are made.
struct CBenchScene {
    explicit CBenchScene(uint32_t modelCount) {
        GrTestSetExecute(GR_INTERFACE_DX9, BenchExecute);
        IGrModelSetMaterials(&s_benchMaterials);
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        // The transform stacks outlive a scene: a perspective multiplied onto the previous
        // scene's would leave every model outside the view from the fourth scene on.
        GrTestResetTransforms();
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        // Two groups: one of a single transform, one blending two.
        std::vector<uint32_t> words;
        std::vector<uint16_t> indices;
        // Each group adds one triangle of three vertices, four words apiece: the position and then
        // the group index.
        for (uint32_t g = 0; g < 2; ++g) {
            const float corners[3][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
            for (const auto& corner : corners) {
                uint32_t p[3];
                // The float bits are copied unchanged, so that positions and the integer group
                // index can share one word array.
                memcpy(p, corner, sizeof(p));
                // Taken before the vertex is appended, so the words so far divided by 4 give its
                // own index: the first corner of group 1 finds 12 words and gets index 3.
                indices.push_back(uint16_t(words.size() / 4));
                words.insert(words.end(), {p[0], p[1], p[2], g});
            }
        }
        // The counts split the transform list: group 0 takes its first entry (0), group 1 the next
        // two (0 and 1). Their sum must stay 3, the length of that list.
        const uint32_t counts[2] = {1, 2};
        const uint32_t transforms[3] = {0, 0, 1};
        m_geoset = GrGeosetCreateGroups(6, GR_FVF_POSITION | GR_FVF_GROUP, words.data(), 6,
                                        indices.data(), 2, counts, 3, transforms, 0);
        // The three cycles differ in length so that neighbours in the queue rarely agree in state.
        // Material 20, for instance, gets sort order 6, definition 3 and collage 10.
        for (uint32_t i = 0; i < 48; ++i) {
            auto* material = new CBenchMaterial;
            material->m_sortOrder = 1 + i % 15;   // group 16 is the second pass's
            material->m_definition = 1 + i % 6;
            material->m_collage = 1 + i % 11;
            m_materials.push_back(HandleCreate(material, "HGrMaterial", BENCH_MATERIAL_KEY));
        }
        for (uint32_t i = 0; i < modelCount; ++i) {
            HGrGeometry geometries[2] = {m_geoset, m_geoset};
            // Stepping by 7 also reaches all 48 materials, as 7 and 48 share no factor. Model 5
            // pairs materials 5 and 35; models whose index is a multiple of 8 use one material
            // twice.
            HGrMaterial materials[2] = {m_materials[i % 48], m_materials[(i * 7) % 48]};
            HGrModel model = GrModelCreate(2, geometries, materials, nullptr, nullptr);
            GrModelSetViewState(model);
            for (uint32_t w = 0; w < 2; ++w) {
                // Starting from identity keeps the translations from adding up from one model to
                // the next.
                GrTransformIdentity(GR_TRANSFORM_WORLD);
                // Models stand on a grid of 40 by 40, at depths from 20 to 116, with the second
                // transform one unit deeper. Model 1234 lands at (14, 10, 90), and its second
                // transform at depth 91.
                GrTransformTranslate(GR_TRANSFORM_WORLD,
                                     {float(i % 40) - 20.0f, float(i / 40 % 40) - 20.0f,
                                      20.0f + float(i % 97) + float(w)});
                GrModelSetTransform(model, w);
            }
            m_models.push_back(model);
        }
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
    ~CBenchScene() {
        // Flushed first, so that nothing is left in the queue when the models, materials and
        // geometry it draws are released. The provider is unregistered last, while no model or
        // material of the scene is held here any more.
        GrDeviceFlush(m_device);
        for (HGrModel model : m_models)
            HandleRelease(model);
        for (HGrMaterial material : m_materials)
            HandleRelease(material);
        HandleRelease(m_geoset);
        HandleRelease(m_device);
        IGrModelSetMaterials(nullptr);
    }
    HGrDevice m_device;
    HGrGeoset m_geoset;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrModel> m_models;
};

// Submodels one frame queues for drawing: a scene that queues none would time culling only.
bool BenchQueuesSubmodels(benchmark::State& state, const CBenchScene& scene) {
    // The counter runs on through the period, so only the difference across this one frame tells
    // what the scene queued.
    uint32_t before = GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT);
    GrDeviceRenderModels(scene.m_device, uint32_t(scene.m_models.size()), scene.m_models.data(), 0);
    GrDeviceFlush(scene.m_device);
    uint32_t queued = GrPerfGetCounter(GR_COUNTER_SUBMODELS_QUEUED, GR_PERIOD_CURRENT) - before;
    state.counters["queued"] = double(queued);
    // After SkipWithError the caller must return without entering its timing loop, hence the bool
    // result.
    if (!queued)
        state.SkipWithError("the scene queues nothing to draw");
    return queued != 0;
}

void BM_RenderModels(benchmark::State& state) {
    CBenchScene scene(uint32_t(state.range(0)));
    const uint32_t count = uint32_t(scene.m_models.size());
    if (!BenchQueuesSubmodels(state, scene))
        return;
    // One iteration is a whole frame: queueing the models and flushing them. An item in the
    // reported rate is a model, not a submodel.
    for (auto _ : state) {
        GrDeviceRenderModels(scene.m_device, count, scene.m_models.data(), 0);
        GrDeviceFlush(scene.m_device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_RenderModels)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same with every model's transforms set again, so the combiner runs each frame.
void BM_RenderModelsMoving(benchmark::State& state) {
    CBenchScene scene(uint32_t(state.range(0)));
    const uint32_t count = uint32_t(scene.m_models.size());
    if (!BenchQueuesSubmodels(state, scene))
        return;
    for (auto _ : state) {
        // Only transform slot 1 is set again, from the world transform that the scene's
        // constructor left at identity. Slot 0 keeps the model's place on the grid.
        for (HGrModel model : scene.m_models)
            GrModelSetTransform(model, 1);
        GrDeviceRenderModels(scene.m_device, count, scene.m_models.data(), 0);
        GrDeviceFlush(scene.m_device);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_RenderModelsMoving)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}   // namespace
