// The vertex shader generator: exact token streams for small keys, literal pooling, the
// constant budget below the bone palette, and programs run on the software device's vs_1_1
// interpreter with known constants.
#include <cstring>

#include "engine/gr/dx9/Dx9VsGenInt.h"
#include "engine/gr/dx9/tests/Dx9TestCore.h"

using VsGen = CDx9Test;

namespace {

uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

struct CGenerated {
    std::vector<uint32_t> tokens, constants;
};

CGenerated Generate(uint32_t lighting, uint32_t fvf, const std::vector<uint32_t>& texGen = {},
                    uint32_t bones = 0) {
    CGenerated out;
    Dx9VertexShaderGenerate(&out.tokens, &out.constants, lighting, fvf, (uint32_t)texGen.size(),
                            texGen.data(), bones);
    return out;
}

// A generated program made into a device shader, its named constants set by id.
class CVsProgram {
public:
    CVsProgram(IDirect3DDevice9* device, uint32_t lighting, uint32_t fvf,
               const std::vector<uint32_t>& texGen = {}, uint32_t bones = 0)
        : m_device(device) {
        m_program = Generate(lighting, fvf, texGen, bones);
        EXPECT_EQ(device->CreateVertexShader(m_program.tokens.data(), &m_shader), D3D_OK);
    }
    ~CVsProgram() {
        if (m_shader)
            m_shader->Release();
    }
    // Values for the constant's registers, four floats each; constants the program does not
    // read are skipped.
    void Set(uint32_t id, const std::vector<float>& values) {
        for (size_t i = 0; i < m_program.constants.size(); i += 2)
            if (m_program.constants[i] == id) {
                uint32_t word = m_program.constants[i + 1];
                ASSERT_EQ(values.size(), 4u * (word >> 16));
                EXPECT_EQ(
                    m_device->SetVertexShaderConstantF(word & 0xFFFF, values.data(), word >> 16),
                    D3D_OK);
                return;
            }
    }
    // Runs vertices given as positions, with normals, coordinate set 0 and blend indices (the
    // byte as the device's colour conversion hands it over) when given.
    std::vector<Soft9VertexResult> Run(const std::vector<std::array<float, 3>>& positions,
                                       const std::vector<std::array<float, 3>>& normals = {},
                                       const std::vector<std::array<float, 4>>& coords = {},
                                       const std::vector<uint8_t>& bones = {}) {
        std::vector<float[16][4]> inputs(positions.size());
        for (size_t v = 0; v < positions.size(); ++v) {
            memset(inputs[v], 0, sizeof(inputs[v]));
            memcpy(inputs[v][0], positions[v].data(), 12);
            inputs[v][0][3] = 1;
            if (v < normals.size())
                memcpy(inputs[v][2], normals[v].data(), 12);
            if (v < coords.size())
                memcpy(inputs[v][7], coords[v].data(), 16);
            if (v < bones.size())
                inputs[v][1][2] = bones[v] / 255.0f;
        }
        std::vector<Soft9VertexResult> out(positions.size());
        if (m_shader)
            Soft9ProcessVertices(m_device, m_shader, (uint32_t)positions.size(), inputs.data(),
                                 out.data());
        return out;
    }

    IDirect3DDevice9* m_device;
    CGenerated m_program;
    IDirect3DVertexShader9* m_shader = nullptr;
};

const std::vector<float> s_identity3 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const std::vector<float> s_identity4 = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

constexpr uint32_t FVF_XYZ = 0x2, FVF_XYZ_NORMAL = 0x12;

}   // namespace

