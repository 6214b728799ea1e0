// engine/gr/dx9/Dx9Int.h: what the units of the Direct3D 9 back end share: the device context,
// the adapter record, the buffer allocator and texture records, and the operations one unit
// offers the others. Everything runs on the thread bound by DdiExecute; nothing is locked.
// Nothing outside engine/gr/dx9 includes it.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/gr/dx9/Ddi.h"
#include "platform/d3d9/Soft9.h"

// Compatibility flags (`compatFlags`), as the adapter table sets them and the units read them.
constexpr uint32_t COMPAT_NO_CLIP_PLANES = 0x1;
constexpr uint32_t COMPAT_NO_SETCURSOR_DEFAULT = 0x2;
constexpr uint32_t COMPAT_RT16_NEEDS_BB16 = 0x4;
constexpr uint32_t COMPAT_NO_HAZE = 0x8;
constexpr uint32_t COMPAT_NO_ANISOTROPY = 0x10;
// Set by the table for some adapters but read by no unit: kept so the word (which the crash
// report prints) stays as the table gives it.
constexpr uint32_t COMPAT_UNREAD_20 = 0x20;
constexpr uint32_t COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
constexpr uint32_t COMPAT_UNREAD_80 = 0x80;
constexpr uint32_t COMPAT_NO_LOCK_FLAGS = 0x100;
constexpr uint32_t COMPAT_NO_MULTISAMPLE = 0x200;
constexpr uint32_t COMPAT_NO_BUMP_MAP = 0x400;
constexpr uint32_t COMPAT_NO_PIXEL_SHADERS = 0x800;
constexpr uint32_t COMPAT_NO_RENDER_TARGETS = 0x1000;
constexpr uint32_t COMPAT_NO_RESET = 0x2000;
constexpr uint32_t COMPAT_WINDOWED_D16 = 0x4000;
constexpr uint32_t COMPAT_NO_32BIT_TEXTURES = 0x8000;
constexpr uint32_t COMPAT_NO_VERTEX_SHADERS = 0x10000;
constexpr uint32_t COMPAT_SOFTWARE_SKINNING = 0x20000;
constexpr uint32_t COMPAT_FORCE_FULLSCREEN = 0x40000;
constexpr uint32_t COMPAT_CLEAR_BACKBUFFER = 0x80000;
constexpr uint32_t COMPAT_NO_DXT1_FLAGGED = 0x200000;
constexpr uint32_t COMPAT_NO_VENDOR_FLAG = 0x400000;
constexpr uint32_t COMPAT_RT_DEPTH_ALWAYS = 0x800000;
constexpr uint32_t COMPAT_UNREAD_1000000 = 0x1000000;
constexpr uint32_t COMPAT_EMULATE_VERTEX_SHADERS = 0x4000000;
constexpr uint32_t COMPAT_VIDMEM_16MB = 0x8000000;
constexpr uint32_t COMPAT_VIDMEM_64MB = 0x10000000;

// Capability bits (`devCaps`).
constexpr uint32_t DEVCAPS_CUBE_MIPMAP = 0x1;
constexpr uint32_t DEVCAPS_ANISO_4 = 0x2;
constexpr uint32_t DEVCAPS_ANISO_8 = 0x4;
constexpr uint32_t DEVCAPS_ANISO_16 = 0x8;
constexpr uint32_t DEVCAPS_TRILINEAR = 0x10;
constexpr uint32_t DEVCAPS_GAMMA = 0x20;
constexpr uint32_t DEVCAPS_HAL = 0x40;
constexpr uint32_t DEVCAPS_HW_RASTER = 0x80;
constexpr uint32_t DEVCAPS_HW_TNL = 0x100;
constexpr uint32_t DEVCAPS_MSAA_2 = 0x400;
constexpr uint32_t DEVCAPS_MSAA_3 = 0x800;
constexpr uint32_t DEVCAPS_MSAA_4 = 0x1000;
constexpr uint32_t DEVCAPS_MSAA_8 = 0x2000;
constexpr uint32_t DEVCAPS_NONPOW2 = 0x4000;
constexpr uint32_t DEVCAPS_PS_11 = 0x8000;
constexpr uint32_t DEVCAPS_PS_14 = 0x10000;
constexpr uint32_t DEVCAPS_PS_20 = 0x20000;
constexpr uint32_t DEVCAPS_REFERENCE = 0x40000;
constexpr uint32_t DEVCAPS_RT_FORMAT = 0x80000;
constexpr uint32_t DEVCAPS_RT_ALPHA = 0x100000;
constexpr uint32_t DEVCAPS_STENCIL = 0x200000;   // reported in metric 19 only
constexpr uint32_t DEVCAPS_VS_PAIR = 0x400000;
constexpr uint32_t DEVCAPS_VS_11 = 0x800000;
constexpr uint32_t DEVCAPS_UBYTE4 = 0x1000000;
constexpr uint32_t DEVCAPS_ENUMERATED = 0x2000000;

