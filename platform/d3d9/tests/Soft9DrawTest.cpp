// Drawing on the software device: small scenes read back exactly. Fill rules, texture copies,
// depth, fog, blending, the write mask, clipping, culling, wireframe, the fixed-function
// cascade and ps_1_1 programs, and the same pixels whatever the thread count.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/Soft9Capture.h"
#include "platform/d3d9/Soft9Int.h"
#include "platform/d3d9/tests/Soft9Headless.h"

namespace {

struct Vertex {   // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t FVF_UI = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

class Soft9Draw : public testing::Test {
protected:
    void SetUp() override { Open(64, 64, D3DFMT_D24S8); }
    void TearDown() override {
        Close();
        Soft9SetThreadCount(0);
        Soft9SetFramesDrawn(true);
        Soft9Configure(Soft9DefaultConfig());
    }
    void Open(uint32_t width, uint32_t height, uint32_t depthFormat,
              uint32_t backFormat = D3DFMT_X8R8G8B8) {
        Soft9Configure(Soft9DefaultConfig());
        m_device = Soft9OpenHeadless(u"Soft9DrawTest", width, height, depthFormat, backFormat,
                                     &m_window, &m_d3d);
        ASSERT_TRUE(m_d3d);
        ASSERT_TRUE(m_device);
        ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_back), D3D_OK);
        m_width = width;
        m_height = height;
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetFVF(FVF_UI);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_device->BeginScene();
    }
    void Close() {
        if (!m_device)
            return;
        m_device->EndScene();
        m_back->Release();
        m_device->Release();
        m_d3d->Release();
        Win32DestroyWindow(m_window);
        m_device = nullptr;
    }
    uint32_t Pixel(uint32_t x, uint32_t y) {
        Soft9SurfaceView view = Soft9ViewSurface(m_back);
        uint32_t value;
        memcpy(&value, view.bits + (size_t)y * view.pitch + x * 4, 4);
        return value;
    }
    std::vector<uint8_t> Frame() {
        Soft9SurfaceView view = Soft9ViewSurface(m_back);
        return std::vector<uint8_t>(view.bits, view.bits + (size_t)view.pitch * view.height);
    }
    // A rectangle as two triangles sharing the diagonal.
    void Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        Vertex v[6] = {{x0, y0, z, 1, color, u0, v0}, {x1, y0, z, 1, color, u1, v0},
                       {x1, y1, z, 1, color, u1, v1}, {x0, y0, z, 1, color, u0, v0},
                       {x1, y1, z, 1, color, u1, v1}, {x0, y1, z, 1, color, u0, v1}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)), D3D_OK);
    }
    // Levels after the first hold the first's texels from its top left corner with their colour
    // inverted, so that each level shows.
    IDirect3DTexture9* Texture(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb,
                               uint32_t levels = 1) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, levels, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        for (uint32_t level = 0; level < levels; ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            for (uint32_t y = 0; y < std::max(1u, height >> level); ++y)
                for (uint32_t x = 0; x < std::max(1u, width >> level); ++x) {
                    uint32_t texel = argb[y * width + x] ^ (level ? 0x00FFFFFFu : 0u);
                    memcpy((uint8_t*)locked.pBits + y * locked.Pitch + x * 4, &texel, 4);
                }
            texture->UnlockRect(level);
        }
        return texture;
    }
    // An A8R8G8B8 render-target texture (its alpha shows) and its surface.
    IDirect3DTexture9* TargetTexture(uint32_t width, uint32_t height, IDirect3DSurface9** surface) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &texture, nullptr),
                  D3D_OK);
        if (texture)
            texture->GetSurfaceLevel(0, surface);
        return texture;
    }
    uint32_t Count(uint32_t value) {
        uint32_t count = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x)
                count += Pixel(x, y) == value;
        return count;
    }

    Win32Hwnd m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    IDirect3DSurface9* m_back = nullptr;
    uint32_t m_width = 0, m_height = 0;
};

TEST_F(Soft9Draw, SharedEdgesAreDrawnOnceByTheTopLeftRule) {
    // Additive blending shows any pixel drawn twice.
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Edges through pixel centres: the left and top ones own them, right and bottom do not.
    Quad(2, 2, 10, 10, 0xFF404040);
    EXPECT_EQ(Count(0xFF404040), 64u);
    EXPECT_EQ(Pixel(2, 2), 0xFF404040u);
    EXPECT_EQ(Pixel(10, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(5, 10), 0xFF000000u);
    // A fan of triangles around a centre between pixels, and a quad sharing the edge at x = 30.
    Quad(20.5f, 20.25f, 30, 29.75f, 0xFF404040);
    Quad(30, 20.25f, 40.5f, 29.75f, 0xFF404040);
    const float cx = 25.3f, cy = 45.7f;
    const float ring[8][2] = {{20, 40}, {25.3f, 38}, {31, 40.5f}, {33, 45.7f},
                              {31, 51}, {25.3f, 53}, {19, 51},    {17.5f, 45.7f}};
    for (uint32_t i = 0; i < 8; ++i) {
        const float* a = ring[i];
        const float* b = ring[(i + 1) % 8];
        Vertex v[3] = {{cx, cy, 0.5f, 1, 0xFF404040, 0, 0},
                       {a[0], a[1], 0.5f, 1, 0xFF404040, 0, 0},
                       {b[0], b[1], 0.5f, 1, 0xFF404040, 0, 0}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex)), D3D_OK);
    }
    EXPECT_EQ(Count(0xFF808080), 0u);
    EXPECT_EQ(Pixel(30, 25), 0xFF404040u);
    EXPECT_EQ(Pixel(25, 45), 0xFF404040u);
}

TEST_F(Soft9Draw, HalfTexelOffsetQuadCopiesTheTextureExactly) {
    std::vector<uint32_t> texels(16 * 8);
    for (uint32_t i = 0; i < texels.size(); ++i)
        texels[i] = 0xFF000000 | (i * 0x9E3779B9u >> 8);
    IDirect3DTexture9* texture = Texture(16, 8, texels);
    m_device->SetTexture(0, texture);
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SCOPED_TRACE(filter);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        Quad(3.5f, 5.5f, 19.5f, 13.5f, 0xFFFFFFFF);   // the texture at (4, 6)
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(Pixel(4 + x, 6 + y), texels[y * 16 + x]) << x << "," << y;
        EXPECT_EQ(Pixel(3, 6), 0xFF000000u);
        EXPECT_EQ(Pixel(20, 6), 0xFF000000u);
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Soft9Draw, ModulateStageGivesTexelTimesDiffuseAtTexelCentres) {
    IDirect3DTexture9* texture = Texture(2, 2, {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFFFFFFFF});
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // A 2x2 texture stretched over 8x8 pixels: the centres of texels 0 and 1 fall on pixels 2
    // and 6.
    Quad(0, 0, 8, 8, 0xFF808080);
    EXPECT_EQ(Pixel(2, 2), 0xFF800000u);
    EXPECT_EQ(Pixel(6, 2), 0xFF008000u);
    EXPECT_EQ(Pixel(2, 6), 0xFF000080u);
    EXPECT_EQ(Pixel(6, 6), 0xFF808080u);
    EXPECT_EQ(Pixel(4, 2), 0xFF404000u);   // halfway between red and green
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Soft9Draw, ANewDeviceTextureFactorIsOpaqueWhite) {
    uint32_t factor = 0;
    EXPECT_EQ(m_device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor), D3D_OK);
    EXPECT_EQ(factor, 0xFFFFFFFFu);
    // Modulating by the unset factor keeps the texels.
    IDirect3DTexture9* texture = Texture(2, 2, {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699});
    m_device->SetTexture(0, texture);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    Quad(0, 0, 8, 8, 0xFF000000);
    EXPECT_EQ(Pixel(4, 4), 0xFF336699u);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(Soft9Draw, EveryFormatSamplesAsFloatAndMipsFollowTheScale) {
    // An A8R8G8B8 target shows the sampled alpha too.
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = TargetTexture(8, 8, &surface);
    ASSERT_TRUE(target);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    auto read = [&](uint32_t x) {
        Soft9SurfaceView view = Soft9ViewSurface(surface);
        uint32_t pixel;
        memcpy(&pixel, view.bits + x * 4, 4);
        return pixel;
    };
    struct Case {
        const char* what;
        uint32_t format, edge;
        std::vector<uint8_t> bits;   // the first row of blocks, or the one texel
        uint32_t x, want;
    };
    const std::vector<uint8_t> red4 = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};    // red > blue
    const std::vector<uint8_t> blue3 = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};   // blue < red
    std::vector<uint8_t> dxt3 = {0xF8, 0, 0, 0, 0, 0, 0, 0};
    dxt3.insert(dxt3.end(), red4.begin(), red4.end());
    std::vector<uint8_t> dxt5 = {0xFF, 0x00, 0x50, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0, 0, 0, 0, 0};
    for (const Case& c : {
             Case{"DXT1 two thirds", D3DFMT_DXT1, 4, red4, 2, 0xFFAA0055},
             Case{"DXT1 one third", D3DFMT_DXT1, 4, red4, 3, 0xFF5500AA},
             Case{"DXT1 half", D3DFMT_DXT1, 4, blue3, 2, 0xFF7F007F},
             Case{"DXT1 transparent", D3DFMT_DXT1, 4, blue3, 3, 0x00000000},
             Case{"DXT3 explicit alpha", D3DFMT_DXT3, 4, dxt3, 0, 0x88FF0000},
             Case{"DXT5 interpolated alpha", D3DFMT_DXT5, 4, dxt5, 1, 0xDAFF0000},
             Case{"DXT5 alpha 0", D3DFMT_DXT5, 4, dxt5, 2, 0x00FF0000},
             Case{"V8U8 signed", D3DFMT_V8U8, 1, {0x7F, 0x81}, 0, 0xFFFF00FF},
             Case{"L8", D3DFMT_L8, 1, {0x40}, 0, 0xFF404040},
             Case{"A8", D3DFMT_A8, 1, {0x80}, 0, 0x80000000},
             Case{"R5G6B5", D3DFMT_R5G6B5, 1, {0x1F, 0x00}, 0, 0xFF0000FF},
             Case{"A4R4G4B4", D3DFMT_A4R4G4B4, 1, {0x00, 0x8F}, 0, 0x88FF0000},
         }) {
        SCOPED_TRACE(c.what);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(c.edge, c.edge, 1, 0, c.format, D3DPOOL_MANAGED, &texture,
                                          nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        memcpy(locked.pBits, c.bits.data(), c.bits.size());
        texture->UnlockRect(0);
        m_device->SetTexture(0, texture);
        Quad(0, 0, 4, 4, 0xFFFFFFFF);
        EXPECT_EQ(read(c.x), c.want);
        m_device->SetTexture(0, nullptr);
        texture->Release();
    }

    // Two levels, red then green: a 4x4 texture over 2x2 pixels is at level 1.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    for (uint32_t level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, 0);
        for (uint32_t i = 0; i < (16u >> (2 * level)); ++i)
            ((uint32_t*)locked.pBits)[i] = level ? 0xFF00FF00 : 0xFFFF0000;
        texture->UnlockRect(level);
    }
    m_device->SetTexture(0, texture);
    struct MipCase {
        uint32_t mipFilter, lod, want;
    };
    for (const MipCase& c :
         {MipCase{D3DTEXF_NONE, 0, 0xFFFF0000}, MipCase{D3DTEXF_POINT, 0, 0xFF00FF00},
          MipCase{D3DTEXF_NONE, 1, 0xFF00FF00}}) {
        SCOPED_TRACE(testing::Message() << c.mipFilter << " " << c.lod);
        m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mipFilter);
        texture->SetLOD(c.lod);
        Quad(0, 0, 2, 2, 0xFFFFFFFF);
        EXPECT_EQ(read(0), c.want);
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
    m_device->SetRenderTarget(0, m_back);
    surface->Release();
    target->Release();
}

// The level choice against the logarithm of the longer gradient's length, taken as it stands,
// over gradients dense around every step of the level (lengths of 2^(k/2) and a few floats
// either side, the 1:1 gradients of screen-aligned art included), gradients that are no number
// or overflow, biases that move the steps off the powers of two, and every mip filter with
// different and equal filters either side of level 0, from the top level and from a later one.
TEST(Soft9Level, TheChoiceIsTheLogarithmsOverADenseTableOfGradients) {
    auto reference = [](const Soft9SamplerSetup& sampler, uint32_t levelCount, uint32_t width,
                        uint32_t height, const float* g) {
        uint32_t last = levelCount - 1, first = std::min(sampler.firstLevel, last);
        float dx = std::hypot(g[0] * (float)width, g[1] * (float)height);
        float dy = std::hypot(g[2] * (float)width, g[3] * (float)height);
        float rho = std::max(dx, dy);
        float lod = rho > 0.0f ? std::log2(rho) + sampler.lodBias : -1.0e9f;
        if (!std::isfinite(lod))
            lod = lod > 0 ? 1.0e9f : -1.0e9f;
        uint32_t filter = lod > 0.0f ? sampler.minFilter : sampler.magFilter;
        if (filter == D3DTEXF_ANISOTROPIC)
            filter = D3DTEXF_LINEAR;
        Soft9LevelChoice choice = {filter, first, first, 0.0f};
        if (sampler.mipFilter == D3DTEXF_NONE || lod <= 0.0f)
            return choice;
        if (sampler.mipFilter == D3DTEXF_POINT) {
            float nearest = std::floor(std::min(lod, 64.0f) + 0.5f);
            choice.level0 = choice.level1 = std::clamp((uint32_t)nearest, first, last);
            return choice;
        }
        float capped = std::min(lod, 64.0f);
        float whole = std::floor(capped);
        choice.level0 = std::clamp((uint32_t)whole, first, last);
        choice.level1 = std::clamp((uint32_t)whole + 1, first, last);
        choice.part = capped - whole;
        return choice;
    };
    std::vector<std::array<float, 4>> gradients;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f), share(0.0f, 1.0f);
    for (int32_t k = -8; k <= 30; ++k) {
        float length = std::exp2((float)k / 2);
        for (int32_t step = -3; step <= 3; ++step) {
            float at = length;
            for (int32_t s = 0; s < std::abs(step); ++s)
                at = std::nextafter(at, step < 0 ? 0.0f : INFINITY);
            // Along an axis, exactly the length; in other directions, the rounding's.
            gradients.push_back({at / 64, 0, 0, at / 32});
            gradients.push_back({0, at / 32, at / 64 * share(random), 0});
            float turn = angle(random);
            gradients.push_back({at * std::cos(turn) / 64, at * std::sin(turn) / 32,
                                 -at * share(random) / 64, at * share(random) / 32});
        }
    }
    for (float one : {1.0f / 64, 1.0f / 32})
        gradients.push_back({one, one, -one, one});
    for (float odd : {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1.0e30f, 3.0e38f, 1.0e-40f})
        for (uint32_t c = 0; c < 4; ++c) {
            std::array<float, 4> g = {1.0f / 64, 0.0f, 0.0f, 1.0f / 32};
            g[c] = odd;
            gradients.push_back(g);
            gradients.push_back({odd, odd, odd, odd});
        }
    const uint32_t filters[][2] = {{D3DTEXF_LINEAR, D3DTEXF_POINT},
                                   {D3DTEXF_POINT, D3DTEXF_LINEAR},
                                   {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
                                   {D3DTEXF_LINEAR, D3DTEXF_LINEAR}};
    uint32_t compared = 0;
    for (float bias : {0.0f, -0.5f, 0.25f, 1.0f, -3.0f, 0.3f, 1.0e9f, INFINITY, NAN})
        for (uint32_t mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR})
            for (const uint32_t* filter : filters)
                for (uint32_t levels : {1u, 7u, 40u})
                    for (uint32_t firstLevel : {0u, 2u}) {
                        Soft9SamplerSetup sampler;
                        sampler.minFilter = filter[0];
                        sampler.magFilter = filter[1];
                        sampler.mipFilter = mip;
                        sampler.lodBias = bias;
                        sampler.firstLevel = firstLevel;
                        for (const std::array<float, 4>& g : gradients) {
                            Soft9LevelChoice want = reference(sampler, levels, 64, 32, g.data());
                            Soft9LevelChoice got =
                                Soft9ChooseLevel(sampler, levels, 64, 32, g.data());
                            bool blends = want.level1 != want.level0 && want.part > 0.0f;
                            bool same =
                                got.filter == want.filter && got.level0 == want.level0 &&
                                (got.level1 != got.level0 && got.part > 0.0f) == blends &&
                                (!blends || (got.level1 == want.level1 && got.part == want.part));
                            ++compared;
                            if (!same)
                                ADD_FAILURE() << "bias " << bias << " mip " << mip << " filters "
                                              << filter[0] << "/" << filter[1] << " levels "
                                              << levels << " from " << firstLevel << " gradient "
                                              << g[0] << " " << g[1] << " " << g[2] << " " << g[3];
                        }
                    }
    EXPECT_GT(compared, 100000u);
}

