// engine/gr/dx9/Ddi.h: the device command protocol between the renderer core and the Direct3D 9
// back end: opcodes, command records, result codes, the callback table the core hands over, and
// the constants both sides share. The core writes records and calls DdiExecute on the thread the
// back end is bound to; the back end reads the records and calls back only through DdiCallbacks.
//
// Layout rules of the command stream:
//   1. A record is {u32 size, u32 type, arguments}; records follow one another without padding
//      and every size is a multiple of 4, so the stream is only 4-byte aligned.
//   2. Pointer fields are 8 bytes wide and may sit on a 4-byte boundary: records are packed to 4
//      and read out of the stream with memcpy, never through a cast pointer.
//   3. DDI_CMD_DRAW_BATCH is walked past by its batch total, not its size; its sub-records (22 to
//      25) are valid only inside that total.
//   4. No code assumes a record size: take sizeof of the record type.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of every command and of DdiExecute.
enum : uint32_t {
    DDI_OK = 0,
    DDI_MODE_FAILED = 1,           // DDI_CMD_VALIDATE only: the mode change failed
    DDI_DEVICE_LOST = 2,           // skipped; DdiExecute reports 0
    DDI_NEEDS_RESET = 3,           // a driver internal error was seen; DdiExecute reports 0
    DDI_NO_DEVICE = 4,             // no device, index out of range, or creation failed
    DDI_NO_D3D = 5,                // Direct3D is not available
    DDI_BAD_MODE_INDEX = 6,        // DDI_CMD_DISPLAY_MODE: mode index out of range
    DDI_FAILED = 7,                // not supported, size mismatch, or the operation failed
    DDI_OUT_OF_VIDEO_MEMORY = 8,   // no depth surface for a render target
    DDI_UNKNOWN = 9,               // unknown opcode, or the frame read-back failed
};

// Opcodes (`cmd.type`). 19, 25 and 31 are unknown at the top level; 22 to 25 are draw-batch
// sub-records.
enum : uint32_t {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_BACKBUFFER = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_DESTROY_DEVICE = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_DESCRIPTION = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_FOG = 9,
    DDI_CMD_HAZE = 10,
    DDI_CMD_INPUT_METHOD = 11,
    DDI_CMD_CREATE_DEVICE = 12,
    DDI_CMD_RESET = 13,
    DDI_CMD_PERF_DISPLAY = 14,
    DDI_CMD_END_FRAME = 15,
    DDI_CMD_READ_FRAME = 16,
    DDI_CMD_VALIDATE = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_BATCH_COLLAGE = 22,   // batch sub-record: the material whose layers follow
    DDI_CMD_DRAW_DYNAMIC = 23,    // batch sub-record: a dynaset item
    DDI_CMD_DRAW_STATIC = 24,     // batch sub-record: a geoset item
    DDI_CMD_BATCH_DEFINITION =
        25,   // batch sub-record: the shader program of the items that follow
    DDI_CMD_ADAPTER_INFO = 26,
    DDI_CMD_DISPLAY_MODE = 27,
    DDI_CMD_DESTROY_OBJECT = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_VALIDATE_PROGRAM = 32,
    DDI_CMD_TEXTURES_USED = 33,
    DDI_CMD_TEXTURE_DIRTY = 34,
    DDI_CMDS = 35,
};

// Ids name core objects in records and callbacks; all bits set means no object.
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;

// Id types; DDI_CMD_DESTROY_OBJECT carries the back end's four (geoset, graph, program, texture).
enum : uint32_t {
    DDI_ID_COLLAGE = 0,
    DDI_ID_DEVICE = 1,
    DDI_ID_DYNASET = 2,
    DDI_ID_VIEW_STATE = 3,
    DDI_ID_GEOSET = 4,
    DDI_ID_MODEL = 5,
    DDI_ID_PERF_GRAPH = 6,
    DDI_ID_PROGRAM = 7,
    DDI_ID_PROGRAM_DATA_8 = 8,
    DDI_ID_PROGRAM_DATA_9 = 9,
    DDI_ID_TEXTURE = 10,
    DDI_IDS = 11,
};

