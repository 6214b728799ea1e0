// Runtime models: their creation over the cached file records, the build that turns those records
// into a renderer model with lights and materials, and their destruction.
#include <cmath>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/model/MdlLoadInt.h"
#include "engine/model/MdlModel.h"
#include "engine/model/MdlPose.h"
#include "engine/model/mdlimpostor/MdlImpostor.h"
#include "engine/sound/Snd.h"

namespace {

// Creates a model in two steps: the constructor retains the shared geometry and skeleton, then
// IModelBuild makes m_grModel and everything that hangs on it. Bound table indices and geosets are
// written into the geometry once, so later models of the same file reuse them, while effect
// objects, lights and sounds belong to the instance. When parts are missing or the renderer
// refuses the model, a plain cylinder takes its place and a handle is still returned. The
// destructor gives back what the instance holds.
uint32_t s_liveModels = 0;

constexpr float PLACEHOLDER_RADIUS = 36.0f;
constexpr float PLACEHOLDER_HEIGHT = 72.0f;
constexpr uint32_t PLACEHOLDER_RINGS = 4;
constexpr uint32_t LINK_CHILD_STEP = 64;

// The position of the texture animation of id, 0 when none has it.
uint32_t TexAnimIndex(const ModelSkeleton* skeleton, uint32_t id) {
    if (!id)
        return 0;
    for (uint32_t i = 0; i < skeleton->m_texAnimCount; ++i) {
        if (skeleton->m_texAnims[i].id == id)
            return i;
    }
    return 0;
}

// Binds the geometry's material tables to the skeleton's animation tables; the first model built
// from a file does it for all. The file's values were checked when it was read, so a layer that
// names an animation the skeleton lacks takes the first one instead of ending the program.
void BindGeometry(ModelGeometry* geom, const ModelSkeleton* skel) {
    // Running twice would not give the same result: a layer that gets 0x800 below would pass the
    // test on a second run and keep the index from TexAnimIndex in place of the reserved slot.
    if (geom->m_skeletonBound)
        return;
    geom->m_skeletonBound = true;
    // Texture transform slots below texAnimCount belong to the animations. SetTextureTransforms
    // puts an identity matrix in slot texAnimCount and the projection matrix in slot reserved,
    // each when the geometry's flags ask for it.
    uint32_t texAnimCount = skel->m_texAnimCount;
    uint32_t reserved = IModelTexTransformsReserved(geom, skel);
    // The stored table index counts from 1 and 0 means no table, which is how MaterialColorKeys
    // reads it back.
    for (MdlLayeredMtl& mtl : geom->m_layeredMtls)
        mtl.colorTableIndex = MdlTableIndex(skel->m_colorTables, mtl.colorTableId);
    for (MdlBinaryMtl& mtl : geom->m_binaryMtls.mtls)
        mtl.colorTableIndex = MdlTableIndex(skel->m_colorTables, mtl.colorTableId);
    for (MdlLayer& layer : geom->m_layers) {
        layer.matrixIndex = TexAnimIndex(skel, layer.transformHash);
        // A layer with texArray below 0 that does not carry 0x800 yet is moved to the projection
        // slot and marked. The others keep the animation index set above.
        if (layer.texArray >= 0 || (layer.flags & 0x800))
            continue;
        layer.matrixIndex = reserved;
        layer.flags |= 0x800;
    }
    for (MdlBinaryConst& constant : geom->m_binaryMtls.consts) {
        const MdlRecords* tables = &skel->m_vectorTables;
        // Both bits have to be tested together first, since 0x6 would also pass the 0x2 test and
        // take the scalar tables. So 0x6 picks byte, 0x2 scalar, 0x4 colour and neither bit vector
        // tables.
        if ((constant.flags & 0x6) == 0x6)
            tables = &skel->m_byteTables;
        else if (constant.flags & 0x2)
            tables = &skel->m_scalarTables;
        else if (constant.flags & 0x4)
            tables = &skel->m_colorTables;
        constant.tableIndex = MdlTableIndex(*tables, constant.tableId);
    }
    for (MdlBinaryTexTransform& transform : geom->m_binaryMtls.texTransforms) {
        // Without an animation id, an odd firstWord picks the projection slot and an even one the
        // identity slot, which is slot 3 when the skeleton has 3 texture animations.
        if (transform.animationId)
            transform.matrixIndex = TexAnimIndex(skel, transform.animationId);
        else
            transform.matrixIndex = (transform.firstWord & 1) ? reserved : texAnimCount;
    }
}

// The renderer geosets of every level, once per geometry: a level whose index count equals the
// previous level's is another handle of it.
void MakeGeosets(ModelGeometry* geom) {
    if (geom->m_grGeosets.Count() || !geom->m_geosets.count)
        return;
    // Geoset i keeps its level l at i * 3 + l, so level 1 of geoset 2 is entry 7. IModelBuild
    // relies on the same layout.
    geom->m_grGeosets.SetCount(geom->m_geosets.count * 3);
    for (uint32_t i = 0; i < geom->m_geosets.count; ++i) {
        MdlGeoset g = MdlGetGeoset(geom, i);
        // The record packs its group tables behind u16 indices: they need not be aligned.
        TArray<uint32_t> groups, nodes;
        for (uint32_t k = 0; k < g.groupCount; ++k)
            groups.Add(BytesGetLe32(g.groups + 4 * k));
        for (uint32_t k = 0; k < g.nodeCount; ++k)
            nodes.Add(BytesGetLe32(g.nodes + 4 * k));
        HGrGeoset* levels = &geom->m_grGeosets[i * 3];
        levels[0] = GrGeosetCreateGroups(
            g.vertexCount, g.grFvf, const_cast<uint8_t*>(g.vertices), g.indexCounts[0],
            reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(g.indices[0])), g.groupCount,
            groups.Ptr(), g.nodeCount, nodes.Ptr(), 0);
        for (uint32_t level = 1; level < 3; ++level) {
            // A shared level still gets a handle of its own. Index counts of 900, 900 and 300 make
            // level 1 a duplicate of level 0 and level 2 a clone of level 0 with 300 indices. A
            // null level leaves the later ones null.
            if (!levels[level - 1] || g.indexCounts[level] == g.indexCounts[level - 1])
                levels[level] = levels[level - 1] ? HandleDuplicate(levels[level - 1]) : nullptr;
            else
                levels[level] = GrGeosetCloneWithIndices(
                    levels[0], g.indexCounts[level],
                    reinterpret_cast<uint16_t*>(const_cast<uint8_t*>(g.indices[level])), 0);
        }
    }
}