// A texture of one colour in every texel and level is sampled without reading a texel: the
// shortcut gives the filters' own results bit for bit, in every filter, address mode and level
// choice and at any coordinates; one texel of another colour, in any level, turns it off.
TEST_F(Soft9Draw, ASolidTextureSamplesAsItsFilteredTexels) {
    auto texture = [&](uint32_t format, uint32_t odd) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(m_device->CreateTexture(8, 4, 3, 0, format, D3DPOOL_MANAGED, &made, nullptr),
                  D3D_OK);
        for (uint32_t level = 0; level < 3; ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(made->LockRect(level, &locked, nullptr, 0), D3D_OK);
            auto* texels = static_cast<uint32_t*>(locked.pBits);
            for (uint32_t i = 0; i < (8u >> level) * std::max(4u >> level, 1u); ++i)
                texels[i] = 0x80C04020u;
            if (level == odd)
                texels[1] = 0x80C04021u;
            made->UnlockRect(level);
        }
        return made;
    };
    for (uint32_t odd : {0u, 2u}) {
        IDirect3DTexture9* spotted = texture(D3DFMT_A8R8G8B8, odd);
        EXPECT_FALSE(Soft9TextureView(spotted)->uniform) << "odd texel in level " << odd;
        spotted->Release();
    }
    std::vector<float> u, v;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    for (uint32_t i = 0; i < 40; ++i) {
        u.push_back(spread(random));
        v.push_back(spread(random));
    }
    for (float odd : {NAN, INFINITY, -INFINITY, 1.0e30f, -0.0f, 0.999999f})
        for (float other : {0.5f, odd}) {
            u.push_back(odd);
            v.push_back(other);
        }
    float gradients[4][SOFT9_LANES];
    for (uint32_t format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        IDirect3DTexture9* solid = texture(format, ~0u);
        const Soft9TexView* view = Soft9TextureView(solid);
        ASSERT_TRUE(view->uniform);
        Soft9TexView filtered = *view;
        filtered.uniform = false;
        for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC})
            for (uint32_t mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR})
                for (uint32_t address : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP})
                    for (float scale : {0.01f, 0.3f, 1.0f}) {
                        Soft9SamplerSetup sampler;
                        sampler.minFilter = sampler.magFilter = filter;
                        sampler.mipFilter = mip;
                        sampler.addressU = sampler.addressV = address;
                        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                            gradients[0][l] = gradients[3][l] = scale * float(l + 1);
                            gradients[1][l] = gradients[2][l] = 0.0f;
                        }
                        for (size_t first = 0; first + SOFT9_LANES <= u.size(); first += 4) {
                            Soft9Lanes want, got;
                            sampler.view = &filtered;
                            Soft9SampleLanes(sampler, &u[first], &v[first], nullptr, gradients,
                                             0xB7, &want);
                            sampler.view = view;
                            Soft9SampleLanes(sampler, &u[first], &v[first], nullptr, gradients,
                                             0xB7, &got);
                            ASSERT_EQ(memcmp(&want, &got, sizeof(want)), 0)
                                << "format " << format << " filter " << filter << " mip " << mip
                                << " address " << address << " from " << first;
                        }
                    }
        solid->Release();
    }
}

// A 2-D texture of 32-bit texels samples eight lanes at once: the same texels, bit for bit, as
// the lane-by-lane filters, with and without 256-bit vectors, in every filter pair, mip filter,
// address mode, bias and first level; with lanes that fall on different levels, lanes that
// straddle the magnified and minified filters, lanes not drawn and coordinates of no number or
// far off; on power-of-two sizes and others. Runs of lanes at texel centres, along one axis or
// both, of the first two levels give the filters' weights of exactly 0.
TEST_F(Soft9Draw, LaneWideSamplingGivesTheLaneByLaneTexels) {
    std::mt19937 random(11);
    auto texture = [&](uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(m_device->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &made,
                                          nullptr),
                  D3D_OK);
        for (uint32_t level = 0; level < levels; ++level) {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(made->LockRect(level, &locked, nullptr, 0), D3D_OK);
            uint32_t rows = std::max(height >> level, 1u), columns = std::max(width >> level, 1u);
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < columns; ++x) {
                    uint32_t argb = (uint32_t)random();
                    memcpy((uint8_t*)locked.pBits + y * locked.Pitch + x * 4, &argb, 4);
                }
            made->UnlockRect(level);
        }
        return made;
    };
    std::vector<float> u, v;
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    for (uint32_t i = 0; i < 48; ++i) {
        u.push_back(spread(random));
        v.push_back(spread(random));
    }
    for (float odd : {NAN, INFINITY, -INFINITY, 1.0e30f, -1.0e9f, -0.0f, 0.999999f, 1.0f})
        for (float other : {0.37f, odd}) {
            u.push_back(odd);
            v.push_back(other);
        }
    const uint32_t filters[][2] = {{D3DTEXF_POINT, D3DTEXF_POINT},
                                   {D3DTEXF_LINEAR, D3DTEXF_LINEAR},
                                   {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},
                                   {D3DTEXF_LINEAR, D3DTEXF_POINT},
                                   {D3DTEXF_POINT, D3DTEXF_LINEAR}};
    const uint32_t addresses[][2] = {{D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                                     {D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP},
                                     {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}};
    struct Texture {
        uint32_t format, width, height, levels;
    };
    uint32_t compared = 0;
    const size_t randomCount = u.size();
    for (const Texture& t :
         {Texture{D3DFMT_A8R8G8B8, 8, 4, 4}, Texture{D3DFMT_X8R8G8B8, 6, 5, 3}}) {
        // Blocks of 16 (every window of eight lanes within one): u and v at centres, u at
        // centres and v between them or anywhere, v at centres and u at texel edges.
        u.resize(randomCount);
        v.resize(randomCount);
        for (uint32_t level : {0u, 1u}) {
            const float width = float(t.width >> level), height = float(t.height >> level);
            auto centre = [](uint32_t i, float size) { return (float(i % 11) - 2.5f) / size; };
            for (uint32_t block = 0; block < 4; ++block)
                for (uint32_t i = 0; i < 16; ++i) {
                    float otherU = float(i) / width, otherV = block == 1 ? spread(random) : 0.3f;
                    u.push_back(block == 3 ? otherU : centre(i, width));
                    v.push_back(block == 0 || block == 3 ? centre(i * 3, height) : otherV);
                }
        }
        IDirect3DTexture9* made = texture(t.format, t.width, t.height, t.levels);
        const Soft9TexView* view = Soft9TextureView(made);
        ASSERT_TRUE(view->lanes);
        Soft9TexView byLane = *view;
        byLane.lanes = false;
        for (const uint32_t* filter : filters)
            for (uint32_t mip : {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR})
                for (const uint32_t* address : addresses)
                    for (float bias : {0.0f, -0.5f, 0.5f})
                        for (uint32_t firstLevel : {0u, 1u})
                            for (float scale : {0.02f, 0.15f, 0.6f, 0.0f}) {
                                Soft9SamplerSetup sampler;
                                sampler.minFilter = filter[0];
                                sampler.magFilter = filter[1];
                                sampler.mipFilter = mip;
                                sampler.addressU = address[0];
                                sampler.addressV = address[1];
                                sampler.lodBias = bias;
                                sampler.firstLevel = firstLevel;
                                // Lanes from magnified to a few levels down, some at a slant;
                                // at scale 0 gradients of no number, infinite, past the floats
                                // once squared, and tiny.
                                const float odd[SOFT9_LANES] = {NAN,     INFINITY, -INFINITY,
                                                                1.0e30f, 3.0e38f,  1.0e-40f,
                                                                -0.0f,   0.3f};
                                float gradients[4][SOFT9_LANES];
                                for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
                                    gradients[0][l] = scale * float(l * l + 1);
                                    gradients[1][l] = l % 3 ? 0.0f : scale;
                                    gradients[2][l] = l % 2 ? scale * 0.5f : 0.0f;
                                    gradients[3][l] = scale * float(l + 1);
                                    for (uint32_t c = 0; scale == 0.0f && c < 4; ++c)
                                        gradients[c][l] = odd[(l + c * 3) % SOFT9_LANES];
                                }
                                for (size_t first = 0; first + SOFT9_LANES <= u.size(); first += 4)
                                    for (uint32_t mask : {0xFFu, 0xB6u, 0x01u, 0x80u}) {
                                        Soft9Lanes want, got;
                                        sampler.view = &byLane;
                                        Soft9SampleLanes(sampler, &u[first], &v[first], nullptr,
                                                         gradients, mask, &want);
                                        sampler.view = view;
                                        for (bool wide : {true, false}) {
                                            Soft9SetWideVectors(wide);
                                            Soft9SampleLanes(sampler, &u[first], &v[first], nullptr,
                                                             gradients, mask, &got);
                                            ++compared;
                                            ASSERT_EQ(memcmp(&want, &got, sizeof(want)), 0)
                                                << t.width << "x" << t.height << " filters "
                                                << filter[0] << "/" << filter[1] << " mip " << mip
                                                << " address " << address[0] << "/" << address[1]
                                                << " bias " << bias << " first " << firstLevel
                                                << " scale " << scale << " from " << first
                                                << " mask " << mask << " wide " << wide;
                                        }
                                    }
                            }
        Soft9SetWideVectors(true);
        made->Release();
    }
    EXPECT_GT(compared, 100000u);
}

TEST_F(Soft9Draw, DepthTestAndBiasOnBothDepthFormats) {
    for (uint32_t format : {D3DFMT_D24S8, D3DFMT_D16}) {
        SCOPED_TRACE(format);
        Close();
        Open(32, 32, format);
        m_device->SetRenderState(D3DRS_ZENABLE, 1);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        Quad(0, 0, 16, 16, 0xFFFF0000, 0.5f);
        Quad(0, 0, 16, 16, 0xFF00FF00, 0.6f);   // behind: hidden
        EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);
        Quad(0, 0, 16, 16, 0xFF0000FF, 0.5f);   // equal passes less-or-equal
        EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
        m_device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(-0.2f));
        Quad(0, 0, 8, 16, 0xFF00FF00, 0.6f);   // pulled in front by the bias
        m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        EXPECT_EQ(Pixel(4, 8), 0xFF00FF00u);
        EXPECT_EQ(Pixel(12, 8), 0xFF0000FFu);
        // Without depth writes the test still applies and nothing is stored.
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        Quad(0, 0, 16, 16, 0xFFFFFFFF, 0.1f);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        Quad(0, 0, 16, 16, 0xFF00FFFF, 0.45f);
        EXPECT_EQ(Pixel(12, 8), 0xFF00FFFFu);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
        Quad(0, 0, 16, 16, 0xFF000000, 0.4f);
        EXPECT_EQ(Pixel(12, 8), 0xFF00FFFFu);
    }
}

TEST_F(Soft9Draw, BlendFactorsAndOperations) {
    // The source is (0.25, 0.5, 0.75) with alpha 0.5 over a destination of (0.5, 0.25, 1.0).
    struct Case {
        uint32_t src, dest, op, want;
    };
    for (const Case& c : {
             Case{D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF4080BF},
             Case{D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF8040FF},
             Case{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xFF6060DF},
             Case{D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, 0xFF7060CF},
             Case{D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFF2020BF},
             Case{D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFFA0A0FF},
             Case{D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD, 0xFF4080BF},
             Case{D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF8040FF},
             Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0xFF004000},
             Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xFF400040},
             Case{D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0xFF4040BF},
             Case{D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLENDOP_MAX, 0xFF8080FF},
         }) {
        SCOPED_TRACE(testing::Message() << c.src << " " << c.dest << " " << c.op);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        Quad(0, 0, 4, 4, 0xFF8040FF);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, c.src);
        m_device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        m_device->SetRenderState(D3DRS_BLENDOP, c.op);
        Quad(0, 0, 4, 4, 0x804080BF);
        EXPECT_EQ(Pixel(1, 1), c.want);
    }
}

TEST_F(Soft9Draw, ColourWriteMaskKeepsTheMaskedChannels) {
    // An A8R8G8B8 render target shows the alpha channel.
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* target = TargetTexture(8, 8, &surface);
    ASSERT_TRUE(target);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    for (uint32_t mask : {0u, 8u, 15u}) {
        SCOPED_TRACE(mask);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x11223344, 1.0f, 0);
        m_device->SetRenderState(D3DRS_COLORWRITEENABLE, mask);
        Quad(0, 0, 8, 8, 0x80FFFFFF, 0.5f);
        m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        Soft9SurfaceView view = Soft9ViewSurface(surface);
        uint32_t pixel;
        memcpy(&pixel, view.bits + view.pitch + 4, 4);
        EXPECT_EQ(pixel, mask == 0 ? 0x11223344u : mask == 8 ? 0x80223344u : 0x80FFFFFFu);
        // Depth is written whatever the mask: a second quad behind is hidden.
        Quad(0, 0, 8, 8, 0xFF000000, 0.7f);
        view = Soft9ViewSurface(surface);
        memcpy(&pixel, view.bits + view.pitch + 4, 4);
        EXPECT_NE(pixel, 0xFF000000u);
    }
    m_device->SetRenderTarget(0, m_back);
    surface->Release();
    target->Release();
}

// vs_1_1 tokens.
constexpr uint32_t R = 0, V = 1, C = 2, RAST = 4, ATTR = 5, TEXOUT = 6, TEX = 3;
constexpr uint32_t Dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF) {
    return 0x80000000 | type << 28 | mask << 16 | reg;
}
constexpr uint32_t Src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4) {
    return 0x80000000 | type << 28 | swizzle << 16 | reg;
}

struct WorldVertex {   // XYZ | DIFFUSE
    float x, y, z;
    uint32_t diffuse;
};

// oPos = v0 * c0..c3 (rows), oD0 = v5, oFog = c4.x.
IDirect3DVertexShader9* PassShader(IDirect3DDevice9* device) {
    std::vector<uint32_t> tokens = {D3DVS_VERSION_1_1,
                                    31,
                                    0x80000000,
                                    Dst(V, 0),
                                    31,
                                    0x8000000A,
                                    Dst(V, 5),
                                    20,
                                    Dst(RAST, 0),
                                    Src(V, 0),
                                    Src(C, 0),
                                    1,
                                    Dst(ATTR, 0),
                                    Src(V, 5),
                                    1,
                                    Dst(RAST, 1, 1),
                                    Src(C, 4, 0x00),
                                    0xFFFF};
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
    return shader;
}

