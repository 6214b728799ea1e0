// The device window: placement, mode switches, window messages, gamma and the cursor.
#include <cmath>

#include "base/os/win32/ime/Ime.h"
#include "engine/gr/dx9/tests/Dx9TestCore.h"

using DxWindow = CDx9Test;

// Reads the window from the context on each call, so a test needs a device window before it sends
// anything.
static intptr_t Send(DxContext* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return Win32SendMessage(context->devWindow, message, wParam, lParam);
}

// Gamma is 16.16 fixed point, so 0x10000 is 1.0 and 0x20000 is 2.0. The metric reaches the
// device's ramp through the validate command, which is why each reading of the ramp follows one.
TEST_F(DxWindow, GammaOneStillChangesALinearRamp) {
    FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x10000);
    CreateDevice();
    D3DGAMMARAMP before, ramp;
    Device()->GetGammaRamp(0, &before);
    EXPECT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0x20}, DDI_CMD_VALIDATE).Run(), DDI_OK);
    Device()->GetGammaRamp(0, &ramp);
    // The same linear ramp again would change nothing: it differs in the last bit of entry 255.
    EXPECT_EQ(ramp.red[128], 128u * 257);
    // An XOR of 1 means the two entries differ in the lowest bit and nowhere else, whichever of
    // them is the larger.
    EXPECT_EQ(ramp.red[255] ^ before.red[255], 1);
    EXPECT_EQ(ramp.blue[255] ^ before.blue[255], 1);
    // Entries are 16 bits wide, so 255 * 2 bytes cover entries 0 to 254 and leave out the one that
    // differs.
    EXPECT_EQ(memcmp(ramp.green, before.green, 255 * 2), 0);
    FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_GAMMA, 0x20000);   // gamma 2
    EXPECT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0x20}, DDI_CMD_VALIDATE).Run(), DDI_OK);
    Device()->GetGammaRamp(0, &ramp);
    // The exponent is 1 / gamma. For entry 64 at gamma 2 that is sqrt(64 / 255) = 0.50098, times
    // 65535 = 32831.7, cut to 32831, where the linear ramp has 64 * 257 = 16448.
    EXPECT_EQ(ramp.green[64], (uint16_t)std::floor(std::pow(64 / 255.0, 0.5) * 65535.0));
    EXPECT_EQ(ramp.green[255], 0xFFFFu);
}

TEST_F(DxWindow, CursorAlphaBelow128IsTransparent) {
    CreateDevice();
    CFakeTexture cursor;
    cursor.width = cursor.height = 32;
    FakeCore().textures[9] = cursor;
    FakeCore().textures[10] = CFakeTexture();   // 64 x 64: would overrun the cursor's planes
    const uint8_t *mask = nullptr, *color = nullptr;
    // The command answers DDI_OK even for a texture it can't use; the refusal shows only in
    // DxCursorPlanes returning false.
    EXPECT_EQ(CDdiStream().Add(DdiCmdSetCursor{{}, 10, 0, 0}, DDI_CMD_SET_CURSOR).Run(), DDI_OK);
    EXPECT_FALSE(DxCursorPlanes(Context(), &mask, &color));
    EXPECT_EQ(CDdiStream().Add(DdiCmdSetCursor{{}, 9, 3, 4}, DDI_CMD_SET_CURSOR).Run(), DDI_OK);
    ASSERT_TRUE(DxCursorPlanes(Context(), &mask, &color));
    // Texels alternate alpha 128 (opaque) and 127 (transparent), most significant bit first.
    EXPECT_EQ(mask[0], 0x55u);
    // One bit for each of 32 x 32 texels makes 128 bytes, so 127 is the mask's last byte. A set
    // bit means transparent: opaque, clear, opaque, clear reads 0101, hence 0x55.
    EXPECT_EQ(mask[127], 0x55u);
    uint32_t opaque, clear;
    memcpy(&opaque, color, 4);
    memcpy(&clear, color + 4, 4);
    EXPECT_EQ(opaque, 0x5A5A5A5Au);
    // A transparent texel must have zero colour as well, because Windows combines the colour with
    // the screen by XOR where the mask bit is set.
    EXPECT_EQ(clear, 0u);
    // An invalid id takes away the cursor that was accepted just before, so the planes are gone
    // again.
    EXPECT_EQ(CDdiStream().Add(DdiCmdSetCursor{{}, DDI_INVALID_ID, 0, 0}, DDI_CMD_SET_CURSOR).Run(),
              DDI_OK);
    EXPECT_FALSE(DxCursorPlanes(Context(), &mask, &color));
}

