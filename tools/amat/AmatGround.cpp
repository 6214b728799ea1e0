// The ground cover's materials: the items of a cluster, merged into one mesh in world space, sway
// in the wind and take their colour from the atlas (t0), darkened like the ground around them by
// the terrain chunk's light map (t1).
#include "tools/amat/AmatGround.h"

#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatSky.h"
#include "tools/amat/AmatWriter.h"

namespace {

// c0 grWorldViewProj, c4 grWorldView, c7 grTexTrans1 (the light map is stage 1: the first two
// rows of its whole matrix, for view-space (x, y, z, 1)), c9 znAfs (amplitude, spread, 0, phase),
// c10 znConst1 (2 pi, -pi, 1, -0.5), c11 znConst2 (the cosine's series from x^10 to x^4). A vertex
// sways by the squared length of its normal: the ground cover's meshes carry unit normals at their
// tips and zero normals at their roots. The sway is cos(phase - pi) = -cos(phase), down the
// diagonal (x, -y / 2). The light map is addressed from the unswayed view-space position, as the
// fixed pipeline's generated coordinates would be. An instruction reads one constant register at
// most.
const char* const s_groundVertex =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_texcoord v2\n"
    "dp3 r0.w, v1, v1\n"
    "mov r1.x, c9.w\n"
    "add r1.x, r1.x, c10.y\n"
    "mul r1.y, r1.x, r1.x\n"
    "mad r2.x, r1.y, c11.x, c11.y\n"
    "mad r2.x, r2.x, r1.y, c11.z\n"
    "mad r2.x, r2.x, r1.y, c11.w\n"
    "mad r2.x, r2.x, r1.y, c10.w\n"
    "mad r2.x, r2.x, r1.y, c10.z\n"
    "mul r2.y, r0.w, c9.x\n"
    "mul r2.x, r2.x, r2.y\n"
    "mov r3, v0\n"
    "add r3.x, v0.x, r2.x\n"
    "mad r3.y, r2.x, c10.w, v0.y\n"
    "m4x4 oPos, r3, c0\n"
    "mov oT0.xy, v2\n"
    "dp4 r4.x, v0, c4\n"
    "dp4 r4.y, v0, c5\n"
    "dp4 r4.z, v0, c6\n"
    "mov r4.w, c10.z\n"
    "dp4 oT1.x, r4, c7\n"
    "dp4 oT1.y, r4, c8\n"
    "mov oD0, c10.z\n"
    "mov oFog, c10.z\n";

// c0 lightDiffusePlusAmbient, c1 lightAmbient, c2 grModelColor: the atlas from the sun-lit colour
// towards the ambient by the light map's darkness (lit), or in the sun-lit colour (plain); alpha
// the atlas's times the cluster's fade.
const char* const s_pixelLit =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "lrp r1.rgb, t1.a, c1, c0\n"
    "mul r0.rgb, t0, r1\n"
    "+mul r0.a, t0.a, c2.a\n";
const char* const s_pixelPlain =
    "ps_1_1\n"
    "tex t0\n"
    "mul r0.rgb, t0, c0\n"
    "+mul r0.a, t0.a, c2.a\n";

struct CGroundMaterial {
    const char* file;
    bool lit;
    bool cutOut;   // the second variant: alpha-tested and opaque instead of blended
};

bool GroundMaterial(const CGroundMaterial& m, std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(2);
    if (!AmatAssembleOrSay(m.lit ? s_pixelLit : s_pixelPlain, m.file, &chunk.shaders[0].tokens) ||
        !AmatAssembleOrSay(s_groundVertex, m.file, &chunk.shaders[1].tokens))
        return false;
    chunk.shaders[0].constants = {{"lightDiffusePlusAmbient", 0 | 1u << 16},
                                  {"lightAmbient", 1 | 1u << 16},
                                  {"grModelColor", 2 | 1u << 16}};
    chunk.shaders[1].constants = {{"grWorldViewProj", 0 | 4u << 16}, {"grWorldView", 4 | 3u << 16},
                                  {"grTexTrans1", 7 | 2u << 16},     {"znAfs", 9 | 1u << 16},
                                  {"znConst1", 10 | 1u << 16},       {"znConst2", 11 | 1u << 16},
                                  {"znConst3", 12 | 1u << 16}};
    AmatPass pass;
    for (uint32_t layer = 0; layer < 2; ++layer) {
        chunk.samplers.push_back({layer, {}});
        pass.samplers.push_back(layer);
    }
    // The atlas on the mesh's own coordinates; the light map (stage 1) from the view-space
    // position through the model's texture transform 0, whole (bit 16: x, y and z).
    pass.sources = {0, 0x10000};
    pass.transforms = {0xFFFFFFFF, 0};
    pass.vertexShader = 1;
    pass.flags = 0x800;   // the device uploads the texture transforms
    // Both faces; blended over the frame by the atlas's alpha, or cut out at half of it.
    const bool ok =
        m.cutOut ? AmatRenderStates({{15, 1}, {22, 1}, {24, 128}, {25, 7}}, &pass.renderStates)
                 : AmatRenderStates({{19, 5}, {20, 6}, {22, 1}, {27, 1}}, &pass.renderStates);
    if (!ok)
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    // Sort code 8 and header flag 0x80 for the blended variant, 1 for the cut-out one.
    block.header = {1, 2,           1, uint8_t(m.cutOut ? 1 : 8), uint16_t(m.cutOut ? 0 : 0x80),
                    0, {3, 3, 3, 3}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

}   // namespace

bool AmatGroundMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
    static const CGroundMaterial materials[] = {{"ground-plain.amat", false, false},
                                                {"ground-plain-2.amat", false, true},
                                                {"ground-lit.amat", true, false},
                                                {"ground-lit-2.amat", true, true}};
    for (const CGroundMaterial& m : materials) {
        std::vector<uint8_t> bytes;
        if (!GroundMaterial(m, &bytes))
            return false;
        out->emplace_back(m.file, bytes);
    }
    return true;
}