// Back-end vertex format bits of our own beside the system's D3DFVF bits.
constexpr uint32_t D3DFVF_TANGENT = 0x10000;
constexpr uint32_t D3DFVF_BITANGENT = 0x20000;
constexpr uint32_t D3DFVF_TANGENT_FRAME = 0x40000;

constexpr uint32_t DX_LIGHTS = 32;
constexpr uint32_t SHADER_MAX_STAGES = 7;
constexpr uint32_t SHADER_MAX_PASSES = 8;
constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t NODEF = 0xffffffff;
constexpr uint32_t SHADER_BUILTIN_CONSTANTS = 54;   // "grProjection" ... "grBones"
constexpr uint32_t SHADER_VS_CONSTANT_CACHE = 53;
constexpr uint32_t SHADER_PS_CONSTANT_CACHE = 8;
constexpr uint32_t GR_TEXOPS = 24;
constexpr uint32_t DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000;

// Pass flags of ApplyPass.
constexpr uint32_t PASS_NO_COLOR_WRITES = 0x4;
constexpr uint32_t PASS_ALPHA_WRITES_ONLY = 0x8;
constexpr uint32_t PASS_LATER = 0x10;
constexpr uint32_t PASS_TRANSFORMED_PROJECTED = 0x400;
constexpr uint32_t PASS_TRANSFORMED = 0x800;
constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
constexpr uint32_t BUFFER_GUARD_FREED = 0xDEADBEEF;

