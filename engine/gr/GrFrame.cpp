// Frames and sub-frames of the device.
//
// Transitions:
//   outside a frame -> in frame and sub-frame: the first drawing operation (OpenForDrawing,
//     from GrDeviceClear, GrDeviceFlush, GrDeviceEndFrame, GrDeviceSetRenderTarget);
//   sub-frame -> no sub-frame: EndSubFrame (GrDeviceFlush, GrDeviceEndFrame, GrDeviceCaptureFrame
//     and GrDeviceSetRenderTarget back to the screen);
//   in frame -> outside a frame: GrDeviceEndFrame, after its end record has been executed.
// Models drawn in a sub-frame stay locked until it ends, because queued records refer to them.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrId.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"
#include "engine/gr/img/Img.h"

// Frames shorter than this are smoothed; a longer one is reported whole.
constexpr float GR_FRAME_SMOOTH_LIMIT = 0.25f;

namespace {

// Process-wide frame-time smoothing, in seconds. Rendering thread.
struct CGrFrameTime {
    float m_smoothed = 0.0f;
    float m_carry = 0.0f;
};

}   // namespace

static CGrFrameTime s_frameTime;

// The units' per-frame steps in the order GrDeviceEndFrame runs them; null until a unit exists.
static FGrFrameStep s_endFrameSteps[GR_END_FRAME_STEPS] = {
    IGrFontEndFrame,                 // fonts
    GrLightEndFrame,                 // lights
    GrPerfFrameEnd,                  // counters
    IGrTextureResetBudget,           // texture modification budget
    GrMaterialProcessPendingLoads,   // material loads
    IGrTextureEndFrame,              // file textures and queued modifications
    IGrTextureCubeEndFrame,          // cube file textures
    IGrFontRampsEndFrame,            // colour ramps
};

FGrFrameStep GrTestSetEndFrameStep(uint32_t step, FGrFrameStep proc) {
    ASSERT(step < GR_END_FRAME_STEPS);
    FGrFrameStep previous = s_endFrameSteps[step];
    s_endFrameSteps[step] = proc;
    return previous;
}

void IGrFrameResetSmoothing() {
    s_frameTime = {};
}

void CGrDevice::OpenForDrawing() {
    m_inFrame = 1;
    if (!m_inSubFrame) {
        // A refused state stays pending and is sent again when the next sub-frame opens.
        (void)ApplyPendingState();
        m_inSubFrame = 1;
    }
}

void CGrDevice::EndSubFrame() {
    (void)ExecuteQueues();
    GrLightResetSlots();
    IGrModelReleaseQueued(m_id);
    m_inSubFrame = 0;
}

uint32_t GrDeviceFlush(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    ptr->OpenForDrawing();
    uint32_t result = ptr->ExecuteQueues();
    ptr->EndSubFrame();
    return result;
}

static void GrFrameSetTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer,
                             uint32_t frameOnly) {
    ASSERT(texture || useDepthBuffer);
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    // Records queued before the switch belong to the old target: a texture is only taken between
    // sub-frames, so none of them can still be waiting for it.
    if (texture && !ASSERT_CHECK_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()"))
        return;
    (void)ptr->ApplyPendingState();
    (void)ptr->ExecuteQueues();
    CIGrTexture* object = texture ? IGrTextureFromHandle(texture) : nullptr;
    // The back end draws into the texture's surface until the next switch: keep it alive.
    if (object)
        object->AddRef();
    if (ptr->m_renderTarget)
        ptr->m_renderTarget->DecRef();
    ptr->m_renderTarget = object;
    DdiCmdSetRenderTarget record = {};
    record.textureId = object ? IGrTextureGetId(object) : DDI_INVALID_ID;
    record.useDepth = useDepthBuffer;
    record.frameOnly = frameOnly;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_SET_RENDER_TARGET, record);
    ptr->OpenForDrawing();
    if (!object)
        ptr->EndSubFrame();
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer) {
    GrFrameSetTarget(device, texture, useDepthBuffer, 0);
}

void GrDeviceSetFrameTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer) {
    ASSERT(texture);
    GrFrameSetTarget(device, texture, useDepthBuffer, 1);
}