class Soft9World : public Soft9Draw {
protected:
    void SetUp() override {
        Soft9Draw::SetUp();
        m_shader = PassShader(m_device);
        m_device->SetVertexShader(m_shader);
        m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        const float identity[5][4] = {
            {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
        m_device->SetVertexShaderConstantF(0, &identity[0][0], 5);
    }
    void TearDown() override {
        m_device->SetVertexShader(nullptr);
        m_shader->Release();
        Soft9Draw::TearDown();
    }
    void Triangle(std::array<WorldVertex, 3> v) {
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(WorldVertex)),
                  D3D_OK);
    }
    IDirect3DVertexShader9* m_shader = nullptr;
};

TEST_F(Soft9World, VertexFogBlendsTowardsTheFogColour) {
    m_device->SetRenderState(D3DRS_FOGENABLE, 1);
    m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    for (float fog : {1.0f, 0.25f, 0.0f}) {
        const float c4[4] = {fog, 0, 0, 0};
        m_device->SetVertexShaderConstantF(4, c4, 1);
        Triangle(
            {{{-1, 1, 0.5f, 0xFFFFFFFF}, {3, 1, 0.5f, 0xFFFFFFFF}, {-1, -3, 0.5f, 0xFFFFFFFF}}});
        uint32_t level = (uint32_t)(fog * 255.0f + 0.5f);
        EXPECT_EQ(Pixel(10, 10), 0xFF000000 | level << 16 | level << 8 | 0xFF) << fog;
    }
}

TEST_F(Soft9World, ClipPlanesCullingAndWireframe) {
    const std::array<WorldVertex, 3> clockwise = {
        {{-1, 1, 0.5f, 0xFFFFFFFF}, {3, 1, 0.5f, 0xFFFFFFFF}, {-1, -3, 0.5f, 0xFFFFFFFF}}};
    const std::array<WorldVertex, 3> counter = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    };
    for (const Case& c : {Case{D3DCULL_NONE, true, true}, Case{D3DCULL_CCW, true, false},
                          Case{D3DCULL_CW, false, true}}) {
        SCOPED_TRACE(c.cull);
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        for (bool clockwiseFirst : {true, false}) {
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            Triangle(clockwiseFirst ? clockwise : counter);
            EXPECT_EQ(Pixel(5, 5) == 0xFFFFFFFF,
                      clockwiseFirst ? c.clockwiseDrawn : c.counterDrawn);
        }
    }
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // A plane keeps x >= 0 in clip space: the right half of the target.
    const float plane[4] = {1, 0, 0, 0};
    m_device->SetClipPlane(0, plane);
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Triangle(clockwise);
    m_device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    EXPECT_EQ(Pixel(31, 10), 0xFF000000u);
    EXPECT_EQ(Pixel(32, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Count(0xFFFFFFFF), 32u * 64u);
    // Depth outside 0..w is clipped away.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Triangle({{{-1, 1, -0.5f, 0xFFFFFFFF}, {3, 1, -0.5f, 0xFFFFFFFF}, {-1, -3, 3.5f, 0xFFFFFFFF}}});
    EXPECT_EQ(Pixel(1, 15), 0xFF000000u);   // z < 0 above row 16
    EXPECT_EQ(Pixel(1, 16), 0xFFFFFFFFu);   // z = 0: the cut is a top edge
    EXPECT_EQ(Pixel(1, 47), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(1, 48), 0xFF000000u);   // z = w: the cut is a bottom edge

    // Wireframe draws the edges only.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Triangle({{{-0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
               {0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
               {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF}}});
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    EXPECT_EQ(Pixel(20, 16), 0xFFFFFFFFu);   // the top edge, y = 16
    EXPECT_EQ(Pixel(16, 30), 0xFFFFFFFFu);   // the left edge, x = 16
    EXPECT_EQ(Pixel(20, 20), 0xFF000000u);   // inside
    // A flat triangle (p, q, q) is a line in wireframe, whatever the cull mode; solid, nothing.
    for (uint32_t fill : {uint32_t(D3DFILL_WIREFRAME), uint32_t(D3DFILL_SOLID)}) {
        for (uint32_t cull : {uint32_t(D3DCULL_NONE), uint32_t(D3DCULL_CCW)}) {
            SCOPED_TRACE(testing::Message() << fill << " " << cull);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            m_device->SetRenderState(D3DRS_FILLMODE, fill);
            m_device->SetRenderState(D3DRS_CULLMODE, cull);
            Triangle({{{-0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
                       {0.5f, 0.5f, 0.5f, 0xFFFFFFFF},
                       {0.5f, 0.5f, 0.5f, 0xFFFFFFFF}}});
            EXPECT_EQ(Pixel(20, 16) == 0xFFFFFFFFu, fill == D3DFILL_WIREFRAME);
        }
    }
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

// Under a perspective row (w = z, clip z = z - 0.1), a primitive reaching behind the eye keeps its
// part in front of the near plane, whichever of its vertices lies behind.
TEST_F(Soft9World, PrimitivesReachingBehindTheEyeKeepTheirPartInView) {
    const float rows[2][4] = {{0, 0, 1, -0.1f}, {0, 0, 1, 0}};
    m_device->SetVertexShaderConstantF(2, &rows[0][0], 2);
    // Two vertices at w = 1 along the top edge, one at w = -1: the near plane cuts its edges at
    // w = 0.1, far beyond the bottom corners, so the triangle covers the target.
    const WorldVertex a = {-1, 1, 1, 0xFFFFFFFF}, b = {3, 1, 1, 0xFFFFFFFF},
                      behind = {-1, -3, -1, 0xFFFFFFFF};
    for (const std::array<WorldVertex, 3>& triangle :
         {std::array<WorldVertex, 3>{a, b, behind}, std::array<WorldVertex, 3>{behind, a, b}}) {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        Triangle(triangle);
        EXPECT_EQ(Count(0xFFFFFFFF), 64u * 64u);
    }
    // Wholly behind: nothing.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Triangle({{{-1, 1, -1, 0xFFFFFFFF}, {3, 1, -1, 0xFFFFFFFF}, {-1, -3, -2, 0xFFFFFFFF}}});
    EXPECT_EQ(Count(0xFFFFFFFF), 0u);
    // A line from x = -0.5 at w = 1 to a point behind: cut at w = 0.1, it runs to the left edge.
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const WorldVertex line[2] = {{-0.5f, 0, 1, 0xFFFFFFFF}, {-0.5f, 0, -1, 0xFFFFFFFF}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(WorldVertex)), D3D_OK);
    EXPECT_EQ(Pixel(0, 32), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(15, 32), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(20, 32), 0xFF000000u);
}

// A draw of thousands of primitives is clipped and binned in runs on the drawing threads; it
// gives the pixels of the same primitives drawn a few hundred at a time, in the same order
// (alpha blending shows any change of order), with primitives cut by the depth planes.
TEST_F(Soft9World, ALargeDrawGivesThePixelsOfTheSamePrimitivesInSmallDraws) {
    struct Case {
        uint32_t type, cull;
    };
    const Case cases[] = {{D3DPT_TRIANGLELIST, D3DCULL_NONE},
                          {D3DPT_TRIANGLESTRIP, D3DCULL_CCW},
                          {D3DPT_LINELIST, D3DCULL_NONE}};
    constexpr uint32_t PRIMITIVES = 6000, SMALL = 400;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> xy(-1.3f, 1.3f), z(-0.6f, 1.6f);
    std::vector<WorldVertex> v(3 * PRIMITIVES);
    for (WorldVertex& vertex : v)
        vertex = {xy(random), xy(random), z(random), (uint32_t)random() | 0x20000000};
    m_device->SetRenderState(D3DRS_ZENABLE, 0);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " cull " << c.cull);
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        uint32_t step = c.type == D3DPT_TRIANGLELIST ? 3 : c.type == D3DPT_LINELIST ? 2 : 1;
        auto frame = [&](uint32_t perDraw) {
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            for (uint32_t first = 0; first < PRIMITIVES; first += perDraw)
                EXPECT_EQ(m_device->DrawPrimitiveUP(c.type, perDraw, &v[first * step],
                                                    sizeof(WorldVertex)),
                          D3D_OK);
            return Frame();
        };
        std::vector<uint8_t> large = frame(PRIMITIVES);
        EXPECT_TRUE(large == frame(SMALL));
        std::set<uint32_t> colours;
        for (size_t i = 0; i < large.size(); i += 4)
            colours.insert((uint32_t)large[i] | large[i + 1] << 8 | large[i + 2] << 16);
        EXPECT_GT(colours.size(), 64u * 64u / 2);
    }
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// A large draw's primitives are set up while the next draw's vertices are shaded: the indices it
// read must be those of its call, though the buffer is written before anything reads the frame.
TEST_F(Soft9World, AWaitingDrawKeepsTheIndicesOfItsCall) {
    constexpr uint32_t EDGE = 24;   // a grid of 2 * 24 * 24 triangles over the target
    std::vector<WorldVertex> grid;
    for (uint32_t j = 0; j <= EDGE; ++j)
        for (uint32_t i = 0; i <= EDGE; ++i)
            grid.push_back({(float)i / EDGE * 2 - 1, (float)j / EDGE * 2 - 1, 0.5f,
                            0xFF000000 | (i * 10) << 16 | (j * 10) << 8 | 0x40});
    std::vector<uint16_t> list;
    for (uint32_t j = 0; j < EDGE; ++j)
        for (uint32_t i = 0; i < EDGE; ++i) {
            uint16_t a = (uint16_t)(j * (EDGE + 1) + i), c = (uint16_t)(a + EDGE + 1);
            for (uint16_t k : {a, (uint16_t)(a + 1), (uint16_t)(c + 1), a, (uint16_t)(c + 1), c})
                list.push_back(k);
        }
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    uint32_t bytes = (uint32_t)(grid.size() * sizeof(WorldVertex));
    ASSERT_EQ(m_device->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_DEFAULT, &vertices, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer((uint32_t)list.size() * 2, 0, D3DFMT_INDEX16,
                                          D3DPOOL_DEFAULT, &indices, nullptr),
              D3D_OK);
    void* data;
    vertices->Lock(0, 0, &data, 0);
    memcpy(data, grid.data(), bytes);
    vertices->Unlock();
    m_device->SetStreamSource(0, vertices, 0, sizeof(WorldVertex));
    m_device->SetIndices(indices);
    auto frame = [&](bool readBetween) {
        indices->Lock(0, 0, &data, 0);
        memcpy(data, list.data(), list.size() * 2);
        indices->Unlock();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (uint32_t)grid.size(), 0,
                                                 (uint32_t)list.size() / 3),
                  D3D_OK);
        if (readBetween)
            Frame();
        // Every triangle of the second draw collapses to the first vertex.
        indices->Lock(0, 0, &data, 0);
        memset(data, 0, list.size() * 2);
        indices->Unlock();
        EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (uint32_t)grid.size(), 0,
                                                 (uint32_t)list.size() / 3),
                  D3D_OK);
        return Frame();
    };
    for (uint32_t threads : {1u, 4u}) {
        Soft9SetThreadCount(threads);
        std::vector<uint8_t> waited = frame(false);
        EXPECT_TRUE(waited == frame(true)) << threads;
        EXPECT_NE(Pixel(32, 32), 0xFF000000u) << threads;
    }
    m_device->SetIndices(nullptr);
    m_device->SetStreamSource(0, nullptr, 0, 0);
    indices->Release();
    vertices->Release();
}

TEST_F(Soft9Draw, LinesAndStripsDrawEachPixelOnce) {
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct LineVertex {
        float x, y, z, rhw;
        uint32_t diffuse;
    };
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    LineVertex strip[3] = {
        {2, 2, 0, 1, 0xFF404040}, {12, 2, 0, 1, 0xFF404040}, {12, 12, 0, 1, 0xFF404040}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip, sizeof(LineVertex)), D3D_OK);
    EXPECT_EQ(Count(0xFF404040), 20u);   // 10 across, 10 down; the corner once
    EXPECT_EQ(Pixel(12, 2), 0xFF404040u);
    EXPECT_EQ(Pixel(12, 12), 0xFF000000u);
    LineVertex list[2] = {{20, 20, 0, 1, 0xFF404040}, {30, 25, 0, 1, 0xFF404040}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_LINELIST, 1, list, sizeof(LineVertex)), D3D_OK);
    EXPECT_EQ(Count(0xFF404040), 30u);
}

