// tools/amat/AmatShader.h: writes the back end's precompiled shader chunk ("DX9S"): shader
// records with their named constants, sampler blocks and techniques of passes, offsets
// self-relative, little-endian. It writes any description as given (tests write broken ones on
// purpose); AmatRenderStates builds the render-state lists the back end accepts. Any thread; no
// state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t AMAT_NO_SHADER = 0xFFFFFFFF;   // a pass's vertex shader: the generated one

struct AmatConstant {
    std::string name;
    uint32_t registers;   // first | count << 16
};

struct AmatShader {
    std::vector<uint32_t> tokens;
    std::vector<AmatConstant> constants;
};

struct AmatSampler {
    uint32_t layer = 0;
    std::vector<uint32_t> list;   // mask, then values; empty: no list
};

struct AmatPass {
    std::vector<uint32_t> renderStates;   // two masks, then values; empty: no list
    std::vector<uint32_t> samplers;       // sampler block indices
    uint32_t pixelShader = 0;
    uint32_t vertexShader = AMAT_NO_SHADER;
    std::vector<uint32_t> sources;      // texture-coordinate source word per stage
    std::vector<uint32_t> transforms;   // texture-transform word per stage
    uint32_t stateWord = 0;             // bit 0: the vertex colour is read
    uint32_t flags = 0;
    uint32_t tag = 0x53534150;   // "PASS"
};

struct AmatTechnique {
    std::string name = "high";
    uint16_t minPixel = 0x0101, minVertex = 0x0101;
    std::vector<AmatPass> passes;
};

struct AmatShaderChunk {
    std::vector<AmatSampler> samplers;
    std::vector<AmatShader> shaders;
    std::vector<AmatTechnique> techniques;
};

// One shader record of the shader cache's format: header, tokens, register words, name offsets,
// names.
std::vector<uint8_t> AmatWriteShaderRecord(const AmatShader& shader);
// The whole chunk, tag and size included.
std::vector<uint8_t> AmatWriteShaderChunk(const AmatShaderChunk& chunk);
// The chunk's data without its tag and size, as AmatBlock::shaderData takes it.
std::vector<uint8_t> AmatShaderChunkData(const AmatShaderChunk& chunk);

// A render-state list of (state, value) pairs: false for a state the back end does not manage
// (it keeps eleven) or a state named twice; pairs at their default are left out, as the back end
// expects of a list.
[[nodiscard]] bool AmatRenderStates(const std::vector<std::pair<uint32_t, uint32_t>>& states,
                                    std::vector<uint32_t>* list);