// Texture types (DdiCbTextureType) and the texture flags both sides read.
enum : uint32_t {
    DDI_TEXTURE_2D = 0,
    DDI_TEXTURE_CUBE = 2,
};
enum : uint32_t {
    DDI_TEXTURE_RENDER_TARGET = 0x10000,
    DDI_TEXTURE_TRANSFER_DEVICE = 0x20000,
};

// Device modes; each mode holds GR_METRICS u32 metrics.
enum : uint32_t {
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN = 1,
    GR_MODE_WINDOWED = 2,
    GR_MODES = 3,
};

// Metric numbers. The back end reads the settings and writes what the window, the display and
// the device decide (17 to 25 are written only by the back end).
enum : uint32_t {
    GR_METRIC_COLOR_BITS = 0,   // full-screen colour bits, 16 or 32
    GR_METRIC_RESERVED_1 = 1,
    GR_METRIC_DIALOG_BOX = 2,   // dialog-box mode over a full-screen device
    GR_METRIC_MAX_FPS = 3,      // 0 or undefined: no limit
    GR_METRIC_GAMMA = 4,        // 16.16 fixed point, 0 = 1.0
    GR_METRIC_ANTIALIAS = 5,    // level 0 to 4
    GR_METRIC_WINDOW_X = 6,     // client area, screen coordinates
    GR_METRIC_WINDOW_Y = 7,
    GR_METRIC_REFRESH_RATE = 8,     // full screen
    GR_METRIC_SHADER_QUALITY = 9,   // default 3
    GR_METRIC_WIDTH = 10,           // client width; the back-buffer width after creation
    GR_METRIC_HEIGHT = 11,
    GR_METRIC_FILTERING = 12,   // 1 = anisotropic
    GR_METRIC_TEXTURE_DETAIL = 13,
    GR_METRIC_TRILINEAR = 14,
    GR_METRIC_VSYNC = 15,
    GR_METRIC_FRAME_STYLE = 16,   // 0 normal, 1 borderless work area, 2 borderless monitor
    GR_METRIC_DEVICE_ID = 17,
    GR_METRIC_VENDOR_ID = 18,
    GR_METRIC_CAPS = 19,      // devCaps, plus 0x200000 when the depth has stencil
    GR_METRIC_LEVEL_A = 20,   // the adapter's two recommended levels
    GR_METRIC_LEVEL_B = 21,
    GR_METRIC_DESKTOP_REFRESH = 22,
    GR_METRIC_TEXTURE_MAX_CX = 23,
    GR_METRIC_TEXTURE_MAX_CY = 24,
    GR_METRIC_VIDEO_MEMORY = 25,   // bytes
    GR_METRICS = 26,
};

// Light types of DDI_CMD_SET_LIGHT.
enum : uint32_t {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
};

// The renderer vertex format word: components packed without padding in bit order.
enum : uint32_t {
    GR_FVF_POSITION = 0x0001,        // 3 x f32
    GR_FVF_GROUP = 0x0002,           // u32
    GR_FVF_NORMAL = 0x0004,          // 3 x f32
    GR_FVF_DIFFUSE = 0x0008,         // u32 ARGB
    GR_FVF_TANGENT = 0x0010,         // 3 x f32
    GR_FVF_BITANGENT = 0x0020,       // 3 x f32
    GR_FVF_TANGENT_FRAME = 0x0040,   // 12 bytes
    GR_FVF_TEXCOORDS = 0xFF00,       // 0x100 << n: texture set n, 2 x f32
};

// Counters of DdiCbPerfAdd that the back end adds to.
enum : uint32_t {
    DDI_COUNTER_DRAW_CALLS = 2,
    DDI_COUNTER_MATERIALS = 6,
    DDI_COUNTER_MATERIAL_PASSES = 7,
    DDI_COUNTER_VERTICES_HARDWARE = 14,
    DDI_COUNTER_VERTICES_SOFTWARE = 15,
    DDI_COUNTER_TEXTURE_BYTES = 16,
    DDI_COUNTER_FRAME_MEMORY = 17,
};

