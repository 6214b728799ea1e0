// Models: creation, the per-model setters and queries, and the locks that queued drawing holds.
// The combiner itself is GrModelCombine.cpp.
//
// Invariants:
//   1. While m_renderRefCount > 0 the view state, light zone, geometry and materials stay as they
//      are: queued draw records name them by id and the back end reads them at the next flush.
//   2. Every submodel holds one reference on its material and on its geometry; a geoset is held a
//      second time for ray tests.
//   3. m_worldToCombined always has an entry for every world-transform slot the geometry uses.
#include "engine/gr/GrModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrEffect.h"
#include "engine/gr/GrEffectInt.h"
#include "engine/gr/GrGeoInt.h"
#include "engine/gr/GrInt.h"
#include "engine/gr/GrLightInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrTrans.h"

// Builds models out of submodels (a geometry, a material, a colour and a visibility each) and
// keeps them ready for drawing and ray tests. Creation and geometry changes go through
// GrCombinerBuild, which must run before world transforms can be stored, because m_worldToCombined
// turns a caller's transform index into a slot of m_combined. Transform setters only write that
// slot and raise m_combinedDirty; readers go through Prepare, which runs the combiner when needed.
// Queuing a model for a device raises m_renderRefCount until IGrModelReleaseQueued, and setters
// that would disturb queued draw records assert that it is zero. The callbacks near the end
// resolve a model id back to its model and hand matrices over in the layout the back end wants.
constexpr float GR_MODEL_TRANSLATION_LIMIT = 1e6f;
// Counts transforms, not lines: each report is one headline and three rows, so at most 8 * 4 = 32
// lines appear before IGrModelResetBadTransformLog starts the count again.
constexpr uint32_t GR_MODEL_BAD_TRANSFORM_LOGS = 8;

namespace {

// Process-wide; the rendering thread. The material table is set at start-up.
struct CIGrModelState {
    // Null means that no replacement is set, and IGrModelMaterials then falls back to s_materials.
    GrModelMaterials* m_materials = nullptr;
    // Shared by every model, so one model that keeps sending bad transforms can use up the reports
    // of the others.
    uint32_t m_badTransformLogs = 0;
    // Models queued in the current sub-frame, by device DDI id.
    TArray<TArray<CIGrModel*>> m_queued{4};
};

}   // namespace

static CIGrModelState& IGrModels() {
    static CIGrModelState* s_state = new CIGrModelState;   // lives as long as the process
    return *s_state;
}

// Returns the previous table so that a caller can put it back; null selects the built-in one
// again. Models take and drop material references through whichever table is current at that
// moment, so a swap must not happen while a live model holds a material of the other table.
GrModelMaterials* IGrModelSetMaterials(GrModelMaterials* materials) {
    GrModelMaterials* previous = IGrModels().m_materials;
    IGrModels().m_materials = materials;
    return previous;
}

namespace {

// The table in force when none has been set. It adds no logic: each call goes straight to the
// material or to its IGrMaterial function.
class CGrModelMaterialsProgram final : public GrModelMaterials {
public:
    CIGrMaterial* FromHandle(HGrMaterial material) override {
        return IGrMaterialFromHandle(material);
    }
    void AddRef(CIGrMaterial* material) override { material->AddRef(); }
    void Release(CIGrMaterial* material) override { material->DecRef(); }
    void GetDrawInfo(CIGrMaterial* material, uint32_t* definitionId, uint32_t* definitionFlags,
                     uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder) override {
        IGrMaterialGetDrawInfo(material, definitionId, definitionFlags, collageId, materialFlags,
                               sortOrder);
    }
    uint32_t GetTexTransformRange(CIGrMaterial* material) override {
        return IGrMaterialGetTexTransformRange(material);
    }
    uint32_t GetTexCoordCount(CIGrMaterial* material) override {
        return IGrMaterialGetTexArrayRange(material);
    }
    uint32_t IsReady(CIGrMaterial* material) override { return IGrMaterialIsReady(material); }
    void MarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t usage,
                          float depth) override {
        IGrMaterialMarkTexturesUsed(material, deviceId, usage, depth);
    }
};

CGrModelMaterialsProgram s_materials;

}   // namespace

GrModelMaterials& IGrModelMaterials() {
    GrModelMaterials* materials = IGrModels().m_materials;
    return materials ? *materials : s_materials;
}

void IGrModelResetBadTransformLog() {
    IGrModels().m_badTransformLogs = 0;
}

// ---- The model object ----

CIGrModel::CIGrModel() : CGrIdObject(DDI_ID_MODEL) {}

// Clearing the pointers makes a second call harmless and lets GrSubmodelSetGeometry fill in just
// one kind of geometry. For a geoset two references are dropped, one through geoset and one
// through intersect, matching the two AddRef calls made when it was set.
static void GrSubmodelReleaseGeometry(GrSubmodel& sub) {
    if (sub.dynamic)
        sub.dynamic->DecRef();
    if (sub.geoset)
        sub.geoset->DecRef();
    if (sub.intersect)
        sub.intersect->DecRef();
    sub.dynamic = nullptr;
    sub.geoset = nullptr;
    sub.intersect = nullptr;
}

