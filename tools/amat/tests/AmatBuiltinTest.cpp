// The built-in material data the build wrote: the files beside the library hold the same bytes,
// and the renderer with the back end on the software device takes every material and the glow
// program: the header, the technique, the pass and its ps_1_1 shader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/Handle.h"
#include "base/testing/TestGolden.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "engine/gr/builtin/AmatBuiltin.h"
#include "tools/amat/AmatShader.h"
#include "tools/amat/AmatWriter.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

constexpr uint32_t kSize = 128;
constexpr uint32_t kClear = 0xFF204060;

std::vector<uint8_t> Bytes(const AmatBuiltinData& data) {
    return std::vector<uint8_t>(data.bytes, data.bytes + data.size);
}

class AmatBuiltinOnDevice : public CGrSceneTest {
protected:
    AmatBuiltinOnDevice() : CGrSceneTest({kSize, kSize}) {}

    // A block of two textures whose one pass runs pixel shader tokens.
    static std::vector<uint8_t> PixelShaderBlock(std::vector<uint32_t> tokens) {
        AmatShaderChunk chunk;
        chunk.shaders = {{std::move(tokens), {{"grConstColor", 0 | 1u << 16}}}};
        chunk.samplers = {{0, {}}, {1, {}}};
        AmatPass pass;
        pass.samplers = {0, 1};
        pass.sources = {0, 0};
        pass.transforms = {0xFFFFFFFF, 0xFFFFFFFF};
        pass.stateWord = 1;
        chunk.techniques = {{"high", 0x0101, 0x0101, {pass}}};
        AmatBlock block;
        block.header = {1, 2, 0, 1, 0, 0, {3, 3, 3, 3}};
        block.hasStages = false;
        block.shaderData = AmatShaderChunkData(chunk);
        return AmatWrite(block);
    }

    // A quad 2 units wide centred at (x, y, 5) with a vertex colour, drawn with material.
    HGrModel Quad(float x, float y, uint32_t diffuse, HGrMaterial material) {
        HGrGeoset geoset = Keep(GrSceneQuad({x - 1, y - 1, x + 1, y + 1}, 5, diffuse));
        return Keep(GrSceneModel(geoset, material));
    }
};

struct Rgba {
    float r, g, b, a;   // 0 to 255
};

// The shader's colour over the clear colour by its alpha.
Rgba Over(Rgba source, uint32_t frame) {
    float a = source.a / 255.0f;
    return {source.r * a + float(frame >> 16 & 0xFF) * (1 - a),
            source.g * a + float(frame >> 8 & 0xFF) * (1 - a),
            source.b * a + float(frame & 0xFF) * (1 - a), 255};
}

testing::AssertionResult Near(uint32_t argb, Rgba want, float tolerance) {
    const float got[3] = {float(argb >> 16 & 0xFF), float(argb >> 8 & 0xFF), float(argb & 0xFF)};
    const float wanted[3] = {want.r, want.g, want.b};
    for (int c = 0; c < 3; ++c) {
        if (std::fabs(got[c] - wanted[c]) > tolerance) {
            return testing::AssertionFailure()
                   << "(" << got[0] << ", " << got[1] << ", " << got[2] << ") is not (" << want.r
                   << ", " << want.g << ", " << want.b << ")";
        }
    }
    return testing::AssertionSuccess();
}

}   // namespace

