// engine/gr/GrDevice.h: the renderer device. Device state, clears and frames become command
// records in three queues that the back end executes synchronously on the caller's thread.
// Only the thread that created the device calls it. A null device means the current device.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"
#include "engine/gr/dx9/Ddi.h"
#include "engine/gr/GrTexture.h"
#include "engine/gr/img/Img.h"

using HGrDevice = HHandle;   // released with HandleRelease

// Interfaces a device runs on.
enum : uint32_t {
    GR_INTERFACE_DEFAULT = 0,   // the probed one
    GR_INTERFACE_DX9 = 1,       // DdiExecute
    GR_INTERFACE_NULL = 2,      // DdiNullExecute: every command fails
    GR_INTERFACE_NONE = 3,      // what GrDeviceGetInterface answers without a device
};

// Queues, executed in this order.
enum : uint32_t {
    GR_QUEUE_DESTROY = 0,   // object destruction
    GR_QUEUE_PREPARE = 1,   // object preparation and debug
    GR_QUEUE_MAIN = 2,
    GR_QUEUES = 3,
};

enum : uint32_t {
    GR_CLEAR_COLOR = 1,
    GR_CLEAR_DEPTH = 2,
    GR_CLEAR_STENCIL = 4,
};

// Pending-state bits of the device that are not a metric's.
enum : uint32_t {
    GR_DIRTY_CLIP_PLANES = 0x2,
    GR_DIRTY_FOG = 0x40,
    GR_DIRTY_TITLE = 0x10000,
    GR_DIRTY_VIEWPORT = 0x40000,
    GR_DIRTY_ALL = 0xFFF7FFFF,   // a new device and every mode change
};

// Capability bits of GR_METRIC_CAPS that callers test.
enum : uint32_t {
    GR_CAPS_RENDER_TARGETS = 0x80000,   // textures can be drawn into (GrDeviceSetRenderTarget)
};

// ---- Creation and identity ----
// Probes once per process: the first interface whose adapter 0 answers without the reference
// rasteriser flag, else GR_INTERFACE_DX9.
uint32_t GrDeviceProbeInterface();
// Null when the back end refuses the device (always on GR_INTERFACE_NULL). A template device
// lends its metrics, mode and title. The first device becomes current. Interactive context only.
HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice);
void GrDeviceSetCurrent(HGrDevice device);
bool GrDeviceIsCreated();
// DDI_INVALID_ID when there is no current device.
uint32_t GrDeviceGetCurrentId();
// GR_MODES when there is no device.
uint32_t GrDeviceGetInterface(HGrDevice device);

// ---- Queues ----
// A new record of `bytes` bytes in a queue of the current device, its size field filled; the
// caller writes the opcode and arguments. A record for the queue being executed goes to the next.
void* GrDeviceAppend(uint32_t queue, uint32_t bytes);
void* GrDeviceAppendById(uint32_t deviceId, uint32_t queue, uint32_t bytes);
// Executes queues 0, 1, 2; 1 when the last queue that held records succeeded (or none did).
uint32_t GrDeviceExecuteQueues(HGrDevice device);
// Opens the frame for drawing, executes, and ends the sub-frame.
uint32_t GrDeviceFlush(HGrDevice device);

// ---- State ----
// Reads outside a frame apply the pending state first. GR_MODES while the device has no mode
// (or there is no device).
uint32_t GrDeviceGetMode(HGrDevice device);
// mode < GR_MODES; a change marks all state dirty.
void GrDeviceSetMode(HGrDevice device, uint32_t mode);
// Of the current mode; 0 when not set or metric >= GR_METRICS.
uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric);
// Not the back end's texture size limits.
void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value);
// Sends the pending state; 1 when none was pending or it was applied. Not in a sub-frame.
uint32_t GrDeviceValidate(HGrDevice device);
void GrDeviceSetTitle(HGrDevice device, const char16_t* title);
void GrDeviceSetShaderConstant(HGrDevice device, uint32_t constantId, const float value[4]);