// Expects a model that is neither queued nor cached; the owner id is logged before each assert so
// that the culprit can be found. The submodels live in raw zeroed memory without destructors, so
// their references and their constants arrays have to be let go by hand before MemFree.
CIGrModel::~CIGrModel() {
    if (m_renderRefCount)
        LogMsg(2, "Model 0x%x closed while queued for render.\n", m_ownerId);
    ASSERT_TEXT(!m_renderRefCount, "Model closed while in render queue");
    if (m_cachedCount)
        LogMsg(2, "Model 0x%x closed while cached.\n", m_ownerId);
    ASSERT_TEXT(!m_cachedCount, "Model closed while cached");
    for (uint32_t k = m_submodelCount; k-- > 0;) {
        GrSubmodel& sub = m_submodel[k];
        // Null when GrModelNew made the submodel but no material was ever set on it.
        if (sub.material)
            IGrModelMaterials().Release(sub.material);
        GrSubmodelReleaseGeometry(sub);
        delete sub.constants;
    }
    if (m_frustum)
        GrViewStateRelease(m_frustum);
    if (m_lightZone)
        IGrLightZoneRelease(m_lightZone);
    if (m_lightZone2)
        IGrLightZoneRelease(m_lightZone2);
    MemFree(m_submodel);
    // The id goes back in ~CGrIdObject, which tells the devices holding it.
}

GrSubmodel& CIGrModel::Submodel(uint32_t index) {
    ASSERT_TEXT(index < m_submodelCount, "index < m_submodel.Count()");
    return m_submodel[index];
}

// The range of a submodel ends where the next one starts, so m_ranges needs one entry more than
// there are submodels. With m_ranges = {0, 2, 5}, submodel 1 gets offset 2 and count 3. The
// pointer leads into m_combined itself, so it must not be kept across a call that rebuilds the
// model.
const GrMatrix* CIGrModel::SubmodelTransforms(uint32_t submodel, uint32_t* count) {
    ASSERT_TEXT(submodel < m_submodelCount, "submodel < m_submodel.Count()");
    // Has to come before the read of m_combined, or the caller could get matrices from before the
    // last GrModelSetTransform.
    Prepare();
    uint32_t offset = m_ranges[submodel];
    *count = m_ranges[submodel + 1] - offset;
    ASSERT_TEXT(offset + *count <= m_combinedBound.Count(),
                "offset + count <= m_combinedBound.Count()");
    return m_combined.Ptr() + offset;
}

// Cheap when nothing changed. A model with entries in m_dynasetToBound is combined on every call,
// even with the dirty flag down, as changes inside a dynaset do not pass through the setters that
// raise the flag.
void CIGrModel::Prepare() {
    if (m_combinedDirty || m_dynasetToBound.Count())
        GrCombiner(this);
}

CIGrModel* IGrModelFromHandle(HGrModel model) {
    return static_cast<CIGrModel*>(GrIdResolveHandle(model, GR_MODEL_KEY, DDI_ID_MODEL));
}

CIGrModel* IGrModelFromId(uint32_t modelId) {
    return static_cast<CIGrModel*>(GrIdResolve(DDI_ID_MODEL, modelId));
}

// ---- Submodel contents ----

static void GrSubmodelSetGeometry(GrSubmodel& sub, HGrGeometry geometry) {
    auto* object = static_cast<CGrIdObject*>(HandleGet(geometry, GR_GEOMETRY_KEY));
    // The handle must resolve to a geometry; its type then decides which of the two branches fills
    // the submodel.
    ASSERT_TEXT(object, "result");
    GrSubmodelReleaseGeometry(sub);
    if (object->GetType() == DDI_ID_GEOSET) {
        sub.geoset = static_cast<CIGrGeoset*>(object);
        // The same object as geoset under a second pointer with its own reference. It stays null
        // for a dynaset, which is why GrModelIntersectRay passes over dynamic submodels.
        sub.intersect = sub.geoset;
        sub.geoset->AddRef();
        sub.intersect->AddRef();
        sub.geosetId = sub.geoset->GetId();
        // Exactly one of the two ids is valid, following the kind of geometry that is set.
        sub.dynamicId = DDI_INVALID_ID;
    } else {
        ASSERT_TEXT(object->GetType() == DDI_ID_DYNASET, "geometry type");
        sub.dynamic = static_cast<CIGrGeometry*>(object);
        sub.dynamic->AddRef();
        sub.dynamicId = sub.dynamic->GetId();
        sub.geosetId = DDI_INVALID_ID;
    }
}

// Makes room for each texture transform the material can name. The sets only grow, so matrices
// stored earlier survive a change of material. New slots hold a zero matrix, not an identity,
// until a setter stores one.
static void GrModelGrowTextureSets(CIGrModel* model, CIGrMaterial* material) {
    GrModelMaterials& ops = IGrModelMaterials();
    uint32_t count = ops.GetTexTransformRange(material);
    // A throwaway target: GetDrawInfo fills five values at once and only materialFlags is needed
    // here.
    GrSubmodel probe = {};
    ops.GetDrawInfo(material, &probe.definitionId, &probe.definitionFlags, &probe.collageId,
                    &probe.materialFlags, &probe.sortOrder);
    auto grow = [count](TArray<GrMatrix>& set) {
        while (set.Count() < count)
            set.Add(GrMatrix{});
    };
    if (probe.materialFlags & GR_MATERIAL_STAGE_TRANSFORMS)
        grow(model->m_textureA);
    grow(model->m_textureB);
}

