// bench/soft9/Soft9Scenes.h: the software device's reference scenes at 1024x768 (2,000
// alpha-blended quads; 200,000 lit, textured, depth-tested triangles), the headless window they
// draw in, and the figures every software-device benchmark reports (processor time a frame, the
// split between the draw calls and Present, the last frame's hash). Each benchmark program
// includes it once.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/tests/Soft9Headless.h"

namespace {

constexpr uint32_t WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t UI_QUADS = 2000;
constexpr uint32_t WORLD_DRAWS = 20, WORLD_GRID = 70;   // 2 * 70 * 70 = 9,800 triangles a draw
constexpr uint32_t TEXTURE_EDGE = 256;

struct UiVertex {   // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

struct WorldVertex {   // position, normal, texture coordinates
    float x, y, z, nx, ny, nz, u, v;
};

// The scenes' geometry, the same for both devices.
struct CScenes {
    std::vector<UiVertex> ui;    // 6 vertices a quad
    std::vector<UiVertex> art;   // the same quads showing the texture one texel a pixel
    std::vector<WorldVertex> world;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> texels;   // TEXTURE_EDGE squared, ARGB, alpha varying

    CScenes() {
        std::mt19937 random(1);
        // Quads of 34x34 pixels cover 1024x768 about three times.
        std::uniform_real_distribution<float> x(-17, WIDTH - 17), y(-17, HEIGHT - 17);
        for (uint32_t q = 0; q < UI_QUADS; ++q) {
            float x0 = std::floor(x(random)) - 0.5f, y0 = std::floor(y(random)) - 0.5f;
            float x1 = x0 + 34, y1 = y0 + 34;
            uint32_t color = 0xC0000000 | (random() & 0xFFFFFF);
            // The quad over texture coordinates u0, v0 to u1, v1, as two triangles.
            auto quad = [&](std::vector<UiVertex>& out, float u0, float v0, float u1, float v1) {
                const UiVertex corner[4] = {{x0, y0, 0, 1, color, u0, v0},
                                            {x1, y0, 0, 1, color, u1, v0},
                                            {x1, y1, 0, 1, color, u1, v1},
                                            {x0, y1, 0, 1, color, u0, v1}};
                for (uint32_t k : {0, 1, 2, 0, 2, 3})
                    out.push_back(corner[k]);
            };
            quad(ui, 0, 0, 1, 1);
            float u0 = (float)(q * 37 % (TEXTURE_EDGE - 34)) / TEXTURE_EDGE;
            float v0 = (float)(q * 53 % (TEXTURE_EDGE - 34)) / TEXTURE_EDGE;
            quad(art, u0, v0, u0 + 34.0f / TEXTURE_EDGE, v0 + 34.0f / TEXTURE_EDGE);
        }
        // A gently waved grid in -1..1, normals from the wave.
        for (uint32_t j = 0; j <= WORLD_GRID; ++j)
            for (uint32_t i = 0; i <= WORLD_GRID; ++i) {
                float s = (float)i / WORLD_GRID, t = (float)j / WORLD_GRID;
                float h = 0.05f * std::sin(s * 12.0f) * std::cos(t * 9.0f);
                float nx = -0.6f * std::cos(s * 12.0f) * std::cos(t * 9.0f);
                float ny = 0.45f * std::sin(s * 12.0f) * std::sin(t * 9.0f);
                float length = std::sqrt(nx * nx + ny * ny + 1.0f);
                world.push_back(
                    {s * 2 - 1, t * 2 - 1, h, nx / length, ny / length, 1 / length, s * 4, t * 4});
            }
        for (uint32_t j = 0; j < WORLD_GRID; ++j)
            for (uint32_t i = 0; i < WORLD_GRID; ++i) {
                uint16_t a = (uint16_t)(j * (WORLD_GRID + 1) + i), b = (uint16_t)(a + 1);
                uint16_t c = (uint16_t)(a + WORLD_GRID + 1), d = (uint16_t)(c + 1);
                for (uint16_t k : {a, b, d, a, d, c})
                    indices.push_back(k);
            }
        for (uint32_t y = 0; y < TEXTURE_EDGE; ++y)
            for (uint32_t x = 0; x < TEXTURE_EDGE; ++x) {
                uint32_t check = ((x / 16) ^ (y / 16)) & 1 ? 0xE0 : 0x60;
                texels.push_back((0x80 + (x ^ y) % 0x80) << 24 | check << 16 | (x & 0xFF) << 8 |
                                 (y & 0xFF));
            }
    }
    // Draw d of the world: a grid scaled and moved so that the draws overlap in depth.
    static void Placement(uint32_t draw, float* m) {   // a row-major 4x4, clip = m * position
        float scale = 0.6f + 0.05f * (float)(draw % 5);
        float ox = -0.5f + 0.25f * (float)(draw % 5), oy = -0.45f + 0.3f * (float)(draw / 5 % 4);
        float z = 0.2f + 0.03f * (float)draw;
        const float rows[16] = {scale, 0, 0, ox, 0, scale, 0, oy, 0, 0, 0.5f, z, 0, 0, 0, 1};
        memcpy(m, rows, sizeof(rows));
    }
};

const CScenes& Scenes() {
    static const CScenes scenes;
    return scenes;
}

// The software device.

constexpr uint32_t R = 0, V = 1, C = 2, RAST = 4, ATTR = 5, TEXOUT = 6;
constexpr uint32_t Dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF) {
    return 0x80000000 | type << 28 | mask << 16 | reg;
}
constexpr uint32_t Src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4) {
    return 0x80000000 | type << 28 | swizzle << 16 | reg;
}

