// The impostor quads' material: one pass that shows a snapshot, premultiplied by its alpha, hazed
// like the ground it stands on (the height haze of the generated vertex shaders), its coordinates
// taken into the snapshot's rectangle by the quad's texture matrix 0.
#include "tools/amat/AmatImpostor.h"

#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatSky.h"
#include "tools/amat/AmatWriter.h"

namespace {

// c0 grWorldViewProj, c4 grWorld, c7 grWorldView, c10 grTexTrans0 (rows for (u, v, 1)), c12
// grHazeHeight, c13 grHazeParams. The haze factor f = max(min(P.w - depth P.z, H.w - height H.z),
// 1 - depth H.y) is 1 where there is no haze; the diffuse colour carries 1 - f to the pixels and
// the fixed fog stays off. An instruction reads one constant register at most.
const char* const s_impostorVertex =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_texcoord v1\n"
    "def c14, 1.0, 0.0, 0.0, 0.0\n"
    "m4x4 oPos, v0, c0\n"
    "mov r0.xy, v1\n"
    "mov r0.z, c14.x\n"
    "dp3 oT0.x, r0, c10\n"
    "dp3 oT0.y, r0, c11\n"
    "dp4 r1.z, v0, c9\n"
    "dp4 r2.z, v0, c6\n"
    "mad r3.x, -r1.z, c13.z, c13.w\n"
    "mad r3.y, -r2.z, c12.z, c12.w\n"
    "mov r3.w, c14.x\n"
    "mad r3.z, -r1.z, c12.y, r3.w\n"
    "min r3.x, r3.x, r3.y\n"
    "max r3.x, r3.x, r3.z\n"
    "sub oD0, c14.x, r3.x\n"
    "mov oFog, c14.x\n";

// c0 grHazeColor: the texel towards the haze colour by v0.a, then premultiplied.
const char* const s_pixel =
    "ps_1_1\n"
    "tex t0\n"
    "lrp r0.rgb, v0.a, c0, t0\n"
    "mul r0.rgb, r0, t0.a\n"
    "+mov r0.a, t0.a\n";

}   // namespace

bool AmatImpostorMaterial(std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(2);
    if (!AmatAssembleOrSay(s_pixel, "impostor.amat", &chunk.shaders[0].tokens) ||
        !AmatAssembleOrSay(s_impostorVertex, "impostor.amat", &chunk.shaders[1].tokens))
        return false;
    chunk.shaders[0].constants = {{"grHazeColor", 0 | 1u << 16}};
    chunk.shaders[1].constants = {
        {"grWorldViewProj", 0 | 4u << 16}, {"grWorld", 4 | 3u << 16},
        {"grWorldView", 7 | 3u << 16},     {"grTexTrans0", 10 | 2u << 16},
        {"grHazeHeight", 12 | 1u << 16},   {"grHazeParams", 13 | 1u << 16}};
    // Filtered: the quad reads its rectangle inset, so the neighbours on the sheet stay out.
    chunk.samplers.push_back({0, {0xE0, 2, 2, 2}});
    AmatPass pass;
    pass.samplers = {0};
    pass.sources = {0};
    pass.transforms = {0};
    pass.vertexShader = 1;
    pass.stateWord = 1;   // the haze comes in the vertex colour
    pass.flags = 0x800;   // the device uploads the texture transforms
    // Premultiplied over the frame.
    if (!AmatRenderStates({{19, 2}, {20, 6}, {27, 1}}, &pass.renderStates))
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].name = "medium";
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    // Sort code 8, the blended models'; header flag 0x80 blended.
    block.header = {1, 1, 1, 8, 0x80, 0, {1, 1, 1, 1}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}
