// engine/gr/tests/support/GrFakeDdi.h: a recording back end for tests of the renderer and of its
// callers. Installed as interface 1 (which the probe then chooses), it keeps every executed
// buffer byte for byte, answers the direct queries from what the test set, copies the callback
// table of DDI_CMD_CREATE_DEVICE so the test can call back, and fails the opcodes it is told to.
// Test thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/gr/dx9/Ddi.h"

struct GrFakeDdiCall {
    uint32_t device;
    std::vector<uint8_t> bytes;
    const void* buffer;   // where the caller kept the records
};

struct GrFakeDdiDisplayMode {
    uint32_t width, height, colorBits, refreshRate;
};

using FGrFakeDdiHook = std::function<void(uint32_t device, uint32_t opcode, const uint8_t* record)>;

// Installs the fake and resets it: no calls, failures, modes or hook; adapter flags 0; the probe
// forgotten.
void GrFakeDdiInstall();
// Puts back the execute function the fake replaced.
void GrFakeDdiRemove();
// Every execution since the last take, oldest first.
std::vector<GrFakeDdiCall> GrFakeDdiTakeCalls();
// Records of this opcode answer `result` from now on (DDI_OK to succeed again).
void GrFakeDdiFailOpcode(uint32_t opcode, uint32_t result);
// What DDI_CMD_ADAPTER_INFO reports for adapter 0 (other adapters answer DDI_NO_DEVICE).
void GrFakeDdiSetAdapter(uint32_t flags, uint32_t value, const char16_t* description);
// The display modes of adapter 0 (an index past them answers DDI_BAD_MODE_INDEX).
void GrFakeDdiSetDisplayModes(std::vector<GrFakeDdiDisplayMode> modes);
void GrFakeDdiSetWindow(uintptr_t window);
// When DDI_CMD_VALIDATE finds the device without a mode, the fake selects this one through the
// callback table without marking state dirty, as the back end does. GR_MODES (the default): none.
void GrFakeDdiSetStartMode(uint32_t mode);
// Metrics the adapter reports (device and vendor ids, capabilities, refresh...): a successful
// validation that finds the device in another mode than before sets them in that mode, as the
// back end does when it selects a mode.
void GrFakeDdiSetMetric(uint32_t metric, uint32_t value);
// Decides whether DDI_CMD_VALIDATE succeeds (false: DDI_MODE_FAILED); it may read the device's
// mode and metrics through the callback table. Null (the default): every validation succeeds.
using FGrFakeDdiValidate = std::function<bool(uint32_t device)>;
void GrFakeDdiSetValidate(FGrFakeDdiValidate validate);
// Runs after the fake's own handling of each record; it may call back or append records.
void GrFakeDdiSetRecordHook(FGrFakeDdiHook hook);
// The table of the last DDI_CMD_CREATE_DEVICE.
const DdiCallbacks& GrFakeDdiCallbacks();

// A texture as the fake holds it after pulling it through the texture callbacks.
struct GrFakeTexture {
    uint32_t format;   // the device format chosen from the fallbacks
    DdiSize size;
    uint32_t levels;
    uint32_t flags;
    std::vector<std::vector<uint8_t>> bits;   // per level
    std::vector<uint32_t> pitches;
    uint32_t pulls;   // times the fake built it
    uint32_t dirtyUpdates;
};
// The formats the fake's device accepts for textures (by default every one with a device format).
void GrFakeDdiSetTextureFormats(std::vector<uint32_t> formats);
// Builds the device's copy of a texture as a back end does (information, the first accepted
// format, each level blitted, the id marked present) unless it holds one; null when no format
// is accepted.
const GrFakeTexture* GrFakeDdiPullTexture(uint32_t device, uint32_t textureId);
// The device's copy, or null when it has none (never built, or destroyed since).
const GrFakeTexture* GrFakeDdiFindTexture(uint32_t device, uint32_t textureId);

