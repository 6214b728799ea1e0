// The composition of one model file material into one renderer material: layered materials
// with the layers an effect appends, their translucent, marker and basic forms with the shader
// variants and fixed-function fallbacks, and binary materials with their effect replacements.
#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/gr/GrDevice.h"
#include "engine/model/MdlTex.h"
#include "engine/model/amet/Amet.h"
#include "engine/gr/builtin/AmatBuiltin.h"

namespace {

// Turns one material record of a model file into one renderer material handle that the caller
// owns. A layered record is copied into parallel layer arrays, may gain effect or marker layers,
// and is then offered to builders that answer null for a shape they cannot draw, so that the next
// builder gets its turn. A binary record instead names a material file, which an effect table may
// replace by another. The composers end in the default material rather than in null. The global
// material mode steers ops and flags throughout, so a result belongs to the mode it was made
// under.
constexpr uint32_t CAPS_PIXEL_SHADER_1_1 = 0x8000;
constexpr uint32_t CAPS_MODEL_PROGRAM = 0x200;

// The layer arrays of one material under composition.
struct CLayers {
    // Index i means the same layer in the five arrays; entries from count on are unused.
    uint32_t count = 0;
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t ops[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t flags[MDLEXP_MAX_MTL_SHADERS] = {};
    int32_t texcoords[MDLEXP_MAX_MTL_SHADERS] = {};
    int32_t matrices[MDLEXP_MAX_MTL_SHADERS] = {};
};

// The stage arrays of a pass material.
struct CStages {
    // The stages of successive passes lie back to back here. Where one pass ends is told by the
    // stageCounts array handed to CreatePasses, not by this struct.
    uint32_t count = 0;
    uint32_t args[8] = {};
    HGrTexture textures[8] = {};
    uint32_t colorOps[8] = {}, alphaOps[8] = {}, flags[8] = {};
    int32_t texcoords[8] = {}, matrices[8] = {};

