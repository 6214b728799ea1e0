// The software device's object model: creation rules, clears within the viewport, locks that
// stay inside their surfaces, dirty regions, copies, and the test hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/d3d9/Soft9.h"
#include "platform/d3d9/tests/Soft9Headless.h"

namespace {
namespace soft9_test {

// Drives a Direct3D 9 device that runs in software and compares its results with values worked out
// by hand. The fixture opens a fresh 64 x 32 device on a headless window for each test and
// releases it afterwards, so device state does not carry over from one test to the next. The early
// tests cover resources, resets, presentation and adapters through the public interface. The later
// ones build shader tokens with small helpers, hand them to the device, and run vertices or pixels
// straight through the Soft9 hooks, without drawing. Configuration lives outside the device, so it
// is put back to the default before and after each test.
class Soft9Device : public testing::Test {
protected:
    // The default configuration is set before the device is opened, because the opener creates its
    // object and device under whatever configuration stands at that moment.
    void SetUp() override {
        Soft9Configure(Soft9DefaultConfig());
        // Both formats take four bytes a pixel, which Pixel relies on when it reads the back
        // buffer and the depth surface. The depth format also has a stencil, which the clear test
        // needs.
        m_device = Soft9OpenHeadless(u"Soft9Test", 64, 32, D3DFMT_D24S8, D3DFMT_X8R8G8B8, &m_window,
                                     &m_d3d, &m_params);
        // The object is checked apart from the device because the opener can return a null device
        // while it still hands over an object and a window.
        ASSERT_TRUE(m_d3d);
        ASSERT_TRUE(m_device);
    }
    // GoogleTest runs this also after a fatal failure in SetUp, so the device may be null here.
    // The order is the reverse of creation: the device presents into the window and came from the
    // object, so it goes first and the window last.
    void TearDown() override {
        if (m_device)
            m_device->Release();
        m_d3d->Release();
        Win32DestroyWindow(m_window);
        Soft9Configure(Soft9DefaultConfig());
    }
    // Reads one pixel as a raw 32-bit word at y x pitch + x x 4, so it suits four-byte formats and
    // not, for example, R5G6B5. On D24S8 the word holds depth in the upper 24 bits and stencil in
    // the lower 8. The coordinates are not checked against the surface. The memcpy avoids any
    // demand on the alignment of the bits.
    uint32_t Pixel(IDirect3DSurface9* surface, uint32_t x, uint32_t y) {
        Soft9SurfaceView view = Soft9ViewSurface(surface);
        uint32_t value;
        memcpy(&value, view.bits + (size_t)y * view.pitch + x * 4, 4);
        return value;
    }

    Win32Hwnd m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    // The opener fills this before it creates the device, so it holds the requested parameters.
    // Tests pass it to Reset to return to the starting setup, or copy it and change one member.
    D3DPRESENT_PARAMETERS m_params;
};

TEST_F(Soft9Device, ClearTouchesOnlyTheViewport) {
    IDirect3DSurface9 *backBuffer = nullptr, *depth = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    ASSERT_EQ(m_device->GetDepthStencilSurface(&depth), D3D_OK);
    // This first clear runs under the device's initial viewport and gives every pixel a known
    // background: opaque black, the farthest depth and stencil 7. The later checks tell touched
    // pixels from untouched ones by it.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                              0xFF000000, 1.0f, 7),
              D3D_OK);
    // The viewport covers x 8 to 23 and y 4 to 11. So (8, 4) and (23, 11) are its first and last
    // pixels, while (7, 4), (24, 11) and (8, 12) lie one step outside on the left, right and
    // bottom.
    D3DVIEWPORT9 viewport = {8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(m_device->SetViewport(&viewport), D3D_OK);
    // The stencil flag is left out on purpose although a stencil value of 0 is passed. The packed
    // depth word must then change in its upper 24 bits and keep the 7 below them.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 0.0f, 0),
              D3D_OK);
    EXPECT_EQ(Pixel(backBuffer, 8, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(backBuffer, 23, 11), 0xFF00FF00u);
    EXPECT_EQ(Pixel(backBuffer, 7, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(backBuffer, 24, 11), 0xFF000000u);
    EXPECT_EQ(Pixel(backBuffer, 8, 12), 0xFF000000u);
    EXPECT_EQ(Pixel(depth, 8, 4), 7u);   // depth 0, stencil kept
    // Depth 1.0 is all ones in 24 bits, 0xFFFFFF, and shifted above the stencil 7 it makes
    // 0xFFFFFF07.
    EXPECT_EQ(Pixel(depth, 0, 0), 0xFFFFFF07u);
    // 60 + 8 = 68 passes the target's width of 64, so the viewport is refused rather than cut to
    // fit.
    viewport = {60, 0, 8, 8, 0.0f, 1.0f};   // beyond the target
    EXPECT_EQ(m_device->SetViewport(&viewport), D3DERR_INVALIDCALL);
    backBuffer->Release();
    depth->Release();
}

TEST_F(Soft9Device, DeviceCreationRules) {
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = m_params;
    // A pure device cannot process vertices in software.
    EXPECT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window,
                                  D3DCREATE_PUREDEVICE | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &params, &device),
              D3DERR_INVALIDCALL);
    // The filter's true means refuse: it matches D24S8, and the reset with m_params, which asks
    // for that format, is the one that fails. The copy asks for D16 and gets through.
    params.AutoDepthStencilFormat = D3DFMT_D16;
    Soft9SetDeviceFilter([](uint32_t, const D3DPRESENT_PARAMETERS& p) {
        return p.AutoDepthStencilFormat == D3DFMT_D24S8;
    });
    // A failed reset leaves the device waiting: TestCooperativeLevel keeps answering that a reset
    // is needed until one succeeds.
    EXPECT_EQ(m_device->Reset(&m_params), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&params), D3D_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D_OK);
    // A stencil clear needs a stencil.
    EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // The filter lets D16 pass, so this refusal comes from the size alone.
    params.BackBufferWidth = 100000;
    EXPECT_EQ(m_device->Reset(&params), D3DERR_NOTAVAILABLE);
}

// A reset device starts from the default states, as a new one does: a state left from before
// the reset (a depth test that passes only on equal depth, colour writes off) would hide the
// first draws after it.
TEST_F(Soft9Device, ResetRestoresTheDefaultStates) {
    // Each state is set to a value that differs from its default, otherwise the checks after the
    // reset would pass even if Reset left the states alone. The mask 0x8 writes alpha only,
    // against the default 0xF for all four channels.
    ASSERT_EQ(m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL), D3D_OK);
    ASSERT_EQ(m_device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x8), D3D_OK);
    ASSERT_EQ(m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
    uint32_t value = 0;
    EXPECT_EQ(m_device->GetRenderState(D3DRS_ZFUNC, &value), D3D_OK);
    EXPECT_EQ(value, uint32_t(D3DCMP_LESSEQUAL));
    EXPECT_EQ(m_device->GetRenderState(D3DRS_COLORWRITEENABLE, &value), D3D_OK);
    EXPECT_EQ(value, 0xFu);
    EXPECT_EQ(m_device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value), D3D_OK);
    EXPECT_EQ(value, uint32_t(D3DTEXF_POINT));
    // Stage 1 starts disabled, which ends the cascade after stage 0. TextureStageCascade depends
    // on this when it binds a texture to both stages and expects stage 0's result alone.
    EXPECT_EQ(m_device->GetTextureStageState(1, D3DTSS_COLOROP, &value), D3D_OK);
    EXPECT_EQ(value, uint32_t(D3DTOP_DISABLE));
}

