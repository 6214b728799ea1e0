// engine/gr/GrMaterial.h: materials. A material names the textures a piece of geometry samples,
// how texture layers combine in the stages of a pass, how each pass blends with the frame buffer,
// the sort group it is drawn in and its state flags. Equal content is shared at every level.
// Interactive context's thread only; handles are released with HandleRelease.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "engine/gr/GrTexture.h"

using HGrMaterial = HHandle;          // key "grmt"
using HGrMaterialProgram = HHandle;   // key "grmp"

// Texture ops: stage ops and frame-buffer blends; their meanings are tabled in GrMatPlan.cpp.
enum : uint32_t {
    GR_TEXOP_LOAD = 0,
    GR_TEXOP_FIRST_EFFECT = 16,   // from here on only planner results and frame-buffer ops
    GR_TEXOPS = 24,
};

// Sort groups of the render queue; 0 at creation asks for the default.
enum : uint32_t {
    GR_SORT_DEFAULT = 0,
    GR_SORTS = 17,
};

// Per-layer (per-stage) texture flags.
enum : uint32_t {
    GR_TEXFLAG_OP_ADD_ARG = 0x1,
    GR_TEXFLAG_OP_MODULATE_ARG = 0x2,
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,
    GR_TEXFLAG_OP_ARG_MASK = 0x7,
    GR_TEXFLAG_CONSTANT_COLOR = 0x8,
    GR_TEXFLAG_CONSTANT_ALPHA = 0x10,
    GR_TEXFLAG_DIFFUSE_COLOR = 0x20,
    GR_TEXFLAG_DIFFUSE_ALPHA = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_CLAMP_U = 0x80,
    GR_TEXFLAG_CLAMP_V = 0x100,
    GR_TEXFLAG_TRANSFORM = 0x800,
    GR_TEXFLAG_PROJECTED = 0x1000,   // generated coordinates only
    GR_TEXFLAG_ANISOTROPIC = 0x2000,
    GR_TEXFLAG_LOD_BIAS_UP = 0x4000,
    GR_TEXFLAG_LOD_BIAS_DOWN = 0x8000,   // wins over GR_TEXFLAG_LOD_BIAS_UP
    GR_TEXFLAG_MIP_POINT = 0x10000,      // wins over GR_TEXFLAG_MIP_LINEAR
    GR_TEXFLAG_MIP_LINEAR = 0x20000,
    GR_TEXFLAG_OPAQUE_ALPHA = 0x40000,
    GR_TEXFLAG_CARRY = 0x80000,               // this stage and every later one carry the bit
    GR_TEXFLAG_DXTL = 0x100000,               // luminance texture tinted by the constant colour
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000,   // the layer contributes only its argument
    GR_TEXFLAG_NEW_PASS = 0x400000,
    GR_TEXFLAG_BUMP = 0x800000,              // set by the system: a stage op is 23
    DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000,   // set by the system: texArray < 0
};

// Material creation flags with a name of their own (the others are tabled in GrMaterial.cpp).
enum : uint32_t {
    GR_MATERIAL_WAIT_TEXTURES = 0x2,   // ready only once every texture is loaded
    GR_MATERIAL_DISABLE_CULLING = 0x80,
    GR_MATERIAL_HALF_COLOR = 0x2000,   // the render queue halves the item's colour
};

// Definition flags that callers and the back end read.
enum : uint32_t {
    GR_SHADER_LIT = 0x80000,                // a stage takes the diffuse colour
    GR_SHADER_ORDER_DEPENDENT = 0x400000,   // translucent, and its passes do not commute
    GR_SHADER_TRANSLUCENT = 0x4000000,
    GR_SHADER_NO_REPLACE = 0x8000000,   // no pass replaces the frame buffer
    GR_SHADER_NEW_PASS = 0x40000000,
    GR_SHADER_IDENTITY_MASK = 0x3381B9FE,   // the flags that come from creation
};

// The stage record by which materials hand passes to the back end; the same layout as the
// protocol's DdiStageDef. A pass is its stages followed by a terminator (alphaOp = GR_TEXOPS)
// whose colorOp is the frame-buffer op.
struct GrStageDef {
    uint32_t args;   // argument sources, GR_STAGE_ARG_* bits
    int32_t colorOp;
    int32_t alphaOp;   // 16: keep the current alpha
    uint32_t texFlags;
    int32_t texLayer;       // collage index, -1 none
    int32_t texArray;       // coordinate set; -1, -2, -3 generated; 0x7FFFFFFF none
    int32_t texTransform;   // -1 none
    int32_t pixelProgram;
    int32_t vertexProgram;
};
static_assert(sizeof(GrStageDef) == 36);

