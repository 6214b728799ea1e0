// The vertex shader generator: writes a vs_1_1 token stream for a key of lighting word, vertex
// format, texture-coordinate words and bone count, with the list of named constants it reads.
//
// Invariants:
// 1. Named constants take c0 upward in first-use order, one contiguous block each; the bone
//    palette always starts at c53 and literal registers follow the named constants.
// 2. Nothing a program uses reaches the bone palette: a key whose named constants and literal
//    registers would pass c53 yields no program (the cache then lowers the key).
// 3. Literals are placeholders (c512 + pool index) until the end token is written; resolution
//    turns them into replicate swizzles of def registers inserted after the version token.
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9VsGenInt.h"

using IDx9::ShaderGen;

ShaderGen::ShaderGen(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants,
                     uint32_t lightingWord, uint32_t vertexFormat, uint32_t boneCount)
    : m_constList(constants),
      m_boneCount(boneCount),
      m_tokens(tokens),
      m_skinned((vertexFormat & D3DFVF_POSITION_MASK) == D3DFVF_XYZB1),
      m_vertexFormat(vertexFormat),
      m_lighting(lightingWord) {
    memset(m_constMap, 0xFF, sizeof(m_constMap));
    memset(&m_temp, 0xFF, sizeof(m_temp));
}

uint32_t ShaderGen::ShaderGenAllocConst(uint32_t id, uint32_t count) {
    ASSERT(id < SHADER_BUILTIN_CONSTANTS);
    if (m_constMap[id] != SHADER_GEN_UNSET)
        return m_constMap[id];
    uint32_t reg;
    if (id == GR_BONES) {
        reg = SHADER_MAX_VS_CONST;
    } else {
        reg = m_constRegIndex;
        m_constRegIndex += count;
        ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
        // Past c53 the block would share registers with the bone palette.
        if (m_constRegIndex > SHADER_MAX_VS_CONST)
            m_overflow = true;
    }
    m_constList->push_back(id);
    m_constList->push_back(reg | count << 16);
    m_constMap[id] = VS_TYPE_CONST | reg;
    return m_constMap[id];
}

uint32_t ShaderGen::ShaderGenAllocLiteral(float value) {
    size_t index = 0;
    while (index < m_literals.size() && !(m_literals[index] == value))
        ++index;
    if (index == m_literals.size()) {
        if (m_literals.size() == m_literals.capacity())
            m_literals.reserve(m_literals.size() + 64);
        m_literals.push_back(value);
    }
    ASSERT(CONST_FLOAT_OFFSET + index <= VS_REGNUM_MASK);
    return VS_TYPE_CONST | (CONST_FLOAT_OFFSET + (uint32_t)index);
}

uint32_t ShaderGen::ShaderGenAllocTemp() {
    ASSERT(m_tempRegisters != 0xFFFFFFFF);
    uint32_t number = 0;
    while (m_tempRegisters & (1u << number))
        ++number;
    m_tempRegisters |= 1u << number;
    return number;
}

void ShaderGen::ShaderGenFreeTemp(uint32_t number) {
    ASSERT(number < 32 && (m_tempRegisters & (1u << number)));
    m_tempRegisters &= ~(1u << number);
}

void ShaderGen::Emit(uint32_t opcode, uint32_t dest, std::initializer_list<uint32_t> sources) {
    m_tokens->push_back(opcode);
    m_tokens->push_back(dest);
    m_tokens->insert(m_tokens->end(), sources.begin(), sources.end());
}

uint32_t ShaderGen::WorldRow(uint32_t row) {
    ASSERT(row < 3);
    if (m_skinned)
        return (ShaderGenAllocConst(GR_BONES, m_boneCount * 3) | VS_RELATIVE) + row;
    return ShaderGenAllocConst(GR_WORLD, 3) + row;
}

// r.xyz = r / |r|; r.w keeps the reciprocal length.
void ShaderGen::EmitNormalise(uint32_t reg) {
    Emit(VSOP_DP3, VsDst(reg, VS_W), {VsSrc(reg), VsSrc(reg)});
    Emit(VSOP_RSQ, VsDst(reg, VS_W), {VsSrc(reg, VS_SWZ_WWWW)});
    Emit(VSOP_MUL, VsDst(reg, VS_XYZ), {VsSrc(reg), VsSrc(reg, VS_SWZ_WWWW)});
}

void ShaderGen::ReleaseIfTemp(uint32_t reg) {
    if ((reg & VS_TYPE_MASK) == VS_TYPE_TEMP)
        ShaderGenFreeTemp(reg & VS_REGNUM_MASK);
}

void ShaderGen::ShaderGenEmitDeclarations() {
    auto declare = [&](uint32_t usage, uint32_t index, uint32_t input) {
        m_tokens->push_back(VSOP_DCL);
        m_tokens->push_back(VS_PARAM | usage | index << 16);
        m_tokens->push_back(VsDst(VsInput(input)));
    };
    uint32_t fvf = m_vertexFormat;
    declare(0, 0, 0);
    if (m_skinned)
        declare(2, 0, 1);
    if (fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT_FRAME))
        declare(3, 0, 2);
    if (fvf & (D3DFVF_TANGENT | D3DFVF_TANGENT_FRAME))
        declare(6, 0, 3);
    if (fvf & (D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))
        declare(7, 0, 4);
    if (fvf & D3DFVF_DIFFUSE)
        declare(10, 0, 5);
    uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t n = 0; n < sets; ++n)
        declare(5, n, 7 + n);
}

