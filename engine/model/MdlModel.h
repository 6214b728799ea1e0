// engine/model/MdlModel.h: the runtime model record behind an HModel, shared by its build
// (MdlBuild.cpp) and its frame step and update (MdlAnim.cpp). Main context thread; no locks.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrMatrix.h"
#include "engine/model/MdlEffect.h"
#include "engine/model/MdlLoad.h"
#include "engine/model/MdlTex.h"
#include "engine/model/Model.h"

constexpr uint32_t MODEL_HANDLE_KEY = HandleKey("mdl ");

// State bits of a model.
enum : uint32_t {
    MODEL_OPTION_NO_LINK_POINTS = 0x1,
    MODEL_OPTION_NO_IMPOSTOR = 0x2,
    MODEL_OPTION_NO_AMBIENT_SOUNDS = 0x4,
    MODEL_STATE_FORCE_HIGH_LOD = 0x10,
    MODEL_STATE_ANIMATED_ONCE_WITH_LIST = 0x20,
    MODEL_OPTION_IMPOSTOR_40 = 0x40,
    MODEL_OPTION_TEXTURE_80 = 0x80,
    MODEL_STATE_SECOND_MODEL = 0x400,
    MODEL_STATE_KEEP_BASE_COLOR = 0x1000,
    MODEL_STATE_TAKES_OPACITY = 0x2000,
    MODEL_STATE_PLAYS_PARENT_SEQUENCE = 0x4000,
    MODEL_STATE_OWN_UPDATE = 0x8000,
    MODEL_STATE_ORIENTED = 0x20000,
    MODEL_STATE_DYNAMIC = 0x40000,
    MODEL_STATE_PARTICLE_ONLY = 0x80000,
    MODEL_STATE_HIDE_GEOSETS = 0x100000,
    MODEL_STATE_HIDDEN_LINK_ANIMATES = 0x200000,
    MODEL_STATE_SOUNDS_FOLLOW = 0x400000,
    MODEL_STATE_LINKED = 0x800000,
    MODEL_STATE_BUILT = 0x1000000,
    MODEL_STATE_ANIMATED = 0x2000000,
    MODEL_STATE_CHANGED = 0x4000000,
    MODEL_STATE_IMPOSTOR = 0x8000000,
    MODEL_STATE_PARTICLES = 0x10000000,
    MODEL_STATE_BASE_COLOR_CHANGED = 0x20000000,
    MODEL_STATE_OPACITY_CHANGED = 0x20000000,
    MODEL_STATE_COLOR_TABLES = 0x40000000,
    MODEL_STATE_BINARY_MATERIALS = 0x80000000,
    MODEL_STATE_ANIMATE_MASK = 0xFC000000,
};

// Draw bits.
enum : uint32_t {
    MODEL_DRAW_LOD_MASK = 0x7,
    MODEL_DRAW_CLOTH_LOW = 0x8,
    MODEL_DRAW_FADE_PENDING = 0x10,
    MODEL_DRAW_MATERIALS_READY = 0x20,
    MODEL_DRAW_CLOUDS_HIDDEN = 0x40,
    MODEL_DRAW_GEOSETS_HIDDEN = 0x80,
};

// A model fades in over this many ticks once its materials are ready.
constexpr int32_t MODEL_FADE_TICKS = 40000;

struct MdlPlayState {
    uint32_t flags;
    int32_t time;
    const MdlSequence* sequence;
};

// Partial play of a sequence on one skeleton node, weighed against the main state.
struct MdlPartialState {
    uint32_t flags;
    int32_t time;
    const MdlSequence* sequence;
    uint32_t node;
    float weight;
};

