// engine/gr/GrInt.h: what the renderer's units share behind the public headers. Renderer-internal:
// only engine/gr and its tests include it. Rendering thread.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/gr/GrDevice.h"
#include "engine/gr/dx9/Ddi.h"

class CGrDevice;

// An interface's entry point, DdiExecute's signature.
using FGrExecute = uint32_t (*)(uint32_t device, uint32_t bytes, const void* commands);

// The device behind a handle, or the current device for null (null when there is none).
CGrDevice* IGrDeviceResolve(HGrDevice device);
// Live devices.
uint32_t IGrDeviceGetCount();

// Writes a fixed-size record into a queue of the device with that DDI id: T is one of the DdiCmd
// records, whose header is filled here. Records go in with memcpy: the stream is 4-byte aligned
// and the records hold 8-byte pointers.
template <typename T>
void IGrDeviceAppendRecord(uint32_t deviceId, uint32_t queue, uint32_t opcode, T record) {
    record.size = sizeof(T);
    record.type = opcode;
    memcpy(GrDeviceAppendById(deviceId, queue, sizeof(T)), &record, sizeof(T));
}

// ---- Callbacks of the table the back end receives (DdiCallbacks) ----
void GrCallbackPerfAdd(uint32_t counter, uint32_t amount);
void GrCallbackPerfGraph(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                         const char16_t* const** seriesNames, const uint32_t** seriesColors,
                         float* minimum, float* maximum, uint32_t* toggleCount,
                         const char16_t* const** toggleNames, uint32_t* toggleMask);
void GrCallbackPerfGraphSetToggles(uint32_t graphId, uint32_t toggleMask);
void GrCallbackViewMatrices(uint32_t viewStateId, float* view, float* projection, float* eye);

// ---- Debug objects of the debug modes (GrDebug.cpp); `debug` is CGrDevice::m_debug ----
// A forcing debug object turns every clear into a colour clear of GR_DEBUG_CLEAR_COLOR.
constexpr uint32_t GR_DEBUG_CLEAR_COLOR = 0x00000080;
void IGrDebugAdjustClear(CRefObject* debug, uint32_t* flags, uint32_t* color);
// While a debug object is attached every item that may be lit is lit.
bool IGrDebugLightsAll(const CRefObject* debug);
// The debug material that stands in for an item's: its definition id and flags, collage id and
// material flags replace the item's.
void IGrDebugChooseMaterial(CRefObject* debug, uint32_t* definitionId, uint32_t* definitionFlags,
                            uint32_t* collageId, uint32_t* materialFlags);

// ---- Units the device and frames call ----
class CGrPerfGraph;
// The device's frame-time graph, held without a handle.
CGrPerfGraph* IGrPerfGraphCreateFrameTime();
void IGrPerfGraphRelease(CGrPerfGraph* graph);
// Copies the graph's series values and queues them to the current device.
void IGrPerfGraphUpdate(CGrPerfGraph* graph, const float* values);
// Adds to any counter (GrPerfAddCounter takes only the back end's).
void IGrPerfAdd(uint32_t counter, uint32_t amount);
// The frame-time smoothing starts over (tests).
void IGrFrameResetSmoothing();
// Releases the cached view states; the last device is going.
void GrViewStateShutdown();

// The per-frame steps of the renderer's units, run by GrDeviceEndFrame in this order. A step whose
// unit does not exist yet is null and skipped.
enum : uint32_t {
    GR_END_FRAME_FONTS,            // the font sheets in use go to their counter
    GR_END_FRAME_LIGHTS,           // the frame's peak light count goes to its counter
    GR_END_FRAME_PERF,             // GrPerfFrameEnd
    GR_END_FRAME_TEXTURE_BUDGET,   // the texture modification budget is renewed
    GR_END_FRAME_MATERIAL_LOADS,   // pending material loads
    GR_END_FRAME_TEXTURES,         // file textures decode a little
    GR_END_FRAME_TEXTURE_CUBES,
    GR_END_FRAME_FONT_RAMPS,   // cached colour ramps age by one frame
    GR_END_FRAME_STEPS,
};
using FGrFrameStep = void (*)();
// The fonts' steps: the font clock is stamped; the colour ramps age.
void IGrFontEndFrame();
void IGrFontRampsEndFrame();
