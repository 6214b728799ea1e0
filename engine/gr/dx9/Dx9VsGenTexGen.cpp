// Texture coordinates of a generated vertex shader: one word per stage names a source vector
// and its space, optional reflection, screen mapping and texture matrix, and whether the result
// goes to the next texture-coordinate output or, packed, to the next colour output.
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9VsGenInt.h"

using IDx9::ShaderGen;

namespace {

// Values of the low four bits of a stage word. 0-7 name vertex coordinate sets, so the derived
// sources start at 8; 14 and 15 have no case and assert.
enum : uint32_t {
    TEXSRC_EYE_DIR = 8,
    TEXSRC_HALF_ANGLE = 9,
    TEXSRC_LIGHT_DIR = 10,
    TEXSRC_NORMAL = 11,
    TEXSRC_POSITION = 12,
    TEXSRC_DEPTH = 13,
};

// Values of bits 4-7 of a stage word. The order is part of the word's format, so it must match
// whoever builds the words.
enum : uint32_t { SPACE_OBJECT, SPACE_TANGENT, SPACE_VIEW, SPACE_WORLD };

}   // namespace

// Each word passes through a fixed chain: pick a source register, reflect it, map it to the
// screen, transform it, write it. Texture and colour outputs are counted separately, so words for
// texture, colour, texture go to texture output 0, colour output 0 and texture output 1. The
// constants of the texture matrix follow the stage number i instead.
void ShaderGen::ShaderGenEmitTexGen(uint32_t texGenCount, const uint32_t* texGen) {
    uint32_t texOut = 0, colorOut = 0;
    uint32_t sets = (m_vertexFormat & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < texGenCount; ++i) {
        uint32_t word = texGen[i];
        // An empty stage still uses up a texture output, which keeps the numbers of the stages
        // after it in place.
        if (word == TEXGEN_NONE) {
            Emit(VSOP_MOV, VsDst(VS_TYPE_TEXCRDOUT | texOut++, VS_XY),
                 {VsSrc(ShaderGenAllocLiteral(0.0f))});
            continue;
        }
        uint32_t coordIndex = word & 0xF;
        uint32_t space = (word >> 4) & 0xF;
        // The vertex format lacks this coordinate set, and its input must not be read, so zero
        // goes to the output the word asked for. With one set in the format, set 1 ends here.
        if (coordIndex < 8 && coordIndex >= sets) {
            if (word & TEXGEN_COLOR)
                Emit(VSOP_MOV, VsDst(VS_TYPE_ATTROUT | colorOut++),
                     {VsSrc(ShaderGenAllocLiteral(0.0f))});
            else
                Emit(VSOP_MOV, VsDst(VS_TYPE_TEXCRDOUT | texOut++, VS_XY),
                     {VsSrc(ShaderGenAllocLiteral(0.0f))});
            continue;
        }
        // Three facts travel along the chain: a is the current register, owned says it was
        // allocated for this stage and must be released, and three says its z is to be written as
        // well.
        uint32_t a = SHADER_GEN_UNSET;
        bool owned = false;
        bool three = word & TEXGEN_THREE;
        switch (coordIndex < 8 ? 0 : coordIndex) {
            case 0:   // vertex coordinate sets 0-7
                // Coordinate sets start at input 7, so set 2 is read from input 9.
                a = VsInput(7 + coordIndex);
                break;
            case TEXSRC_EYE_DIR:
                // The tangent-space vector is given three components regardless of TEXGEN_THREE;
                // in view and world space the flag decides. Object space has no branch, so a stays
                // unset and the fallback below applies.
                if (space == SPACE_TANGENT) {
                    a = GetEyeDirTangent();
                    three = true;
                } else if (space == SPACE_VIEW) {
                    a = GetEyeDirView();
                } else if (space == SPACE_WORLD) {
                    a = GetEyeDirWorld();
                }
                break;
            case TEXSRC_HALF_ANGLE:
                three = true;
                if (space == SPACE_TANGENT)
                    a = GetHalfAngleTangent();
                else if (space == SPACE_VIEW)
                    a = GetHalfAngleView();
                else if (space == SPACE_WORLD)
                    a = GetHalfAngleWorld();
                break;
            case TEXSRC_LIGHT_DIR:
                three = true;
                if (space == SPACE_OBJECT)
                    a = GetLightDirObject();
                else if (space == SPACE_TANGENT)
                    a = GetLightDirTangent();
                else if (space == SPACE_WORLD)
                    a = GetLightDirWorld();
                break;
            case TEXSRC_NORMAL:
                // normalObject is read straight from m_temp with no getter to create it; if it is
                // unset, the fallback below supplies zero.
                if (space == SPACE_OBJECT)
                    a = m_temp.normalObject;
                else if (space == SPACE_TANGENT)
                    a = GetNormalTangent();
                else if (space == SPACE_VIEW)
                    a = GetNormalView();
                else if (space == SPACE_WORLD)
                    a = GetNormalWorld();
                break;
            case TEXSRC_POSITION:
                // Tangent space has no transform of its own for positions: the raw vertex position
                // serves both spaces.
                if (space == SPACE_OBJECT || space == SPACE_TANGENT)
                    a = VsInput(0);
                else if (space == SPACE_VIEW)
                    a = GetPosView();
                else if (space == SPACE_WORLD)
                    a = GetPosWorld();
                break;
            case TEXSRC_DEPTH: {
                uint32_t t = VsTemp(ShaderGenAllocTemp());
                // The clip position must have been computed into a temporary by an earlier
                // section; depth is derived from it, not recomputed.
                ASSERT(m_temp.oPos != SHADER_GEN_UNSET);
                // x becomes z / w, for instance 30 / 40 = 0.75, while y keeps 1 / w.
                Emit(VSOP_RCP, VsDst(t, VS_Y), {VsSrc(m_temp.oPos, VS_SWZ_WWWW)});
                Emit(VSOP_MUL, VsDst(t, VS_X),
                     {VsSrc(m_temp.oPos, VS_SWZ_ZZZZ), VsSrc(t, VS_SWZ_YYYY)});
                a = t;
                owned = true;
                break;
            }
            default:
                ASSERT_NO_CASE(coordIndex);
        }
        // An unsupported pair is logged and replaced by zero, so that the unset number is never
        // encoded as a register.
        if (a == SHADER_GEN_UNSET) {
            LogMsg(2, "Unhandled vector / space combination %u, %u.", coordIndex, space);
            a = ShaderGenAllocLiteral(0.0f);
        }
        // Registers from the getters are cached in m_temp and shared by later stages, so only
        // those allocated for this stage are released. The capture is by reference: it must be
        // called before a is reassigned.
        auto releaseOwned = [&] {
            if (owned)
                ReleaseIfTemp(a);
        };
        if (word & TEXGEN_REFLECT) {
            // A fresh register is needed: ShaderGenEmitReflect writes its destination before its
            // last read of the incident vector and normal.
            uint32_t t = VsTemp(ShaderGenAllocTemp());
            uint32_t normal = SHADER_GEN_UNSET;
            // The normal must be in the same space as the vector, or their dot product means
            // nothing.
            if (space == SPACE_OBJECT)
                normal = m_temp.normalObject;
            else if (space == SPACE_TANGENT)
                normal = GetNormalTangent();
            else if (space == SPACE_VIEW)
                normal = GetNormalView();
            else if (space == SPACE_WORLD)
                normal = GetNormalWorld();
            if (normal == SHADER_GEN_UNSET) {
                // No space to reflect in: the renderer keeps reflected words to spaces 0-3.
                LogMsg(2, "Unhandled vector / space combination %u, %u.", coordIndex, space);
                normal = ShaderGenAllocLiteral(0.0f);
            }
            ShaderGenEmitReflect(t, VsNeg(VsSrc(a)), VsSrc(normal));
            releaseOwned();
            a = t;
            owned = true;
        }
        if (word & TEXGEN_SCREEN) {
            uint32_t half = ShaderGenAllocLiteral(0.5f);
            uint32_t t = VsTemp(ShaderGenAllocTemp());
            // Maps clip-style -1 to 1 onto texture 0 to 1 with y pointing down: (-1, 1) becomes
            // (0, 0) and (1, -1) becomes (1, 1).
            Emit(VSOP_MAD, VsDst(t, VS_X), {VsSrc(a, VS_SWZ_XXXX), VsSrc(half), VsSrc(half)});
            Emit(VSOP_MAD, VsDst(t, VS_Y),
                 {VsNeg(VsSrc(a, VS_SWZ_YYYY)), VsSrc(half), VsSrc(half)});
            releaseOwned();
            a = t;
            owned = true;
            // Just x and y were written to t, so z must not be output.
            three = false;
        }
        if (word & (TEXGEN_TRANSFORM_XY | TEXGEN_TRANSFORM_XYZ)) {
            // Three consecutive constants per stage, one matrix row each, used as matrix, matrix +
            // 1 and matrix + 2.
            uint32_t matrix = ShaderGenAllocConst(GR_TEX_TRANS0 + i, 3);
            uint32_t one = ShaderGenAllocLiteral(1.0f);
            uint32_t t1 = VsTemp(ShaderGenAllocTemp());
            uint32_t t2 = VsTemp(ShaderGenAllocTemp());
            bool xyOnly = word & TEXGEN_TRANSFORM_XY;
            // The XY form feeds (x, y, 1, 1), so the third and fourth values of a row both act as
            // offsets: row (2, 0, 0, 0.5) turns x = 0.25 into 1.0. If both transform bits are set,
            // this form wins.
            if (xyOnly) {
                Emit(VSOP_MOV, VsDst(t1, VS_XY), {VsSrc(a)});
                Emit(VSOP_MOV, VsDst(t1, VS_ZW), {VsSrc(one)});
                three = false;
            } else {
                Emit(VSOP_MOV, VsDst(t1, VS_XYZ), {VsSrc(a)});
                Emit(VSOP_MOV, VsDst(t1, VS_W), {VsSrc(one)});
            }
            Emit(VSOP_DP4, VsDst(t2, VS_X), {VsSrc(t1), VsSrc(matrix)});
            Emit(VSOP_DP4, VsDst(t2, VS_Y), {VsSrc(t1), VsSrc(matrix + 1)});
            // The third row is computed only if z or w will be output. One dot product fills both,
            // so w equals z.
            if ((word & TEXGEN_FOUR) || (three && !xyOnly))
                Emit(VSOP_DP4, VsDst(t2, VS_ZW), {VsSrc(t1), VsSrc(matrix + 2)});
            releaseOwned();
            ReleaseIfTemp(t1);
            a = t2;
            owned = true;
        }
        if (word & TEXGEN_COLOR) {
            // Colour outputs hold 0 to 1, so signed values are packed as v x 0.5 + 0.5: -1 becomes
            // 0, 0 becomes 0.5 and 1 stays 1.
            uint32_t half = ShaderGenAllocLiteral(0.5f);
            uint32_t swizzle = (word & TEXGEN_COLOR_WYZX) ? VS_SWZ_WYZX : VS_SWZ_XYZW;
            Emit(VSOP_MAD, VsDst(VS_TYPE_ATTROUT | colorOut++),
                 {VsSrc(a, swizzle), VsSrc(half), VsSrc(half)});
        } else {
            // TEXGEN_FOUR takes priority over three, whatever the steps above left in it.
            uint32_t mask = (word & TEXGEN_FOUR) ? VS_XYZW : three ? VS_XYZ : VS_XY;
            Emit(VSOP_MOV, VsDst(VS_TYPE_TEXCRDOUT | texOut++, mask), {VsSrc(a)});
        }
        releaseOwned();
    }
}
