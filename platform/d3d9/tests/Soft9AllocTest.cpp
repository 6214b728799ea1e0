// What a steady frame costs the heap on the software device: nothing, whether it passes the test
// hooks (however long the method's name) or switches between targets of two sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/Soft9Int.h"
#include "platform/d3d9/tests/Soft9Headless.h"

namespace {
std::atomic<uint64_t> s_news{0};   // plain operator new calls, every thread's
}   // namespace

// Kept out of line: inlined into a caller, the free of a block from this new reads to the compiler
// as a mismatched pair.
[[gnu::noinline]] void* operator new(size_t bytes) {
    ++s_news;
    if (void* block = std::malloc(bytes ? bytes : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept {
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

namespace {

TEST(Soft9Alloc, ACallThatNoInjectionAwaitsAllocatesNothing) {
    Soft9Configure(Soft9DefaultConfig());
    Soft9Inject("Present", D3DERR_DEVICELOST, 1);
    const uint64_t before = s_news;
    for (const char* method : {"DrawIndexedPrimitive", "SetVertexShaderConstantF", "Clear"})
        EXPECT_EQ(Soft9Injected(method), D3D_OK) << method;
    EXPECT_EQ(s_news, before);
    EXPECT_EQ(Soft9Injected("Present"), D3DERR_DEVICELOST);
    EXPECT_EQ(Soft9Injected("Present"), D3D_OK);
    Soft9Configure(Soft9DefaultConfig());
}

struct AllocVertex {   // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    uint32_t diffuse;
};

// A frame as the world draws one: a reflection into a small target, then the screen.
TEST(Soft9Alloc, AFrameThatSwitchesBetweenTargetsOfTwoSizesAllocatesNothingOnceSteady) {
    Soft9Configure(Soft9DefaultConfig());
    Soft9SetThreadCount(4);
    Win32Hwnd window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device =
        Soft9OpenHeadless(u"Soft9AllocTest", 256, 256, 0, D3DFMT_X8R8G8B8, &window, &d3d);
    ASSERT_TRUE(device);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DTexture9* reflection = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                    D3DPOOL_DEFAULT, &reflection, nullptr),
              D3D_OK);
    IDirect3DSurface9* small = nullptr;
    reflection->GetSurfaceLevel(0, &small);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    auto cover = [&](float edge, uint32_t color) {
        const AllocVertex v[6] = {{0, 0, 0.5f, 1, color},       {edge, 0, 0.5f, 1, color},
                                  {edge, edge, 0.5f, 1, color}, {0, 0, 0.5f, 1, color},
                                  {edge, edge, 0.5f, 1, color}, {0, edge, 0.5f, 1, color}};
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(AllocVertex));
    };
    auto frame = [&] {
        device->BeginScene();
        device->SetRenderTarget(0, small);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        cover(64, 0xFF204060);
        device->SetRenderTarget(0, back);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        cover(256, 0xFF604020);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    for (uint32_t warm = 0; warm < 3; ++warm)
        frame();
    const uint64_t before = s_news;
    for (uint32_t steady = 0; steady < 3; ++steady)
        frame();
    EXPECT_EQ(s_news - before, 0u);
    small->Release();
    reflection->Release();
    back->Release();
    device->Release();
    d3d->Release();
    Win32DestroyWindow(window);
    Soft9SetThreadCount(0);
    Soft9Configure(Soft9DefaultConfig());
}

}   // namespace
