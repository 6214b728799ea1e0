// The device window: its creation and procedure, the mode change that applies the core's device
// settings, placement on the monitor, the display mode, gamma, the cursor built from a texture,
// the input-method commands and window destruction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/OsFpu.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "platform/win32/Win32Display.h"
#include "platform/win32/Win32Keyboard.h"

// Process-wide: device windows out of hidden mode, and whether a mode change runs (window
// messages it causes must not start another).
static uint32_t s_visibleWindows;
static bool s_updating;

static const char16_t s_windowClass[] = u"Tolmarch_Dx_Window_Class";

// The count is unsigned and has no floor, so each -1 must pair with an earlier +1. DxModeChange
// takes the old mode out and puts the new one in; WM_DESTROY takes out the last and ends the
// program's message loop at zero.
void DxWindowCountAdd(int32_t delta) {
    s_visibleWindows = (uint32_t)((int32_t)s_visibleWindows + delta);
}

uint32_t DxWindowVisibleCount() {
    return s_visibleWindows;
}

bool DxWindowUpdating() {
    return s_updating;
}

void DxWindowSetUpdating(bool updating) {
    s_updating = updating;
}

// Asks the core for a setting. If the core says the metric is unknown, the fallback is returned
// even if the callback wrote to value. defined may be null; callers pass it when "not set" must be
// told apart from a stored value equal to the fallback.
uint32_t DxGetMetric(DxContext* context, uint32_t metric, uint32_t fallback, bool* defined) {
    uint32_t value = fallback;
    bool known = DxCallbacks().DdiCbGetMetric(context->coreDevice, metric, &value) != 0;
    if (defined)
        *defined = known;
    return known ? value : fallback;
}

// fromWindow is 1 for sizes and positions that arrived in window messages and 0 for values the
// driver itself worked out. The mode is passed in because DxSwitchMode writes full-screen settings
// while another mode may be current.
void DxSetMetric(DxContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                 uint32_t fromWindow) {
    DxCallbacks().DdiCbSetMetric(context->coreDevice, mode, metric, value, fromWindow);
}

static void DxSetTitle(DxContext* context) {
    const char* title = DxCallbacks().DdiCbWindowTitle(context->coreDevice);
    std::u16string wide;
    // Each byte becomes one UTF-16 unit. The cast through uint8_t stops sign extension: byte 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (const char* at = title ? title : "Untitled"; *at; ++at)
        wide.push_back((char16_t)(uint8_t)*at);
    Win32SetWindowTitle(context->devWindow, wide.c_str());
}

// Refreshes adapterMode and workArea, on which DxWindowPlace and DxCursorBuild rely, and reports
// the refresh rate to the core.
void DxDisplayModeRead(DxContext* context) {
    HRESULT result =
        Dx9Get()->GetAdapterDisplayMode(context->adapter.ordinal, &context->adapterMode);
    // A lost device is an expected state, so a plausible desktop mode stands in for it; other
    // failures go to the check.
    if (result == D3DERR_DEVICELOST)
        context->adapterMode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    else
        DX9_CHECK(result);
    Win32GetWorkArea(&context->workArea);
    DxSetMetric(context, context->devMode, GR_METRIC_DESKTOP_REFRESH,
                context->adapterMode.RefreshRate, 0);
}

