// Fixed-function stage shaders: every pass of a program without precompiled data is compiled
// once, from the core's stage definitions, into one run of words that a draw applies as state
// lists. A pass the device cannot do is asked of the core again with one stage fewer.
//
// Compiled data of one pass (N stage definitions, the last one final):
//   blend mode, pass flags, vertex colour flag, N texture-coordinate words, N layers,
//   N texture-transform words, per texture stage its stage list and sampler list, the two empty
//   lists of stage N - 1, the render-state list.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"

// How a stage operation maps to Direct3D: the operation, whether the two arguments trade places,
// and whether the first one's complement flag is flipped.
struct IStageOp {
    uint32_t d3d;
    bool swap;
    uint32_t complement;
};
// Indexed by colorOp and alphaOp. D3DTOP_DISABLE marks an operation with no counterpart here;
// CompileStage then fails and the pass is asked for with fewer stages.
static const IStageOp s_stageOps[GR_TEXOPS] = {
    {D3DTOP_SELECTARG1, false, 0},       {D3DTOP_DISABLE, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_ADD, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_MODULATEALPHA_ADDCOLOR, false, 0},
    {D3DTOP_ADDSMOOTH, false, 0},        {D3DTOP_BLENDTEXTUREALPHA, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_DISABLE, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_BLENDTEXTUREALPHAPM, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_MODULATE, false, 0},
    {D3DTOP_MODULATE2X, false, 0},       {D3DTOP_MODULATE, false, 1},
    {D3DTOP_SELECTARG2, false, 0},       {D3DTOP_DISABLE, false, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_MODULATEALPHA_ADDCOLOR, true, 0},
    {D3DTOP_DISABLE, false, 0},          {D3DTOP_BLENDCURRENTALPHA, false, 0},
    {D3DTOP_BLENDCURRENTALPHA, true, 0}, {D3DTOP_BUMPENVMAP, false, 0},
};
// Must match the D3DTOP_BUMPENVMAP row of s_stageOps.
constexpr uint32_t STAGE_OP_BUMP = 23;
// As an alpha operation this index keeps the incoming alpha, so CompileStage sets no alpha
// arguments for it.
constexpr uint32_t STAGE_ALPHA_PASS = 16;

// TEST_YES keeps high alpha, TEST_INVERTED keeps low alpha, and TEST_ANY turns the test on with a
// reference that every value passes.
enum : uint8_t { TEST_NONE, TEST_YES, TEST_INVERTED, TEST_ANY };
// The colour that fog fades to. For additive blending it is black, which adds nothing; for a
// multiply it is white; for the doubled multiply it is grey, as 2 * 127 / 255 is nearly 1. Fully
// fogged pixels then leave the target about as it was.
enum : uint8_t { FOG_SCENE, FOG_BLACK, FOG_WHITE, FOG_GREY };
struct IBlendMode {
    uint32_t source, dest;
    uint8_t alphaTest, fog;
};
// Indexed by the colorOp of a pass's last definition, which describes the blend with the target
// and not a texture stage.
static const IBlendMode s_blendModes[GR_TEXOPS] = {
    {0, 0, TEST_NONE, FOG_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_YES, FOG_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_INVERTED, FOG_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ONE, TEST_NONE, FOG_BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TEST_YES, FOG_BLACK},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, TEST_ANY, FOG_BLACK},
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, TEST_NONE, FOG_BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TEST_YES, FOG_SCENE},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, TEST_INVERTED, FOG_SCENE},
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, TEST_NONE, FOG_BLACK},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, TEST_NONE, FOG_WHITE},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, TEST_NONE, FOG_BLACK},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, TEST_YES, FOG_BLACK},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, TEST_NONE, FOG_WHITE},
    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, TEST_NONE, FOG_GREY},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TEST_NONE, FOG_BLACK},
    {D3DBLEND_ZERO, D3DBLEND_ONE, TEST_NONE, FOG_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_YES, FOG_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_YES, FOG_SCENE},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TEST_YES, FOG_BLACK},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, TEST_YES, FOG_BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TEST_YES, FOG_SCENE},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, TEST_YES, FOG_SCENE},
    {D3DBLEND_ZERO, D3DBLEND_ZERO, TEST_NONE, FOG_SCENE},
};

