// The device context: creation and destruction, creating and resetting the Direct3D device with
// its retries, the scene, the lost-device cycle, the end of frame and the device report.
#include <algorithm>
#include <cstdio>

#include "base/os/win32/OsInputQueue.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Assert.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "platform/win32/Win32Display.h"

// Transitions of a context:
//   created (window, no device)  -> running      DxModeChange -> DxDeviceCreate (opcode 17)
//   running -> lost                              DxCmdEndFrame (Present), DxDeviceCreate
//   lost -> running                              DxBeginScene -> DxModeChange(0x80)
//   running -> needs reset                       DxSetNeedsReset; DxCmdEndFrame posts 0x8000
//   needs reset -> running                       DxCmdReset or DxCmdValidate
//   any -> destroyed                             DxContextDestroy (opcode 5)

static bool s_deviceReported;

// White diffuse and ambient with no specular or emissive part, so fixed-function lighting passes
// the light colours through unchanged.
static const D3DMATERIAL9 s_material = {
    {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f};

// Indexed by the antialias level 0 to 4; the values are Direct3D multisample types, which equal
// the number of samples. Level 3 therefore asks for 4 samples.
static const uint32_t s_multiSampleTypes[5] = {0, 2, 3, 4, 8};

// Works from bits per pixel, so block-compressed formats fit the same formula: 256 by 256 in DXT1
// is 4 * 65536 / 8 = 32768 bytes. The product is formed in 64 bits because bits times pixels can
// pass 32 bits before the division. A format not listed gives 0.
uint32_t DxSurfaceBytes(uint32_t format, uint32_t width, uint32_t height) {
    uint32_t bits = 0;
    switch (format) {
        case D3DFMT_R8G8B8:
            bits = 24;
            break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_G16R16:
        case D3DFMT_V16U16:
            bits = 32;
            break;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_V8U8:
            bits = 16;
            break;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            bits = 8;
            break;
        case D3DFMT_DXT1:
            bits = 4;
            break;
        default:
            break;
    }
    return (uint32_t)((uint64_t)bits * width * height / 8);
}

// Relies on R8G8B8, A8R8G8B8 and X8R8G8B8 being consecutive Direct3D format values, so 24-bit
// displays count as 32-bit too.
static bool DxIs32BitDisplay(uint32_t format) {
    return format >= D3DFMT_R8G8B8 && format <= D3DFMT_X8R8G8B8;
}

static void DxPostDeviceMessage(DxContext* context, uint32_t message) {
    if (context->devWindow)
        OsInputQueueWindowMessage(context->devWindow, message, 0, 0);
}

// Prepares a context up to its window; the Direct3D device itself is made later by DxDeviceCreate.
// An early return leaves the context partly built, and DxContextDestroy is the way to clean it up.
uint32_t DxContextCreate(DxContext* context, uint32_t adapter) {
    // Stays hidden until the window exists, because DxContextDestroy asserts this mode for a
    // context without a window.
    context->devMode = GR_MODE_HIDDEN;
    context->frustumId = context->cursorTexture = context->devRenderTarget = DDI_INVALID_ID;
    context->holdsD3d = 1;
    if (!Dx9Acquire())
        return DDI_NO_D3D;
    if (!DxAdapterCopy(adapter, &context->adapter))
        return DDI_NO_DEVICE;
    if (!DxWindowCreate(context))
        return DDI_NO_DEVICE;
    context->viewport[0] = context->viewport[1] = 0.0f;
    context->viewport[2] = context->viewport[3] = 1.0f;
    // Frame numbers start at 1, and DxCmdEndFrame also skips 0 when the counter wraps.
    context->frame = 1;
    context->shaderQuality = 3;
    context->devMode = GR_MODE_WINDOWED;
    DxWindowCountAdd(1);
    // Takes 53 off the shader constants and divides the rest by 3: 96 constants give 43 / 3 = 14,
    // and 256 give 67. The capability test protects the unsigned subtraction, as vertex shader 1.1
    // guarantees at least 96 constants.
    if (context->adapter.devCaps & DEVCAPS_VS_11)
        context->boneLimit = (context->adapter.vsConstants - 53) / 3;
    return DDI_OK;
}

void DxContextDestroy(DxContext* context) {
    ASSERT_TEXT(!DxWindowUpdating(), "!s_updating");
    DxWindowSetUpdating(true);
    // The device goes before the window it was created on, and the hold on Direct3D is given up
    // last of all.
    DxDeviceRelease(context, true);
    DxTexturesRelease(context, true);
    DxPerfDisplayDestroy(context->perfDisplay);
    context->perfDisplay = nullptr;
    DxDrawStateFree(context);
    if (context->devWindow) {
        Win32DestroyWindow(context->devWindow);
        // The handle is expected to be cleared in the course of destroying the window; nothing in
        // this function resets it.
        ASSERT(!context->devWindow);
    } else {
        ASSERT(context->devMode == GR_MODE_HIDDEN);
    }
    DxWindowSetUpdating(false);
    if (context->holdsD3d)
        Dx9Release();
    context->holdsD3d = 0;
}

// With false it frees what must not be alive across a Direct3D Reset and keeps the device, the
// shaders and the textures that can survive it. With true these go as well, and the device last,
// since the other objects belong to it.
void DxDeviceRelease(DxContext* context, bool releaseDevice) {
    context->cursorBuilt = false;
    DxVertexDeclarationsFree(context);
    DxBufferDestroyAll(context);
    DxTexturesRelease(context, false);
    DxReleaseRef(context->rtDepth);
    context->rtDepthWidth = context->rtDepthHeight = 0;
    DxReleaseRef(context->backBuffer);
    DxReleaseRef(context->bbDepth);
    DxReleaseRef(context->readBack);
    if (releaseDevice) {
        ShaderDestroyAll(context);
        DxTexturesRelease(context, true);
        DxReleaseRef(context->device);
    }
}

// Only records the wish. DxCmdEndFrame turns it into one window message, so several requests
// within a frame lead to a single reset.
void DxSetNeedsReset(DxContext* context) {
    context->needsReset = 1;
}

void DxEndScene(DxContext* context) {
    if (!context->inScene)
        return;
    context->inScene = 0;
    DX9_CHECK(context->device->EndScene());
}

// Safe to call repeatedly within a frame, since an open scene returns at once. This is also where
// a lost device is brought back, before any drawing is tried.
uint32_t DxBeginScene(DxContext* context) {
    if (context->inScene)
        return DDI_OK;
    if (context->devLost && !DxModeChange(context, 0x80))
        return DDI_DEVICE_LOST;
    // A refused BeginScene is answered as a lost device but does not set devLost, so the next call
    // simply tries again.
    if (!context->device || FAILED(context->device->BeginScene()))
        return DDI_DEVICE_LOST;
    context->inScene = 1;
    return DDI_OK;
}

// The parameters come by value because CreateDevice writes into the structure; each attempt thus
// starts from the values DxDeviceCreate chose.
static HRESULT DxCreateDeviceGuarded(DxContext* context, uint32_t behaviour,
                                     D3DPRESENT_PARAMETERS params) {
    try {
        return Dx9Get()->CreateDevice(context->adapter.ordinal, context->adapter.deviceType,
                                      context->devWindow, behaviour, &params, &context->device);
    } catch (...) {
        // A non-null pointer would make the next DxDeviceCreate take the Reset path, so it is
        // cleared after an exception.
        context->device = nullptr;
        return E_FAIL;
    }
}

// The crash report's account of the first device the process made.
static void DxReportDevice(DxContext* context) {
    if (s_deviceReported)
        return;
    s_deviceReported = true;
    D3DADAPTER_IDENTIFIER9 id;
    DX9_CHECK(Dx9Get()->GetAdapterIdentifier(context->adapter.ordinal, 0, &id));
    char text[1024];
    // The version is unpacked from its four 16-bit parts, so 6.14.10.5673 is printed as
    // 6.14.0010.5673. Adding 0x80000, half a megabyte, before the shift rounds the memory to the
    // nearest megabyte, and the 64-bit sum cannot overflow near 4 GB.
    snprintf(text, sizeof(text),
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
             "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             id.VendorId, id.DeviceId, (uint32_t)(id.DriverVersion >> 48) & 0xFFFF,
             (uint32_t)(id.DriverVersion >> 32) & 0xFFFF,
             (uint32_t)(id.DriverVersion >> 16) & 0xFFFF, (uint32_t)id.DriverVersion & 0xFFFF,
             id.Description, context->adapter.compatFlags,
             (uint32_t)(((uint64_t)context->adapter.videoMemory + 0x80000) >> 20));
    ErrReportAddSection("DirectX Device Info", text);
}

static void DxReportCreated(DxContext* context) {
    const IDx9::DxAdapter& adapter = context->adapter;
    // Written for each mode, because metrics are stored per mode and these values describe the
    // adapter, whatever mode is active.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        DxSetMetric(context, mode, GR_METRIC_VIDEO_MEMORY, adapter.videoMemory, 0);
        DxSetMetric(context, mode, GR_METRIC_LEVEL_A, adapter.levelA, 0);
        DxSetMetric(context, mode, GR_METRIC_LEVEL_B, adapter.levelB, 0);
        DxSetMetric(context, mode, GR_METRIC_DEVICE_ID, adapter.deviceId, 0);
        DxSetMetric(context, mode, GR_METRIC_VENDOR_ID, adapter.vendorId, 0);
        DxSetMetric(context, mode, GR_METRIC_TEXTURE_MAX_CX, adapter.maxTextureWidth, 0);
        DxSetMetric(context, mode, GR_METRIC_TEXTURE_MAX_CY, adapter.maxTextureHeight, 0);
    }
    DxReportDevice(context);
}