TEST(AmatBuiltin, TheFilesBesideTheLibraryHoldItsBytes) {
    const char* names[AMAT_MODEL_MATERIALS] = {"model-a.amat", "model-b.amat", "model-c.amat",
                                               "model-d.amat", "model-e.amat"};
    for (uint32_t i = 0; i < AMAT_MODEL_MATERIALS; ++i) {
        std::vector<uint8_t> bytes = Bytes(g_amatModelMaterials[i]);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "AMAT");
        EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/" + names[i]), bytes) << names[i];
    }
    std::vector<uint8_t> glow = Bytes(g_amatModelGlowProgram);
    EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/model-glow.pso"), glow);
    ASSERT_EQ(glow.size() % 4, 0u);
    EXPECT_EQ(std::vector<uint8_t>(glow.begin(), glow.begin() + 4),
              (std::vector<uint8_t>{0x01, 0x01, 0xFF, 0xFF}));   // ps_1_1
    EXPECT_EQ(std::vector<uint8_t>(glow.end() - 4, glow.end()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    EXPECT_STREQ(g_amatModelGlowConstants[0], "grConstColor");
    EXPECT_STREQ(g_amatModelGlowConstants[AMAT_MODEL_GLOW_CONSTANTS - 1], "grHalf");
    // As the model library makes it: a pixel program with its named constants.
    HGrMaterialProgram program =
        GrMaterialProgramCreate(0, g_amatModelGlowProgram.size, g_amatModelGlowProgram.bytes,
                                AMAT_MODEL_GLOW_CONSTANTS, g_amatModelGlowConstants);
    EXPECT_TRUE(program);
    if (program)
        HandleRelease(program);
}

// Six quads, the materials A, B, C over D, E and the glow program, in a frame that is compared
// with its golden image; the centre of each quarter of a quad shows one block of the textures.
TEST_F(AmatBuiltinOnDevice, EachMaterialAddsTheGlowByTheBaseTexturesAlpha) {
    // Base texture: one colour, its alpha per block from opacity only to full glow. Glow
    // texture: blue. Third texture: dark grey. Vertex colour: half grey.
    const uint32_t base[4] = {0x40C86400, 0xFFC86400, 0xC0C86400, 0x80C86400};
    const uint32_t blue[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    const uint32_t grey[4] = {0xFF404040, 0xFF404040, 0xFF404040, 0xFF404040};
    const HGrTexture textures[3] = {Keep(GrSceneBlockTexture(base)),
                                    Keep(GrSceneBlockTexture(blue)),
                                    Keep(GrSceneBlockTexture(grey))};
    const HGrTexture glowTextures[2] = {textures[1], textures[0]};
    std::vector<HGrMaterial> materials;
    for (uint32_t i = 0; i < AMAT_MODEL_MATERIALS; ++i) {
        const AmatBuiltinData& data = g_amatModelMaterials[i];
        materials.push_back(Keep(GrMaterialCreateBinary(
            data.size, data.bytes, i == AMAT_MODEL_E ? 3 : 2, textures, 0, nullptr, 0)));
    }
    // The glow program in a pass of its own over the glow texture (t0) and the base (t1).
    std::vector<uint8_t> glowBlock = PixelShaderBlock(
        std::vector<uint32_t>(reinterpret_cast<const uint32_t*>(g_amatModelGlowProgram.bytes),
                              reinterpret_cast<const uint32_t*>(g_amatModelGlowProgram.bytes) +
                                  g_amatModelGlowProgram.size / 4));
    materials.push_back(Keep(GrMaterialCreateBinary(uint32_t(glowBlock.size()), glowBlock.data(), 2,
                                                    glowTextures, 0, nullptr, 0)));
    std::vector<HGrModel> models;
    for (uint32_t i = 0; i < materials.size(); ++i) {
        EXPECT_EQ(GrDeviceValidateMaterial(m_device, materials[i]), 1u) << i;
        models.push_back(
            Quad(2.6f * (float(i % 3) - 1), i < 3 ? 1.3f : -1.3f, 0xFF808080, materials[i]));
        GrModelSetColor(models.back(), 0x80FFFFFF);   // grModelColor.a one half
    }

    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, kClear);
    GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
    GrDeviceFlush(m_device);
    std::vector<uint32_t> pixels(kSize * kSize, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB_8888, {kSize, kSize}, pixels.data()),
              1u);
    GrDeviceEndFrame(m_device);

    const float scale = kSize / 2.0f / (5.0f * std::tan(0.75f));   // pixels per unit at depth 5
    for (uint32_t m = 0; m < models.size(); ++m) {
        bool doubled = m == AMAT_MODEL_B || m == AMAT_MODEL_D || m == AMAT_MODEL_E;
        bool blended = m == AMAT_MODEL_C || m == AMAT_MODEL_D || m == AMAT_MODEL_E;
        for (uint32_t block = 0; block < 4; ++block) {
            SCOPED_TRACE(testing::Message() << "quad " << m << " block " << block);
            float alpha = float(base[block] >> 24) / 255.0f;
            float strength = std::fmin(std::fmax(2 * (alpha - 0.5f), 0.0f), 1.0f);
            float times = (doubled ? 2.0f : 1.0f) * 0.5f;
            Rgba colour = {200 * times, 100 * times, 255 * strength,
                           blended ? 255 * std::fmin(2 * alpha, 1.0f) * (128 / 255.0f) : 255};
            if (m == AMAT_MODEL_E) {
                const float third = 2 * (0x40 / 255.0f);
                colour = {colour.r * third, colour.g * third, colour.b * third, colour.a};
            }
            float worldX = 2.6f * (float(m % 3) - 1) + (block % 2 ? 0.5f : -0.5f);
            float worldY = (m < 3 ? 1.3f : -1.3f) + (block / 2 ? -0.5f : 0.5f);
            uint32_t x = uint32_t(kSize / 2.0f + worldX * scale);
            uint32_t y = uint32_t(kSize / 2.0f - worldY * scale);
            EXPECT_TRUE(Near(pixels[y * kSize + x], Over(colour, kClear), 4));
        }
    }
    EXPECT_TRUE(TestGoldenMatches(TestImageFromXrgb(pixels.data(), kSize, kSize),
                                  std::filesystem::path(AMAT_GOLDEN_DIR) / "model-materials.png"));
}

