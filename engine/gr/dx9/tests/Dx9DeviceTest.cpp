// Device life on the software device: creation with its depth fallback, loss and reset, the
// needs-reset cycle and the end of frame; the device window; clears, viewport and read-back.
#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DxDevice = CDx9Test;

// Takes events from the queue up to and including the first match. Events before it are lost, so
// checks for several types must follow the order of posting. False means that the queue is now
// empty.
static bool NextEvent(uint32_t type) {
    OsInputEvent event;
    while (OsInputGetEvent(&event))
        if (event.type == type)
            return true;
    return false;
}

TEST_F(DxDevice, CreatesWithStencilDepthAndReportsMetrics) {
    CreateDevice();
    D3DPRESENT_PARAMETERS params = Soft9DeviceParams(Device());
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(params.BackBufferWidth, 640u);
    EXPECT_EQ(params.BackBufferHeight, 480u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);   // the desktop's, windowed
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);   // metric 15 undefined
    // The first try on a hardware device is a pure device with hardware vertex processing.
    EXPECT_EQ(Soft9DeviceBehaviour(Device()),
              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
    CFakeCore& core = FakeCore();
    // The stencil capability follows from the D24S8 depth buffer above; the fallback test expects
    // it to be absent with D16.
    EXPECT_TRUE(core.Written(GR_MODE_WINDOWED, GR_METRIC_CAPS) & DEVCAPS_STENCIL);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        EXPECT_EQ(core.Written(mode, GR_METRIC_VIDEO_MEMORY), 0x10000000u);
        EXPECT_EQ(core.Written(mode, GR_METRIC_TEXTURE_MAX_CX), 4096u);
        EXPECT_EQ(core.Written(mode, GR_METRIC_TEXTURE_MAX_CY), 4096u);
    }
    EXPECT_EQ(core.Written(GR_MODE_WINDOWED, GR_METRIC_WIDTH), 640u);
    EXPECT_EQ(core.Written(GR_MODE_WINDOWED, GR_METRIC_DESKTOP_REFRESH), 60u);
}

TEST_F(DxDevice, FallsBackToD16WithoutStencilWhenD24S8IsRefused) {
    // The filter returns true to refuse a device. Refusing by depth format alone leaves the D16
    // attempt free to succeed.
    Soft9SetDeviceFilter([](uint32_t, const D3DPRESENT_PARAMETERS& params) {
        return params.AutoDepthStencilFormat == D3DFMT_D24S8;
    });
    CreateDevice();
    EXPECT_EQ(Soft9DeviceParams(Device()).AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_FALSE(Context()->depthHasStencil);
    EXPECT_FALSE(FakeCore().Written(GR_MODE_WINDOWED, GR_METRIC_CAPS) & DEVCAPS_STENCIL);
    // A stencil clear on D16 clears depth only (the device would refuse a stencil flag).
    Soft9LogEnable(true);
    // Bit 2 is depth and bit 4 is stencil, as in D3DCLEAR_ZBUFFER and D3DCLEAR_STENCIL. The log
    // must show 2 alone.
    EXPECT_EQ(Clear(2 | 4, 0), DDI_OK);
    std::vector<Soft9Call> calls = Soft9LogTake();
    auto clear = std::find_if(calls.begin(), calls.end(),
                              [](const Soft9Call& call) { return call.method == "Clear"; });
    ASSERT_NE(clear, calls.end());
    EXPECT_EQ(clear->args.rfind("flags 2 ", 0), 0u) << clear->args;
    EXPECT_EQ(clear->result, D3D_OK);
}

TEST_F(DxDevice, SoftwareVertexProcessingWhenPureAndHardwareAreRefused) {
    // Testing the hardware bit refuses both the pure device and the plain hardware one, since the
    // pure attempt carries that bit as well. Software vertex processing is what remains.
    Soft9SetDeviceFilter([](uint32_t behaviour, const D3DPRESENT_PARAMETERS&) {
        return (behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0;
    });
    CreateDevice();
    EXPECT_EQ(Soft9DeviceBehaviour(Device()), D3DCREATE_SOFTWARE_VERTEXPROCESSING);
    EXPECT_TRUE(Context()->softwareVertexProcessing);
}

TEST_F(DxDevice, NoDeviceAtAllLeavesTheContextLost) {
    Soft9SetDeviceFilter([](uint32_t, const D3DPRESENT_PARAMETERS&) { return true; });
    // Creating answers DDI_OK even though no device came about; the failure shows in the validate
    // command that follows.
    EXPECT_EQ(
        CDdiStream().Add(DdiCmdCreateDevice{{}, 0, FakeCallbacks()}, DDI_CMD_CREATE_DEVICE).Run(),
        DDI_OK);
    EXPECT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0xFFF7FFFF}, DDI_CMD_VALIDATE).Run(),
              DDI_MODE_FAILED);
    EXPECT_FALSE(Device());
    EXPECT_TRUE(Context()->devLost);
    // Clears and frames are skipped as for a lost device.
    EXPECT_EQ(Clear(1, 0), DDI_OK);
    EXPECT_EQ(EndFrame(), DDI_OK);
}

