// Material definitions as the back end sees them: registration with the flags derived from their
// content, one pass at a time through GetPass (with the diffuse fallback pass when a definition
// cannot fit the device), completion of planned records, and the first-use preparation of
// data-block materials from their header chunk.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrTexInt.h"

// Definitions enter through IGrShaderRegister, which walks their layers or records once, sums them
// up in m_flags and two ranges, and then assigns the id that the callbacks at the end resolve.
// When the back end asks for a pass, GrShaderGetPass hands the request to the definition's own
// GetPass. For a data block that means decoding the stage chunk, planning with GrStagePlanPass and
// finishing the records with IGrStageComplete; a zero return ends in the diffuse pass. Data blocks
// register with nothing derived, and IGrMaterialPrepare later takes their flags and array range
// from the header. Records are copied to the back end byte for byte, so these asserts tie the two
// structures together.
static_assert(sizeof(GrStageDef) == sizeof(DdiStageDef));
static_assert(offsetof(GrStageDef, texLayer) == offsetof(DdiStageDef, layer));
static_assert(offsetof(GrStageDef, vertexProgram) == offsetof(DdiStageDef, vertexProgram));

// The most records a pass may have: the stage limit of the device plus the terminator, and one
// per layer of the longest layer list.
constexpr uint32_t GR_PASS_RECORDS_MAX = GR_MATERIAL_MAX_LAYERS + 1;

// ---- Registration ----

static void IGrShaderRegisterLayers(CIGrShader* shader) {
    // Needs at least one layer, because the first and last operations are read without a check.
    // The other arrays run in parallel with m_texOp and are indexed by its count.
    auto& data = *static_cast<const CIGrShaderData*>(shader->m_data);
    uint32_t count = uint32_t(data.m_texOp.size());
    uint32_t derived = 0;
    bool allOpaqueAlpha = true;
    bool sameOps = true;
    for (uint32_t layer = 0; layer < count; ++layer) {
        uint32_t flags = data.m_layerFlags[layer];
        int32_t texArray = data.m_texArray[layer];
        // A range is one past the highest index in use, so slots 0 and 2 give 3. Negative values
        // name no slot and leave it alone.
        if (texArray >= 0)
            shader->m_texArrayRange = std::max(shader->m_texArrayRange, uint32_t(texArray) + 1);
        if ((flags & GR_TEXFLAG_TRANSFORM) && data.m_texTransform[layer] >= 0)
            shader->m_texTransformRange =
                std::max(shader->m_texTransformRange, uint32_t(data.m_texTransform[layer]) + 1);
        if (texArray == -2 || texArray == -3)
            derived |= 0x100000;
        // DXTL takes precedence: a layer with both DXTL and a constant flag adds only 0x40000,
        // though another layer may still add 0x20000.
        if (flags & GR_TEXFLAG_DXTL)
            derived |= 0x40000;
        else if (flags & (GR_TEXFLAG_CONSTANT_COLOR | GR_TEXFLAG_CONSTANT_ALPHA))
            derived |= 0x20000;
        if (flags & (GR_TEXFLAG_DIFFUSE_COLOR | GR_TEXFLAG_DIFFUSE_ALPHA))
            derived |= GR_SHADER_LIT;
        if (flags & GR_TEXFLAG_NEW_PASS)
            derived |= GR_SHADER_NEW_PASS;
        if (!(flags & GR_TEXFLAG_OPAQUE_ALPHA))
            allOpaqueAlpha = false;
        if (data.m_texOp[layer] != data.m_texOp[0])
            sameOps = false;
    }
    uint32_t first = data.m_texOp[0];
    uint32_t last = data.m_texOp[count - 1];
    if (first != GR_TEXOP_LOAD)
        derived |= GR_SHADER_NO_REPLACE;
    // Translucency needs three things at once: a first operation other than load, 1 or 2, a last
    // operation other than 1 or 2, and at least one layer without the opaque-alpha flag.
    bool firstLoads = first == GR_TEXOP_LOAD || first == 1 || first == 2;
    if (!firstLoads && last != 1 && last != 2 && !allOpaqueAlpha) {
        derived |= GR_SHADER_TRANSLUCENT;
        // Drawing order stops mattering only when all layers share one operation and it is 3 or
        // 13. Operations {3, 3} give translucent alone; {3, 13} and {4, 4} add order-dependent as
        // well.
        if ((first != 3 && first != 13) || !sameOps)
            derived |= GR_SHADER_ORDER_DEPENDENT;
    }
    // Bits already in m_flags survive, here and in the other two register functions.
    shader->m_flags |= derived;
}