// The water's material on the software device: the device takes its pass (texbem reads, the
// vertex program with its named constants) and draws it. An opaque pattern covers the
// reflection whatever the fresnel term: the quad shows the pattern colour (hazed or not, it is
// no longer the clear colour).
TEST_F(AmatBuiltinOnDevice, TheWaterMaterialDrawsItsPattern) {
    std::vector<uint8_t> bytes = Bytes(g_amatWaterMaterial);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "AMAT");
    EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/water.amat"), bytes);
    const uint32_t flat[4] = {0, 0, 0, 0};
    const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const HGrTexture textures[4] = {Keep(GrSceneBlockTexture(flat)), Keep(GrSceneBlockTexture(red)),
                                    Keep(GrSceneBlockTexture(white)),
                                    Keep(GrSceneBlockTexture(white))};
    const uint32_t transforms[3] = {0, 0, 0};
    HGrMaterial material = Keep(GrMaterialCreateBinary(
        g_amatWaterMaterial.size, g_amatWaterMaterial.bytes, 4, textures, 3, transforms, 0));
    ASSERT_TRUE(material);
    EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 1u);
    const float green[4] = {0, 1, 0, 1};
    GrDeviceSetShaderConstant(m_device, GrMaterialConstantRegister("waterPattern", 1), green);
    HGrModel model = Quad(0, 0, 0xFFFFFFFF, material);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, kClear);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    std::vector<uint32_t> pixels(kSize * kSize, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB_8888, {kSize, kSize}, pixels.data()),
              1u);
    GrDeviceEndFrame(m_device);
    const uint32_t centre = pixels[(kSize / 2) * kSize + kSize / 2] & 0xFFFFFF;
    EXPECT_GE(centre >> 8 & 0xFF, 0xF0u);   // the pattern, unhazed
    EXPECT_EQ(centre >> 16 & 0xFF, 0u);     // no red: the reflection lies under the pattern
    EXPECT_EQ(pixels[0] & 0xFFFFFF, kClear & 0xFFFFFF);
}