// Render states belong to no stage, so the first argument, there to fit ShaderListAppend, is
// ignored.
static uint32_t ShaderRenderDefaultOf(uint32_t, uint32_t state) {
    return ShaderRenderStateDefault(state);
}

// Compiles all passes in the constructor and leaves m_data alone after that. ApplyPass and
// GetVertexShaderKey can therefore hand out pointers into it, which hold as long as the shader
// lives.
class CDxStageShader final : public CDxShader {
public:
    CDxStageShader(DxContext* context, uint32_t shaderId);
    ~CDxStageShader() override = default;

    uint32_t ApplyPass(uint32_t pass, DxPassDesc* out) override;
    uint32_t PassCount() override { return m_passCount; }
    void GetVertexShaderKey(uint32_t pass, DxVertexShaderKey* out) override;
    // False when any pass failed to compile, since m_passCount is set only once the last one is
    // done.
    uint32_t IsValid() override { return m_passCount != 0; }

private:
    bool CompilePass(uint32_t pass, const DdiStageDef* defs, uint32_t count, uint32_t flags);
    bool CompileStage(uint32_t stage, const DdiStageDef& def, bool* alphaRef);
    void CompileRender(const DdiStageDef& def, uint32_t flags, bool alphaRef);

    // Counts the final blend definition too, so a pass with two texture stages has 3 here.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    // Indices and not pointers, because m_data may move while later passes are appended.
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    uint32_t m_passCount = 0;
    std::vector<uint32_t> m_data;
};

CDxStageShader::CDxStageShader(DxContext* context, uint32_t shaderId)
    : CDxShader(context, shaderId) {
    const DdiCallbacks& core = DxCallbacks();
    uint32_t textureStages = context->adapter.textureStages;
    // Ends when the core marks a pass as the last one. Leaving early keeps m_passCount at 0, even
    // if earlier passes were compiled.
    for (uint32_t pass = 0; !m_passCount; ++pass) {
        ASSERT(pass < SHADER_MAX_PASSES);
        ASSERT(!m_stateOffset[pass]);
        // One more than the device's texture stages, for the final blend definition. With 2
        // texture stages the attempts ask for 3 and then 2 definitions before the pass is given
        // up.
        m_stageCount[pass] = std::min(textureStages + 1, SHADER_MAX_STAGES);
        m_stateOffset[pass] = (uint32_t)m_data.size();
        uint32_t isLast = 0;
        bool exists = false;
        for (;;) {
            DdiStageDef defs[SHADER_MAX_STAGES];
            uint32_t flags = 0;
            isLast = 0;
            // Gets the whole array, so the counts settled for earlier passes are passed along with
            // the one wanted now.
            exists = core.DdiCbProgramPass(shaderId, pass, m_stageCount, defs, &flags, &isLast);
            if (!exists)
                break;
            uint32_t count = m_stageCount[pass];
            ASSERT(count <= SHADER_MAX_STAGES);
            if (CompilePass(pass, defs, count, flags) && count - 1 <= textureStages)
                break;
            ASSERT_TEXT(m_stateOffset[pass] <= m_data.size(), "count <= this->m_count");
            // CompilePass may fail after writing some words; they are cut off so that the next
            // attempt starts at the recorded offset.
            m_data.resize(m_stateOffset[pass]);
            // A pass that fits in no count of stages leaves the shader without passes.
            if (--m_stageCount[pass] < 2) {
                exists = false;
                break;
            }
        }
        if (!exists)
            break;
        if (isLast) {
            m_passCount = pass + 1;
            m_data.shrink_to_fit();
        }
    }
    // Runs for a shader without passes as well.
    core.DdiCbMarkPresent(context->coreDevice, DDI_ID_PROGRAM, shaderId);
}