    // There is no bounds check: the builders below add at most five stages to the eight entries. A
    // layer may be added more than once, with other ops, when several passes need it.
    void Add(const CLayers& layers, uint32_t layer, uint32_t arg, uint32_t colorOp,
             uint32_t alphaOp, uint32_t stageFlags) {
        args[count] = arg;
        textures[count] = layers.textures[layer];
        colorOps[count] = colorOp;
        alphaOps[count] = alphaOp;
        flags[count] = stageFlags;
        texcoords[count] = layers.texcoords[layer];
        matrices[count] = layers.matrices[layer];
        ++count;
    }
};

HGrMaterial NewDefaultMaterial() {
    // The shared material is duplicated so that a material set can release this handle like one it
    // created, without taking the shared one away.
    return HandleDuplicate(MdlTexGetSharedMaterial(MDLTEX_MTL_DEFAULT));
}

// A material the device cannot draw is no material; without a device there is nobody to ask.
HGrMaterial Validated(HGrMaterial material) {
    if (material && GrDeviceIsCreated() && !GrDeviceValidateMaterial(nullptr, material)) {
        // The rejected handle is released here, so a caller gets either a handle it owns or null
        // and has nothing to clean up before trying the next form.
        HandleRelease(material);
        return nullptr;
    }
    return material;
}

// The entries of stageCounts must add up to s.count: counts of 1, 2 and 2 go with five stages.
// bufferOps needs one entry per pass.
HGrMaterial CreatePasses(uint32_t passCount, const uint32_t bufferOps[],
                         const uint32_t stageCounts[], const CStages& s, uint32_t flags,
                         uint32_t sort) {
    return Validated(GrMaterialCreatePasses(passCount, bufferOps, stageCounts, s.count, s.args,
                                            s.textures, s.colorOps, s.alphaOps, s.flags,
                                            s.texcoords, s.matrices, flags, sort));
}

// A texture name or reference through the texture choice rule.
HGrTexture ChooseTexture(const ModelGeometry* fileData, uint32_t pathWord, uint32_t slot,
                         const HGrTexture* blitTextures) {
    // The usable range is the smaller of the name count and the loaded texture count. With 5 names
    // and no textures loaded yet the range is 0, and a reference resolves to the default texture
    // instead of reading past the array.
    uint32_t names = fileData->m_textureNames.count;
    uint32_t loaded = fileData->m_baseTexs.Count();
    return MdlTexResolveTexRef(pathWord, slot, fileData->m_baseTexs.Ptr(),
                               loaded < names ? loaded : names, blitTextures);
}

// The view texture of a texture name (the default texture out of range or before the view
// textures are made).
HGrTexture ViewTexture(const ModelGeometry* fileData, uint32_t pathWord) {
    // The low seven bits are the name index; the higher bits of the word are ignored.
    uint32_t index = pathWord & 0x7f;
    if (index < fileData->m_textureNames.count && index < fileData->m_viewTexs.Count() &&
        fileData->m_viewTexs[index])
        return fileData->m_viewTexs[index];
    return MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT);
}

// The material's own layers with their textures.
void TakeLayers(const ModelGeometry* fileData, uint32_t firstLayer, const MdlLayeredMtl& mtl,
                const HGrTexture* blitTextures, CLayers* out) {
    // The bound is strict so that at least one entry stays free. The marker form appends its layer
    // there without a check of its own.
    ASSERT_TEXT(mtl.layerCount < MDLEXP_MAX_MTL_SHADERS, "layerCount < MDLEXP_MAX_MTL_SHADERS");
    out->count = mtl.layerCount;
    for (uint32_t i = 0; i < mtl.layerCount; ++i) {
        const MdlLayer& layer = fileData->m_layers[firstLayer + i];
        // A null blitTextures selects the view textures, which is how the basic form asks for
        // them. Otherwise a blit texture of the model may take the place of the file's texture.
        out->textures[i] = blitTextures
                               ? ChooseTexture(fileData, layer.pathWord, layer.slot, blitTextures)
                               : ViewTexture(fileData, layer.pathWord);
        out->ops[i] = layer.op;
        out->flags[i] = layer.flags;
        out->texcoords[i] = layer.texArray;
        out->matrices[i] = int32_t(layer.matrixIndex);
    }
}

HGrMaterial CreateLayers(const CLayers& l, uint32_t flags, uint32_t sort) {
    return MdlTexCreateLayers(l.count, l.textures, l.ops, l.flags, l.texcoords, l.matrices, flags,
                              sort);
}

// Appends the effect's layers while there is room; null when the table lacks the key.
const AmetEffect* AppendEffectLayers(const ModelEffectTable* table, uint32_t key, CLayers* l,
                                     uint32_t texAnimCount, uint32_t* setFlags) {
    ASSERT_TEXT(table, "effectTable");
    const AmetEffect* effect = AmetFindEffect(table, key, nullptr);
    if (!effect)
        return nullptr;
    // The effect's layers go behind the material's own: one own layer and two effect layers fill
    // entries 0 to 2 and leave count at 3. Layers that find no room are dropped, and the effect
    // still counts as found.
    for (uint32_t i = 0; i < effect->layerCount && l->count < MDLEXP_MAX_MTL_SHADERS; ++i) {
        const AmetLayer& layer = effect->layers[i];
        // A layer type other than colour or table keeps a null texture.
        HGrTexture texture = nullptr;
        if (layer.texType == AMET_TEX_COLOR)
            texture = AmetGetColorTexture(table, layer.texIndex);
        else if (layer.texType == AMET_TEX_TABLE)
            texture = AmetGetTexture(table, layer.texIndex);
        uint32_t n = l->count++;
        l->textures[n] = texture;
        l->ops[n] = layer.texOp;
        l->flags[n] = layer.flags;
        l->texcoords[n] = layer.texArray;
        // With bit 2 the layer uses matrix index texAnimCount, so 3 when texAnimCount is 3.
        // MDL_MTLSET_FLAG_EFFECT_MATRIX is raised below under the same test, which keeps the index
        // and the set flag in step.
        l->matrices[n] = (effect->flags & 2) ? int32_t(texAnimCount) : 0;
    }
    // The flags are or-ed in because one word gathers them over the materials of a whole set.
    if (effect->flags & 1)
        *setFlags |= MDL_MTLSET_FLAG_TINT;
    if (effect->flags & 2)
        *setFlags |= MDL_MTLSET_FLAG_EFFECT_MATRIX;
    return effect;
}

// Shader variants by the device's capabilities, with their fixed-function fallback.
HGrMaterial CreateShaderMaterial(const CLayers& l, uint32_t flags, uint32_t sort,
                                 const AmetEffect* effect, bool translucent) {
    uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    uint32_t mode = ModelGetMaterialMode();
    // Sort 2 counts as opaque unless the caller asks for the translucent form; anything else
    // blends the first pass with op 7.
    bool opaque = sort == 2 && !translucent;
    uint32_t frameBlend = opaque ? 0 : 7;
    if ((caps & CAPS_PIXEL_SHADER_1_1) && (caps & CAPS_MODEL_PROGRAM)) {
        // With both capability bits this branch decides alone: two layers give the program
        // material, and another count gives null without trying the passes below. The composer
        // then moves on to its own next form.
        if (l.count != 2)
            return nullptr;
        HGrMaterialProgram program = MdlTexGetGlowProgram();
        uint32_t textureCount = 2;
        return GrMaterialCreateFromPrograms(1, &program, nullptr, &textureCount, l.textures,
                                            l.flags, l.texcoords, l.matrices, &frameBlend,
                                            flags | 0x1800000, sort);
    }
    if (caps & CAPS_PIXEL_SHADER_1_1) {
        // AMAT_MODEL_MATERIALS, the size of the table, stands for "no variant fits" and must not
        // be used as an index.
        uint32_t builtin = AMAT_MODEL_MATERIALS;
        // Two opaque layers take A in mode 0 and B otherwise; two blended layers take C or D by
        // the same rule. Three layers have a variant only when the third has op 14 and the mode is
        // nonzero.
        if (l.count == 2)
            builtin = opaque ? (mode ? AMAT_MODEL_B : AMAT_MODEL_A)
                             : (mode ? AMAT_MODEL_D : AMAT_MODEL_C);
        else if (l.count == 3 && l.ops[2] == 14 && mode)
            builtin = AMAT_MODEL_E;
        if (builtin != AMAT_MODEL_MATERIALS) {
            // The binary call takes unsigned transform indices, so a matrix index of -1 arrives
            // there as 0xffffffff.
            uint32_t transforms[MDLEXP_MAX_MTL_SHADERS];
            for (uint32_t i = 0; i < l.count; ++i)
                transforms[i] = uint32_t(l.matrices[i]);
            const AmatBuiltinData& data = g_amatModelMaterials[builtin];
            // A null result is not final here: control falls through to the fixed-function passes.
            if (HGrMaterial material = GrMaterialCreateBinary(
                    data.size, data.bytes, l.count, l.textures, l.count, transforms, flags))
                return material;
        }
    }
    // Layer 0 belongs to the shader; the fallback draws the layers from the second on.
    if (l.count < 2)
        return nullptr;
    uint32_t colorM = mode ? 14 : 13;
    bool glow = effect && (effect->flags & 1);
    // Op 3 is swapped for 4 when it serves as the buffer op of a later pass; other ops pass
    // unchanged.
    auto opN = [&](uint32_t k) { return l.ops[k] == 3 ? 4u : l.ops[k]; };
    // Picks the alpha op of a layer drawn in a later pass: 21 when its own op is 7, otherwise 16.
    auto alphaA = [&](uint32_t k) { return l.ops[k] == 7 ? 21u : 16u; };
    uint32_t f1 = l.flags[1] | 0x80000;
    CStages s;
    // Two layers need one pass with one stage, since layer 0 is left out and layer 1 is the only
    // one remaining.
    if (l.count == 2) {
        s.Add(l, 1, 0x603, 14, 14, l.flags[1]);
        uint32_t stageCount = 1;
        return CreatePasses(1, &frameBlend, &stageCount, s, flags, sort);
    }
    s.Add(l, 1, 0xc03, colorM, 14, l.flags[1]);
    if (l.count == 3) {
        // The second pass pairs layer 2 with layer 1 again. The stages are then layers 1, 2, 1,
        // split by the counts 1 and 2. If layer 2 has op 3, its pass gets buffer op 4.
        s.Add(l, 2, glow ? 0x303 : 3, glow ? 13 : 0, alphaA(2), l.flags[2] | 0x80000);
        s.Add(l, 1, 2, 16, 14, f1);
        uint32_t bufferOps[2] = {frameBlend, opN(2)};
        uint32_t stageCounts[2] = {1, 2};
        return CreatePasses(2, bufferOps, stageCounts, s, flags, sort);
    }
    // Here the stages are layers 1, 2, 1, 3, 1, split 1, 2, 2. The glow arguments go to layer 3
    // alone, as they go to layer 2 in the three-layer case: the last layer drawn gets them.
    s.Add(l, 2, 3, 0, alphaA(2), l.flags[2] | 0x80000);
    s.Add(l, 1, 2, 16, 14, f1);
    s.Add(l, 3, glow ? 0x303 : 3, glow ? 13 : 0, alphaA(3), l.flags[3] | 0x80000);
    s.Add(l, 1, 2, 16, 14, f1);
    uint32_t bufferOps[3] = {frameBlend, opN(2), opN(3)};
    uint32_t stageCounts[3] = {1, 2, 2};
    return CreatePasses(3, bufferOps, stageCounts, s, flags, sort);
}

HGrMaterial CreateSinglePass(const CLayers& l, uint32_t flags, uint32_t sort) {
    // Null means that the layers do not fit this form, not that something failed; the translucent
    // composer then tries the next one.
    if (!l.count || l.count > 4)
        return nullptr;
    // The first op must be 0, 1, 2, 7 or 8, and later layers must have op 13 or 14, because these
    // later ops are used directly as stage colour ops.
    uint32_t first = l.ops[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8)
        return nullptr;
    bool special = false;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (i && l.ops[i] != 13 && l.ops[i] != 14)
            return nullptr;
        // Both bits 0x20 and 0x02 must be set on the same layer. One such layer is enough to
        // change the base stage for the whole material.
        special = special || (l.flags[i] & 0x22) == 0x22;
    }
    CStages s;
    // Without a special layer and with first op 0 this gives 0x201 | 0x20 = 0x221. With a special
    // layer and first op 1 it gives 0x601 | 0x2 = 0x603.
    uint32_t args = (special ? 0x601 : 0x201) | (first ? 0x2 : 0x20);
    uint32_t colorOp = special ? (ModelGetMaterialMode() ? 14 : 13) : 0;
    // The mask clears 0x40000 and the low bits 0x7b but keeps 0x04, so layer flags of 0x26 leave
    // 0x04.
    s.Add(l, 0, args, colorOp, 13, l.flags[0] & ~0x4007bu);
    for (uint32_t i = 1; i < l.count; ++i) {
        // A later layer carrying 0x200000, 0x20 and 0x02 together is left out, so s.count can be
        // smaller than l.count. The pass therefore takes its stage count from s.
        if ((l.flags[i] & 0x200022) != 0x200022)
            s.Add(l, i, 1, l.ops[i], 16, l.flags[i] & ~0x4007bu);
    }
    uint32_t bufferOp = 7;
    return CreatePasses(1, &bufferOp, &s.count, s, flags, MdlTexTranslucentSort(sort, first));
}