// A 1024x768 device on a headless window.
class CSoft9Window {
public:
    CSoft9Window() {
        Soft9Configure(Soft9DefaultConfig());
        m_device = Soft9OpenHeadless(u"Soft9Bench", WIDTH, HEIGHT, D3DFMT_D24S8, D3DFMT_X8R8G8B8,
                                     &m_window, &m_d3d);
    }
    ~CSoft9Window() {
        m_device->Release();
        m_d3d->Release();
        Win32DestroyWindow(m_window);
    }
    IDirect3DDevice9* Device() const { return m_device; }

    // Seconds spent in the draw calls and in Present (which draws what they queued) since the
    // window was made.
    double DrawSeconds() const { return m_drawSeconds; }
    double PresentSeconds() const { return m_presentSeconds; }
    // A hash of the back buffer's colour (FNV-1a, 48 bits), so that the runs of two builds show
    // whether they draw the same pixels.
    double FrameHash() const {
        IDirect3DSurface9* back = nullptr;
        m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        Soft9SurfaceView view = Soft9ViewSurface(back);
        uint64_t hash = 14695981039346656037ull;
        for (uint32_t y = 0; y < view.height; ++y)
            for (uint32_t x = 0; x < view.width * 4; ++x)
                if (x % 4 != 3)   // the X byte is not drawn
                    hash = (hash ^ view.bits[(size_t)y * view.pitch + x]) * 1099511628211ull;
        back->Release();
        return (double)(hash >> 16);
    }

protected:
    void Started() { m_start = std::chrono::steady_clock::now(); }
    void Presented() {
        auto drawn = std::chrono::steady_clock::now();
        m_device->Present(nullptr, nullptr, nullptr, nullptr);
        auto presented = std::chrono::steady_clock::now();
        m_drawSeconds += std::chrono::duration<double>(drawn - m_start).count();
        m_presentSeconds += std::chrono::duration<double>(presented - drawn).count();
    }

    IDirect3DDevice9* m_device = nullptr;

private:
    std::chrono::steady_clock::time_point m_start;
    double m_drawSeconds = 0.0, m_presentSeconds = 0.0;
    Win32Hwnd m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
};