TEST(VsGenStream, KeysWithoutLightsOrCoordinatesAreExact) {
    struct Case {
        const char* what;
        uint32_t lighting, fvf;
        std::vector<uint32_t> tokens;
    };
    for (const Case& c : {
             // Haze mode 2, no colour bits: position only, no literal and no def.
             Case{"bare",
                  0x80,
                  FVF_XYZ,
                  {0xFFFE0101, 31, 0x80000000, 0x900F0000, 20, 0xC00F0000, 0x90E40000, 0xA0E40000,
                   0x0000FFFF}},
             // Diffuse without normals: white into oD0 from the one literal register, c4.
             Case{"unlit white",
                  0x180,
                  FVF_XYZ,
                  {0xFFFE0101, 81, 0xA00F0004, Bits(1.0f), 0, 0, 0, 31, 0x80000000, 0x900F0000, 20,
                   0xC00F0000, 0x90E40000, 0xA0E40000, 1, 0xD00F0000, 0xA0000004, 0x0000FFFF}},
             // A vertex colour wins over the light counts: mov oD0, v5.
             Case{"vertex colour",
                  0x1BF,
                  FVF_XYZ_NORMAL | 0x40,
                  {0xFFFE0101, 31, 0x80000000, 0x900F0000, 31, 0x80000003, 0x900F0002, 31,
                   0x8000000A, 0x900F0005, 20, 0xC00F0000, 0x90E40000, 0xA0E40000, 1, 0xD00F0000,
                   0x90E40005, 0x0000FFFF}},
         }) {
        SCOPED_TRACE(c.what);
        CGenerated g = Generate(c.lighting, c.fvf);
        EXPECT_EQ(g.tokens, c.tokens);
        EXPECT_EQ(g.constants, (std::vector<uint32_t>{5, 0 | 4 << 16}));
    }
}

TEST(VsGenStream, SkinnedKeyIndexesBonesFromC53) {
    CGenerated g = Generate(0x80, D3DFVF_XYZB1, {}, 3);
    const std::vector<uint32_t> want = {
        0xFFFE0101, 81,         0xA00F0004, Bits(768.0f),
        Bits(1.0f), 0,          0,                        // literals after grViewProj
        31,         0x80000000, 0x900F0000,               // dcl_position v0
        31,         0x80000002, 0x900F0001,               // dcl_blendindices v1
        5,          0x80010000, 0x90AA0001, 0xA0000004,   // mul r0.x, v1.zzzz, c4.xxxx
        1,          0xB0010000, 0x80000000,               // mov a0.x, r0.xxxx
        21,         0x80070000, 0x90E40000, 0xA0E42035,   // m4x3 r0.xyz, v0, c[a0.x + 53]
        1,          0x80080000, 0xA0550004,               // mov r0.w, c4.yyyy
        20,         0xC00F0000, 0x80E40000, 0xA0E40000,   // m4x4 oPos, r0, c0
        0x0000FFFF,
    };
    EXPECT_EQ(g.tokens, want);
    // First use order; the palette does not move the next free register.
    EXPECT_EQ(g.constants, (std::vector<uint32_t>{53, 53 | 9 << 16, 2, 0 | 4 << 16}));
}

TEST(VsGenStream, CoordinateWordsCopyZeroAndCopy) {
    CGenerated g = Generate(0x80, FVF_XYZ | 0x200, {0, 0xFFFFFFFF, 1});
    const std::vector<uint32_t> want = {
        0xFFFE0101, 81,         0xA00F0004, 0,          0,          0,          0,   // L(0.0)
        31,         0x80000000, 0x900F0000,                                          // v0
        31,         0x80000005, 0x900F0007, 31,         0x80010005, 0x900F0008,      // texcoord0, 1
        20,         0xC00F0000, 0x90E40000, 0xA0E40000,                              // m4x4 oPos
        1,          0xE0030000, 0x90E40007,   // mov oT0.xy, v7
        1,          0xE0030001, 0xA0000004,   // mov oT1.xy, 0
        1,          0xE0030002, 0x90E40008,   // mov oT2.xy, v8
        0x0000FFFF,
    };
    EXPECT_EQ(g.tokens, want);

    // A set the format lacks still takes its output; with bit 17 it takes a colour output.
    CGenerated missing = Generate(0x80, FVF_XYZ | 0x200, {3 | 0x20000, 3, 1});
    const std::vector<uint32_t> tail = {1,          0xD00F0000, 0xA0000004, 1,          0xE0030000,
                                        0xA0000004, 1,          0xE0030001, 0x90E40008, 0x0000FFFF};
    ASSERT_GE(missing.tokens.size(), tail.size());
    EXPECT_EQ(std::vector<uint32_t>(missing.tokens.end() - tail.size(), missing.tokens.end()),
              tail);
}

