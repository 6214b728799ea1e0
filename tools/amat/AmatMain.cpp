// amat OUTDIR: writes the built-in material data of models, the terrain, the water, the sky and
// the post-processing passes
// into OUTDIR: each block and the glow program as a file of its own (model-a.amat ...
// model-e.amat, terrain-*.amat, water.amat, sky-dome-1.amat ...
// sky-inner-2.amat, postproc-*.amat, impostor.amat, skill-icon*.amat, model-glow.pso), and
// AmatBuiltin.cpp, which holds them all for the program (engine/gr/builtin/AmatBuiltin.h). Exits 1
// with a message when a shader does not assemble or a file cannot be written.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/amat/AmatAsm.h"
#include "tools/amat/AmatGround.h"
#include "tools/amat/AmatImpostor.h"
#include "tools/amat/AmatPostProc.h"
#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatSkillIcon.h"
#include "tools/amat/AmatSky.h"
#include "tools/amat/AmatTerrain.h"
#include "tools/amat/AmatWriter.h"
#include "tools/LeWriter.h"

namespace {

struct CBuiltinMaterial {
    const char* file;
    uint32_t textures;
    bool doubled;   // the base texture times twice the vertex colour
    bool blended;   // alpha from the base and grModelColor, blended over the frame
};

// The pixel shader of a material, or of the glow program (base and glow textures swapped):
// colour = base v0 (x2 when doubled) + glow saturate(2 (base.a - 0.5)), co-issued with the
// glow strength into r1.a; alpha 1, or saturate(2 base.a) c0.a when blended; a third texture
// then doubles into the colour.
std::string PixelShader(const char* base, const char* glow, bool doubled, bool blended,
                        bool third) {
    std::string text = "ps_1_1\n";
    if (!blended)
        text += "def c0, 1.0, 1.0, 1.0, 1.0\n";
    text += "tex t0\ntex t1\n";
    if (third)
        text += "tex t2\n";
    text += std::string(doubled ? "mul_x2" : "mul") + " r0.rgb, " + base + ", v0\n";
    text += std::string("+mov_sat r1.a, ") + base + "_bx2\n";
    text += std::string("mad r0.rgb, ") + glow + ", r1.a, r0\n";
    if (blended)
        text += std::string("+mov_x2_sat r0.a, ") + base + "\nmul r0.a, r0, c0\n";
    else
        text += "+mov r0.a, c0\n";
    if (third)
        text += "mul_x2 r0.rgb, r0, t2\n";
    return text;
}

const char* const s_glowConstants[] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",  "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2", "grViewProjT3", "grOne",        "grHalf"};

bool Material(const CBuiltinMaterial& m, std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(1);
    if (!AmatAssembleOrSay(PixelShader("t0", "t1", m.doubled, m.blended, m.textures == 3), m.file,
                           &chunk.shaders[0].tokens))
        return false;
    AmatPass pass;
    for (uint32_t layer = 0; layer < m.textures; ++layer) {
        chunk.samplers.push_back({layer, {}});
        pass.samplers.push_back(layer);
        pass.sources.push_back(0);   // every layer on the first coordinate set
        pass.transforms.push_back(0xFFFFFFFF);
    }
    pass.stateWord = 1;   // the shader reads the vertex colour
    if (m.blended) {
        chunk.shaders[0].constants = {{"grModelColor", 0 | 1u << 16}};
        // Source alpha over the frame.
        if (!AmatRenderStates({{19, 5}, {20, 6}, {27, 1}}, &pass.renderStates))
            return false;
    }
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    uint32_t mask = (1u << m.textures) - 1;
    // Sort code 1 is the opaque group, 8 the blended one; header flags: 0x2 lit, 0x80 blended.
    block.header = {
        1, uint8_t(m.textures),     0, uint8_t(m.blended ? 8 : 1), uint16_t(m.blended ? 0x82 : 0x2),
        0, {mask, mask, mask, mask}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

// The water's material where the device runs programs but not the renderer's own: one pass over
// the crossed waves (t0, texture transform 0, from the pattern slot), the reflection (t1, its
// screen projection, moved by t0 through the second matrix of transform 1), the fresnel ramp
// (t2, at the eye vector's slope times waterFresnel.x) and the pattern (t3, transform 2, moved by
// t0 too). The reflection, tinted by the absorption colour, fades in by the fresnel term times
// the absorption alpha; the pattern lies over it by its alpha; what is left of the frame shows
// through by the remaining transparency; haze (the vertex alpha) fades it all to the haze colour.
const char* const s_waterVertexShader = R"(vs_1_1
dcl_position v0
def c7, 0.0, 0.5, 1.0, 0.0
m4x4 oPos, v0, c0
dp4 r0.x, v0, c4
dp4 r0.y, v0, c5
dp4 r0.z, v0, c6
mov r0.w, c7.z
dp4 oT0.x, r0, c8
dp4 oT0.y, r0, c9
dp4 oT1.x, r0, c10
dp4 oT1.y, r0, c11
dp4 oT1.w, r0, c12
dp4 oT3.x, r0, c13
dp4 oT3.y, r0, c14
dp4 r1.x, v0, c15
dp4 r1.y, v0, c16
dp4 r1.z, v0, c17
sub r2.xyz, r1, c18
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.z, r2.z, r2.w
mul oT2.xy, r2.z, c19.x
mov r3.w, c7.z
mad r3.x, -r0.z, c20.z, c20.w
mad r3.y, -r1.z, c21.z, c21.w
mad r3.z, -r0.z, c21.y, r3.w
min r3.x, r3.x, r3.y
max r3.x, r3.x, r3.z
mov oD0.xyz, c7.z
mov oD0.w, r3.x
mov oFog, c7.z
)";

const char* const s_waterPixelShader = R"(ps_1_1
def c3, 1.0, 1.0, 1.0, 1.0
tex t0
texbem t1, t0
tex t2
texbem t3, t0
mul r0, t3, c0
mul r1.rgb, t1, c1
+mul r1.a, t2.a, c1.a
mul r1.rgb, r1, r1.a
+mul r1.a, 1-r0.a, 1-r1.a
lrp r1.rgb, r0.a, r0, r1
lrp r0.rgb, v0.a, r1, c2
+mad r0.a, -r1.a, v0.a, c3.a
)";

bool WaterMaterial(std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(2);
    if (!AmatAssembleOrSay(s_waterPixelShader, "water.amat", &chunk.shaders[0].tokens) ||
        !AmatAssembleOrSay(s_waterVertexShader, "water.amat", &chunk.shaders[1].tokens))
        return false;
    chunk.shaders[0].constants = {{"waterPattern", 0 | 1u << 16},
                                  {"waterAbsorption", 1 | 1u << 16},
                                  {"grHazeColor", 2 | 1u << 16}};
    chunk.shaders[1].constants = {
        {"grWorldViewProj", 0 | 4u << 16},   {"grWorldView", 4 | 3u << 16},
        {"grTexTrans0", 8 | 2u << 16},       {"grTexTrans1", 10 | 3u << 16},
        {"grTexTrans3", 13 | 2u << 16},      {"grWorld", 15 | 3u << 16},
        {"grCameraPosition", 18 | 1u << 16}, {"waterFresnel", 19 | 1u << 16},
        {"grHazeParams", 20 | 1u << 16},     {"grHazeHeight", 21 | 1u << 16}};
    AmatPass pass;
    for (uint32_t layer = 0; layer < 4; ++layer) {
        chunk.samplers.push_back({layer, {}});
        pass.samplers.push_back(layer);
    }
    pass.vertexShader = 1;
    // The reflection's coordinates are projected; the reflection and the pattern are moved by
    // the waves through their transforms' second matrices.
    pass.sources = {0, 0x100, 0, 0};
    pass.transforms = {0, 1 | 0x100, 0xFFFFFFFF, 2 | 0x100};
    pass.stateWord = 1;
    // The colour is already weighed: it adds to what the remaining transparency lets through.
    if (!AmatRenderStates({{19, 2}, {20, 6}, {27, 1}}, &pass.renderStates))
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    // Sort code 5, the water's; header flags: 0x80 blended.
    block.header = {0, 4, 3, 5, 0x80, 0, {0xF, 0xF, 0xF, 0xF}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    bool ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file && fclose(file))
        ok = false;
    if (!ok)
        fprintf(stderr, "amat: cannot write %s\n", path.c_str());
    return ok;
}

void Array(std::string* source, const std::string& name, const std::vector<uint8_t>& bytes) {
    *source += "static const uint8_t " + name + "[" + std::to_string(bytes.size()) + "] = {";
    for (size_t i = 0; i < bytes.size(); ++i)
        *source += (i % 16 ? " " : "\n    ") + std::to_string(bytes[i]) + ",";
    *source += "\n};\n\n";
}

// Each block as a file of its own and as an array of the table `table` (of `count` entries) in
// the source.
bool Table(const std::string& dir, const char* prefix, const std::string& table,
           const std::string& count,
           const std::vector<std::pair<std::string, std::vector<uint8_t>>>& blocks,
           std::string* source) {
    std::string text = "const AmatBuiltinData " + table + "[" + count + "] = {\n";
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!WriteFile(dir + "/" + blocks[i].first, blocks[i].second))
            return false;
        const std::string name = prefix + std::to_string(i);
        Array(source, name, blocks[i].second);
        text += "    {" + name + ", " + std::to_string(blocks[i].second.size()) + "},\n";
    }
    *source += text + "};\n\n";
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: amat OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const CBuiltinMaterial materials[] = {
        {"model-a.amat", 2, false, false}, {"model-b.amat", 2, true, false},
        {"model-c.amat", 2, false, true},  {"model-d.amat", 2, true, true},
        {"model-e.amat", 3, true, true},
    };
    std::string source =
        "// Written by tools/amat (amat) at build time: the built-in material data of models.\n"
        "#include \"engine/gr/builtin/AmatBuiltin.h\"\n\n";
    std::string table = "const AmatBuiltinData g_amatModelMaterials[AMAT_MODEL_MATERIALS] = {\n";
    for (size_t i = 0; i < std::size(materials); ++i) {
        std::vector<uint8_t> bytes;
        if (!Material(materials[i], &bytes) || !WriteFile(dir + "/" + materials[i].file, bytes))
            return 1;
        std::string name = "s_material" + std::string(1, char('A' + i));
        Array(&source, name, bytes);
        table += "    {" + name + ", " + std::to_string(bytes.size()) + "},\n";
    }
    source += table + "};\n\n";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> terrain;
    if (!AmatTerrainMaterials(&terrain))
        return 1;
    if (!Table(dir, "s_terrain", "g_amatTerrainMaterials", "AMAT_TERRAIN_MATERIALS", terrain,
               &source))
        return 1;
    std::vector<uint8_t> water;
    if (!WaterMaterial(&water) || !WriteFile(dir + "/water.amat", water))
        return 1;
    Array(&source, "s_water", water);
    source += "const AmatBuiltinData g_amatWaterMaterial = {s_water, " +
              std::to_string(water.size()) + "};\n\n";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sky;
    if (!AmatSkyMaterials(&sky))
        return 1;
    if (!Table(dir, "s_sky", "g_amatSkyMaterials", "AMAT_SKY_MATERIALS", sky, &source))
        return 1;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> passes;
    if (!AmatPostProcMaterials(&passes))
        return 1;
    if (!Table(dir, "s_postproc", "g_amatPostProcMaterials", "AMAT_POSTPROC_MATERIALS", passes,
               &source))
        return 1;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> ground;
    if (!AmatGroundMaterials(&ground))
        return 1;
    if (!Table(dir, "s_ground", "g_amatGroundMaterials", "AMAT_GROUND_MATERIALS", ground, &source))
        return 1;
    std::vector<uint8_t> impostor;
    if (!AmatImpostorMaterial(&impostor) || !WriteFile(dir + "/impostor.amat", impostor))
        return 1;
    Array(&source, "s_impostor", impostor);
    source += "const AmatBuiltinData g_amatImpostorMaterial = {s_impostor, " +
              std::to_string(impostor.size()) + "};\n\n";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> skillIcon;
    if (!AmatSkillIconMaterials(&skillIcon))
        return 1;
    if (!Table(dir, "s_skillIcon", "g_amatSkillIconMaterials", "AMAT_SKILL_ICON_MATERIALS",
               skillIcon, &source))
        return 1;
    std::vector<uint32_t> tokens;
    if (!AmatAssembleOrSay(PixelShader("t1", "t0", false, true, false), "model-glow.pso", &tokens))
        return 1;
    std::vector<uint8_t> glow;
    for (uint32_t token : tokens)
        LeAppend32(&glow, token);
    if (!WriteFile(dir + "/model-glow.pso", glow))
        return 1;
    Array(&source, "s_glow", glow);
    source += "const AmatBuiltinData g_amatModelGlowProgram = {s_glow, " +
              std::to_string(glow.size()) + "};\n\n";
    source += "const char* const g_amatModelGlowConstants[AMAT_MODEL_GLOW_CONSTANTS] = {\n";
    for (const char* name : s_glowConstants)
        source += "    \"" + std::string(name) + "\",\n";
    source += "};\n";
    return WriteFile(dir + "/AmatBuiltin.cpp", std::vector<uint8_t>(source.begin(), source.end()))
               ? 0
               : 1;
}