namespace IDx9 {

struct DxAdapter {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t devCaps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t userClipPlanes;
    uint32_t vsConstants;
    uint32_t vsValue;
    uint32_t nonMaskable;
    const uint32_t* qualityTable;   // 5 entries by anti-alias level, or null
    uint32_t levelA, levelB;
    uint32_t psVersion;
    uint32_t textureStages;
    char16_t vendorName[32];
    uint32_t vsVersion;
    uint32_t videoMemory;
    uint32_t maxTextureWidth, maxTextureHeight;
};

struct DxBuffer;
struct DxBufferAllocator;

struct DxBufferAlloc {
    DxBuffer* buffer;
    uint32_t fvf;
    uint32_t guardValue;
    uint32_t offset;
    uint32_t size;
    uint32_t stride;
    uint32_t used;
    bool onFrameList;
};

struct DxGeosetIb {
    DxBufferAlloc* index;
    uint32_t count;
};
struct DxGeosetVb {
    DxBufferAlloc* vertex;
    uint32_t fvf;
    uint32_t skinned;
};

class CDxTexture;
class CDxShader;
class CDxShaderCache;
struct DxSelected;
struct DxPerfDisplay;

struct DxLight {
    uint32_t type;
    float value[11];
};

struct DxContext {
    int32_t clipPlanes;
    uint32_t coreDevice;
    uint32_t holdsD3d;   // the context took a reference on the library
    uint32_t depthDisabled;
    DxAdapter adapter;
    IDirect3DDevice9* device;
    uint32_t devLost;
    uint32_t drawInBatch;
    uint32_t needsReset;
    uint32_t frame;
    uint32_t videoMemoryBudget;
    uint32_t textureBytesTouched;
    float fogColor[4];
    uint32_t fogColorWord;
    uint32_t fogOn;
    float hazeRange[4];
    uint32_t hazeOn;
    float fogRange[4];
    uint32_t inScene;
    DxLight lights[DX_LIGHTS];
    uint32_t boneLimit;
    uint32_t msQuality, msType;
    uint32_t shaderQuality;
    uint32_t softwareVertexProcessing;
    uint32_t depthHasStencil;
    uint32_t trilinear;
    uint32_t textureDetail;
    DxBufferAllocator* bufferAllocator;
    std::vector<DxGeosetIb> geosetIb;
    std::vector<DxGeosetVb> geosetVb;
    IDirect3DSurface9* backBuffer;
    uint32_t bbFormat, bbWidth, bbHeight;
    std::vector<std::array<float, 4>> clipPlaneArray;
    uint32_t frustumId;
    uint32_t cursorTexture;
    int32_t cursorHotX, cursorHotY;
    bool cursorBuilt;
    std::vector<uint8_t> cursorMask, cursorColor;   // the built cursor's planes
    IDirect3DSurface9* bbDepth;
    IDirect3DSurface9* rtDepth;
    uint32_t rtDepthWidth, rtDepthHeight;
    uint32_t depthFormat;
    D3DDISPLAYMODE adapterMode;
    Win32Rect workArea;
    D3DDISPLAYMODE deviceMode;
    uint64_t lastPresent;
    uint32_t minFrameMs;
    uint32_t devMode;
    Win32Rect clientRect;
    Win32Rect frameInsets;
    IDirect3DSurface9* readBack;
    uint32_t readBackWidth, readBackHeight, readBackFormat;
    uint32_t devRenderTarget;
    float viewport[4];
    uint32_t monitor;
    Win32Hwnd devWindow;
    uint32_t pendingFlags;
    uint32_t ambient;
    uint32_t stickySaved;
    uint32_t stickyFlags;
    // Vertex declarations by back-end format word.
    std::unordered_map<uint32_t, IDirect3DVertexDeclaration9*>* declarations;
    // Textures (Part of the texture unit): objects by id, least recently used first in texList.
    std::vector<CDxTexture*> texArray;
    std::vector<CDxTexture*> texList;
    uint32_t texBias;
    uint32_t texAboveBias;
    uint32_t texLastReduction;
    uint32_t texBound[SHADER_MAX_STAGES];
    uint32_t texBoundCount;
    uint32_t texSupported;
    uint32_t texSupportedRenderTargets;
    // Device-state cache (Dx9Shader.cpp): a set mask bit marks a state the device holds at a
    // value other than its default, set through the state lists.
    uint32_t rsMask[2];
    uint32_t rsValues[SHADER_RS_COUNT];
    uint32_t samplerMask[SHADER_MAX_STAGES];
    uint32_t samplerValues[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t stageMask[SHADER_MAX_STAGES];
    uint32_t stageValues[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    IDirect3DPixelShader9* curPixelShader;   // not owned
    IDirect3DVertexShader9* curVertexShader;
    uint32_t curFvf;
    float vsConstants[SHADER_VS_CONSTANT_CACHE][4];
    float psConstants[SHADER_PS_CONSTANT_CACHE][4];
    // Shader objects by program id, and all of them in creation order.
    std::vector<CDxShader*> shaderArray;
    std::vector<CDxShader*> shaderList;
    CDxShaderCache* shaderCache;
    // The draw state of batches (Dx9Batch.cpp) and the performance display (Dx9PerfHud.cpp),
    // owned; the display exists from the first opcode 14.
    DxSelected* selected;
    DxPerfDisplay* perfDisplay;
};

// The part of the draw state the constant uploads read and keep: the node whose matrices were
// last computed, the item's lights and the register map of the current vertex shader.
struct DxDrawState {
    uint32_t nodeId = DDI_INVALID_ID;
    float view[16], projection[16], viewProj[16];
    float camera[4] = {0, 0, 0, 1};
    uint32_t constantMap[SHADER_BUILTIN_CONSTANTS];   // first register | count << 16, or -1
    uint32_t dirLights[8], dirLightCount;
    uint32_t ptLights[8], ptLightCount;
    float ambient[4];
};

// What ApplyPass reports of a pass.
struct DxPassDesc {
    const uint32_t* psConstants;   // pixel-shader constant bindings {id, register}, or null
    uint32_t psConstantCount;      // pairs
    uint32_t samplerCount;
    const int32_t* layers;   // material layer of each sampler, -1 none
    uint32_t stageCount;
    const uint32_t* texCoordWords;
    const uint32_t* texTransforms;
    uint32_t passFlags;
};

// What GetVertexShaderKey reports: the cache's vertex shader id (-1 generated), the state word,
// and the texture-coordinate generator words.
struct DxVertexShaderKey {
    int32_t vertexShaderId;
    uint32_t stateWord;
    uint32_t generatorCount;
    const uint32_t* generators;
};

// A shader object: one per program id and device context. It registers itself in the
// context's array and list when made and leaves them when deleted.
class CDxShader {
public:
    CDxShader(DxContext* context, uint32_t shaderId);
    virtual ~CDxShader();
    virtual uint32_t ApplyPass(uint32_t pass, DxPassDesc* out) = 0;
    virtual uint32_t PassCount() = 0;
    virtual void GetVertexShaderKey(uint32_t pass, DxVertexShaderKey* out) = 0;
    virtual uint32_t IsValid() = 0;

    DxContext* m_context;
    uint32_t m_shaderId;
};

}   // namespace IDx9

using IDx9::CDxShader;
using IDx9::CDxShaderCache;
using IDx9::DxContext;
using IDx9::DxPassDesc;
using IDx9::DxVertexShaderKey;

// Dispatch (Dx9Ddi.cpp).
const DdiCallbacks& DxCallbacks();
// What DdiSetGroupMatrices was given; null before.
FDdiGroupMatrices DxGroupMatrices();
uint32_t DxContextCount();
DxContext* DxContextAt(uint32_t index);   // null for an empty or unknown slot
// For a command that needs the Direct3D device: 0 when there is one; 2 when its creation failed
// (the context is lost); otherwise the assertion "context->device" and 4.
uint32_t DxNeedDevice(DxContext* context);

// Loading and results (Dx9Bind.cpp).
uint32_t Dx9Load();
uint32_t Dx9Acquire();
void Dx9Release();
IDirect3D9* Dx9Get();
bool Dx9IsLoaded();
// Unloads a library that no context holds (adapter queries load it without a reference); tests
// call it so the next load reads a new device configuration.
void Dx9Unload();
void Dx9CheckResult(HRESULT result, const char* file, int line);
#define DX9_CHECK(expr) Dx9CheckResult((expr), __FILE__, __LINE__)
// The x87 precision of the back end's calls (a no-op on x86-64, kept for the structure).
void FpuSetPrecision();

// Vertex formats and compatibility (Dx9Fvf.cpp, Dx9Compat.cpp).
uint32_t DxFvfFromGr(uint32_t grFvf);
void DxSetVertexFormat(DxContext* context, uint32_t fvf);
void DxVertexDeclarationsFree(DxContext* context);
uint32_t DxGrFvfStride(uint32_t grFvf);
void DxAdapterClassify(IDx9::DxAdapter* adapter, uint16_t osVersionWord);
uint32_t DxOsClass(uint16_t osVersionWord);

// Adapters (Dx9Enum.cpp).
void DxAdaptersEnumerate(IDirect3D9* d3d);
void DxAdaptersFree();
bool DxAdapterCopy(uint32_t index, IDx9::DxAdapter* dest);
uint32_t DxVideoMemoryFromDiagnostics();
uint32_t DxVideoMemoryParse(const char16_t* text);
void DxVideoMemoryForget();   // tests: measure again
uint32_t DxCmdDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd);
uint32_t DxCmdAdapterInfo(const DdiCmdAdapterInfo& cmd);
uint32_t DxCmdDisplayMode(const DdiCmdDisplayMode& cmd);
void DxReportCaps(DxContext* context);

// Device (Dx9Dev.cpp).
uint32_t DxContextCreate(DxContext* context, uint32_t adapter);
void DxContextDestroy(DxContext* context);
bool DxDeviceCreate(DxContext* context);
uint32_t DxBeginScene(DxContext* context);
void DxEndScene(DxContext* context);
void DxDeviceRelease(DxContext* context, bool releaseDevice);
void DxSetNeedsReset(DxContext* context);
uint32_t DxCmdReset(DxContext* context);
uint32_t DxCmdEndFrame(DxContext* context, const DdiCmdEndFrame& cmd);
uint32_t DxSurfaceBytes(uint32_t format, uint32_t width, uint32_t height);

// Window (Dx9Window.cpp).
bool DxWindowCreate(DxContext* context);
bool DxModeChange(DxContext* context, uint32_t flags);
void DxWindowPlace(DxContext* context, uint32_t flags);
void DxWindowMove(DxContext* context);
void DxDisplayModeRead(DxContext* context);
void DxGammaApply(DxContext* context);
uint32_t DxCmdValidate(DxContext* context, const DdiCmdValidate& cmd);
uint32_t DxCmdDestroyWindow(DxContext* context);
uint32_t DxCmdSetCursor(DxContext* context, const DdiCmdSetCursor& cmd);
uint32_t DxCmdInputMethod(DxContext* context, const DdiCmdInputMethod& cmd);
void DxWindowCountAdd(int32_t delta);
uint32_t DxWindowVisibleCount();
bool DxWindowUpdating();
void DxWindowSetUpdating(bool updating);
// The cursor as built from its texture: 32 rows of 4 mask bytes, and 32 x 32 colour pixels of
// 2 or 4 bytes. False when there is none.
bool DxCursorPlanes(DxContext* context, const uint8_t** mask, const uint8_t** color);
uint32_t DxGetMetric(DxContext* context, uint32_t metric, uint32_t fallback, bool* defined);
void DxSetMetric(DxContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                 uint32_t fromWindow);

// Render targets and frame state (Dx9Target.cpp).
uint32_t DxCmdClear(DxContext* context, const DdiCmdClear& cmd);
uint32_t DxCmdClipPlanes(DxContext* context, const uint8_t* record, uint32_t size);
uint32_t DxClipPlanesApply(DxContext* context, const float* matrix);
uint32_t DxCmdCopyBackBuffer(DxContext* context, const DdiCmdCopyBackBuffer& cmd);
uint32_t DxCmdFog(DxContext* context, const DdiCmdFog& cmd);
uint32_t DxCmdHaze(DxContext* context, const DdiCmdHaze& cmd);
uint32_t DxCmdReadFrame(DxContext* context, const DdiCmdReadFrame& cmd);
uint32_t DxCmdSetRenderTarget(DxContext* context, const DdiCmdSetRenderTarget& cmd);
uint32_t DxCmdViewport(DxContext* context, const DdiCmdViewport& cmd);
uint32_t DxViewportApply(DxContext* context);
uint32_t IDxDeviceGetRenderTarget(DxContext* context);
void DxCacheBackBuffer(DxContext* context);

// Buffers (Dx9Buffer.cpp).
constexpr uint32_t DX_BUFFER_INDEX = 0;
constexpr uint32_t DX_BUFFER_VERTEX = 1;
IDx9::DxBufferAlloc* DxBufferAllocate(DxContext* context, uint32_t kind, uint32_t stride,
                                      uint32_t count, bool dynamic);
void* DxBufferLock(DxContext* context, IDx9::DxBufferAlloc* alloc);
void DxBufferUnlock(IDx9::DxBufferAlloc* alloc);
void DxBufferRange(const IDx9::DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
void DxBufferBindVertices(DxContext* context, IDx9::DxBufferAlloc* alloc);
void DxBufferBindIndices(DxContext* context, IDx9::DxBufferAlloc* alloc);
void DxBufferUnbind(DxContext* context);   // stream 0 and the indices
void DxBufferRelease(DxContext* context, IDx9::DxBufferAlloc* alloc);
void DxBufferEndFrame(DxContext* context);
void DxBufferDestroyAll(DxContext* context);
void DxGeosetDestroy(DxContext* context, uint32_t geosetId);
// What a builder hands the draw: the allocations, the vertex format and the skinning flag.
struct DxBuiltGeometry {
    IDx9::DxBufferAlloc* vertices;
    uint32_t fvf;
    uint32_t skinned;
    IDx9::DxBufferAlloc* indices;
    uint32_t indexCount;
    uint32_t vertexCount;
};
bool DxGeosetBuild(DxContext* context, uint32_t transformFlags, const DdiCmdDrawItem& item,
                   DxBuiltGeometry* out);
bool DxDynasetBuild(DxContext* context, const DdiCmdDrawItem& item, DxBuiltGeometry* out);
void DxSortTriangles(uint16_t* indices, uint32_t indexCount, const float* keys, uint32_t sortFlags);
// Test view of the allocator: buffers with {size, fill, live, dynamic, last used}.
struct DxBufferInfo {
    uint32_t size, fill, live, dynamic, lastUsed;
};
std::vector<DxBufferInfo> DxBufferDescribe(DxContext* context);
uint32_t DxBufferFrame(DxContext* context);

// Textures (Dx9Tex.cpp).
void DxTexturesProbeFormats(DxContext* context);
uint32_t DxTexturesTouch(DxContext* context, const uint8_t* record, uint32_t size);
uint32_t DxTextureUpdate(DxContext* context, const DdiCmdTextureDirty& cmd);
void DxTextureDestroy(DxContext* context, uint32_t textureId);
void DxTexturesBind(DxContext* context, uint32_t samplerCount, const uint32_t* textureIds,
                    float priority);
void DxTexturesUnbind(DxContext* context);
bool DxTextureGetSize(DxContext* context, uint32_t textureId, uint32_t* width, uint32_t* height);
uint32_t DxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack,
                             bool renderTargetOnly, uint32_t* format, DdiSize* size,
                             IDirect3DSurface9** surface);
void DxTexturesSetBias(DxContext* context, uint32_t levels);
void DxTexturesBudget(DxContext* context, uint32_t reservedBytes);
void DxTexturesRelease(DxContext* context, bool all);
void DxTexturesRebuild(DxContext* context);
// Test view of a texture object: level of detail, memory estimate, format; false when none.
struct DxTextureInfo {
    uint32_t lod, memory, format, levels, pool, flags;
    float priority;
    bool hasTexture;
};
bool DxTextureDescribe(DxContext* context, uint32_t textureId, DxTextureInfo* info);
// The Direct3D format of a GR_FORMAT index (0 when none) and whether it has alpha.
uint32_t DxFormatToD3D(uint32_t grFormat);

// The vertex shader constant registers of the built-in values.
enum : uint32_t {
    GR_CONST_PROJECTION = 0,
    GR_CONST_VIEW = 1,
    GR_CONST_VIEW_PROJ = 2,
    GR_CONST_WORLD = 3,
    GR_CONST_WORLD_VIEW = 4,
    GR_CONST_WORLD_VIEW_PROJ = 5,
    GR_CONST_LIGHT_AMBIENT = 6,
    GR_CONST_LIGHT_DIR_DIFFUSE0 = 7,
    GR_CONST_LIGHT_DIR_DIR0 = 15,
    GR_CONST_LIGHT_PT_DIFFUSE0 = 23,
    GR_CONST_LIGHT_PT_POS0 = 31,
    GR_CONST_TEX_TRANS0 = 39,
    GR_CONST_CAMERA_POSITION = 47,
    GR_CONST_MODEL_COLOR = 48,
    GR_CONST_TIME = 49,
    GR_CONST_HAZE_COLOR = 50,
    GR_CONST_HAZE_HEIGHT = 51,
    GR_CONST_HAZE_PARAMS = 52,
    GR_CONST_BONES = 53,
};

// Shader objects and device state lists (Dx9Shader.cpp).
uint32_t ShaderRenderStateDefault(uint32_t state);
uint32_t ShaderSamplerStateDefault(uint32_t state);
uint32_t ShaderStageStateDefault(uint32_t stage, uint32_t state);
// ShaderSamplerStateDefault in the form ShaderListAppend takes.
uint32_t ShaderSamplerDefaultOf(uint32_t stage, uint32_t state);
void ShaderSetRenderState(DxContext* context, uint32_t state, uint32_t value);
void ShaderApplyRenderStates(DxContext* context, uint32_t count, const uint32_t* list);
void ShaderApplySamplerStates(DxContext* context, uint32_t stage, uint32_t count,
                              const uint32_t* list);
void ShaderApplyStageStates(DxContext* context, uint32_t stage, uint32_t count,
                            const uint32_t* list);
void ShaderResetStates(DxContext* context);
void ShaderRestoreDefaults(DxContext* context);
CDxShader* ShaderGet(DxContext* context, uint32_t shaderId);
uint32_t ShaderBeginPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassDesc* out,
                         uint32_t* isLastPass);