static void GrSubmodelSetMaterial(CIGrModel* model, GrSubmodel& sub, HGrMaterial material) {
    GrModelMaterials& ops = IGrModelMaterials();
    CIGrMaterial* object = ops.FromHandle(material);
    ASSERT_TEXT(object, "result");
    // The new reference is taken before the old one is dropped, so setting the material a submodel
    // already has cannot destroy it in between.
    ops.AddRef(object);
    if (sub.material)
        ops.Release(sub.material);
    sub.material = object;
    // The draw values are copied into the submodel here, so a later change inside the material
    // does not show in them until the material is set again.
    ops.GetDrawInfo(object, &sub.definitionId, &sub.definitionFlags, &sub.collageId,
                    &sub.materialFlags, &sub.sortOrder);
    GrModelGrowTextureSets(model, object);
}

static CIGrModel* GrModelNew(uint32_t count) {
    auto* model = new CIGrModel;
    model->m_submodelCount = count;
    // Zeroed because the setters and the destructor test the pointers for null before releasing
    // them. A count of 0 still gets a block for one submodel, which keeps m_submodel a real
    // allocation.
    model->m_submodel =
        static_cast<GrSubmodel*>(MEMALLOC(sizeof(GrSubmodel) * std::max(count, 1u), MEM_FLAG_ZERO));
    for (uint32_t k = 0; k < count; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        sub.modelId = model->GetId();
        sub.index = k;
        // Zero from the cleared memory could pass for a real id, so the three ids are set to the
        // invalid value explicitly.
        sub.dynamicId = DDI_INVALID_ID;
        sub.geosetId = DDI_INVALID_ID;
        sub.viewStateId = DDI_INVALID_ID;
        sub.color = 0xFFFFFFFF;
        sub.visible = 1;
        sub.constants = new TArray<GrSubmodelConstant>(12);
    }
    return model;
}

static HGrModel GrModelPublish(CIGrModel* model) {
    // Handles to models are made on the interactive thread only.
    ASSERT(PropIsInteractive());
    return HandleCreate(model, "HGrModel", GR_MODEL_KEY);
}

// The arrays run in parallel with one entry per submodel. visible and colors may be null, which
// leaves the defaults of GrModelNew: visible, and colour 0xFFFFFFFF.
HGrModel GrModelCreate(uint32_t count, const HGrGeometry* geometries, const HGrMaterial* materials,
                       const uint32_t* visible, const uint32_t* colors) {
    ASSERT_TEXT(geometries, "geoset");
    ASSERT_TEXT(materials, "material");
    CIGrModel* model = GrModelNew(count);
    for (uint32_t k = 0; k < count; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        GrSubmodelSetGeometry(sub, geometries[k]);
        GrSubmodelSetMaterial(model, sub, materials[k]);
        if (visible)
            sub.visible = visible[k];
        if (colors)
            sub.color = colors[k];
    }
    // Comes after the loop because the program is built from the geometry of the whole model;
    // until it has run there are no world-transform slots for GrModelSetTransform.
    GrCombinerBuild(model);
    return GrModelPublish(model);
}

// Copies the finished combiner program and its results instead of building them again, so the
// clone starts with the world transforms of the source. Geometry, materials, view state and light
// zone are shared by reference, while submodel constants and matrices are the clone's own.
HGrModel GrModelClone(HGrModel handle) {
    CIGrModel* source = IGrModelFromHandle(handle);
    GrModelMaterials& ops = IGrModelMaterials();
    CIGrModel* model = GrModelNew(source->m_submodelCount);
    for (uint32_t k = 0; k < source->m_submodelCount; ++k) {
        GrSubmodel& sub = model->m_submodel[k];
        // The struct assignment below overwrites the whole submodel, so the clone's own array and
        // model id are kept aside and put back. Otherwise both models would point at one constants
        // array and both destructors would delete it.
        TArray<GrSubmodelConstant>* constants = sub.constants;
        uint32_t id = sub.modelId;
        sub = source->m_submodel[k];
        sub.modelId = id;
        *constants = *sub.constants;
        sub.constants = constants;
        // The assignment copied bare pointers, so each needs a reference of its own. A geoset is
        // visited twice, through geoset and through intersect, as GrSubmodelReleaseGeometry will
        // drop it twice.
        for (CRefObject* held :
             {static_cast<CRefObject*>(sub.dynamic), static_cast<CRefObject*>(sub.geoset),
              static_cast<CRefObject*>(sub.intersect)}) {
            if (held)
                held->AddRef();
        }
        ops.AddRef(sub.material);
    }
    model->m_combinedBound = source->m_combinedBound;
    // Copied with the matrices: if the source still waited for a combine, the clone has to do one
    // too.
    model->m_combinedDirty = source->m_combinedDirty;
    model->m_ranges = source->m_ranges;
    model->m_combined = source->m_combined;
    model->m_combinedTransformedBound = source->m_combinedTransformedBound;
    model->m_program = source->m_program;
    model->m_worldToCombined = source->m_worldToCombined;
    for (const CIGrModel::DynamicBound& pair : source->m_dynasetToBound)
        model->m_dynasetToBound.Add(pair);   // slots are indices: they name the clone's own bounds
    model->m_frustum = source->m_frustum;
    if (model->m_frustum)
        GrViewStateAddRef(model->m_frustum);
    model->m_lightZone = source->m_lightZone;
    if (model->m_lightZone)
        IGrLightZoneAddRef(model->m_lightZone);
    model->m_textureA = source->m_textureA;
    model->m_textureB = source->m_textureB;
    return GrModelPublish(model);
}