// Creates the device, or resets it if one exists, from the current mode, window size and metrics.
// On failure it sets devLost and returns false; on success the states, textures and gamma have
// been set up again.
bool DxDeviceCreate(DxContext* context) {
    // Direct3D refuses a Reset while default-pool resources or extra references to its surfaces
    // are alive, so these go first.
    DxDeviceRelease(context, false);
    ASSERT_TEXT(Dx9IsLoaded(), "d3d");
    const IDx9::DxAdapter& adapter = context->adapter;
    bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    bool display32 = DxIs32BitDisplay(context->adapterMode.Format);
    uint32_t format = context->adapterMode.Format;
    uint32_t refresh = 0;
    bool defined = false;
    if (fullScreen) {
        uint32_t bits = DxGetMetric(context, GR_METRIC_COLOR_BITS, display32 ? 32 : 16, &defined);
        // Only two depths are offered: a metric of 24 becomes 32, and 15 becomes 16. The rounded
        // value is stored back so the metric shows what is really used.
        bits = bits > 16 ? 32 : 16;
        DxSetMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, bits, 0);
        format = bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        refresh = DxGetMetric(context, GR_METRIC_REFRESH_RATE, 0, &defined);
    }
    uint32_t vsync = DxGetMetric(context, GR_METRIC_VSYNC, 0, &defined);
    // Three cases: a metric nobody set leaves the choice to the driver, 0 presents at once, and
    // any other value waits for the vertical retrace.
    uint32_t interval = !defined
                            ? D3DPRESENT_INTERVAL_DEFAULT
                            : (vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE);
    uint32_t msType = 0, msQuality = 0;
    if (!(adapter.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        // Limited to 4 because the level indexes s_multiSampleTypes and the quality table.
        uint32_t level = std::min(DxGetMetric(context, GR_METRIC_ANTIALIAS, 0, &defined), 4u);
        if (adapter.nonMaskable && adapter.qualityTable) {
            msType = D3DMULTISAMPLE_NONMASKABLE;
            msQuality = adapter.qualityTable[level];
        } else {
            msType = s_multiSampleTypes[level];
        }
    }
    uint32_t version = Win32GetVersion();
    // The top bit marks the Windows 9x line and the low byte is the major version. From version 6
    // on, the dialog box metric is ignored and counts as 0.
    bool oldWindows = (version & 0x80000000) || (version & 0xFF) <= 5;
    uint32_t dialogBox = oldWindows ? DxGetMetric(context, GR_METRIC_DIALOG_BOX, 0, &defined) : 0;
    ImeSetFullScreen(fullScreen ? 1 : 0);

    D3DPRESENT_PARAMETERS params = {};
    // A collapsed client area would give 0, which Direct3D reads as a request to use the window
    // size, so each side is at least 1.
    params.BackBufferWidth =
        (uint32_t)std::max(1, context->clientRect.right - context->clientRect.left);
    params.BackBufferHeight =
        (uint32_t)std::max(1, context->clientRect.bottom - context->clientRect.top);
    params.BackBufferFormat = format;
    params.BackBufferCount = 0;
    params.MultiSampleType = msType;
    params.MultiSampleQuality = msQuality;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = context->devWindow;
    params.Windowed = !fullScreen;
    params.EnableAutoDepthStencil = 1;
    // Direct3D allows dialog box mode only with a lockable back buffer.
    params.Flags = dialogBox ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    params.FullScreen_RefreshRateInHz = fullScreen ? refresh : 0;
    params.PresentationInterval = interval;

    // Tried in order, so the format with stencil is preferred and D16 is the fallback.
    std::vector<uint32_t> depths = {D3DFMT_D24S8, D3DFMT_D16};
    if (!fullScreen && (adapter.compatFlags & COMPAT_WINDOWED_D16))
        depths = {D3DFMT_D16};
    bool reset = context->device != nullptr;
    uint32_t chosen = 0;
    for (uint32_t depth : depths) {
        params.AutoDepthStencilFormat = depth;
        if (reset) {
            context->device->TestCooperativeLevel();   // its answer changes nothing here
            // Reset may change the structure, so each depth format gets a fresh copy.
            D3DPRESENT_PARAMETERS tried = params;
            if (!FAILED(context->device->Reset(&tried))) {
                chosen = depth;
                break;
            }
            // A failed Reset moves on to the next depth format and never to CreateDevice; when
            // both fail, the old device is kept and marked lost.
            continue;
        }
        bool software = (adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                        !(adapter.devCaps & DEVCAPS_VS_11);
        uint32_t behaviour =
            software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
        // A HAL adapter with hardware vertex processing tries pure hardware, plain hardware, then
        // software. Other device types go straight to software.
        std::vector<uint32_t> tries;
        if (adapter.deviceType == D3DDEVTYPE_HAL)
            tries = {behaviour | D3DCREATE_PUREDEVICE, behaviour};
        tries.push_back(D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        for (uint32_t i = 0; i < tries.size() && !chosen; ++i)
            if (!FAILED(DxCreateDeviceGuarded(context, tries[i], params))) {
                chosen = depth;
                // The last entry is always the software one, so success there means software
                // processing even when the adapter supports hardware.
                context->softwareVertexProcessing = software || i + 1 == tries.size();
            }
        if (chosen)
            break;
    }
    if (!chosen) {
        context->devLost = 1;
        return false;
    }
    if (!reset)
        DxReportCreated(context);
    context->depthHasStencil = chosen == D3DFMT_D24S8;
    context->devLost = 0;
    // A new or reset device has no open scene, whatever the flag said before.
    context->inScene = 0;
    IDirect3DDevice9* device = context->device;
    if (fullScreen)
        DX9_CHECK(device->SetDialogBoxMode((int32_t)dialogBox));
    DX9_CHECK(device->GetDisplayMode(0, &context->deviceMode));
    context->depthFormat = chosen;
    context->msType = msType;
    context->msQuality = msQuality;
    context->videoMemoryBudget = adapter.videoMemory;
    DX9_CHECK(
        device->SetRenderState(D3DRS_NORMALIZENORMALS, (adapter.devCaps & DEVCAPS_HW_TNL) ? 1 : 0));
    // Dithering only pays off at 16 bits: one R5G6B5 pixel is 16 / 8 = 2 bytes, one X8R8G8B8 pixel
    // is 4.
    DX9_CHECK(
        device->SetRenderState(D3DRS_DITHERENABLE, DxSurfaceBytes(format, 1, 1) == 2 ? 1 : 0));
    DX9_CHECK(device->SetRenderState(D3DRS_LOCALVIEWER, 0));
    DX9_CHECK(device->SetMaterial(&s_material));
    // Creation and Reset both return the device to default states, so everything the context has
    // cached must be sent again. Texture formats are probed before the textures are rebuilt.
    ShaderResetStates(context);
    DxDrawStateReset(context);
    DxTexturesProbeFormats(context);
    DxTexturesRebuild(context);
    DxGammaApply(context);
    DxReportCaps(context);
    // The core hears of a reset only now, when the device is usable again; a first creation sends
    // nothing.
    if (reset) {
        DxPostDeviceMessage(context, DDI_MSG_WAS_RESET);
        DxCallbacks().DdiCbDeviceReset(context->coreDevice);
    }
    return true;
}

uint32_t DxCmdReset(DxContext* context) {
    if (uint32_t need = DxNeedDevice(context))
        return need;
    DxEndScene(context);
    // A lost device is left to DxBeginScene. An adapter flagged COMPAT_NO_RESET ignores the
    // command, and the answer is DDI_OK in either case.
    if (!context->devLost && !(context->adapter.compatFlags & COMPAT_NO_RESET))
        DxDeviceCreate(context);
    return DDI_OK;
}

static uint32_t DxSurfaceSize(IDirect3DSurface9* surface) {
    if (!surface)
        return 0;
    D3DSURFACE_DESC desc;
    DX9_CHECK(surface->GetDesc(&desc));
    return DxSurfaceBytes(desc.Format, desc.Width, desc.Height);
}

uint32_t DxCmdEndFrame(DxContext* context, const DdiCmdEndFrame& cmd) {
    if (uint32_t need = DxNeedDevice(context))
        return need;
    if (!context->devWindow)
        return DDI_OK;
    // Direct3D does not accept Present between BeginScene and EndScene.
    DxEndScene(context);
    const D3DDISPLAYMODE& mode = context->deviceMode;
    // Counts the displayed image plus the surfaces held by the context, and must run before two of
    // them are released below. A 1024 by 768 display at 32 bits contributes 3145728 bytes. The sum
    // is 64-bit and capped so that it cannot wrap.
    uint32_t frameMemory = (uint32_t)std::min<uint64_t>(
        (uint64_t)mode.Width * mode.Height * (DxIs32BitDisplay(mode.Format) ? 4 : 2) +
            DxSurfaceSize(context->backBuffer) + DxSurfaceSize(context->bbDepth) +
            DxSurfaceSize(context->rtDepth),
        0xFFFFFFFF);
    const DdiCallbacks& callbacks = DxCallbacks();
    callbacks.DdiCbPerfAdd(DDI_COUNTER_TEXTURE_BYTES, context->textureBytesTouched);
    callbacks.DdiCbPerfAdd(DDI_COUNTER_FRAME_MEMORY, frameMemory + context->textureBytesTouched);
    DxReleaseRef(context->backBuffer);
    DxReleaseRef(context->bbDepth);
    DxPerfDisplayFrame(context);
    // Without a present the frame pacing is skipped too, but the buffer, texture and frame
    // bookkeeping below still runs.
    if (!cmd.noPresent) {
        HRESULT result = context->device->Present(nullptr, nullptr, nullptr, nullptr);
        // A loss is expected here, for example on a switch away from full screen, so it is
        // recorded and not treated as an error.
        if (result == D3DERR_DEVICELOST)
            context->devLost = 1;
        else
            DX9_CHECK(result);
        if (context->minFrameMs) {
            uint64_t now = ExeTimeGetFileTime();
            // File time counts in units of 100 ns, so 10000 of them make a millisecond. With a
            // minimum of 33 ms and 20 ms elapsed, the thread sleeps 13 ms.
            uint64_t elapsed = (now - context->lastPresent) / 10000;
            if (elapsed < context->minFrameMs)
                ExeSleep((uint32_t)(context->minFrameMs - elapsed));
            context->lastPresent = now;
        }
    }
    DxBufferEndFrame(context);
    DxTexturesBudget(context, frameMemory);
    // Steps over 0 when the 32-bit counter wraps.
    if (!++context->frame)
        context->frame = 1;
    context->textureBytesTouched = 0;
    OsInputTrimQueue(context->devWindow);
    // The message is posted, not acted on, so the device is not reset in the middle of the command
    // walk. Clearing the flag first makes each request send one message.
    if (context->needsReset) {
        context->needsReset = 0;
        DxPostDeviceMessage(context, DDI_MSG_NEEDS_RESET);
    }
    return DDI_OK;
}