// Vertex shader, vertex format and the vertex shader's named constants of an item's draw;
// constantMap receives the register word of every built-in constant (-1 unused).
void ShaderPrepareDraw(DxContext* context, uint32_t shaderId, uint32_t itemFlags, uint32_t pass,
                       uint32_t vertexFormat, uint32_t directionalLights, uint32_t pointLights,
                       const DdiItemConstant* constants, uint32_t constantCount,
                       uint32_t* constantMap);
void ShaderDestroy(DxContext* context, uint32_t shaderId);
void ShaderDestroyAll(DxContext* context);
uint32_t ShaderValidate(DxContext* context, const DdiCmdValidateProgram& cmd);
uint32_t ShaderConstantFind(const char* name);
// The length of an encoded list: mask words plus one value per set bit.
uint32_t ShaderListLength(const uint32_t* list, uint32_t maskWords);
// The states one encoded list will set, gathered by a pass builder.
struct DxStateList {
    uint32_t values[SHADER_RS_COUNT];
    uint64_t set = 0;
    void Set(uint32_t state, uint32_t value) {
        values[state] = value;
        set |= 1ull << state;
    }
};
// Appends the list in its encoded form (maskWords masks, then the values from the lowest state),
// dropping every state whose value equals default(state).
void ShaderListAppend(std::vector<uint32_t>* out, uint32_t maskWords, const DxStateList& list,
                      uint32_t (*stateDefault)(uint32_t stage, uint32_t state), uint32_t stage);