HGrMaterial CreateTranslucentTwoLayers(const CLayers& l, uint32_t flags, uint32_t sort) {
    // Exactly one shape is accepted: op 0 followed by op 5, the second layer with both 0x20 and
    // 0x02. CreateSinglePass has refused it before, since 5 is neither 13 nor 14.
    if (l.count != 2 || l.ops[0] != 0 || l.ops[1] != 5 || (l.flags[1] & 0x22) != 0x22)
        return nullptr;
    CStages s;
    // The stages run in reverse layer order: layer 1 first, then layer 0. The args and ops differ
    // between the two, so they cannot simply be swapped.
    s.Add(l, 1, 0xc03, ModelGetMaterialMode() ? 14 : 13, 0, l.flags[1] & ~0x7bu);
    s.Add(l, 0, 9, 19, 0, l.flags[0] & ~0x7bu);
    uint32_t bufferOp = 7;
    return CreatePasses(1, &bufferOp, &s.count, s, flags, MdlTexTranslucentSort(sort, 0));
}

// The layers are taken by value because ops and flags are rewritten below; the caller's arrays
// stay as they were.
HGrMaterial CreateBumpLayers(CLayers l, uint32_t flags, uint32_t sort) {
    // One layer with an op other than 3, or with any of its low three flag bits set, refuses the
    // material before anything is changed.
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.ops[i] != 3 || (l.flags[i] & 0x07))
            return nullptr;
    }
    for (uint32_t i = 0; i < l.count; ++i) {
        l.ops[i] = 4;
        l.flags[i] |= 0x12;
    }
    // The first op is 4 by now, so the sort becomes 11, or 15 if the material was already at 11.
    return GrMaterialCreate(l.count, l.textures, l.ops, l.flags, l.texcoords, l.matrices, flags,
                            MdlTexTranslucentSort(sort, l.ops[0]));
}

