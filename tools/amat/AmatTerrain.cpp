// The terrain's materials. The plain ones: the tile layers blend by their alpha over the opaque
// base (or the chunk's composed colour texture stands for them), and the light map's alpha, the
// darkness, takes the ground from the sun-lit colour c0 ("lightDiffusePlusAmbient") towards the
// ambient c1 ("lightAmbient"): lerp(c0 base, c1 base, light.a). The shining ones draw the plain
// pass and then add the reflection of a cube map, strongest on the low ground and fading out
// around the shine height.
#include "tools/amat/AmatTerrain.h"

#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatSky.h"
#include "tools/amat/AmatWriter.h"

namespace {

std::string TerrainPixelShader(uint32_t colourLayers) {
    static const char* const textures[] = {"tex t0\n", "tex t1\n", "tex t2\n", "tex t3\n"};
    std::string text = "ps_1_1\ndef c2, 1.0, 1.0, 1.0, 1.0\n";
    for (uint32_t t = 0; t <= colourLayers; ++t)
        text.append(textures[t]);
    if (colourLayers == 3)
        text.append(
            "lrp r0.rgb, t1.a, t1, t0\nlrp r0.rgb, t2.a, t2, r0\n"
            "lrp r1.rgb, t3.a, c1, c0\n");
    else
        text.append("mov r0.rgb, t0\nlrp r1.rgb, t1.a, c1, c0\n");
    text.append("mul r0.rgb, r0, r1\n+mov r0.a, c2\n");
    return text;
}

// The shine pass's vertex programs share their registers: c0-c3 grWorldViewProj, c4-c6 grWorld,
// c7 trnShinyHeight (-1 / (2 H), H the shine height), c8 trnShinyStep (-0.472, 17.857141, -2, 3),
// c9 (0, 0, 1, 0) the clamp's ends, c10 trnShinyStrength, c11 grCameraPosition, c12
// trnShinyScale, c13 trnConst0 (1, 0, 0, 0), c14 trnNScale, c15-c17 grWorldView, c18
// grHazeParams, c19 grHazeHeight. z points down, so -w.z / (2 H) climbs through 0.472 .. 0.528
// as the ground rises through the shine height: t runs from 0 to 1 there and the shine
// 1 - t^2 (3 - 2 t) fades out above it. The pass is added to the hazed plain pass, so the haze
// (by depth and by height, as the water computes it) takes the shine away rather than tinting
// it. The eye vector ends in r2. An instruction reads one constant register at most.
const char* const SHINE_HEAD =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "def c9, 0.0, 0.0, 1.0, 0.0\n"
    "m4x4 oPos, v0, c0\n"
    "dp4 r0.x, v0, c4\n"
    "dp4 r0.y, v0, c5\n"
    "dp4 r0.z, v0, c6\n"
    "mul r1.x, r0.z, c7.x\n"
    "add r1.x, r1.x, c8.x\n"
    "mul r1.x, r1.x, c8.y\n"
    "max r1.x, r1.x, c9.x\n"
    "min r1.x, r1.x, c9.z\n"
    "mul r1.y, r1.x, c8.z\n"
    "add r1.y, r1.y, c8.w\n"
    "mul r1.z, r1.x, r1.x\n"
    "mul r1.y, r1.y, r1.z\n"
    "sub r1.y, c13.x, r1.y\n"
    "dp4 r6.z, v0, c17\n"
    "mad r3.x, -r6.z, c18.z, c18.w\n"
    "mad r3.y, -r0.z, c19.z, c19.w\n"
    "mov r3.w, c13.x\n"
    "mad r3.z, -r6.z, c19.y, r3.w\n"
    "min r3.x, r3.x, r3.y\n"
    "max r3.x, r3.x, r3.z\n"
    "mul r1.y, r1.y, r3.x\n"
    "mul oD0, r1.y, c10\n"
    "sub r2.xyz, c11, r0\n"
    "dp3 r2.w, r2, r2\n"
    "rsq r2.w, r2.w\n"
    "mul r2.xyz, r2, r2.w\n"
    "mov oFog, c9.z\n";

// With the shine texture as a normal map: set 0 tiles it over the world's x and y; sets 1-3 are
// the rows that turn its signed vector into the ground's frame, from the normal n (normalised:
// the terrain's vertex normals are not) and a = normalise(-n.z, n.y, 0) with b built from both,
// the normal rows scaled by trnNScale; their w carry the eye vector.
const std::string s_shineMappedVertex = std::string(SHINE_HEAD) +
                                        "mul oT0.xy, r0, c12\n"
                                        "dp3 r4.w, v1, v1\n"
                                        "rsq r4.w, r4.w\n"
                                        "mul r4.xyz, v1, r4.w\n"
                                        "mov r3.x, -r4.z\n"
                                        "mov r3.y, r4.y\n"
                                        "mov r3.z, c9.x\n"
                                        "dp3 r3.w, r3, r3\n"
                                        "rsq r3.w, r3.w\n"
                                        "mul r3.xyz, r3, r3.w\n"
                                        "mul r5.x, r4.y, r3.y\n"
                                        "mad r5.x, -r3.x, r4.z, r5.x\n"
                                        "mul r5.y, r4.z, r3.z\n"
                                        "mad r5.y, -r3.y, r4.x, r5.y\n"
                                        "mul r5.z, r4.x, r3.x\n"
                                        "mad r5.z, -r3.z, r4.y, r5.z\n"
                                        "mul oT1.xy, r5, c14.x\n"
                                        "mov oT1.z, r5.z\n"
                                        "mov oT1.w, r2.x\n"
                                        "mul oT2.x, r3.z, c14.x\n"
                                        "mul oT2.y, r3.x, c14.x\n"
                                        "mov oT2.z, r3.y\n"
                                        "mov oT2.w, r2.y\n"
                                        "mul oT3.xy, r4, c14.x\n"
                                        "mov oT3.z, r4.z\n"
                                        "mov oT3.w, r2.z\n";

// Without it: the eye vector mirrored about the world normal m, -eye + 2 (eye . m) m.
const std::string s_shineCheapVertex = std::string(SHINE_HEAD) +
                                       "dp3 r4.x, v1, c4\n"
                                       "dp3 r4.y, v1, c5\n"
                                       "dp3 r4.z, v1, c6\n"
                                       "dp3 r4.w, r4, r4\n"
                                       "rsq r4.w, r4.w\n"
                                       "mul r4.xyz, r4, r4.w\n"
                                       "dp3 r5.x, r2, r4\n"
                                       "add r5.x, r5.x, r5.x\n"
                                       "mad oT0.xyz, r4, r5.x, -r2\n";

// The cube map at the reflection, times the shine.
const char* const s_shineMappedPixel =
    "ps_1_1\n"
    "tex t0\n"
    "texm3x3pad t1, t0_bx2\n"
    "texm3x3pad t2, t0_bx2\n"
    "texm3x3vspec t3, t0_bx2\n"
    "mul r0, t3, v0\n";
const char* const s_shineCheapPixel =
    "ps_1_1\n"
    "tex t0\n"
    "mul r0, t0, v0\n";

struct CTerrainMaterial {
    const char* file;
    uint32_t colourLayers;   // 3 atlas layers on coordinate sets 0-2, or 1 composed texture
    uint32_t shine;          // 0 none, 1 through the shine texture (a normal map), 2 without
};

bool TerrainMaterial(const CTerrainMaterial& m, std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(m.shine ? 3 : 1);
    if (!AmatAssembleOrSay(TerrainPixelShader(m.colourLayers), m.file, &chunk.shaders[0].tokens))
        return false;
    chunk.shaders[0].constants = {{"lightDiffusePlusAmbient", 0 | 1u << 16},
                                  {"lightAmbient", 1 | 1u << 16}};
    const uint32_t plainTextures = m.colourLayers + 1;
    AmatPass plain;
    for (uint32_t layer = 0; layer < plainTextures; ++layer) {
        chunk.samplers.push_back({layer, {}});
        plain.samplers.push_back(layer);
        // Detailed chunks: atlas layers on sets 0-2, the light map on set 3; composed chunks
        // read both textures on set 0.
        plain.sources.push_back(m.colourLayers == 3 ? layer : 0);
        plain.transforms.push_back(0xFFFFFFFF);
    }
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {plain};
    uint32_t textures = plainTextures, cubes = 0;
    if (m.shine) {
        const bool mapped = m.shine == 1;
        if (!AmatAssembleOrSay(mapped ? s_shineMappedPixel : s_shineCheapPixel, m.file,
                               &chunk.shaders[1].tokens) ||
            !AmatAssembleOrSay(mapped ? s_shineMappedVertex : s_shineCheapVertex, m.file,
                               &chunk.shaders[2].tokens))
            return false;
        chunk.shaders[2].constants = {
            {"grWorldViewProj", 0 | 4u << 16},   {"grWorld", 4 | 3u << 16},
            {"trnShinyHeight", 7 | 1u << 16},    {"trnShinyStep", 8 | 1u << 16},
            {"trnShinyStrength", 10 | 1u << 16}, {"grCameraPosition", 11 | 1u << 16},
            {"trnShinyScale", 12 | 1u << 16},    {"trnConst0", 13 | 1u << 16},
            {"trnNScale", 14 | 1u << 16},        {"grWorldView", 15 | 3u << 16},
            {"grHazeParams", 18 | 1u << 16},     {"grHazeHeight", 19 | 1u << 16}};
        AmatPass shine;
        shine.pixelShader = 1;
        shine.vertexShader = 2;
        // Mapped: the shine texture on stages 0-2 (only the first is sampled; the others carry
        // the rows) and the cube map on stage 3. Without the map: the cube map alone.
        const uint32_t stages = mapped ? 4 : 1;
        if (mapped)
            chunk.samplers.push_back({textures++, {}});
        chunk.samplers.push_back({textures, {}});
        cubes = 1u << textures++;
        for (uint32_t stage = 0; stage < stages; ++stage) {
            shine.samplers.push_back(uint32_t(chunk.samplers.size()) -
                                     (stage + 1 < stages ? 2 : 1));
            shine.sources.push_back(stage);
            shine.transforms.push_back(0xFFFFFFFF);
        }
        shine.stateWord = 1;   // the shine rides in the vertex colour
        // Added to the plain pass: ONE, ONE.
        if (!AmatRenderStates({{19, 2}, {20, 2}, {27, 1}}, &shine.renderStates))
            return false;
        chunk.techniques[0].passes.push_back(shine);
    }
    AmatBlock block;
    const uint32_t mask = (1u << textures) - 1;
    block.header = {1, uint8_t(textures), 0, 1, 0, uint16_t(cubes), {mask, mask, mask, mask}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

}   // namespace

bool AmatTerrainMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
    static const CTerrainMaterial materials[] = {
        {"terrain-detailed.amat", 3, 0},       {"terrain-lores.amat", 1, 0},
        {"terrain-detailed-shine.amat", 3, 1}, {"terrain-detailed-shine-cheap.amat", 3, 2},
        {"terrain-lores-shine.amat", 1, 1},    {"terrain-lores-shine-cheap.amat", 1, 2}};
    for (const CTerrainMaterial& m : materials) {
        std::vector<uint8_t> bytes;
        if (!TerrainMaterial(m, &bytes))
            return false;
        out->emplace_back(m.file, bytes);
    }
    return true;
}
