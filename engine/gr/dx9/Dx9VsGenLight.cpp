// Lighting and haze of a generated vertex shader: the lit colour into oD0 (and with dual
// lighting oD1), the haze factor into oFog. Dual lighting splits the light: oD0 carries
// directional light 0 alone, oD1 the ambient term and every other light.
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9VsGenInt.h"

using IDx9::ShaderGen;

// Shader outputs can be written but not read back, so the light sums are built in temporaries and
// copied into these two registers at the end.
static const uint32_t s_oD0 = VS_TYPE_ATTROUT | 0;
static const uint32_t s_oD1 = VS_TYPE_ATTROUT | 1;

// Reads the packed m_lighting word: bits 0-2 count directional lights, bits 3-5 point lights, bits
// 6-7 hold the haze mode and the flags sit above. It fills one or two accumulator temporaries with
// a starting value, lets the light loops add to them, then writes the outputs. The order matters:
// the loops read normalDotEye and the accumulators from m_temp, so these must be set first.
void ShaderGen::ShaderGenEmitLighting() {
    bool diffuse = m_lighting & VSGEN_DIFFUSE;
    bool dual = m_lighting & VSGEN_DUAL_LIGHTING;
    if (!diffuse && !dual)
        return;
    // The light loops test this register, not the flag, so it has to be emitted before them. It
    // stays in m_temp after lighting ends, and a value already there is reused.
    if ((m_lighting & VSGEN_NORMAL_DOT_EYE) && m_temp.normalDotEye == SHADER_GEN_UNSET) {
        uint32_t normalWorld = GetNormalWorld();
        uint32_t eyeDirWorld = GetEyeDirWorld();
        uint32_t r = VsTemp(ShaderGenAllocTemp());
        Emit(VSOP_DP3, VsDst(r, VS_X), {VsSrc(eyeDirWorld), VsSrc(normalWorld)});
        m_temp.normalDotEye = r;
    }
    // Geometry with its own colours is never lit.
    if (m_vertexFormat & D3DFVF_DIFFUSE) {
        if (diffuse)
            Emit(VSOP_MOV, VsDst(s_oD0), {VsSrc(VsInput(5))});
        if (dual)
            Emit(VSOP_MOV, VsDst(s_oD1), {VsSrc(VsInput(5))});
        return;
    }
    // Without a normal there is no N.L to compute, so the vertex counts as fully lit: the
    // requested outputs become 1 and neither the ambient term nor the lights are emitted.
    if (!(m_vertexFormat & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))) {
        if (diffuse)
            Emit(VSOP_MOV, VsDst(s_oD0), {VsSrc(ShaderGenAllocLiteral(1.0f))});
        if (dual)
            Emit(VSOP_MOV, VsDst(s_oD1), {VsSrc(ShaderGenAllocLiteral(1.0f))});
        return;
    }
    ASSERT_TEXT(diffuse || dual, "diffuse || dualLighting");
    uint32_t ambient = ShaderGenAllocConst(GR_LIGHT_AMBIENT, 1);
    uint32_t zero = ShaderGenAllocLiteral(0.0f);
    if (diffuse)
        m_temp.lightAccum = VsTemp(ShaderGenAllocTemp());
    if (dual)
        m_temp.lightAccumDual = VsTemp(ShaderGenAllocTemp());
    // The loops add with MAD, so an accumulator must hold a defined value first. The ambient term
    // may enter just once: with both outputs it starts lightAccumDual and lightAccum starts at
    // zero, otherwise the single accumulator takes it.
    if (diffuse && dual) {
        Emit(VSOP_MOV, VsDst(m_temp.lightAccum), {VsSrc(zero)});
        Emit(VSOP_MOV, VsDst(m_temp.lightAccumDual), {VsSrc(ambient)});
    } else if (diffuse) {
        Emit(VSOP_MOV, VsDst(m_temp.lightAccum), {VsSrc(ambient)});
    } else {
        Emit(VSOP_MOV, VsDst(m_temp.lightAccumDual), {VsSrc(ambient)});
    }
    // A low byte of 0x0A, for example, gives 2 directional lights, 1 point light and haze mode 0.
    uint32_t dirCount = m_lighting & 7;
    uint32_t pointCount = (m_lighting >> 3) & 7;
    if (dirCount)
        ShaderGenEmitDirLights(dirCount, m_lighting & 0x1F00);
    if (pointCount)
        ShaderGenEmitPointLights(pointCount, dual);
    if (dual)
        ShaderGenEmitDualLightOutput(dirCount + pointCount, diffuse);
    else
        ShaderGenEmitLightOutput();
    if (diffuse)
        ReleaseIfTemp(m_temp.lightAccum);
    if (dual)
        ReleaseIfTemp(m_temp.lightAccumDual);
    // The registers have been released and may be handed out again, so the stale numbers are
    // cleared; the asserts in the light loops compare against this unset value.
    m_temp.lightAccum = m_temp.lightAccumDual = SHADER_GEN_UNSET;
}