TEST_F(Soft9Draw, AlphaTestComparesTheLowByteOfTheReference) {
    m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    m_device->SetRenderState(D3DRS_ALPHAREF, 0x180);   // 0x80
    Quad(0, 0, 4, 4, 0x7FFFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    Quad(0, 0, 4, 4, 0x80FFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFFFu);
}

TEST_F(Soft9Draw, PixelShaderProgramOverTheDrawnPixels) {
    // tex t0, t1; mad r0, t0, v0, c0; lrp r1, v1.a, t0, t1; dp3_x2 r1.a, t0_bx2, t1_bx2;
    // cnd r0.rgb, r0.a, r1, 1 - t1; mul_sat r0.rgb, r0, c1 + mad r0.a, r1.a, c0, r0.r
    constexpr uint32_t AAAA = 0xFF, SAT = 1u << 20, X2 = 1u << 24, BX2 = 4u << 24,
                       INVERT = 6u << 24, COISSUE = 0x40000000;
    std::vector<uint32_t> tokens = {D3DPS_VERSION_1_1,
                                    81,
                                    Dst(C, 0),
                                    FloatBits(0.25f),
                                    FloatBits(0.25f),
                                    FloatBits(0.25f),
                                    FloatBits(0.25f),
                                    66,
                                    Dst(TEX, 0),
                                    66,
                                    Dst(TEX, 1),
                                    4,
                                    Dst(R, 0),
                                    Src(TEX, 0),
                                    Src(V, 0),
                                    Src(C, 0),
                                    18,
                                    Dst(R, 1),
                                    Src(V, 1, AAAA),
                                    Src(TEX, 0),
                                    Src(TEX, 1),
                                    8,
                                    Dst(R, 1, 8) | X2,
                                    Src(TEX, 0) | BX2,
                                    Src(TEX, 1) | BX2,
                                    80,
                                    Dst(R, 0, 7),
                                    Src(R, 0, AAAA),
                                    Src(R, 1),
                                    Src(TEX, 1) | INVERT,
                                    5,
                                    Dst(R, 0, 7) | SAT,
                                    Src(R, 0),
                                    Src(C, 1),
                                    4 | COISSUE,
                                    Dst(R, 0, 8),
                                    Src(R, 1, AAAA),
                                    Src(C, 0),
                                    Src(R, 0, 0x00),
                                    0xFFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    const float c1[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    m_device->SetPixelShaderConstantF(1, c1, 1);
    m_device->SetPixelShader(shader);
    IDirect3DTexture9* t0 = Texture(1, 1, {0xFFFF8000});
    IDirect3DTexture9* t1 = Texture(1, 1, {0x4000FF80});
    m_device->SetTexture(0, t0);
    m_device->SetTexture(1, t1);
    struct PsVertex {   // XYZRHW | DIFFUSE | SPECULAR | TEX2
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float u0, v0, u1, v1;
    };
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (2 << 8));
    for (uint32_t diffuse : {0xFF808080u, 0x33808080u}) {
        SCOPED_TRACE(diffuse);
        PsVertex v[3] = {{0, 0, 0, 1, diffuse, 0xC0000000, 0.5f, 0.5f, 0.5f, 0.5f},
                         {8, 0, 0, 1, diffuse, 0xC0000000, 0.5f, 0.5f, 0.5f, 0.5f},
                         {0, 8, 0, 1, diffuse, 0xC0000000, 0.5f, 0.5f, 0.5f, 0.5f}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(PsVertex)), D3D_OK);
        // The same program on the same inputs through the interpreter.
        auto unit = [](uint32_t byte) { return (float)byte / 255.0f; };
        const float colors[1][2][4] = {
            {{unit(0x80), unit(0x80), unit(0x80), unit(diffuse >> 24)}, {0, 0, 0, unit(0xC0)}}};
        const float texels[1][4][4] = {
            {{1, unit(0x80), 0, 1}, {0, 1, unit(0x80), unit(0x40)}, {}, {}}};
        float out[1][4];
        Soft9ShadePixels(m_device, shader, 1, colors, texels, out);
        auto byte = [](float value) { return (uint32_t)(value * 255.0f + 0.5f); };
        EXPECT_EQ(Pixel(1, 1),
                  0xFF000000 | byte(out[0][0]) << 16 | byte(out[0][1]) << 8 | byte(out[0][2]));
    }
    m_device->SetPixelShader(nullptr);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    t0->Release();
    t1->Release();
    shader->Release();
}

// A program's result becomes bytes rounded to nearest, clamped to [0, 1], over whole spans and
// over the lone pixels at a span's ends.
TEST_F(Soft9Draw, PixelProgramResultsRoundToTheNearestByte) {
    const std::vector<uint32_t> tokens = {D3DPS_VERSION_1_1, 1, Dst(R, 0), Src(C, 0), 0xFFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    m_device->SetPixelShader(shader);
    m_device->SetFVF(FVF_UI);
    const float values[] = {0.0f,
                            -0.0f,
                            -0.5f,
                            1.0f,
                            0.5f,
                            0.25f,
                            0.75f,
                            0.5f / 255.0f,
                            1.5f / 255.0f,
                            254.5f / 255.0f,
                            0.999f,
                            1e-9f,
                            127.49f / 255.0f,
                            127.51f / 255.0f};
    for (float value : values) {
        SCOPED_TRACE(value);
        const float c0[4] = {value, value, value, value};
        m_device->SetPixelShaderConstantF(0, c0, 1);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        Quad(3, 2, 21, 4, 0xFFFFFFFF);
        uint32_t byte = (uint32_t)(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
        uint32_t expected = 0xFF000000 | byte << 16 | byte << 8 | byte;
        for (uint32_t x : {3u, 8u, 16u, 20u})
            EXPECT_EQ(Pixel(x, 3), expected) << x;
        EXPECT_EQ(Pixel(21, 3), 0xFF102030u);
    }
    m_device->SetPixelShader(nullptr);
    shader->Release();
}

// texbem moves a drawn pixel's coordinates by stage 1's bump matrix times t0's (du, dv): one
// texel of du = 1 with a matrix of 0.5 moves u from the left half of t1 to its right half.
TEST_F(Soft9Draw, TexbemMovesTheDependentRead) {
    const std::vector<uint32_t> tokens = {D3DPS_VERSION_1_1, 66,          Dst(TEX, 0), 67,
                                          Dst(TEX, 1),       Src(TEX, 0), 1,           Dst(R, 0),
                                          Src(TEX, 1),       0xFFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    m_device->SetPixelShader(shader);
    IDirect3DTexture9* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const int8_t duv[2] = {127, 0};
    memcpy(locked.pBits, duv, 2);
    bump->UnlockRect(0);
    IDirect3DTexture9* halves = Texture(2, 1, {0xFFFF0000, 0xFF00FF00});
    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, halves);
    struct PsVertex {   // XYZRHW | TEX2
        float x, y, z, rhw;
        float u0, v0, u1, v1;
    };
    m_device->SetFVF(D3DFVF_XYZRHW | (2 << 8));
    const PsVertex v[3] = {{0, 0, 0, 1, 0.5f, 0.5f, 0.25f, 0.5f},
                           {8, 0, 0, 1, 0.5f, 0.5f, 0.25f, 0.5f},
                           {0, 8, 0, 1, 0.5f, 0.5f, 0.25f, 0.5f}};
    for (float matrix : {0.0f, 0.5f}) {
        SCOPED_TRACE(matrix);
        m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, FloatBits(matrix));
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(PsVertex)), D3D_OK);
        EXPECT_EQ(Pixel(1, 1), matrix ? 0xFF00FF00u : 0xFFFF0000u);
    }
    m_device->SetPixelShader(nullptr);
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    bump->Release();
    halves->Release();
    shader->Release();
}

// texcoord gives the pixel stage the coordinate set itself, clamped, with alpha 1; texkill drops
// the pixels whose coordinate has a negative x, y or z before anything is written, depth
// included. The same on one thread as on eight.
TEST_F(Soft9Draw, TexcoordAndTexkillReadTheCoordinateSet) {
    struct CoordVertex {   // pre-transformed, diffuse, a three-component coordinate set
        float x, y, z, rhw;
        uint32_t diffuse;
        float u, v, w;
    };
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, 9, 0},   // POSITIONT
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END};
    // texcoord t0; mov r0, t0 (ps_1_1) and texkill t0; mov r0, v0 (ps_1_3).
    const std::vector<uint32_t> copyTokens = {D3DPS_VERSION_1_1, 64,          Dst(TEX, 0), 1,
                                              Dst(R, 0),         Src(TEX, 0), 0xFFFF};
    const std::vector<uint32_t> killTokens = {0xFFFF0103, 65,        Dst(TEX, 0), 1,
                                              Dst(R, 0),  Src(V, 0), 0xFFFF};
    // A quad whose corners carry the coordinates (u0 left, u1 right; v and w alike).
    auto quad = [&](float x0, float y0, float x1, float y1, float z, uint32_t diffuse, float u0,
                    float u1, float v, float w) {
        CoordVertex c[4] = {{x0, y0, z, 1, diffuse, u0, v, w},
                            {x1, y0, z, 1, diffuse, u1, v, w},
                            {x1, y1, z, 1, diffuse, u1, v, w},
                            {x0, y1, z, 1, diffuse, u0, v, w}};
        CoordVertex v6[6] = {c[0], c[1], c[2], c[0], c[2], c[3]};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v6, sizeof(CoordVertex)),
                  D3D_OK);
    };
    auto frame = [&](uint32_t threads) {
        Soft9SetThreadCount(threads);
        Close();
        Open(64, 64, D3DFMT_D24S8);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        IDirect3DPixelShader9 *copy = nullptr, *kill = nullptr;
        EXPECT_EQ(m_device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        EXPECT_EQ(m_device->CreatePixelShader(copyTokens.data(), &copy), D3D_OK);
        EXPECT_EQ(m_device->CreatePixelShader(killTokens.data(), &kill), D3D_OK);
        m_device->SetRenderState(D3DRS_ZENABLE, 1);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        m_device->SetVertexDeclaration(declaration);
        m_device->SetPixelShader(copy);
        quad(0, 0, 8, 8, 0.5f, 0, 0.25f, 0.25f, 0.5f, 0.75f);
        quad(8, 0, 16, 8, 0.5f, 0, -0.5f, -0.5f, 1.5f, 0.0f);
        m_device->SetPixelShader(kill);
        const float coords[5][3] = {{0.5f, 0.5f, 0.5f},
                                    {-0.01f, 0.5f, 0.5f},
                                    {0.5f, -0.01f, 0.5f},
                                    {0.5f, 0.5f, -0.01f},
                                    {0.0f, 0.0f, 0.0f}};
        for (uint32_t i = 0; i < 5; ++i)
            quad(8.0f * (float)i, 16, 8.0f * (float)i + 8, 24, 0.25f, 0xFF112233, coords[i][0],
                 coords[i][0], coords[i][1], coords[i][2]);
        // u from -1.0625 at x = 0 to 0.9375 at x = 16: negative at the centres 0 to 8.
        quad(0, 32, 16, 40, 0.25f, 0xFF112233, -1.0625f, 0.9375f, 0.5f, 0.5f);
        // Behind what the kill pass drew: it shows only where that pass wrote no depth.
        m_device->SetPixelShader(nullptr);
        m_device->SetVertexDeclaration(nullptr);
        m_device->SetFVF(FVF_UI);
        Quad(0, 16, 40, 24, 0xFF0000FF, 0.5f);
        Quad(0, 32, 16, 40, 0xFF0000FF, 0.5f);
        std::vector<uint8_t> pixels = Frame();
        declaration->Release();
        copy->Release();
        kill->Release();
        return pixels;
    };
    std::vector<uint8_t> eight = frame(8);
    EXPECT_TRUE(frame(1) == eight);
    EXPECT_EQ(Pixel(3, 3), 0xFF4080BFu);
    EXPECT_EQ(Pixel(11, 3), 0xFF00FF00u);
    const uint32_t kept[5] = {0xFF112233, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF112233};
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Pixel(8 * i + 4, 20), kept[i]);
    }
    for (uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(Pixel(x, 36), x <= 8 ? 0xFF0000FFu : 0xFF112233u) << x;
}