// Appends one pass to m_data and returns false when it cannot be expressed. It does not clean up
// after a failure; the constructor truncates the data.
bool CDxStageShader::CompilePass(uint32_t pass, const DdiStageDef* defs, uint32_t count,
                                 uint32_t flags) {
    ASSERT_TEXT(count >= 2, "stage");
    const DdiStageDef& last = defs[count - 1];
    m_data.reserve(m_data.size() + 64);
    m_data.push_back(last.colorOp);
    // A definition that brings its own programs cannot be done with fixed-function stages.
    if (last.pixelProgram != -1 || last.vertexProgram != -1)
        return false;
    // The pass flags and the vertex colour flag are known only after the loops below, so two
    // places are reserved. An index is kept because push_back may move the data.
    size_t flagsAt = m_data.size();
    m_data.push_back(0);
    m_data.push_back(0);
    uint32_t passFlags = (pass && (flags & 0x44000000)) ? PASS_LATER : 0;
    // The mask includes 0x800000 and 0x1000000, the flags for which CompileRender sets a counting
    // stencil operation, so those passes write no colour.
    if (flags & 0x1800020)
        passFlags |= PASS_NO_COLOR_WRITES;
    else if (flags & 0x40)
        passFlags |= PASS_ALPHA_WRITES_ONLY;
    uint32_t vertexColor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DdiStageDef& def = defs[i];
        // Stays as it is for a definition without a layer, which takes no texture coordinates.
        uint32_t word = 0xffffffff;
        if (def.layer >= 0) {
            switch (def.texArray) {
                case -1:
                    word = 0x2c;
                    break;
                case -2:
                    word = 0x2b;
                    break;
                case -3:
                    word = 0x2028;
                    break;
                default:
                    if (!ASSERT_CHECK_TEXT(def.texArray >= 0,
                                           "No valid case for switch variable 'texArray'"))
                        return false;
                    word = (uint32_t)def.texArray;
            }
            if (def.texFlags & 0x1000) {
                ASSERT((def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) && def.texArray < 0);
                word += 0x100;
            }
            // For example, texArray -1 gives 0x22c without a transform and 0x802c with one, or
            // 0x1002c if the procedural flag is set as well; texArray 1 without a transform stays
            // 1.
            if (def.texTransform != -1)
                word += (def.texFlags & DDI_TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
            else if (def.texArray < 0)
                word += 0x200;
            // A single layer with this flag takes PASS_LATER away from the whole pass.
            if (def.texFlags & 0x80000)
                passFlags &= ~PASS_LATER;
        }
        if ((def.argFlags & 0x30) || (def.texFlags & 0x60))
            vertexColor = 1;
        m_data.push_back(word);
    }
    for (uint32_t i = 0; i < count; ++i)
        m_data.push_back((uint32_t)defs[i].layer);
    for (uint32_t i = 0; i < count; ++i) {
        const DdiStageDef& def = defs[i];
        // The value -1 stays 0xffffffff and means no transform. Transform 3 is stored as 3, or as
        // 0x103 when it is projected.
        uint32_t word = (uint32_t)def.texTransform;
        if (def.texTransform != -1) {
            passFlags |= PASS_TRANSFORMED;
            if (def.texFlags & 0x800000) {
                passFlags |= PASS_TRANSFORMED_PROJECTED;
                word += 0x100;
            }
        }
        m_data.push_back(word);
    }
    bool alphaRef = false;
    // Stops before the last definition, which CompileRender turns into render states.
    for (uint32_t stage = 0; stage + 1 < count; ++stage)
        if (!CompileStage(stage, defs[stage], &alphaRef))
            return false;
    CompileRender(last, flags, alphaRef);
    m_data[flagsAt] = passFlags;
    m_data[flagsAt + 1] = vertexColor;
    return true;
}