// What a submodel shows when the renderer refused its object: nothing, but it keeps the numbering
// that material and effect animation rely on.
HGrGeoset EmptyStandIn(HGrGeoset* standIn) {
    if (!*standIn) {
        const float corner[3] = {0, 0, 0};
        *standIn = GrGeosetCreateBox(corner, corner);
    }
    return *standIn;
}

// Clearing the built flag matters for the late failure, when IModelBuild has already set it:
// ModelIsReady then answers 0 although m_grModel holds the cylinder.
void MakePlaceholder(ModelInstance* model) {
    model->m_flags &= ~MODEL_STATE_BUILT;
    const uint32_t white = 0xFFFFFFFFu;
    HGrMaterial material = GrMaterialCreateSolid(&white);
    const float centre[2] = {0, 0};
    const float z[2] = {0, -PLACEHOLDER_HEIGHT};
    model->m_grModel =
        GrModelCreateCylinder(centre, PLACEHOLDER_RADIUS, z, PLACEHOLDER_RINGS, material);
    HandleReleaseSafe(material);
}

// Packs opacity into the top byte and the three components of effect colour 3 below it: opacity
// 255 with colour bytes 255, 128 and 0 gives 0xFFFF8000.
uint32_t ComponentColor(const ModelInstance* model) {
    const float* base = model->m_effectColors[3];
    return (model->m_currentOpacity << 24) | (IModelColorByte(base[0]) << 16) |
           (IModelColorByte(base[1]) << 8) | IModelColorByte(base[2]);
}

// The owner id that diagnostics print: the skeleton's archive file, marked as a file model or,
// without a geometry name, a composited one.
uint32_t OwnerId(const ModelInstance* model) {
    uint32_t id = model->m_skel->m_name ? ExtractArchiveFileId(model->m_skel->m_name, nullptr) : 0;
    return id | (model->m_geom->m_name && model->m_geom->m_name[0] ? 0xF0000000u : 0xE0000000u);
}

