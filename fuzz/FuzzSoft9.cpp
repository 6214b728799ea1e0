// What the targets that run shaders share: one software device for the process, and the runs
// of a made shader on a few vertices or pixels and in a draw.
#include "fuzz/FuzzSoft9.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/rtl/Assert.h"
#include "platform/d3d9/tests/Soft9Headless.h"
#include "platform/win32/Win32Window.h"

// Edge of the square back buffer in pixels. The quad in FuzzSoft9RunPixelShader has fixed corners
// from 0.5 to 14.5 that fit inside it, so a new size means new corners too.
constexpr uint32_t FUZZ_TARGET = 16;

// Values the registers are filled from: ordinary ones and those a shader must survive.
static const float s_values[] = {
    0.0f,         1.0f,  -1.0f,  0.5f,   0.25f,
    -0.75f,       2.0f,  1e30f,  -1e30f, 1e-30f,
    3.0f,         -8.0f, 0.125f, 255.0f, std::numeric_limits<float>::infinity(),
    std::nanf("")};

// The index wraps around the table of 16 values, so callers can pass sums of any size: index 18
// gives entry 2, which is -1.0.
static float FuzzValue(uint32_t index) {
    return s_values[index % std::size(s_values)];
}

// Built on the first call and kept for the process. The states set here stay in force for later
// runs, so a run that changes one must put it back, as the two run functions do with their shader.
CFuzzDevice& FuzzSoft9Device() {
    static CFuzzDevice s_device = [] {
        CFuzzDevice made;
        Soft9SetThreadCount(1);
        Win32Hwnd window = nullptr;
        made.device = Soft9OpenHeadless(u"FuzzSoft9", FUZZ_TARGET, FUZZ_TARGET, D3DFMT_D24S8,
                                        D3DFMT_X8R8G8B8, &window, &made.d3d);
        ASSERT(made.d3d);
        ASSERT(made.device);
        ASSERT(made.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &made.back) == D3D_OK);
        IDirect3DDevice9* device = made.device;
        std::vector<float> constants(256 * 4);
        // The step of 7 shares no factor with the table's 16 entries, so any 16 floats in a row
        // take each value once: i = 0 gives entry 3 (0.5), i = 1 entry 10 (3.0).
        for (uint32_t i = 0; i < constants.size(); ++i)
            constants[i] = FuzzValue(i * 7 + 3);
        device->SetVertexShaderConstantF(0, constants.data(), 256);
        device->SetPixelShaderConstantF(0, constants.data(), 8);
        // Small textures of two sizes, sampled by point and by linear filtering.
        for (uint32_t t = 0; t < 4; ++t) {
            // Odd stages get a 3 x 3 texture, whose edge is no power of two, and linear filtering;
            // even ones get 4 x 4 and point filtering.
            uint32_t edge = t % 2 ? 3 : 4;
            ASSERT(device->CreateTexture(edge, edge, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &made.textures[t], nullptr) == D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT(made.textures[t]->LockRect(0, &locked, nullptr, 0) == D3D_OK);
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x) {
                    uint32_t argb = (x * 0x51 + y * 0x2F + t * 0x1234567) * 0x9E3779B1u;
                    // Rows are stepped by the locked pitch, in bytes, because it may be larger
                    // than edge * 4.
                    memcpy((uint8_t*)locked.pBits + y * locked.Pitch + x * 4, &argb, 4);
                }
            made.textures[t]->UnlockRect(0);
            device->SetTexture(t, made.textures[t]);
            device->SetSamplerState(t, D3DSAMP_MINFILTER, t % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
            device->SetSamplerState(t, D3DSAMP_MAGFILTER, t % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
        }
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        // The shader and the seed decide which way the triangle winds; without culling neither
        // winding is dropped.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_FOGENABLE, 1);
        return made;
    }();
    return s_device;
}

// Reads the back buffer: the queued draws are drawn first.
static void FuzzReadBack(IDirect3DSurface9* back) {
    Soft9SurfaceView view = Soft9ViewSurface(back);
    // Being volatile, the sum keeps the compiler from dropping the reads. One pixel from each row
    // is enough.
    volatile uint32_t sum = 0;
    for (uint32_t y = 0; y < view.height; ++y)
        sum = sum + view.bits[(size_t)y * view.pitch];
}

void FuzzSoft9RunVertexShader(CFuzzDevice& fuzz, IDirect3DVertexShader9* shader, uint32_t seed) {
    // Indexed by vertex, register, component. With seed 0, vertex 1, register 2, component 3 takes
    // entry 5 + 6 + 3 = 14, infinity.
    float inputs[8][16][4];
    for (uint32_t v = 0; v < 8; ++v)
        for (uint32_t reg = 0; reg < 16; ++reg)
            for (uint32_t c = 0; c < 4; ++c)
                inputs[v][reg][c] = FuzzValue(seed + v * 5 + reg * 3 + c);
    Soft9VertexResult out[8];
    Soft9ProcessVertices(fuzz.device, shader, 8, inputs, out);
    // A triangle of XYZ | DIFFUSE | NORMAL | TEX2 vertices through the raster.
    struct Vertex {
        // The members keep the order Direct3D fixes for the FVF flags set below, whatever order
        // the flags are written in.
        float x, y, z, nx, ny, nz;
        uint32_t diffuse;
        float u0, v0, u1, v1;
    };
    Vertex v[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Walks x to nz as six floats in a row, so no member may come between them.
        float* f = &v[i].x;
        for (uint32_t k = 0; k < 6; ++k)
            f[k] = FuzzValue(seed + i * 11 + k) * 0.5f;
        // The step carries between channels: vertex 1 gets 0x81008141, its red wrapping from FF to
        // 00 and raising alpha by one.
        v[i].diffuse = 0x80FF8040u + i * 0x10101;
        v[i].u0 = v[i].v1 = FuzzValue(seed + i);
        v[i].v0 = v[i].u1 = FuzzValue(seed + i + 2);
    }
    fuzz.device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (2 << 8));
    fuzz.device->SetVertexShader(shader);
    fuzz.device->BeginScene();
    fuzz.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex));
    fuzz.device->EndScene();
    fuzz.device->SetVertexShader(nullptr);
    FuzzReadBack(fuzz.back);
}

