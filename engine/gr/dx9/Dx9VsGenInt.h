// engine/gr/dx9/Dx9VsGenInt.h: the vertex shader generator's state, shared by its units
// (Dx9VsGen.cpp: frame and allocators; Dx9VsGenVectors.cpp: derived vectors; Dx9VsGenLight.cpp:
// lighting and haze; Dx9VsGenTexGen.cpp: texture coordinates). No other unit includes it.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gr/dx9/Dx9Int.h"

// vs_1_1 token encoding: what the generator writes of it.
constexpr uint32_t VS_VERSION_1_1 = 0xFFFE0101;
constexpr uint32_t VS_END = 0x0000FFFF;
constexpr uint32_t VS_PARAM = 0x80000000;   // bit 31 of every operand token
constexpr uint32_t VS_SWIZZLE_SHIFT = 16;
constexpr uint32_t VS_SWIZZLE_MASK = 0xFFu << VS_SWIZZLE_SHIFT;
constexpr uint32_t VS_NEGATE = 1u << 24;
constexpr uint32_t VS_MODIFIER_MASK = 0xFu << 24;
constexpr uint32_t VS_RELATIVE = 1u << 13;
constexpr uint32_t VS_REGNUM_MASK = 0x7FF;
constexpr uint32_t VS_TYPE_MASK = 7u << 28;

constexpr uint32_t VS_TYPE_TEMP = 0u << 28;
constexpr uint32_t VS_TYPE_INPUT = 1u << 28;
constexpr uint32_t VS_TYPE_CONST = 2u << 28;
constexpr uint32_t VS_TYPE_ADDR = 3u << 28;
constexpr uint32_t VS_TYPE_RASTOUT = 4u << 28;
constexpr uint32_t VS_TYPE_ATTROUT = 5u << 28;
constexpr uint32_t VS_TYPE_TEXCRDOUT = 6u << 28;

constexpr uint32_t VS_OPOS = VS_TYPE_RASTOUT | 0;
constexpr uint32_t VS_OFOG = VS_TYPE_RASTOUT | 1;

enum : uint32_t {
    VSOP_MOV = 1,
    VSOP_ADD = 2,
    VSOP_MAD = 4,
    VSOP_MUL = 5,
    VSOP_RCP = 6,
    VSOP_RSQ = 7,
    VSOP_DP3 = 8,
    VSOP_DP4 = 9,
    VSOP_MIN = 10,
    VSOP_MAX = 11,
    VSOP_SLT = 12,
    VSOP_M4X4 = 20,
    VSOP_M4X3 = 21,
    VSOP_M3X3 = 23,
    VSOP_DCL = 31,
    VSOP_DEF = 81,
};

// Write masks and swizzles (two bits per component, x first).
constexpr uint32_t VS_X = 1, VS_Y = 2, VS_Z = 4, VS_W = 8, VS_XYZW = 15;
constexpr uint32_t VS_XY = VS_X | VS_Y, VS_XYZ = VS_XY | VS_Z, VS_ZW = VS_Z | VS_W;
constexpr uint32_t VS_SWZ_XYZW = 0xE4, VS_SWZ_XXXX = 0x00, VS_SWZ_YYYY = 0x55, VS_SWZ_ZZZZ = 0xAA,
                   VS_SWZ_WWWW = 0xFF, VS_SWZ_WYZX = 0x27;

// Named constants the generator reads, by id.
enum : uint32_t {
    GR_VIEW = 1,
    GR_VIEWPROJ = 2,
    GR_WORLD = 3,
    GR_WORLDVIEW = 4,
    GR_WORLDVIEWPROJ = 5,
    GR_LIGHT_AMBIENT = 6,
    GR_LIGHT_DIR_DIFFUSE0 = 7,
    GR_LIGHT_DIR_DIR0 = 15,
    GR_LIGHT_PT_DIFFUSE0 = 23,
    GR_LIGHT_PT_POS0 = 31,
    GR_TEX_TRANS0 = 39,
    GR_CAMERA_POSITION = 47,
    GR_HAZE_HEIGHT = 51,
    GR_HAZE_PARAMS = 52,
    GR_BONES = 53,
};

constexpr uint32_t CONST_FLOAT_OFFSET = 512;   // literal placeholders count from here
constexpr uint32_t SHADER_MAX_VS_CONST = 53;   // the bone palette starts here
constexpr uint32_t SHADER_GEN_UNSET = 0xFFFFFFFF;

// Lighting word.
constexpr uint32_t VSGEN_DIFFUSE = 0x100;
constexpr uint32_t VSGEN_DUAL_LIGHTING = 0x200;
constexpr uint32_t VSGEN_NORMAL_DOT_EYE = 0x400;
constexpr uint32_t VSGEN_WRAP = 0x800;
constexpr uint32_t VSGEN_HALVE = 0x1000;

// Texture-coordinate word.
constexpr uint32_t TEXGEN_NONE = 0xFFFFFFFF;
constexpr uint32_t TEXGEN_FOUR = 0x100;
constexpr uint32_t TEXGEN_THREE = 0x200;
constexpr uint32_t TEXGEN_SCREEN = 0x400;
constexpr uint32_t TEXGEN_REFLECT = 0x2000;
constexpr uint32_t TEXGEN_TRANSFORM_XY = 0x8000;
constexpr uint32_t TEXGEN_TRANSFORM_XYZ = 0x10000;
constexpr uint32_t TEXGEN_COLOR = 0x20000;
constexpr uint32_t TEXGEN_COLOR_WYZX = 0x40000;

