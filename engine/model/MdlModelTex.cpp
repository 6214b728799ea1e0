// The materials of one runtime model: its effect ids, blit textures, effect colours and tint, and
// the effect tables' named constants, over the material sets its file shares.
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/model/MdlModel.h"
#include "engine/model/amet/Amet.h"

namespace {

// Both conditions matter: the setters below hand m_grModel straight to the renderer calls, and the
// built bit alone does not show that it is non-null.
bool IsBuiltWithRenderer(const ModelInstance* model) {
    return (model->m_flags & MODEL_STATE_BUILT) && model->m_grModel;
}

// The set is chosen by the effect ids, blit textures and texture animation count together. m_flags
// goes in by pointer, so callers must test the tint and effect matrix bits after this call, not
// before.
void AcquireOpaque(ModelInstance* model) {
    ModelMtlSetAcquire(model->m_geom, MdlTexEffectKey(model->m_effectKey), model->m_blitTextures,
                       model->m_skel->m_texAnimCount, &model->m_iOpaqueMtls, &model->m_flags);
}

// After an effect change: the new set's constants, and the materials on the renderer model.
void ApplyEffectSet(ModelInstance* model) {
    // The set comes first because the constants are read from its effects table.
    AcquireOpaque(model);
    MdlTexApplyEffectConstants(model, model->m_iOpaqueMtls);
}

}   // namespace

void IModelApplyOpacityMaterials(ModelInstance* model) {
    const ModelMtlSet* set = model->m_iOpaqueMtls;
    // At opacity 128 the translucent set is taken, at 255 the opaque one. Without a translucent
    // set, a partly transparent model stays on its opaque materials.
    if (!(model->m_flags & MODEL_STATE_KEEP_BASE_COLOR) && model->m_currentOpacity < 255 &&
        model->m_iTranslucentMtls)
        set = model->m_iTranslucentMtls;
    if (!set || !model->m_grModel)
        return;
    const TArray<uint32_t>& indices = model->m_submodelMaterials;
    const uint32_t geosets = model->m_geom->m_geosets.count;
    const uint32_t firstCloth = geosets + model->m_effects.clouds.Count();
    // With 3 geosets, 2 clouds and 1 cloth, firstCloth is 5 and endCloth 6, so the loop sets
    // submodels 0, 1, 2 and 5. The indices array must hold at least endCloth entries, as the loop
    // does not check its length.
    const uint32_t endCloth = firstCloth + model->m_effects.cloths.Count();
    for (uint32_t i = 0; i < endCloth; ++i) {
        if (i >= geosets && i < firstCloth)
            continue;
        uint32_t index = indices[i];
        // An index past the set or an empty material entry leaves the submodel with the material
        // it has.
        if (index < set->mtlCount && set->mtls[index])
            GrModelSetMaterial(model->m_grModel, i, set->mtls[index]);
    }
}

void MdlTexAddEffect(ModelInstance* model, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    // The built test runs first, so on an unbuilt model the id is dropped without touching the
    // key.
    if (!IsBuiltWithRenderer(model) || !MdlTexInsertEffectId(model->m_effectKey, id))
        return;
    ApplyEffectSet(model);
    if (model->m_flags & MDL_MTLSET_FLAG_TINT)
        MdlTexApplyTint(model);
    const uint32_t geometryFlags = model->m_geom->m_geometryFlags;
    // With 2 texture animations and the reserved identity, the projection goes to index 3.
    // Geometry that reserves its own projection transform skips this.
    if ((model->m_flags & MDL_MTLSET_FLAG_EFFECT_MATRIX) &&
        !(geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
        // Maps projected positions to screen texture coordinates for the effect's layers.
        IModelStoreProjectionTransform(model,
                                       IModelTexTransformsReserved(model->m_geom, model->m_skel));
    }
    IModelApplyOpacityMaterials(model);
}

void MdlTexRemoveEffect(ModelInstance* model, uint32_t id) {
    ASSERT_TEXT(id <= 255, "id<=255");
    if (!IsBuiltWithRenderer(model) || !MdlTexRemoveEffectId(model->m_effectKey, id))
        return;
    ApplyEffectSet(model);
    IModelApplyOpacityMaterials(model);
}

// Both sets were acquired with the old texture, so they are released before the slot changes. A
// null texture empties the slot.
void MdlTexSetBlitTexture(ModelInstance* model, uint32_t slot, HGrTexture texture) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    ModelGeometry* geom = model->m_geom;
    if (model->m_iOpaqueMtls)
        ModelMtlSetRelease(geom, model->m_iOpaqueMtls);
    if (model->m_iTranslucentMtls)
        ModelMtlSetRelease(geom, model->m_iTranslucentMtls);
    // Cleared before the early return below, so that an unbuilt model keeps no pointer to a set it
    // has released.
    model->m_iOpaqueMtls = model->m_iTranslucentMtls = nullptr;
    HandleReleaseSafe(model->m_blitTextures[slot]);
    model->m_blitTextures[slot] = texture ? HandleDuplicate(texture) : nullptr;
    if (!IsBuiltWithRenderer(model))
        return;
    MdlTexLoadTextures(geom, model->m_blitTextures, model->m_flags);
    AcquireOpaque(model);
    // Its request flags come from nothing, and its set flags never reach the model.
    uint32_t scratch = 0;
    // The key is a constant, not the model's effect ids, which is why effect changes reacquire the
    // opaque set alone.
    ModelMtlSetAcquire(geom, MDL_MTLSET_TRANSLUCENT, model->m_blitTextures,
                       model->m_skel->m_texAnimCount, &model->m_iTranslucentMtls, &scratch);
    IModelApplyOpacityMaterials(model);
}