// Light 0 goes to lightAccum; with dual lighting the others go to lightAccumDual, and without
// diffuse light 0 has nowhere to go and is skipped.
void ShaderGen::ShaderGenEmitDirLights(uint32_t count, uint32_t bits) {
    bool diffuse = bits & VSGEN_DIFFUSE;
    bool dual = bits & VSGEN_DUAL_LIGHTING;
    uint32_t normalWorld = GetNormalWorld();
    uint32_t t = VsTemp(ShaderGenAllocTemp());
    uint32_t zero = ShaderGenAllocLiteral(0.0f);
    // Light numbers stay absolute when light 0 is skipped: i also picks the constants, so light 1
    // still reads its own direction and colour.
    for (uint32_t i = diffuse ? 0 : 1; i < count; ++i) {
        uint32_t dir = ShaderGenAllocConst(GR_LIGHT_DIR_DIR0 + i, 1);
        uint32_t color = ShaderGenAllocConst(GR_LIGHT_DIR_DIFFUSE0 + i, 1);
        // The constant holds the direction the light travels, so it is negated to get N.L with L
        // pointing at the light.
        Emit(VSOP_DP3, VsDst(t, VS_X), {VsSrc(normalWorld), VsNeg(VsSrc(dir))});
        // Wrap lighting: (N.L x 0.5 + 0.5) squared. N.L of 1 stays 1, 0 becomes 0.25 and -1
        // becomes 0, so light reaches past the edge where plain N.L ends.
        if (bits & VSGEN_WRAP) {
            uint32_t half = ShaderGenAllocLiteral(0.5f);
            Emit(VSOP_MAD, VsDst(t, VS_X), {VsSrc(t, VS_SWZ_XXXX), VsSrc(half), VsSrc(half)});
            Emit(VSOP_MUL, VsDst(t, VS_X), {VsSrc(t, VS_SWZ_XXXX), VsSrc(t, VS_SWZ_XXXX)});
        }
        // The factor N.E, when present, takes the place of the clamp at zero rather than being
        // applied after it.
        if (m_temp.normalDotEye == SHADER_GEN_UNSET)
            Emit(VSOP_MAX, VsDst(t, VS_X), {VsSrc(t, VS_SWZ_XXXX), VsSrc(zero)});
        else
            Emit(VSOP_MUL, VsDst(t, VS_X),
                 {VsSrc(t, VS_SWZ_XXXX), VsSrc(m_temp.normalDotEye, VS_SWZ_XXXX)});
        uint32_t target;
        // With dual lighting only light 0 may reach lightAccum. Without it, every light in the
        // loop adds to lightAccum.
        if (dual && i > 0) {
            ASSERT_TEXT(m_temp.lightAccumDual != SHADER_GEN_UNSET,
                        "m_temp.lightAccumDual != (unsigned)-1");
            target = m_temp.lightAccumDual;
        } else {
            ASSERT_TEXT(m_temp.lightAccum != SHADER_GEN_UNSET, "m_temp.lightAccum != (unsigned)-1");
            target = m_temp.lightAccum;
        }
        Emit(VSOP_MAD, VsDst(target), {VsSrc(t, VS_SWZ_XXXX), VsSrc(color), VsSrc(target)});
    }
    ReleaseIfTemp(t);
}

