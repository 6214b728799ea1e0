// Frames and sub-frames of the device.
//
// Transitions:
//   outside a frame -> in frame and sub-frame: the first drawing operation (OpenForDrawing,
//     from GrDeviceClear, GrDeviceFlush, GrDeviceEndFrame);
//   sub-frame -> no sub-frame: EndSubFrame (GrDeviceFlush, GrDeviceEndFrame);
//   in frame -> outside a frame: GrDeviceEndFrame, after its end record has been executed.
// Models drawn in a sub-frame stay locked until it ends, because queued records refer to them.
#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"
#include "engine/gr/GrDevInt.h"
#include "engine/gr/GrDevice.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrLight.h"
#include "engine/gr/GrModelInt.h"
#include "engine/gr/GrMatInt.h"
#include "engine/gr/GrTest.h"
#include "engine/gr/GrTexInt.h"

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
    ASSERT_TEXT(ptr, "ptr");
    ptr->OpenForDrawing();
    uint32_t result = ptr->ExecuteQueues();
    ptr->EndSubFrame();
    return result;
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
    ASSERT_TEXT(ptr, "ptr");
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