// Shader ids other than 1 and 2 are refused when the file is read.
bool HasShader(const MdlLayeredMtl& mtl) {
    return mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2;
}

// A material the renderer refused stands in as the default material, so that a file's odd
// layers never end the program.
HGrMaterial OrDefault(HGrMaterial material, const ModelGeometry* fileData) {
    if (material)
        return material;
    FileDisplayName name;
    FileDisplayNameInit(&name, fileData->m_name);
    LogMsg(2, "MdlTex: material of '%S' refused", name.text);
    return NewDefaultMaterial();
}

// The model's material path relative to the art root, lower-case; false when it is not under it.
bool RelativeMaterialPath(const ModelGeometry* fileData, const char16_t* name, char16_t* dest) {
    char16_t full[MDL_PATH_CHARS];
    if (!MdlTexBuildPath(fileData->m_name, name, full, MDL_PATH_CHARS))
        return false;
    if (!OsPathMakeRelative(dest, OS_PATH_FOLDER, AmetGetArtRoot(), 0, full, MDL_PATH_CHARS)) {
        // dest is emptied on this failure so that it does not hold a partial path.
        dest[0] = 0;
        return false;
    }
    // Names that differ only in case thus give the same lookup key.
    StrLower(dest, MDL_PATH_CHARS);
    return true;
}