// The two arguments of one channel. f: argFlags; the bit pairs select texture, diffuse and
// factor for the first argument, diffuse and factor for the second.
static void ShaderStageArgs(uint32_t stage, uint32_t f, uint32_t texture, uint32_t diffuse,
                            uint32_t factor, uint32_t complementBit, const IStageOp& op,
                            uint32_t diffuse2, uint32_t factor2, uint32_t complement2,
                            uint32_t* arg1, uint32_t* arg2) {
    // The first matching bit wins, in the order texture, diffuse, factor; with none set the result
    // of the previous stage is used, which stage 0 does not have.
    uint32_t a = (f & texture)   ? D3DTA_TEXTURE
                 : (f & diffuse) ? D3DTA_DIFFUSE
                 : (f & factor)  ? D3DTA_TFACTOR
                                 : D3DTA_CURRENT;
    ASSERT_TEXT(a != D3DTA_CURRENT || stage, "stage");
    // The operation's flag flips the bit from the data, so two complements cancel out. Row 15 of
    // s_stageOps thus becomes a multiply by the inverse of the first argument.
    if (((f & complementBit) != 0) != (op.complement != 0))
        a |= D3DTA_COMPLEMENT;
    uint32_t b = (f & diffuse2) ? D3DTA_DIFFUSE : (f & factor2) ? D3DTA_TFACTOR : D3DTA_CURRENT;
    if (f & complement2)
        b |= D3DTA_COMPLEMENT;
    *arg1 = op.swap ? b : a;
    *arg2 = op.swap ? a : b;
}

// Adds the two lists of one texture stage. The filter choice is fixed at this point: a later
// change of context->trilinear or of the filtering metric does not reach the compiled words.
bool CDxStageShader::CompileStage(uint32_t stage, const DdiStageDef& def, bool* alphaRef) {
    DxContext* context = m_context;
    ASSERT(def.colorOp < GR_TEXOPS && (def.alphaOp < GR_TEXOPS));
    bool bump = def.colorOp == STAGE_OP_BUMP || def.alphaOp == STAGE_OP_BUMP;
    if (bump && (context->adapter.compatFlags & COMPAT_NO_BUMP_MAP))
        return false;
    const IStageOp& colorOp = s_stageOps[def.colorOp];
    if (colorOp.d3d == D3DTOP_DISABLE)
        return false;
    uint32_t f = def.argFlags;
    DxStateList stages, samplers;
    uint32_t arg1, arg2;
    // Colour and alpha use neighbouring bits of the same word. With f = 0x401 the colour arguments
    // are texture and diffuse, before any swap.
    ShaderStageArgs(stage, f, 0x1, 0x10, 0x4, 0x40, colorOp, 0x400, 0x100, 0x1000, &arg1, &arg2);
    stages.Set(D3DTSS_COLOROP, colorOp.d3d);
    stages.Set(D3DTSS_COLORARG1, arg1);
    stages.Set(D3DTSS_COLORARG2, arg2);
    if (def.alphaOp == STAGE_ALPHA_PASS) {
        stages.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        // This branch also decides alphaRef, so the last stage with an alpha operation of its own
        // has the final say on the alpha test.
        const IStageOp& alphaOp = s_stageOps[def.alphaOp];
        if (alphaOp.d3d == D3DTOP_DISABLE)
            return false;
        ShaderStageArgs(stage, f, 0x2, 0x20, 0x8, 0x80, alphaOp, 0x800, 0x200, 0x2000, &arg1,
                        &arg2);
        stages.Set(D3DTSS_ALPHAOP, alphaOp.d3d);
        stages.Set(D3DTSS_ALPHAARG1, arg1);
        stages.Set(D3DTSS_ALPHAARG2, arg2);
        *alphaRef = (def.texFlags & 0x40000) != 0;
    }
    uint32_t caps = context->adapter.devCaps;
    bool anisotropic = DxGetMetric(context, GR_METRIC_FILTERING, 0, nullptr) == 1;
    samplers.Set(D3DSAMP_MAGFILTER, 2);
    // Anisotropic filtering (3) needs a request by the texture or the setting, device support for
    // at least 4 samples, and no bump mapping; otherwise minification is linear (2).
    if (((def.texFlags & 0x2000) || anisotropic) && (caps & DEVCAPS_ANISO_4) && !bump) {
        samplers.Set(D3DSAMP_MINFILTER, 3);
        samplers.Set(D3DSAMP_MAXANISOTROPY, (caps & DEVCAPS_ANISO_16)  ? 16
                                            : (caps & DEVCAPS_ANISO_8) ? 8
                                                                       : 4);
    } else {
        samplers.Set(D3DSAMP_MINFILTER, 2);
    }
    // Flag 0x10000 forces point sampling between mip levels. Without it, point is used only if
    // trilinear is off, flag 0x20000 is clear and the anisotropic setting is off.
    bool pointMip = (def.texFlags & 0x10000) ||
                    (!context->trilinear && !(def.texFlags & 0x20000) && !anisotropic);
    samplers.Set(D3DSAMP_MIPFILTER, pointMip ? 1 : 2);
    if (def.texFlags & 0x8000)
        samplers.Set(D3DSAMP_MIPMAPLODBIAS, 0xbf000000);
    else if (def.texFlags & 0x4000)
        samplers.Set(D3DSAMP_MIPMAPLODBIAS, 0x3f000000);
    if (def.layer >= 0) {
        // The same flag adds 0x100 to the coordinate word in CompilePass, so the vertex key and
        // the stage state agree on projection.
        if (def.texFlags & 0x1000)
            stages.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        if (def.texFlags & 0x80)
            samplers.Set(D3DSAMP_ADDRESSU, 3);
        if (def.texFlags & 0x100)
            samplers.Set(D3DSAMP_ADDRESSV, 3);
    }
    ShaderListAppend(&m_data, 1, stages, ShaderStageStateDefault, stage);
    ShaderListAppend(&m_data, 1, samplers, ShaderSamplerDefaultOf, stage);
    return true;
}