// The impostor quads' material on the software device: the device takes its pass and shows the
// snapshot through texture matrix 0, premultiplied by its alpha, without haze where the haze is
// off.
TEST_F(AmatBuiltinOnDevice, TheImpostorMaterialShowsItsSnapshotPremultiplied) {
    std::vector<uint8_t> bytes = Bytes(g_amatImpostorMaterial);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "AMAT");
    EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/impostor.amat"), bytes);
    // Opaque red on the left, transparent on the right.
    const uint32_t blocks[4] = {0xFFFF0000, 0x00000000, 0xFFFF0000, 0x00000000};
    const HGrTexture texture = Keep(GrSceneBlockTexture(blocks));
    const uint32_t transform = 0;
    HGrMaterial material = Keep(GrMaterialCreateBinary(
        g_amatImpostorMaterial.size, g_amatImpostorMaterial.bytes, 1, &texture, 1, &transform, 64));
    ASSERT_TRUE(material);
    EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 1u);
    HGrModel model = Quad(0, 0, 0, material);
    // The quad reads the middle three quarters of the texture through its texture matrix 0.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, {0.125f, 0, 0});
    GrTransformScale(GR_TRANSFORM_TEXTURE0, {0.75f, 1, 1});
    GrModelSetTextureTransform(model, 0);
    const std::vector<uint32_t> pixels = DrawFrame(kClear, 1, &model);
    const uint32_t row = kSize / 2;
    EXPECT_EQ(pixels[row * kSize + kSize / 2 - 8] & 0xFFFFFF, 0xFF0000u);           // the snapshot
    EXPECT_EQ(pixels[row * kSize + kSize / 2 + 8] & 0xFFFFFF, kClear & 0xFFFFFF);   // see-through
    EXPECT_EQ(pixels[0] & 0xFFFFFF, kClear & 0xFFFFFF);
}

// The ground cover's materials: each block holds its file's bytes and the software device takes
// its programs over the atlas and the light map.
TEST_F(AmatBuiltinOnDevice, TheGroundMaterialsAreAccepted) {
    const char* const files[AMAT_GROUND_MATERIALS] = {"ground-plain.amat", "ground-plain-2.amat",
                                                      "ground-lit.amat", "ground-lit-2.amat"};
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const HGrTexture textures[2] = {Keep(GrSceneBlockTexture(white)),
                                    Keep(GrSceneBlockTexture(white))};
    const uint32_t transform = 0;
    for (uint32_t i = 0; i < AMAT_GROUND_MATERIALS; ++i) {
        const AmatBuiltinData& data = g_amatGroundMaterials[i];
        EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/" + files[i]), Bytes(data)) << i;
        HGrMaterial material =
            Keep(GrMaterialCreateBinary(data.size, data.bytes, 2, textures, 1, &transform, 0));
        ASSERT_TRUE(material) << i;
        EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 1u) << i;
    }
}

// The terrain's materials: each block holds its file's bytes and the software device takes its
// programs, the shining ones with the cube map as their last texture.
TEST_F(AmatBuiltinOnDevice, TheTerrainMaterialsAreAccepted) {
    const struct {
        const char* file;
        uint32_t textures;
        bool cube;
    } materials[AMAT_TERRAIN_MATERIALS] = {
        {"terrain-detailed.amat", 4, false},      {"terrain-lores.amat", 2, false},
        {"terrain-detailed-shine.amat", 6, true}, {"terrain-detailed-shine-cheap.amat", 5, true},
        {"terrain-lores-shine.amat", 4, true},    {"terrain-lores-shine-cheap.amat", 3, true}};
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t grey = 0xFF808080;
    const HGrTexture flat = Keep(GrSceneBlockTexture(white));
    const HGrTexture cube = Keep(GrTextureCubeCreateSolid(&grey, 0));
    for (uint32_t i = 0; i < AMAT_TERRAIN_MATERIALS; ++i) {
        SCOPED_TRACE(materials[i].file);
        const AmatBuiltinData& data = g_amatTerrainMaterials[i];
        EXPECT_EQ(ReadFile(std::string(AMAT_BUILTIN_DIR) + "/" + materials[i].file), Bytes(data));
        HGrTexture textures[6];
        for (uint32_t t = 0; t < materials[i].textures; ++t)
            textures[t] = materials[i].cube && t + 1 == materials[i].textures ? cube : flat;
        HGrMaterial material = Keep(GrMaterialCreateBinary(
            data.size, data.bytes, materials[i].textures, textures, 0, nullptr, 0));
        ASSERT_TRUE(material);
        EXPECT_EQ(GrDeviceValidateMaterial(m_device, material), 1u);
    }
}