TEST(VsGenStream, DistanceHazeTakesDepthFromPosViewOrOneDp4) {
    // Nothing computed yet: one dp4 of v0 against the third grWorldView register.
    CGenerated alone = Generate(0x00, FVF_XYZ);
    const std::vector<uint32_t> want = {
        0xFFFE0101,
        31,
        0x80000000,
        0x900F0000,
        20,
        0xC00F0000,
        0x90E40000,
        0xA0E40000,
        9,
        0x80040000,
        0x90E40000,
        0xA0E40007,   // dp4 r0.z, v0, c7
        4,
        0xC00F0001,
        0x81AA0000,
        0xA0AA0004,
        0xA0FF0004,   // mad oFog, -r0.zzzz, c4.z,
                      // c4.w
        0x0000FFFF,
    };
    EXPECT_EQ(alone.tokens, want);
    EXPECT_EQ(alone.constants,
              (std::vector<uint32_t>{5, 0 | 4 << 16, 52, 4 | 1 << 16, 4, 5 | 3 << 16}));

    // A view-space position word leaves posView behind, which the haze reads as it is.
    CGenerated reused = Generate(0x00, FVF_XYZ, {0x2C});
    const std::vector<uint32_t> wantReused = {
        0xFFFE0101,
        81,
        0xA00F0008,
        Bits(1.0f),
        0,
        0,
        0,
        31,
        0x80000000,
        0x900F0000,
        20,
        0xC00F0000,
        0x90E40000,
        0xA0E40000,
        21,
        0x80070000,
        0x90E40000,
        0xA0E40004,   // m4x3 r0.xyz, v0, c4
        1,
        0x80080000,
        0xA0000008,   // mov r0.w, 1
        1,
        0xE0030000,
        0x80E40000,   // mov oT0.xy, r0
        4,
        0xC00F0001,
        0x81AA0000,
        0xA0AA0007,
        0xA0FF0007,   // mad oFog, -r0.zzzz, c7.z,
                      // c7.w
        0x0000FFFF,
    };
    EXPECT_EQ(reused.tokens, wantReused);
    EXPECT_EQ(reused.constants,
              (std::vector<uint32_t>{5, 0 | 4 << 16, 4, 4 | 3 << 16, 52, 7 | 1 << 16}));
}

TEST(VsGenLiterals, PoolSharesValuesAndPadsTheLastRegister) {
    std::vector<uint32_t> tokens = {0xFFFE0101}, constants;
    IDx9::ShaderGen gen(&tokens, &constants, 0x80, FVF_XYZ, 0);
    gen.ShaderGenAllocConst(GR_WORLDVIEWPROJ, 4);
    for (float value : {1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 5.0f})
        gen.ShaderGenAllocLiteral(value);
    EXPECT_EQ(gen.m_literals.size(), 5u);
    // A placeholder read through another swizzle still reads its own component.
    gen.Emit(VSOP_MOV, VsDst(VsTemp(0)), {VsSrc(gen.ShaderGenAllocLiteral(2.0f), VS_SWZ_WWWW)});
    gen.Emit(VSOP_MOV, VsDst(VsTemp(1)), {VsSrc(gen.ShaderGenAllocLiteral(5.0f))});
    tokens.push_back(VS_END);
    gen.ShaderGenResolveLiterals();
    const std::vector<uint32_t> want = {
        0xFFFE0101, 81,         0xA00F0004, Bits(1),    Bits(2), Bits(3),
        Bits(4),    81,         0xA00F0005, Bits(5),    0,       0,
        0,          1,          0x800F0000, 0xA0550004,   // c4.yyyy
        1,          0x800F0001, 0xA0000005,               // c5.xxxx
        0x0000FFFF,
    };
    EXPECT_EQ(tokens, want);
    EXPECT_EQ(gen.m_constRegIndex, 6u);
}