const char16_t* MaterialName(const ModelGeometry* fileData, const MdlBinaryMtl& mtl) {
    // A file index out of range gives an empty name rather than a read past the name table.
    return mtl.fileIndex < fileData->m_materialNames.count
               ? fileData->m_materialNames.names[mtl.fileIndex]
               : u"";
}

void TexTransforms(const ModelGeometry* fileData, const MdlBinaryMtl& mtl, uint32_t* out) {
    // The record describes a run in a table shared by the file's binary materials: first 4 and
    // count 2 read entries 4 and 5. out must have room for texTransformCount values.
    for (uint32_t i = 0; i < mtl.texTransformCount; ++i)
        out[i] = fileData->m_binaryMtls.texTransforms[mtl.firstTexTransform + i].matrixIndex;
}

HGrMaterial CreateFromFile(const char16_t* modelFile, const char16_t* name, uint32_t textureCount,
                           const HGrTexture* textures, uint32_t texTransformCount,
                           const uint32_t* texTransforms, uint32_t flags) {
    char16_t path[MDL_PATH_CHARS];
    if (!MdlTexBuildPath(modelFile, name, path, MDL_PATH_CHARS))
        return nullptr;
    // Mode 0 is baked into the material as flag 0x4000, which is one reason why a mode change has
    // to discard kept materials.
    if (!ModelGetMaterialMode())
        flags |= 0x4000;
    return GrMaterialCreateFromFile(path, textureCount, textures, texTransformCount, texTransforms,
                                    flags);
}

}   // namespace

uint32_t MdlTexTranslucentSort(uint32_t sort, uint32_t firstOp) {
    // Sort 2 with first op 0 gives 11. Sort 2 with first op 7 gives 15, and so does sort 11 with
    // any op.
    if (sort == 11 || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8)
        return 15;
    return 11;
}

HGrMaterial MdlTexCreateLayers(uint32_t count, const HGrTexture textures[], const uint32_t texOps[],
                               const uint32_t layerFlags[], const int32_t texcoords[],
                               const int32_t matrices[], uint32_t flags, uint32_t sort) {
    uint32_t modeFlags[MDLEXP_MAX_MTL_SHADERS];
    // modeFlags is a fixed array, so count must not exceed its size.
    ASSERT(count <= MDLEXP_MAX_MTL_SHADERS);
    for (uint32_t i = 0; i < count; ++i) {
        modeFlags[i] = layerFlags[i];
        // In a nonzero mode a layer with both 0x20 and 0x02 trades 0x02 for 0x04, so 0x22 becomes
        // 0x24. One such layer sets GR_MATERIAL_HALF_COLOR for the whole material. The change is
        // made in a copy, as the caller's flags are const.
        if (ModelGetMaterialMode() && (modeFlags[i] & 0x22) == 0x22) {
            modeFlags[i] = (modeFlags[i] & ~0x02u) | 0x04;
            flags |= GR_MATERIAL_HALF_COLOR;
        }
    }
    return GrMaterialCreate(count, textures, texOps, modeFlags, texcoords, matrices, flags, sort);
}

