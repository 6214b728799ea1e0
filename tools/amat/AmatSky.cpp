// The sky's material data: the dome with one or two layers of colour ramp and clouds, and the
// inner dome with one or two overlays, each a vs_1_1 program that puts the dome just before the
// far plane and a ps_1_1 program that combines its textures.
#include "tools/amat/AmatSky.h"

#include <cstdio>

#include "tools/amat/AmatAsm.h"
#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatWriter.h"

namespace {

// Rows x, y and w of the position; z a hair before w, so that the dome never meets the far plane
// and stays behind everything else.
const char* const POSITION =
    "dcl_position v0\n"
    "dcl_color v1\n"
    "dcl_texcoord v2\n"
    "dp4 oPos.x, v0, c0\n"
    "dp4 oPos.y, v0, c1\n"
    "dp4 r0.w, v0, c3\n"
    "mov oPos.w, r0.w\n"
    "mul oPos.z, r0.w, c7.x\n";

// c4 the scroll, c5 skyHazeScale: the vertex grey is the haze ramp.
const std::string s_domeVertex = std::string("vs_1_1\n") + "def c7, 0.99999, 1.0, 0, 0\n" +
                                 POSITION +
                                 "mov oT0.xy, v2\n"
                                 "mov oT2.xy, v2\n"
                                 "add oT1.xy, v2, c4\n"
                                 "add oT3.xy, v2, c4\n"
                                 "mad oFog.x, v1.x, c5.x, c5.y\n";

// c6 the haze colour fills the diffuse colour, the haze ramp its alpha; no fog of its own.
const std::string s_innerVertex = std::string("vs_1_1\n") + "def c7, 0.99999, 1.0, 0, 0\n" +
                                  POSITION +
                                  "add oT0.xy, v2, c4\n"
                                  "add oT1.xy, v2, c4\n"
                                  "mov oD0.xyz, c6\n"
                                  "mad oD0.w, v1.x, c5.x, c5.y\n"
                                  "mov oFog.x, c7.y\n";

// t0 ramp, t1 clouds: the ramp premultiplied, the clouds over it by their alpha.
const char* const s_domeOne =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0.rgb, t0, t0.a\n"
    "+mov r0.a, t0.a\n"
    "lrp r0.rgb, t1.a, t1, r0\n";

// t0, t2 ramps, t1, t3 clouds, c0.a the first layer's weight: ramps premultiplied in colour and
// alpha, clouds in colour; both pairs cross-faded, then the clouds over the ramp.
const char* const s_domeTwo =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "tex t3\n"
    "mul r0, t0, t0.a\n"
    "mul r1, t2, t2.a\n"
    "lrp r0, c0.a, r0, r1\n"
    "mul t1.rgb, t1, t1.a\n"
    "mul t3.rgb, t3, t3.a\n"
    "lrp r1, c0.a, t1, t3\n"
    "mad r0.rgb, r0, 1-r1.a, r1\n";

// t0 the overlay, v0 the haze colour with the haze ramp in its alpha.
const char* const s_innerOne =
    "ps_1_1\n"
    "tex t0\n"
    "lrp r0.rgb, v0.a, t0, v0\n"
    "mul r0.rgb, r0, t0.a\n"
    "+mov r0.a, t0.a\n";

// t0, t1 overlays premultiplied and cross-faded by c0.a, then hazed.
const char* const s_innerTwo =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0.rgb, t0, t0.a\n"
    "+mov r0.a, t0.a\n"
    "mul r1.rgb, t1, t1.a\n"
    "+mov r1.a, t1.a\n"
    "lrp r0, c0.a, r0, r1\n"
    "mul r1.rgb, v0, r0.a\n"
    "lrp r0.rgb, v0.a, r0, r1\n";

struct CSkyMaterial {
    const char* file;
    const std::string* vertex;
    const char* pixel;
    uint32_t textures;
    bool inner;
};

bool SkyMaterial(const CSkyMaterial& m, std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(2);
    if (!AmatAssembleOrSay(m.pixel, m.file, &chunk.shaders[0].tokens) ||
        !AmatAssembleOrSay(*m.vertex, m.file, &chunk.shaders[1].tokens))
        return false;
    if (m.textures > 1 + (m.inner ? 0 : 2))
        chunk.shaders[0].constants = {{"skyBlendWeights0", 0 | 1u << 16}};
    chunk.shaders[1].constants = {{"grWorldViewProj", 0 | 4u << 16},
                                  {m.inner ? "skyCloudScroll2" : "skyCloudScroll1", 4 | 1u << 16},
                                  {"skyHazeScale", 5 | 1u << 16}};
    if (m.inner)
        chunk.shaders[1].constants.push_back({"grHazeColor", 6 | 1u << 16});
    AmatPass pass;
    for (uint32_t layer = 0; layer < m.textures; ++layer) {
        // Filtered; a ramp (the dome's even layers) does not wrap from zenith to horizon.
        const bool ramp = !m.inner && !(layer & 1);
        chunk.samplers.push_back({layer, ramp ? std::vector<uint32_t>{0xE4, 3, 2, 2, 2}
                                              : std::vector<uint32_t>{0xE0, 2, 2, 2}});
        pass.samplers.push_back(layer);
        pass.sources.push_back(layer);
        pass.transforms.push_back(0xFFFFFFFF);
    }
    pass.vertexShader = 1;
    pass.stateWord = 1;   // the program reads the vertex colour
    // The inner dome lies premultiplied over the dome.
    if (m.inner && !AmatRenderStates({{19, 2}, {20, 6}, {27, 1}}, &pass.renderStates))
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    const uint32_t mask = (1u << m.textures) - 1;
    // Sort codes 2 and 4: the sort orders 3 of the dome and 7 of the inner dome; header flag
    // 0x80 blended.
    block.header = {
        1, uint8_t(m.textures),     0, uint8_t(m.inner ? 4 : 2), uint16_t(m.inner ? 0x80 : 0),
        0, {mask, mask, mask, mask}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

}   // namespace

bool AmatAssembleOrSay(const std::string& source, const char* what, std::vector<uint32_t>* tokens) {
    std::string error;
    if (AmatAssemble(source, tokens, &error))
        return true;
    fprintf(stderr, "amat: %s: %s\n", what, error.c_str());
    return false;
}

bool AmatSkyMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
    const CSkyMaterial materials[] = {
        {"sky-dome-1.amat", &s_domeVertex, s_domeOne, 2, false},
        {"sky-dome-2.amat", &s_domeVertex, s_domeTwo, 4, false},
        {"sky-inner-1.amat", &s_innerVertex, s_innerOne, 1, true},
        {"sky-inner-2.amat", &s_innerVertex, s_innerTwo, 2, true},
    };
    for (const CSkyMaterial& m : materials) {
        std::vector<uint8_t> bytes;
        if (!SkyMaterial(m, &bytes))
            return false;
        out->push_back({m.file, std::move(bytes)});
    }
    return true;
}