// Builds one curve for the three channels and loads it. Nothing is touched if the adapter lacks
// gamma support, the core has no gamma setting or there is no device yet.
void DxGammaApply(DxContext* context) {
    bool defined = false;
    uint32_t metric = DxGetMetric(context, GR_METRIC_GAMMA, 0, &defined);
    if (!(context->adapter.devCaps & DEVCAPS_GAMMA) || !defined || !context->device)
        return;
    // The metric is 16.16 fixed point: 65536 is 1.0 and 131072 is 2.0. Zero counts as 1.0, which
    // also avoids dividing by zero below.
    double gamma = metric ? metric / 65536.0 : 1.0;
    D3DGAMMARAMP ramp, current;
    for (uint32_t i = 0; i < 256; ++i) {
        // Input i is scaled to 0-1, raised to 1 / gamma and scaled to 16 bits. At gamma 2.0, entry
        // 64 becomes 32831, about half scale, while 0 and 255 stay at the ends.
        auto entry = (uint16_t)std::floor(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = entry;
    }
    context->device->GetGammaRamp(0, &current);
    // An unchanged ramp would not be applied by some drivers: make it differ in the last bit.
    if (!memcmp(&ramp, &current, sizeof(ramp))) {
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// The cursor from its 32 x 32 texture: colour where alpha is 128 or more, a mask bit (most
// significant first, 4 bytes a row) where it is less.
static void DxCursorBuild(DxContext* context) {
    // Marked as not built and hidden first, so each early return below leaves no cursor and
    // DxCursorPlanes never hands out half-filled planes.
    context->cursorBuilt = false;
    context->cursorMask.clear();
    context->cursorColor.clear();
    Win32ShowCursor(false);
    if (context->cursorTexture == DDI_INVALID_ID)
        return;
    const DdiCallbacks& callbacks = DxCallbacks();
    // The blits write the texture's whole top level: only a 32 x 32 image fits the planes.
    DdiSize size = {};
    uint32_t levels = 0, flags = 0;
    callbacks.DdiCbTextureDesc(context->cursorTexture, &size, &levels, &flags);
    if (size.width != 32 || size.height != 32)
        return;
    uint8_t alpha[32 * 32];
    callbacks.DdiTextureBlt(context->cursorTexture, alpha, 12, 32, 0);
    // Relies on the numeric order of the D3DFMT values: the 24- and 32-bit RGB formats lie in this
    // range and use 4 bytes a pixel, other display formats 2. This is why the cursor has to be
    // rebuilt after a display mode change.
    bool wide = context->adapterMode.Format >= D3DFMT_R8G8B8 &&
                context->adapterMode.Format <= D3DFMT_X8R8G8B8;
    uint32_t bytes = wide ? 4 : 2;
    context->cursorColor.assign(32 * 32 * bytes, 0);
    callbacks.DdiTextureBlt(context->cursorTexture, context->cursorColor.data(), wide ? 0 : 5,
                            32 * bytes, 0);
    context->cursorMask.assign(32 * 4, 0);
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        if (alpha[i] >= 128)
            continue;
        // A Win32 cursor shows the screen through a pixel whose mask bit is 1 and whose colour is
        // 0; a leftover colour would be mixed with the screen instead.
        memset(&context->cursorColor[i * bytes], 0, bytes);
        // Pixel 77 is row 2, column 13: byte 2 x 4 + 1 = 9, bit 0x80 >> 5 = 0x04. i % 8 equals the
        // column's remainder because a row is 32 pixels.
        context->cursorMask[(i / 32) * 4 + (i % 32) / 8] |= (uint8_t)(0x80 >> (i % 8));
    }
    context->cursorBuilt = true;
    Win32ShowCursor(true);
}

// The pointers lead into the context's own vectors, so they last only until the next
// DxCursorBuild. When it returns false they are left unwritten.
bool DxCursorPlanes(DxContext* context, const uint8_t** mask, const uint8_t** color) {
    if (!context->cursorBuilt)
        return false;
    *mask = context->cursorMask.data();
    *color = context->cursorColor.data();
    return true;
}

// Stores the texture id as well as building the planes, because DxModeChange rebuilds the cursor
// from that id. A texture of the wrong size still returns DDI_OK, with the cursor left hidden.
uint32_t DxCmdSetCursor(DxContext* context, const DdiCmdSetCursor& cmd) {
    if (!(context->adapter.devCaps & DEVCAPS_HAL))
        return DDI_FAILED;
    context->cursorTexture = cmd.textureId;
    context->cursorHotX = cmd.hotX;
    context->cursorHotY = cmd.hotY;
    DxCursorBuild(context);
    return DDI_OK;
}

// Works out the client rectangle for the current mode and writes it back to the core's metrics,
// where DxWindowMove reads it. It needs devMode, adapterMode and workArea to be up to date and
// does not move the window itself.
void DxWindowPlace(DxContext* context, uint32_t flags) {
    int32_t x = 0, y = 0, width = 256, height = 256;
    bool windowed = context->devMode == GR_MODE_WINDOWED;
    bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    if (windowed) {
        Win32Rect client = {};
        Win32GetClientRect(context->devWindow, &client);
        width = client.right - client.left;
        height = client.bottom - client.top;
        x = (int32_t)DxGetMetric(context, GR_METRIC_WINDOW_X, 0, nullptr);
        y = (int32_t)DxGetMetric(context, GR_METRIC_WINDOW_Y, 0, nullptr);
    } else if (fullScreen) {
        width = (int32_t)context->adapterMode.Width;
        height = (int32_t)context->adapterMode.Height;
    }
    // The sizes so far are only fallbacks, being the present client area, the display mode or 256
    // x 256; a size stored in the core takes precedence.
    width = (int32_t)DxGetMetric(context, GR_METRIC_WIDTH, (uint32_t)width, nullptr);
    height = (int32_t)DxGetMetric(context, GR_METRIC_HEIGHT, (uint32_t)height, nullptr);
    context->monitor = Win32MonitorFromWindow(context->devWindow);
    // Only a window has a frame to keep on its monitor; full screen covers the display.
    if (windowed) {
        Win32MonitorInfo info;
        // Without monitor information, the display mode serves as the monitor at the origin and
        // the saved work area as its usable part.
        if (!Win32GetMonitorInfo(context->monitor, &info))
            info = {
                {0, 0, (int32_t)context->adapterMode.Width, (int32_t)context->adapterMode.Height},
                context->workArea};
        const Win32Rect& work = info.work;
        uint32_t frameStyle = DxGetMetric(context, GR_METRIC_FRAME_STYLE, 0, nullptr);
        bool parent = DxCallbacks().DdiCbParentWindow(context->coreDevice) != 0;
        // Frame style 1 fills the monitor's work area and 2 the whole monitor, both ignoring the
        // stored position and size. Other styles keep these but are fitted to the monitor.
        if (frameStyle == 1 || frameStyle == 2) {
            const Win32Rect& area = frameStyle == 1 ? work : info.monitor;
            x = area.left;
            y = area.top;
            width = area.right - area.left;
            height = area.bottom - area.top;
        } else {
            // The rectangle is the client area, so room for the title bar above it has to be left.
            // A child of another window has no title bar.
            int32_t inset = parent ? 0 : context->frameInsets.top;
            width = std::min(width, std::max(context->workArea.right - context->workArea.left,
                                             work.right - work.left));
            // A work area 1040 high with a top inset of 30 allows a client height of at most 1010.
            height = std::min(height, work.bottom - work.top - inset);
            if (flags & 0x80000) {
                x = work.left;
                y = work.top + inset;
            } else {
                y = std::min(std::max(y, work.top + inset), work.bottom);
                // Keeps a strip as wide as the inset reachable at either side. For a work area
                // from 0 to 1920, inset 30 and width 800, x may range from -770 to 1890.
                if (context->monitor)
                    x = std::min(std::max(x, work.left + inset - width), work.right - inset);
            }
        }
    }
    context->clientRect = {x, y, x + width, y + height};
    uint32_t mode = context->devMode;
    // The fitted values replace the requested ones, so the core sees what will really be used.
    DxSetMetric(context, mode, GR_METRIC_WINDOW_X, (uint32_t)x, 0);
    DxSetMetric(context, mode, GR_METRIC_WINDOW_Y, (uint32_t)y, 0);
    DxSetMetric(context, mode, GR_METRIC_WIDTH, (uint32_t)width, 0);
    DxSetMetric(context, mode, GR_METRIC_HEIGHT, (uint32_t)height, 0);
}

// Applies the rectangle left in the metrics by DxWindowPlace. In DxModeChange it runs after
// DxBackBufferMetrics, so the size may be that of the real back buffer.
void DxWindowMove(DxContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    auto x = (int32_t)DxGetMetric(context, GR_METRIC_WINDOW_X, 0, nullptr);
    auto y = (int32_t)DxGetMetric(context, GR_METRIC_WINDOW_Y, 0, nullptr);
    auto width = (int32_t)DxGetMetric(context, GR_METRIC_WIDTH, 0, nullptr);
    auto height = (int32_t)DxGetMetric(context, GR_METRIC_HEIGHT, 0, nullptr);
    if (context->devMode == GR_MODE_FULLSCREEN) {
        // DxWindowPlace leaves x and y at 0 in full screen, where the display is covered from its
        // origin.
        ASSERT(!x);
        ASSERT(!y);
        // Full screen is not moved; listeners are told the size instead, packed as height << 16 |
        // width, so 1920 x 1080 is 0x04380780. DxWindowProc does not store sizes sent with
        // SIZE_MAXIMIZED, but still passes the message to the input queue.
        Win32SendMessage(context->devWindow, WM_SIZE, SIZE_MAXIMIZED,
                         (intptr_t)((uint32_t)(uint16_t)width | (uint32_t)(uint16_t)height << 16));
        return;
    }
    // A framed window's outer rectangle is the client rectangle grown by the frame insets; the
    // stand-in places client areas, so the insets cancel out and the client rectangle is moved.
    Win32SetWindowPos(context->devWindow, x, y, width, height);
}

static void DxApplyStyle(DxContext* context) {
    bool visible = (Win32WindowGetStyle(context->devWindow) & WS_VISIBLE) != 0;
    uint32_t style = Win32WindowGetStyle(context->devWindow);
    bool topmost = false;
    // A parent window overrides the mode: the window must be a child whatever the core asked for,
    // and it keeps its present visibility.
    if (DxCallbacks().DdiCbParentWindow(context->coreDevice)) {
        style = WS_CHILD | (visible ? (uint32_t)WS_VISIBLE : 0u);
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        style = WS_POPUP | WS_SYSMENU | WS_VISIBLE;
        topmost = true;
    } else if (context->devMode == GR_MODE_WINDOWED) {
        style =
            (DxGetMetric(context, GR_METRIC_FRAME_STYLE, 0, nullptr) ? 0 : WS_OVERLAPPEDWINDOW) |
            WS_VISIBLE;
        // Full screen confines the mouse to the window when the application is activated; a window
        // has to give it back.
        Win32ClipCursor(nullptr);
    } else {
        return;   // hidden: the style stays
    }
    Win32SetWindowStyle(context->devWindow, style);
    Win32SetWindowTopmost(context->devWindow, topmost);
}

// Replaces the requested size in the metrics with that of the back buffer actually obtained.
// Without a device or back buffer both become 0.
static void DxBackBufferMetrics(DxContext* context) {
    uint32_t width = 0, height = 0;
    IDirect3DSurface9* backBuffer = nullptr;
    if (context->device &&
        !FAILED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        D3DSURFACE_DESC desc;
        DX9_CHECK(backBuffer->GetDesc(&desc));
        width = desc.Width;
        height = desc.Height;
        // GetBackBuffer adds a reference, and Direct3D 9 cannot reset a device while its back
        // buffer is still held.
        backBuffer->Release();
    }
    DxSetMetric(context, context->devMode, GR_METRIC_WIDTH, width, 0);
    DxSetMetric(context, context->devMode, GR_METRIC_HEIGHT, height, 0);
}

// Brings the window and device in line with the core's settings; each bit of flags marks something
// that changed. Bit 0x80 appears in the masks for the display mode, device, clip planes, cursor,
// gamma and viewport, so passing it alone redoes them all. Returns false without a window or when
// the device cannot be created.
bool DxModeChange(DxContext* context, uint32_t flags) {
    if (!context->devWindow)
        return false;
    // Picks up changes that WM_DISPLAYCHANGE had to put aside because it arrived during an earlier
    // update.
    flags |= context->pendingFlags;
    context->pendingFlags = 0;
    if (context->device)
        DxEndScene(context);
    ASSERT(!s_updating);
    // From here to each return the flag must be cleared again, or later moves and resizes would be
    // ignored and the assert above would fire.
    s_updating = true;
    const DdiCallbacks& callbacks = DxCallbacks();
    // The old mode leaves the visible count here and the new one joins it below, so windowed to
    // full screen changes nothing overall, while a switch to or from hidden moves it by one.
    if (context->devMode != GR_MODE_HIDDEN)
        DxWindowCountAdd(-1);
    uint32_t mode = context->devMode;
    if (callbacks.DdiCbGetMode(context->coreDevice, &mode))
        context->devMode = mode;
    if ((context->adapter.compatFlags & COMPAT_FORCE_FULLSCREEN) &&
        context->devMode == GR_MODE_WINDOWED)
        context->devMode = GR_MODE_FULLSCREEN;
    // Reports the mode really used, which can differ from the one asked for when the adapter
    // forces full screen.
    callbacks.DdiCbSetMode(context->coreDevice, context->devMode, 0);
    if (context->devMode != GR_MODE_HIDDEN)
        DxWindowCountAdd(1);
    // Must come before the placement below, which measures against the display mode and work area.
    if (context->devMode == GR_MODE_WINDOWED || (flags & 0x880))
        DxDisplayModeRead(context);
    if (flags & 0x10000)
        DxSetTitle(context);
    if (flags & 0x10) {
        uint32_t fps = DxGetMetric(context, GR_METRIC_MAX_FPS, 0, nullptr);
        // Shortest frame time in whole milliseconds: 60 frames a second gives 16, and a limit of 0
        // means none.
        context->minFrameMs = fps ? 1000 / fps : 0;
    }
    bool minimised = Win32IsIconic(context->devWindow);
    if ((flags & 0x2b8d) && !minimised) {
        ASSERT(context->devWindow);
        ASSERT_TEXT(Win32IsWindow(context->devWindow), "IsWindow(context->devWindow)");
        // The order counts: the style and rectangle are set before the device is made, the back
        // buffer then corrects the size, and only after that is the window moved and shown.
        DxApplyStyle(context);
        DxWindowPlace(context, flags);
        bool created = DxDeviceCreate(context);
        DxBackBufferMetrics(context);
        if (!created) {
            ASSERT(context->devLost);
            // The window is neither moved nor shown on failure, and DxSwitchMode uses the false
            // result to retry or go back.
            s_updating = false;
            return false;
        }
        DxWindowMove(context);
        Win32ShowWindow(context->devWindow,
                        context->devMode == GR_MODE_HIDDEN ? SW_HIDE : SW_SHOWNORMAL);
    } else if (flags & 0x400) {
        // Position or size changed without need of a new device, or the device step was skipped
        // because the window is minimised.
        DxWindowPlace(context, flags);
        DxWindowMove(context);
    }
    // These settings live in the device, so they are applied again after it has been rebuilt and
    // skipped while there is none to receive them.
    if (!context->devLost && context->device) {
        if (flags & 0x2082)
            DxClipPlanesApply(context, nullptr);
        if (flags & 0x2080)
            DxCursorBuild(context);
        if (flags & 0x20a0)
            DxGammaApply(context);
        if (flags & 0x42080)
            DxViewportApply(context);
    }
    if (flags & 0x24000) {
        bool defined = false;
        uint32_t wanted = DxGetMetric(context, GR_METRIC_TRILINEAR, 0, &defined);
        // Needs three things: a setting in the core, a nonzero value and support by the adapter.
        context->trilinear = defined && wanted && (context->adapter.devCaps & DEVCAPS_TRILINEAR);
    }
    if (flags & 0x1000)
        context->shaderQuality = DxGetMetric(context, GR_METRIC_SHADER_QUALITY, 3, nullptr);
    if (flags & 0x8000) {
        context->textureDetail = DxGetMetric(context, GR_METRIC_TEXTURE_DETAIL, 0, nullptr);
        DxTexturesSetBias(context, context->textureDetail);
    }
    s_updating = false;
    return true;
}

// DxModeChange also returns false when there is no window; that is no failure here, since there is
// nothing to apply yet.
uint32_t DxCmdValidate(DxContext* context, const DdiCmdValidate& cmd) {
    if (!ASSERT_CHECK_TEXT(Dx9IsLoaded(), "d3d"))
        return DDI_NO_D3D;
    if (DxModeChange(context, cmd.dirtyFlags))
        return DDI_OK;
    return context->devWindow ? DDI_MODE_FAILED : DDI_OK;
}

// Alt+Enter and maximise: switch the core's mode first, then apply; on failure go back.
static void DxSwitchMode(DxContext* context, uint32_t target) {
    const DdiCallbacks& callbacks = DxCallbacks();
    uint32_t previous = context->devMode;
    // DxModeChange reads the mode back from the core, so setting it there is what selects the
    // target.
    callbacks.DdiCbSetMode(context->coreDevice, target, 0);
    if (DxModeChange(context, 0x80))
        return;
    // The stored refresh rate may be what the display refuses, so full screen gets a second try
    // with rate 0. If that works, 0 stays stored; if not, the old rate is put back before
    // returning to the previous mode.
    if (target == GR_MODE_FULLSCREEN) {
        bool defined = false;
        uint32_t refresh = DxGetMetric(context, GR_METRIC_REFRESH_RATE, 0, &defined);
        DxSetMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, 0);
        if (DxModeChange(context, 0x80))
            return;
        DxSetMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, 0);
    }
    callbacks.DdiCbSetMode(context->coreDevice, previous, 0);
    DxModeChange(context, 0x80);
}