// Fixed-function stage shaders (Dx9ShaderStage.cpp).
CDxShader* ShaderStageCreate(DxContext* context, uint32_t shaderId);

// Precompiled shaders (Dx9ShaderBinary.cpp): the object is made in any case and has no passes
// when the program's chunk is missing, refused or fits no technique.
CDxShader* ShaderBinaryCreate(DxContext* context, uint32_t shaderId);
// Whether a "DX9S" chunk of bytes may be read: every offset, list and shader record inside it.
bool ShaderBinaryValid(const void* chunk, uint32_t bytes);

// Draw batches (Dx9Batch.cpp).
void DxDrawStateReset(DxContext* context);
void DxDrawStateFree(DxContext* context);
uint32_t DxCmdDrawBatch(DxContext* context, const uint8_t* record, uint32_t bytes);

// Performance display (Dx9PerfHud.cpp). Graphs are fed and destroyed by the commands; the
// window forwards the selection and toggle keys.
IDx9::DxPerfDisplay* DxPerfDisplayCreate(IDirect3DDevice9* device);
void DxPerfDisplaySetVisible(IDx9::DxPerfDisplay* display, bool on);
void DxPerfDisplayDestroy(IDx9::DxPerfDisplay* display);
uint32_t DxPerfGraphUpdate(DxContext* context, const DdiCmdPerfGraph& cmd);
void DxPerfGraphDestroy(DxContext* context, uint32_t graphId);
void DxPerfDisplaySelect(IDx9::DxPerfDisplay* display, bool backwards);
void DxPerfDisplayKey(IDx9::DxPerfDisplay* display, char16_t character);
void DxPerfDisplayDraw(IDx9::DxPerfDisplay* display, IDirect3DDevice9* device);
uint32_t DxPerfDisplayCurrent(const IDx9::DxPerfDisplay* display);   // graph id, 0 none
uint32_t DxCmdPerfDisplay(DxContext* context, const DdiCmdPerfDisplay& cmd);
// At the end of a frame and before a read-back: the display over the finished frame.
void DxPerfDisplayFrame(DxContext* context);