void CDxStageShader::CompileRender(const DdiStageDef& def, uint32_t flags, bool alphaRef) {
    uint32_t mode = def.colorOp;
    ASSERT(mode < GR_TEXOPS);
    const IBlendMode& blend = s_blendModes[mode];
    DxStateList render;
    // Mode 0 is opaque and sets no blend states.
    if (mode) {
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        render.Set(D3DRS_SRCBLEND, blend.source);
        render.Set(D3DRS_DESTBLEND, blend.dest);
    }
    if (blend.alphaTest != TEST_NONE) {
        render.Set(D3DRS_ALPHATESTENABLE, 1);
        // Comparison 7 is greater or equal, so with a reference of 0 it passes every alpha; this
        // is what TEST_ANY ends up with.
        uint32_t reference = 0, function = 7;
        if (blend.alphaTest != TEST_ANY) {
            // Modes 1 and 2 split the range without overlap: mode 1 keeps alpha from 128 up, and
            // mode 2 keeps alpha up to 255 - 128 = 127 with comparison 4, less or equal. With
            // alphaRef set the limits become 192 and 63.
            uint32_t e = alphaRef ? 192 : (mode == 1 || mode == 2) ? 128 : 1;
            reference = e;
            if (blend.alphaTest == TEST_INVERTED) {
                reference = 255 - e;
                function = 4;
            }
        }
        render.Set(D3DRS_ALPHAREF, reference);
        render.Set(D3DRS_ALPHAFUNC, function);
    }
    // Direct3D's values: 3 culls counter-clockwise faces, 2 clockwise ones, and 1 culls nothing.
    render.Set(D3DRS_CULLMODE, (flags & 0x4) ? 3 : (flags & 0x8) ? 2 : 1);
    if (def.texFlags & 0x400000)
        render.Set(D3DRS_FILLMODE, 2);
    // The first flag found decides: 4 and 5 raise and lower the stencil value with saturation, and
    // 3 replaces it. Flag 0x2000000 sets the comparison instead of an operation.
    if (flags & 0x800000)
        render.Set(D3DRS_STENCILPASS, 4);
    else if (flags & 0x1000000)
        render.Set(D3DRS_STENCILPASS, 5);
    else if (flags & 0x2000000)
        render.Set(D3DRS_STENCILFUNC, 2);
    else
        render.Set(D3DRS_STENCILPASS, 3);
    // Empty stage and sampler lists for the last definition. ApplyPass reads a pair of lists for
    // each of the N definitions, and would take the render list for one without these words.
    m_data.push_back(0);
    m_data.push_back(0);
    ShaderListAppend(&m_data, 2, render, ShaderRenderDefaultOf, 0);
}