void SetTextureTransforms(ModelInstance* model) {
    uint32_t flags = model->m_geom->m_geometryFlags;
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrModelSetTextureTransform(model->m_grModel, model->m_skel->m_texAnimCount);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
        IModelStoreProjectionTransform(model,
                                       IModelTexTransformsReserved(model->m_geom, model->m_skel));
    // Root-bound geometry gets an identity world matrix in slot 0 and in slot m_nodeRefCount, the
    // one RootSlot in the effect code picks for effects with node -1.
    if (flags & MODEL_GEOMETRY_FLAG_ROOT_BOUND) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model->m_grModel, model->m_geom->m_nodeRefCount);
        GrModelSetTransform(model->m_grModel, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

void MakeLights(ModelInstance* model) {
    for (const MdlLight& record : model->m_geom->m_lights) {
        const uint8_t color[3] = {record.red, record.green, record.blue};
        HGrLight light = GrLightCreate(record.kind == 1 ? 0 : 1, color, record.intensity);
        if (light && record.farDistance != 0)
            GrLightSetRange(light, record.nearDistance, record.farDistance);
        // A light the renderer refused is added as null, so entry i of m_lights stays the light of
        // record i.
        model->m_lights.Add(light);
    }
}

// The sound events past the last sequence play for the whole life of the model, from their offset
// through the model's placement.
void StartAmbientSounds(ModelInstance* model) {
    const ModelSkeleton* skel = model->m_skel;
    const uint8_t* block = skel->m_soundBlock.Ptr();
    const uint8_t* bodies = block + size_t(skel->m_soundEventCount) * MDL_SOUND_EVENT_HEAD_BYTES;
    for (uint32_t i = 0; i < skel->m_soundEventCount; ++i) {
        // With 5 sequences, an event numbered 4 belongs to the last one and is skipped, while one
        // numbered 5 or more starts here.
        if (BytesGetLe32(block + 4 * i) < skel->m_seqCount)
            continue;
        IModelStartSound(model, bodies + MDL_SOUND_EVENT_BODY_BYTES * i, 0x811,
                         &model->m_ambientSounds);
    }
    model->m_flags |= MODEL_STATE_SOUNDS_FOLLOW;
}

}   // namespace

void IModelMakeGeosets(ModelGeometry* geom) {
    MakeGeosets(geom);
}

// The options are kept in m_flags beside the state bits, and IModelBuild later reads them from
// there. The skeleton must not be null, since its link points are read at once.
ModelInstance::ModelInstance(ModelGeometry* geometry, ModelSkeleton* skeleton, uint32_t options,
                             const Vector3& position)
    : m_geom(geometry),
      m_skel(skeleton),
      m_position(position),
      m_impostorDistance(std::numeric_limits<float>::infinity()),
      m_flags(options | MODEL_STATE_CHANGED | MODEL_STATE_ORIENTED) {
    MdlRetain(m_geom);
    MdlRetain(m_skel);
    ++s_liveModels;
    const float inf = std::numeric_limits<float>::infinity();
    for (const MdlLinkPoint& point : m_skel->m_actionPoints)
        m_actionPoints.Add({{inf, inf, inf}, {0, 0, 0}, 1, point.id, nullptr});
    if (m_skel->m_seqCount)
        m_mainPlay = {0, m_skel->m_sequences[0].start, &m_skel->m_sequences[0]};
    if (!(options & MODEL_OPTION_NO_IMPOSTOR) &&
        (m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR)) {
        m_impostorId =
            ModelImpostorCreate(m_geom, m_skel, m_position, m_forward.x, m_forward.y, m_forward.z,
                                m_up, MODEL_IMPOSTOR_ANGLES, options & MODEL_OPTION_IMPOSTOR_40);
        m_flags |= MODEL_STATE_IMPOSTOR;
        // Kept squared, so a distance of 50 is stored as 2500 and can be compared with a squared
        // length. A model without an impostor keeps the infinite distance set above.
        m_impostorDistance = m_skel->m_impostorDistance * m_skel->m_impostorDistance;
    }
}

