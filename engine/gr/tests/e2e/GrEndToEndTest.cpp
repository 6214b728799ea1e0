// Models drawn by the renderer core on the real back end and the software device, captured
// headless through the device's frame capture: what reaches the pixels, not what is recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Array.h"
#include "base/testing/TestGolden.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrFont.h"
#include "engine/gr/GrGeo.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrModel.h"
#include "engine/gr/GrRender.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTrans.h"
#include "engine/gr/GrFvf.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/tests/e2e/support/GrScene.h"
#include "platform/d3d9/Soft9.h"

namespace {

constexpr uint32_t kGrSize = 64;
constexpr uint32_t kGrClear = 0xFF204060;

struct Rgb {
    int r, g, b;
};
Rgb ToRgb(uint32_t argb) {
    return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
}
testing::AssertionResult Near(uint32_t argb, Rgb want, int tolerance) {
    Rgb got = ToRgb(argb);
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "(" << got.r << ", " << got.g << ", " << got.b << ") is not (" << want.r << ", "
           << want.g << ", " << want.b << ") +-" << tolerance;
}

testing::AssertionResult MatchesGolden(const std::vector<uint32_t>& pixels, Coord2u dims,
                                       const char* name) {
    return TestGoldenMatches(TestImageFromXrgb(pixels.data(), dims.x, dims.y),
                             std::filesystem::path(GR_E2E_GOLDEN_DIR) / name);
}

class GrEndToEndTest : public CGrSceneTest {
protected:
    GrEndToEndTest() : CGrSceneTest({kGrSize, kGrSize}) {}

    HGrTexture Texture(const uint32_t blocks[4]) { return Keep(GrSceneBlockTexture(blocks)); }

    // A quad from (-2, -2) to (2, 2) at z = 10; with a vertex colour when `diffuse` is non-zero.
    HGrGeoset Quad(uint32_t diffuse = 0) { return Keep(GrSceneQuad({-2, -2, 2, 2}, 10, diffuse)); }

    HGrModel Model(HGrGeoset geoset, HGrMaterial material) {
        return Keep(GrSceneModel(geoset, material));
    }

    // Clears, draws the model and captures the frame (kGrSize x kGrSize, ARGB).
    std::vector<uint32_t> Render(HGrModel model) { return DrawFrame(kGrClear, 1, &model); }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
        return pixels[y * kGrSize + x];
    }
};

TEST_F(GrEndToEndTest, AWhiteTextureLitHeadOnTakesTheLightColour) {
    const uint32_t white[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    HGrTexture texture = Texture(white);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_OP_MODULATE_ARG | GR_TEXFLAG_DIFFUSE_COLOR;
    HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0));
    HGrModel model = Model(Quad(), material);

    const uint8_t orange[3] = {255, 128, 0};
    HGrLight light = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, orange, 1.0f));
    const float ahead[3] = {0, 0, 1};   // shines away from the camera onto the quad's face
    GrLightSetDirection(light, ahead, 0);

    std::vector<uint32_t> pixels = Render(model);
    EXPECT_TRUE(Near(At(pixels, kGrSize / 2, kGrSize / 2), {255, 128, 0}, 1));
    EXPECT_TRUE(Near(At(pixels, 2, 2), ToRgb(kGrClear), 0));
    EXPECT_TRUE(Near(At(pixels, kGrSize - 3, kGrSize / 2), ToRgb(kGrClear), 0));

    const uint8_t red[3] = {255, 0, 0};
    GrLightSetColor(light, red, 1.0f);
    pixels = Render(model);
    EXPECT_TRUE(Near(At(pixels, kGrSize / 2, kGrSize / 2), {255, 0, 0}, 1));
    EXPECT_TRUE(Near(At(pixels, 2, kGrSize - 3), ToRgb(kGrClear), 0));

    // Shining from behind the quad, the light leaves its face unlit.
    const float behind[3] = {0, 0, -1};
    GrLightSetDirection(light, behind, 0);
    pixels = Render(model);
    EXPECT_TRUE(Near(At(pixels, kGrSize / 2, kGrSize / 2), {0, 0, 0}, 1));
}