void MdlTexSetEffectColor(ModelInstance* model, uint32_t slot, const float rgba[4]) {
    ASSERT_TEXT(slot <= 3, "No valid case for switch variable 'param'");
    // Stored before the built test, so a colour given to an unbuilt model is kept.
    memcpy(model->m_effectColors[slot], rgba, sizeof(model->m_effectColors[slot]));
    if (!IsBuiltWithRenderer(model))
        return;
    // Slot 0 reaches the renderer at once if the set uses a tint; slot 3 only raises a state bit,
    // the same bit as MODEL_STATE_OPACITY_CHANGED; slots 1 and 2 are just stored.
    if (slot == 0 && (model->m_flags & MDL_MTLSET_FLAG_TINT))
        MdlTexApplyTint(model);
    else if (slot == 3)
        model->m_flags |= MODEL_STATE_BASE_COLOR_CHANGED;
}

void MdlTexApplyTint(ModelInstance* model) {
    const float* tint = model->m_effectColors[0];
    // Alpha is forced to 255 and the colour's fourth float ignored: (1, 0.5, 0) gives 0xFFFF7F00,
    // since 127.5 truncates to 0x7F.
    uint32_t color = 0xFF000000u | (IModelColorByte(tint[0]) << 16) |
                     (IModelColorByte(tint[1]) << 8) | IModelColorByte(tint[2]);
    const uint32_t geosets = model->m_geom->m_geosets.count;
    for (uint32_t i = 0; i < geosets; ++i)
        GrModelSetSubmodelColor(model->m_grModel, i, color);
    const uint32_t firstCloth = geosets + model->m_effects.clouds.Count();
    for (uint32_t k = 0; k < model->m_effects.cloths.Count(); ++k)
        GrModelSetSubmodelColor(model->m_grModel, firstCloth + k, color);
}

void MdlTexApplyEffectConstants(ModelInstance* model, ModelMtlSet* set) {
    ASSERT_TEXT(set && model->m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    const TArray<uint32_t>& indices = model->m_submodelMaterials;
    // Here i is also the renderer's submodel index, so the array must keep submodel order. Clouds,
    // lightnings and streaks are visited too.
    for (uint32_t i = 0; i < indices.Count(); ++i) {
        uint32_t index = indices[i];
        const AmetReplacement* entry = index < set->mtlCount ? set->effects[index] : nullptr;
        if (!entry)
            continue;
        for (uint32_t c = 0; c < entry->constantCount; ++c) {
            const AmetConstant& constant = entry->constants[c];
            if (constant.type != AMET_CONST_NAMED || !constant.vector)
                continue;
            uint32_t value[4];
            // The 16 bytes are copied as raw words, with no numeric conversion.
            memcpy(value, constant.vector, sizeof(value));
            GrModelSetSubmodelConstant(model->m_grModel, i, GrMaterialConstantGet(constant.name),
                                       value);
        }
    }
}

void ModelAddEffect(HModel handle, uint32_t effectId) {
    if (ModelInstance* model = IModelFromHandle(handle))
        MdlTexAddEffect(model, effectId);
}

void ModelRemoveEffect(HModel handle, uint32_t effectId) {
    if (ModelInstance* model = IModelFromHandle(handle))
        MdlTexRemoveEffect(model, effectId);
}

// The model takes its own reference to the texture, so the caller still owns the one it passed.
void ModelSetBlitTexture(HModel handle, uint32_t slot, HGrTexture texture) {
    if (ModelInstance* model = IModelFromHandle(handle))
        MdlTexSetBlitTexture(model, slot, texture);
}