// ---- Transforms ----

static bool GrModelTransformIsBad(const GrMatrix& m, float lengthSq[3]) {
    bool bad = false;
    for (int row = 0; row < 3; ++row) {
        lengthSq[row] =
            m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2];
        // A NaN is as unusable as an infinity: it would spread into every bound it touches.
        if (!std::isfinite(lengthSq[row]))
            bad = true;
        // Written as a negated less-than so that a NaN fails too. The limit itself is excluded:
        // 999999 passes and 1000000 does not.
        if (!(std::fabs(m.m[row][3]) < GR_MODEL_TRANSLATION_LIMIT))
            bad = true;
    }
    return bad;
}

// Stores the current world transform of the transform stack under a world index. A model that is
// queued is accepted, unlike in the setters that use GrModelUnlocked.
void GrModelSetTransform(HGrModel handle, uint32_t index) {
    CIGrModel* model = IGrModelFromHandle(handle);
    // A copy, so that replacing a bad matrix by the identity leaves the transform stack as it was.
    GrMatrix m = *GrTransformGet(GR_TRANSFORM_WORLD);
    ASSERT(!(m.flags & GR_MATRIX_SHEAR));
    float lengthSq[3];
    if (GrModelTransformIsBad(m, lengthSq)) {
        CIGrModelState& state = IGrModels();
        if (state.m_badTransformLogs < GR_MODEL_BAD_TRANSFORM_LOGS) {
            ++state.m_badTransformLogs;
            LogMsg(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", int32_t(index),
                   model->m_ownerId, double(lengthSq[0]), double(lengthSq[1]), double(lengthSq[2]));
            for (int row = 0; row < 3; ++row) {
                LogMsg(2, "(%f, %f, %f, %f)", double(m.m[row][0]), double(m.m[row][1]),
                       double(m.m[row][2]), double(m.m[row][3]));
            }
        }
        // Done for every bad transform, also once the log limit is reached, so a NaN or a huge
        // offset never gets into m_combined from here.
        GrMatrixIdentity(&m);
    }
    ASSERT_TEXT(index < model->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    // Two steps: the caller's index selects an entry of m_worldToCombined, and that entry is the
    // slot in m_combined. If entry 1 holds 4, index 1 writes m_combined[4].
    model->m_combined[model->m_worldToCombined[index]] = m;
    model->m_combinedDirty = 1;
}

// The reverse of GrModelSetTransform. It yields what was stored, which is the identity if the
// matrix that was set was rejected.
void GrModelLoadTransform(HGrModel handle, uint32_t index) {
    CIGrModel* model = IGrModelFromHandle(handle);
    ASSERT_TEXT(index < model->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrTransformSet(GR_TRANSFORM_WORLD, &model->m_combined[model->m_worldToCombined[index]]);
}

void GrModelResetTransform(HGrModel handle, uint32_t index) {
    CIGrModel* model = IGrModelFromHandle(handle);
    ASSERT_TEXT(index < model->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrMatrixIdentity(&model->m_combined[model->m_worldToCombined[index]]);
    model->m_combinedDirty = 1;
}

// Grows the set far enough to hold index: with one matrix present and index 3, three zero matrices
// are added and the last is then overwritten. No dirty flag is raised, because the callbacks read
// texture matrices directly and not through the combiner.
static void GrModelStoreTexture(TArray<GrMatrix>& set, uint32_t index, uint32_t transform) {
    while (set.Count() <= index)
        set.Add(GrMatrix{});
    set[index] = *GrTransformGet(transform);
}

void GrModelSetTextureTransform(HGrModel handle, uint32_t index) {
    GrModelStoreTexture(IGrModelFromHandle(handle)->m_textureB, index, GR_TRANSFORM_TEXTURE0);
}

// Stage transforms come from the second texture slot of the transform stack and go to m_textureA,
// the set read by GrCallbackTextureMatrices2x2; the ordinary ones go to m_textureB.
void GrModelSetStageTransform(HGrModel handle, uint32_t index) {
    GrModelStoreTexture(IGrModelFromHandle(handle)->m_textureA, index, GR_TRANSFORM_TEXTURE1);
}

// ---- State ----

static CIGrModel* GrModelUnlocked(HGrModel handle) {
    CIGrModel* model = IGrModelFromHandle(handle);
    ASSERT_TEXT(model->m_renderRefCount == 0, "m_renderRefCount == 0");
    return model;
}

void GrModelArraySetViewState(uint32_t count, const HGrModel* models) {
    CIGrViewState* view = GrViewStateGetCurrent();
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = GrModelUnlocked(models[i]);
        // Before the release, so that a model already holding this view state does not let go of
        // its last reference.
        GrViewStateAddRef(view);
        if (model->m_frustum)
            GrViewStateRelease(model->m_frustum);
        model->m_frustum = view;
    }
}

void GrModelSetViewState(HGrModel model) {
    GrModelArraySetViewState(1, &model);
}

// A null zone just clears the current one. As with view states, the new zone is referenced before
// the old one is released, which matters when both are the same.
static void GrModelArraySetZone(uint32_t count, const HGrModel* models, CIGrLightZone* zone) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = GrModelUnlocked(models[i]);
        if (zone)
            IGrLightZoneAddRef(zone);
        if (model->m_lightZone)
            IGrLightZoneRelease(model->m_lightZone);
        model->m_lightZone = zone;
    }
}

void GrModelArraySetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    CIGrLightZone* zonePtr = nullptr;
    if (zone) {
        zonePtr = IGrLightZoneFromHandle(zone);
        ASSERT(zonePtr);
    }
    GrModelArraySetZone(count, models, zonePtr);
}

void GrModelArraySetDefaultLightZone(uint32_t count, const HGrModel* models) {
    GrModelArraySetZone(count, models, IGrLightZoneGetDefault());
}

void GrModelSetRenderGroup(HGrModel handle, uint32_t group) {
    // Keeps the group small enough to serve as a bit number in a 32-bit mask.
    ASSERT(group < 32);
    IGrModelFromHandle(handle)->m_renderGroup = group;
}

void GrModelSetOwnerId(HGrModel handle, uint32_t id) {
    IGrModelFromHandle(handle)->m_ownerId = id;
}

uint32_t GrModelGetOwnerId(HGrModel handle) {
    return IGrModelFromHandle(handle)->m_ownerId;
}

void GrModelSetColor(HGrModel handle, uint32_t color) {
    CIGrModel* model = IGrModelFromHandle(handle);
    for (uint32_t k = 0; k < model->m_submodelCount; ++k)
        model->m_submodel[k].color = color;
}

void GrModelSetAlpha(HGrModel handle, uint32_t alpha) {
    CIGrModel* model = IGrModelFromHandle(handle);
    for (uint32_t k = 0; k < model->m_submodelCount; ++k) {
        uint32_t& color = model->m_submodel[k].color;
        // Only the top byte changes, and only the low byte of alpha counts: colour 0xFF102030 with
        // alpha 0x80 becomes 0x80102030, and alpha 0x180 gives the same result.
        color = (color & 0x00FFFFFF) | ((alpha & 0xFF) << 24);
    }
}

void GrModelSetSubmodelColor(HGrModel handle, uint32_t index, uint32_t color) {
    IGrModelFromHandle(handle)->Submodel(index).color = color;
}

void GrModelSetVisible(HGrModel handle, uint32_t visible) {
    CIGrModel* model = IGrModelFromHandle(handle);
    for (uint32_t k = 0; k < model->m_submodelCount; ++k)
        model->m_submodel[k].visible = visible;
}

void GrModelSetSubmodelVisible(HGrModel handle, uint32_t index, uint32_t visible) {
    IGrModelFromHandle(handle)->Submodel(index).visible = visible;
}

// The combiner program depends on geometry, so no rebuild is needed here and the world transforms
// stay in place.
void GrModelSetMaterial(HGrModel handle, uint32_t index, HGrMaterial material) {
    CIGrModel* model = GrModelUnlocked(handle);
    ASSERT_TEXT(IGrModelMaterials().FromHandle(material), "materialPtr");
    GrSubmodelSetMaterial(model, model->Submodel(index), material);
    // Called after the change although the model lives on with the same id and handle, just as a
    // geometry change does at the end of its rebuild.
    GrIdObjectDestroyed(DDI_ID_MODEL, model->GetId());
}

void GrModelSetMaterialAll(HGrModel handle, HGrMaterial material) {
    CIGrModel* model = GrModelUnlocked(handle);
    ASSERT_TEXT(IGrModelMaterials().FromHandle(material), "materialPtr");
    for (uint32_t k = 0; k < model->m_submodelCount; ++k)
        GrSubmodelSetMaterial(model, model->m_submodel[k], material);
    GrIdObjectDestroyed(DDI_ID_MODEL, model->GetId());
}

// Rebuilds the program for new geometry and puts the world transforms already set back into
// the slots that still exist.
static void GrModelRebuildKeepingTransforms(CIGrModel* model) {
    // Transforms are saved by world index and not by combined slot, because the rebuild may place
    // the same world index in another slot. With 3 saved and 2 left afterwards, the first two
    // return and the third is dropped; with 2 saved and 4 afterwards, indices 2 and 3 keep what
    // the build put there.
    uint32_t saved = model->m_worldToCombined.Count();
    GrMatrix* transforms =
        static_cast<GrMatrix*>(MEMALLOC(sizeof(GrMatrix) * std::max(saved, 1u), 0));
    for (uint32_t w = 0; w < saved; ++w)
        transforms[w] = model->m_combined[model->m_worldToCombined[w]];
    GrCombinerBuild(model);
    uint32_t restore = std::min(saved, model->m_worldToCombined.Count());
    for (uint32_t w = 0; w < restore; ++w)
        model->m_combined[model->m_worldToCombined[w]] = transforms[w];
    MemFree(transforms);
    // The restored matrices were written behind the combiner's back, so anything derived from them
    // must be computed again before the next read.
    model->m_combinedDirty = 1;
    GrIdObjectDestroyed(DDI_ID_MODEL, model->GetId());
}