class CSoft9Scene : public CSoft9Window {
public:
    CSoft9Scene() {
        const CScenes& scenes = Scenes();
        m_device->CreateTexture(TEXTURE_EDGE, TEXTURE_EDGE, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                &m_texture, nullptr);
        D3DLOCKED_RECT locked;
        m_texture->LockRect(0, &locked, nullptr, 0);
        for (uint32_t y = 0; y < TEXTURE_EDGE; ++y)
            memcpy((uint8_t*)locked.pBits + y * locked.Pitch, &scenes.texels[y * TEXTURE_EDGE],
                   TEXTURE_EDGE * 4);
        m_texture->UnlockRect(0);
        // The art's texture: the same texels with three levels.
        m_device->CreateTexture(TEXTURE_EDGE, TEXTURE_EDGE, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                &m_art, nullptr);
        for (uint32_t level = 0; level < 3; ++level) {
            m_art->LockRect(level, &locked, nullptr, 0);
            for (uint32_t y = 0; y < TEXTURE_EDGE >> level; ++y)
                memcpy((uint8_t*)locked.pBits + y * locked.Pitch, &scenes.texels[y * TEXTURE_EDGE],
                       (TEXTURE_EDGE >> level) * 4);
            m_art->UnlockRect(level);
        }
        uint32_t bytes = (uint32_t)(scenes.world.size() * sizeof(WorldVertex));
        m_device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &m_vertices,
                                     nullptr);
        void* data;
        m_vertices->Lock(0, 0, &data, 0);
        memcpy(data, scenes.world.data(), bytes);
        m_vertices->Unlock();
        bytes = (uint32_t)(scenes.indices.size() * 2);
        m_device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                    &m_indices, nullptr);
        m_indices->Lock(0, 0, &data, 0);
        memcpy(data, scenes.indices.data(), bytes);
        m_indices->Unlock();
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END};
        m_device->CreateVertexDeclaration(elements, &m_declaration);
        // m4x4 oPos, v0, c0; dp3 r0.x, v3, c4; max oD0, r0.xxxx, c5 (ambient); mov oT0, v7
        const uint32_t tokens[] = {D3DVS_VERSION_1_1,
                                   31,
                                   0x80000000,
                                   Dst(V, 0),
                                   31,
                                   0x80000003,
                                   Dst(V, 3),
                                   31,
                                   0x80000005,
                                   Dst(V, 7),
                                   20,
                                   Dst(RAST, 0),
                                   Src(V, 0),
                                   Src(C, 0),
                                   8,
                                   Dst(R, 0, 1),
                                   Src(V, 3),
                                   Src(C, 4),
                                   11,
                                   Dst(ATTR, 0),
                                   Src(R, 0, 0x00),
                                   Src(C, 5),
                                   1,
                                   Dst(TEXOUT, 0),
                                   Src(V, 7),
                                   0xFFFF};
        m_device->CreateVertexShader(tokens, &m_shader);
    }
    ~CSoft9Scene() {
        m_shader->Release();
        m_declaration->Release();
        m_indices->Release();
        m_vertices->Release();
        m_texture->Release();
        m_art->Release();
    }

    // art: the quads as a login screen draws its art: a mipmapped texture one texel a pixel, its
    // colour as it is, its alpha times the texture factor's, alpha tested.
    void DrawUi(bool art = false) {
        const CScenes& scenes = Scenes();
        Started();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
        m_device->BeginScene();
        m_device->SetVertexShader(nullptr);
        m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        m_device->SetTexture(0, m_texture);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_device->SetRenderState(D3DRS_ZENABLE, 0);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        if (art) {
            m_device->SetTexture(0, m_art);
            m_device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
            m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
            m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xE0FFFFFF);
            m_device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
            m_device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            m_device->SetRenderState(D3DRS_ALPHAREF, 1);
        }
        const std::vector<UiVertex>& quads = art ? scenes.art : scenes.ui;
        for (uint32_t q = 0; q < UI_QUADS; ++q)
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &quads[q * 6], sizeof(UiVertex));
        m_device->EndScene();
        Presented();
    }

    void DrawWorld() {
        const CScenes& scenes = Scenes();
        Started();
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        m_device->BeginScene();
        m_device->SetVertexDeclaration(m_declaration);
        m_device->SetVertexShader(m_shader);
        m_device->SetStreamSource(0, m_vertices, 0, sizeof(WorldVertex));
        m_device->SetIndices(m_indices);
        m_device->SetTexture(0, m_texture);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_device->SetRenderState(D3DRS_ZENABLE, 1);
        m_device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        const float light[8] = {0.3f, 0.5f, 0.81f, 0, 0.15f, 0.15f, 0.2f, 1};
        m_device->SetVertexShaderConstantF(4, light, 2);
        uint32_t triangles = (uint32_t)scenes.indices.size() / 3;
        for (uint32_t d = 0; d < WORLD_DRAWS; ++d) {
            float m[16];
            CScenes::Placement(d, m);
            m_device->SetVertexShaderConstantF(0, m, 4);
            m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (uint32_t)scenes.world.size(),
                                           0, triangles);
        }
        m_device->EndScene();
        Presented();
    }

private:
    IDirect3DTexture9* m_texture = nullptr;
    IDirect3DTexture9* m_art = nullptr;
    IDirect3DVertexBuffer9* m_vertices = nullptr;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    IDirect3DVertexShader9* m_shader = nullptr;
};

// Processor seconds of the whole process (every thread) since it started.
double ProcessSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// The processor time of the whole process a frame since start (seconds of ProcessSeconds).
void ReportProcessor(benchmark::State& state, double start) {
    double frames = (double)std::max<benchmark::IterationCount>(state.iterations(), 1);
    state.counters["cpu_ms"] = (ProcessSeconds() - start) * 1000.0 / frames;
    state.SetItemsProcessed(state.iterations());   // frames
}

// Milliseconds a frame spends in the draw calls (the serial front end and what it hands the
// workers) and in Present (the tiles drawn, the frame shown), and the last frame's hash.
void ReportSplit(benchmark::State& state, const CSoft9Window& scene, double start) {
    ReportProcessor(state, start);
    double frames = (double)std::max<benchmark::IterationCount>(state.iterations(), 1);
    state.counters["draw_ms"] = scene.DrawSeconds() * 1000.0 / frames;
    state.counters["present_ms"] = scene.PresentSeconds() * 1000.0 / frames;
    state.counters["frame_hash"] = scene.FrameHash();
}

// The scenes are drawn in full: the tiles' memo would draw a repeated frame's tiles once.
template <class TDraw>
void Soft9Scene(benchmark::State& state, TDraw draw) {
    Soft9SetThreadCount((uint32_t)state.range(0));
    Soft9SetTileMemo(false);
    {
        CSoft9Scene scene;
        double start = ProcessSeconds();
        for (auto _ : state)
            draw(scene);
        ReportSplit(state, scene, start);
    }
    Soft9SetTileMemo(true);
    Soft9SetThreadCount(0);
}

}   // namespace