TEST(VsGenLiterals, NothingReachesTheBonePalette) {
    // Skinned, tangent frame, 7 + 7 lights, distance haze and five transformed coordinate sets:
    // the named constants take c0-c51 and the five literals two more registers, which would put
    // the second literal register on c53, the first bone row.
    const uint32_t fvf = D3DFVF_XYZB1 | D3DFVF_TANGENT_FRAME | 0x100;
    const std::vector<uint32_t> words(5, 0x8000);
    std::vector<uint32_t> tokens, constants;
    IDx9::ShaderGen gen(&tokens, &constants, 0x13F, fvf, 10);
    gen.ShaderGenEmitMain((uint32_t)words.size(), words.data());
    EXPECT_EQ(gen.m_constRegIndex, 54u);
    EXPECT_EQ(gen.m_literals.size(), 8u);
    EXPECT_TRUE(gen.m_overflow);
    CGenerated full = Generate(0x13F, fvf, words, 10);
    EXPECT_TRUE(full.tokens.empty());
    EXPECT_TRUE(full.constants.empty());

    // Named constants alone past c53 (seven lights of each kind and seven texture matrices)
    // give no program either, so the cache lowers such a key like a refused one.
    CGenerated named = Generate(0x13F, FVF_XYZ_NORMAL | 0x100, std::vector<uint32_t>(7, 0x8000));
    EXPECT_TRUE(named.tokens.empty());
    EXPECT_TRUE(named.constants.empty());

    // One point light fewer fits: every def and named block stays below c53.
    CGenerated lowered = Generate(0x137, fvf, words, 10);
    ASSERT_FALSE(lowered.tokens.empty());
    uint32_t defs = 0;
    for (size_t at = 1; lowered.tokens[at] == VSOP_DEF; at += 6, ++defs)
        EXPECT_LT(lowered.tokens[at + 1] & VS_REGNUM_MASK, 53u);
    EXPECT_EQ(defs, 2u);
    for (size_t i = 0; i < lowered.constants.size(); i += 2) {
        uint32_t word = lowered.constants[i + 1];
        if (lowered.constants[i] == GR_BONES)
            EXPECT_EQ(word, 53u | 30u << 16);
        else
            EXPECT_LE((word & 0xFFFF) + (word >> 16), 53u - defs);
    }
}

TEST(VsGenStreamDeathTest, InvalidHazeModeAndSourceAssert) {
    EXPECT_DEATH(Generate(0xC0, FVF_XYZ), "hazeMode");
    EXPECT_DEATH(Generate(0x80, FVF_XYZ, {14}), "coordIndex");
}

TEST_F(VsGen, PointLightAddsNothingAtOrBeyondItsRange) {
    CreateDevice();
    CVsProgram program(Device(), 0x188, FVF_XYZ_NORMAL);   // diffuse, one point light, no haze
    program.Set(GR_WORLDVIEWPROJ, s_identity4);
    program.Set(GR_WORLD, s_identity3);
    program.Set(GR_LIGHT_AMBIENT, {0.1f, 0.1f, 0.1f, 0});
    program.Set(GR_LIGHT_PT_POS0, {0, 0, 4, 1});       // strength 1
    program.Set(GR_LIGHT_PT_DIFFUSE0, {1, 1, 1, 4});   // range 4
    struct Case {
        float z, lit;
    };
    const Case cases[] = {{0, 0.1f}, {2, 0.6f}, {-4, 0.1f}, {3, 1.0f}};
    std::vector<std::array<float, 3>> positions, normals;
    for (const Case& c : cases) {
        positions.push_back({0, 0, c.z});
        normals.push_back({0, 0, 1});
    }
    std::vector<Soft9VertexResult> out = program.Run(positions, normals);
    for (size_t v = 0; v < std::size(cases); ++v) {
        SCOPED_TRACE(testing::Message() << "distance " << 4 - cases[v].z);
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_NEAR(out[v].diffuse[c], cases[v].lit, 1e-5f);
        EXPECT_EQ(out[v].diffuse[3], 1.0f);
    }
}