void GrModelSetGeometry(HGrModel handle, uint32_t index, HGrGeometry geometry) {
    CIGrModel* model = GrModelUnlocked(handle);
    ASSERT_TEXT(HandleGet(geometry, GR_GEOMETRY_KEY), "geometryPtr");
    GrSubmodelSetGeometry(model->Submodel(index), geometry);
    GrModelRebuildKeepingTransforms(model);
}

// Replaces the geometry of the first count submodels and leaves the rest alone. The rebuild runs
// once after the loop, not once per submodel.
void GrModelSetGeosets(HGrModel handle, uint32_t count, const HGrGeometry* geometries) {
    CIGrModel* model = GrModelUnlocked(handle);
    ASSERT(count);
    ASSERT_TEXT(geometries, "geoset");
    ASSERT_TEXT(count <= model->m_submodelCount, "count <= m_submodel.Count()");
    for (uint32_t k = 0; k < count; ++k)
        GrSubmodelSetGeometry(model->m_submodel[k], geometries[k]);
    GrModelRebuildKeepingTransforms(model);
}

// Keeps the list sorted by key with one entry per key, which the binary search relies on. With
// keys 2, 5, 9, setting 7 finds position 2, moves 9 up to position 3 and writes 7 in the gap;
// setting 5 just overwrites position 1.
void GrModelSetSubmodelConstant(HGrModel handle, uint32_t index, uint32_t key,
                                const uint32_t value[4]) {
    TArray<GrSubmodelConstant>& list = *IGrModelFromHandle(handle)->Submodel(index).constants;
    GrSubmodelConstant* at =
        std::lower_bound(list.begin(), list.end(), key,
                         [](const GrSubmodelConstant& entry, uint32_t k) { return entry.key < k; });
    // Kept as an index because Add may move the array, which would leave the pointer from the
    // search dangling.
    uint32_t pos = uint32_t(at - list.begin());
    if (pos == list.Count() || list[pos].key != key) {
        list.Add(GrSubmodelConstant{});
        // Runs from the end downwards so that no entry is overwritten before it has been moved.
        for (uint32_t i = list.Count() - 1; i > pos; --i)
            list[i] = list[i - 1];
    }
    list[pos].key = key;
    memcpy(list[pos].value, value, sizeof(list[pos].value));
}

// ---- Queries ----

void GrModelsMeasureExtent(uint32_t count, const HGrModel* models, const Vector3* centre,
                           float* outRadius, float outZ[2]) {
    *outRadius = 0.0f;
    outZ[0] = std::numeric_limits<float>::infinity();
    outZ[1] = -std::numeric_limits<float>::infinity();
    for (uint32_t m = 0; m < count; ++m) {
        CIGrModel* model = IGrModelFromHandle(models[m]);
        model->Prepare();
        for (const Vector4& sphere : model->m_combinedTransformedBound) {
            if (sphere.w == 0.0f)
                continue;   // a group without geometry
            float dx = sphere.x - centre->x, dy = sphere.y - centre->y;
            float distance = dx * dx + dy * dy;
            MathFastSqrt(&distance);
            *outRadius = std::max(*outRadius, distance + sphere.w);
            outZ[0] = std::min(outZ[0], sphere.z - sphere.w);
            outZ[1] = std::max(outZ[1], sphere.z + sphere.w);
        }
    }
}

// Tests visible submodels, first by bounding sphere and then by geoset. inOutDistance enters as
// the longest distance of interest and is handed to each geoset test in turn. Returns 1 if any
// geoset test reports a hit.
uint32_t GrModelIntersectRay(HGrModel handle, const Vector3* origin, const Vector3* direction,
                             float slope, float* inOutDistance, uint32_t flags) {
    CIGrModel* model = IGrModelFromHandle(handle);
    float lengthSq =
        direction->x * direction->x + direction->y * direction->y + direction->z * direction->z;
    // The tolerance is on the squared length, so lengths from about 0.99 to 1.01 pass. The negated
    // comparison also rejects a direction containing NaN.
    if (!(std::fabs(lengthSq - 1.0f) <= 0.02f)) {
        LogMsg(2, "(%g, %g, %g) magnitude %g", double(direction->x), double(direction->y),
               double(direction->z), double(lengthSq));
        ASSERT_TEXT(false, "Invalid unit vector");
    }
    // Needed before the loop, since sub.bound is read before SubmodelTransforms gets its chance to
    // prepare the model.
    model->Prepare();
    uint32_t hit = 0;
    for (uint32_t k = model->m_submodelCount; k-- > 0;) {
        GrSubmodel& sub = model->m_submodel[k];
        if (!sub.visible || !sub.intersect)
            continue;
        if ((flags & GR_MODEL_RAY_SKIP_TRANSLUCENT) &&
            (sub.definitionFlags & GR_SHADER_TRANSLUCENT))
            continue;
        if (slope == 0.0f) {
            // A miss gives +infinity, which is never less than the limit, so it is skipped even if
            // the caller passes infinity. From inside the sphere the distance is 0 and the geoset
            // gets tested for any positive limit.
            if (!(GrBoundRayDistance(sub.bound, *origin, *direction) < *inOutDistance))
                continue;
        } else if (!GrBoundTouchesRay(sub.bound, *origin, *direction, slope)) {
            continue;
        }
        uint32_t count;
        const GrMatrix* transforms = model->SubmodelTransforms(k, &count);
        if (GrGeosetIntersectRay(sub.intersect, transforms, origin, direction, slope,
                                 inOutDistance))
            hit = 1;
    }
    return hit;
}