// Argument sources of a stage; without a first (second) argument bit the argument is the
// running result.
enum : uint32_t {
    GR_STAGE_ARG_TEXTURE_COLOR = 0x1,
    GR_STAGE_ARG_TEXTURE_ALPHA = 0x2,
    GR_STAGE_ARG_CONSTANT_COLOR = 0x4,
    GR_STAGE_ARG_CONSTANT_ALPHA = 0x8,
    GR_STAGE_ARG_DIFFUSE_COLOR = 0x10,
    GR_STAGE_ARG_DIFFUSE_ALPHA = 0x20,
    GR_STAGE_ARG_COMPLEMENT_COLOR = 0x40,
    GR_STAGE_ARG_COMPLEMENT_ALPHA = 0x80,
    GR_STAGE_ARG2_CONSTANT_COLOR = 0x100,
    GR_STAGE_ARG2_CONSTANT_ALPHA = 0x200,
    GR_STAGE_ARG2_DIFFUSE_COLOR = 0x400,
    GR_STAGE_ARG2_DIFFUSE_ALPHA = 0x800,
    GR_STAGE_ARG2_COMPLEMENT_COLOR = 0x1000,
    GR_STAGE_ARG2_COMPLEMENT_ALPHA = 0x2000,
    GR_STAGE_TERMINATOR_ARGS = 0x7FFFFFFF,
};
constexpr int32_t GR_STAGE_NO_TEXARRAY = 0x7FFFFFFF;

// ---- Creation: a failed argument test returns null ----
// Layers: each texture combined with what lies below by its op (below GR_TEXOP_FIRST_EFFECT).
// Layers below the last op-0 layer are hidden by it and dropped. Optional arrays may be null.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture texture[],
                             const uint32_t texOp[], const uint32_t layerFlags[],
                             const int32_t texArray[], const int32_t texTransform[], uint32_t flags,
                             uint32_t sortOrder);
// Explicit passes: stageCount[p] stages of pass p; texture entries may be null.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t bufferOp[],
                                   const uint32_t stageCount[], uint32_t stageTotalCount,
                                   const uint32_t args[], const HGrTexture texture[],
                                   const uint32_t texColorOp[], const uint32_t texAlphaOp[],
                                   const uint32_t texFlags[], const int32_t texArray[],
                                   const int32_t texTransform[], uint32_t flags,
                                   uint32_t sortOrder);
// Programs: per pass a pixel program (and optionally a vertex program) over textureCount[p]
// textures, blended into the frame buffer by frameBlend[p].
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount,
                                         const HGrMaterialProgram pixelProgram[],
                                         const HGrMaterialProgram vertexProgram[],
                                         const uint32_t textureCount[], const HGrTexture texture[],
                                         const uint32_t texFlags[], const int32_t texArray[],
                                         const int32_t texTransform[], const uint32_t frameBlend[],
                                         uint32_t flags, uint32_t sortOrder);
// A material data block ("AMAT") in memory; the bytes are copied and prepared at once.
HGrMaterial GrMaterialCreateBinary(uint32_t bytes, const void* data, uint32_t textureCount,
                                   const HGrTexture texture[], uint32_t texTransformCount,
                                   const uint32_t texTransform[], uint32_t flags);
// The same from a material file, shared by path and read over the coming frames.
HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, uint32_t textureCount,
                                     const HGrTexture texture[], uint32_t texTransformCount,
                                     const uint32_t texTransform[], uint32_t flags);

// Valid, and (with GR_MATERIAL_WAIT_TEXTURES) every texture loaded.
uint32_t GrMaterialIsReady(HGrMaterial material);
// End of frame: material files whose data arrived are read.
void GrMaterialProcessPendingLoads();

// ---- Programs and named shader constants ----
// kind 0: pixel program, otherwise vertex program. The code is copied and shared by content.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const constants[]);
// A process-wide id per constant name; a known name keeps its id and the smaller count.
uint32_t GrMaterialConstantRegister(const char* name, uint32_t registers);
uint32_t GrMaterialConstantGet(const char* name);
// "" for an id never handed out.
const char* GrMaterialConstantGetName(uint32_t id);

// ---- Texture ops and the stage planner ----
// 1 when a pass with this frame-buffer op must load alpha in its first stage.
uint32_t GrTexOpLoadsAlpha(uint32_t op);
// Plans pass `pass` of a layer list into out[] (stages and terminator). stageCount[p] holds on
// entry the most records the device takes for pass p; entries of earlier passes must hold what
// earlier calls returned. On return stageCount[pass] is the number written (0 for a pass past
// the last one).
void GrStagePlanPass(uint32_t layerCount, const uint32_t op[], const uint32_t flags[],
                     uint32_t pass, uint32_t stageCount[], GrStageDef out[], uint32_t* isLast);
