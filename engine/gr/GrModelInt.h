// engine/gr/GrModelInt.h: the model record that the render queue and the back-end callbacks read,
// and what models need of materials. Renderer-internal. Rendering thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrMatrix.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/dx9/Ddi.h"

class CIGrMaterial;
class CIGrGeometry;
class CIGrGeoset;
class CIGrLightZone;
struct CIGrViewState;

constexpr uint32_t GR_MODEL_KEY = HandleKey("grmd");

// Material flag: texture set A (stage transforms) is read.
constexpr uint32_t GR_MATERIAL_STAGE_TRANSFORMS = 0x4000;

// What models and the render queue use of materials: the material unit's operations unless a
// test or benchmark puts its own in their place. Material objects are reference counted through
// it only.
class GrModelMaterials {
public:
    // The material behind a "grmt" handle.
    virtual CIGrMaterial* FromHandle(HGrMaterial material) = 0;
    virtual void AddRef(CIGrMaterial* material) = 0;
    virtual void Release(CIGrMaterial* material) = 0;
    virtual void GetDrawInfo(CIGrMaterial* material, uint32_t* definitionId,
                             uint32_t* definitionFlags, uint32_t* collageId,
                             uint32_t* materialFlags, uint32_t* sortOrder) = 0;
    virtual uint32_t GetTexTransformRange(CIGrMaterial* material) = 0;
    // Texture-coordinate sets the definition reads (merged models).
    virtual uint32_t GetTexCoordCount(CIGrMaterial* material) = 0;
    virtual uint32_t IsReady(CIGrMaterial* material) = 0;
    virtual void MarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t usage,
                                  float depth) = 0;

protected:
    ~GrModelMaterials() = default;
};
// Returns the one set before (null: the material unit's); null puts back the material unit's.
GrModelMaterials* IGrModelSetMaterials(GrModelMaterials* materials);
GrModelMaterials& IGrModelMaterials();

struct GrSubmodelConstant {   // laid out as the back end reads DdiItemConstant
    uint32_t key;
    uint32_t value[4];
};
static_assert(sizeof(GrSubmodelConstant) == sizeof(DdiItemConstant));

// A submodel: the render item the queue sorts and the draw record it writes.
struct GrSubmodel {
    uint32_t modelId;
    uint32_t index;
    uint32_t dynamicId;   // DDI_INVALID_ID for a geoset
    uint32_t geosetId;    // DDI_INVALID_ID for dynamic geometry
    uint32_t sortOrder;   // 1..16
    float depth;          // written by the render queue
    uint32_t definitionId;
    uint32_t definitionFlags;
    uint32_t collageId;
    uint32_t materialFlags;
    uint32_t viewStateId;   // DDI_INVALID_ID until queued
    uint32_t color;         // ARGB
    CIGrLightZone* lightZone;
    CIGrLightZone* lightZone2;
    GrBound bound;   // world space, kept by the combiner
    uint32_t lightMask;
    TArray<GrSubmodelConstant>* constants;
    CIGrGeometry* dynamic;
    CIGrGeoset* geoset;
    CIGrGeoset* intersect;
    CIGrMaterial* material;
    uint32_t visible;
};

class CIGrModel : public CGrIdObject {
public:
    CIGrModel();
    ~CIGrModel() override;

    // The combiner's results are current (runs it when dirty or when dynamic geometry moves).
    void Prepare();
    uint32_t SubmodelCount() const { return m_submodelCount; }
    GrSubmodel& Submodel(uint32_t index);
    // The combined transforms of a submodel's groups.
    const GrMatrix* SubmodelTransforms(uint32_t submodel, uint32_t* count);

    uint32_t m_cachedCount = 0;

    // Combiner state.
    struct DynamicBound {
        CIGrGeometry* geometry;
        uint32_t slot;   // index into m_combinedBound
    };
    TArray<DynamicBound> m_dynasetToBound{4};
    TArray<GrBound> m_combinedBound{4};
    uint32_t m_combinedDirty = 0;
    TArray<uint32_t> m_ranges{4};
    TArray<GrMatrix> m_combined{4};
    TArray<Vector4> m_combinedTransformedBound{4};   // spheres: centre, radius
    TArray<uint32_t> m_program{16};
    TArray<uint32_t> m_worldToCombined{4};

    uint32_t m_ownerId = 0;
    CIGrViewState* m_frustum = nullptr;
    CIGrLightZone* m_lightZone = nullptr;
    CIGrLightZone* m_lightZone2 = nullptr;   // never set: the extra zone of light gathering
    uint32_t m_renderGroup = 0;
    TArray<GrMatrix> m_textureA{4};   // from texture stack 1
    uint32_t m_renderRefCount = 0;
    GrSubmodel* m_submodel = nullptr;
    uint32_t m_submodelCount = 0;
    TArray<GrMatrix> m_textureB{4};   // from texture stack 0
};

CIGrModel* IGrModelFromHandle(HGrModel model);
// The live model with that DDI id.
CIGrModel* IGrModelFromId(uint32_t modelId);

// Builds the combine program from the submodels' geometry (creation, geometry replacement).
void GrCombinerBuild(CIGrModel* model);
// Brings the combined transforms and bounds up to date.
void GrCombiner(CIGrModel* model);

// The model stays locked until the device's sub-frame ends.
void IGrModelQueueForRender(CIGrModel* model, uint32_t deviceId);
// The sub-frame of the device ended (or the device is going): its queued models are unlocked.
void IGrModelReleaseQueued(uint32_t deviceId);

// Test control: the bad-transform log budget starts over.
void IGrModelResetBadTransformLog();

// Callback slots 19 and 39 to 43.
uint32_t GrCallbackModelOwnerId(uint32_t modelId);
void GrCallbackModelDepthPlanes(uint32_t viewStateId, uint32_t modelId, uint32_t submodel,
                                const float** planes);
void GrCallbackModelTransforms(uint32_t modelId, uint32_t submodel, const void** matrices);
void GrCallbackModelTransforms4x4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                  const float** matrices);
void GrCallbackTextureMatrices2x2(uint32_t modelId, uint32_t count, const int32_t* indices,
                                  float* matrices);
void GrCallbackTextureMatrices(uint32_t modelId, uint32_t count, const int32_t* indices,
                               const int32_t* full, float* matrices);
// The drawing group matrices the back end reads (DdiSetGroupMatrices): 12 floats a group.
void GrModelGetGroupMatrices(uint32_t modelId, uint32_t submodel, uint32_t* count,
                             const float** matrices);
