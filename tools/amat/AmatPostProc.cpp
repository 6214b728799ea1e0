// The post-processing passes: each one technique "high" of one pass over the unit quad (or the
// distortion's grid), a vs_1_1 program that maps it to the screen (x' = 2x - 1, y' = 1 - 2y) and
// sets the texture coordinates, and a ps_1_1 program. vs_1_1 reads one constant register per
// instruction, so the named constants are copied into temporaries first.
#include "tools/amat/AmatPostProc.h"

#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatSky.h"
#include "tools/amat/AmatWriter.h"

namespace {

const std::string s_vertexHead =
    "vs_1_1\n"
    "dcl_position v0\n"
    "def c8, 2, -2, -1, 1\n"
    "def c9, 0, 1, 0.5, 0.125\n";

const std::string s_toScreen =
    "mad oPos.xy, r7.xy, c8.xy, c8.zw\n"
    "mov oPos.zw, c9.xxxy\n";

// c0 ScreenDimsInv: the source's texel centres.
const std::string s_copyVertex = s_vertexHead +
                                 "mov r7, v0\n"
                                 "mov r0, c0\n"
                                 "mad oT0.xy, r0.xy, c9.zz, v0.xy\n" +
                                 s_toScreen;

// c0 ScreenDimsInv of the source: taps at (+1, +1), (+3, +1), (+1, +3), (+3, +3) texels, each the
// bilinear mean of a 2 x 2 quarter of the output texel's 4 x 4 block.
const std::string s_downsampleVertex = s_vertexHead +
                                       "def c10, 1, 1, 3, 1\n"
                                       "def c11, 1, 3, 3, 3\n"
                                       "mov r7, v0\n"
                                       "mov r0, c0\n"
                                       "mad oT0.xy, r0.xy, c10.xy, v0.xy\n"
                                       "mad oT1.xy, r0.xy, c10.zw, v0.xy\n"
                                       "mad oT2.xy, r0.xy, c11.xy, v0.xy\n"
                                       "mad oT3.xy, r0.xy, c11.zw, v0.xy\n" +
                                       s_toScreen;

// c0 BlurParams (1/width, 1/height, 0, scale): four taps along one axis from the texel centre.
std::string BlurVertex(bool vertical) {
    const char* along = vertical ? "y" : "x";
    const char* across = vertical ? "x" : "y";
    std::string text = s_vertexHead +
                       "def c10, -2.24766, -0.444672, 1.33924, 3\n"
                       "mov r7, v0\n"
                       "mov r0, c0\n"
                       "mul r1, r0.w, c10\n"
                       "add r1, r1, c9.z\n"
                       "mad r2.xy, r0.xy, c9.zz, v0.xy\n";
    static const char* const taps = "xyzw";
    for (int i = 0; i < 4; ++i) {
        const std::string t = "oT" + std::to_string(i);
        text +=
            "mad " + t + "." + along + ", r1." + taps[i] + ", r0." + along + ", v0." + along + "\n";
        text += "mov " + t + "." + across + ", r2." + across + "\n";
    }
    return text + s_toScreen;
}

// c0 ScreenDimsInv: the scene at its texel centres (t0, and t2 for the tint's scratch), the
// quarter-size bloom offset by an eighth.
const std::string s_compositeTexcoords =
    "def c10, 0.5, 0.125, 0, 0\n"
    "mov r0, c1\n"
    "mad oT0.xy, r0.xy, c10.xx, v0.xy\n"
    "mad oT1.xy, r0.xy, c10.yy, v0.xy\n"
    "mad oT2.xy, r0.xy, c10.xx, v0.xy\n";

const std::string s_compositeVertex =
    s_vertexHead + "mov r7, v0\n" + s_compositeTexcoords + s_toScreen;

// c0 DistortAFT (A, F pi, T), c1 ScreenDimsInv. Three waves (radial and along both diagonals)
// move the grid's vertices, less so towards the screen's edges, which stay in place. Sines by a
// parabola refined once (within 0.001) after reducing the angle to [-pi, pi).
const std::string s_distortionVertex = s_vertexHead +
                                       "def c11, 1.41421356, 0.33333333, 10, 0.001\n"
                                       "def c12, 0.15915494, 6.28318531, 0.5, 0\n"
                                       "def c13, 1.27323954, -0.40528473, 0.225, 0\n"
                                       "mov r5, c0\n"
                                       "add r0.xy, v0.xy, -c9.zz\n"
                                       "mul r1.xy, r0.xy, r0.xy\n"
                                       "add r1.x, r1.x, r1.y\n"
                                       "rsq r1.y, r1.x\n"
                                       "mul r1.x, r1.x, r1.y\n"
                                       "mul r2.xy, r0.xy, r1.y\n"
                                       "mov r3.x, r1.x\n"
                                       "add r3.y, r0.x, r0.y\n"
                                       "add r3.z, r0.y, -r0.x\n"
                                       "mul r3.yz, r3.yz, c11.x\n"
                                       "mul r3.xyz, r3.xyz, r5.y\n"
                                       "add r3.xyz, r3.xyz, r5.z\n"
                                       "mad r3.xyz, r3.xyz, c12.x, c12.z\n"
                                       "frc r3.xyz, r3.xyz\n"
                                       "add r3.xyz, r3.xyz, -c12.z\n"
                                       "mul r3.xyz, r3.xyz, c12.y\n"
                                       "max r4.xyz, r3.xyz, -r3.xyz\n"
                                       "mul r4.xyz, r4.xyz, r3.xyz\n"
                                       "mul r4.xyz, r4.xyz, c13.y\n"
                                       "mad r3.xyz, r3.xyz, c13.x, r4.xyz\n"
                                       "max r4.xyz, r3.xyz, -r3.xyz\n"
                                       "mad r4.xyz, r4.xyz, r3.xyz, -r3.xyz\n"
                                       "mad r3.xyz, r4.xyz, c13.z, r3.xyz\n"
                                       "mul r2.xy, r2.xy, r3.x\n"
                                       "add r4.x, r3.y, -r3.z\n"
                                       "add r4.y, r3.y, r3.z\n"
                                       "mad r2.xy, r4.xy, c11.x, r2.xy\n"
                                       "mul r2.xy, r2.xy, r5.x\n"
                                       "add r4.xy, c9.y, -v0.xy\n"
                                       "min r4.xy, r4.xy, v0.xy\n"
                                       "mul r4.xy, r4.xy, c11.z\n"
                                       "min r4.xy, r4.xy, c9.y\n"
                                       "mul r4.x, r4.x, r4.y\n"
                                       "sge r4.y, r4.x, c11.w\n"
                                       "mul r4.x, r4.x, r4.y\n"
                                       "mul r4.x, r4.x, c11.y\n"
                                       "mad r7.xy, r2.xy, r4.x, v0.xy\n" +
                                       s_compositeTexcoords + s_toScreen;

// c0 MotionBlur ((zoom - 1) / 2, 2 - zoom, 0, alpha), c1 ScreenDimsInv: zoomed about the centre.
const std::string s_motionBlurVertex = s_vertexHead +
                                       "mov r7, v0\n"
                                       "mov r0, c1\n"
                                       "mad r1.xy, r0.xy, c9.zz, v0.xy\n"
                                       "mov r0, c0\n"
                                       "mad oT0.xy, r1.xy, r0.yy, r0.xx\n" +
                                       s_toScreen;

const char* const s_copyPixel =
    "ps_1_1\n"
    "tex t0\n"
    "mov r0, t0\n";

// The mean of the four taps times its luminance: dark parts do not bloom.
const char* const s_downsamplePixel =
    "ps_1_1\n"
    "def c0, 0.2125, 0.7154, 0.0721, 0\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "tex t3\n"
    "add_d2 r0, t0, t1\n"
    "add_d2 r1, t2, t3\n"
    "add_d2 r0, r0, r1\n"
    "dp3 r1, r0, c0\n"
    "mul r0, r0, r1\n";

const char* const s_blurPixel =
    "ps_1_1\n"
    "def c0, 0.147914, 0.147914, 0.147914, 0.147914\n"
    "def c1, 0.487427, 0.487427, 0.487427, 0.487427\n"
    "def c2, 0.328026, 0.328026, 0.328026, 0.328026\n"
    "def c3, 0.0366328, 0.0366328, 0.0366328, 0.0366328\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "tex t3\n"
    "mul r0, t0, c0\n"
    "mad r0, t1, c1, r0\n"
    "mad r0, t2, c2, r0\n"
    "mad r0, t3, c3, r0\n";

// t0 scene, t1 bloom, c0 BloomAmount.
const char* const s_bloomAddPixel =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul_x2 r1, t1, c0\n"
    "add r0, t0, r1\n";

const char* const s_bloomScreenPixel =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul_x2 r1, t1, c0\n"
    "mul r0, 1-r1, 1-t0\n"
    "mov r0, 1-r0\n";

// c1 PostProcSaturation (the register's range saturates it).
const char* const s_saturationPixel =
    "ps_1_1\n"
    "def c4, 0.2125, 0.7154, 0.0721, 0\n"
    "tex t0\n"
    "tex t1\n"
    "dp3 r1, t0, c4\n"
    "lrp r0, c1, t0, r1\n"
    "mul_x2 r1, t1, c0\n"
    "add r0, r0, r1\n";

// c2 PostProcTintColor (rgb, amount), c3 PostProcTintColorComp: dark parts take the tint, bright
// ones its complement's screen. t2 samples the scene again only to lend a register.
const char* const s_tintPixel =
    "ps_1_1\n"
    "def c4, 0.2125, 0.7154, 0.0721, 0\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "dp3 r1, t0, c4\n"
    "lrp t0, c1, t0, r1\n"
    "mul r1, r1, r1\n"
    "mul t2, t0, c2\n"
    "mul r0, 1-t0, c3\n"
    "mov r0, 1-r0\n"
    "lrp r0, r1, r0, t2\n"
    "lrp r0, c2.a, r0, t0\n"
    "mul_x2 t1, t1, c0\n"
    "add r0, r0, t1\n";

const char* const s_motionBlurPixel =
    "ps_1_1\n"
    "tex t0\n"
    "mov r0.rgb, t0\n"
    "+mov r0.a, c0\n";

struct CPassMaterial {
    const char* file;
    std::string vertex;
    const char* pixel;
    std::vector<AmatConstant> vertexConstants;
    std::vector<AmatConstant> pixelConstants;
    std::vector<uint32_t> stageLayers;   // the texture each stage samples
    bool linear;                         // filtered; the copy reads texels as they are
    bool blended;                        // source alpha over the frame
};

const std::vector<AmatConstant> s_compositeConstants = {{"BloomAmount", 0 | 1u << 16},
                                                        {"PostProcSaturation", 1 | 1u << 16},
                                                        {"PostProcTintColor", 2 | 1u << 16},
                                                        {"PostProcTintColorComp", 3 | 1u << 16}};

bool PassMaterial(const CPassMaterial& m, std::vector<uint8_t>* out) {
    AmatShaderChunk chunk;
    chunk.shaders.resize(2);
    if (!AmatAssembleOrSay(m.pixel, m.file, &chunk.shaders[0].tokens) ||
        !AmatAssembleOrSay(m.vertex, m.file, &chunk.shaders[1].tokens))
        return false;
    chunk.shaders[0].constants = m.pixelConstants;
    chunk.shaders[1].constants = m.vertexConstants;
    AmatPass pass;
    uint32_t textures = 0;
    for (uint32_t stage = 0; stage < m.stageLayers.size(); ++stage) {
        // Clamped in u and v; magnified and minified linearly, or by the nearest texel.
        chunk.samplers.push_back(
            {m.stageLayers[stage], m.linear ? std::vector<uint32_t>{0x66, 3, 3, 2, 2}
                                            : std::vector<uint32_t>{0x06, 3, 3}});
        pass.samplers.push_back(stage);
        pass.sources.push_back(stage);
        pass.transforms.push_back(0xFFFFFFFF);
        if (m.stageLayers[stage] + 1 > textures)
            textures = m.stageLayers[stage] + 1;
    }
    pass.vertexShader = 1;
    if (m.blended && !AmatRenderStates({{19, 5}, {20, 6}, {27, 1}}, &pass.renderStates))
        return false;
    chunk.techniques.resize(1);
    chunk.techniques[0].passes = {pass};
    AmatBlock block;
    const uint32_t mask = (1u << textures) - 1;
    block.header = {
        1, uint8_t(textures),       0, uint8_t(m.blended ? 8 : 1), uint16_t(m.blended ? 0x80 : 0),
        0, {mask, mask, mask, mask}};
    block.hasStages = false;
    block.shaderData = AmatShaderChunkData(chunk);
    *out = AmatWrite(block);
    return true;
}

}   // namespace