// a0.x = blend index x 768: the index arrives as a byte normalised to [0, 1], and each bone
// takes three rows, so the device's floor conversion lands on row 3b.
void ShaderGen::ShaderGenEmitSkinIndex() {
    uint32_t t = VsTemp(ShaderGenAllocTemp());
    Emit(VSOP_MUL, VsDst(t, VS_X),
         {VsSrc(VsInput(1), VS_SWZ_ZZZZ), VsSrc(ShaderGenAllocLiteral(768.0f))});
    Emit(VSOP_MOV, VsDst(VS_TYPE_ADDR, VS_X), {VsSrc(t, VS_SWZ_XXXX)});
    ReleaseIfTemp(t);
}

// The frame arrives as unsigned colours; x 2 - 1 brings each back to [-1, 1].
void ShaderGen::ShaderGenEmitTangentFrame() {
    m_temp.tangent = VsTemp(ShaderGenAllocTemp());
    m_temp.bitangent = VsTemp(ShaderGenAllocTemp());
    m_temp.normalObject = VsTemp(ShaderGenAllocTemp());
    const uint32_t frame[3][2] = {
        {m_temp.tangent, 3}, {m_temp.bitangent, 4}, {m_temp.normalObject, 2}};
    for (const auto& [reg, input] : frame)
        Emit(VSOP_MAD, VsDst(reg, VS_XYZ),
             {VsSrc(VsInput(input)), VsSrc(ShaderGenAllocLiteral(2.0f)),
              VsSrc(ShaderGenAllocLiteral(-1.0f))});
}

void ShaderGen::ShaderGenEmitPosition(bool keepClipPosition) {
    uint32_t dest = keepClipPosition ? VsTemp(ShaderGenAllocTemp()) : VS_OPOS;
    if (m_skinned) {
        uint32_t posWorld = GetPosWorld();
        Emit(VSOP_M4X4, VsDst(dest), {VsSrc(posWorld), VsSrc(ShaderGenAllocConst(GR_VIEWPROJ, 4))});
    } else {
        Emit(VSOP_M4X4, VsDst(dest),
             {VsSrc(VsInput(0)), VsSrc(ShaderGenAllocConst(GR_WORLDVIEWPROJ, 4))});
    }
    if (keepClipPosition) {
        Emit(VSOP_MOV, VsDst(VS_OPOS), {VsSrc(dest)});
        m_temp.oPos = dest;
    }
}

void ShaderGen::ShaderGenResolveLiterals() {
    while (m_literals.size() % 4)
        m_literals.push_back(0.0f);
    uint32_t registers = (uint32_t)m_literals.size() / 4;
    uint32_t base = m_constRegIndex;
    m_constRegIndex += registers;
    ASSERT(m_constRegIndex <= CONST_FLOAT_OFFSET);
    if (m_constRegIndex > SHADER_MAX_VS_CONST)
        m_overflow = true;
    static const uint32_t replicate[4] = {VS_SWZ_XXXX, VS_SWZ_YYYY, VS_SWZ_ZZZZ, VS_SWZ_WWWW};
    std::vector<uint32_t>& tokens = *m_tokens;
    for (size_t i = 1; i < tokens.size(); ++i) {
        uint32_t token = tokens[i];
        if (!(token & VS_PARAM) || (token & VS_TYPE_MASK) != VS_TYPE_CONST ||
            (token & VS_REGNUM_MASK) < CONST_FLOAT_OFFSET)
            continue;
        uint32_t k = (token & VS_REGNUM_MASK) - CONST_FLOAT_OFFSET;
        ASSERT(k < m_literals.size());
        tokens[i] =
            VS_PARAM | VS_TYPE_CONST | (base + k / 4) | replicate[k % 4] << VS_SWIZZLE_SHIFT;
    }
    std::vector<uint32_t> defs;
    defs.reserve(6 * registers);
    for (uint32_t i = 0; i < registers; ++i) {
        defs.push_back(VSOP_DEF);
        defs.push_back(VsDst(VS_TYPE_CONST | (base + i)));
        for (uint32_t c = 0; c < 4; ++c) {
            uint32_t bits;
            memcpy(&bits, &m_literals[4 * i + c], 4);
            defs.push_back(bits);
        }
    }
    tokens.insert(tokens.begin() + 1, defs.begin(), defs.end());
}

void ShaderGen::ShaderGenEmitMain(uint32_t texGenCount, const uint32_t* texGen) {
    m_tokens->clear();
    m_tokens->reserve(m_tokens->size() + 512);
    m_tokens->push_back(VS_VERSION_1_1);
    ShaderGenEmitDeclarations();
    if (m_skinned)
        ShaderGenEmitSkinIndex();
    if (m_vertexFormat & D3DFVF_TANGENT_FRAME) {
        ShaderGenEmitTangentFrame();
    } else {
        m_temp.tangent = VsInput(3);
        m_temp.bitangent = VsInput(4);
        m_temp.normalObject = VsInput(2);
    }
    bool keepClipPosition = false;
    for (uint32_t i = 0; i < texGenCount; ++i)
        keepClipPosition |= (texGen[i] & 0xF) == 13;
    ShaderGenEmitPosition(keepClipPosition);
    ShaderGenEmitLighting();
    if (texGenCount)
        ShaderGenEmitTexGen(texGenCount, texGen);
    ShaderGenEmitHaze();
    m_tokens->push_back(VS_END);
    ShaderGenResolveLiterals();
}

void Dx9VertexShaderGenerate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants,
                             uint32_t lightingWord, uint32_t vertexFormat, uint32_t texGenCount,
                             const uint32_t* texGen, uint32_t boneCount) {
    ASSERT(texGenCount <= 7);
    ShaderGen gen(tokens, constants, lightingWord, vertexFormat, boneCount);
    size_t constantsBefore = constants->size();
    gen.ShaderGenEmitMain(texGenCount, texGen);
    if (gen.m_overflow) {
        tokens->clear();
        constants->resize(constantsBefore);
    }
}