// Fog is on when end != 0 and end >= start; haze when end > start. The stack always keeps its
// bottom entry.
void GrDeviceSetFog(HGrDevice device, uint32_t color, float start, float end);
void GrDeviceSetHazeRange(HGrDevice device, float start, float end);
void GrDevicePushFogState(HGrDevice device);
void GrDevicePopFogState(HGrDevice device);
// Fractions 0..1 of the render target.
void GrDeviceSetViewport(HGrDevice device, const RectF& viewport);
// count 0 removes the planes.
void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const Plane* planes);

// ---- Debug modes (GrDebug.cpp) ----
// 0 normal; 1 the back end's own display; 2 to 5 draw with solid debug materials (2 and 3 also
// clear the colour of every clear).
constexpr uint32_t GR_DEBUGS = 6;
void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode);
// 0 when there is no device.
uint32_t GrDeviceGetDebugMode(HGrDevice device);

// ---- Drawing and frames ----
// Draws into a render-target texture from now on, or into the screen again when texture is null;
// a texture may go without the depth buffer, the screen never does. Switching to a texture
// executes what was queued for the previous target and opens a sub-frame, so it is refused
// inside one; going back to the screen ends the sub-frame. The device holds the texture while it
// draws into it.
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer);
// The same for a texture that every frame draws anew before anything reads it (a post-processing
// pass, a reflection, a shadow): a frame that is not shown may leave it undrawn. A texture that
// keeps what one frame drew for later ones (a portrait) goes through GrDeviceSetRenderTarget.
void GrDeviceSetFrameTarget(HGrDevice device, HGrTexture texture, uint32_t useDepthBuffer);
// flags GR_CLEAR_*; colour ARGB. Opens the frame.
void GrDeviceClear(HGrDevice device, uint32_t flags, uint32_t color);
// Ends the frame: queues the end record, executes, and runs every unit's per-frame step.
void GrDeviceEndFrame(HGrDevice device);
// Reads the current render target back into bits (dims.x x dims.y pixels of an uncompressed
// format, rows packed), converting it; the part the target does not cover, or all of it when
// the read-back fails, is zero. Ends an open sub-frame first. 1 when the back end succeeded.
uint32_t GrDeviceCaptureFrame(HGrDevice device, uint32_t format, Coord2u dims, void* bits);
// Copies the screen's back buffer into a render-target texture of the same size; 1 when the
// back end succeeded. Not inside a sub-frame: the screen must be the current target.
uint32_t GrDeviceCopyFrameToTexture(HGrDevice device, HGrTexture texture);

// ---- Immediate operations (they execute the queues; not in a sub-frame) ----
uintptr_t GrDeviceGetWindow(HGrDevice device);
void GrDeviceDisableCaps(HGrDevice device, uint32_t bits);
// Shows a 32 x 32 texture as the hardware cursor with its hotspot in image pixels from the top
// left; no texture removes the cursor. The device holds the texture while it shows it.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, int32_t hotX, int32_t hotY);
// An input-method operation on the device window; the back end's result.
uint32_t GrDeviceWindowCommand(HGrDevice device, uint32_t operation, uint32_t argument1,
                               uint32_t argument2);
// Resets the device now; the reset counts whatever the back end answers.
uint32_t GrDeviceReset(HGrDevice device);
// Callers keep the count and rebuild their render targets when it changed.
uint32_t GrDeviceGetResetCount(HGrDevice device);
// Non-zero when the device can draw the material's passes (the back end builds them now).
uint32_t GrDeviceValidateMaterial(HGrDevice device, HHandle material);
// The textures' device objects exist when it returns, before the next frame draws with them.
// Null entries are skipped.
void GrDevicePrepareTextures(HGrDevice device, uint32_t count, const HGrTexture* textures);
// Direct queries of the back end (no device needed); outputs are zeroed first.
bool GrDeviceGetAdapterInfo(uint32_t interfaceId, uint32_t adapter, uint32_t textCapacity,
                            char16_t* text, uint32_t* flags, uint32_t* value);
bool GrDeviceGetDisplayMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex,
                            uint32_t* width, uint32_t* height, uint32_t* colorBits,
                            uint32_t* refreshRate);
