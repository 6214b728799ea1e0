// engine/frame/FrameTick.cpp: the frame system's handlers of the tick, render, cursor-lock,
// input-mode, application and window-size events; the smoothed frame time, the screen size in
// frame units and the screen capture.
//
// One render, in this order: FRAME_MSG_RENDER_BEGIN, frame timers, (stop while the window has no
// size) layout pass, hover, device state, FRAME_MSG_RENDER_UPDATE, content update, depth clear
// after a resize, cache draw, cursor drawing, capture, FRAME_MSG_RENDER_END, end of the device's
// frame, hardware cursor. Nothing is drawn twice and nothing is laid out after the content update,
// so every model drawn belongs to this layout.
#include <algorithm>
#include <cstdio>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/frame/FrameInt.h"
#include "engine/gr/img/GrImage.h"

static constexpr Coord2u FRAME_CAPTURE_DIMS = {640, 480};
// Below these the root keeps this much room in frame units and its pixels grow.
static constexpr float FRAME_MIN_ROOM_W = 792.0f;
static constexpr float FRAME_MIN_ROOM_H = 536.0f;
// Screens with a diagonal below 1280 pixels get a tenth smaller units.
static constexpr uint32_t FRAME_SMALL_DIAGONAL_SQUARED = 1638400;

static CFrameTickState& FrameTick() {
    return FrameCtx().m_tick;
}

static HGrDevice FrameDevice() {
    return FrameCtx().m_device;
}