// The copy procedure of the frame capture: converts the overlapping rectangle row by row (the
// source rows are pitched, the destination's packed).
static void GrFrameCopy(void* destBits, uint32_t destFormat, uint32_t destWidth,
                        uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                        uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch) {
    const size_t destPitch = size_t(destWidth) * ImgFmtBitCount(destFormat) / 8;
    auto* dest = static_cast<uint8_t*>(destBits);
    // Sized by the destination's own pixel size: a 16-bit image holds half of width x height x 4.
    memset(dest, 0, destPitch * destHeight);
    if (!sourceBits || sourceFormat >= GR_FORMATS ||
        (ImgFmtClassify(sourceFormat) & (IMG_FMT_COMPRESSED | IMG_FMT_PALETTED)))
        return;
    const uint32_t width = std::min(destWidth, sourceWidth);
    const uint32_t height = std::min(destHeight, sourceHeight);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* destRow = dest + y * destPitch;
        const uint8_t* sourceRow =
            static_cast<const uint8_t*>(sourceBits) + size_t(y) * sourcePitch;
        GrImageBlt(&destRow, nullptr, destFormat, &sourceRow, nullptr, sourceFormat, {width, 1}, 1,
                   0);
    }
}

uint32_t GrDeviceCaptureFrame(HGrDevice device, uint32_t format, Coord2u dims, void* bits) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    ASSERT(bits);
    ASSERT(format < GR_FORMATS);
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED), "!(flags & IMG_FMT_COMPRESSED)");
    if (ptr->InSubFrame())
        ptr->EndSubFrame();
    DdiCmdReadFrame record = {};
    record.copy = GrFrameCopy;
    record.format = format;
    record.width = dims.x;
    record.height = dims.y;
    record.bits = bits;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_READ_FRAME, record);
    return ptr->ExecuteQueues();
}

uint32_t GrDeviceCopyFrameToTexture(HGrDevice device, HGrTexture texture) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    ASSERT(texture);
    if (!ASSERT_CHECK_TEXT(!ptr->InSubFrame(), "!ptr->InSubFrame()"))
        return 0;
    (void)ptr->ApplyPendingState();
    // The back end makes the texture's surface when it first sees the id used.
    uint32_t id = IGrTextureGetId(IGrTextureFromHandle(texture));
    GrIdMarkUsed(ptr->m_id, 1, &id, ~0u, 0);
    DdiCmdCopyBackBuffer record = {};
    record.textureId = id;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_COPY_BACKBUFFER, record);
    return ptr->ExecuteQueues();
}

// Smooths the frame time and feeds the device's frame-time graph (milliseconds, smoothed).
static void GrFrameMeasure(CGrDevice* ptr) {
    uint64_t now = TimeGetRealTime();
    uint64_t ms = (now - ptr->m_lastFrameTime) / 10000;
    float seconds = float(ms) / 1000.0f;
    CGrFrameTime& t = s_frameTime;
    float output;
    if (seconds < GR_FRAME_SMOOTH_LIMIT) {
        t.m_smoothed += (seconds - t.m_smoothed) * 0.125f;
        output = t.m_smoothed + t.m_carry * 0.125f;
        t.m_carry += seconds - output;
    } else {
        output = seconds + t.m_carry;
        t.m_carry = 0.0f;
    }
    ptr->m_lastFrameTime = now;
    float values[2] = {float(ms), output * 1000.0f};
    IGrPerfGraphUpdate(ptr->m_frameGraph, values);
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceResolve(device);
    ASSERT(ptr);
    ptr->OpenForDrawing();
    ASSERT_TEXT(ptr->InFrame(), "InFrame()");
    if (ptr->m_frameGraph)
        GrFrameMeasure(ptr);
    DdiCmdEndFrame end = {};
    end.noPresent = ptr->m_resetInFrame;
    ptr->AppendRecord(GR_QUEUE_MAIN, DDI_CMD_END_FRAME, end);
    ptr->m_resetInFrame = 0;
    if (ptr->InSubFrame())
        ptr->EndSubFrame();
    ptr->m_inFrame = 0;
    for (FGrFrameStep step : s_endFrameSteps) {
        if (step)
            step();
    }
}