uint32_t CDxStageShader::ApplyPass(uint32_t pass, DxPassDesc* out) {
    ASSERT(pass < m_passCount);
    DxContext* context = m_context;
    // The offsets below follow the order in which CompilePass wrote the words. With N = 3 the
    // coordinate words start at 3, the layers at 6, the transforms at 9 and the lists at 12.
    const uint32_t* q = m_data.data() + m_stateOffset[pass];
    uint32_t count = m_stageCount[pass];
    out->psConstants = nullptr;
    out->psConstantCount = 0;
    out->samplerCount = count - 1;
    out->layers = reinterpret_cast<const int32_t*>(q + 3 + count);
    out->stageCount = count - 1;
    out->texCoordWords = q + 3;
    out->texTransforms = q + 3 + 2 * count;
    out->passFlags = q[1];
    if (context->fogOn) {
        static const uint32_t s_fogColors[] = {0, 0, 0xffffffff, 0xff7f7f7f};
        uint8_t fog = s_blendModes[q[0]].fog;
        uint32_t color = fog == FOG_SCENE ? context->fogColorWord : s_fogColors[fog];
        // rsValues mirrors the device, so an unchanged colour costs no call; the mirror has to be
        // updated with each change or later comparisons go wrong.
        if (color != context->rsValues[D3DRS_FOGCOLOR]) {
            context->rsValues[D3DRS_FOGCOLOR] = color;
            DX9_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, color));
        }
    }
    const uint32_t* list = q + 3 + 3 * count;
    for (uint32_t stage = 0; stage < count; ++stage) {
        // The lists are stored back to back without an index, so each has to be measured to find
        // the next one.
        uint32_t length = ShaderListLength(list, 1);
        ShaderApplyStageStates(context, stage, length, list);
        list += length;
        length = ShaderListLength(list, 1);
        ShaderApplySamplerStates(context, stage, length, list);
        list += length;
    }
    ShaderApplyRenderStates(context, ShaderListLength(list, 2), list);
    // Direct3D ignores the texture stage operations while a pixel shader is set, so one left by an
    // earlier draw has to go.
    if (context->curPixelShader) {
        context->curPixelShader = nullptr;
        DX9_CHECK(context->device->SetPixelShader(nullptr));
    }
    return 1;
}

void CDxStageShader::GetVertexShaderKey(uint32_t pass, DxVertexShaderKey* out) {
    ASSERT(pass < m_passCount);
    const uint32_t* q = m_data.data() + m_stateOffset[pass];
    // With -1, ShaderCacheGetVertexShader generates a program from the key instead of looking for
    // a record.
    out->vertexShaderId = -1;
    out->stateWord = q[2];
    // Leaves out the word of the last definition, which has no texture stage.
    out->generatorCount = m_stageCount[pass] - 1;
    out->generators = q + 3;
}

CDxShader* ShaderStageCreate(DxContext* context, uint32_t shaderId) {
    // Returns an object even if nothing could be compiled, so the caller has to ask IsValid before
    // using a pass.
    return new CDxStageShader(context, shaderId);
}