uint32_t GrModelGetSubmodelCount(HGrModel handle) {
    return IGrModelFromHandle(handle)->m_submodelCount;
}

// A plain counter, so each call must be paired with one GrModelArrayUncache before the model is
// closed; the destructor asserts this.
void GrModelArrayCache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ++IGrModelFromHandle(models[i])->m_cachedCount;
}

void GrModelArrayUncache(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CIGrModel* model = IGrModelFromHandle(models[i]);
        ASSERT_TEXT(model->m_cachedCount, "m_cachedCount");
        --model->m_cachedCount;
    }
}

// ---- Queued for render ----

void IGrModelQueueForRender(CIGrModel* model, uint32_t deviceId) {
    CIGrModelState& state = IGrModels();
    while (state.m_queued.Count() <= deviceId)
        state.m_queued.Add(TArray<CIGrModel*>(64));
    ++model->m_renderRefCount;
    state.m_queued[deviceId].Add(model);
}

void IGrModelReleaseQueued(uint32_t deviceId) {
    CIGrModelState& state = IGrModels();
    // A device that never queued anything has no list yet, so there is nothing to unlock.
    if (deviceId >= state.m_queued.Count())
        return;
    TArray<CIGrModel*>& list = state.m_queued[deviceId];
    for (CIGrModel* model : list) {
        ASSERT_TEXT(model->m_renderRefCount, "m_renderRefCount");
        --model->m_renderRefCount;
    }
    // Emptying the list together with the counts keeps the two in step; entries left behind would
    // be unlocked a second time at the next release.
    list.SetCount(0);
}

// ---- Callbacks ----

uint32_t GrCallbackModelOwnerId(uint32_t modelId) {
    return IGrModelFromId(modelId)->m_ownerId;
}

void GrCallbackModelTransforms(uint32_t modelId, uint32_t submodel, const void** matrices) {
    uint32_t count;
    *matrices = IGrModelFromId(modelId)->SubmodelTransforms(submodel, &count);
}

// Output arrays live until the same callback is called again; the back end copies them first.
static TArray<float>& GrCallbackScratch(uint32_t slot, uint32_t floats) {
    static TArray<float>* s_scratch = new TArray<float>[4];   // lives as long as the process
    TArray<float>& scratch = s_scratch[slot];
    if (scratch.Count() < floats)
        scratch.SetCount(floats);
    return scratch;
}

// Carries the depth row of the view state into the local space of each matrix, so that depth is a
// dot product with an untransformed vertex. This is the row vector times the matrix, with the
// row's own constant added to the last term: row (0, 0, 1, 5) and a translation of 10 along z give
// (0, 0, 1, 15).
void GrCallbackModelDepthPlanes(uint32_t viewStateId, uint32_t modelId, uint32_t submodel,
                                const float** planes) {
    float row[4];
    GrViewStateGetDepthRow(viewStateId, row);
    uint32_t count;
    const GrMatrix* transforms = IGrModelFromId(modelId)->SubmodelTransforms(submodel, &count);
    float* out = GrCallbackScratch(0, count * 4).Ptr();
    for (uint32_t t = 0; t < count; ++t) {
        const GrMatrix& m = transforms[t];
        for (int j = 0; j < 4; ++j)
            out[t * 4 + j] = row[0] * m.m[0][j] + row[1] * m.m[1][j] + row[2] * m.m[2][j];
        out[t * 4 + 3] += row[3];
    }
    *planes = out;
}

// Transposes the three rows of four into sixteen floats stored column by column and adds the
// missing row (0, 0, 0, 1). The translation ends up in d[12] to d[14]; the loop leaves 0 in d[15],
// so the 1 has to be written after it.
static void GrMatrixToDeviceForm(const GrMatrix& m, float* d) {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i)
            d[j * 4 + i] = m.m[i][j];
        d[j * 4 + 3] = 0.0f;
    }
    d[15] = 1.0f;
}

void GrCallbackModelTransforms4x4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                  const float** matrices) {
    const GrMatrix* transforms = IGrModelFromId(modelId)->SubmodelTransforms(submodel, count);
    float* out = GrCallbackScratch(1, *count * 16).Ptr();
    for (uint32_t t = 0; t < *count; ++t)
        GrMatrixToDeviceForm(transforms[t], out + t * 16);
    *matrices = out;
}

void GrModelGetGroupMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count,
                             const float** matrices) {
    const GrMatrix* transforms = IGrModelFromId(modelId)->SubmodelTransforms(submodel, count);
    // Rows are kept as they are, twelve floats per matrix. They are copied one by one because
    // GrMatrix also carries its flags, so the source array is not tightly packed.
    float* out = GrCallbackScratch(2, *count * 12).Ptr();
    for (uint32_t t = 0; t < *count; ++t)
        memcpy(out + t * 12, transforms[t].m, sizeof(transforms[t].m));
    *matrices = out;
}

static const GrMatrix& GrTextureMatrixAt(const TArray<GrMatrix>& set, int32_t index) {
    // Only the low byte names the slot, so 0x102 reads slot 2. Callers must filter out -1 first,
    // or it would be taken for slot 255.
    uint32_t slot = uint32_t(index) & 0xFF;
    ASSERT_TEXT(slot < set.Count(), "index < transformCount");
    return set[slot];
}

void GrCallbackTextureMatrices2x2(uint32_t modelId, uint32_t count, const int32_t* indices,
                                  float* matrices) {
    const TArray<GrMatrix>& set = IGrModelFromId(modelId)->m_textureA;
    for (uint32_t i = 0; i < count; ++i) {
        // -1 means no matrix for this entry: its place in the output is left untouched and later
        // entries keep their positions.
        if (indices[i] == -1)
            continue;
        const GrMatrix& m = GrTextureMatrixAt(set, indices[i]);
        float* out = matrices + i * 4;
        // Column by column, and only the upper left 2x2 part; any translation is dropped.
        out[0] = m.m[0][0];
        out[1] = m.m[1][0];
        out[2] = m.m[0][1];
        out[3] = m.m[1][1];
    }
}

void GrCallbackTextureMatrices(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const int32_t* full, float* matrices) {
    const TArray<GrMatrix>& set = IGrModelFromId(modelId)->m_textureB;
    for (uint32_t i = 0; i < count; ++i) {
        if (indices[i] == -1)
            continue;
        const GrMatrix& m = GrTextureMatrixAt(set, indices[i]);
        float* out = matrices + i * 16;
        if (full[i]) {
            GrMatrixToDeviceForm(m, out);
            continue;
        }
        // The 2D form, stored column by column: the translation moves from column 3 of the matrix
        // to the third column of the result, where it is multiplied by the third coordinate. With
        // scale 2, offset 0.5 and input (0.25, v, 1), u becomes 0.5 + 0.5 = 1.
        const float rows[16] = {m.m[0][0], m.m[1][0], 0, 0, m.m[0][1], m.m[1][1], 0, 0,
                                m.m[0][3], m.m[1][3], 1, 0, 0,         0,         0, 1};
        memcpy(out, rows, sizeof(rows));
    }
}

// ---- What the effects read of models ----

namespace {

// Gives the effects read access to models by handle. An index out of range yields null, with a
// zero count where there is one, instead of the assert that CIGrModel's own accessors raise.
class CGrEffectModelsProgram final : public GrEffectModels {
public:
    uint32_t RenderGroup(HGrModel model) override {
        return IGrModelFromHandle(model)->m_renderGroup;
    }
    const GrMatrix* CombinedTransforms(HGrModel model, uint32_t submodel,
                                       uint32_t* count) override {
        CIGrModel* object = IGrModelFromHandle(model);
        if (submodel >= object->SubmodelCount()) {
            *count = 0;
            return nullptr;
        }
        return object->SubmodelTransforms(submodel, count);
    }
    // Reads the stored matrix without Prepare: world slots are written directly by the setters, so
    // they are current even while a combine is pending.
    const GrMatrix* WorldTransform(HGrModel model, uint32_t index) override {
        CIGrModel* object = IGrModelFromHandle(model);
        if (index >= object->m_worldToCombined.Count())
            return nullptr;
        return &object->m_combined[object->m_worldToCombined[index]];
    }
    // Returns the geoset if there is one and the dynaset otherwise. No reference is added, so the
    // pointer is good only while the submodel keeps that geometry.
    CGrIdObject* SubmodelGeometry(HGrModel model, uint32_t submodel) override {
        CIGrModel* object = IGrModelFromHandle(model);
        if (submodel >= object->SubmodelCount())
            return nullptr;
        const GrSubmodel& entry = object->Submodel(submodel);
        if (entry.geoset)
            return entry.geoset;
        return entry.dynamic;
    }
    HGrModel Duplicate(HGrModel model) override { return HandleDuplicate(model); }
    void Release(HGrModel model) override { HandleRelease(model); }
};

// Declared before the slot that refers to it, so it is constructed first.
CGrEffectModelsProgram s_effectModelsProgram;
TInterfaceSlot<GrEffectModels> s_effectModels{s_effectModelsProgram};   // interactive thread

}   // namespace

GrEffectModels& IGrEffectModels() {
    return s_effectModels.Get();
}

void GrEffectSetModels(GrEffectModels* models) {
    s_effectModels.Set(models);
}