// Walks the records of all passes in one run. A pass is its stages followed by a terminator, a
// record whose alphaOp is GR_TEXOPS and whose colorOp says how the pass meets the frame buffer.
// Stage flags add up over the whole definition, while opaqueAlpha belongs to the current pass and
// is judged at its terminator.
static void IGrShaderRegisterPasses(CIGrShader* shader) {
    auto& data = *static_cast<const CIGrShaderData*>(shader->m_data);
    // This flag starts set and is cleared by a terminator with operation 0, the reverse of the
    // others, which start clear.
    uint32_t derived = GR_SHADER_NO_REPLACE;
    uint32_t texArrayBits = 0;
    bool translucent = false;
    bool translucencyDecided = false;
    bool opaqueAlpha = false;   // the last alpha-writing stage had GR_TEXFLAG_OPAQUE_ALPHA
    bool anyOrderDependentOp = false;
    int32_t firstTerminatorOp = -1;
    bool terminatorsDiffer = false;
    for (const GrStageDef& record : data.m_stages) {
        if (record.alphaOp == int32_t(GR_TEXOPS)) {
            int32_t op = record.colorOp;
            if (op == 0)
                derived &= ~GR_SHADER_NO_REPLACE;
            if (op != 3 && op != 13)
                anyOrderDependentOp = true;
            if (firstTerminatorOp < 0)
                firstTerminatorOp = op;
            else if (op != firstTerminatorOp)
                terminatorsDiffer = true;
            // With terminators 3 then 0, the first may set translucent, but the second clears it
            // and closes the question. With 0 then 3 the result stays opaque, because the later
            // pass only blends over what the first one already covered.
            if (!translucencyDecided) {
                // A pass that replaces the frame buffer hides every pass before it.
                if (op == 0) {
                    translucent = false;
                    translucencyDecided = true;
                } else if (op != 1 && op != 2 && op != 16 && op != 17 && op != 18 && !opaqueAlpha)
                    translucent = true;
            }
            // Without this reset, an opaque alpha in one pass would hide the blending of the next.
            opaqueAlpha = false;
            continue;
        }
        // Slots must be numbered without gaps: 0 and 2 alone give range 3 and bits 5, where the
        // assertion after the loop wants 7. That assertion shifts in 64 bits so that a range of 32
        // is still defined.
        if (record.texArray >= 0) {
            shader->m_texArrayRange =
                std::max(shader->m_texArrayRange, uint32_t(record.texArray) + 1);
            texArrayBits |= 1u << (uint32_t(record.texArray) & 31);
        }
        if ((record.texFlags & GR_TEXFLAG_TRANSFORM) && record.texTransform >= 0)
            shader->m_texTransformRange =
                std::max(shader->m_texTransformRange, uint32_t(record.texTransform) + 1);
        if (record.colorOp == 23 || record.alphaOp == 23)
            derived |= 0x4000;
        if (record.texArray == -2 || record.texArray == -3)
            derived |= 0x100000;
        if (record.args & 0x30C)
            derived |= 0x20000;
        if (record.args & 0xC30)
            derived |= GR_SHADER_LIT;
        if (record.texFlags & GR_TEXFLAG_NEW_PASS)
            derived |= GR_SHADER_NEW_PASS;
        // A stage with alphaOp 16 leaves the earlier alpha standing, so it must not change the
        // verdict on it.
        if (record.alphaOp != 16)
            opaqueAlpha = (record.texFlags & GR_TEXFLAG_OPAQUE_ALPHA) != 0;
    }
    // Every texture slot below the range is used; a slot past 31 never is, and must not reach
    // the shift.
    ASSERT_TEXT(shader->m_texArrayRange <= 32 &&
                    (uint64_t(1) << shader->m_texArrayRange) - 1 == texArrayBits,
                "(1u << m_texArrayRange) - 1 == texArrayBits");
    if (translucent) {
        derived |= GR_SHADER_TRANSLUCENT;
        // Neither 3 nor 13 makes order matter by itself, but a mix of the two does, which is what
        // terminatorsDiffer catches.
        if (anyOrderDependentOp || terminatorsDiffer)
            derived |= GR_SHADER_ORDER_DEPENDENT;
    }
    shader->m_flags |= derived;
}