TEST_F(Soft9Device, LocksStayInsideTheirSurfaces) {
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full chain. From 64 the sides go 64, 32, 16, 8, 4, 2, 1,
    // which is seven levels, so level 7 below is the first that does not exist.
    ASSERT_EQ(
        m_device->CreateTexture(64, 64, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    D3DLOCKED_RECT locked;
    struct Case {
        Win32Rect rect;
        HRESULT result;
    };
    // DXT1 stores blocks of 4 x 4 texels, so a rectangle must start and end on multiples of 4
    // here: (4, 8, 12, 16) passes and (2, 0, 6, 4) does not. Right and bottom are exclusive, so 64
    // is a valid edge and 65 is not, and a rectangle with left and right both 8 is empty and
    // refused.
    for (const Case& c :
         {Case{{0, 0, 64, 64}, D3D_OK}, Case{{4, 8, 12, 16}, D3D_OK},
          Case{{0, 0, 65, 64}, D3DERR_INVALIDCALL}, Case{{-4, 0, 4, 4}, D3DERR_INVALIDCALL},
          Case{{2, 0, 6, 4}, D3DERR_INVALIDCALL},   // inside a block
          Case{{8, 8, 8, 12}, D3DERR_INVALIDCALL}}) {
        SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top);
        EXPECT_EQ(texture->LockRect(0, &locked, &c.rect, 0), c.result);
        if (c.result == D3D_OK) {
            // The pitch is that of the whole level whatever rectangle is locked: 64 / 4 = 16
            // blocks a row at 8 bytes each, 128 bytes.
            EXPECT_EQ(locked.Pitch, 16 * 8);
            texture->UnlockRect(0);
        }
    }
    EXPECT_EQ(texture->LockRect(7, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
    // Sizes beyond the device's limits are refused, not allocated.
    EXPECT_EQ(m_device->CreateTexture(8192, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                      nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(
        m_device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &buffer, nullptr),
        D3D_OK);
    void* data = nullptr;
    // 60 + 8 = 68 runs past the 64 bytes of the buffer.
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFF0 + 32 wraps round to 16, so a range check on the plain sum would let
    // this through. The lock that follows, 32 + 32 = 64, ends exactly at the buffer's end and must
    // pass.
    EXPECT_EQ(buffer->Lock(0xFFFFFFF0, 32, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Lock(32, 32, &data, 0), D3D_OK);
    buffer->Unlock();
    buffer->Release();
}

TEST_F(Soft9Device, UpdateTextureCopiesTheDirtyRegionsOnly) {
    IDirect3DTexture9 *source = nullptr, *dest = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr),
        D3D_OK);
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &dest, nullptr),
              D3D_OK);
    // This copy also uses up the source's initial dirty region. Without it the second
    // UpdateTexture would copy the whole texture, and the texels checked to be 0 would read
    // 0x11111111.
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK);   // a new texture is all dirty
    D3DLOCKED_RECT locked;
    // The flag keeps the lock from marking what it covers as dirty. The whole source is then
    // rewritten while the device knows of no change, and only the rectangle added below is
    // reported.
    ASSERT_EQ(source->LockRect(0, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    // 16 rows of 64 bytes, that is 16 texels of 4 bytes. Filling it in one go takes the pitch to
    // be exactly 64, with no padding between rows.
    memset(locked.pBits, 0x11, 16 * 64);
    source->UnlockRect(0);
    // Right and bottom are exclusive, so this covers x 2 to 3 and y 3 to 4. (3, 4) is the last
    // texel copied; (4, 4) and (2, 5) lie just outside and keep the 0 of the first copy.
    Win32Rect dirty = {2, 3, 4, 5};
    ASSERT_EQ(source->AddDirtyRect(&dirty), D3D_OK);
    ASSERT_EQ(m_device->UpdateTexture(source, dest), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(dest->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(Pixel(surface, 2, 3), 0x11111111u);
    EXPECT_EQ(Pixel(surface, 3, 4), 0x11111111u);
    EXPECT_EQ(Pixel(surface, 4, 4), 0u);
    EXPECT_EQ(Pixel(surface, 2, 5), 0u);
    surface->Release();
    // Level-of-detail changes belong to managed textures.
    EXPECT_EQ(dest->SetLOD(1), 0u);
    EXPECT_EQ(dest->GetLOD(), 0u);
    source->Release();
    dest->Release();
}

TEST_F(Soft9Device, CopiesBetweenSurfaces) {
    IDirect3DSurface9 *backBuffer = nullptr, *small = nullptr, *memory = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_device->CreateRenderTarget(32, 16, D3DFMT_R5G6B5, 0, 0, 0, &small, nullptr),
              D3D_OK);
    // The copy halves both sides and converts the format at once. The source is one flat colour,
    // so the result does not depend on which source pixels the scaling picks.
    EXPECT_EQ(m_device->StretchRect(backBuffer, nullptr, small, nullptr, D3DTEXF_POINT), D3D_OK);
    Soft9SurfaceView view = Soft9ViewSurface(small);
    uint16_t packed;
    // Reads the last pixel, (31, 15), at two bytes a pixel, which shows that the copy reached the
    // far corner. Pixel would read four bytes and so run past the row here.
    memcpy(&packed, view.bits + view.pitch * 15 + 31 * 2, 2);
    // The channels keep their top 5, 6 and 5 bits: 0x80 gives 16, 0x40 gives 16 and 0x20 gives 4,
    // packed as 0x8204.
    EXPECT_EQ(packed, (0x80 >> 3) << 11 | (0x40 >> 2) << 5 | (0x20 >> 3));
    // Read-back wants a system-memory surface of the same size and format.
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                    &memory, nullptr),
              D3D_OK);
    // The small target differs from the memory surface in both size and format. The back buffer
    // matches in both, so the next call succeeds.
    EXPECT_EQ(m_device->GetRenderTargetData(small, memory), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->GetRenderTargetData(backBuffer, memory), D3D_OK);
    EXPECT_EQ(Pixel(memory, 63, 31), 0xFF804020u);
    D3DLOCKED_RECT locked;
    // The opener zeroes the present parameters and sets no flags, so the back buffer was not
    // created lockable, and even a read-only lock is refused.
    EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    backBuffer->Release();
    small->Release();
    memory->Release();
}

TEST_F(Soft9Device, HooksInjectLogAndPresent) {
    Soft9LogEnable(true);
    // The failure is to be given twice, then the hook is used up and the third Present goes
    // through.
    Soft9Inject("Present", D3DERR_DEVICELOST, 2);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The present count takes in the one frame that was shown, while the log counts all three
    // calls, the two failed ones included.
    EXPECT_EQ(Soft9DevicePresentCount(m_device), 1u);
    EXPECT_EQ(Win32WindowReadPixel(m_window, 5, 5), 0x102030u);
    EXPECT_EQ(Soft9LogCount("Present"), 3u);
    // Taking the log also empties it, hence the later count of 0. The four entries run in call
    // order: two failed Presents, the Clear at index 2, and the Present that succeeded.
    std::vector<Soft9Call> calls = Soft9LogTake();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].result, D3DERR_DEVICELOST);
    EXPECT_EQ(calls[2].method, "Clear");
    EXPECT_EQ(Soft9LogCount("Present"), 0u);
    D3DGAMMARAMP ramp = {}, back = {};
    // All entries but red[3] are 0. The back buffer's channels 0x10, 0x20 and 0x30 therefore each
    // map to 0, and the next Present shows black although the buffer was not cleared again.
    ramp.red[3] = 77;
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    m_device->GetGammaRamp(0, &back);
    EXPECT_EQ(memcmp(&ramp, &back, sizeof(ramp)), 0);
    // The same back buffer shows through a new ramp, and again through the old one.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Win32WindowReadPixel(m_window, 5, 5), 0u);
    // Multiplying by 0x101 repeats the byte in both halves of the 16-bit entry: 0x10 becomes
    // 0x1010 and 0xFF becomes 0xFFFF. This is the identity ramp, so colours come out unchanged.
    for (uint32_t i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = (uint16_t)(i * 0x101);
    m_device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Win32WindowReadPixel(m_window, 5, 5), 0x102030u);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Win32WindowReadPixel(m_window, 5, 5), 0x405060u);
}