TEST_F(DxWindow, AltEnterSwitchesBetweenWindowAndFullScreen) {
    CreateDevice();
    // The input-method service hears of full screen before the device is reset into it.
    std::vector<std::pair<uint32_t, uint32_t>> resets;   // {windowed, input method's flag}
    // Set after CreateDevice, so the list holds only the resets made by the two switches.
    // Returning false lets each of them succeed.
    Soft9SetDeviceFilter([&](uint32_t, const D3DPRESENT_PARAMETERS& params) {
        resets.push_back({params.Windowed, ImeTestFullScreen()});
        return false;
    });
    // Windows reports Alt+Enter as SC_KEYMENU with the carriage return in lParam. The answer 0
    // says the message was handled.
    EXPECT_EQ(Send(Context(), WM_SYSCOMMAND, SC_KEYMENU, '\r'), 0);
    EXPECT_EQ(ImeTestFullScreen(), 1u);
    EXPECT_EQ(Context()->devMode, GR_MODE_FULLSCREEN);
    EXPECT_EQ(FakeCore().mode, GR_MODE_FULLSCREEN);
    D3DPRESENT_PARAMETERS params = Soft9DeviceParams(Device());
    EXPECT_FALSE(params.Windowed);
    EXPECT_EQ(params.BackBufferWidth, 1024u);   // the display mode's size
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_TRUE(Win32WindowIsTopmost(Context()->devWindow));
    // WS_VISIBLE is masked out so that the comparison concerns the frame bits alone.
    EXPECT_EQ(Win32WindowGetStyle(Context()->devWindow) & ~WS_VISIBLE, WS_POPUP | WS_SYSMENU);
    EXPECT_EQ(FakeCore().resets, 1u);
    EXPECT_EQ(Send(Context(), WM_SYSCOMMAND, SC_KEYMENU, '\r'), 0);
    EXPECT_EQ(Context()->devMode, GR_MODE_WINDOWED);
    EXPECT_TRUE(Soft9DeviceParams(Device()).Windowed);
    EXPECT_FALSE(Win32WindowIsTopmost(Context()->devWindow));
    EXPECT_EQ(ImeTestFullScreen(), 0u);
    // One reset for each switch, with the input method's flag already at its new value both times:
    // {0, 1} going to full screen, {1, 0} coming back.
    EXPECT_EQ(resets, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 0}}));
}

TEST_F(DxWindow, AltEnterInHiddenModeOnlySuppressesTheMenu) {
    CreateDevice();
    FakeCore().mode = GR_MODE_HIDDEN;
    // Writing the core's mode does not move the device by itself; this validate carries it over,
    // and the assertion after it makes sure the test really starts hidden.
    EXPECT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0x80}, DDI_CMD_VALIDATE).Run(), DDI_OK);
    ASSERT_EQ(Context()->devMode, GR_MODE_HIDDEN);
    // Counted after the change to hidden mode, so that resets belonging to the setup are not held
    // against the key press.
    uint32_t resets = FakeCore().resets;
    EXPECT_EQ(Send(Context(), WM_SYSCOMMAND, SC_KEYMENU, '\r'), 0);
    EXPECT_EQ(Context()->devMode, GR_MODE_HIDDEN);
    EXPECT_EQ(FakeCore().mode, GR_MODE_HIDDEN);
    EXPECT_EQ(FakeCore().resets, resets);
}