// Here the first terminator alone decides translucency, and the opaque-alpha flags of the stages
// are not consulted. Order dependence still looks at every terminator.
static void IGrShaderRegisterPrograms(CIGrShader* shader) {
    auto& programs = *static_cast<CIGrShaderPrograms*>(shader);
    ASSERT_TEXT(!programs.m_textureCount.empty(), "stageCount");
    uint32_t derived = 0;
    int32_t firstBlend = -1;
    bool anyOrderDependentOp = false;
    for (const GrStageDef& record : programs.m_stages) {
        if (record.alphaOp == int32_t(GR_TEXOPS)) {
            if (firstBlend < 0)
                firstBlend = record.colorOp;
            if (record.colorOp != 3 && record.colorOp != 13)
                anyOrderDependentOp = true;
            continue;
        }
        // The no-array marker is left out so that it cannot widen the range.
        if (record.texArray >= 0 && record.texArray != GR_STAGE_NO_TEXARRAY)
            shader->m_texArrayRange =
                std::max(shader->m_texArrayRange, uint32_t(record.texArray) + 1);
        if ((record.texFlags & GR_TEXFLAG_TRANSFORM) && record.texTransform >= 0)
            shader->m_texTransformRange =
                std::max(shader->m_texTransformRange, uint32_t(record.texTransform) + 1);
        if (record.texFlags & GR_TEXFLAG_BUMP)
            derived |= 0x4000;
    }
    // Without any terminator firstBlend is still -1, which counts as translucent.
    if (firstBlend != 0 && firstBlend != 1 && firstBlend != 2) {
        derived |= GR_SHADER_TRANSLUCENT;
        if (anyOrderDependentOp)
            derived |= GR_SHADER_ORDER_DEPENDENT;
    }
    shader->m_flags |= derived;
}

// Flags and ranges are derived before the id is assigned, so they are in place by the time a
// callback can resolve it. A block is the exception and waits for IGrMaterialPrepare.
void IGrShaderRegister(CIGrShader* shader) {
    switch (shader->m_kind) {
        case CIGrShader::KIND_LAYERS:
            IGrShaderRegisterLayers(shader);
            break;
        case CIGrShader::KIND_PASSES:
            IGrShaderRegisterPasses(shader);
            break;
        case CIGrShader::KIND_PROGRAMS:
            IGrShaderRegisterPrograms(shader);
            break;
        case CIGrShader::KIND_BLOCK:
            break;   // its header is read at preparation
        default:
            ASSERT_NO_CASE(shader->m_kind);
    }
    shader->Assign(DDI_ID_PROGRAM);
}

// ---- Passes ----