// Image formats are the image subsystem's numbering, 0 to 22; this value means none.
constexpr uint32_t DDI_FORMAT_NONE = 23;

// Window messages the back end posts for the device window into the platform input queue.
enum : uint32_t {
    DDI_MSG_NEEDS_RESET = 0x8000,
    DDI_MSG_WAS_RESET = 0x8001,
};

struct DdiSize {
    uint32_t width, height;
};
struct DdiRect {
    uint32_t x0, y0, x1, y1;
};

// One stage of a fixed-function pass (DdiCbProgramPass); a pass is an array of them ending in
// the final definition, whose colorOp is the frame blend mode.
struct DdiStageDef {
    uint32_t argFlags;
    uint32_t colorOp;
    uint32_t alphaOp;   // 16 = pass the current alpha through
    uint32_t texFlags;
    int32_t layer;      // material texture layer, -1 none
    int32_t texArray;   // texture-coordinate set; -1, -2, -3 generated
    int32_t texTransform;
    int32_t pixelProgram;   // -1 unless the final definition of a program pass
    int32_t vertexProgram;
};
static_assert(sizeof(DdiStageDef) == 36);

// Copy procedure of DDI_CMD_READ_FRAME: converts the source into the caller's image; without
// source bits it clears the destination.
using FDdiCopyFrame = void (*)(void* destBits, uint32_t destFormat, uint32_t destWidth,
                               uint32_t destHeight, const void* sourceBits, uint32_t sourceFormat,
                               uint32_t sourceWidth, uint32_t sourceHeight, uint32_t sourcePitch);

// The core's operations the back end calls; the first argument is the core's device index or a
// DDI id. Entry numbers are the table's slots.
using FDdiCbMaterialLayers = void (*)(uint32_t materialId, uint32_t* layerCount,
                                      const uint32_t** textureIds);
using FDdiCbTrace = void (*)(const char* format, ...);
using FDdiCbDeviceConstants = void (*)(uint32_t device, uint32_t* count,
                                       const float** values);   // 4 floats an entry
using FDdiCbGetMetric = uint32_t (*)(uint32_t device, uint32_t metric, uint32_t* value);
using FDdiCbGetMode = uint32_t (*)(uint32_t device, uint32_t* mode);
using FDdiCbParentWindow = uintptr_t (*)(uint32_t device);   // a window handle, or 0
using FDdiCbWindowTitle = const char* (*)(uint32_t device);
using FDdiCbSetMetric = void (*)(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                                 uint32_t fromWindow);
using FDdiCbSetMode = void (*)(uint32_t device, uint32_t mode, uint32_t markDirty);
using FDdiCbDeviceReset = void (*)(uint32_t device);
using FDdiCbDynasetQuery = uint32_t (*)(uint32_t dynasetId);
using FDdiCbDynasetFill = void (*)(uint32_t vertexCount, void* vertices, uint32_t format,
                                   uint32_t indexCount, uint16_t* indices, uint32_t dynasetId,
                                   uint32_t nodeId, const void* submodelMatrices, uint32_t* outFlag,
                                   uint32_t itemFlags);
using FDdiCbExpandPositions = void (*)(float* keys, const void* vertices, uint32_t format,
                                       uint32_t count, const float* planeRows);
using FDdiCbConvertVertices = void (*)(void* dest, uint32_t destFormat, const void* source,
                                       uint32_t sourceFormat, uint32_t count, const void* matrices);
using FDdiCbGeosetIndices = void (*)(uint32_t geosetId, uint32_t* indexCount,
                                     const uint16_t** indices, uint32_t* vertexCountUsed);
using FDdiCbGeosetVertices = void (*)(uint32_t geosetId, uint32_t* vertexCount,
                                      const void** vertices, uint32_t* format);