TEST_F(VsGen, DualLightingSplitsLightZeroFromTheRest) {
    CreateDevice();
    struct Case {
        const char* what;
        uint32_t lighting;                // no haze
        float facing[2][4], away[2][4];   // {oD0, oD1}
    };
    for (const Case& c : {
             // Light 0 alone in oD0; ambient and light 1 in oD1.
             Case{"diffuse and dual, two lights",
                  0x382,
                  {{0.5f, 0, 0, 0}, {0.1f, 0.35f, 0.1f, 1}},
                  {{0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 1}}},
             Case{"diffuse and dual, one light",
                  0x381,
                  {{0.5f, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 1}},
                  {{0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 1}}},
             // Without diffuse light 0 has no accumulator and oD0 is left unwritten (white).
             Case{"dual only, two lights",
                  0x282,
                  {{1, 1, 1, 1}, {0.1f, 0.35f, 0.1f, 1}},
                  {{1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}}},
         }) {
        SCOPED_TRACE(c.what);
        CVsProgram program(Device(), c.lighting, FVF_XYZ_NORMAL);
        program.Set(GR_WORLDVIEWPROJ, s_identity4);
        program.Set(GR_WORLD, s_identity3);
        program.Set(GR_LIGHT_AMBIENT, {0.1f, 0.1f, 0.1f, 0});
        program.Set(GR_LIGHT_DIR_DIR0, {0, 0, -1, 0});
        program.Set(GR_LIGHT_DIR_DIFFUSE0, {0.5f, 0, 0, 0});
        program.Set(GR_LIGHT_DIR_DIR0 + 1, {0, 0, -1, 0});
        program.Set(GR_LIGHT_DIR_DIFFUSE0 + 1, {0, 0.25f, 0, 0});
        std::vector<Soft9VertexResult> out =
            program.Run({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, -1}});
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "component " << k);
            EXPECT_NEAR(out[0].diffuse[k], c.facing[0][k], 1e-5f);
            EXPECT_NEAR(out[0].specular[k], c.facing[1][k], 1e-5f);
            EXPECT_NEAR(out[1].diffuse[k], c.away[0][k], 1e-5f);
            EXPECT_NEAR(out[1].specular[k], c.away[1][k], 1e-5f);
        }
    }
}

TEST_F(VsGen, HeightHazeNeverDropsBelowTheSecondDistanceTerm) {
    CreateDevice();
    CVsProgram program(Device(), 0x40, FVF_XYZ);   // haze mode 1, no colour
    program.Set(GR_WORLDVIEWPROJ, s_identity4);
    program.Set(GR_WORLD, s_identity3);
    // View depth is the world y, so depth and height (world z) vary apart.
    program.Set(GR_VIEW, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0});
    program.Set(GR_HAZE_PARAMS, {0, 0, 1.0f / 200, 1});   // distance term 1 - depth / 200
    program.Set(GR_HAZE_HEIGHT, {0, 0.02f, 0.02f, 1});    // floor 1 - depth x 0.02
    const float depth = 20, floor = 1 - depth * 0.02f, distance = 1 - depth / 200;
    const float heights[] = {1000, 25, 10, -1000, 0};
    std::vector<std::array<float, 3>> positions;
    for (float height : heights)
        positions.push_back({0, depth, height});
    std::vector<Soft9VertexResult> out = program.Run(positions);
    for (size_t v = 0; v < std::size(heights); ++v) {
        SCOPED_TRACE(testing::Message() << "height " << heights[v]);
        float want = std::max(std::min(distance, 1 - heights[v] * 0.02f), floor);
        EXPECT_NEAR(out[v].fog, want, 1e-5f);
        EXPECT_GE(out[v].fog, floor - 1e-6f);
    }
    EXPECT_NEAR(out[0].fog, floor, 1e-5f);      // high above the haze: only the floor holds
    EXPECT_NEAR(out[3].fog, distance, 1e-5f);   // deep below: the distance term rules
}