// Present into a shown window waits for the display's next refresh (the default adapter's
// desktop runs at 60 Hz), on a clock the test drives: sleeping moves it to the time slept until.
TEST_F(Soft9Device, PresentWaitsForTheDisplaysNextRefresh) {
    // One second in the clock's units, nanoseconds. It is also a refresh time for both 60 Hz and
    // 75 Hz, so the cases can be written as offsets from it.
    constexpr uint64_t S = 1000000000;
    uint64_t now = 0;
    std::vector<uint64_t> sleeps;
    bool shown = true;
    // The three callables are the clock, the sleep and the question whether a window is shown. The
    // sleep records its target and moves the clock there at once, so the test takes no real time
    // and the device sees the time it asked to wait for.
    Soft9SetPresentPacing({[&] { return now; },
                           [&](uint64_t until) {
                               sleeps.push_back(until);
                               now = until;
                           },
                           [&](Win32Hwnd window) { return shown && window == m_window; }});
    struct Case {
        const char* what;
        uint32_t interval;
        uint32_t fullScreenHz;   // 0: windowed
        bool shown;
        uint64_t at, until;   // until 0: no wait
    };
    // Refreshes fall at whole multiples of the period, rounded up to the next nanosecond. At 60 Hz
    // the period is 16666666.67, giving offsets 16666667 and 33333334; a frame at 20000000 has
    // missed the first and waits for the second. At 75 Hz it is 13333333.33, giving 13333334. A
    // Present exactly on a refresh waits for the one after it, not zero time.
    for (const Case& c : {
             Case{"early in a period", D3DPRESENT_INTERVAL_ONE, 0, true, S + 5000000, S + 16666667},
             Case{"a late frame waits for the next refresh only", D3DPRESENT_INTERVAL_ONE, 0, true,
                  S + 20000000, S + 33333334},
             Case{"on a refresh: the one after it", D3DPRESENT_INTERVAL_DEFAULT, 0, true, S,
                  S + 16666667},
             Case{"full screen at its own rate", D3DPRESENT_INTERVAL_ONE, 75, true, S + 1,
                  S + 13333334},
             Case{"immediate never waits", D3DPRESENT_INTERVAL_IMMEDIATE, 0, true, S + 1, 0},
             Case{"immediate in full screen", D3DPRESENT_INTERVAL_IMMEDIATE, 75, true, S + 1, 0},
             Case{"no display never waits", D3DPRESENT_INTERVAL_ONE, 0, false, S + 1, 0},
         }) {
        SCOPED_TRACE(c.what);
        D3DPRESENT_PARAMETERS params = m_params;
        params.PresentationInterval = c.interval;
        params.Windowed = c.fullScreenHz == 0;
        params.FullScreen_RefreshRateInHz = c.fullScreenHz;
        // The interval, the windowed flag and the refresh rate are present parameters, so each
        // case needs a reset to take effect. The clock is set and the sleeps are cleared after it,
        // so that they describe the Present alone.
        ASSERT_EQ(m_device->Reset(&params), D3D_OK);
        shown = c.shown;
        now = c.at;
        sleeps.clear();
        EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Comparing the whole list checks the number of sleeps as well as the target: exactly one
        // when a wait is due, none otherwise.
        EXPECT_EQ(sleeps, c.until ? std::vector<uint64_t>{c.until} : std::vector<uint64_t>{});
    }

    // A lost device's Present returns at once.
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);
    // The window counts as shown, so an empty sleep list must come from the lost device and not
    // from a missing display. The reset below brings the device back for the next part.
    shown = true;
    sleeps.clear();
    Soft9Inject("Present", D3DERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_TRUE(sleeps.empty());
    ASSERT_EQ(m_device->Reset(&m_params), D3D_OK);

    // Frames that take a little time each come out at exactly the refresh rate: 60 presents from
    // a refresh end on the refresh one second later, the period's fraction never drifting.
    now = S;
    for (int frame = 0; frame < 60; ++frame) {
        now += 3000000;
        ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    EXPECT_EQ(now, 2 * S);

    // Without the test's pacing the window stand-in's own answer counts: headless, no wait.
    Soft9SetPresentPacing(
        {[&] { return now; }, [&](uint64_t until) { sleeps.push_back(until); }, nullptr});
    sleeps.clear();
    EXPECT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(Soft9Device, ConfiguredAdaptersAndVideoMemorySources) {
    Soft9Config config;
    Soft9Adapter adapter = Soft9DefaultAdapter();
    // The second adapter is still counted but fails when its capabilities are asked for, so code
    // that walks the adapters has to cope with a failing entry.
    adapter.capsFail = true;
    config.adapters = {Soft9DefaultAdapter(), adapter};
    config.diagnosticMemory = u"128 MB";
    Soft9Configure(config);
    IDirect3D9* d3d = Soft9Create(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    // L8 is refused as a render target and accepted as a plain texture in the next call, so the
    // answer depends on the usage as well as on the format.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_L8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_L8),
        D3D_OK);
    EXPECT_EQ(Soft9DiagnosticDisplayMemory(), u"128 MB");
    EXPECT_EQ(Soft9Create(31), nullptr);
    d3d->Release();
}

// Shader tokens of the 1.x models.
constexpr uint32_t R = 0, V = 1, C = 2, A = 3, RAST = 4, ATTR = 5, TEX = 3;
// Builds a destination token: bit 31 marks an operand, the register type sits from bit 28, the
// write mask in bits 16 to 19 with x lowest, and the register number at the bottom. Dst(A, 0, 1)
// gives 0xB0010000, a write to a0.x. The type must stay below 8 or it runs into bit 31. A and TEX
// share the value 3, which means the address register in vertex shaders and a texture register in
// pixel shaders.
constexpr uint32_t Dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF) {
    return 0x80000000 | type << 28 | mask << 16 | reg;
}
// Builds a source token. The swizzle 0xE4 takes two bits for each component, x lowest, and reads
// 0, 1, 2, 3, which is the order x, y, z, w unchanged. Bit 13 adds a0.x to the register number:
// Src(C, 53, true) gives 0xA0E42035, the constant c[a0.x + 53].
constexpr uint32_t Src(uint32_t type, uint32_t reg, bool relative = false) {
    return 0x80000000 | type << 28 | 0xE4 << 16 | (relative ? 1u << 13 : 0) | reg;
}

// A vertex shader that writes oPos from v0, with body instructions in between.
std::vector<uint32_t> VertexShader(std::vector<uint32_t> body) {
    // The body follows the version and a declaration of v0 as the position. Other inputs that a
    // body reads stay undeclared, and the device accepts that.
    std::vector<uint32_t> tokens = {D3DVS_VERSION_1_1, 31, 0x80000000, Dst(V, 0)};
    tokens.insert(tokens.end(), body.begin(), body.end());
    // The closing mov to oPos and the end token. The mov takes one instruction slot of its own,
    // which the slot cases below have to count.
    for (uint32_t word : {1u, Dst(RAST, 0), Src(V, 0), 0xFFFFu})
        tokens.push_back(word);
    return tokens;
}

TEST_F(Soft9Device, VertexShadersAreRefusedPastTheModelsLimits) {
    std::vector<uint32_t> matrices127, matrices131;
    // A 4 x 4 matrix product takes four slots, so 31 of them take 124, and the closing mov makes
    // 125, within the model's 128. The 32nd product added further down brings the total to 129.
    for (uint32_t i = 0; i < 31; ++i)
        for (uint32_t word : {20u, Dst(R, 0), Src(V, 0), Src(C, 4)})
            matrices127.push_back(word);
    matrices131 = matrices127;
    for (uint32_t word : {20u, Dst(R, 0), Src(V, 0), Src(C, 4)})
        matrices131.push_back(word);
    struct Case {
        const char* what;
        std::vector<uint32_t> body;
        bool made;
    };
    // Most cases come in pairs on either side of a limit. Matrix rows are counted on from the
    // second source: r8 to r11 exist, r9 to r12 do not. With relative addressing the register is
    // not known at creation, so c253 with four rows is accepted. In the missing operand case the
    // next token is the closing mov's opcode, which lacks the operand bit 31. An instruction may
    // read one constant register, though it may read it twice.
    for (const Case& c : {
             Case{"plain", {}, true},
             Case{"r11", {1, Dst(R, 11), Src(V, 0)}, true},
             Case{"r12", {1, Dst(R, 12), Src(V, 0)}, false},
             Case{"unwritten temporary read", {1, Dst(ATTR, 0), Src(R, 5)}, true},
             Case{"two constants", {2, Dst(R, 0), Src(C, 0), Src(C, 1)}, false},
             Case{"one constant twice", {2, Dst(R, 0), Src(C, 1), Src(C, 1)}, true},
             Case{"constant past the count", {1, Dst(R, 0), Src(C, 256)}, false},
             Case{"relative constant", {1, Dst(R, 0), Src(C, 53, true)}, true},
             Case{"relative input", {1, Dst(R, 0), Src(V, 1, true)}, false},
             Case{"mov a0.x", {1, Dst(A, 0, 1), Src(V, 1)}, true},
             Case{"mov a0.y", {1, Dst(A, 0, 2), Src(V, 1)}, false},
             Case{"add a0.x", {2, Dst(A, 0, 1), Src(V, 1), Src(V, 1)}, false},
             Case{"output read", {1, Dst(R, 0), Src(ATTR, 0)}, false},
             Case{"unknown opcode", {99, Dst(R, 0), Src(V, 0)}, false},
             Case{"operand missing", {2, Dst(R, 0), Src(V, 0)}, false},
             // A matrix's rows follow its second source: the last must exist too.
             Case{"m4x4 rows r8-r11", {20, Dst(R, 0), Src(V, 0), Src(R, 8)}, true},
             Case{"m4x4 rows past r11", {20, Dst(R, 0), Src(V, 0), Src(R, 9)}, false},
             Case{"m3x3 rows v13-v15", {23, Dst(R, 0), Src(V, 0), Src(V, 13)}, true},
             Case{"m3x3 rows past v15", {23, Dst(R, 0), Src(V, 0), Src(V, 14)}, false},
             Case{"m4x3 rows c253-c255", {21, Dst(R, 0), Src(V, 0), Src(C, 253)}, true},
             Case{"m4x3 rows past c255", {21, Dst(R, 0), Src(V, 0), Src(C, 254)}, false},
             Case{"relative matrix rows", {20, Dst(R, 0), Src(V, 0), Src(C, 253, true)}, true},
             Case{"125 slots", matrices127, true},
             Case{"129 slots", matrices131, false},
         }) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> tokens = VertexShader(c.body);
        // Starts at a non-null value so that the check below proves that a refusal itself writes
        // null. The value is a marker and does not point at an object.
        IDirect3DVertexShader9* shader = reinterpret_cast<IDirect3DVertexShader9*>(1);
        HRESULT result = m_device->CreateVertexShader(tokens.data(), &shader);
        EXPECT_EQ(result == D3D_OK, c.made);
        EXPECT_EQ(shader != nullptr, c.made);
        if (shader)
            shader->Release();
    }
    // The refusal hook stands for a driver that refuses what the model allows.
    std::vector<uint32_t> tokens = VertexShader({});
    // As with the device filter, true means refuse. The tokens are the plain shader accepted
    // above, so the failure comes from the filter alone.
    Soft9SetVertexShaderFilter([](const uint32_t*) { return true; });
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
}