TEST_F(DxWindow, FailedFullScreenSwitchRetriesWithDefaultRefreshThenGoesBack) {
    CreateDevice();
    FakeCore().Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 85);
    std::vector<uint32_t> refreshes;
    Soft9SetDeviceFilter([&](uint32_t, const D3DPRESENT_PARAMETERS& params) {
        if (!params.Windowed)
            refreshes.push_back(params.FullScreen_RefreshRateInHz);
        // True makes the device call fail. Windowed parameters still pass, which leaves the way
        // back open.
        return !params.Windowed;   // no full-screen mode works
    });
    Send(Context(), WM_SYSCOMMAND, SC_KEYMENU, '\r');
    EXPECT_EQ(Context()->devMode, GR_MODE_WINDOWED);
    EXPECT_FALSE(Context()->devLost);
    // The retry uses another rate for the device only; the user's setting of 85 must survive the
    // failure.
    EXPECT_EQ(FakeCore().metrics[GR_MODE_FULLSCREEN][GR_METRIC_REFRESH_RATE], 85u);
    ASSERT_FALSE(refreshes.empty());
    EXPECT_EQ(refreshes.front(), 85u);
    // In Direct3D 9 a refresh rate of 0 asks for the default one. The order matters: 85 is tried
    // first, 0 at some later attempt.
    EXPECT_NE(std::find(refreshes.begin(), refreshes.end(), 0u), refreshes.end());
}

TEST_F(DxWindow, PlacementKeepsTheWindowOnItsWorkArea) {
    // The work area is 40 rows shorter than the 768 of the monitor, which is what tells style 1
    // from style 2 in the cases below.
    Win32SetWorkArea({0, 0, 1024, 728});
    struct Case {
        uint32_t style;
        int32_t x, y;
        uint32_t width, height;
        Win32Rect want;
    };
    for (const Case& c : {Case{0, 100, 50, 640, 480, {100, 50, 740, 530}},
                          Case{0, 0, 0, 2000, 1500, {0, 0, 1024, 728}},       // clipped
                          Case{0, -900, 0, 640, 480, {-640, 0, 0, 480}},      // off the left
                          Case{1, 100, 50, 640, 480, {0, 0, 1024, 728}},      // the work area
                          Case{2, 100, 50, 640, 480, {0, 0, 1024, 768}}}) {   // the monitor
        SCOPED_TRACE(testing::Message() << c.style << " " << c.x << " " << c.width);
        SetUp();
        Win32SetWorkArea({0, 0, 1024, 728});
        FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_FRAME_STYLE, c.style);
        // Metrics are unsigned, so a negative position travels as its two's complement: -900 is
        // stored as 0xFFFFFC7C.
        FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, (uint32_t)c.x);
        FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, (uint32_t)c.y);
        CreateDevice(c.width, c.height);
        const Win32Rect& r = Context()->clientRect;
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
        Win32Rect window;
        ASSERT_TRUE(Win32GetWindowRect(Context()->devWindow, &window));
        EXPECT_EQ(window.left, c.want.left);
        EXPECT_EQ(window.right, c.want.right);
        uint32_t style = Win32WindowGetStyle(Context()->devWindow);
        // Frame style 0 has at least one of the overlapped window's bits; styles 1 and 2 must have
        // none of them.
        EXPECT_EQ((style & WS_OVERLAPPEDWINDOW) != 0, c.style == 0);
        EXPECT_FALSE(Win32WindowIsTopmost(Context()->devWindow));
        TearDown();
    }
}