using FDdiCbMarkPresent = void (*)(uint32_t device, uint32_t idType, uint32_t id);
using FDdiCbModelIdentity = uint32_t (*)(uint32_t modelId);
using FDdiCbPerfAdd = void (*)(uint32_t counter, uint32_t amount);
using FDdiCbPerfGraph = void (*)(uint32_t graphId, const char16_t** title, uint32_t* seriesCount,
                                 const char16_t* const** seriesNames, const uint32_t** seriesColors,
                                 float* minimum, float* maximum, uint32_t* toggleCount,
                                 const char16_t* const** toggleNames, uint32_t* toggleMask);
using FDdiCbPerfGraphSetToggles = void (*)(uint32_t graphId, uint32_t toggleMask);
using FDdiCbProgramPass = uint32_t (*)(uint32_t programId, uint32_t pass, uint32_t* stageCounts,
                                       DdiStageDef* stages, uint32_t* programFlags,
                                       uint32_t* isLastPass);
using FDdiCbConstantId = uint32_t (*)(const char* name, uint32_t registerCount);
using FDdiCbConstantName = const char* (*)(uint32_t constantId);
// Returns the chunk {u32 tag, u32 size, data} of the program's data, or null.
using FDdiCbProgramBinary = const void* (*)(uint32_t programId, uint32_t tag,
                                            uint32_t* programFlags, uint32_t* transformCount,
                                            const uint32_t** transforms);
using FDdiCbProgramData = void (*)(uint32_t programId, uint32_t* bytes, const void** code,
                                   uint32_t* constantCount, const char* const** constantNames);
using FDdiCbIdQuery = uint32_t (*)(uint32_t id);
using FDdiCbTextureTransferred = void (*)(uint32_t textureId);
using FDdiTextureBlt = void (*)(uint32_t textureId, void* bits, uint32_t format, uint32_t pitch,
                                uint32_t level);
using FDdiCbTextureBltRect = void (*)(uint32_t textureId, void* const* levelBits, uint32_t format,
                                      const uint32_t* levelPitches, DdiSize size, DdiRect rect,
                                      uint32_t levelCount);
using FDdiTextureCubeBlt = void (*)(uint32_t textureId, uint32_t face, void* bits, uint32_t format,
                                    uint32_t pitch, uint32_t level);
using FDdiCbTextureDesc = void (*)(uint32_t textureId, DdiSize* size, uint32_t* levelCount,
                                   uint32_t* flags);
// 1 while the candidate exists; 0 with format DDI_FORMAT_NONE and 0 bits after the last.
using FDdiCbTextureFormat = uint32_t (*)(uint32_t textureId, uint32_t candidate, uint32_t* format,
                                         uint32_t* bitsPerPixel);
using FDdiCbNodeTransforms = void (*)(uint32_t nodeId, float* view /* 16 */,
                                      float* projection /* 16 */, float* camera /* 4 */);
using FDdiCbGroupMatrices = void (*)(uint32_t nodeId, uint32_t modelId, uint32_t submodel,
                                     const float** planeRows /* 4 floats per group */);
using FDdiCbSubmodelMatrices = void (*)(uint32_t modelId, uint32_t submodel, const void** matrices);
using FDdiCbModelTransforms4x4 = void (*)(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                          const float** matrices);
using FDdiCbPerturbation = void (*)(uint32_t modelId, uint32_t count, const int32_t* coordFlags,
                                    float* matrices /* 4 floats each */);
using FDdiCbTexCoordMatrices = void (*)(uint32_t modelId, uint32_t count, const int32_t* coordFlags,
                                        const int32_t* flags3d,
                                        float* matrices /* 16 floats each */);