// Draws queued one after another in one state share the queue's copy of it: each change of
// state between two queued draws must still reach the second, as when a read-back between them
// has drawn the first.
// The program fast path gives the general path's pixels: the post-processing passes' programs
// and others of texture reads and arithmetic, with every source modifier, destination scale and
// saturation, registers read before they are written whole (a tN no tex loads among them), a
// co-issued pair whose partner reads what the first writes, and constants past [-1, 1]; over
// textures of both filters and every addressing, a render target's, a solid one's, one without
// alpha and one whose most detailed level is set; onto targets with and without alpha; with the
// 256-bit stages and without.
TEST_F(Soft9Draw, ProgramFastPathGivesTheGeneralPathsPixels) {
    constexpr uint32_t SAT = 1u << 20, X2 = 1u << 24, X4 = 2u << 24, D2 = 0xFu << 24;
    constexpr uint32_t NEG = 1u << 24, BIAS = 2u << 24, BX2 = 4u << 24, BX2NEG = 5u << 24;
    constexpr uint32_t BIASNEG = 3u << 24, INVERT = 6u << 24, COISSUE = 0x40000000;
    constexpr uint32_t AAAA = 0xFF, BBBB = 0xAA, RRRR = 0x00;
    const uint32_t T0 = Dst(TEX, 0), T1 = Dst(TEX, 1), T2 = Dst(TEX, 2), T3 = Dst(TEX, 3);
    auto def = [](uint32_t reg, float x, float y, float z, float w) {
        return std::vector<uint32_t>{81,           Dst(C, reg),  FloatBits(x),
                                     FloatBits(y), FloatBits(z), FloatBits(w)};
    };
    const std::vector<uint32_t> luminance = def(4, 0.2125f, 0.7154f, 0.0721f, 0);
    std::vector<uint32_t> blurWeights;
    for (uint32_t reg = 0; reg < 4; ++reg) {
        const float weight[] = {0.147914f, 0.487427f, 0.328026f, 0.0366328f};
        const std::vector<uint32_t> one =
            def(reg, weight[reg], weight[reg], weight[reg], weight[reg]);
        blurWeights.insert(blurWeights.end(), one.begin(), one.end());
    }
    const std::vector<std::vector<uint32_t>> programs = {
        // The bloom added to the scene.
        {66, T0, 66, T1, 5, Dst(R, 1) | X2, Src(TEX, 1), Src(C, 0), 2, Dst(R, 0), Src(TEX, 0),
         Src(R, 1)},
        // Screened.
        {66, T0, 66, T1, 5, Dst(R, 1) | X2, Src(TEX, 1), Src(C, 0), 5, Dst(R, 0),
         Src(R, 1) | INVERT, Src(TEX, 0) | INVERT, 1, Dst(R, 0), Src(R, 0) | INVERT},
        // Saturation.
        {66,          T0,          66,        T1,        8,
         Dst(R, 1),   Src(TEX, 0), Src(C, 4), 18,        Dst(R, 0),
         Src(C, 1),   Src(TEX, 0), Src(R, 1), 5,         Dst(R, 1) | X2,
         Src(TEX, 1), Src(C, 0),   2,         Dst(R, 0), Src(R, 0),
         Src(R, 1)},
        // A tint into the tN registers, with a constant past [-1, 1].
        {66,
         T0,
         66,
         T1,
         66,
         T2,
         8,
         Dst(R, 1),
         Src(TEX, 0),
         Src(C, 4),
         18,
         T0,
         Src(C, 1),
         Src(TEX, 0),
         Src(R, 1),
         5,
         T2,
         Src(TEX, 0),
         Src(C, 2),
         5,
         Dst(R, 0),
         Src(TEX, 0) | INVERT,
         Src(C, 3),
         18,
         Dst(R, 0),
         Src(R, 1),
         Src(R, 0),
         Src(TEX, 2),
         18,
         Dst(R, 0),
         Src(C, 2, AAAA),
         Src(R, 0),
         Src(TEX, 0),
         5,
         T1 | X2,
         Src(TEX, 1),
         Src(C, 5),
         2,
         Dst(R, 0),
         Src(R, 0),
         Src(TEX, 1)},
        // The downsample.
        {66,          T0,
         66,          T1,
         66,          T2,
         66,          T3,
         2,           Dst(R, 0) | D2,
         Src(TEX, 0), Src(TEX, 1),
         2,           Dst(R, 1) | D2,
         Src(TEX, 2), Src(TEX, 3),
         2,           Dst(R, 0) | D2,
         Src(R, 0),   Src(R, 1),
         8,           Dst(R, 1),
         Src(R, 0),   Src(C, 4),
         5,           Dst(R, 0),
         Src(R, 0),   Src(R, 1)},
        // The blur.
        {66,          T0,        66,        T1,          66,        T2,          66,
         T3,          5,         Dst(R, 0), Src(TEX, 0), Src(C, 0), 4,           Dst(R, 0),
         Src(TEX, 1), Src(C, 1), Src(R, 0), 4,           Dst(R, 0), Src(TEX, 2), Src(C, 2),
         Src(R, 0),   4,         Dst(R, 0), Src(TEX, 3), Src(C, 3), Src(R, 0)},
        // The motion blur's pair.
        {66, T0, 1, Dst(R, 0, 7), Src(TEX, 0), 1 | COISSUE, Dst(R, 0, 8), Src(C, 0)},
        // Partial writes read later, t3 never loaded, cnd, and a partner reading r0.b before
        // the first of its pair writes it.
        {66,
         T0,
         66,
         T1,
         3,
         Dst(R, 1, 3) | X4,
         Src(TEX, 0) | BIAS,
         Src(TEX, 1) | NEG,
         80,
         Dst(R, 0),
         Src(R, 1, AAAA),
         Src(TEX, 0),
         Src(TEX, 1) | BX2NEG,
         4,
         Dst(R, 1, 4) | SAT,
         Src(TEX, 1) | BX2,
         Src(C, 6),
         Src(R, 0, RRRR),
         4,
         Dst(R, 0, 3),
         Src(TEX, 3),
         Src(C, 7),
         Src(R, 0),
         2,
         Dst(R, 0, 7) | D2,
         Src(R, 1),
         Src(C, 6) | BIASNEG,
         1 | COISSUE,
         Dst(R, 0, 8),
         Src(R, 0, BBBB)},
        // The world's models: the diffuse colour, a glow by the texel's alpha, in pairs.
        {66,
         T0,
         66,
         T1,
         5,
         Dst(R, 0, 7),
         Src(TEX, 0),
         Src(V, 0),
         1 | COISSUE,
         Dst(R, 1, 8) | SAT,
         Src(TEX, 0) | BX2,
         4,
         Dst(R, 0, 7),
         Src(TEX, 1),
         Src(R, 1, AAAA),
         Src(R, 0),
         1 | COISSUE,
         Dst(R, 0, 8) | SAT | X2,
         Src(TEX, 0),
         5,
         Dst(R, 0, 8),
         Src(R, 0),
         Src(C, 0)},
        // The specular colour's alpha between a constant and the texel, and its colour added.
        {66, T0, 18, Dst(R, 0, 7), Src(V, 1, AAAA), Src(C, 0), Src(TEX, 0), 4, Dst(R, 0), Src(V, 1),
         Src(V, 0) | INVERT, Src(R, 0)},
    };
    auto shaderTokens = [&](size_t p) {
        std::vector<uint32_t> tokens = {D3DPS_VERSION_1_1};
        if (p == 2 || p == 3 || p == 4)
            tokens.insert(tokens.end(), luminance.begin(), luminance.end());
        if (p == 3) {
            const std::vector<uint32_t> wide = def(5, 2.0f, -3.0f, 0.5f, 1.0f);
            tokens.insert(tokens.end(), wide.begin(), wide.end());
        }
        if (p == 4) {
            const std::vector<uint32_t> weights = def(0, 0.2125f, 0.7154f, 0.0721f, 0);
            tokens.insert(tokens.end(), weights.begin(), weights.end());
        }
        if (p == 5)
            tokens.insert(tokens.end(), blurWeights.begin(), blurWeights.end());
        if (p == 7) {
            const std::vector<uint32_t> past = def(6, 2.0f, -3.0f, 0.5f, 0.25f);
            tokens.insert(tokens.end(), past.begin(), past.end());
        }
        tokens.insert(tokens.end(), programs[p].begin(), programs[p].end());
        tokens.push_back(0xFFFF);
        return tokens;
    };
    // Textures: 0 16 x 8, 1 5 x 3, 2 a 24 x 16 render target drawn first, 3 solid, 4 without
    // alpha, 5 three levels from the second.
    struct Case {
        size_t program;
        uint32_t filter, address;
        bool alphaTarget;
        uint32_t textures[4];
        uint32_t zFunc = 0, zWrite = 0;   // a depth test where zFunc is not 0
        bool fog = false;
        uint32_t srcBlend = 0, destBlend = 0, blendOp = D3DBLENDOP_ADD;   // blending where set
        uint32_t mip = D3DTEXF_NONE;   // the level chosen pixel by pixel where not none
    };
    const uint32_t point = D3DTEXF_POINT, linear = D3DTEXF_LINEAR;
    const uint32_t wrap = D3DTADDRESS_WRAP, clamp = D3DTADDRESS_CLAMP;
    const uint32_t mirror = D3DTADDRESS_MIRROR;
    const Case cases[] = {
        {0, linear, clamp, false, {2, 0, 0, 0}},
        {0, linear, wrap, true, {0, 1, 0, 0}},
        {1, linear, clamp, false, {2, 4, 0, 0}},
        {1, point, mirror, true, {1, 5, 0, 0}},
        {2, linear, clamp, false, {0, 2, 0, 0}},
        {2, point, wrap, false, {3, 0, 0, 0}},
        {3, linear, clamp, true, {2, 0, 1, 0}},
        {3, linear, mirror, false, {5, 4, 3, 0}},
        {4, linear, clamp, false, {2, 2, 2, 2}},
        {4, point, wrap, true, {0, 1, 4, 5}},
        {5, linear, clamp, false, {2, 2, 2, 2}},
        {5, linear, mirror, true, {1, 0, 5, 3}},
        {6, linear, clamp, true, {2, 0, 0, 0}},
        {6, point, wrap, false, {1, 0, 0, 0}},
        {7, linear, clamp, false, {0, 2, 0, 0}},
        {7, point, mirror, true, {4, 1, 0, 0}},
        {7, linear, wrap, true, {5, 3, 0, 0}},
        // Depth, fog and blending, as the world draws.
        {8,
         linear,
         wrap,
         false,
         {0, 1, 0, 0},
         D3DCMP_LESSEQUAL,
         1,
         true,
         D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA},
        {8, point, clamp, true, {4, 0, 0, 0}, D3DCMP_GREATER, 0, true},
        {8,
         linear,
         mirror,
         true,
         {1, 2, 0, 0},
         D3DCMP_LESS,
         1,
         false,
         D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA},
        {9,
         linear,
         wrap,
         false,
         {0, 0, 0, 0},
         D3DCMP_NOTEQUAL,
         1,
         true,
         D3DBLEND_ONE,
         D3DBLEND_ONE},
        {9,
         point,
         clamp,
         true,
         {5, 0, 0, 0},
         0,
         0,
         true,
         D3DBLEND_DESTCOLOR,
         D3DBLEND_SRCCOLOR,
         D3DBLENDOP_REVSUBTRACT},
        {1,
         linear,
         clamp,
         true,
         {2, 0, 0, 0},
         D3DCMP_ALWAYS,
         1,
         false,
         D3DBLEND_INVDESTALPHA,
         D3DBLEND_SRCALPHASAT,
         D3DBLENDOP_MAX},
        {5,
         linear,
         wrap,
         false,
         {0, 1, 3, 4},
         D3DCMP_GREATEREQUAL,
         1,
         true,
         D3DBLEND_ZERO,
         D3DBLEND_INVSRCCOLOR,
         D3DBLENDOP_SUBTRACT},
        // Levels chosen pixel by pixel, beside textures of one level.
        {8,
         linear,
         wrap,
         false,
         {5, 5, 0, 0},
         D3DCMP_LESSEQUAL,
         1,
         true,
         D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA,
         D3DBLENDOP_ADD,
         D3DTEXF_LINEAR},
        {0, point, clamp, true, {5, 2, 0, 0}, 0, 0, false, 0, 0, D3DBLENDOP_ADD, D3DTEXF_POINT},
        {4,
         linear,
         mirror,
         false,
         {5, 0, 5, 1},
         D3DCMP_LESS,
         1,
         false,
         0,
         0,
         D3DBLENDOP_ADD,
         D3DTEXF_LINEAR},
    };
    struct ProgramVertex {   // XYZRHW | DIFFUSE | SPECULAR | TEX4
        float x, y, z, rhw;
        uint32_t diffuse, specular;   // fog in the specular colour's alpha
        float uv[4][2];
    };
    auto frame = [&](const Case& c, bool fast) {
        Soft9SetFastPrograms(fast);
        Close();
        Open(94, 64, D3DFMT_D24S8);   // a right edge that splits a run of four
        std::mt19937 random(23);
        auto texels = [&](uint32_t count) {
            std::vector<uint32_t> argb(count);
            for (uint32_t& texel : argb)
                texel = (uint32_t)random();
            return argb;
        };
        IDirect3DTexture9* kinds[6] = {};
        kinds[0] = Texture(16, 8, texels(16 * 8));
        kinds[1] = Texture(5, 3, texels(5 * 3));
        IDirect3DSurface9* drawn = nullptr;
        kinds[2] = TargetTexture(24, 16, &drawn);
        kinds[3] = Texture(4, 4, std::vector<uint32_t>(16, 0x80402010));
        EXPECT_EQ(m_device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &kinds[4],
                                          nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(kinds[4]->LockRect(0, &locked, nullptr, 0), D3D_OK);
        const std::vector<uint32_t> opaque = texels(8 * 8);
        for (uint32_t y = 0; y < 8; ++y)
            memcpy((uint8_t*)locked.pBits + y * locked.Pitch, &opaque[y * 8], 8 * 4);
        kinds[4]->UnlockRect(0);
        kinds[5] = Texture(16, 8, texels(16 * 8), 3);
        kinds[5]->SetLOD(1);
        // The render target's texels: a textured quad over a cleared target.
        m_device->SetRenderTarget(0, drawn);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40C08020, 1.0f, 0);
        m_device->SetTexture(0, kinds[0]);
        Quad(2, 1, 22, 15, 0xC0FFFFFF, 0.5f, -0.3f, 0.1f, 1.7f, 1.2f);
        m_device->SetRenderTarget(0, m_back);
        IDirect3DTexture9* target = nullptr;
        IDirect3DSurface9* surface = m_back;
        if (c.alphaTarget) {
            target = TargetTexture(94, 64, &surface);
            m_device->SetRenderTarget(0, surface);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x60402010, 0.5f, 0);
        }
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(shaderTokens(c.program).data(), &shader), D3D_OK);
        m_device->SetPixelShader(shader);
        const float constants[8][4] = {{0.35f, 0.6f, 0.8f, 0.45f},   {0.7f, 0.7f, 0.7f, 0.7f},
                                       {0.9f, 0.4f, 0.2f, 0.6f},     {0.1f, 0.6f, 0.8f, 0.6f},
                                       {1.5f, -2.0f, 0.25f, -0.75f}, {0.5f, 0.5f, 0.5f, 0.5f},
                                       {0.75f, -0.5f, 0.25f, -1.0f}, {0.3f, 0.6f, 0.9f, -0.2f}};
        m_device->SetPixelShaderConstantF(0, constants[0], 8);
        for (uint32_t s = 0; s < 4; ++s) {
            m_device->SetTexture(s, kinds[c.textures[s]]);
            m_device->SetSamplerState(s, D3DSAMP_MINFILTER, c.filter);
            m_device->SetSamplerState(s, D3DSAMP_MAGFILTER, c.filter);
            m_device->SetSamplerState(s, D3DSAMP_ADDRESSU, c.address);
            m_device->SetSamplerState(s, D3DSAMP_ADDRESSV, s % 2 ? clamp : c.address);
            m_device->SetSamplerState(s, D3DSAMP_MIPFILTER, c.mip);
        }
        m_device->SetRenderState(D3DRS_ZENABLE, c.zFunc != 0);
        m_device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        m_device->SetRenderState(D3DRS_FOGENABLE, c.fog);
        m_device->SetRenderState(D3DRS_FOGCOLOR, 0xFF3080C0);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.srcBlend != 0);
        m_device->SetRenderState(D3DRS_SRCBLEND, c.srcBlend);
        m_device->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
        m_device->SetRenderState(D3DRS_BLENDOP, c.blendOp);
        m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
        m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (4 << 8));
        std::uniform_real_distribution<float> x(-10, 104), y(-10, 74), uv(-0.6f, 1.6f);
        const float depths[] = {0.25f, 0.5f, 0.5f, 0.75f, 0.3f};
        std::uniform_real_distribution<float> rhw(0.5f, 2.0f);   // some in perspective
        std::vector<ProgramVertex> v;
        for (uint32_t i = 0; i < 3 * 60; ++i) {
            ProgramVertex vertex = {x(random),
                                    y(random),
                                    depths[random() % 5],
                                    i % 2 ? rhw(random) : 1.0f,
                                    (uint32_t)random(),
                                    (uint32_t)random(),
                                    {}};
            for (auto& set : vertex.uv)
                set[0] = uv(random), set[1] = uv(random);
            v.push_back(vertex);
        }
        // A pass over the whole target at the texel centres of a source of its size, and of one
        // a quarter of it offset by an eighth, as the composite reads them.
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners) {
            ProgramVertex vertex = {corner[0] * 94 - 0.5f,
                                    corner[1] * 64 - 0.5f,
                                    0.4f,
                                    1.0f,
                                    0xC0FF8040,
                                    0x80FFFFFF,
                                    {}};
            for (uint32_t set = 0; set < 4; ++set) {
                const float shift = set % 2 ? 0.125f : 0.5f;
                vertex.uv[set][0] = corner[0] + shift / 94;
                vertex.uv[set][1] = corner[1] + shift / 64;
            }
            v.push_back(vertex);
        }
        EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)v.size() / 3, v.data(),
                                            sizeof(ProgramVertex)),
                  D3D_OK);
        Soft9SurfaceView view = Soft9ViewSurface(surface);
        std::vector<uint8_t> pixels(view.bits, view.bits + (size_t)view.pitch * view.height);
        // The depths written with them.
        IDirect3DSurface9* depth = nullptr;
        EXPECT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
        view = Soft9ViewSurface(depth);
        pixels.insert(pixels.end(), view.bits, view.bits + (size_t)view.pitch * view.height);
        depth->Release();
        m_device->SetPixelShader(nullptr);
        shader->Release();
        for (uint32_t s = 0; s < 4; ++s)
            m_device->SetTexture(s, nullptr);
        for (IDirect3DTexture9* kind : kinds)
            kind->Release();
        drawn->Release();
        if (target) {
            m_device->SetRenderTarget(0, m_back);
            surface->Release();
            target->Release();
        }
        m_device->SetFVF(FVF_UI);
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "program " << c.program << " filter " << c.filter << " address "
                     << c.address << " alpha target " << c.alphaTarget << " textures "
                     << c.textures[0] << c.textures[1] << c.textures[2] << c.textures[3]
                     << " depth " << c.zFunc << "/" << c.zWrite << " fog " << c.fog << " blend "
                     << c.srcBlend << "/" << c.destBlend << "/" << c.blendOp);
        std::vector<uint8_t> fast = frame(c, true);
        EXPECT_TRUE(fast == frame(c, false));
        // The 128-bit code where the 256-bit code would run.
        Soft9SetWideVectors(false);
        EXPECT_TRUE(fast == frame(c, true));
        EXPECT_TRUE(fast == frame(c, false));
        Soft9SetWideVectors(true);
    }
    Soft9SetFastPrograms(true);
}

TEST_F(Soft9Draw, DrawsQueuedBackToBackKeepTheirOwnState) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(2, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    for (uint32_t level = 0; level < 2; ++level) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
        for (uint32_t y = 0; y < 2u >> level; ++y)
            for (uint32_t x = 0; x < 2u >> level; ++x) {
                uint32_t argb = level ? 0x80FF8040 : 0xC0204080 + (x + 2 * y) * 0x101010;
                memcpy((uint8_t*)locked.pBits + y * locked.Pitch + x * 4, &argb, 4);
            }
        texture->UnlockRect(level);
    }
    IDirect3DTexture9* other = Texture(1, 1, {0xFF00FF00});
    const D3DVIEWPORT9 narrow = {0, 0, 40, 64, 0.0f, 1.0f};
    const std::function<void()> changes[] = {
        [&] { texture->SetLOD(1); },
        [&] { m_device->SetTexture(0, other); },
        [&] { m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE); },
        [&] { m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); },
        [&] { m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP); },
        [&] { m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT); },
        [&] { m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2); },
        [&] { m_device->SetViewport(&narrow); },
        [&] { Soft9SetWideVectors(false); },
    };
    auto frame = [&](const std::function<void()>& change, bool readBetween) {
        texture->SetLOD(0);
        m_device->SetTexture(0, texture);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
        Quad(4, 4, 60, 60, 0xFFC0C0C0, 0.5f, -0.5f, -0.5f, 1.5f, 1.5f);
        if (readBetween)
            Frame();
        change();
        Quad(8, 8, 56, 56, 0xC08080FF, 0.5f, -0.75f, 0.0f, 1.25f, 1.0f);
        std::vector<uint8_t> pixels = Frame();
        const D3DVIEWPORT9 whole = {0, 0, 64, 64, 0.0f, 1.0f};
        m_device->SetViewport(&whole);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        Soft9SetWideVectors(true);
        return pixels;
    };
    std::vector<uint8_t> unchanged = frame([] {}, false);
    EXPECT_TRUE(unchanged == frame([] {}, true));
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        std::vector<uint8_t> queued = frame(changes[i], false);
        EXPECT_TRUE(queued == frame(changes[i], true));
        // The wider vectors give the same pixels; every other change shows.
        EXPECT_EQ(queued == unchanged, i + 1 == std::size(changes));
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
    other->Release();
}