TEST_F(Soft9Device, PixelShadersAndTheirConstantRange) {
    struct Case {
        const char* what;
        std::vector<uint32_t> tokens;
        bool made;
    };
    // The refusals rest on these rules: r0 and r1 are the only temporaries, constants end at c7,
    // and texture instructions come before arithmetic. A dependent read needs a source that an
    // earlier instruction wrote. A vspec needs two pads right before it, on rising stages and all
    // from the same source, so t1, t2 and t3 together form the matrix.
    for (const Case& c : {
             Case{"tex and mad",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 4, Dst(R, 0), Src(TEX, 0), Src(V, 0),
                   Src(C, 0), 0xFFFF},
                  true},
             Case{"r2", {D3DPS_VERSION_1_1, 1, Dst(R, 2), Src(V, 0), 0xFFFF}, false},
             Case{"c8", {D3DPS_VERSION_1_1, 1, Dst(R, 0), Src(C, 8), 0xFFFF}, false},
             Case{"tex after arithmetic",
                  {D3DPS_VERSION_1_1, 1, Dst(R, 0), Src(V, 0), 66, Dst(TEX, 0), 0xFFFF},
                  false},
             Case{"version 2.0", {0xFFFF0200, 1, Dst(R, 0), Src(V, 0), 0xFFFF}, false},
             Case{"texbem of an earlier tex",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 67, Dst(TEX, 1), Src(TEX, 0), 1, Dst(R, 0),
                   Src(TEX, 1), 0xFFFF},
                  true},
             Case{"texbem of itself",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 67, Dst(TEX, 1), Src(TEX, 1), 0xFFFF},
                  false},
             Case{"texbem of an unwritten t0",
                  {D3DPS_VERSION_1_1, 67, Dst(TEX, 1), Src(TEX, 0), 0xFFFF},
                  false},
             Case{
                 "pad, pad, vspec",
                 {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 73, Dst(TEX, 1), Src(TEX, 0), 73, Dst(TEX, 2),
                  Src(TEX, 0), 77, Dst(TEX, 3), Src(TEX, 0), 1, Dst(R, 0), Src(TEX, 3), 0xFFFF},
                 true},
             Case{"pads without vspec",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 73, Dst(TEX, 1), Src(TEX, 0), 73,
                   Dst(TEX, 2), Src(TEX, 0), 1, Dst(R, 0), Src(TEX, 2), 0xFFFF},
                  false},
             Case{"vspec after one pad",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 73, Dst(TEX, 1), Src(TEX, 0), 77,
                   Dst(TEX, 2), Src(TEX, 0), 0xFFFF},
                  false},
             Case{"pads of two sources",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 73, Dst(TEX, 1), Src(TEX, 0), 73,
                   Dst(TEX, 2), Src(TEX, 1), 77, Dst(TEX, 3), Src(TEX, 0), 0xFFFF},
                  false},
             Case{"pads out of order",
                  {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 73, Dst(TEX, 2), Src(TEX, 0), 73,
                   Dst(TEX, 1), Src(TEX, 0), 77, Dst(TEX, 3), Src(TEX, 0), 0xFFFF},
                  false},
         }) {
        SCOPED_TRACE(c.what);
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(m_device->CreatePixelShader(c.tokens.data(), &shader) == D3D_OK, c.made);
        EXPECT_EQ(shader != nullptr, c.made);
        if (shader)
            shader->Release();
    }
    // Constants hold [-1, 1].
    const float value[4] = {2.0f, -3.0f, 0.5f, -0.25f};
    float back[4] = {};
    // c7 is the last pixel shader constant, so one register fits here while two starting from it
    // are refused below.
    ASSERT_EQ(m_device->SetPixelShaderConstantF(7, value, 1), D3D_OK);
    ASSERT_EQ(m_device->GetPixelShaderConstantF(7, back, 1), D3D_OK);
    // 2 and -3 are clamped to the ends of the range when read back, while 0.5 lies inside it and
    // comes back as it was.
    EXPECT_EQ(back[0], 1.0f);
    EXPECT_EQ(back[1], -1.0f);
    EXPECT_EQ(back[2], 0.5f);
    EXPECT_EQ(m_device->SetPixelShaderConstantF(7, value, 2), D3DERR_INVALIDCALL);
}