TEST_F(GrEndToEndTest, AModulatePassMultipliesTexelsByTheVertexColour) {
    // Red, green / blue, white; the vertex colour halves green and drops blue to a quarter.
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    HGrTexture texture = Texture(texels);
    const uint32_t bufferOp = 0, stageCount = 1;
    const uint32_t args = GR_STAGE_ARG_TEXTURE_COLOR | GR_STAGE_ARG2_DIFFUSE_COLOR;
    const uint32_t colorOp = 13, alphaOp = 16;
    HGrMaterial material =
        Keep(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &args, &texture, &colorOp,
                                    &alphaOp, nullptr, nullptr, nullptr, 0, 0));
    HGrModel model = Model(Quad(0xFFFF8040), material);

    std::vector<uint32_t> pixels = Render(model);
    // The quad spans the middle of the frame; each block covers one quarter of it, so the
    // pixels around each quarter's centre sample that block only.
    const Rgb mid = {255, 128, 64};
    struct Case {
        uint32_t block;
        Rgb want;
    } cases[4] = {{0, {mid.r, 0, 0}}, {1, {0, mid.g, 0}}, {2, {0, 0, mid.b}}, {3, mid}};
    // Quad half-width in pixels: 2 / (10 * tan(0.75)) of half the frame.
    const float half = 2.0f / (10.0f * std::tan(0.75f)) * kGrSize / 2;
    for (const Case& c : cases) {
        const float dx = (c.block % 2 ? 0.5f : -0.5f) * half;
        const float dy = (c.block / 2 ? 0.5f : -0.5f) * half;
        const uint32_t x = uint32_t(kGrSize / 2.0f + dx), y = uint32_t(kGrSize / 2.0f + dy);
        EXPECT_TRUE(Near(At(pixels, x, y), c.want, 1)) << "block " << c.block;
    }
    EXPECT_TRUE(Near(At(pixels, 1, 1), ToRgb(kGrClear), 0));
}

// The model's colour reaches the pixels only through a material that takes the constant colour;
// a solid material keeps its own colour whatever the model's.
TEST_F(GrEndToEndTest, OnlyATintedMaterialTakesTheModelColour) {
    const uint32_t white = 0xFFFFFFFF;
    HGrModel tinted = Model(Quad(), Keep(GrMaterialCreateTinted(0)));
    HGrModel solid = Model(Quad(), Keep(GrMaterialCreateSolid(&white)));
    const Rgb clear = ToRgb(kGrClear);
    auto over = [&](int c, int under) { return (c * 128 + under * 127 + 127) / 255; };
    struct Case {
        HGrModel model;
        uint32_t color;
        Rgb want;
    } cases[] = {
        {tinted, 0xFF3080C0, {0x30, 0x80, 0xC0}},
        {tinted, 0x80FF0000, {over(255, clear.r), over(0, clear.g), over(0, clear.b)}},
        {solid, 0xFF3080C0, {255, 255, 255}},
        {solid, 0x80FF0000, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        GrModelSetColor(c.model, c.color);
        std::vector<uint32_t> pixels = Render(c.model);
        EXPECT_TRUE(Near(At(pixels, kGrSize / 2, kGrSize / 2), c.want, 2))
            << (c.model == tinted ? "tinted " : "solid ") << std::hex << c.color;
        EXPECT_TRUE(Near(At(pixels, 1, 1), clear, 0));
    }
}

TEST_F(GrEndToEndTest, ACaptureConvertsTheFrameAndZeroesWhatItCannotRead) {
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFFFF0000);
    GrDeviceFlush(m_device);
    // A 16-bit image wider than the frame: the frame converted, the rest zero.
    std::vector<uint16_t> image(2 * kGrSize * 2, 0xBEEF);
    EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_RGB_565, {2 * kGrSize, 2}, image.data()),
              1u);
    EXPECT_EQ(image[0], 0xF800);
    EXPECT_EQ(image[kGrSize - 1], 0xF800);
    EXPECT_EQ(image[kGrSize], 0);
    EXPECT_EQ(image[2 * kGrSize + 1], 0xF800);

    // A failed read-back clears only the caller's own bytes (a guard word follows them).
    std::vector<uint16_t> guarded(kGrSize * kGrSize + 2, 0xBEEF);
    Soft9Inject("GetRenderTargetData", E_FAIL);
    EXPECT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_RGB_565, {kGrSize, kGrSize}, guarded.data()),
              0u);
    EXPECT_EQ(guarded[0], 0);
    EXPECT_EQ(guarded[kGrSize * kGrSize - 1], 0);
    EXPECT_EQ(guarded[kGrSize * kGrSize], 0xBEEF);
    GrDeviceEndFrame(m_device);
}