// Eight threads cut the tiles of a small target into bands of rows (a 300 x 200 target in two,
// a 100 x 70 one in eight, its last tiles' rows partly off the target), with the memo deciding
// whole tiles or without it; one thread and three draw whole tiles.
TEST_F(Soft9Draw, TheSameFrameWithAnyThreadCountOnAnyPath) {
    uint32_t width = 300, height = 200;
    auto frame = [&](uint32_t threads, bool general, bool memo = true) {
        Soft9SetThreadCount(threads);
        Soft9SetTileMemo(memo);
        Close();
        Open(width, height, D3DFMT_D24S8);
        IDirect3DTexture9* texture =
            Texture(4, 4,
                    {0xFF102030, 0x80FFFFFF, 0xFF00FF00, 0x40FF0000, 0xFF0000FF, 0xFFFFFF00,
                     0xC0808080, 0xFF000000, 0xFF123456, 0x80654321, 0xFFABCDEF, 0xFF0F0F0F,
                     0x20FFFFFF, 0xFF00FFFF, 0xFFFF00FF, 0xFF777777},
                    3);
        m_device->SetTexture(0, texture);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        m_device->SetRenderState(D3DRS_ZENABLE, 1);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Fog of factor 1 changes nothing but leaves the fast path for the general one.
        m_device->SetRenderState(D3DRS_FOGENABLE, general);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-20, width + 20.0f), y(-20, height + 20.0f),
            unit(0, 1);
        std::vector<Vertex> v;
        for (uint32_t i = 0; i < 3 * 400; ++i)
            v.push_back({x(random), y(random), unit(random), 1.0f / (0.5f + unit(random)),
                         (uint32_t)random(), unit(random) * 3, unit(random) * 3});
        for (uint32_t first = 0; first < v.size(); first += 30)
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 10, &v[first], sizeof(Vertex));
        // Lines, which cross the bands of rows on either axis.
        m_device->DrawPrimitiveUP(D3DPT_LINELIST, 40, &v[0], sizeof(Vertex));
        // Quads without depth, whose halves the wide stages draw in one pass.
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        for (uint32_t q = 0; q < 12; ++q)
            Quad(x(random), y(random), x(random), y(random), (uint32_t)random(), 0.5f,
                 unit(random) - 0.5f, unit(random), unit(random) * 3, unit(random) * 2);
        std::vector<uint8_t> pixels = Frame();
        m_device->SetTexture(0, nullptr);
        texture->Release();
        Soft9SetTileMemo(true);
        return pixels;
    };
    const std::pair<uint32_t, uint32_t> sizes[] = {{300, 200}, {100, 70}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        width = w;
        height = h;
        std::vector<uint8_t> one = frame(1, false);
        EXPECT_TRUE(one == frame(8, false));
        EXPECT_TRUE(one == frame(8, false, false));
        EXPECT_TRUE(one == frame(3, true));
        EXPECT_TRUE(one == frame(8, true));
        Soft9SetWideVectors(false);
        EXPECT_TRUE(one == frame(2, false));
        EXPECT_TRUE(one == frame(1, true));
        EXPECT_TRUE(one == frame(8, true, false));
        Soft9SetWideVectors(true);
        uint32_t drawn = 0;
        for (size_t i = 0; i < one.size(); i += 4)
            drawn += (one[i] | one[i + 1] | one[i + 2]) != 0;
        EXPECT_GT(drawn, width * height / 2);
    }
}

// The specialised pixel paths against the general one over the states they take: every depth
// function with and without writes on both depth formats, blending on and off, both filters and
// the address modes, with coordinates well outside the texture and depths that tie; small
// textures, ones too large to be kept as floats and ones whose sizes are not powers of two; with
// and without 256-bit vectors; triangles of one colour, and quads whose halves are drawn in one
// pass; the alpha test with every function, and texels multiplied by the texture factor or taken
// as they are, on one thread and on eight.
TEST_F(Soft9Draw, FastPathsGiveTheGeneralPathsPixelsInEveryState) {
    struct Case {
        uint32_t depthFormat, zEnable, zFunc, zWrite, blend, filter, address;
        bool alphaTarget;       // an A8R8G8B8 render target, whose alpha is written
        uint32_t texture = 0;   // 4x2 texels; 1: 1024x512; 2: 5x3
        // The alpha stage; the device's defaults select the texel's alpha.
        uint32_t alphaOp = D3DTOP_SELECTARG1, alphaArg = D3DTA_TEXTURE;
        uint32_t alphaArg2 = D3DTA_CURRENT;
        uint32_t alphaFunc = D3DCMP_ALWAYS, alphaRef = 0;   // the alpha test, on where not always
        // The colour stage's operation and second argument (the first is the texture).
        uint32_t colorOp = D3DTOP_MODULATE, colorArg = D3DTA_DIFFUSE;
        uint32_t threads = 4;
        uint32_t mip = D3DTEXF_NONE;   // with a mip filter the texture has 3 levels
    };
    const uint32_t factor = D3DTA_TFACTOR, tex = D3DTA_TEXTURE, modulate = D3DTOP_MODULATE;
    const uint32_t select = D3DTOP_SELECTARG1, point = D3DTEXF_POINT, linear = D3DTEXF_LINEAR;
    const uint32_t wrap = D3DTADDRESS_WRAP, clamp = D3DTADDRESS_CLAMP;
    const uint32_t mirror = D3DTADDRESS_MIRROR;
    const Case cases[] = {
        {D3DFMT_D24S8, 1, D3DCMP_LESSEQUAL, 1, 0, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false},
        {D3DFMT_D24S8, 1, D3DCMP_LESS, 1, 1, D3DTEXF_POINT, D3DTADDRESS_CLAMP, true},
        {D3DFMT_D24S8, 1, D3DCMP_GREATEREQUAL, 1, 0, D3DTEXF_POINT, D3DTADDRESS_MIRROR, false},
        {D3DFMT_D24S8, 1, D3DCMP_EQUAL, 1, 1, D3DTEXF_LINEAR, D3DTADDRESS_MIRROR, true},
        {D3DFMT_D24S8, 1, D3DCMP_NOTEQUAL, 1, 0, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, false},
        {D3DFMT_D24S8, 1, D3DCMP_GREATER, 0, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false},
        {D3DFMT_D24S8, 1, D3DCMP_NEVER, 1, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP, false},
        {D3DFMT_D24S8, 1, D3DCMP_ALWAYS, 1, 1, D3DTEXF_POINT, D3DTADDRESS_WRAP, false},
        {D3DFMT_D16, 1, D3DCMP_LESSEQUAL, 1, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true},
        {D3DFMT_D16, 1, D3DCMP_GREATER, 1, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP, false},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 0, D3DTEXF_POINT, D3DTADDRESS_MIRROR, false},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true, 1},
        {D3DFMT_D24S8, 1, D3DCMP_LESS, 1, 0, D3DTEXF_POINT, D3DTADDRESS_CLAMP, false, 1},
        {D3DFMT_D24S8, 1, D3DCMP_LESSEQUAL, 1, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false, 2},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 0, D3DTEXF_POINT, D3DTADDRESS_WRAP, true, 2},
        {D3DFMT_D24S8, 1, D3DCMP_LESSEQUAL, 1, 1, D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true, 0,
         D3DTOP_MODULATE, D3DTA_TEXTURE},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, D3DTEXF_POINT, D3DTADDRESS_CLAMP, true, 0,
         D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
        // The login screen's art: the texel's colour, its alpha times the factor's, alpha tested.
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, clamp, false, 0, modulate, tex, factor,
         D3DCMP_GREATEREQUAL, 1, select, factor, 1},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, clamp, true, 0, modulate, tex, factor,
         D3DCMP_GREATEREQUAL, 1, select, factor, 8},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, wrap, false, 1, modulate, tex, factor,
         D3DCMP_GREATEREQUAL, 0x40, select, factor, 8},
        // Its fonts: the texel times the factor in every channel.
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, point, clamp, true, 2, modulate, tex, factor,
         D3DCMP_GREATER, 0x20, modulate, factor, 1},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, wrap, false, 0, modulate, factor, tex,
         D3DCMP_NOTEQUAL, 0, modulate, factor, 8},
        // Every function, with and without depth (tested, not written) and blending.
        {D3DFMT_D24S8, 1, D3DCMP_LESSEQUAL, 0, 0, point, wrap, true, 0, select, tex, factor,
         D3DCMP_LESS, 0x80, modulate, D3DTA_DIFFUSE, 1},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 0, point, clamp, false, 0, select, tex, factor,
         D3DCMP_EQUAL, 0xFF, select, factor, 8},
        {D3DFMT_D16, 1, D3DCMP_GREATER, 0, 1, linear, wrap, false, 0, modulate, tex, D3DTA_DIFFUSE,
         D3DCMP_LESSEQUAL, 0xC0, select, factor, 8},
        {D3DFMT_D24S8, 1, D3DCMP_LESS, 0, 1, linear, clamp, true, 1, modulate, D3DTA_DIFFUSE, tex,
         D3DCMP_GREATER, 0x7F, modulate, D3DTA_DIFFUSE, 1},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, point, wrap, false, 0, select, tex, factor,
         D3DCMP_NEVER, 0, select, factor, 1},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 0, linear, wrap, true, 2, select, factor, tex,
         D3DCMP_GREATEREQUAL, 0x9A, modulate, factor, 8},
        // Mips: triangles whose coordinates are affine and magnify, or minify less than to the
        // next level, show the top one on the fast path; the others are drawn on the general.
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, clamp, false, 3, modulate, tex, factor,
         D3DCMP_GREATEREQUAL, 1, select, factor, 1, D3DTEXF_POINT},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, linear, wrap, true, 3, modulate, tex, factor,
         D3DCMP_GREATEREQUAL, 1, select, factor, 8, D3DTEXF_POINT},
        {D3DFMT_D24S8, 1, D3DCMP_LESSEQUAL, 1, 0, point, wrap, false, 3, select, tex, factor,
         D3DCMP_ALWAYS, 0, modulate, D3DTA_DIFFUSE, 8, D3DTEXF_LINEAR},
        {D3DFMT_D24S8, 0, D3DCMP_ALWAYS, 0, 1, point, mirror, true, 3, select, tex, factor,
         D3DCMP_ALWAYS, 0, modulate, D3DTA_DIFFUSE, 1, D3DTEXF_LINEAR},
    };
    auto frame = [&](const Case& c, bool general) {
        Soft9SetThreadCount(c.threads);
        Close();
        Open(94, 64, c.depthFormat);   // a right edge that splits a run of four
        // Depths in the middle, so that every function passes somewhere.
        m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
        IDirect3DTexture9* target = nullptr;
        IDirect3DSurface9* surface = m_back;
        if (c.alphaTarget) {
            target = TargetTexture(94, 64, &surface);
            m_device->SetRenderTarget(0, surface);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x60402010, 0.5f, 0);
        }
        std::vector<uint32_t> texels = {0xFF102030, 0x80FFFFFF, 0x00FF00FF, 0x40FF0000,
                                        0xFF0000FF, 0xC0808080, 0xFF123456, 0x20FEDCBA};
        uint32_t width = 4, height = 2;
        if (c.texture) {
            width = c.texture == 1 ? 1024 : c.texture == 2 ? 5 : 64;
            height = c.texture == 1 ? 512 : c.texture == 2 ? 3 : 32;
            texels.resize(width * height);
            for (uint32_t i = 0; i < width * height; ++i)
                texels[i] = (i % width * 0x9E3779B1u) ^ (i / width * 0x85EBCA77u);
        }
        IDirect3DTexture9* texture = Texture(width, height, texels, c.mip == D3DTEXF_NONE ? 1 : 3);
        m_device->SetTexture(0, texture);
        m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        m_device->SetRenderState(D3DRS_ZENABLE, c.zEnable);
        m_device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        m_device->SetRenderState(D3DRS_FOGENABLE, general);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg);
        m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xB3C86E21);
        m_device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaFunc != D3DCMP_ALWAYS);
        m_device->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc);
        m_device->SetRenderState(D3DRS_ALPHAREF, c.alphaRef);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(-10, 104), y(-10, 74), uv(-2.5f, 3.5f);
        const float depths[] = {0.25f, 0.5f, 0.5f, 0.75f, 0.3f};
        std::vector<Vertex> v;
        for (uint32_t i = 0; i < 3 * 150; ++i)
            v.push_back({x(random), y(random), depths[random() % 5], 1.0f, (uint32_t)random(),
                         uv(random), uv(random)});
        // Triangles of one colour, whose colour plane is flat, black among them.
        for (uint32_t i = 0; i < 3 * 30; ++i) {
            uint32_t color = i / 3 % 4 ? (uint32_t)random() : 0u;
            if (i % 3)
                color = v.back().diffuse;
            v.push_back(
                {x(random), y(random), depths[random() % 5], 1.0f, color, uv(random), uv(random)});
        }
        for (uint32_t first = 0; first < v.size(); first += 15)
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 5, &v[first], sizeof(Vertex));
        // Quads as two triangles sharing the diagonal: coordinates affine over them or not,
        // colours at the corners alike or not, and a triangle drawn twice.
        std::vector<Vertex> quads;
        for (uint32_t q = 0; q < 24; ++q) {
            float x0 = x(random), y0 = y(random);
            float x1 = x0 + 3 + (float)(random() % 40) * 0.75f;
            float y1 = y0 + 3 + (float)(random() % 30) * 0.5f;
            float u0 = uv(random), v0 = uv(random), u1 = uv(random), v1 = uv(random);
            uint32_t color = (uint32_t)random();
            Vertex corner[4] = {{x0, y0, 0.5f, 1, color, u0, v0},
                                {x1, y0, 0.5f, 1, color, u1, v0},
                                {x1, y1, 0.5f, 1, color, u1, v1},
                                {x0, y1, 0.5f, 1, color, u0, q % 4 == 1 ? v0 : v1}};
            if (q % 4 == 3)
                corner[2].diffuse = (uint32_t)random();
            for (uint32_t k : {0, 1, 2, 0, 2, 3})
                quads.push_back(corner[k]);
            if (q % 5 == 2)
                for (uint32_t k : {0, 1, 2, 0, 1, 2})
                    quads.push_back(corner[k]);
        }
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)quads.size() / 3, quads.data(),
                                  sizeof(Vertex));
        if (c.mip != D3DTEXF_NONE) {
            // Quads scaled from half to twice the texels a pixel, about the steps of the level,
            // and triangles in perspective.
            std::vector<Vertex> scaled;
            for (float scale : {0.5f, 1.0f, 1.2f, 1.45f, 1.6f, 2.0f, 0.75f, 1.0f}) {
                float x0 = x(random), y0 = y(random), u0 = uv(random), v0 = uv(random);
                float x1 = x0 + 10 + (float)(random() % 30), y1 = y0 + 8 + (float)(random() % 20);
                float u1 = u0 + (x1 - x0) * scale / (float)width;
                float v1 = v0 + (y1 - y0) * scale / (float)height;
                uint32_t color = (uint32_t)random();
                Vertex corner[4] = {{x0, y0, 0.5f, 1, color, u0, v0},
                                    {x1, y0, 0.5f, 1, color, u1, v0},
                                    {x1, y1, 0.5f, 1, color, u1, v1},
                                    {x0, y1, 0.5f, 1, color, u0, v1}};
                for (uint32_t k : {0, 1, 2, 0, 2, 3})
                    scaled.push_back(corner[k]);
            }
            std::uniform_real_distribution<float> rhw(0.5f, 2.0f);
            for (uint32_t i = 0; i < 3 * 20; ++i)
                scaled.push_back({x(random), y(random), 0.5f, rhw(random), (uint32_t)random(),
                                  uv(random) * 0.1f, uv(random) * 0.1f});
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (uint32_t)scaled.size() / 3,
                                      scaled.data(), sizeof(Vertex));
        }
        Soft9SurfaceView view = Soft9ViewSurface(surface);
        std::vector<uint8_t> pixels(view.bits, view.bits + (size_t)view.pitch * view.height);
        m_device->SetTexture(0, nullptr);
        texture->Release();
        if (target) {
            m_device->SetRenderTarget(0, m_back);
            surface->Release();
            target->Release();
        }
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "depth " << c.depthFormat << " on " << c.zEnable << " func " << c.zFunc
                     << " write " << c.zWrite << " blend " << c.blend << " filter " << c.filter
                     << " address " << c.address << " alpha target " << c.alphaTarget << " texture "
                     << c.texture << " alpha " << c.alphaOp << "/" << c.alphaArg << "/"
                     << c.alphaArg2 << " test " << c.alphaFunc << "/" << c.alphaRef << " colour "
                     << c.colorOp << "/" << c.colorArg << " threads " << c.threads << " mip "
                     << c.mip);
        std::vector<uint8_t> fast = frame(c, false);
        EXPECT_TRUE(fast == frame(c, true));
        // The 128-bit code where the 256-bit code would run.
        Soft9SetWideVectors(false);
        EXPECT_TRUE(fast == frame(c, false));
        Soft9SetWideVectors(true);
        uint32_t drawn = 0;
        for (size_t i = 0; i < fast.size(); i += 4)
            drawn += (fast[i] | fast[i + 1] | fast[i + 2]) != 0;
        EXPECT_EQ(drawn > 94u * 64u / 8, c.zFunc != D3DCMP_NEVER && c.alphaFunc != D3DCMP_NEVER);
    }
}