HGrTexture MdlTexResolveTexRef(uint32_t pathWord, uint32_t slotWord, const HGrTexture* baseTextures,
                               uint32_t pathCount, const HGrTexture* blitTextures) {
    uint32_t index = pathWord & 0x7f;
    uint32_t slot = slotWord & 0x1f;
    // The name index is tested before the slot, so a reference with a bad index gets the default
    // texture even if its slot holds a blit texture.
    if (index >= pathCount)
        return MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT);
    // A slot number from MODEL_NUM_TEX_BLITIDS up means that no blit texture applies, and an empty
    // slot falls back to the file's texture. blitTextures must not be null when the slot is in
    // range.
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTextures[slot])
        return blitTextures[slot];
    // A slot whose file texture was never loaded (a model that keeps its slots empty) draws
    // with the default texture.
    return baseTextures[index] ? baseTextures[index] : MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT);
}

HGrMaterial MdlTexComposeLayered(const ModelGeometry* fileData, const MdlLayeredMtl& mtl,
                                 uint32_t firstLayer, uint32_t effectKey,
                                 const ModelEffectTable* effectTable,
                                 const HGrTexture* blitTextures, uint32_t texAnimCount,
                                 uint32_t requestFlags, uint32_t* setFlags) {
    CLayers l;
    TakeLayers(fileData, firstLayer, mtl, blitTextures, &l);
    const AmetEffect* effect = nullptr;
    // Materials with sort 11, without layers or with first op 3 keep their own look: they are
    // composed without the effect, and its absence from the table is not reported.
    if (effectKey && mtl.sortOrder != 11 && l.count && l.ops[0] != 3) {
        effect = AppendEffectLayers(effectTable, effectKey, &l, texAnimCount, setFlags);
        // The lookup fails before setFlags is touched, so a missing effect leaves no tint or
        // matrix flag behind.
        if (!effect) {
            LogMsg(1, "no effect found for 0x%x", effectKey);
            return NewDefaultMaterial();
        }
    }
    uint32_t flags = mtl.renderFlags | requestFlags;
    // A null from the shader path is no error; the same layers, including those of the effect,
    // then go to the plain layered form.
    if (HasShader(mtl)) {
        if (HGrMaterial material = CreateShaderMaterial(l, flags, mtl.sortOrder, effect, false))
            return material;
    }
    return OrDefault(CreateLayers(l, flags, mtl.sortOrder), fileData);
}

HGrMaterial MdlTexComposeTranslucentLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                            const MdlLayeredMtl& mtl,
                                            const HGrTexture* blitTextures, uint32_t texAnimCount,
                                            uint32_t requestFlags, uint32_t* setFlags) {
    CLayers l;
    TakeLayers(fileData, firstLayer, mtl, blitTextures, &l);
    uint32_t flags = mtl.renderFlags | requestFlags;
    HGrMaterial material = nullptr;
    // Sort 15 replaces the material's own sort here, and the translucent argument rules out the
    // opaque variants.
    if (HasShader(mtl))
        material = CreateShaderMaterial(l, flags, 15, nullptr, true);
    // The forms run from narrow shapes to the general one. Ops 0 and 5 are refused here and may
    // suit the two-layer form; layers that all have op 3 are refused by both and may suit the bump
    // form.
    if (!material)
        material = CreateSinglePass(l, flags, mtl.sortOrder);
    if (!material)
        material = CreateTranslucentTwoLayers(l, flags, mtl.sortOrder);
    if (!material)
        material = CreateBumpLayers(l, flags, mtl.sortOrder);
    // Key 0 keeps the effect code from running, so the null table is not touched. This last form
    // does not return null for a refused material but the default one.
    if (!material)
        material = MdlTexComposeLayered(fileData, mtl, firstLayer, 0, nullptr, blitTextures,
                                        texAnimCount, requestFlags, setFlags);
    return material;
}

HGrMaterial MdlTexComposeMarkerLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                       const HGrTexture* blitTextures, const MdlLayeredMtl& mtl,
                                       uint32_t requestFlags) {
    CLayers l;
    TakeLayers(fileData, firstLayer, mtl, blitTextures, &l);
    // TakeLayers has asserted that one entry is free. The added layer counts for the shader choice
    // below, so a record with one layer is treated as having two.
    uint32_t n = l.count++;
    l.textures[n] = MdlTexGetSharedTexture(MDLTEX_TEX_TRANSPARENT);
    l.ops[n] = 1;
    l.flags[n] = 0;
    l.texcoords[n] = -1;
    l.matrices[n] = 0;
    // The record's own renderFlags are left out on purpose of this form: it draws with the request
    // flags and 0x10 alone.
    uint32_t flags = requestFlags | 0x10;
    if (HasShader(mtl)) {
        if (HGrMaterial material = CreateShaderMaterial(l, flags, mtl.sortOrder, nullptr, false))
            return material;
    }
    // With a nonzero first op the layers are kept, the transparent one last. A record without
    // layers also comes this way, because the added layer is then layer 0 with op 1.
    if (l.ops[0])
        return OrDefault(CreateLayers(l, flags, 0), fileData);
    // With first op 0 a single white layer is drawn instead. It keeps the op, flags, coordinates
    // and matrix of layer 0, and the appended layer is not used.
    HGrTexture white = MdlTexGetSharedTexture(MDLTEX_TEX_WHITE);
    return OrDefault(MdlTexCreateLayers(1, &white, &l.ops[0], &l.flags[0], &l.texcoords[0],
                                        &l.matrices[0], flags, 0),
                     fileData);
}

HGrMaterial MdlTexComposeBasicLayered(const ModelGeometry* fileData, uint32_t firstLayer,
                                      const MdlLayeredMtl& mtl) {
    CLayers l;
    // The null argument selects the view textures. The shader id is not looked at in this form, so
    // it goes straight to the plain layers.
    TakeLayers(fileData, firstLayer, mtl, nullptr, &l);
    for (uint32_t i = 0; i < l.count; ++i)
        l.flags[i] |= 0x10000;
    return OrDefault(CreateLayers(l, mtl.renderFlags, mtl.sortOrder), fileData);
}