bool AmatPostProcMaterials(std::vector<std::pair<std::string, std::vector<uint8_t>>>* out) {
    const std::vector<AmatConstant> dims = {{"ScreenDimsInv", 0 | 1u << 16}};
    const std::vector<AmatConstant> blur = {{"BlurParams", 0 | 1u << 16}};
    const std::vector<AmatConstant> composite = {{"ScreenDimsInv", 1 | 1u << 16}};
    const std::vector<AmatConstant> distortion = {{"DistortAFT", 0 | 1u << 16},
                                                  {"ScreenDimsInv", 1 | 1u << 16}};
    const std::vector<AmatConstant> motion = {{"MotionBlur", 0 | 1u << 16},
                                              {"ScreenDimsInv", 1 | 1u << 16}};
    const CPassMaterial materials[] = {
        {"postproc-downsample.amat",
         s_downsampleVertex,
         s_downsamplePixel,
         dims,
         {},
         {0, 0, 0, 0},
         true,
         false},
        {"postproc-blur-x.amat",
         BlurVertex(false),
         s_blurPixel,
         blur,
         {},
         {0, 0, 0, 0},
         true,
         false},
        {"postproc-blur-y.amat",
         BlurVertex(true),
         s_blurPixel,
         blur,
         {},
         {0, 0, 0, 0},
         true,
         false},
        {"postproc-bloom-add.amat",
         s_compositeVertex,
         s_bloomAddPixel,
         composite,
         s_compositeConstants,
         {0, 1},
         true,
         false},
        {"postproc-bloom-screen.amat",
         s_compositeVertex,
         s_bloomScreenPixel,
         composite,
         s_compositeConstants,
         {0, 1},
         true,
         false},
        {"postproc-saturation.amat",
         s_compositeVertex,
         s_saturationPixel,
         composite,
         s_compositeConstants,
         {0, 1},
         true,
         false},
        {"postproc-tint.amat",
         s_compositeVertex,
         s_tintPixel,
         composite,
         s_compositeConstants,
         {0, 1, 0},
         true,
         false},
        {"postproc-distortion.amat",
         s_distortionVertex,
         s_tintPixel,
         distortion,
         s_compositeConstants,
         {0, 1, 0},
         true,
         false},
        {"postproc-copy.amat", s_copyVertex, s_copyPixel, dims, {}, {0}, false, false},
        {"postproc-motion-blur.amat",
         s_motionBlurVertex,
         s_motionBlurPixel,
         motion,
         {{"MotionBlur", 0 | 1u << 16}},
         {0},
         true,
         true},
    };
    for (const CPassMaterial& m : materials) {
        std::vector<uint8_t> bytes;
        if (!PassMaterial(m, &bytes))
            return false;
        out->push_back({m.file, std::move(bytes)});
    }
    return true;
}