// Turns off the sticky-keys hotkey while the application is active, since repeated Shift presses
// in use would trigger it. stickySaved makes sure that only settings really changed here are
// restored.
static void DxStickyKeys(DxContext* context, bool activating) {
    if (activating) {
        uint32_t flags = 0;
        if (Win32GetStickyKeys(&flags) && (flags & SKF_HOTKEYACTIVE)) {
            context->stickySaved = 1;
            context->stickyFlags = flags;
            Win32SetStickyKeys(flags & ~SKF_HOTKEYACTIVE);
        }
        return;
    }
    if (context->stickySaved)
        Win32SetStickyKeys(context->stickyFlags);
    context->stickySaved = 0;
}

// Handles the messages the device cares about, offers them to the input queue, and leaves the rest
// to Windows. The FPU precision is lowered on entry and must be restored on each way out, because
// the caller runs with its own setting.
static intptr_t DxWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    uint32_t precision = OsFpuSetPrecision(OS_FPU_PRECISION_24);
    auto* context = reinterpret_cast<DxContext*>(Win32GetWindowUserData(window));
    bool handled = false;
    intptr_t result = 0;
    switch (message) {
        case WM_CREATE:
            // The context arrives as the creation parameter and is kept in the window's user data
            // for later calls. Windows sends some messages before WM_CREATE, so context can be
            // null in the other cases.
            context = reinterpret_cast<DxContext*>(
                reinterpret_cast<const Win32CreateStruct*>(lParam)->createParam);
            Win32SetWindowUserData(window, reinterpret_cast<uintptr_t>(context));
            context->devWindow = window;
            DxDisplayModeRead(context);
            break;
        case WM_DESTROY:
            if (!context)
                break;
            ImeDetachWindow(window);
            if (context->devMode != GR_MODE_HIDDEN) {
                // Set to hidden before counting down, so this window is taken out just once and
                // the input queue below no longer gets its messages.
                context->devMode = GR_MODE_HIDDEN;
                DxWindowCountAdd(-1);
                if (!s_visibleWindows) {
                    Win32SetPriorityClass(NORMAL_PRIORITY_CLASS);
                    Win32PostQuitMessage(0);
                }
            }
            // DxCmdDestroyWindow asserts this, and DxModeChange takes a null window as nothing to
            // do.
            context->devWindow = nullptr;
            context->monitor = 0;
            Win32ClipCursor(nullptr);
            break;
        case WM_MOVE:
            // Moves made by DxModeChange are already in the metrics, and a minimised window
            // reports a position that must not be stored.
            if (!context || s_updating || Win32IsIconic(window))
                break;
            // The halves are signed 16-bit values: 0xFF00 means -256, as on a monitor to the left
            // of the main one.
            DxSetMetric(context, context->devMode, GR_METRIC_WINDOW_X,
                        (uint32_t)(int32_t)(int16_t)(lParam & 0xFFFF), 1);
            DxSetMetric(context, context->devMode, GR_METRIC_WINDOW_Y,
                        (uint32_t)(int32_t)(int16_t)((lParam >> 16) & 0xFFFF), 1);
            if (context->devMode == GR_MODE_WINDOWED &&
                Win32MonitorFromWindow(window) != context->monitor) {
                context->monitor = Win32MonitorFromWindow(window);
                uint32_t width = DxGetMetric(context, GR_METRIC_WIDTH, 0, nullptr);
                DxSetMetric(context, context->devMode, GR_METRIC_WIDTH, width, 0);
            }
            break;
        case WM_SIZE:
            if (!context || s_updating || wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED)
                break;
            DxSetMetric(context, context->devMode, GR_METRIC_WIDTH, (uint32_t)(lParam & 0xFFFF), 1);
            DxSetMetric(context, context->devMode, GR_METRIC_HEIGHT,
                        (uint32_t)((lParam >> 16) & 0xFFFF), 1);
            break;
        case WM_ERASEBKGND:
            handled = true;
            // A nonzero answer tells Windows the background is erased, so it does not paint over
            // the rendered image.
            result = 1;
            break;
        case WM_ACTIVATEAPP:
            if (!context)
                break;
            DxStickyKeys(context, wParam != 0);
            if (wParam && context->devMode == GR_MODE_FULLSCREEN) {
                Win32Rect client;
                Win32Point origin = {0, 0};
                Win32GetClientRect(window, &client);
                Win32ClientToScreen(window, &origin);
                // The client rectangle starts at (0, 0), so its right and bottom are the size;
                // adding the screen origin gives the clip rectangle in screen coordinates.
                Win32Rect clip = {origin.x, origin.y, origin.x + client.right,
                                  origin.y + client.bottom};
                Win32ClipCursor(&clip);
            } else {
                Win32ClipCursor(nullptr);
            }
            break;
        case WM_SETCURSOR:
            // Marking it handled keeps the default procedure from putting back the class cursor.
            handled = context && (context->adapter.compatFlags & COMPAT_NO_SETCURSOR_DEFAULT);
            break;
        case WM_DISPLAYCHANGE:
            if (!context)
                break;
            // A window may need a new device for the new desktop format. During an update the
            // flags are only saved, because DxModeChange must not be entered twice. In full screen
            // re-reading the mode is enough.
            if (context->devMode == GR_MODE_WINDOWED) {
                if (s_updating)
                    context->pendingFlags |= 0x2005;
                else
                    DxModeChange(context, 0x2005);
            } else if (context->devMode == GR_MODE_FULLSCREEN) {
                DxDisplayModeRead(context);
            }
            break;
        case WM_NCHITTEST:
            if (context && context->devMode == GR_MODE_FULLSCREEN) {
                handled = true;
                // Full screen has no border or caption, so each point counts as client area.
                result = HTCLIENT;
            }
            break;
        case WM_SYSCOMMAND:
            if (!context)
                break;
            // Windows uses the low four bits of wParam itself, so they are masked off before
            // comparing. Maximising is turned into a switch to full screen.
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
                // DxModeChange skips the device and placement steps for a minimised window, so it
                // is restored first.
                if (Win32IsIconic(window))
                    Win32ShowWindow(window, SW_RESTORE);
                DxSwitchMode(context, GR_MODE_FULLSCREEN);
                handled = true;
            } else if ((wParam & 0xFFF0) == SC_KEYMENU) {
                if (lParam == '\r' && (context->devMode == GR_MODE_FULLSCREEN ||
                                       context->devMode == GR_MODE_WINDOWED))
                    DxSwitchMode(context, context->devMode == GR_MODE_FULLSCREEN
                                              ? GR_MODE_WINDOWED
                                              : GR_MODE_FULLSCREEN);
                // Also reached for keys other than Enter, so Alt never opens the system menu,
                // which would stall the program in a modal loop.
                handled = true;
            }
            break;
        case WM_CLOSE:
            handled = true;   // closing goes through the input queue only
            break;
        case WM_CHAR:
            if (context && context->perfDisplay && wParam == '\t')
                DxPerfDisplaySelect(context->perfDisplay, Win32KeyboardIsQueueKeyDown(VK_SHIFT));
            break;
        case WM_SYSCHAR:
            if (context && context->perfDisplay)
                DxPerfDisplayKey(context->perfDisplay, (char16_t)wParam);
            break;
        default:
            break;
    }
    if (context && context->devMode != GR_MODE_HIDDEN && message != WM_CREATE &&
        message != WM_DESTROY) {
        // The queue sees messages even when they were handled above, but then the result chosen
        // above is returned. Hidden windows, creation and destruction bypass it.
        intptr_t taken = OsInputQueueWindowMessage(window, message, wParam, lParam);
        if (taken || handled) {
            OsFpuSetPrecision(precision);
            return handled ? result : taken;
        }
    } else if (handled) {
        OsFpuSetPrecision(precision);
        return result;
    }
    intptr_t answer = Win32DefWindowProc(window, message, wParam, lParam);
    OsFpuSetPrecision(precision);
    return answer;
}

