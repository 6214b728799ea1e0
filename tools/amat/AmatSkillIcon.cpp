// The skill icons' materials: the icon (t0, coordinate set 0) premultiplied by its alpha, the frame
// art (t1, set 1) laid over it by the art's alpha, the whole as opaque as the model colour. The
// greyed form takes the premultiplied icon three quarters of the way to its luminance first; its
// third texture, a solid grey, is what a device without programs shows.
#include "tools/amat/AmatSkillIcon.h"

#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatWriter.h"

namespace {

// c0 grModelColor.
const char* const s_plainPixel =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0.rgb, t0, t0.a\n"
    "+mov r0.a, c0\n"
    "lrp r0.rgb, t1.a, t1, r0\n";

const char* const s_greyPixel =
    "ps_1_1\n"
    "def c1, 0.2125, 0.7154, 0.0721, 0\n"
    "def c2, 0.25, 0.25, 0.25, 0.25\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0.rgb, t0, t0.a\n"
    "+mov r0.a, c0\n"
    "dp3 r1, r0, c1\n"
    "lrp r0.rgb, c2, r0, r1\n"
    "lrp r0.rgb, t1.a, t1, r0\n";

bool SkillIconMaterial(const char* file, const char* pixel, uint32_t textures,
                       std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(1);
    if (!AmatAssembleOrSay(pixel, file, &chunk.shaders[0].tokens))
        return false;
    chunk.shaders[0].constants = {{"grModelColor", 0 | 1u << 16}};
    AmatPass pass;
    for (uint32_t layer = 0; layer < textures; ++layer) {
        chunk.samplers.push_back({layer, {}});
        pass.samplers.push_back(layer);
        pass.sources.push_back(layer ? 1 : 0);   // the icon on set 0, the art (and grey) on set 1
        pass.transforms.push_back(0xFFFFFFFF);
    }
    // Source alpha over the frame.
    if (!AmatRenderStates({{19, 5}, {20, 6}, {27, 1}}, &pass.renderStates))
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].name = "medium";
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    const uint32_t mask = (1u << textures) - 1;
    // Two coordinate sets; sort code 8 and header flag 0x80: blended.
    block.header = {2, uint8_t(textures), 0, 8, 0x80, 0, {mask, mask, mask, mask}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

}   // namespace

bool AmatSkillIconMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
    out->resize(2);
    (*out)[0].first = "skill-icon.amat";
    (*out)[1].first = "skill-icon-grey.amat";
    return SkillIconMaterial("skill-icon.amat", s_plainPixel, 2, &(*out)[0].second) &&
           SkillIconMaterial("skill-icon-grey.amat", s_greyPixel, 3, &(*out)[1].second);
}