// The callback table: 44 procedures, copied by DDI_CMD_CREATE_DEVICE into one process-wide copy.
struct DdiCallbacks {
    FDdiCbMaterialLayers DdiCbMaterialLayers;             // 0
    FDdiCbTrace DdiCbTrace;                               // 1
    FDdiCbDeviceConstants DdiCbDeviceConstants;           // 2
    FDdiCbGetMetric DdiCbGetMetric;                       // 3
    FDdiCbGetMode DdiCbGetMode;                           // 4
    FDdiCbParentWindow DdiCbParentWindow;                 // 5
    FDdiCbWindowTitle DdiCbWindowTitle;                   // 6
    FDdiCbSetMetric DdiCbSetMetric;                       // 7
    FDdiCbSetMode DdiCbSetMode;                           // 8
    FDdiCbDeviceReset DdiCbDeviceReset;                   // 9
    FDdiCbDynasetQuery DdiCbDynasetFormat;                // 10
    FDdiCbDynasetQuery DdiCbDynasetIndexCount;            // 11
    FDdiCbDynasetQuery DdiCbDynasetVertexCount;           // 12
    FDdiCbDynasetFill DdiCbDynasetFill;                   // 13
    FDdiCbExpandPositions DdiCbExpandPositions;           // 14
    FDdiCbConvertVertices DdiCbConvertVertices;           // 15
    FDdiCbGeosetIndices DdiCbGeosetIndices;               // 16
    FDdiCbGeosetVertices DdiCbGeosetVertices;             // 17
    FDdiCbMarkPresent DdiCbMarkPresent;                   // 18
    FDdiCbModelIdentity DdiCbModelIdentity;               // 19
    FDdiCbPerfAdd DdiCbPerfAdd;                           // 20
    FDdiCbPerfGraph DdiCbPerfGraph;                       // 21
    FDdiCbPerfGraphSetToggles DdiCbPerfGraphSetToggles;   // 22
    FDdiCbProgramPass DdiCbProgramPass;                   // 23
    FDdiCbConstantId DdiCbConstantId;                     // 24
    FDdiCbConstantName DdiCbConstantName;                 // 25
    FDdiCbProgramBinary DdiCbProgramBinary;               // 26
    FDdiCbProgramData DdiCbProgramData8;                  // 27: programs of id type 8
    FDdiCbProgramData DdiCbProgramData9;                  // 28: programs of id type 9
    FDdiCbIdQuery DdiCbProgramIsBinary;                   // 29
    FDdiCbTextureTransferred DdiCbTextureTransferred;     // 30
    FDdiTextureBlt DdiTextureBlt;                         // 31
    FDdiCbTextureBltRect DdiCbTextureBltRect;             // 32
    FDdiTextureCubeBlt DdiTextureCubeBlt;                 // 33
    FDdiCbTextureDesc DdiCbTextureDesc;                   // 34
    FDdiCbTextureFormat DdiCbTextureFormat;               // 35
    FDdiCbIdQuery DdiCbTextureType;                       // 36
    FDdiCbIdQuery DdiTextureIsValid;                      // 37
    FDdiCbNodeTransforms DdiCbNodeTransforms;             // 38
    FDdiCbGroupMatrices DdiCbGroupMatrices;               // 39
    FDdiCbSubmodelMatrices DdiCbSubmodelMatrices;         // 40
    FDdiCbModelTransforms4x4 DdiCbModelTransforms4x4;     // 41: not called by the back end
    FDdiCbPerturbation DdiCbPerturbation;                 // 42
    FDdiCbTexCoordMatrices DdiCbTexCoordMatrices;         // 43
};
constexpr uint32_t DDI_CALLBACKS = 44;
static_assert(sizeof(DdiCallbacks) == DDI_CALLBACKS * sizeof(void (*)()));
static_assert(offsetof(DdiCallbacks, DdiCbTexCoordMatrices) == 43 * sizeof(void (*)()));

// Command records, packed to 4 so that a pointer may follow a u32 (rule 2).
#pragma pack(push, 4)