void IGrStageComplete(GrStageDef* records, uint32_t count, const int32_t layerTexArray[],
                      const int32_t layerTexLayer[], const int32_t layerTexTransform[]) {
    // Each record is finished in two steps: arguments and operations are chosen while texLayer
    // still holds the planner's layer index, then that index is swapped for the texture's real
    // position. A second run over the same records would mistake the position for a layer index.
    for (uint32_t index = 0; index < count; ++index) {
        GrStageDef& record = records[index];
        record.pixelProgram = -1;
        record.vertexProgram = -1;
        record.args = 0;
        // A terminator keeps its blend operation and needs no arguments.
        if (record.alphaOp == int32_t(GR_TEXOPS))
            continue;
        uint32_t flags = record.texFlags;
        // The first stage has no earlier result to combine with, so its second argument has to be
        // named explicitly.
        bool first = index == 0;
        // A negative layer means the stage works on an argument alone. Diffuse wins when both
        // flags are set; with neither there is nothing to feed the stage, and its operation
        // becomes 16.
        if (record.texLayer < 0) {
            if (flags & GR_TEXFLAG_DIFFUSE_COLOR)
                record.args |= GR_STAGE_ARG_DIFFUSE_COLOR;
            else if (flags & GR_TEXFLAG_CONSTANT_COLOR)
                record.args |= GR_STAGE_ARG_CONSTANT_COLOR;
            else
                record.colorOp = 16;
        } else {
            record.args |= GR_STAGE_ARG_TEXTURE_COLOR;
            if (first) {
                // With no colour to combine with, the planned operation gives way to a plain load.
                // DXTL counts as a constant here, but not in the alpha half below.
                if (flags & GR_TEXFLAG_DIFFUSE_COLOR)
                    record.args |= GR_STAGE_ARG2_DIFFUSE_COLOR;
                else if (flags & (GR_TEXFLAG_CONSTANT_COLOR | GR_TEXFLAG_DXTL))
                    record.args |= GR_STAGE_ARG2_CONSTANT_COLOR;
                else
                    record.colorOp = GR_TEXOP_LOAD;
            }
        }
        // Alpha is settled apart from colour, so one record can load its colour and still combine
        // its alpha. An alphaOp of 16 gets no alpha argument.
        if (record.alphaOp != 16) {
            if (record.texLayer < 0) {
                if (flags & GR_TEXFLAG_DIFFUSE_ALPHA)
                    record.args |= GR_STAGE_ARG_DIFFUSE_ALPHA;
                else if (flags & GR_TEXFLAG_CONSTANT_ALPHA)
                    record.args |= GR_STAGE_ARG_CONSTANT_ALPHA;
                else
                    record.alphaOp = 16;
            } else {
                record.args |= GR_STAGE_ARG_TEXTURE_ALPHA;
                if (first) {
                    if (flags & GR_TEXFLAG_DIFFUSE_ALPHA)
                        record.args |= GR_STAGE_ARG2_DIFFUSE_ALPHA;
                    else if (flags & GR_TEXFLAG_CONSTANT_ALPHA)
                        record.args |= GR_STAGE_ARG2_CONSTANT_ALPHA;
                    else
                        record.alphaOp = GR_TEXOP_LOAD;
                }
            }
        }
        // Leaving here keeps a negative layer from being used as an index into the arrays below.
        if (record.texLayer < 0) {
            record.texArray = GR_STAGE_NO_TEXARRAY;
            record.texTransform = -1;
            continue;
        }
        // The planner wrote the layer index; the kind's arrays say where its texture is.
        uint32_t layer = uint32_t(record.texLayer);
        // If layer 2 has array 1 and texture 4, a record planned with texLayer 2 leaves with
        // texArray 1 and texLayer 4. The layer was saved in a local first because texLayer is
        // overwritten last.
        record.texArray = layerTexArray[layer];
        record.texTransform = layerTexTransform[layer];
        record.texLayer = layerTexLayer[layer];
        // The back end projects only device-generated coordinates, and only when told so.
        if (record.texArray < 0)
            record.texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            record.texFlags &= ~GR_TEXFLAG_PROJECTED;
    }
}

void IGrShaderFallbackPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[]) {
    // Writes two records whatever count was offered, so out needs room for both. The stage loads
    // the diffuse colour and has alphaOp 16; the terminator's operation 0 replaces the frame
    // buffer.
    stageCounts[pass] = 2;
    out[0] = {GR_STAGE_ARG_DIFFUSE_COLOR, GR_TEXOP_LOAD, 16, 0, -1, -1, -1, -1, -1};
    out[1] = {0, 0, GR_TEXOPS, 0, -1, -1, -1, -1, -1};
}

namespace {

// The stage chunk of a data block, checked against its chunk: each array lies inside it.
struct GrStageChunk {
    // After a successful read each vector holds layerCount entries. After a failed one they may be
    // partly filled and must not be used.
    uint32_t layerCount;
    std::vector<uint32_t> op, flags;
    std::vector<int32_t> texArray, texTransform, texture;
};

}   // namespace

// False when the chunk is short, an array runs outside it, or it has no layers or more than the
// planner takes.
static bool GrStageChunkRead(const uint8_t* chunk, uint32_t dataBytes, GrStageChunk* out) {
    // The 24 bytes are the layer count and five array offsets, which end 32 bytes from the tag.
    if (dataBytes < 24)
        return false;
    uint32_t count = BytesGetLe32(chunk + 8);
    // Checked before the loop, so the count also bounds how much the vectors can grow.
    if (count == 0 || count > GR_MATERIAL_MAX_LAYERS)
        return false;
    out->layerCount = count;
    const uint64_t end = 8 + uint64_t(dataBytes);   // from the chunk's tag
    // Both tables follow the order of the offsets in the chunk: operations, texture arrays,
    // transforms, flags, textures. In each position exactly one of the two has a vector.
    std::vector<uint32_t>* words[5] = {&out->op, nullptr, nullptr, &out->flags, nullptr};
    std::vector<int32_t>* signedWords[5] = {nullptr, &out->texArray, &out->texTransform, nullptr,
                                            &out->texture};
    for (uint32_t array = 0; array < 5; ++array) {
        uint64_t field = 12 + 4 * array;
        // An offset counts from its own field. With 3 layers, an offset of 20 in the field at 12
        // puts the array at 32 and its end at 44, so the chunk needs at least 36 data bytes. The
        // 64-bit sum keeps a huge offset from wrapping past the check.
        uint64_t at = field + BytesGetLe32(chunk + field);
        if (at + uint64_t(count) * 4 > end)
            return false;
        for (uint32_t layer = 0; layer < count; ++layer) {
            uint32_t value = BytesGetLe32(chunk + at + 4 * layer);
            if (words[array])
                words[array]->push_back(value);
            else
                signedWords[array]->push_back(int32_t(value));
        }
    }
    return true;
}