HGrMaterial MdlTexComposeBinary(const ModelGeometry* fileData, const MdlBinaryMtl& mtl,
                                const HGrTexture* blitTextures, uint32_t requestFlags,
                                uint32_t effectKey, const ModelEffectTable* effectTable,
                                const AmetReplacement** effectEntry) {
    // The entry is cleared first and set only after a replacement has been found. On the early
    // returns it stays null, and the set builder then takes the animated constants from the
    // material's own range.
    ASSERT_TEXT(effectEntry, "effect");
    *effectEntry = nullptr;
    const auto& binary = fileData->m_binaryMtls;
    HGrTexture refTextures[256];
    // The material's references are resolved before the effect is considered, because a
    // replacement may refer back to them by index.
    for (uint32_t i = 0; i < mtl.texRefCount; ++i) {
        const MdlBinaryTexRef& ref = binary.texRefs[mtl.firstTexRef + i];
        refTextures[i] = ChooseTexture(fileData, ref.pathWord, ref.slot, blitTextures);
    }
    uint32_t transforms[256];
    TexTransforms(fileData, mtl, transforms);
    uint32_t flags = mtl.renderFlags | requestFlags;
    const char16_t* name = MaterialName(fileData, mtl);
    // Without a key or a table the material's own file is loaded.
    if (!effectKey || !effectTable) {
        return OrDefault(CreateFromFile(fileData->m_name, name, mtl.texRefCount, refTextures,
                                        mtl.texTransformCount, transforms, flags),
                         fileData);
    }
    uint32_t keyIndex = 0;
    // keyIndex and the sourceIndex found below together select the replacement, so both lookups
    // must succeed.
    if (!AmetFindEffect(effectTable, effectKey, &keyIndex)) {
        LogMsg(2, "no effect found for 0x%x", effectKey);
        return NewDefaultMaterial();
    }
    uint32_t sourceIndex = 0;
    const AmetReplacement* entry = nullptr;
    // This buffer is declared outside the branches because replacement points into it until the
    // material is created.
    char16_t replacementPath[MDL_PATH_CHARS];
    const char16_t* replacement = nullptr;
    if (AmetUsesFileIds(effectTable)) {
        // A table keyed by file ids needs the id inside the material's name. An id of 0 is taken
        // as none, and an entry without a material id is treated like a missing one.
        uint32_t fileId = ExtractArchiveFileId(name, nullptr);
        if (fileId && AmetFindSourceId(effectTable, fileId, &sourceIndex))
            entry = AmetGetReplacement(effectTable, keyIndex, sourceIndex);
        if (!entry || !entry->materialId) {
            LogMsg(1, "binary material 0x%x lacks effect entry for for 0x%x", fileId, effectKey);
            return NewDefaultMaterial();
        }
        BuildArchiveFilePath(entry->materialId, replacementPath);
        replacement = replacementPath;
    } else {
        char16_t relative[MDL_PATH_CHARS];
        if (!RelativeMaterialPath(fileData, name, relative)) {
            FileDisplayName display;
            FileDisplayNameInit(&display, fileData->m_name);
            LogMsg(1, "unable to create effect key for model %S", display.text);
            return NewDefaultMaterial();
        }
        // The relative path starts ".\"; the table's sources do not.
        const char16_t* key = StrLen(relative) > 2 ? relative + 2 : relative;
        if (AmetFindSourcePath(effectTable, key, &sourceIndex))
            entry = AmetGetReplacement(effectTable, keyIndex, sourceIndex);
        if (!entry || !entry->materialPath || !entry->materialPath[0]) {
            LogMsg(1, "binary material '%S' lacks effect entry for 0x%x", key, effectKey);
            return NewDefaultMaterial();
        }
        const char16_t* root = AmetGetArtRoot();
        uint32_t rootLength = StrLen(root);
        // The comparison uses >= to keep room for the terminator: a joined length of
        // MDL_PATH_CHARS - 1 is the longest accepted.
        if (rootLength + StrLen(entry->materialPath) >= MDL_PATH_CHARS) {
            LogMsg(1, "binary material '%S' lacks effect entry for 0x%x", key, effectKey);
            return NewDefaultMaterial();
        }
        StrCopy(replacementPath, root, MDL_PATH_CHARS);
        // The path is written right behind the root, and no separator is put between them.
        StrCopy(replacementPath + rootLength, entry->materialPath, MDL_PATH_CHARS - rootLength);
        replacement = replacementPath;
    }
    // The replacement's textures: the table's, or the source material's own references.
    HGrTexture textures[256];
    // The count is cut to the size of the local array.
    uint32_t count = entry->textureCount < 256 ? entry->textureCount : 256;
    for (uint32_t i = 0; i < count; ++i) {
        // For a reference that is not a table texture, the index selects one of the source
        // material's resolved references. With 2 references, index 1 works and index 2 gives the
        // default texture.
        const AmetTexRef& ref = entry->textures[i];
        if (ref.type == AMET_TEX_TABLE)
            textures[i] = AmetGetTexture(effectTable, ref.index);
        else
            textures[i] = ref.index < mtl.texRefCount ? refTextures[ref.index]
                                                      : MdlTexGetSharedTexture(MDLTEX_TEX_DEFAULT);
    }
    *effectEntry = entry;
    // CreateFromFile is not used here because the replacement path is already complete and must
    // not be resolved against the model's folder. Its mode flag therefore has to be repeated.
    if (!ModelGetMaterialMode())
        flags |= 0x4000;
    // The textures come from the entry, while the transforms and render flags remain those of the
    // source material.
    return OrDefault(GrMaterialCreateFromFile(replacement, count, textures, mtl.texTransformCount,
                                              transforms, flags),
                     fileData);
}

HGrMaterial MdlTexComposeBasicBinary(const ModelGeometry* fileData, const MdlBinaryMtl& mtl) {
    HGrTexture textures[256];
    // The slot is ignored and the view textures are used, so blit textures do not show in this
    // form. Request flags and effects play no part either.
    for (uint32_t i = 0; i < mtl.texRefCount; ++i)
        textures[i] =
            ViewTexture(fileData, fileData->m_binaryMtls.texRefs[mtl.firstTexRef + i].pathWord);
    uint32_t transforms[256];
    TexTransforms(fileData, mtl, transforms);
    return OrDefault(CreateFromFile(fileData->m_name, MaterialName(fileData, mtl), mtl.texRefCount,
                                    textures, mtl.texTransformCount, transforms, mtl.renderFlags),
                     fileData);
}