struct DdiCmdHeader {
    uint32_t size;   // bytes of the record, header included
    uint32_t type;   // opcode
};
static_assert(sizeof(DdiCmdHeader) == 8);
// DDI_CMD_DESTROY_WINDOW, DDI_CMD_DESTROY_DEVICE and DDI_CMD_RESET are a bare header.

struct DdiCmdClear : DdiCmdHeader {
    uint32_t flags;   // 1 colour, 2 depth, 4 stencil
    uint32_t color;   // ARGB
};
static_assert(sizeof(DdiCmdClear) == 16);

// Followed by count planes of four f32 (a, b, c, d).
struct DdiCmdClipPlanes : DdiCmdHeader {
    uint32_t inFrame;   // apply at once
    uint32_t count;
};
static_assert(sizeof(DdiCmdClipPlanes) == 16);

struct DdiCmdCopyBackBuffer : DdiCmdHeader {
    uint32_t textureId;
};
static_assert(sizeof(DdiCmdCopyBackBuffer) == 12);

struct DdiCmdSetCursor : DdiCmdHeader {
    uint32_t textureId;   // DDI_INVALID_ID: no cursor
    int32_t hotX, hotY;
};
static_assert(sizeof(DdiCmdSetCursor) == 20);

struct DdiCmdDisableCaps : DdiCmdHeader {
    uint32_t disabledDevCaps;
};
static_assert(sizeof(DdiCmdDisableCaps) == 12);

struct DdiCmdGetDescription : DdiCmdHeader {
    uint32_t* flag;
    uint32_t chars;
    char16_t* text;
};
static_assert(sizeof(DdiCmdGetDescription) == 28);

struct DdiCmdGetWindow : DdiCmdHeader {
    uintptr_t* window;
};
static_assert(sizeof(DdiCmdGetWindow) == 16);

struct DdiCmdFog : DdiCmdHeader {
    uint32_t color;   // 0xRRGGBB
    float start, end;
    uint32_t inFrame;
};
static_assert(sizeof(DdiCmdFog) == 24);

struct DdiCmdHaze : DdiCmdHeader {
    float start, end;
    uint32_t inFrame;
};
static_assert(sizeof(DdiCmdHaze) == 20);

struct DdiCmdInputMethod : DdiCmdHeader {
    uint32_t command;   // 0 to 6
    uint32_t arg1, arg2;
};
static_assert(sizeof(DdiCmdInputMethod) == 20);

struct DdiCmdCreateDevice : DdiCmdHeader {
    uint32_t adapter;
    const DdiCallbacks* callbacks;
};
static_assert(sizeof(DdiCmdCreateDevice) == 20);

struct DdiCmdPerfDisplay : DdiCmdHeader {
    uint32_t on;
};
static_assert(sizeof(DdiCmdPerfDisplay) == 12);

struct DdiCmdEndFrame : DdiCmdHeader {
    uint32_t noPresent;   // the core's reset-in-frame flag
};
static_assert(sizeof(DdiCmdEndFrame) == 12);

struct DdiCmdReadFrame : DdiCmdHeader {
    FDdiCopyFrame copy;
    uint32_t format;
    uint32_t width, height;
    void* bits;
};
static_assert(sizeof(DdiCmdReadFrame) == 36);

struct DdiCmdValidate : DdiCmdHeader {
    uint32_t dirtyFlags;
};
static_assert(sizeof(DdiCmdValidate) == 12);

struct DdiCmdSetRenderTarget : DdiCmdHeader {
    uint32_t textureId;   // DDI_INVALID_ID: the back buffer
    uint32_t useDepth;
    uint32_t frameOnly;   // the frame draws the texture anew before reading it
};
static_assert(sizeof(DdiCmdSetRenderTarget) == 20);

struct DdiCmdViewport : DdiCmdHeader {
    float x0, y0, x1, y1;   // fractions of the target, from the bottom left
    uint32_t inFrame;       // apply at once
};
static_assert(sizeof(DdiCmdViewport) == 28);