TEST_F(DxDevice, LostPresentIsRecoveredByTheNextSceneWithAReset) {
    CreateDevice();
    Soft9Inject("Present", D3DERR_DEVICELOST);
    // The loss is not reported as a result but noted in devLost. The reset count stays 0 because
    // recovery waits for the next scene.
    EXPECT_EQ(EndFrame(), DDI_OK);
    EXPECT_TRUE(Context()->devLost);
    EXPECT_EQ(FakeCore().resets, 0u);
    OsInputTestReset();
    EXPECT_EQ(Clear(1, 0xFF102030), DDI_OK);   // begins a scene: mode change 0x80, reset
    EXPECT_FALSE(Context()->devLost);
    EXPECT_EQ(FakeCore().resets, 1u);
    EXPECT_TRUE(NextEvent(OS_INPUT_DEVICE_RESET));
}

TEST_F(DxDevice, DriverErrorAsksForResetAtTheNextFrameEnd) {
    CreateDevice();
    Soft9Inject("CreateVertexBuffer", D3DERR_DRIVERINTERNALERROR);
    // The failed call makes the allocation return null and sets needsReset; the device is left
    // alone until the frame ends.
    EXPECT_FALSE(DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 24, 10, true));
    EXPECT_TRUE(Context()->needsReset);
    OsInputTestReset();
    // The end of the frame clears the request and posts an error event, but does not reset by
    // itself: the core's reset count reaches 1 only with the reset command below.
    EXPECT_EQ(EndFrame(), DDI_OK);
    EXPECT_FALSE(Context()->needsReset);
    EXPECT_TRUE(NextEvent(OS_INPUT_DEVICE_ERROR));
    // The game answers with a reset, which posts "was reset".
    EXPECT_EQ(CDdiStream().Bare(DDI_CMD_RESET).Run(), DDI_OK);
    EXPECT_EQ(FakeCore().resets, 1u);
}

TEST_F(DxDevice, FrameCounterWrapsToOneAndNoPresentStillRecycles) {
    CreateDevice();
    IDx9::DxBufferAlloc* alloc = DxBufferAllocate(Context(), DX_BUFFER_VERTEX, 24, 10, true);
    ASSERT_TRUE(alloc);
    uint32_t presents = Soft9DevicePresentCount(Device());
    // One more would wrap to 0, but the counter goes on with 1, so 0 does not occur as the number
    // of a frame after a wrap.
    Context()->frame = 0xFFFFFFFF;
    // The argument 1 ends the frame without presenting, so the present count must stay the same
    // while the dynamic buffer is still given back.
    EXPECT_EQ(EndFrame(1), DDI_OK);
    EXPECT_EQ(Context()->frame, 1u);
    EXPECT_EQ(Soft9DevicePresentCount(Device()), presents);
    EXPECT_EQ(alloc->guardValue, BUFFER_GUARD_FREED);   // recycled all the same
    EXPECT_EQ(EndFrame(0), DDI_OK);
    EXPECT_EQ(Soft9DevicePresentCount(Device()), presents + 1);
}

TEST_F(DxDevice, PresentationIntervalFollowsVerticalSync) {
    struct Case {
        bool defined;
        uint32_t vsync, interval;
    };
    for (const Case& c :
         {Case{true, 0, D3DPRESENT_INTERVAL_IMMEDIATE}, Case{true, 1, D3DPRESENT_INTERVAL_ONE}}) {
        SetUp();
        // The metric has to be set before the device is created, because the interval is part of
        // the creation parameters.
        FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_VSYNC, c.vsync);
        CreateDevice();
        EXPECT_EQ(Soft9DeviceParams(Device()).PresentationInterval, c.interval);
        TearDown();
    }
}

TEST_F(DxDevice, SixteenBitDesktopGivesSixteenBitWindowedBackBuffer) {
    Soft9Config config = Soft9DefaultConfig();
    config.adapters[0].desktop.Format = D3DFMT_R5G6B5;
    // The desktop format must also be listed as a render target, or the software adapter would not
    // offer it for a back buffer.
    config.adapters[0].renderTargetFormats.push_back(D3DFMT_R5G6B5);
    Soft9Configure(config);
    CreateDevice();
    EXPECT_EQ(Soft9DeviceParams(Device()).BackBufferFormat, D3DFMT_R5G6B5);
    uint32_t dither = 0;
    // Dithering is expected to be on with a 16-bit back buffer.
    Device()->GetRenderState(D3DRS_DITHERENABLE, &dither);
    EXPECT_EQ(dither, 1u);
}

TEST_F(DxDevice, ColourClearReadsBackExactly) {
    CreateDevice();
    EXPECT_EQ(Clear(1, 0x80FF4020), DDI_OK);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(ReadFrame(640, 480, &pixels), DDI_OK);
    // Counting the matches checks all 307200 pixels, and the alpha of 0x80 shows that this byte
    // survives the read-back too.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x80FF4020u), 640 * 480);
}