void FuzzSoft9RunPixelShader(CFuzzDevice& fuzz, IDirect3DPixelShader9* shader, uint32_t seed) {
    // Colors and texels are reduced to the fraction's magnitude: -0.75 becomes 0.75, 255 becomes
    // 0, and infinity becomes NaN because fmod has no result for it. Texture coordinates keep the
    // raw values, infinity included.
    float colors[8][2][4], texels[8][4][4], texcoords[8][4][4], out[8][4];
    for (uint32_t p = 0; p < 8; ++p)
        for (uint32_t c = 0; c < 4; ++c) {
            for (uint32_t reg = 0; reg < 2; ++reg)
                colors[p][reg][c] = std::fabs(std::fmod(FuzzValue(seed + p + reg * 3 + c), 1.0f));
            for (uint32_t reg = 0; reg < 4; ++reg) {
                texels[p][reg][c] = std::fabs(std::fmod(FuzzValue(seed + p * 2 + reg + c), 1.0f));
                texcoords[p][reg][c] = FuzzValue(seed + p * 3 + reg * 5 + c);
            }
        }
    (void)Soft9ShadePixels(fuzz.device, shader, 8, colors, texels, out, texcoords);
    // A quad of pre-transformed XYZRHW | DIFFUSE | SPECULAR | TEX4 vertices, coordinates from
    // inside and far outside the textures.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
        float uv[4][2];
    };
    Vertex corner[4];
    for (uint32_t i = 0; i < 4; ++i) {
        // Corners run around the quad: (1, 0.5), (14.5, 0.5), (14.5, 14), (1, 14).
        corner[i] = {i % 3 ? 14.5f : 1.0f, i / 2 ? 14.0f : 0.5f, 0.5f, 1.0f,
                     0xC0804020u + i,      0x40FFFFFFu - i,      {}};
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t k = 0; k < 2; ++k)
                corner[i].uv[s][k] = FuzzValue(seed + i * 3 + s * 2 + k);
    }
    // Two triangles share the diagonal from corner 0 to corner 2 and wind the same way.
    Vertex v[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};
    fuzz.device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | (4 << 8));
    fuzz.device->SetPixelShader(shader);
    fuzz.device->BeginScene();
    fuzz.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex));
    fuzz.device->EndScene();
    fuzz.device->SetPixelShader(nullptr);
    FuzzReadBack(fuzz.back);
}