TEST_F(VsGen, SkinnedVertexTakesItsBoneRowsFromThePalette) {
    CreateDevice();
    const uint32_t boneCount = 67;   // the most a 256-constant device holds
    CVsProgram program(Device(), 0x80, D3DFVF_XYZB1, {}, boneCount);
    program.Set(GR_VIEWPROJ, s_identity4);
    // Bone b moves by (b, 0, 0).
    std::vector<float> palette;
    for (uint32_t b = 0; b < boneCount; ++b)
        palette.insert(palette.end(), {1, 0, 0, (float)b, 0, 1, 0, 0, 0, 0, 1, 0});
    program.Set(GR_BONES, palette);
    const std::vector<uint8_t> bones = {0, 1, 2, 42, 43, 66};
    std::vector<Soft9VertexResult> out =
        program.Run(std::vector<std::array<float, 3>>(bones.size(), {1, 2, 3}), {}, {}, bones);
    for (size_t v = 0; v < bones.size(); ++v) {
        SCOPED_TRACE(testing::Message() << "bone " << (int)bones[v]);
        EXPECT_FLOAT_EQ(out[v].position[0], 1.0f + bones[v]);
        EXPECT_FLOAT_EQ(out[v].position[1], 2.0f);
        EXPECT_FLOAT_EQ(out[v].position[2], 3.0f);
    }
}

TEST_F(VsGen, CoordinateStepsMapTransformAndPack) {
    CreateDevice();
    // Set 0 mapped to [0, 1]; set 0 through the second stage's matrix; set 0 packed .wyzx into
    // oD0, which leaves the texture outputs at oT0 and oT1.
    CVsProgram program(Device(), 0x80, FVF_XYZ | 0x100, {0x400, 0x8000, 0x60000});
    program.Set(GR_WORLDVIEWPROJ, s_identity4);
    program.Set(GR_TEX_TRANS0 + 1, {1, 0, 0.5f, 0, 0, 2, 0, 0.25f, 0, 0, 0, 0});
    std::vector<Soft9VertexResult> out = program.Run({{0, 0, 0}}, {}, {{0.2f, -0.4f, 0.6f, -1}});
    const float want[3][4] = {{0.6f, 0.7f, 0, 1}, {0.7f, -0.55f, 0, 1}, {0, 0.3f, 0.8f, 0.6f}};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "component " << k);
        EXPECT_NEAR(out[0].texcoord[0][k], want[0][k], 1e-5f);
        EXPECT_NEAR(out[0].texcoord[1][k], want[1][k], 1e-5f);
        EXPECT_NEAR(out[0].diffuse[k], want[2][k], 1e-5f);
    }
}

// Each program the device takes obeys vs_1_1: one constant register per instruction (literal
// pairs share a def register), a0.x written by mov only, outputs never read.
TEST_F(VsGen, RepresentativeKeysPassTheDeviceValidation) {
    CreateDevice();
    struct Case {
        const char* what;
        uint32_t lighting, fvf;
        std::vector<uint32_t> words;
        uint32_t bones;
    };
    const uint32_t frame = D3DFVF_TANGENT_FRAME | 0x100;
    for (const Case& c : {
             Case{"lights, distance haze", 0x10A, FVF_XYZ_NORMAL, {}, 0},
             Case{"dual, wrapped, N.E, halved, height haze", 0x1F4A, FVF_XYZ_NORMAL, {}, 0},
             Case{"skinned lights", 0x14A, D3DFVF_XYZB1 | D3DFVF_NORMAL, {}, 20},
             Case{"tangent space", 0x181, frame, {0x18, 0x19, 0x1A, 0x1B}, 0},
             Case{"view space", 0x80, FVF_XYZ_NORMAL, {0x228, 0x29, 0x2B, 0x2C}, 0},
             Case{"world space with steps",
                  0x80,
                  FVF_XYZ_NORMAL | 0x100,
                  {0x2038, 0x39, 0x3A, 0x43B, 0x1003C, 0x8100},
                  0},
             Case{"object space, depth, packed colour",
                  0x180,
                  FVF_XYZ_NORMAL | 0x100,
                  {0x40D, 0x6003B, 0x0A, 0x0B, 0x0C},
                  0},
             Case{"skinned object space", 0x181, frame | D3DFVF_XYZB1, {0x0A, 0x18, 0x1A}, 10},
         }) {
        SCOPED_TRACE(c.what);
        CGenerated g = Generate(c.lighting, c.fvf, c.words, c.bones);
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(Device()->CreateVertexShader(g.tokens.data(), &shader), D3D_OK);
        if (shader)
            shader->Release();
    }
}