// C x max(N.L, 0) x strength / distance inside the range, nothing at or beyond it.
void ShaderGen::ShaderGenEmitPointLights(uint32_t count, bool dual) {
    // The constants are packed: pos.w is the light's strength and color.w its range. With distance
    // 4, strength 2, range 10 and N.L 0.5, the factor on the colour is 0.5 x 1/4 x 2 = 0.25; at
    // distance 10 the range test gives 0.
    uint32_t posWorld = GetPosWorld();
    uint32_t normalWorld = GetNormalWorld();
    uint32_t a = VsTemp(ShaderGenAllocTemp());
    uint32_t b = VsTemp(ShaderGenAllocTemp());
    uint32_t c = VsTemp(ShaderGenAllocTemp());
    uint32_t zero = ShaderGenAllocLiteral(0.0f);
    uint32_t outReg = dual ? m_temp.lightAccumDual : m_temp.lightAccum;
    ASSERT_TEXT(outReg != SHADER_GEN_UNSET, "outReg != (unsigned)-1");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t pos = ShaderGenAllocConst(GR_LIGHT_PT_POS0 + i, 1);
        uint32_t color = ShaderGenAllocConst(GR_LIGHT_PT_DIFFUSE0 + i, 1);
        Emit(VSOP_ADD, VsDst(c), {VsSrc(pos), VsNeg(VsSrc(posWorld))});
        // c.w goes through three meanings: squared distance here, 1/distance after RSQ, and the
        // distance itself after the RCP below. The instructions that use it depend on that order.
        Emit(VSOP_DP3, VsDst(c, VS_W), {VsSrc(c), VsSrc(c)});
        Emit(VSOP_RSQ, VsDst(c, VS_W), {VsSrc(c, VS_SWZ_WWWW)});
        Emit(VSOP_MUL, VsDst(c, VS_XYZ), {VsSrc(c), VsSrc(c, VS_SWZ_WWWW)});
        // DP3 writes the same scalar to each component of b, so the later full-register multiplies
        // act on one number.
        Emit(VSOP_DP3, VsDst(b), {VsSrc(normalWorld), VsSrc(c)});
        if (m_temp.normalDotEye == SHADER_GEN_UNSET)
            Emit(VSOP_MAX, VsDst(b), {VsSrc(b), VsSrc(zero)});
        else
            Emit(VSOP_MUL, VsDst(b), {VsSrc(b), VsSrc(m_temp.normalDotEye, VS_SWZ_XXXX)});
        Emit(VSOP_MUL, VsDst(b), {VsSrc(b), VsSrc(c, VS_SWZ_WWWW)});
        // This must follow the multiply by 1/distance above, as it overwrites c.w with the
        // distance that the range test needs.
        Emit(VSOP_RCP, VsDst(c, VS_W), {VsSrc(c, VS_SWZ_WWWW)});
        Emit(VSOP_MUL, VsDst(b), {VsSrc(b), VsSrc(pos, VS_SWZ_WWWW)});
        // SLT gives 1 when distance < range, else 0, which cuts the light off without a branch.
        Emit(VSOP_SLT, VsDst(a, VS_X), {VsSrc(c, VS_SWZ_WWWW), VsSrc(color, VS_SWZ_WWWW)});
        Emit(VSOP_MUL, VsDst(b), {VsSrc(b), VsSrc(a, VS_SWZ_XXXX)});
        Emit(VSOP_MAD, VsDst(outReg), {VsSrc(b), VsSrc(color), VsSrc(outReg)});
    }
    ReleaseIfTemp(a);
    ReleaseIfTemp(b);
    ReleaseIfTemp(c);
}

// Used without dual lighting, so lightAccum already holds ambient plus lights. Alpha is set to 1
// separately because the accumulator's w also gathered the w of the light constants.
void ShaderGen::ShaderGenEmitLightOutput() {
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    // Colour outputs are limited to 0 to 1, so halving lets a sum of 1.6 leave as 0.8 instead of
    // saturating.
    if (m_lighting & VSGEN_HALVE) {
        uint32_t half = ShaderGenAllocLiteral(0.5f);
        Emit(VSOP_MUL, VsDst(s_oD0, VS_XYZ), {VsSrc(m_temp.lightAccum), VsSrc(half)});
    } else {
        Emit(VSOP_MOV, VsDst(s_oD0, VS_XYZ), {VsSrc(m_temp.lightAccum)});
    }
    Emit(VSOP_MOV, VsDst(s_oD0, VS_W), {VsSrc(one)});
}

// oD0 gets directional light 0, plus the negative part of the other lights so that darkening
// lights still darken it; oD1 gets the ambient term and the other lights.
void ShaderGen::ShaderGenEmitDualLightOutput(uint32_t lightCount, bool diffuse) {
    bool halve = m_lighting & VSGEN_HALVE;
    uint32_t half = halve ? ShaderGenAllocLiteral(0.5f) : SHADER_GEN_UNSET;
    if (diffuse) {
        // If the one light is directional, lightAccumDual holds just the ambient term and no other
        // light can darken oD0, so the MIN is left out.
        if (lightCount == 1) {
            if (halve)
                Emit(VSOP_MUL, VsDst(s_oD0), {VsSrc(m_temp.lightAccum), VsSrc(half)});
            else
                Emit(VSOP_MOV, VsDst(s_oD0), {VsSrc(m_temp.lightAccum)});
        } else {
            uint32_t t = VsTemp(ShaderGenAllocTemp());
            uint32_t zero = ShaderGenAllocLiteral(0.0f);
            // oD1 cannot carry a negative colour, so the part below zero moves to oD0. With
            // lightAccum 0.8 and lightAccumDual -0.3, t is -0.3 and oD0 gets 0.5.
            Emit(VSOP_MIN, VsDst(t), {VsSrc(m_temp.lightAccumDual), VsSrc(zero)});
            if (!halve) {
                Emit(VSOP_ADD, VsDst(s_oD0), {VsSrc(m_temp.lightAccum), VsSrc(t)});
            } else {
                // The sum is formed in t because oD0 cannot be read back, and halved afterwards so
                // that both parts are scaled alike: (0.8 - 0.3) x 0.5 = 0.25.
                Emit(VSOP_ADD, VsDst(t), {VsSrc(m_temp.lightAccum), VsSrc(t)});
                Emit(VSOP_MUL, VsDst(s_oD0), {VsSrc(t), VsSrc(half)});
            }
            ReleaseIfTemp(t);
        }
    }
    if (halve)
        Emit(VSOP_MUL, VsDst(s_oD1, VS_XYZ), {VsSrc(m_temp.lightAccumDual), VsSrc(half)});
    else
        Emit(VSOP_MOV, VsDst(s_oD1, VS_XYZ), {VsSrc(m_temp.lightAccumDual)});
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    Emit(VSOP_MOV, VsDst(s_oD1, VS_W), {VsSrc(one)});
}