TEST_F(DxDevice, ViewportCountsFromTheBottomAndLimitsClears) {
    CreateDevice();
    EXPECT_EQ(Clear(1, 0xFFFF0000), DDI_OK);
    // The command counts y upwards from the bottom, Direct3D downwards from the top. The range 0.5
    // to 1 therefore becomes Y 0 with a height of 240.
    EXPECT_EQ(Viewport(0.0f, 0.5f, 1.0f, 1.0f), DDI_OK);   // the upper half
    D3DVIEWPORT9 viewport;
    Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 640u);
    EXPECT_EQ(viewport.Height, 240u);
    EXPECT_EQ(Clear(1, 0xFF0000FF), DDI_OK);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(ReadFrame(640, 480, &pixels), DDI_OK);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    // The last pixel of row 239 ends the blue upper half, and the first pixel of row 240 below
    // starts the red part that the second clear must not touch.
    EXPECT_EQ(pixels[239 * 640 + 639], 0xFF0000FFu);
    EXPECT_EQ(pixels[240 * 640], 0xFFFF0000u);
    EXPECT_EQ(pixels[479 * 640 + 639], 0xFFFF0000u);
    EXPECT_EQ(Viewport(0.0f, 0.0f, 1.0f, 1.0f), DDI_OK);
    Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Height, 480u);
}

TEST_F(DxDevice, CopyBackBufferNeedsATextureOfTheSameSize) {
    CreateDevice();
    CFakeTexture target;
    target.flags = DDI_TEXTURE_RENDER_TARGET;
    target.width = 320;
    target.height = 240;
    // The map keeps a copy, so the same variable can be given another size and stored again as
    // texture 6.
    FakeCore().textures[5] = target;
    target.width = 640;
    target.height = 480;
    FakeCore().textures[6] = target;
    EXPECT_EQ(Clear(1, 0xFF336699), DDI_OK);
    // Texture 5 is 320 x 240 and the back buffer 640 x 480. The copy is refused and not scaled.
    uint32_t result = CDdiStream().Add(DdiCmdCopyBackBuffer{{}, 5}, DDI_CMD_COPY_BACKBUFFER).Run();
    EXPECT_EQ(result, DDI_FAILED);
    EXPECT_EQ(CDdiStream().Add(DdiCmdCopyBackBuffer{{}, 6}, DDI_CMD_COPY_BACKBUFFER).Run(), DDI_OK);
    // Reading the render target back through opcode 16 shows the copied frame.
    EXPECT_EQ(CDdiStream().Add(DdiCmdSetRenderTarget{{}, 6, 0, 0}, DDI_CMD_SET_RENDER_TARGET).Run(),
              DDI_OK);
    std::vector<uint32_t> pixels;
    EXPECT_EQ(ReadFrame(640, 480, &pixels), DDI_OK);
    EXPECT_EQ(pixels[1234], 0xFF336699u);
    EXPECT_EQ(CDdiStream()
                  .Add(DdiCmdSetRenderTarget{{}, DDI_INVALID_ID, 1, 0}, DDI_CMD_SET_RENDER_TARGET)
                  .Run(),
              DDI_OK);
}

TEST_F(DxDevice, FailedReadBackClearsTheCallersImage) {
    CreateDevice();
    EXPECT_EQ(Clear(1, 0xFF123456), DDI_OK);
    // The failure is injected after the clear, so the frame holds a colour that is not 0. Zeros in
    // the result must therefore come from the failure path.
    Soft9Inject("GetRenderTargetData", D3DERR_NOTAVAILABLE);
    std::vector<uint32_t> pixels;
    // The command's own result is 7; the walk hands it on.
    EXPECT_EQ(ReadFrame(16, 16, &pixels), DDI_FAILED);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), 16 * 16);
}

TEST_F(DxDevice, WindowShowsThePresentedBackBuffer) {
    CreateDevice(64, 48);
    EXPECT_EQ(Clear(1, 0xFF20A040), DDI_OK);
    EXPECT_EQ(EndFrame(), DDI_OK);
    // The window's pixel has no alpha, so 0xFF20A040 is read back as 0x20A040.
    EXPECT_EQ(Win32WindowReadPixel(Context()->devWindow, 10, 10), 0x20A040u);
}

TEST_F(DxDevice, DestroyingTheLastWindowQuitsAndReleasesEverything) {
    // Counted before the device is created, so that equality at the end shows that nothing created
    // in between was left alive.
    uint32_t before = Soft9DeviceLiveObjects();
    CreateDevice();
    DestroyDevice();
    EXPECT_EQ(DxContextCount(), 0u);
    EXPECT_EQ(DxWindowVisibleCount(), 0u);
    EXPECT_EQ(Soft9DeviceLiveObjects(), before);
    Win32Message message;
    bool quit = false;
    // Empties the whole queue; the |= keeps the flag set when other messages follow WM_QUIT.
    while (Win32PeekMessage(&message, true))
        quit |= message.message == WM_QUIT;
    EXPECT_TRUE(quit);
}