// Draw constants, transforms and lights (Dx9Draw.cpp). Matrices are 4 x 4, row-major, for row
// vectors.
void DxMatrixMultiply(float* out, const float* a, const float* b);
void DxMatrixTranspose(float* m);
// The inverse, or the zero matrix when |determinant| <= 1e-8.
void DxMatrixInverse(float* out, const float* m);
void DxVertexConstantSet(DxContext* context, uint32_t reg, const float* value);
void DxVertexConstantSetRange(DxContext* context, uint32_t mapValue, const float* values);
void DxPixelConstantSet(DxContext* context, uint32_t reg, const float* value);
void DxDrawTransforms(DxContext* context, IDx9::DxDrawState* state, const DdiCmdDrawItem& item,
                      bool softwareSkinned);
void DxDrawLights(DxContext* context, IDx9::DxDrawState* state);
// Pairs {constant id, register} of the pass's pixel shader.
void DxDrawPixelConstants(DxContext* context, const IDx9::DxDrawState& state, const uint32_t* pairs,
                          uint32_t pairCount, const DdiCmdDrawItem& item);
void DxDrawTexTransforms(DxContext* context, const DdiCmdDrawItem& item,
                         const IDx9::DxDrawState& state, const uint32_t* sources,
                         uint32_t coordCount, const int32_t* coordFlags);