TEST_F(DxWindow, MovesAndSizesByTheUserReachTheCoreMarkedFromWindow) {
    CreateDevice();
    // Drops the writes made while the device was created, leaving those caused by the move.
    FakeCore().metricWrites.clear();
    ASSERT_TRUE(Win32SetWindowPos(Context()->devWindow, -20, 30, 500, 400));
    std::vector<CFakeMetricWrite> writes = FakeCore().metricWrites;
    // Searches a copy of the writes for one with the right value, mode and origin together. Order
    // and repeats don't matter, since a move may write a metric more than once.
    auto wrote = [&](uint32_t metric, uint32_t value) {
        return std::any_of(writes.begin(), writes.end(), [&](const CFakeMetricWrite& w) {
            return w.metric == metric && w.value == value && w.fromWindow == 1 &&
                   w.mode == GR_MODE_WINDOWED;
        });
    };
    EXPECT_TRUE(wrote(GR_METRIC_WINDOW_X, (uint32_t)-20));
    EXPECT_TRUE(wrote(GR_METRIC_WINDOW_Y, 30));
    EXPECT_TRUE(wrote(GR_METRIC_WIDTH, 500));
    EXPECT_TRUE(wrote(GR_METRIC_HEIGHT, 400));
    // A mode change's own moves are not reported back.
    FakeCore().metricWrites.clear();
    EXPECT_EQ(CDdiStream().Add(DdiCmdValidate{{}, 0x2000}, DDI_CMD_VALIDATE).Run(), DDI_OK);
    for (const CFakeMetricWrite& w : FakeCore().metricWrites)
        EXPECT_EQ(w.fromWindow, 0u);
}

TEST_F(DxWindow, ActivationSavesStickyKeysAndClipsTheCursorInFullScreen) {
    Win32SetStickyKeys(SKF_HOTKEYACTIVE | 0x1);
    CreateDevice();
    Send(Context(), WM_SYSCOMMAND, SC_KEYMENU, '\r');
    ASSERT_EQ(Context()->devMode, GR_MODE_FULLSCREEN);
    // Activation is sent by hand and only after the switch, because the clipping expected below
    // belongs to full-screen mode.
    Send(Context(), WM_ACTIVATEAPP, 1, 0);
    uint32_t flags = 0;
    Win32GetStickyKeys(&flags);
    // Only the hotkey bit is cleared, so that repeated presses of Shift don't bring up the Sticky
    // Keys prompt; the other flag stays as the user had it.
    EXPECT_EQ(flags, 0x1u);
    Win32Rect clip;
    ASSERT_TRUE(Win32GetClipCursor(&clip));
    EXPECT_EQ(clip.right, 1024);
    EXPECT_EQ(Send(Context(), WM_NCHITTEST, 0, 0), (intptr_t)HTCLIENT);
    Send(Context(), WM_ACTIVATEAPP, 0, 0);
    Win32GetStickyKeys(&flags);
    // Deactivation puts back the saved flags, hotkey bit included, and releases the cursor for
    // other programs.
    EXPECT_EQ(flags, SKF_HOTKEYACTIVE | 0x1);
    EXPECT_FALSE(Win32GetClipCursor(&clip));
}

TEST_F(DxWindow, FrameTimeLimitAndTitle) {
    FakeCore().Set(GR_MODE_WINDOWED, GR_METRIC_MAX_FPS, 50);
    CreateDevice();
    // The limit is kept as a shortest frame time: 1000 ms / 50 frames = 20 ms.
    EXPECT_EQ(Context()->minFrameMs, 20u);
    char16_t title[32];
    Win32WindowGetTitle(Context()->devWindow, title, 32);
    EXPECT_EQ(std::u16string(title), u"Untitled");
}

TEST_F(DxWindow, DestroyWindowForgetsIt) {
    CreateDevice();
    EXPECT_EQ(CDdiStream().Bare(DDI_CMD_DESTROY_WINDOW).Run(), DDI_OK);
    EXPECT_FALSE(Context()->devWindow);
    EXPECT_EQ(Context()->devMode, GR_MODE_HIDDEN);
    // The input method command must still be accepted when there is no window left to apply it to.
    EXPECT_EQ(CDdiStream().Add(DdiCmdInputMethod{{}, 1, 0, 0}, DDI_CMD_INPUT_METHOD).Run(), DDI_OK);
}