ModelInstance::~ModelInstance() {
    // The sets are released against the geometry, so this has to come before the geometry itself
    // is released below.
    if (m_iOpaqueMtls)
        ModelMtlSetRelease(m_geom, m_iOpaqueMtls);
    if (m_iTranslucentMtls)
        ModelMtlSetRelease(m_geom, m_iTranslucentMtls);
    for (HGrLight light : m_lights)
        HandleReleaseSafe(light);
    for (HGrTexture& texture : m_blitTextures)
        HandleReleaseSafe(texture);
    for (MdlModelSound& sound : m_sounds)
        HandleReleaseSafe(sound.sound);
    for (MdlModelSound& sound : m_ambientSounds)
        HandleReleaseSafe(sound.sound);
    for (MdlModelLinkPoint& point : m_actionPoints) {
        if (!point.children)
            continue;
        for (ModelInstance* child : *point.children) {
            // The flag goes first because DecRef may destroy the child.
            child->m_flags &= ~MODEL_STATE_LINKED;
            child->DecRef();
        }
        delete point.children;
    }
    MdlReleaseEffectObjects(&m_effects);
    HandleReleaseSafe(m_grModel);
    HandleReleaseSafe(m_grEffectModel);
    ModelImpostorDestroy(m_impostorId);
    MdlRelease(m_geom, false);
    MdlRelease(m_skel, false);
    // The decrement comes first in the test so that it takes place whatever the keep setting says.
    // By now this model's own geometry and skeleton are released and can go with the unused ones.
    if (!--s_liveModels && !MdlGetKeepUnused()) {
        MdlDeleteUnused();
        MdlTexShutdown();
    }
}

// Maps projected coordinates from the range -1 to 1 onto texture coordinates from 0 to 1 with y
// turned over: (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1).
void IModelStoreProjectionTransform(ModelInstance* model, uint32_t index) {
    GrTransformPush(GR_TRANSFORM_TEXTURE0);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {0.5f, 0.5f, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {0.5f, -0.5f, 1.0f});
    GrModelSetTextureTransform(model->m_grModel, index);
    GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
}

// The order geosets, clouds, cloths, lightnings, streaks must match the component list in
// IModelBuild, where entry i of both describes one submodel. Refused effects count too, as their
// null slots are still in the arrays.
void IModelSubmodelMaterials(const ModelInstance* model, TArray<uint32_t>* indices) {
    const ModelGeometry* geom = model->m_geom;
    for (uint32_t i = 0; i < geom->m_geosets.count; ++i)
        indices->Add(MdlGetGeoset(geom, i).materialIndex);
    for (uint32_t i = 0; i < model->m_effects.clouds.Count(); ++i)
        indices->Add(BytesGetLe32(geom->m_clouds + MDL_CLOUD_BYTES * i + 8));
    for (uint32_t i = 0; i < model->m_effects.cloths.Count(); ++i)
        indices->Add(BytesGetLe32(geom->m_cloths.records[i] + 8));
    for (uint32_t i = 0; i < model->m_effects.lightnings.Count(); ++i)
        indices->Add(BytesGetLe32(geom->m_lightnings + MDL_LIGHTNING_BYTES * i + 4));
    for (uint32_t i = 0; i < model->m_effects.streaks.Count(); ++i)
        indices->Add(BytesGetLe32(geom->m_streaks + MDL_STREAK_BYTES * i + 4));
}

uint32_t ModelGetLiveCount() {
    return s_liveModels;
}

ModelInstance* IModelFromHandle(HModel model) {
    auto* instance = static_cast<ModelInstance*>(HandleGet(model, MODEL_HANDLE_KEY));
    if (!ASSERT_CHECK_TEXT(instance, "iModel"))
        return nullptr;
    return instance;
}