void DxDrawPerturbation(IDirect3DDevice9* device, const DdiCmdDrawItem& item, uint32_t coordCount,
                        const int32_t* coordFlags);
// Seconds within an 8-hour period of a 100-ns time.
float DxTimeSeconds(uint64_t fileTime);

// Shader cache (Dx9ShaderCache.cpp): token streams of precompiled shaders by content, named by
// reused small ids, and vertex shader variants by key, generated when they carry no precompiled
// shader and lowered in complexity while the device refuses them.
constexpr uint32_t SHADER_CACHE_INVALID_ID = 0xffffffff;
// Writes a vs_1_1 stream into tokens and its {constant id, register word} pairs into bindings.
using FDxShaderGenerate = void (*)(std::vector<uint32_t>* tokens, std::vector<uint32_t>* bindings,
                                   uint32_t lightingWord, uint32_t vertexFormat,
                                   uint32_t texGenCount, const uint32_t* texGen,
                                   uint32_t boneCount);
// The vertex shader generator (Dx9VsGen*.cpp), the cache's FDxShaderGenerate: leaves tokens
// empty when the key's named constants and literals would not fit below the bone palette (c53).
void Dx9VertexShaderGenerate(std::vector<uint32_t>* tokens, std::vector<uint32_t>* constants,
                             uint32_t lightingWord, uint32_t vertexFormat, uint32_t texGenCount,
                             const uint32_t* texGen, uint32_t boneCount);