// Triangles found behind everything under them are skipped: the pixels and depths must be those
// of drawing them. A stencil test that always passes and keeps everything turns the skipping
// (and the fast path) off without changing a pixel, so it gives the reference. Layers tie with
// and sit one depth step behind what is drawn first, some triangles are steep in depth, and
// the last quad marks where the depth buffer holds the first layer's depth.
TEST_F(Soft9Draw, SkippingHiddenTrianglesChangesNoPixel) {
    struct Case {
        uint32_t zFunc;
        float bias;
        uint32_t threads;
    };
    const Case cases[] = {{D3DCMP_LESSEQUAL, 0.0f, 1},
                          {D3DCMP_LESS, 0.0f, 4},
                          {D3DCMP_LESSEQUAL, 1.0f / 4096, 4},
                          {D3DCMP_LESS, -1.0f / 4096, 1}};
    auto frame = [&](const Case& c, bool reference) {
        Soft9SetThreadCount(c.threads);
        Close();
        Open(200, 150, D3DFMT_D24S8);
        IDirect3DTexture9* texture =
            Texture(2, 2, {0xFF204060, 0xC0FFFFFF, 0x80FF8000, 0xFF0080FF});
        m_device->SetTexture(0, texture);
        m_device->SetRenderState(D3DRS_ZENABLE, 1);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        m_device->SetRenderState(D3DRS_ZFUNC, c.zFunc);
        m_device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(c.bias));
        m_device->SetRenderState(D3DRS_STENCILENABLE, reference);
        m_device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        const float layer = 0.4f, step = 1.0f / 16777215.0f;
        Quad(10, 10, 190, 140, 0xFF808080, layer);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> x(-10, 210), y(-10, 160), unit(0, 1);
        // Ties, a step either side, steps just past and well past the rounding allowance, far.
        const float depths[] = {
            layer,         layer + step, layer - step, layer + 12 * step, layer + 40 * step,
            layer + 0.05f, 0.2f};
        std::vector<Vertex> v;
        for (uint32_t i = 0; i < 3 * 600; ++i) {
            float z = i % 9 == 0 ? unit(random) : depths[random() % 7];
            float cx = x(random), cy = y(random);
            v.push_back({cx + 12 * unit(random), cy + 12 * unit(random), z,
                         1.0f / (0.5f + unit(random)), (uint32_t)random(), unit(random),
                         unit(random)});
        }
        for (uint32_t first = 0; first < v.size(); first += 60)
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 20, &v[first], sizeof(Vertex));
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
        Quad(0, 0, 200, 150, 0xFFFF00FF, layer);
        texture->Release();
        m_device->SetRenderState(D3DRS_STENCILENABLE, 0);
        m_device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        return Frame();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "func " << c.zFunc << " bias " << c.bias << " threads " << c.threads);
        std::vector<uint8_t> skipped = frame(c, false);
        EXPECT_TRUE(skipped == frame(c, true));
        uint32_t marked = 0;
        for (size_t i = 0; i < skipped.size(); i += 4)
            marked += skipped[i] == 0xFF && skipped[i + 1] == 0x00 && skipped[i + 2] == 0xFF;
        EXPECT_GT(marked, 0u);
    }
}

// Frames drawn with the tiles kept against the same frames drawn in full, on one thread and on
// eight: a frame repeated, a texel changed, a state changed, a vertex moved, frames blended onto
// the last one with no clear, a render-target texture drawn and then sampled, another clear
// colour, a clear of part of the viewport, a read-back of a repeated frame, a pixel copied
// under a repeated drawing, and a depth-tested frame repeated and then drawn over. A repeated frame
// draws no tile.
TEST_F(Soft9Draw, KeptTilesGiveTheFullDrawsPixels) {
    struct Run {
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint64_t> drawn;   // tiles drawn a frame
    };
    auto run = [&](bool memo, uint32_t threads) {
        Run out;
        Soft9SetThreadCount(threads);
        Soft9SetTileMemo(memo);
        Close();
        Open(200, 150, D3DFMT_D24S8);
        std::vector<uint32_t> texels;
        for (uint32_t i = 0; i < 16 * 16; ++i)
            texels.push_back((0x40 + i % 0xC0) << 24 | (i * 0x9E3779B9u >> 8));
        IDirect3DTexture9* texture = Texture(16, 16, texels);
        IDirect3DSurface9 *rtSurface = nullptr, *copy = nullptr;
        IDirect3DTexture9* rt = TargetTexture(64, 64, &rtSurface);
        EXPECT_EQ(m_device->CreateOffscreenPlainSurface(200, 150, D3DFMT_X8R8G8B8,
                                                        D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        float moved = 0;
        auto scene = [&](bool clear) {
            if (clear)
                m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
            m_device->SetTexture(0, texture);
            std::mt19937 random(3);
            std::uniform_real_distribution<float> x(-20, 200), y(-20, 150), unit(0, 1);
            for (uint32_t q = 0; q < 40; ++q) {
                float x0 = x(random) + (q == 7 ? moved : 0), y0 = y(random);
                Quad(x0, y0, x0 + 10 + 50 * unit(random), y0 + 10 + 40 * unit(random),
                     (uint32_t)random() | 0x80000000, 0.5f, unit(random), unit(random),
                     unit(random) * 2, unit(random) * 2);
            }
        };
        auto intoTexture = [&] {
            m_device->SetRenderTarget(0, rtSurface);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80102030, 1.0f, 0);
            m_device->SetTexture(0, texture);
            Quad(-0.5f, -0.5f, 40, 30, 0xFFFFFFFF);
            Quad(20, 10, 63.5f, 63.5f, 0xC0FF8040);
            m_device->SetRenderTarget(0, m_back);
            scene(true);
            m_device->SetTexture(0, rt);
            Quad(90, 40, 170, 130, 0xFFFFFFFF);
        };
        auto frame = [&](const std::function<void()>& draw, IDirect3DSurface9* readBack = nullptr) {
            uint64_t before = Soft9DrawnTiles();
            draw();
            m_device->EndScene();
            EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            m_device->BeginScene();
            out.drawn.push_back(Soft9DrawnTiles() - before);
            if (!readBack) {
                out.frames.push_back(Frame());
                return;
            }
            EXPECT_EQ(m_device->GetRenderTargetData(m_back, readBack), D3D_OK);
            Soft9SurfaceView view = Soft9ViewSurface(readBack);
            out.frames.emplace_back(view.bits, view.bits + (size_t)view.pitch * view.height);
        };
        frame([&] { scene(true); });
        frame([&] { scene(true); });
        frame([&] {
            D3DLOCKED_RECT locked;
            const Win32Rect one = {5, 9, 6, 10};
            texture->LockRect(0, &locked, &one, 0);
            *(uint32_t*)locked.pBits ^= 0x00FF00FF;
            texture->UnlockRect(0);
            scene(true);
        });
        frame([&] {
            m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            scene(true);
        });
        frame([&] {
            moved = 0.25f;
            scene(true);
        });
        frame([&] { scene(false); });
        frame([&] { scene(false); });
        frame(intoTexture);
        frame(intoTexture);
        frame([&] {
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF806040, 1.0f, 0);
            scene(false);
        });
        frame([&] {
            const D3DVIEWPORT9 some = {10, 20, 100, 70, 0, 1}, all = {0, 0, 200, 150, 0, 1};
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
            m_device->SetViewport(&some);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
            m_device->SetViewport(&all);
            scene(false);
        });
        // An idle screen: an opaque backdrop, the rest over it, no clear.
        auto still = [&] {
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            m_device->SetTexture(0, texture);
            Quad(-0.5f, -0.5f, 199.5f, 149.5f, 0xFFFFFFFF, 0.5f, 0, 0, 3, 2);
            m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            scene(false);
        };
        frame(still);
        frame(still);
        frame(still, copy);
        frame([&] {
            const Win32Rect from = {0, 0, 1, 1}, to = {150, 100, 151, 101};
            m_device->EndScene();
            EXPECT_EQ(m_device->StretchRect(rtSurface, &from, m_back, &to, D3DTEXF_NONE), D3D_OK);
            m_device->BeginScene();
            still();
        });
        // Depth: the kept tiles give the depth the draws left too, and a frame that draws its
        // tiles twice finds both drawings.
        auto deep = [&] {
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
            m_device->SetRenderState(D3DRS_ZENABLE, 1);
            m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
            scene(false);
            // A clear of depth alone between two drawings of the same tiles, as character
            // select makes one.
            m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.65f, 0);
            m_device->SetTexture(0, nullptr);
            Quad(30, 20, 170, 130, 0x80FFFF00, 0.7f);
            Quad(60, 50, 140, 100, 0x80FF00FF, 0.6f);
        };
        frame(deep);
        frame(deep);
        frame([&] { Quad(10, 10, 190, 140, 0xC000FFFF, 0.6f); });
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetTexture(0, nullptr);
        texture->Release();
        rtSurface->Release();
        rt->Release();
        copy->Release();
        Soft9SetTileMemo(true);
        return out;
    };
    const std::set<size_t> repeated = {1, 8, 12, 13, 14, 16};   // the frame before's pixels
    for (uint32_t threads : {1u, 8u}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        Run full = run(false, threads), kept = run(true, threads);
        ASSERT_EQ(full.frames.size(), 18u);
        ASSERT_EQ(kept.frames.size(), 18u);
        for (size_t f = 0; f < full.frames.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            EXPECT_TRUE(full.frames[f] == kept.frames[f]);
            EXPECT_GT(full.drawn[f], 0u);
            if (f > 0) {
                EXPECT_EQ(full.frames[f] == full.frames[f - 1], repeated.count(f) == 1);
            }
        }
        // The same draws over the same pixels, or over the same clear: nothing is drawn. The
        // first repeat of the idle screen is drawn (its pixels before were others), and after a
        // lock only the tile it wrote.
        EXPECT_EQ(kept.drawn[1], 0u);
        EXPECT_EQ(kept.drawn[8], 0u);
        EXPECT_GT(kept.drawn[12], 0u);
        EXPECT_EQ(kept.drawn[13], 0u);
        EXPECT_EQ(kept.drawn[14], 1u);
        EXPECT_EQ(kept.drawn[16], 0u);
    }
}

// A scene in motion recalls no tile, and the memo rests for it, drawing the same pixels as
// without the memo; once the scene stands still, the memo comes back and a repeated frame draws
// no tile again.
TEST_F(Soft9Draw, TheMemoRestsWhileNothingRepeatsAndReturnsForAStillScene) {
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 8 * 8; ++i)
        texels.push_back(0xFF000000u | i * 0x9E3779B9u >> 8);
    IDirect3DTexture9* texture = Texture(8, 8, texels);
    m_device->SetTexture(0, texture);
    auto frame = [&](float shift) {
        uint64_t before = Soft9DrawnTiles();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        Quad(0, 0, 64, 64, 0xFFFFFFFF, 0.5f, shift, 0, shift + 1.5f, 1.5f);
        return std::make_pair(Frame(), Soft9DrawnTiles() - before);
    };
    const Soft9TileMemo* memo = nullptr;
    bool rested = false;
    for (uint32_t f = 0; f < 200; ++f) {
        float shift = (float)f / 64;
        Soft9SetTileMemo(false);
        std::vector<uint8_t> full = frame(shift).first;
        Soft9SetTileMemo(true);
        ASSERT_TRUE(frame(shift).first == full) << "frame " << f;
        memo = static_cast<CSoft9Surface*>(m_back)->m_memo.get();
        ASSERT_TRUE(memo);
        rested |= memo->Resting();
    }
    EXPECT_TRUE(rested);
    uint32_t still = 0;
    while (still < 2000 && frame(0.0f).second != 0)
        ++still;
    EXPECT_LT(still, 2000u);
    EXPECT_EQ(frame(0.0f).second, 0u);
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// A device asked to write frames writes, at a read-back of the back buffer, the frame before
// it: the pixels it started from, its clear, the texture and states its draw read and the
// draw, and the hash of the pixels it left.
// A frame that draws a still backdrop and then a quad in motion over it, in two drawings of the
// back buffer: the drawing in motion rests from the memo while the backdrop goes on recalling its
// tile, and every frame has the pixels drawn without the memo.
TEST_F(Soft9Draw, EachKindOfDrawingIntoASurfaceIsJudgedApart) {
    std::vector<uint32_t> texels;
    for (uint32_t i = 0; i < 8 * 8; ++i)
        texels.push_back(0xFF000000u | i * 0x9E3779B9u >> 8);
    IDirect3DTexture9* texture = Texture(8, 8, texels);
    IDirect3DSurface9* elsewhere = nullptr;
    IDirect3DTexture9* rt = TargetTexture(16, 16, &elsewhere);
    ASSERT_TRUE(rt);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The pixels, and the tiles the backdrop's drawing drew.
    auto frame = [&](uint32_t f) {
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        const uint64_t before = Soft9DrawnTiles();
        m_device->SetTexture(0, texture);
        Quad(0, 0, 64, 64, 0xFFFFFFFF, 0.5f, 0, 0, 1.5f, 1.5f);
        // Another target between the two ends the backdrop's drawing.
        m_device->SetRenderTarget(0, elsewhere);
        m_device->SetRenderTarget(0, m_back);
        const uint64_t backdrop = Soft9DrawnTiles() - before;
        m_device->SetTexture(0, nullptr);
        Quad(8 + (float)(f % 32), 8, 40, 56, 0x80000000u | f * 0x10305u);
        return std::make_pair(Frame(), backdrop);
    };
    bool rested = false;
    uint64_t backdrop = 0;
    for (uint32_t f = 0; f < 200; ++f) {
        Soft9SetTileMemo(false);
        std::vector<uint8_t> full = frame(f).first;
        Soft9SetTileMemo(true);
        auto [kept, drawn] = frame(f);
        ASSERT_TRUE(kept == full) << "frame " << f;
        rested |= static_cast<CSoft9Surface*>(m_back)->m_memo->Resting();
        backdrop = drawn;
    }
    EXPECT_TRUE(rested);
    EXPECT_EQ(backdrop, 0u);
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    elsewhere->Release();
    rt->Release();
    texture->Release();
}