// Clears the unchanged order that Src put into bits 16 to 23 and sets another there, leaving the
// register bits and the relative flag alone. Each component takes two bits: 0xAA reads z four
// times, 0xFF reads w. The swizzle must fit in eight bits or it spills into the source modifier
// above.
constexpr uint32_t SrcSwizzle(uint32_t type, uint32_t reg, uint32_t swizzle,
                              bool relative = false) {
    return (Src(type, reg, relative) & ~(0xFFu << 16)) | swizzle << 16;
}

TEST_F(Soft9Device, VertexProgramSemanticsOverLanes) {
    constexpr uint32_t XXXX = 0x00, YYYY = 0x55, ZZZZ = 0xAA;
    std::vector<uint32_t> tokens = {
        D3DVS_VERSION_1_1,
        5,
        Dst(R, 0, 1),
        SrcSwizzle(V, 1, ZZZZ),
        SrcSwizzle(C, 0, XXXX),   // r0.x = v1.z * 768
        1,
        Dst(A, 0, 1),
        SrcSwizzle(R, 0, XXXX),   // a0.x = r0.x
        1,
        Dst(6, 0),
        Src(C, 53, true),   // oT0 = c[a0.x + 53]
        6,
        Dst(6, 1, 1),
        SrcSwizzle(V, 2, XXXX),   // oT1.x = 1 / v2.x
        7,
        Dst(6, 1, 2),
        SrcSwizzle(V, 2, YYYY),   // oT1.y = 1 / sqrt|v2.y|
        12,
        Dst(6, 1, 4),
        SrcSwizzle(V, 2, XXXX),
        SrcSwizzle(V, 2, YYYY),   // oT1.z = v2.x < v2.y
        1,
        Dst(RAST, 0),
        Src(V, 0),
        1,
        Dst(ATTR, 0),
        Src(V, 3),
        0xFFFF,
    };
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), &shader), D3D_OK);
    const float scale[4] = {768.0f, 0, 0, 0};
    m_device->SetVertexShaderConstantF(0, scale, 1);
    // Each bone owns three constants from c53 on, and its first holds the bone's number, so the
    // value read back names the bone addressed. Bone 66 starts at 53 + 198 = 251, which keeps all
    // three of its constants below 256.
    for (uint32_t bone = 0; bone < 67; ++bone) {
        const float row[4] = {(float)bone, (float)bone, (float)bone, (float)bone};
        m_device->SetVertexShaderConstantF(53 + 3 * bone, row, 1);
    }
    // Blend indices 0, 42, 43 and 66 address their bones (43 and up only with floor); 255 lies
    // past the constants and reads 0, and so does an address that is no number or infinite.
    const uint32_t bones[] = {0, 42, 43, 66, 255, 255, 255, 255};
    // An index i arrives as i / 255 and is scaled by 768, slightly more than 3 x i. For 43 that is
    // 129.506: floor gives 129 = 3 x 43, while rounding would give 130, which is no bone's first
    // constant. For 42 it is 126.49, where both agree. The value 1.0 gives 768, far past the
    // constants. The last three cannot be turned into a valid integer address at all.
    const float blend[8] = {0,
                            42 / 255.0f,
                            43 / 255.0f,
                            66 / 255.0f,
                            1.0f,
                            std::nanf(""),
                            std::numeric_limits<float>::infinity(),
                            -1e30f};
    float inputs[8][16][4] = {};
    for (uint32_t v = 0; v < 8; ++v) {
        // The vertex's own number rides in the position, so results that end up with the wrong
        // vertex show when all eight run in one call.
        inputs[v][0][0] = (float)v;
        inputs[v][0][3] = 1.0f;
        inputs[v][1][2] = blend[v];
        // v2 is (0, -4, 0, 0). Its x gives a reciprocal of infinity, its y gives 1 / sqrt(4) = 0.5
        // through the absolute value, and 0 < -4 is false, so the comparison writes 0.
        inputs[v][2][1] = -4.0f;
        // v3 goes to the diffuse output as (2, -1, 0.5, 1): one component above the range, one
        // below it and two within it, so that the clamp shows as (1, 0, 0.5, 1).
        inputs[v][3][0] = 2.0f;
        inputs[v][3][1] = -1.0f;
        inputs[v][3][2] = 0.5f;
        inputs[v][3][3] = 1.0f;
    }
    Soft9VertexResult out[8];
    Soft9ProcessVertices(m_device, shader, 8, inputs, out);
    for (uint32_t v = 0; v < 8; ++v) {
        SCOPED_TRACE(blend[v]);
        EXPECT_EQ(out[v].texcoord[0][0], bones[v] < 67 ? (float)bones[v] : 0.0f);
        EXPECT_EQ(out[v].texcoord[1][0], std::numeric_limits<float>::infinity());
        EXPECT_EQ(out[v].texcoord[1][1], 0.5f);
        EXPECT_EQ(out[v].texcoord[1][2], 0.0f);
        EXPECT_EQ(out[v].texcoord[1][3], 1.0f);   // unwritten components keep the default w
        EXPECT_EQ(out[v].position[0], (float)v);
        // oD0 clamped; oD1, oT2 and oFog unwritten.
        EXPECT_EQ(std::vector<float>(out[v].diffuse, out[v].diffuse + 4),
                  (std::vector<float>{1.0f, 0.0f, 0.5f, 1.0f}));
        EXPECT_EQ(std::vector<float>(out[v].specular, out[v].specular + 4),
                  (std::vector<float>(4, 0.0f)));
        EXPECT_EQ(std::vector<float>(out[v].texcoord[2], out[v].texcoord[2] + 4),
                  (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(out[v].fog, 0.0f);
    }
    shader->Release();
}

// Gives the raw bits of a float, the form in which a constant defined inside a shader stands in
// the token stream.
static uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST_F(Soft9Device, PixelProgramModifiersAndCoIssue) {
    // The modifiers sit above the fields that Dst and Src fill. SAT and X2 belong on a
    // destination: clamp to [0, 1], and double the result. BX2 and INVERT belong on a source: 2x -
    // 1, and 1 - x. COISSUE goes on the opcode and pairs the instruction with the one before it.
    constexpr uint32_t AAAA = 0xFF, SAT = 1u << 20, X2 = 1u << 24, BX2 = 4u << 24,
                       INVERT = 6u << 24, COISSUE = 0x40000000;
    // For pixel 0 the mad gives r0 = (0.75, 0.5, 0.25, 1.25) and the lrp r1.rgb = (0.75, 0.625,
    // 0.125). The expanded texels (1, 0, -1) and (-1, 1, 0) have dot product -1, doubled to -2 in
    // r1.a. As r0.a is above 0.5, cnd takes r1, and the mul by c1 gives (0.375, 0.3125, 0.125).
    std::vector<uint32_t> tokens = {
        D3DPS_VERSION_1_1,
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
        Src(C, 0),   // mad, unclamped
        18,
        Dst(R, 1),
        SrcSwizzle(V, 1, AAAA),
        Src(TEX, 0),
        Src(TEX, 1),   // lrp by v1.a
        8,
        Dst(R, 1, 8) | X2,
        Src(TEX, 0) | BX2,
        Src(TEX, 1) | BX2,   // dp3_x2 r1.a
        80,
        Dst(R, 0, 7),
        SrcSwizzle(R, 0, AAAA),
        Src(R, 1),
        Src(TEX, 1) | INVERT,   // cnd
        5,
        Dst(R, 0, 7) | SAT,
        Src(R, 0),
        Src(C, 1),   // mul_sat r0.rgb
        4 | COISSUE,
        Dst(R, 0, 8),
        SrcSwizzle(R, 1, AAAA),
        Src(C, 0),                // + mad r0.a,
        SrcSwizzle(R, 0, 0x00),   //   r1.a, c0, r0.r
        0xFFFF,
    };
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
    // c0 is defined inside the shader and c1 is set on the device, so the program reads constants
    // from both places.
    const float c1[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    m_device->SetPixelShaderConstantF(1, c1, 1);
    // The two pixels differ only in v0.a, which gives r0.a = 1.25 and 0.45, one on each side of
    // cnd's 0.5. The texels are the same, so a difference in the output comes from that choice.
    const float colors[2][2][4] = {{{0.5f, 0.5f, 0.5f, 1.0f}, {0, 0, 0, 0.75f}},
                                   {{0.5f, 0.5f, 0.5f, 0.2f}, {0, 0, 0, 0.75f}}};
    const float texels[2][4][4] = {{{1, 0.5f, 0, 1}, {0, 1, 0.5f, 0.25f}},
                                   {{1, 0.5f, 0, 1}, {0, 1, 0.5f, 0.25f}}};
    float out[2][4];
    Soft9ShadePixels(m_device, shader, 2, colors, texels, out);
    // Pixel 0: r0.a = 1.25 picks the lrp result; the co-issued mad reads r0.r before the mul
    // writes it: a = dp3_x2 (-2) * 0.25 + 0.75.
    EXPECT_EQ(std::vector<float>(out[0], out[0] + 4),
              (std::vector<float>{0.375f, 0.3125f, 0.125f, 0.25f}));
    // Pixel 1: r0.a = 0.45 picks 1 - t1; a = -0.5 + 1.
    EXPECT_EQ(std::vector<float>(out[1], out[1] + 4), (std::vector<float>{0.5f, 0, 0.5f, 0.5f}));
    shader->Release();
}

// Writes land only in their mask and only after the instruction has read every source: a
// register read in another order than it is written, a texel register written in part, a
// register read before any write (zero), a replicated dot product under a mask, and a chain of
// three co-issued instructions.
TEST_F(Soft9Device, PixelProgramWritesAfterReadsAndOnlyTheirMask) {
    // The swizzle 0x1B reads w, z, y, x. Adding v0 to itself reversed gives 0.625 everywhere. If
    // components were written as they are read, x would already be 0.625 when w reads it, and w
    // would come out as 1.125.
    constexpr uint32_t WZYX = 0x1B, SAT = 1u << 20, COISSUE = 0x40000000;
    struct Case {
        const char* name;
        std::vector<uint32_t> body;
        // The inputs are binary fractions, so the sums and products are exact and can be compared
        // for equality. In the last case the third instruction still sees r1 as it was before the
        // group, zero, and so r0 ends up equal to v1.
        std::array<float, 4> expected;
    };
    // v0 = (0.125, 0.25, 0.375, 0.5), v1 = (0.5, 0.75, 1, 0.25), t0 = (1, 0.5, 0, 1); t2 is
    // never sampled.
    const Case cases[] = {
        {"own register swizzled",
         {1, Dst(R, 0), Src(V, 0), 2, Dst(R, 0), SrcSwizzle(R, 0, WZYX), Src(R, 0)},
         {0.625f, 0.625f, 0.625f, 0.625f}},
        {"partial mask keeps the rest",
         {1, Dst(R, 0), Src(V, 0), 1, Dst(R, 0, 2), Src(V, 1)},
         {0.125f, 0.75f, 0.375f, 0.5f}},
        {"unwritten registers read zero",
         {2, Dst(R, 0), Src(R, 1), Src(V, 0), 2, Dst(R, 0), Src(R, 0), Src(TEX, 2)},
         {0.125f, 0.25f, 0.375f, 0.5f}},
        {"texel register written in part",
         {66, Dst(TEX, 0), 1, Dst(TEX, 0, 1), Src(V, 0), 1, Dst(R, 0), Src(TEX, 0)},
         {0.125f, 0.5f, 0.0f, 1.0f}},
        {"dp3 under a mask",
         {1, Dst(R, 0), Src(V, 1), 8, Dst(R, 0, 6) | SAT, Src(V, 0), Src(V, 1)},
         {0.5f, 0.625f, 0.625f, 0.25f}},
        {"three co-issued",
         {1, Dst(R, 0), Src(V, 0), 1 | COISSUE, Dst(R, 1), Src(R, 0), 2 | COISSUE, Dst(R, 0),
          Src(R, 1), Src(V, 1)},
         {0.5f, 0.75f, 1.0f, 0.25f}},
    };
    const float colors[1][2][4] = {{{0.125f, 0.25f, 0.375f, 0.5f}, {0.5f, 0.75f, 1.0f, 0.25f}}};
    // Stage 2 has a texel of 0.5 although no case samples it. A program that read the texel
    // directly instead of the unwritten t2 would give 0.5 too much.
    const float texels[1][4][4] = {{{1, 0.5f, 0, 1}, {}, {0.5f, 0.5f, 0.5f, 0.5f}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> tokens = {D3DPS_VERSION_1_1};
        tokens.insert(tokens.end(), c.body.begin(), c.body.end());
        tokens.push_back(0xFFFF);
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(m_device->CreatePixelShader(tokens.data(), &shader), D3D_OK);
        float out[1][4];
        Soft9ShadePixels(m_device, shader, 1, colors, texels, out);
        EXPECT_EQ(std::vector<float>(out[0], out[0] + 4),
                  std::vector<float>(c.expected.begin(), c.expected.end()));
        shader->Release();
    }
}

// texbem moves stage 1's coordinates by its bump matrix times t0's (r, g); texm3x3vspec
// samples stage 3 at the eye vector (the sets' w) mirrored about the normal the three rows give.
TEST_F(Soft9Device, DependentTextureReads) {
    auto bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    // Stage 0 is the bump or normal map: (0.2, -0.4, u); the others show their coordinates.
    auto sample = [](uint32_t stage, float u, float v, float w, float* rgba) {
        // The third channel repeats the coordinate u, so a test sets the z of the normal through
        // stage 0's first coordinate.
        const float bumpTexel[4] = {0.2f, -0.4f, u, 1.0f};
        // Directions are packed from [-1, 1] into [0, 1], and the expected values below are
        // written in the same form.
        const float cube[4] = {u * 0.5f + 0.5f, v * 0.5f + 0.5f, w * 0.5f + 0.5f, 1.0f};
        const float flat[4] = {u, v, 0.0f, 1.0f};
        memcpy(rgba, stage == 0 ? bumpTexel : stage == 3 ? cube : flat, sizeof(flat));
    };
    const float colors[2][2][4] = {};
    float out[2][4];

    const std::vector<uint32_t> bem = {D3DPS_VERSION_1_1, 66, Dst(TEX, 0), 67,          Dst(TEX, 1),
                                       Src(TEX, 0),       1,  Dst(R, 0),   Src(TEX, 1), 0xFFFF};
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_device->CreatePixelShader(bem.data(), &shader), D3D_OK);
    // u gains M00 x r + M10 x g and v gains M01 x r + M11 x g. M01 and M10 differ so that a
    // transposed matrix shows: it would give (0.6, 0.45) in place of (0.5, 0.4).
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT00, bits(0.5f));
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT01, bits(0.0f));
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT10, bits(0.25f));
    m_device->SetTextureStageState(1, D3DTSS_BUMPENVMAT11, bits(0.25f));
    float coords[2][4][4] = {};
    coords[0][1][0] = coords[0][1][1] = 0.5f;
    Soft9ShadePixelsSampled(m_device, shader, 1, colors, coords, sample, out);
    // u = 0.5 + 0.5 x 0.2 + 0.25 x -0.4, v = 0.5 + 0.25 x -0.4.
    EXPECT_FLOAT_EQ(out[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out[0][1], 0.4f);
    EXPECT_FLOAT_EQ(out[0][3], 1.0f);
    // A projected stage divides its own coordinates by w before the offset.
    coords[0][1][0] = coords[0][1][1] = 1.0f;
    coords[0][1][3] = 2.0f;
    m_device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    Soft9ShadePixelsSampled(m_device, shader, 1, colors, coords, sample, out);
    EXPECT_FLOAT_EQ(out[0][0], 0.5f);
    EXPECT_FLOAT_EQ(out[0][1], 0.4f);
    // The stage state outlives the shader, and in the next part stage 1's w carries part of the
    // eye vector and is no divisor.
    m_device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    shader->Release();

    const std::vector<uint32_t> vspec = {D3DPS_VERSION_1_1,
                                         66,
                                         Dst(TEX, 0),
                                         73,
                                         Dst(TEX, 1),
                                         Src(TEX, 0),
                                         73,
                                         Dst(TEX, 2),
                                         Src(TEX, 0),
                                         77,
                                         Dst(TEX, 3),
                                         Src(TEX, 0),
                                         1,
                                         Dst(R, 0),
                                         Src(TEX, 3),
                                         0xFFFF};
    ASSERT_EQ(m_device->CreatePixelShader(vspec.data(), &shader), D3D_OK);
    // Identity rows; the eye vector (0.6, 0, 0.8) rides in the sets' w. Normals (0, 0, 1) and the
    // unnormalised (0, 0, 2) mirror it alike: (-0.6, 0, 0.8).
    float rows[2][4][4] = {};
    for (uint32_t p = 0; p < 2; ++p) {
        // Stage 0's first coordinate becomes the normal's z, so pixel 0 gets a normal of length 1
        // and pixel 1 one of length 2.
        rows[p][0][0] = float(p + 1);
        for (uint32_t r = 0; r < 3; ++r)
            rows[p][r + 1][r] = 1.0f;
        rows[p][1][3] = 0.6f;
        rows[p][2][3] = 0.0f;
        rows[p][3][3] = 0.8f;
    }
    // The normal map reads (0.2, -0.4, u): tilt it back to the z axis with rows that drop x, y.
    for (uint32_t p = 0; p < 2; ++p) {
        // With the first two rows zero and the third (0, 0, 1), the normal is (0, 0, u) whatever x
        // and y the map holds.
        rows[p][1][0] = 0.0f;
        rows[p][2][1] = 0.0f;
    }
    Soft9ShadePixelsSampled(m_device, shader, 2, colors, rows, sample, out);
    // The mirrored vector is 2 (N.E) / (N.N) x N - E. For N = (0, 0, 2) that is 2 x 1.6 / 4 x 2 -
    // 0.8 = 0.8 in z, the same as for length 1. Without the division by N.N the two pixels would
    // differ.
    for (uint32_t p = 0; p < 2; ++p) {
        EXPECT_NEAR(out[p][0], -0.6f * 0.5f + 0.5f, 1e-6) << p;
        EXPECT_NEAR(out[p][1], 0.5f, 1e-6) << p;
        EXPECT_NEAR(out[p][2], 0.8f * 0.5f + 0.5f, 1e-6) << p;
    }
    shader->Release();

    // Read _bx2, the map is a signed vector: (0.2, -0.4, 1) gives the normal (-0.6, -1.8, 1),
    // and with the first row (1, 0, 0) n = (-0.6, 0, 1) mirrors the eye to about
    // (-0.98824, 0, -0.15294); unsigned it would be (0.2, 0, 1).
    const uint32_t signedMap = Src(TEX, 0) | 4u << 24;
    std::vector<uint32_t> signedVspec = vspec;
    // Places 5, 8 and 11 hold the source operand of the two pads and of the vspec. They must move
    // along if tokens are added to the list above.
    signedVspec[5] = signedVspec[8] = signedVspec[11] = signedMap;
    ASSERT_EQ(m_device->CreatePixelShader(signedVspec.data(), &shader), D3D_OK);
    rows[0][0][0] = 1.0f;
    // Brings back the first row's x, which was zeroed above, while the second row stays zero. N.E
    // is then -0.36 + 0.8 = 0.44 and N.N is 1.36, so the factor is 0.64706 and the mirrored x is
    // -0.38824 - 0.6.
    rows[0][1][0] = 1.0f;
    Soft9ShadePixelsSampled(m_device, shader, 1, colors, rows, sample, out);
    EXPECT_NEAR(out[0][0], -0.9882353f * 0.5f + 0.5f, 1e-5);
    EXPECT_NEAR(out[0][1], 0.5f, 1e-6);
    EXPECT_NEAR(out[0][2], -0.1529412f * 0.5f + 0.5f, 1e-5);
    shader->Release();
}