TEST_F(GrEndToEndTest, AModelDrawnIntoARenderTargetShowsOnAQuadTexturedWithIt) {
    ASSERT_TRUE(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS);
    constexpr uint32_t kTarget = 128;
    HGrTexture target = Keep(GrTextureCreateRenderTarget({kTarget, kTarget}, false));
    ASSERT_TRUE(target);

    // Into the target: blue, with a red quad in its middle.
    const uint32_t red = 0xFFFF0000;
    HGrModel inner = Model(Quad(), Keep(GrMaterialCreateSolidEx(&red, 0, 0)));
    GrDeviceSetRenderTarget(m_device, target, 1);
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF0000FF);
    GrDeviceRenderModels(m_device, 1, &inner, 0);
    GrDeviceSetRenderTarget(m_device, nullptr, 1);

    // On the screen the textured quad nearly fills the frame under a narrow field of view.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.4f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = 0;
    HGrMaterial shown = Keep(GrMaterialCreate(1, &target, &op, &flags, nullptr, nullptr, 0, 0));
    std::vector<uint32_t> pixels = Render(Model(Quad(), shown));
    EXPECT_TRUE(Near(At(pixels, kGrSize / 2, kGrSize / 2), {255, 0, 0}, 1));
    EXPECT_TRUE(Near(At(pixels, kGrSize / 2 - 20, kGrSize / 2), {0, 0, 255}, 1));
    EXPECT_TRUE(Near(At(pixels, 0, 0), ToRgb(kGrClear), 0));
}

TEST_F(GrEndToEndTest, ADeviceThatCannotDrawIntoTexturesSaysSo) {
    HandleRelease(m_device);
    m_device = nullptr;
    Soft9Config config = Soft9DefaultConfig();
    config.adapters[0].renderTargetFormats.clear();
    Soft9Configure(config);
    m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_device);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_EQ(GrDeviceValidate(m_device), 1u);
    EXPECT_FALSE(GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & GR_CAPS_RENDER_TARGETS);
}

TEST_F(GrEndToEndTest, ALineOfTextInTheBuiltInFontMatchesItsGoldenImage) {
    // A frame a line of text high; y runs upward from the bottom of the frame, one unit a pixel.
    constexpr Coord2u dims = {192, 32};
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, dims.x);
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, dims.y);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    ASSERT_EQ(GrDeviceValidate(m_device), 1u);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, float(dims.x), float(dims.y)}, 1);

    HGrFont font = Keep(GrFontCreateDefault());
    const Coord2u cell = GrFontGetMetrics(font);
    const std::u16string text = u"Quelvane 0123 gjy!";
    const uint32_t color = 0xFFFFE080;
    // At the font's own cell height, so every glyph texel lands on one pixel.
    HGrModel model =
        Keep(GrFontBuildModel(font, text.data(), uint32_t(text.size()), float(cell.y), {4, 6, 0.5f},
                              {0, 0, float(dims.x), float(dims.y)}, &color, 0));
    ASSERT_TRUE(model);
    GrModelSetViewState(model);

    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, kGrClear);
    GrDeviceRenderModels(m_device, 1, &model, 0);
    GrDeviceFlush(m_device);
    std::vector<uint32_t> pixels(dims.x * dims.y, 0xDEADDEAD);
    ASSERT_EQ(GrDeviceCaptureFrame(m_device, GR_FORMAT_XRGB_8888, dims, pixels.data()), 1u);
    GrDeviceEndFrame(m_device);
    EXPECT_TRUE(MatchesGolden(pixels, dims, "text-line.png"));
}

}   // namespace