void IModelBuild(ModelInstance* model) {
    ASSERT_TEXT(!model->m_grModel, "!m_grModel");
    ModelGeometry* geom = model->m_geom;
    ModelSkeleton* skel = model->m_skel;
    if (!geom->HasParts() || !skel->IsValid()) {
        MakePlaceholder(model);
        return;
    }
    model->m_flags |= MODEL_STATE_BUILT;
    if ((skel->m_skeletonFlags & MODEL_SKELETON_FLAG_ANIMATED) ||
        (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_EFFECTS) || geom->m_lightCount ||
        geom->m_lightAnims.count || geom->m_cloths.count || skel->m_texAnimCount ||
        geom->m_streakCount)
        model->m_flags |= MODEL_STATE_DYNAMIC;
    if (skel->m_colorTables.count)
        model->m_flags |= MODEL_STATE_COLOR_TABLES | MODEL_STATE_DYNAMIC;
    if (geom->m_binaryMtls.mtlCount)
        model->m_flags |= MODEL_STATE_BINARY_MATERIALS | MODEL_STATE_DYNAMIC;

    // Binding has to precede the effect objects: their colour ramps are found through the colour
    // table index that BindGeometry writes into the materials.
    BindGeometry(geom, skel);
    MakeGeosets(geom);

    MdlTexLoadTextures(geom, model->m_blitTextures, model->m_flags);
    // The call gets the address of m_flags and can change it, which is why the flags are read for
    // m_drawBits only after both sets are acquired.
    ModelMtlSetAcquire(geom, MdlTexEffectKey(model->m_effectKey), model->m_blitTextures,
                       skel->m_texAnimCount, &model->m_iOpaqueMtls, &model->m_flags);
    ModelMtlSetAcquire(geom, MDL_MTLSET_TRANSLUCENT, model->m_blitTextures, skel->m_texAnimCount,
                       &model->m_iTranslucentMtls, &model->m_flags);

    MdlBuildEffectObjects(geom, skel, &model->m_effects);
    TArray<HGrGeometry> components;
    for (uint32_t i = 0; i < geom->m_geosets.count; ++i)
        components.Add(geom->m_grGeosets[i * 3]);
    for (const MdlCloudSlot& slot : model->m_effects.clouds)
        components.Add(slot.cloud);
    for (HGrCloth cloth : model->m_effects.cloths)
        components.Add(cloth);
    for (HGrLightning lightning : model->m_effects.lightnings)
        components.Add(lightning);
    for (HGrStreak streak : model->m_effects.streaks)
        components.Add(streak);
    IModelSubmodelMaterials(model, &model->m_submodelMaterials);
    const TArray<uint32_t>& indices = model->m_submodelMaterials;
    ASSERT_TEXT(indices.Count() == components.Count(), "grCompMtls.Count() == components.Count()");

    const ModelMtlSet* set = model->m_iOpaqueMtls;
    TArray<HGrMaterial> materials;
    TArray<uint32_t> colors, visible;
    HGrGeoset standIn = nullptr;
    for (uint32_t i = 0; i < components.Count(); ++i) {
        // The reader keeps material indices in range; a set that could not make one draws the
        // stand-in material rather than nothing.
        uint32_t index = indices[i];
        HGrMaterial material = index < set->mtlCount ? set->mtls[index] : nullptr;
        materials.Add(material ? material : MdlTexGetSharedMaterial(MDLTEX_MTL_DEFAULT));
        colors.Add(ComponentColor(model));
        visible.Add(components[i] ? 1 : 0);
        if (!components[i])
            components[i] = EmptyStandIn(&standIn);
    }
    model->m_grModel = GrModelCreate(components.Count(), components.Ptr(), materials.Ptr(),
                                     visible.Ptr(), colors.Ptr());
    HandleReleaseSafe(standIn);
    // The effect objects and material sets made so far stay in the instance until its destructor,
    // while lights and ambient sounds are not made for a placeholder.
    if (!model->m_grModel) {
        MakePlaceholder(model);
        return;
    }
    model->m_drawBits |= 0x1 | (model->m_flags & MODEL_STATE_ANIMATED_ONCE_WITH_LIST);
    GrModelSetOwnerId(model->m_grModel, OwnerId(model));
    SetTextureTransforms(model);
    MakeLights(model);
    if (!(model->m_flags & MODEL_OPTION_NO_AMBIENT_SOUNDS))
        StartAmbientSounds(model);
}

HModel ModelCreate(const char16_t* fileName, const Vector3& position, uint32_t options,
                   const HGrTexture* blitTextures) {
    ASSERT_TEXT(fileName, "fileName");
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    MdlLoad(fileName, &geom, &skel, nullptr);
    return IModelCreateOver(geom, skel, position, options, blitTextures);
}

// The model takes its own duplicates of the blit textures, and they must be in place before the
// build, which reads them. The handle is created whatever the build came to; ModelIsReady tells a
// built model from a placeholder.
HModel IModelCreateOver(ModelGeometry* geom, ModelSkeleton* skel, const Vector3& position,
                        uint32_t options, const HGrTexture* blitTextures) {
    auto* model = new ModelInstance(geom, skel, options, position);
    if (blitTextures) {
        for (uint32_t slot = 0; slot < MODEL_NUM_TEX_BLITIDS; ++slot) {
            if (blitTextures[slot])
                model->m_blitTextures[slot] = HandleDuplicate(blitTextures[slot]);
        }
    }
    IModelBuild(model);
    return HandleCreate(model, "HModel", MODEL_HANDLE_KEY);
}

HModel ModelCreateAt(const char16_t* fileName, const Vector3& position) {
    return ModelCreate(fileName, position, 0, nullptr);
}

uint32_t ModelIsReady(HModel handle) {
    ModelInstance* model = IModelFromHandle(handle);
    return model && (model->m_flags & MODEL_STATE_BUILT) ? 1 : 0;
}