// One skeleton node as the skeleton pass reads it every frame (MdlPosePlanNodes), gathered once for
// a pairing of the model's skeleton with the skeleton that holds the playing sequence: the tracks
// the node follows (key times, then values; null without keys), where its matrix comes from, its
// nesting and the pivot taken back after it. Points into both skeletons, which the model holds.
struct MdlPoseNode {
    const MdlNode* source;   // the node whose tracks and pivot it follows
    const uint8_t *positions, *rotationTimes, *rotationValues, *scales;
    uint16_t positionCount, rotationCount, scaleCount;
    uint8_t kind;   // how the pass builds the matrix (MdlPose.cpp)
    uint8_t pop;    // the node's pop count
    Vector3 back;   // the node's own pivot, negated
};

struct ModelInstance;
struct MdlModelLinkPoint {
    Vector3 position;   // +infinity until the pose places it
    Vector3 forward;
    uint32_t shown;
    uint32_t linkId;
    TArray<ModelInstance*>* children;
};

struct MdlModelSound {
    HHandle sound;      // HSound
    Vector3 position;   // offset from the model, placed again as it moves
};
struct MdlSoundVar {
    uint32_t key, value;
};

struct ModelInstance : CRefObject {
    ModelInstance(ModelGeometry* geometry, ModelSkeleton* skeleton, uint32_t options,
                  const Vector3& position);
    ~ModelInstance() override;

    ModelGeometry* m_geom;
    ModelSkeleton* m_skel;
    Vector3 m_position;
    Vector3 m_forward{0, 1, 0};
    Vector3 m_up{0, 0, -1};
    float m_scale = 1.0f;
    HGrModel m_grModel = nullptr;
    HGrModel m_grEffectModel = nullptr;
    uint32_t m_impostorId = 0;
    float m_impostorDistance;
    uint32_t m_displayMode = 0;   // diagnostic display, 0 normal
    uint32_t m_textureMode = 0;
    int32_t m_blendElapsed = 0;
    float m_blendRatio = 0;
    int32_t m_blendTotal = 0, m_rampIn = 0, m_rampOut = 0;
    uint32_t m_fadeStart = 0;   // model clock
    int32_t m_attachmentCount = 0;
    MdlPlayState m_mainPlay{};
    MdlPlayState m_secondPlay{};
    TArray<MdlPartialState> m_partials;   // sorted by node
    // The skeleton pass's node matrices (world, then link frames) and where its key searches start.
    TArray<GrMatrix> m_poseMatrices;
    TArray<uint16_t> m_poseKeys;
    // The nodes as the pass reads them, for the pairing of m_skel with m_posePlanSkeleton (the
    // skeleton of the main sequence when they were gathered).
    TArray<MdlPoseNode> m_posePlan;
    const ModelSkeleton* m_posePlanSkeleton = nullptr;
    MdlEffectObjects m_effects;   // clouds, cloths, lightnings, streaks
    int32_t m_cloudTime = 0;      // ticks gathered for the clouds' next step
    TArray<HGrLight> m_lights;
    ModelMtlSet* m_iOpaqueMtls = nullptr;
    ModelMtlSet* m_iTranslucentMtls = nullptr;
    TArray<MdlModelLinkPoint> m_actionPoints;
    TArray<uint32_t> m_submodelMaterials;   // IModelSubmodelMaterials, kept by the build
    HGrTexture m_blitTextures[MODEL_NUM_TEX_BLITIDS] = {};
    uint8_t m_effectKey[4] = {};
    uint32_t m_viewMode = 0;
    uint32_t m_overlayKind = 0;
    uint32_t m_visibilityMask = 0xFFFFFFFFu;
    uint32_t m_targetOpacity = 255;
    uint32_t m_currentOpacity = 255;
    uint32_t m_flags;
    uint32_t m_drawBits = 0;
    TArray<MdlModelSound> m_sounds{16};
    TArray<MdlSoundVar> m_soundVars{32};
    TArray<MdlModelSound> m_ambientSounds{16};
    float m_effectColors[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.4f, 0.4f, 0.5f, 1}};
};