// Sub-records follow up to batchBytes from the start of this header.
struct DdiCmdDrawBatch : DdiCmdHeader {
    uint32_t ambient;   // ARGB
    uint32_t batchBytes;
};
static_assert(sizeof(DdiCmdDrawBatch) == 16);

struct DdiCmdBatchCollage : DdiCmdHeader {
    uint32_t materialId;
    float lodBias;
};
static_assert(sizeof(DdiCmdBatchCollage) == 16);

struct DdiItemConstant {
    uint32_t id;
    float value[4];
};
static_assert(sizeof(DdiItemConstant) == 20);

// DDI_CMD_DRAW_DYNAMIC (dynaset id) and DDI_CMD_DRAW_STATIC (geoset id).
struct DdiCmdDrawItem : DdiCmdHeader {
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId;
    uint32_t nodeId;
    uint32_t itemFlags;
    uint32_t color;   // ARGB
    uint32_t groupKey;
    uint32_t lightMask;
    const DdiItemConstant* constants;   // sorted by id
    uint32_t constantCount;
};
static_assert(sizeof(DdiCmdDrawItem) == 52);

struct DdiCmdBatchDefinition : DdiCmdHeader {
    uint32_t programId;
    uint32_t shaderFlags;
};
static_assert(sizeof(DdiCmdBatchDefinition) == 16);

struct DdiCmdAdapterInfo : DdiCmdHeader {
    uint32_t adapter;
    uint32_t chars;
    char16_t* text;
    uint32_t* flags;
    uint32_t* value;
};
static_assert(sizeof(DdiCmdAdapterInfo) == 40);

struct DdiCmdDisplayMode : DdiCmdHeader {
    uint32_t adapter;
    uint32_t modeIndex;
    uint32_t* width;
    uint32_t* height;
    uint32_t* colorBits;
    uint32_t* refreshRate;
};
static_assert(sizeof(DdiCmdDisplayMode) == 48);

struct DdiCmdDestroyObject : DdiCmdHeader {
    uint32_t idType;
    uint32_t id;
};
static_assert(sizeof(DdiCmdDestroyObject) == 16);

struct DdiCmdSetLight : DdiCmdHeader {
    uint32_t index;   // 0 to 31
    uint32_t lightType;
    float value[11];
};
static_assert(sizeof(DdiCmdSetLight) == 60);

struct DdiCmdPerfGraph : DdiCmdHeader {
    uint32_t graphId;
    const float* values;   // one per series
};
static_assert(sizeof(DdiCmdPerfGraph) == 20);

struct DdiCmdValidateProgram : DdiCmdHeader {
    uint32_t programId;
};
static_assert(sizeof(DdiCmdValidateProgram) == 12);

// Followed by wordCount u32 words of a bit set: bit b of word w is texture id 32 w + b.
struct DdiCmdTexturesUsed : DdiCmdHeader {
    uint32_t wordCount;
};
static_assert(sizeof(DdiCmdTexturesUsed) == 12);

struct DdiCmdTextureDirty : DdiCmdHeader {
    uint32_t textureId;
    uint32_t x0, y0, x1, y1;   // level-0 texels
};
static_assert(sizeof(DdiCmdTextureDirty) == 28);

#pragma pack(pop)

// The core's group matrices of a submodel for drawing: three float4 rows (a 3x4 matrix) per
// group, in storage the core reuses on the next call. Not a table slot: the core hands it over
// once, before it creates a device.
using FDdiGroupMatrices = void (*)(uint32_t modelId, uint32_t submodel, uint32_t* groupCount,
                                   const float** rows);
void DdiSetGroupMatrices(FDdiGroupMatrices groupMatrices);

// Runs every record of the buffer on the device context at that index, on the bound thread;
// returns the last command's result (lost and needs-reset reported as DDI_OK).
uint32_t DdiExecute(uint32_t device, uint32_t bytes, const void* commands);
// The null interface: does nothing and answers DDI_FAILED.
uint32_t DdiNullExecute(uint32_t device, uint32_t bytes, const void* commands);