TEST_F(Soft9Draw, AReadBackWritesTheFrameFile) {
    std::string path = testing::TempDir() + "soft9-frame-" + std::to_string(getpid());
    setenv("QV_SOFT9_CAPTURE", path.c_str(), 1);
    Close();
    Open(64, 64, D3DFMT_D24S8);
    unsetenv("QV_SOFT9_CAPTURE");
    IDirect3DTexture9* texture = Texture(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0});
    m_device->SetTexture(0, texture);
    Quad(4, 4, 40, 30, 0xFFFFFFFF);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(m_back, copy), D3D_OK);
    m_device->BeginScene();
    copy->Release();
    m_device->SetTexture(0, nullptr);
    texture->Release();

    std::string name = path + "-1.s9f";
    FILE* file = fopen(name.c_str(), "rb");
    ASSERT_TRUE(file);
    std::vector<uint32_t> words;
    uint32_t word;
    while (fread(&word, 4, 1, file) == 1)
        words.push_back(word);
    fclose(file);
    remove(name.c_str());
    ASSERT_GE(words.size(), 9u);
    EXPECT_EQ(words[0], SOFT9_CAPTURE_MAGIC);
    EXPECT_EQ(words[2], 64u);
    EXPECT_EQ(words[4], (uint32_t)D3DFMT_X8R8G8B8);
    EXPECT_EQ((uint64_t)words[6] << 32 | words[5], Soft9HashSurface(m_back));
    // The pixels the frame started from: a new back buffer's.
    EXPECT_EQ(words[7], (uint32_t)SOFT9_CAPTURE_PIXELS);
    ASSERT_EQ(words[8], 64u * 64 * 4);
    EXPECT_EQ(words[9], 0u);
    size_t at = 9 + 64 * 64;
    ASSERT_LT(at + 20, words.size());
    EXPECT_EQ(words[at], (uint32_t)SOFT9_CAPTURE_CLEAR);
    EXPECT_EQ(words[at + 2], 0xFF000000u);
    at += 11;
    EXPECT_EQ(words[at], (uint32_t)SOFT9_CAPTURE_TEXTURE);
    EXPECT_EQ(words[at + 4], 2u);   // after id, faces and format: the width
    EXPECT_EQ(words[at + 9], 0xFF102030u);
    std::vector<uint32_t> kinds;
    for (at += 8 + 1 + 4; at < words.size();) {
        kinds.push_back(words[at]);
        if (words[at] == SOFT9_CAPTURE_STATE)
            at += 2 + 2 * words[at + 1];
        else if (words[at] == SOFT9_CAPTURE_DRAW)
            at += 7 + words[at + 4] * words[at + 5] / 4;
        else
            break;
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{SOFT9_CAPTURE_STATE, SOFT9_CAPTURE_DRAW}));
    EXPECT_EQ(at, words.size());
}

// A back buffer whose rows are not whole words: the rows lie packed, padded to a word only at
// their end, as the textures' do.
TEST_F(Soft9Draw, AFrameFilePacksTheRowsOfA16BitBackBuffer) {
    std::string path = testing::TempDir() + "soft9-packed-" + std::to_string(getpid());
    setenv("QV_SOFT9_CAPTURE", path.c_str(), 1);
    Close();
    Open(63, 8, D3DFMT_D24S8, D3DFMT_R5G6B5);
    unsetenv("QV_SOFT9_CAPTURE");
    Quad(4, 2, 40, 6, 0xFFFFFFFF);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(63, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr),
              D3D_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(m_back, copy), D3D_OK);
    m_device->BeginScene();
    copy->Release();

    std::string name = path + "-1.s9f";
    std::ifstream file(name, std::ios::binary);
    ASSERT_TRUE(file);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    remove(name.c_str());
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), words.size() * 4);
    ASSERT_GE(words.size(), 9u);
    EXPECT_EQ(words[4], (uint32_t)D3DFMT_R5G6B5);
    EXPECT_EQ(words[7], (uint32_t)SOFT9_CAPTURE_PIXELS);
    ASSERT_EQ(words[8], 63u * 2 * 8);
    size_t at = 9 + (63 * 2 * 8 + 3) / 4;
    ASSERT_LT(at, words.size());
    EXPECT_EQ(words[at], (uint32_t)SOFT9_CAPTURE_CLEAR);
}

// Undrawn frames: a draw into the back buffer is checked and dropped while other targets are
// drawn, Present leaves a pattern, and what would read their leftovers is counted: depth outside
// what a clear set again, and the back buffer itself while frames are not drawn.
TEST_F(Soft9Draw, UndrawnFramesDropTheirBackBufferDrawsAndCountReadsOfTheirLeftovers) {
    Quad(0, 0, 64, 64, 0xFF112233);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const uint64_t reads = Soft9UnseenReads();
    Soft9SetFramesDrawn(false);
    m_device->BeginScene();
    m_device->SetRenderState(D3DRS_ZENABLE, 1);
    Quad(0, 0, 64, 64, 0xFFFF0000, 0.25f);
    EXPECT_EQ(Count(0xFF112233), 64u * 64u);
    Vertex v[3] = {};
    EXPECT_EQ(m_device->DrawPrimitiveUP(0x7F, 1, v, sizeof(Vertex)), D3DERR_INVALIDCALL);

    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* texture = TargetTexture(32, 32, &surface);
    ASSERT_TRUE(surface);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    Quad(0, 0, 32, 32, 0xFF00FF00, 0.5f);   // over the depth the dropped quad left
    EXPECT_EQ(Soft9UnseenReads(), reads + 1);
    m_device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);   // the target's corner only
    Quad(0, 0, 32, 32, 0xFF00FF00, 0.5f);
    EXPECT_EQ(Soft9UnseenReads(), reads + 1);
    Soft9SurfaceView view = Soft9ViewSurface(surface);
    uint32_t drawn;
    memcpy(&drawn, view.bits + 16 * view.pitch + 16 * 4, 4);
    EXPECT_EQ(drawn, 0xFF00FF00u);
    ASSERT_EQ(m_device->SetRenderTarget(0, m_back), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &copy, nullptr),
              D3D_OK);
    EXPECT_EQ(m_device->GetRenderTargetData(m_back, copy), D3D_OK);
    EXPECT_EQ(Soft9UnseenReads(), reads + 2);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_LT(Count(0xFF112233) + Count(0xFFFF0000), 64u);   // a pattern

    // Drawn again: the frame draws over the pattern, and its depth counts until cleared whole.
    Soft9SetFramesDrawn(true);
    m_device->BeginScene();
    Quad(0, 0, 64, 64, 0xFF0000FF, 0.5f);
    EXPECT_EQ(Soft9UnseenReads(), reads + 3);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    Quad(0, 0, 64, 64, 0xFF0000FF, 0.5f);
    EXPECT_EQ(Soft9UnseenReads(), reads + 3);
    EXPECT_EQ(Count(0xFF0000FF), 64u * 64u);
    EXPECT_EQ(m_device->GetRenderTargetData(m_back, copy), D3D_OK);
    EXPECT_EQ(Soft9UnseenReads(), reads + 3);
    copy->Release();
    surface->Release();
    texture->Release();
}

// A frame target (drawn anew by every frame before it is read): undrawn frames drop its draws,
// copies and colour clears and leave a pattern in it; a drawn draw that samples it, or a copy
// of it, counts until a drawn frame draws into it again. Unmarked, it is drawn as before.
TEST_F(Soft9Draw, UndrawnFramesDropAFrameTargetsDrawsAndCountItsReadsUntilDrawnAgain) {
    IDirect3DSurface9* surface = nullptr;
    IDirect3DTexture9* texture = TargetTexture(32, 32, &surface);
    IDirect3DSurface9* kept = nullptr;
    IDirect3DTexture9* keptTexture = TargetTexture(32, 32, &kept);
    ASSERT_TRUE(surface && kept);
    const auto at = [&](IDirect3DSurface9* target) {
        Soft9SurfaceView view = Soft9ViewSurface(target);
        uint32_t value;
        memcpy(&value, view.bits + 16 * view.pitch + 16 * 4, 4);
        return value;
    };
    Soft9SetFrameTarget(surface, true);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(at(surface), 0xFF00FF00u);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const uint64_t reads = Soft9UnseenReads();
    Soft9SetFramesDrawn(false);
    m_device->BeginScene();
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    Quad(0, 0, 32, 32, 0xFF0000FF);
    const uint32_t pattern = at(surface);
    EXPECT_NE(pattern, 0xFF00FF00u);
    EXPECT_NE(pattern, 0xFFFF0000u);
    EXPECT_NE(pattern, 0xFF0000FFu);
    EXPECT_EQ(Soft9UnseenReads(), reads);
    ASSERT_EQ(m_device->SetRenderTarget(0, kept), D3D_OK);
    m_device->SetTexture(0, texture);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);   // a kept target is drawn, and it read the pattern
    EXPECT_EQ(Soft9UnseenReads(), reads + 1);
    EXPECT_EQ(at(kept), pattern);
    ASSERT_EQ(m_device->SetRenderTarget(0, m_back), D3D_OK);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);   // dropped: it reads nothing
    EXPECT_EQ(Soft9UnseenReads(), reads + 1);
    m_device->SetTexture(0, nullptr);
    m_device->EndScene();
    ASSERT_EQ(m_device->StretchRect(kept, nullptr, surface, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(at(surface), pattern);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // A drawn frame that reads it before drawing it.
    Soft9SetFramesDrawn(true);
    ASSERT_EQ(m_device->StretchRect(surface, nullptr, kept, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Soft9UnseenReads(), reads + 2);
    m_device->BeginScene();
    m_device->SetTexture(0, texture);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Soft9UnseenReads(), reads + 3);
    m_device->SetTexture(0, nullptr);
    // Drawn again, it reads as drawn.
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    Quad(0, 0, 32, 32, 0xFF0000FF);
    ASSERT_EQ(m_device->SetRenderTarget(0, m_back), D3D_OK);
    m_device->SetTexture(0, texture);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    m_device->SetTexture(0, nullptr);
    EXPECT_EQ(Soft9UnseenReads(), reads + 3);
    EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu);

    // No longer marked, an undrawn frame draws it.
    Soft9SetFrameTarget(surface, false);
    Soft9SetFramesDrawn(false);
    ASSERT_EQ(m_device->SetRenderTarget(0, surface), D3D_OK);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(at(surface), 0xFFFF0000u);
    ASSERT_EQ(m_device->SetRenderTarget(0, m_back), D3D_OK);
    kept->Release();
    keptTexture->Release();
    surface->Release();
    texture->Release();
}

TEST_F(Soft9Draw, IndexedDrawsInjectedResultsAndBufferBounds) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(Vertex), 0x208, 0, D3DPOOL_DEFAULT, &vertices,
                                           nullptr),
              D3D_OK);
    ASSERT_EQ(
        m_device->CreateIndexBuffer(12, 0x208, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices, nullptr),
        D3D_OK);
    Vertex* v;
    vertices->Lock(0, 0, (void**)&v, D3DLOCK_DISCARD);
    const Vertex quad[4] = {{0, 0, 0, 1, 0xFFFF0000, 0, 0},
                            {8, 0, 0, 1, 0xFFFF0000, 0, 0},
                            {8, 8, 0, 1, 0xFFFF0000, 0, 0},
                            {0, 8, 0, 1, 0xFFFF0000, 0, 0}};
    memcpy(v + 4, quad, sizeof(quad));   // the allocation starts at element 4
    vertices->Unlock();
    uint16_t* index;
    indices->Lock(0, 0, (void**)&index, D3DLOCK_DISCARD);
    const uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    memcpy(index, list, sizeof(list));
    indices->Unlock();
    m_device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    m_device->SetIndices(indices);
    Soft9LogEnable(true);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(Count(0xFFFF0000), 64u);
    Soft9Inject("DrawIndexedPrimitive", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2),
              D3DERR_DRIVERINTERNALERROR);
    // Vertices past the buffer and indices past their buffer are refused, never read.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 3, 2),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 4, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 2), D3D_OK);
    // A count whose vertex count would wrap around 32 bits.
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556), D3DERR_INVALIDCALL);
    std::vector<Soft9Call> calls = Soft9LogTake();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].method, "DrawIndexedPrimitive");
    EXPECT_EQ(calls[0].args, "4, 4, 0, 4, 0, 2");
    EXPECT_EQ(calls[1].result, D3DERR_DRIVERINTERNALERROR);
    // Outside a scene draws are refused.
    m_device->EndScene();
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 2), D3DERR_INVALIDCALL);
    m_device->BeginScene();
    m_device->SetStreamSource(0, nullptr, 0, 0);
    m_device->SetIndices(nullptr);
    vertices->Release();
    indices->Release();
}

// Runs follow one another faster than idle workers wake: a worker that comes late to a run must
// neither take a job of the next one nor keep a run from returning once its jobs are done.
// The default size counts the cores the process may run on, not the machine's, and keeps under
// the variable's cap; a cap that is no number is ignored.
TEST(Soft9Pool, DefaultSizeKeepsToTheAllowedCoresAndTheCap) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    const uint32_t cores = uint32_t(CPU_COUNT(&allowed));
    const char* saved = getenv("QV_SOFT9_THREADS");
    const std::string kept = saved ? saved : "";
    struct Case {
        const char* cap;   // null: unset
        bool oneCore;
        uint32_t want;
    };
    for (const Case& c :
         {Case{nullptr, false, cores}, Case{"1", false, 1}, Case{"3", false, std::min(cores, 3u)},
          Case{"x", false, cores}, Case{nullptr, true, 1}, Case{"4", true, 1}}) {
        SCOPED_TRACE(testing::Message() << (c.cap ? c.cap : "unset") << " one core " << c.oneCore);
        if (c.cap)
            setenv("QV_SOFT9_THREADS", c.cap, 1);
        else
            unsetenv("QV_SOFT9_THREADS");
        if (c.oneCore) {
            int first = 0;
            while (!CPU_ISSET(first, &allowed))
                ++first;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        }
        Soft9SetThreadCount(0);
        EXPECT_EQ(Soft9ThreadCount(), c.want);
        ASSERT_EQ(sched_setaffinity(0, sizeof(allowed), &allowed), 0);
    }
    if (saved)
        setenv("QV_SOFT9_THREADS", kept.c_str(), 1);
    else
        unsetenv("QV_SOFT9_THREADS");
    Soft9SetThreadCount(0);
}

TEST(Soft9Pool, EveryJobOfBackToBackRunsRunsOnce) {
    for (uint32_t threads : {2u, 8u}) {
        Soft9SetThreadCount(threads);
        std::vector<std::atomic<uint32_t>> counts(64);
        for (uint32_t run = 0; run < 2000; ++run) {
            uint32_t jobs = 2 + run % 63;
            for (uint32_t i = 0; i < jobs; ++i)
                counts[i] = 0;
            Soft9RunJobs(jobs, [&](uint32_t job) { counts[job]++; });
            for (uint32_t i = 0; i < jobs; ++i)
                ASSERT_EQ(counts[i].load(), 1u) << "run " << run << " job " << i;
        }
    }
    Soft9SetThreadCount(0);
}

}   // namespace