// The model of a handle; asserts "iModel" and answers null when the handle yields none.
ModelInstance* IModelFromHandle(HModel model);
// The material index of each submodel, in submodel order: geosets, clouds, cloths, lightnings,
// streaks.
void IModelSubmodelMaterials(const ModelInstance* model, TArray<uint32_t>* indices);
// The screen projection (translate by a half, scale (0.5, -0.5, 1)) as texture matrix index.
void IModelStoreProjectionTransform(ModelInstance* model, uint32_t index);
// Builds the renderer objects of a constructed model (once).
void IModelBuild(ModelInstance* model);
// A built model over these records (retained by it), with its own references to the blit
// textures given (null, or one per slot, null for none), behind a new handle.
HModel IModelCreateOver(ModelGeometry* geom, ModelSkeleton* skel, const Vector3& position,
                        uint32_t options, const HGrTexture* blitTextures);
// The renderer geosets of a geometry (three levels each), made once and shared by its models.
void IModelMakeGeosets(ModelGeometry* geom);
uint32_t ModelGetLiveCount();

// The model clock in ticks; it wraps, so compare it by signed difference.
uint32_t ModelGetClock();
// The counted switches and the wind, as the frame step keeps them.
int32_t ModelGetImpostorSuppression();
int32_t ModelGetHighDetailCount();
Vector3 ModelGetWind();
// The three orientation rows of a placement.
void ModelBuildRows(const Vector3& position, const Vector3& forward, const Vector3& up, float scale,
                    float rows[3][4]);
// Hands the model's placement to its impostor, when it has one.
void IModelTellImpostor(const ModelInstance* model);
// Loads those rows alone into the world transform.
void IModelLoadWorldTransform(const Vector3& position, const Vector3& forward, const Vector3& up,
                              float scale);

// A colour channel of 0..1 as a byte (truncated, kept to its low 8 bits).
inline uint32_t IModelColorByte(float value) {
    return uint32_t(int32_t(255.0f * value)) & 0xFF;
}
// The first texture transform after the skeleton's animations and the reserved identity.
inline uint32_t IModelTexTransformsReserved(const ModelGeometry* geom, const ModelSkeleton* skel) {
    return skel->m_texAnimCount +
           ((geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
}

// which = 1 sets the target opacity, 0 the applied one; built models only, passed on to the
// children that take their parent's opacity.
void IModelSetOpacity(ModelInstance* model, uint32_t opacity, uint32_t which);
// Detaches child from that link point of parent and drops the link's reference.
void IModelUnlinkChild(ModelInstance* parent, MdlModelLinkPoint* point, ModelInstance* child);

// Whether every submodel's material of the opaque set is ready to draw (always, while basic
// materials are forced).
bool ModelMaterialsReady(ModelInstance* model);
// The geoset and cloth submodels take the opaque set's materials, or the translucent set's while
// the model is partly transparent and does not keep its base colour.
void IModelApplyOpacityMaterials(ModelInstance* model);
// Per-model material operations; effect and colour changes only act on built models.
void MdlTexAddEffect(ModelInstance* model, uint32_t id);   // id <= 255
void MdlTexRemoveEffect(ModelInstance* model, uint32_t id);
void MdlTexSetBlitTexture(ModelInstance* model, uint32_t slot, HGrTexture texture);    // slot < 6
void MdlTexSetEffectColor(ModelInstance* model, uint32_t slot, const float rgba[4]);   // slot <= 3
// Effect colour 0 on the geoset and cloth submodels.
void MdlTexApplyTint(ModelInstance* model);
// The effect table's named constants of the set's materials on their submodels.
void MdlTexApplyEffectConstants(ModelInstance* model, ModelMtlSet* set);

// Model views: the top entry of the view stack.
struct ModelView {
    Vector3 eye;
    float facingRows[3][4];
    float uprightRows[3][4];
};
const ModelView& ModelViewGetTop();
uint32_t ModelViewGetCount();