// Mode 0 is distance haze, 1 height haze, 2 writes no oFog, and 3 is an error. A word with no haze
// bits set therefore still gets distance haze.
void ShaderGen::ShaderGenEmitHaze() {
    uint32_t hazeMode = (m_lighting >> 6) & 3;
    switch (hazeMode) {
        case 0: {
            uint32_t params = ShaderGenAllocConst(GR_HAZE_PARAMS, 1);
            uint32_t depth = ShaderGenEmitViewDepth();
            // Linear in depth: params.w - depth x params.z. With z = 0.01 and w = 1.2, a depth of
            // 70 gives 0.5.
            Emit(VSOP_MAD, VsDst(VS_OFOG),
                 {VsNeg(VsSrc(depth, VS_SWZ_ZZZZ)), VsSrc(params, VS_SWZ_ZZZZ),
                  VsSrc(params, VS_SWZ_WWWW)});
            // The depth may be the shared posView register, which later sections still read; only
            // a temporary made for this call may be released.
            if (depth != m_temp.posView)
                ReleaseIfTemp(depth);
            break;
        }
        case 1:
            ShaderGenEmitHeightHaze();
            break;
        case 2:
            break;
        default:
            ASSERT_NO_CASE(hazeMode);
    }
}

// max(min(distance haze, height haze), 1 - depth x H.y): the second distance term keeps far
// vertices hazed whatever their height.
void ShaderGen::ShaderGenEmitHeightHaze() {
    // Requesting posWorld first also lets ShaderGenEmitViewDepth derive the depth from it when
    // posView has not been made.
    uint32_t posWorld = GetPosWorld();
    uint32_t params = ShaderGenAllocConst(GR_HAZE_PARAMS, 1);
    uint32_t height = ShaderGenAllocConst(GR_HAZE_HEIGHT, 1);
    uint32_t one = ShaderGenAllocLiteral(1.0f);
    uint32_t t = VsTemp(ShaderGenAllocTemp());
    uint32_t depth = ShaderGenEmitViewDepth();
    uint32_t negDepth = VsNeg(VsSrc(depth, VS_SWZ_ZZZZ));
    Emit(VSOP_MAD, VsDst(t, VS_X),
         {negDepth, VsSrc(params, VS_SWZ_ZZZZ), VsSrc(params, VS_SWZ_WWWW)});
    Emit(VSOP_MAD, VsDst(t, VS_Y),
         {VsNeg(VsSrc(posWorld, VS_SWZ_ZZZZ)), VsSrc(height, VS_SWZ_ZZZZ),
          VsSrc(height, VS_SWZ_WWWW)});
    // The 1 is copied into t.w because shader models with oFog allow one constant register per
    // instruction, and the next MAD already reads the height constant.
    Emit(VSOP_MOV, VsDst(t, VS_W), {VsSrc(one)});
    Emit(VSOP_MAD, VsDst(t, VS_Z), {negDepth, VsSrc(height, VS_SWZ_YYYY), VsSrc(t, VS_SWZ_WWWW)});
    // With t.x = 0.5, t.y = 0.2 and t.z = 0.65, the MIN gives 0.2 and the MAX then raises the
    // factor to 0.65.
    Emit(VSOP_MIN, VsDst(t, VS_X), {VsSrc(t, VS_SWZ_XXXX), VsSrc(t, VS_SWZ_YYYY)});
    Emit(VSOP_MAX, VsDst(VS_OFOG), {VsSrc(t, VS_SWZ_XXXX), VsSrc(t, VS_SWZ_ZZZZ)});
    ReleaseIfTemp(t);
    if (depth != m_temp.posView)
        ReleaseIfTemp(depth);
}