CDxShaderCache* ShaderCacheCreate(IDirect3DDevice9* device, FDxShaderGenerate generate);
void ShaderCacheDestroy(CDxShaderCache* cache);
// Whether bytes hold a whole shader record: offsets, tokens ending in the end token, register
// words and NUL-terminated names all inside it. Records come from data and are checked first.
bool ShaderRecordValid(const void* record, uint32_t bytes);
// A record that ShaderRecordValid accepted; returns its id with one more reference.
uint32_t ShaderCacheAdd(CDxShaderCache* cache, const void* record);
void ShaderCacheRelease(CDxShaderCache* cache, uint32_t id);
IDirect3DPixelShader9* ShaderCacheGetPixelShader(CDxShaderCache* cache, uint32_t id,
                                                 const std::vector<uint32_t>** bindings);
IDirect3DVertexShader9* ShaderCacheGetVertexShader(CDxShaderCache* cache,
                                                   const std::vector<uint32_t>** bindings,
                                                   int32_t vertexShaderId, uint32_t keyWord,
                                                   uint32_t vertexFormat, uint32_t texGenCount,
                                                   const uint32_t* texGen, uint32_t boneCount);

// Releases a device object when there is one and clears the pointer.
template <class TObject>
void DxReleaseRef(TObject*& object) {
    if (object)
        object->Release();
    object = nullptr;
}