// A geoset as the fake holds it after pulling it through slots 16 and 17.
struct GrFakeGeoset {
    std::vector<uint16_t> indices;
    uint32_t vertexCountInUse;
    std::vector<uint8_t> vertices;
    uint32_t vertexCount;
    uint32_t fvf;
};
// Builds the device's copy of a geoset (marked present) unless it holds one.
const GrFakeGeoset* GrFakeDdiPullGeoset(uint32_t device, uint32_t geosetId);
const GrFakeGeoset* GrFakeDdiFindGeoset(uint32_t device, uint32_t geosetId);

// What the fake pulled for one draw item of a batch, as a back end does when it draws it: the
// geometry (slots 16 and 17, or 10 to 13), the camera (38), the depth planes (39), the
// submodel's transforms (40, counted by 41), the owner (19) and the texture matrices (42, 43).
struct GrFakeDrawnItem {
    uint32_t device;
    uint32_t opcode;   // DDI_CMD_DRAW_STATIC or DDI_CMD_DRAW_DYNAMIC
    DdiCmdDrawItem item;
    std::vector<DdiItemConstant> constants;
    uint32_t ownerId;
    uint32_t indexCount, vertexCount;                         // dynamic geometry as it was filled
    uint32_t fvf;                                             // dynamic geometry's vertex format
    std::vector<uint8_t> vertices;                            // and its vertices, as filled
    std::vector<float> view, projection;                      // 16 each
    std::vector<float> depthPlanes;                           // 4 per transform
    std::vector<float> transforms;                            // 12 per transform, from slot 40
    std::vector<float> transforms4x4;                         // 16 per transform
    std::vector<float> textureMatrices2x2, textureMatrices;   // 4 and 16 per index
};
// Every item drawn since the last take, oldest first.
std::vector<GrFakeDrawnItem> GrFakeDdiTakeDrawn();
// Quiet: executions are walked but neither kept nor pulled from, so the fake allocates nothing
// (for tests that count the core's allocations). Draw items are still counted.
void GrFakeDdiSetQuiet(bool quiet);
// Draw items walked since install.
uint32_t GrFakeDdiItemCount();
// Texture matrices pulled per item: indices 0 to countA - 1 through slot 42, 0 to countB - 1
// through slot 43 (full device form when full is set). Both 0 by default.
void GrFakeDdiSetTexturePulls(uint32_t countA, uint32_t countB, bool full);
// A material definition as a back end builds it: the collage's texture ids (slot 0), whether it is
// a data-block definition (slot 29) and then its shader chunk (slot 26), its passes (slot 23,
// asked pass by pass until the last) and the code of the programs its passes name (27, 28).
struct GrFakeMaterial {
    std::vector<uint32_t> textureIds;
    uint32_t binary;
    std::vector<uint8_t> shaderChunk;   // the whole "DX9S" chunk, tag and size included
    uint32_t definitionFlags;
    std::vector<std::vector<DdiStageDef>> passes;
    std::vector<uint32_t> passResults;   // slot 23's answer per pass (0: the fallback pass)
    // Stages the back end's fixed-function stage shader refuses: projected coordinates that are
    // not generated by the device, or a coordinate source below -3.
    uint32_t stageErrors;
    std::vector<std::vector<uint8_t>> programCode;   // per pass: pixel program, then vertex
};
// Pulls the definition (marked present on the device) with `stageLimit` records offered per pass.
GrFakeMaterial GrFakeDdiPullMaterial(uint32_t device, uint32_t definitionId, uint32_t collageId,
                                     uint32_t stageLimit);

// The bytes of one record with its header filled.
template <typename T>
std::vector<uint8_t> GrFakeRecord(uint32_t opcode, T record) {
    record.size = sizeof(T);
    record.type = opcode;
    std::vector<uint8_t> bytes(sizeof(T));
    memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

inline std::vector<uint8_t> GrFakeJoin(std::initializer_list<std::vector<uint8_t>> records) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& record : records)
        bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

// The opcodes of a recorded buffer, in order.
std::vector<uint32_t> GrFakeOpcodes(const std::vector<uint8_t>& bytes);