// Decodes and checks the chunk anew on each call, then plans from local arrays, so nothing is
// cached in the definition. Every zero return makes GrShaderGetPass substitute the fallback pass.
uint32_t CIGrShaderBlock::GetPass(uint32_t pass, uint32_t stageCounts[], GrStageDef out[],
                                  uint32_t* isLast) {
    uint32_t chunkBytes = 0;
    const uint8_t* chunk = Source()->FindChunk(GR_TAG_GRSN, &chunkBytes);
    GrStageChunk stages;
    if (!chunk || !GrStageChunkRead(chunk, chunkBytes, &stages)) {
        if (chunk)
            LogMsg(2, "Material stage chunk is invalid.");
        return 0;
    }
    // Texture indices are held to what the header asks of every collage of this definition.
    uint32_t headerBytes = 0;
    const uint8_t* header = Source()->FindChunk(GR_TAG_GRMT, &headerBytes);
    // Without a usable header the count is 0, so only layers that have no texture get through.
    uint32_t textureCount = header && headerBytes >= 24 ? header[9] : 0;
    uint32_t count = stages.layerCount;
    std::vector<uint32_t> op(count), flags(count);
    std::vector<int32_t> texArray(count), texLayer(count), texTransform(count);
    for (uint32_t layer = 0; layer < count; ++layer) {
        op[layer] = GrTexOpFromFile(stages.op[layer]);
        flags[layer] = GrTexFlagsFromFile(stages.flags[layer]);
        int32_t coords = stages.texArray[layer];
        // Values below -3 are folded into -2, so later code meets only slots and -1 to -3.
        texArray[layer] = coords >= -3 ? coords : -2;
        int32_t texture = stages.texture[layer];
        int32_t transform = stages.texTransform[layer];
        // A texture of -1 is allowed and means none. A transform is an index into the definition's
        // own list and is replaced by the entry there: with the list {7, 9}, 1 becomes 9. Any
        // negative transform becomes -1.
        if (texture < -1 || (texture >= 0 && uint32_t(texture) >= textureCount) ||
            (transform >= 0 && uint32_t(transform) >= m_texTransform.size())) {
            LogMsg(2, "Material stage chunk is invalid.");
            return 0;
        }
        texLayer[layer] = texture;
        texTransform[layer] = transform >= 0 ? int32_t(m_texTransform[uint32_t(transform)]) : -1;
    }
    // The planner needs room for a stage besides the terminator.
    if (stageCounts[pass] < 2)
        return 0;
    GrStagePlanPass(count, op.data(), flags.data(), pass, stageCounts, out, isLast);
    if (!stageCounts[pass])
        return 0;
    // A layer without a texture of its own plans as an argument-only record.
    for (uint32_t index = 0; index < stageCounts[pass]; ++index) {
        // Has to happen before IGrStageComplete, which chooses between texture and argument by the
        // sign of texLayer. At this point record.texLayer is still a layer index, while the
        // texLayer array holds textures.
        GrStageDef& record = out[index];
        if (record.alphaOp != int32_t(GR_TEXOPS) && record.texLayer >= 0 &&
            texLayer[uint32_t(record.texLayer)] < 0) {
            record.texLayer = -1;
        }
    }
    IGrStageComplete(out, stageCounts[pass], texArray.data(), texLayer.data(), texTransform.data());
    return 1;
}

uint32_t CIGrShaderBlock::GetTextureMask(uint32_t usage) {
    ASSERT(usage < 4);
    CIGrMaterialSource* source = Source();
    // A file-backed source is loaded first, since the mask is read from the source right after.
    // The load's result is ignored, and the mask is returned as it then stands.
    if (source->m_file)
        (void)IGrMaterialFileLoad(source->m_file, 1);
    return source->m_textureMask[usage];
}

// ---- Preparation of data-block materials ----