void FrameScreenApply(uint32_t width, uint32_t height) {
    CFrameTickState& tick = FrameTick();
    float rootW = float(width);
    float rootH = float(height);
    float scale = FrameGetTextScale();
    if (rootW < FRAME_MIN_ROOM_W || rootH < FRAME_MIN_ROOM_H) {
        float e = std::min(rootH / FRAME_MIN_ROOM_H, rootW / FRAME_MIN_ROOM_W);
        if (e > 0.0f) {
            rootW /= e;
            rootH /= e;
        }
    } else if (uint64_t(width) * width + uint64_t(height) * height < FRAME_SMALL_DIAGONAL_SQUARED) {
        scale *= 0.9f;
    }
    float unitsPerPixel = 1.0f / scale;
    FrameRectSetScreen(rootW * unitsPerPixel, rootH * unitsPerPixel, unitsPerPixel);
    if (tick.m_lastSize[0] != width || tick.m_lastSize[1] != height) {
        tick.m_lastSize[0] = width;
        tick.m_lastSize[1] = height;
        FrameBroadcastInt(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

void FrameScreenReapply() {
    uint32_t size[2];
    EvtOsGetScreenSize(size);
    if (!size[0] || !size[1]) {
        size[0] = 1024;
        size[1] = 768;
    }
    FrameScreenApply(size[0], size[1]);
}

bool FrameIsInterfaceScaleAuto() {
    return false;
}

void FrameSetFontSet(uint32_t fontSet, uint32_t flags) {
    if (!(flags & FRAME_FONT_SET_KEEP)) {
        FrameSetFontSetIndex(fontSet);
        FrameScreenReapply();
        FrameLayoutInvalidateAll();
    }
    FrameNcDecodeTitles();
    FrameMsgFontSet msg = {fontSet, (flags & FRAME_FONT_SET_FLAG) ? 1u : 0u};
    FrameBroadcastInt(FRAME_MSG_FONT_SET, &msg, nullptr);
}

// Events

void FrameOnTick(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    CFrameTickState& tick = FrameTick();
    float raw = float(*static_cast<const uint32_t*>(payload)) / 1000.0f;
    tick.m_rawDt = raw;
    if (raw < 0.25f) {
        // An eighth of the difference each frame, and an eighth of the debt paid back.
        tick.m_average += (raw - tick.m_average) * 0.125f;
        tick.m_dt = tick.m_average + tick.m_carry * 0.125f;
        tick.m_carry += raw - tick.m_dt;
    } else {
        // A long frame is real time: smoothing it would stretch a hitch over many frames.
        tick.m_dt = raw + tick.m_carry;
        tick.m_carry = 0.0f;
    }
    if (tick.m_dt <= 0.0f)
        return;
    FrameIdsRecycle();
    FrameMsgTick msg = {tick.m_dt, raw};
    FrameBroadcastInt(FRAME_MSG_TICK, &msg, nullptr);
}

static void FrameCaptureWrite() {
    CFrameTickState& tick = FrameTick();
    char16_t name[MAX_PATH];
    char16_t file[16];
    StrPrintf(file, 16, u"%08u.bmp", tick.m_captureCounter++);
    StrPrintf(name, MAX_PATH, u"%s\\%s", tick.m_captureFolder.c_str(), file);
    GrDeviceCaptureFrame(FrameDevice(), GR_FORMAT_ARGB_8888, FRAME_CAPTURE_DIMS,
                         tick.m_captureBits[0]);
    ASSERT_TEXT(tick.m_bufferBits, "s_bufferBits");
    GrImageBlt(tick.m_bufferBits, nullptr, GR_FORMAT_RGB_888, tick.m_captureBits, nullptr,
               GR_FORMAT_ARGB_8888, FRAME_CAPTURE_DIMS, 1, 0);
    GrImageWriteFile(name, tick.m_bufferBits, nullptr, GR_FORMAT_RGB_888, FRAME_CAPTURE_DIMS, 1);
}

void FrameOnRender(const EvtHandlerHdr* hdr, const void*) {
    CFrameTickState& tick = FrameTick();
    if (tick.m_dt <= 0.0f)
        return;
    ASSERT_TEXT(hdr->param, "param");
    FrameMsgRenderBegin begin = {tick.m_dt, tick.m_rawDt, static_cast<uint32_t*>(hdr->param)};
    FrameBroadcastInt(FRAME_MSG_RENDER_BEGIN, &begin, nullptr);
    FrameTimersAdvance(tick.m_rawDt);
    if (!tick.m_usable) {
        tick.m_skipped += tick.m_dt;
        return;
    }
    float elapsed = tick.m_dt;
    if (tick.m_skipped != 0.0f) {
        elapsed = tick.m_skipped;
        tick.m_skipped = 0.0f;
    }
    ASSERT_TEXT(elapsed >= 0.0f, "renderElapsed >= 0");
    elapsed = std::min(elapsed, 1.0f);

    FrameLayoutUpdate();
    FrameMouseUpdate();
    HGrDevice device = FrameDevice();
    GrDeviceValidate(device);
    FrameMsgRenderUpdate update = {elapsed};
    FrameBroadcastInt(FRAME_MSG_RENDER_UPDATE, &update, nullptr);
    FrameContentUpdate(elapsed);
    if (tick.m_resized) {
        GrDeviceClear(device, GR_CLEAR_DEPTH, 0);
        tick.m_resized = false;
    }
    FrameCacheDraw(elapsed);
    FrameCursorDraw(elapsed);
    if (tick.m_captureBits)
        FrameCaptureWrite();
    FrameBroadcastInt(FRAME_MSG_RENDER_END, nullptr, nullptr);
    GrDeviceEndFrame(device);
    // The device takes a new hardware cursor only outside its frame; the picture chosen by this
    // render's content and hover is the one handed over.
    FrameCursorUpdate();
}

void FrameOnCursorLock(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr->bytes == sizeof(uint32_t));
    FrameCursorShow(*static_cast<const uint32_t*>(payload) != 0);
}

void FrameOnInputMode(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr->bytes == 3 * sizeof(uint32_t));
    const uint32_t* words = static_cast<const uint32_t*>(payload);
    uint32_t a = words[0], state = words[1], mode = words[2];
    HGrDevice device = FrameDevice();
    if (mode == 3 && a == 0 && GrDeviceGetModeMetric(device, 0, GR_METRIC_DIALOG_BOX) == 0) {
        GrDeviceSetModeMetric(device, 0, GR_METRIC_DIALOG_BOX, 1);
        GrDeviceSetModeMetric(device, 0, GR_METRIC_ANTIALIAS, 0);
    }
    CFrameTickState& tick = FrameTick();
    uint32_t old = tick.m_inputMode;
    tick.m_inputMode = mode;
    FrameKeyOnInputMode(state, mode);
    if (old != mode) {
        FrameMsgInputMode msg = {old, mode};
        FrameBroadcastInt(FRAME_MSG_INPUT_MODE, &msg, nullptr);
    }
}

void FrameOnAppEvent(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT(hdr->bytes >= sizeof(EventAppHeader));
    const EventAppHeader* app = static_cast<const EventAppHeader*>(payload);
    FrameMsgAppEvent msg = {app->code, app->source, app->bytes, app + 1};
    FrameBroadcastInt(FRAME_MSG_APP_EVENT, &msg, nullptr);
}

void FrameOnWindowSize(const EvtHandlerHdr* hdr, const void* payload) {
    ASSERT_TEXT(hdr->bytes == 2 * sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t* size = static_cast<const uint32_t*>(payload);
    CFrameTickState& tick = FrameTick();
    bool usable = size[0] && size[1] && float(size[0]) / float(size[1]) > 0.0f;
    if (tick.m_usable && !usable)
        tick.m_skipped = 0.0f;
    tick.m_usable = usable;
    if (!usable)
        return;
    FrameScreenApply(size[0], size[1]);
    FrameLayoutInvalidateAll();
    FrameCursorReset();
    tick.m_resized = true;
}

// Start-up and shut-down of drawing

void FrameCaptureArm(HGrDevice device, const char16_t* folder) {
    CFrameTickState& tick = FrameTick();
    ASSERT_TEXT(!tick.m_captureBits, "!s_captureBits");
    ASSERT_TEXT(!tick.m_bufferBits, "!s_bufferBits");
    GrDeviceSetModeMetric(device, 1, GR_METRIC_WIDTH, FRAME_CAPTURE_DIMS.x);
    GrDeviceSetModeMetric(device, 1, GR_METRIC_HEIGHT, FRAME_CAPTURE_DIMS.y);
    GrDeviceSetMode(device, 1);
    tick.m_captureFolder = folder;
    tick.m_captureBits = GrImageAlloc(GR_FORMAT_ARGB_8888, FRAME_CAPTURE_DIMS, 1, nullptr);
    tick.m_bufferBits = GrImageAlloc(GR_FORMAT_RGB_888, FRAME_CAPTURE_DIMS, 1, nullptr);
}

void FrameDrawShutdown() {
    CFrameTickState& tick = FrameTick();
    if (tick.m_captureBits) {
        ASSERT_TEXT(tick.m_bufferBits, "s_bufferBits");
        GrImageFree(tick.m_captureBits);
        GrImageFree(tick.m_bufferBits);
        tick.m_captureBits = nullptr;
        tick.m_bufferBits = nullptr;
    }
    FrameContentFlushArt();
    CFrameContentState& content = FrameCtx().m_content;
    for (HGrTexture& texture : content.m_layerColor) {
        if (texture)
            HandleRelease(texture);
        texture = nullptr;
    }
}

void FrameInitialize(HGrDevice device) {
    CFrameContext* existing = FrameCtxFind();
    ASSERT_TEXT(!existing || !existing->m_initialized, "!s_initialized");
    ASSERT(device);
    FrameCtxBegin();
    CFrameContext& ctx = FrameCtx();
    ctx.m_device = device;
    if (EventContextIsPlayback()) {
        FrameCursorShow(false);
        TArray<OsDirEntry> found;
        PathFindFiles(&found, u"Capture", OS_DIR_FOLDER);
        if (found.Count())
            FrameCaptureArm(device, u"Capture");
    }
    // Only a renderer that has a device can validate it; a tree started without one (a caller
    // that never draws) leaves the event layer without a device reference.
    if (GrDeviceIsCreated())
        EvtGrSetDevice(device, GrDeviceValidate);
    EventRegisterHandler(EVENT_TICK, FrameOnTick, 0);
    EventRegisterHandler(EVENT_RENDER, FrameOnRender, 0);
    EventRegisterHandler(EVENT_CURSOR_LOCK, FrameOnCursorLock, 0);
    EventRegisterHandler(EVENT_IME_STATUS, FrameOnInputMode, 0);
    EventRegisterHandler(EVENT_APP, FrameOnAppEvent, 0);
    EventRegisterHandler(EVENT_WINDOW_RESIZED, FrameOnWindowSize, 0);
    FrameInputRegisterHandlers();
    uint32_t size[2];
    EvtOsGetScreenSize(size);
    ctx.m_tick.m_usable = size[0] && size[1];
    if (!ctx.m_tick.m_usable) {
        size[0] = 1024;
        size[1] = 768;
    }
    FrameScreenApply(size[0], size[1]);
}

void FrameShutdown() {
    FrameCtxEnd();
}