// Operand tokens. A register token is type | number (no bit 31); sources and destinations add
// bit 31 with a swizzle or a write mask.
inline uint32_t VsDst(uint32_t reg, uint32_t mask = VS_XYZW) {
    return VS_PARAM | mask << 16 | (reg & (VS_TYPE_MASK | VS_REGNUM_MASK));
}
inline uint32_t VsSrc(uint32_t reg, uint32_t swizzle = VS_SWZ_XYZW) {
    return VS_PARAM | swizzle << VS_SWIZZLE_SHIFT | (reg & ~(VS_PARAM | VS_SWIZZLE_MASK));
}
// Another swizzle on a source token, keeping its register and modifier.
inline uint32_t VsSwz(uint32_t src, uint32_t swizzle) {
    return (src & ~VS_SWIZZLE_MASK) | swizzle << VS_SWIZZLE_SHIFT;
}
inline uint32_t VsNeg(uint32_t src) {
    return src | VS_NEGATE;
}
inline uint32_t VsTemp(uint32_t n) {
    return VS_TYPE_TEMP | n;
}
inline uint32_t VsInput(uint32_t n) {
    return VS_TYPE_INPUT | n;
}

namespace IDx9 {

// Registers of the derived quantities, each SHADER_GEN_UNSET until first computed.
struct ShaderGenTemps {
    uint32_t tangent, bitangent, normalObject, normalDotEye, eyeDirTangent, eyeDirView, eyeDirWorld,
        halfAngleTangent, halfAngleView, halfAngleWorld, lightAccum, lightAccumDual, lightDirObject,
        lightDirTangent, lightDirWorld, normalTangent, normalView, normalWorld, oPos, posView,
        posWorld;
};

// One program being generated; lives for one Dx9VertexShaderGenerate call.
struct ShaderGen {
    uint32_t m_constMap[SHADER_BUILTIN_CONSTANTS];   // constant register token, or unset
    std::vector<float> m_literals;
    uint32_t m_constRegIndex = 0;
    std::vector<uint32_t>* m_constList;
    uint32_t m_boneCount;
    std::vector<uint32_t>* m_tokens;
    bool m_skinned;
    uint32_t m_tempRegisters = 0;
    uint32_t m_vertexFormat;
    uint32_t m_lighting;
    ShaderGenTemps m_temp;
    // Named constants and literal registers passed the bone palette: the program is dropped.
    bool m_overflow = false;

    ShaderGen(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants,
              uint32_t lightingWord, uint32_t vertexFormat, uint32_t boneCount);

    // Allocators (Dx9VsGen.cpp). Constants and literals return register tokens.
    uint32_t ShaderGenAllocConst(uint32_t id, uint32_t count);
    uint32_t ShaderGenAllocLiteral(float value);
    uint32_t ShaderGenAllocTemp();
    void ShaderGenFreeTemp(uint32_t number);

    // Emission: an opcode with its destination and source tokens.
    void Emit(uint32_t opcode, uint32_t dest, std::initializer_list<uint32_t> sources);
    // Row i (0-2) of the object's matrix: the bone rows when skinned, grWorld otherwise.
    uint32_t WorldRow(uint32_t row);
    void EmitNormalise(uint32_t reg);
    void ReleaseIfTemp(uint32_t reg);

    void ShaderGenEmitMain(uint32_t texGenCount, const uint32_t* texGen);
    void ShaderGenEmitDeclarations();
    void ShaderGenEmitSkinIndex();
    void ShaderGenEmitTangentFrame();
    void ShaderGenEmitPosition(bool keepClipPosition);
    void ShaderGenResolveLiterals();

    // Derived vectors (Dx9VsGenVectors.cpp): each returns its register token.
    uint32_t GetPosWorld();
    uint32_t GetPosView();
    uint32_t GetNormalWorld();
    uint32_t GetNormalView();
    uint32_t GetNormalTangent();
    uint32_t GetEyeDirWorld();
    uint32_t GetEyeDirView();
    uint32_t GetEyeDirTangent();
    uint32_t GetHalfAngleWorld();
    uint32_t GetHalfAngleView();
    uint32_t GetHalfAngleTangent();
    uint32_t GetLightDirTangent();
    uint32_t GetLightDirWorld();
    uint32_t GetLightDirObject();
    void ShaderGenEmitToObject(uint32_t source, uint32_t dest);
    void ShaderGenEmitReflect(uint32_t dest, uint32_t incident, uint32_t normal);
    uint32_t ShaderGenEmitViewDepth();

    // Lighting and haze (Dx9VsGenLight.cpp).
    void ShaderGenEmitLighting();
    void ShaderGenEmitDirLights(uint32_t count, uint32_t bits);
    void ShaderGenEmitPointLights(uint32_t count, bool dual);
    void ShaderGenEmitLightOutput();
    void ShaderGenEmitDualLightOutput(uint32_t lightCount, bool diffuse);
    void ShaderGenEmitHaze();
    void ShaderGenEmitHeightHaze();

    // Texture coordinates (Dx9VsGenTexGen.cpp).
    void ShaderGenEmitTexGen(uint32_t texGenCount, const uint32_t* texGen);
};

}   // namespace IDx9