void IGrMaterialPrepare(CIGrMaterial* material) {
    ASSERT(!material->m_prepared);
    auto* shader = static_cast<CIGrShaderBlock*>(material->m_shader);
    ASSERT(shader->IsBinary());
    GrMaterialHeader header;
    // Set before anything can fail, so a material found invalid still counts as prepared and must
    // not come here again.
    material->m_prepared = 1;
    if (!IGrShaderBinaryReadHeader(shader, &header)) {
        material->m_valid = 0;
        return;
    }
    CIGrCollage* collage = material->m_collage;
    if (header.textureCount != collage->Count()) {
        LogMsg(0, "Material expected %u textures but got %u.", header.textureCount,
               collage->Count());
        // Too many textures are only logged, too few make the material invalid: a header asking
        // for 3 accepts a collage of 4 but not one of 2. The transform check below follows the
        // same rule.
        if (collage->Count() < header.textureCount) {
            material->m_valid = 0;
            return;
        }
    }
    CIGrMaterialFile* file = shader->Source()->m_file;
    // A type mismatch is reported but does not stop the material from being used.
    if (header.textureTypeMask != collage->m_textureTypeMask) {
        if (file) {
            char16_t name[260];
            IGrMaterialFileDisplayName(file, name, 260);
            LogMsg(2, "Material '%S' texture types 0x%x don't match collage 0x%x!", name,
                   header.textureTypeMask, collage->m_textureTypeMask);
        } else {
            LogMsg(2, "Embedded material texture types 0x%x don't match collage 0x%x!",
                   header.textureTypeMask, collage->m_textureTypeMask);
        }
    }
    uint32_t given = uint32_t(shader->m_texTransform.size());
    if (header.texTransformRange != given) {
        char16_t name[260] = u"";
        if (file)
            IGrMaterialFileDisplayName(file, name, 260);
        LogMsg(0, "Material %S expected %u texture transform indices but got %u.", name,
               header.texTransformRange, given);
        if (given < header.texTransformRange) {
            material->m_valid = 0;
            return;
        }
    }
    material->m_sortOrder = header.sortOrder;
    shader->m_texArrayRange = header.texArrayRange;
    // Replaces every flag outside the identity mask instead of adding to it. The early returns
    // above leave sort order, range and flags untouched.
    shader->m_flags = (shader->m_flags & GR_SHADER_IDENTITY_MASK) | header.shaderFlags;
}

// ---- Callbacks ----

static CIGrShader* GrShaderResolve(uint32_t definitionId) {
    // The cast relies on ids of this type being given to definitions, as IGrShaderRegister does.
    return static_cast<CIGrShader*>(GrIdResolve(DDI_ID_PROGRAM, definitionId));
}

uint32_t GrShaderGetPass(uint32_t definitionId, uint32_t pass, uint32_t* stageCounts,
                         DdiStageDef* out, uint32_t* definitionFlags, uint32_t* isLast) {
    CIGrShader* shader = GrShaderResolve(definitionId);
    GrStageDef records[GR_PASS_RECORDS_MAX];
    uint32_t offered = stageCounts[pass];
    // The planner writes at most the offered count; the copy out is bounded the same way.
    stageCounts[pass] = std::min(offered, GR_PASS_RECORDS_MAX);
    *isLast = 0;
    uint32_t wrote = shader->GetPass(pass, stageCounts, records, isLast);
    // The records are filled in either case; the zero result tells the caller that they are the
    // fallback. It is marked as last so that no further pass is requested.
    if (!wrote) {
        IGrShaderFallbackPass(pass, stageCounts, records);
        *isLast = 1;
    }
    memcpy(out, records, stageCounts[pass] * sizeof(GrStageDef));
    *definitionFlags = shader->m_flags;
    return wrote;
}

const void* GrShaderFindChunk(uint32_t definitionId, uint32_t tag, uint32_t* definitionFlags,
                              uint32_t* texTransformCount, const uint32_t** texTransformIndices) {
    CIGrShader* shader = GrShaderResolve(definitionId);
    // Only a data block has chunks, so callers can ask GrShaderIsBinary first.
    ASSERT(shader->IsBinary());
    auto* block = static_cast<CIGrShaderBlock*>(shader);
    *definitionFlags = block->m_flags;
    *texTransformCount = uint32_t(block->m_texTransform.size());
    *texTransformIndices = block->m_texTransform.empty() ? nullptr : block->m_texTransform.data();
    // The chunk's size is not passed on. The transform pointer handed out refers to the
    // definition's own list and holds only while that list is unchanged.
    uint32_t dataBytes = 0;
    return block->Source()->FindChunk(tag, &dataBytes);
}

uint32_t GrShaderIsBinary(uint32_t definitionId) {
    return GrShaderResolve(definitionId)->IsBinary();
}