// Creates the window hidden and as large as the work area; DxModeChange gives it its real style,
// place and visibility later. context->devWindow is set by WM_CREATE, before Win32CreateWindow
// returns.
bool DxWindowCreate(DxContext* context) {
    Win32GetWorkArea(&context->workArea);
    Win32RegisterClass(s_windowClass, DxWindowProc);   // false once it is registered
    ImeInitialize();
    const char* title = DxCallbacks().DdiCbWindowTitle(context->coreDevice);
    std::u16string wide;
    for (const char* at = title ? title : "Untitled"; *at; ++at)
        wide.push_back((char16_t)(uint8_t)*at);
    const Win32Rect& area = context->workArea;
    Win32Hwnd window = Win32CreateWindow(
        s_windowClass, wide.c_str(), WS_OVERLAPPEDWINDOW, area.left, area.top,
        area.right - area.left, area.bottom - area.top, reinterpret_cast<uintptr_t>(context));
    if (!window)
        return false;
    ImeAttachWindow(window);
    Win32Rect outer, client;
    Win32Point origin = {0, 0};
    Win32GetWindowRect(window, &outer);
    Win32GetClientRect(window, &client);
    Win32ClientToScreen(window, &origin);
    // Frame thickness on each side, measured while the window has its full frame. An outer
    // rectangle of (100, 100) to (900, 700) with a 784 x 561 client area at (108, 131) gives 8,
    // 31, 8, 8. DxWindowPlace uses the top value.
    context->frameInsets = {origin.x - outer.left, origin.y - outer.top,
                            outer.right - (origin.x + client.right),
                            outer.bottom - (origin.y + client.bottom)};
    return true;
}