// The lit ground material reads the light map (stage 1) at the coordinates its model's texture
// transform 0 gives the view-space position (x, y, z, 1), the whole matrix. Two quads in one
// frame, each with its own transform: the left half of the light map is lit, the right half
// dark. A translation the 2-D form would multiply by the depth (5) lands in the other half.
TEST_F(AmatBuiltinOnDevice, TheLitGroundMaterialReadsTheLightMapThroughTextureTransform0) {
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const uint32_t shade[4] = {0x00FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0xFFFFFFFF};
    const HGrTexture textures[2] = {Keep(GrSceneBlockTexture(white)),
                                    Keep(GrSceneBlockTexture(shade))};
    const uint32_t transform = 0;
    const AmatBuiltinData& data = g_amatGroundMaterials[AMAT_GROUND_LIT];
    HGrMaterial material =
        Keep(GrMaterialCreateBinary(data.size, data.bytes, 2, textures, 1, &transform, 0));
    ASSERT_TRUE(material);
    ASSERT_EQ(GrDeviceValidateMaterial(m_device, material), 1u);
    const float sun[4] = {1, 1, 1, 1}, ambient[4] = {0.25f, 0.25f, 0.25f, 1};
    const float const1[4] = {6.2831855f, -3.1415927f, 1, -0.5f}, still[4] = {0, 0, 0, 0};
    GrDeviceSetShaderConstant(m_device, GrMaterialConstantRegister("lightDiffusePlusAmbient", 1),
                              sun);
    GrDeviceSetShaderConstant(m_device, GrMaterialConstantRegister("lightAmbient", 1), ambient);
    GrDeviceSetShaderConstant(m_device, GrMaterialConstantRegister("znConst1", 1), const1);
    GrDeviceSetShaderConstant(m_device, GrMaterialConstantRegister("znAfs", 1), still);
    const struct {
        float x;
        float u;   // the light map's u for every point of the quad
        Rgba want;
    } cases[] = {{-1.3f, 0.35f, {255, 255, 255, 255}}, {1.3f, 0.65f, {64, 64, 64, 255}}};
    std::vector<HGrModel> models;
    for (const auto& c : cases) {
        models.push_back(Quad(c.x, 0, 0, material));
        GrModelSetColor(models.back(), 0xFFFFFFFF);
        const float row0[4] = {0, 0, 0, c.u}, row1[4] = {0, 0, 0, 0.25f}, row2[4] = {0, 0, 1, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        GrTransformMultiplyRows(GR_TRANSFORM_TEXTURE0, row0, row1, row2);
        GrModelSetTextureTransform(models.back(), 0);
    }
    const std::vector<uint32_t> pixels = DrawFrame(kClear, uint32_t(models.size()), models.data());
    const float scale = kSize / 2.0f / (5.0f * std::tan(0.75f));   // pixels per unit at depth 5
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "quad " << i);
        const uint32_t x = uint32_t(kSize / 2.0f + cases[i].x * scale);
        EXPECT_TRUE(Near(pixels[(kSize / 2) * kSize + x], cases[i].want, 4));
    }
}