TEST_F(Soft9Device, TextureStageCascade) {
    // The texels are left unset because the colours come from the sampling callback below. The
    // texture is there to be bound, since a stage without one does not sample.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
        D3D_OK);
    // Stage 0's texture is one colour; stage 1's shows the coordinates it was sampled at.
    auto sample = [](uint32_t stage, float u, float v, float* rgba) {
        const float stage0[4] = {0.5f, 0.25f, 1.0f, 0.5f};
        const float stage1[4] = {u, v, 0.0f, 1.0f};
        memcpy(rgba, stage ? stage1 : stage0, sizeof(stage0));
    };
    const float diffuse[1][4] = {{1.0f, 1.0f, 0.5f, 0.8f}};
    float coords[1][8][4] = {};
    coords[0][1][0] = 0.2f;
    coords[0][1][1] = 0.4f;
    coords[0][1][3] = 2.0f;
    // Reads the device's current stage states at each call, so the changes between runs add up and
    // the order of the steps below matters.
    auto run = [&] {
        float out[1][4];
        Soft9CascadePixels(m_device, 1, diffuse, coords, sample, out);
        return std::vector<float>(out[0], out[0] + 4);
    };
    // Without a texture the default modulate stage passes the diffuse colour on.
    EXPECT_EQ(run(), (std::vector<float>{1.0f, 1.0f, 0.5f, 0.8f}));
    m_device->SetTexture(0, texture);
    // Stage 1 has a texture now but is still disabled by default, so this run shows stage 0 alone:
    // texture times diffuse in colour, and the texture's own alpha 0.5 rather than a product.
    m_device->SetTexture(1, texture);
    EXPECT_EQ(run(), (std::vector<float>{0.5f, 0.25f, 0.5f, 0.5f}));
    // Modulate of the complemented factor and diffuse; alpha from the factor.
    m_device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FF0000);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR | D3DTA_COMPLEMENT);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    EXPECT_EQ(run(), (std::vector<float>{0.0f, 1.0f, 0.5f, 128.0f / 255.0f}));
    // A bump stage moves stage 1's projected coordinates (0.1, 0.2) by its matrix times (U, V).
    const float matrix[4] = {1.0f, 0.0f, 0.0f, -1.0f};
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    // The four matrix states have consecutive numbers in the order 00, 01, 10, 11, and they take
    // the raw bits of a float. They are set on stage 0, the bump stage, whereas texbem reads them
    // from the stage that it moves.
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t bits;
        memcpy(&bits, &matrix[i], 4);
        m_device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00 + i, bits);
    }
    // Selecting the first argument, the texture by default, makes stage 1 pass its sampled
    // coordinates straight out and ignore what stage 0 left.
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    std::vector<float> bumped = run();
    // (0.2, 0.4) is divided by w = 2 before the offset is added. The bump texel (0.5, 0.25) then
    // adds 0.5 to u and takes 0.25 from v, which may go below zero, as coordinates are not clamped
    // here.
    EXPECT_FLOAT_EQ(bumped[0], 0.1f + 0.5f);
    EXPECT_FLOAT_EQ(bumped[1], 0.2f - 0.25f);
    EXPECT_EQ(bumped[3], 1.0f);
    // A bound texture is held by the device, so both stages are emptied before the test gives up
    // its own reference.
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    texture->Release();
}

}   // namespace soft9_test
}   // namespace