// Destroying the window runs WM_DESTROY before the call returns, and that clears devWindow, so a
// second call does nothing.
uint32_t DxCmdDestroyWindow(DxContext* context) {
    if (context->devWindow)
        Win32DestroyWindow(context->devWindow);
    ASSERT(!context->devWindow);
    return DDI_OK;
}

// Passes one numbered command to the input-method layer. Without a window there is no composition
// to act on and the command counts as done; an unknown number asserts but still returns DDI_OK.
uint32_t DxCmdInputMethod(DxContext* context, const DdiCmdInputMethod& cmd) {
    if (!context->devWindow)
        return DDI_OK;
    uint32_t command = cmd.command;
    Win32Hwnd window = context->devWindow;
    switch (command) {
        case 0:
            ImeDisable(window);
            break;
        case 1:
            ImeEnable(window);
            break;
        case 2:
            ImeCloseCandidates(window, cmd.arg1);
            break;
        case 3:
            ImeSelectCandidate(window, cmd.arg1, cmd.arg2);
            break;
        case 4:
            ImeSelectCandidatePage(window, cmd.arg1, cmd.arg2);
            break;
        case 5:
            ImeCancelComposition(window);
            break;
        case 6:
            ImeCompleteComposition(window);
            break;
        default:
            ASSERT_NO_CASE(command);
    }
    return DDI_OK;
}
