// platform/d3d9/Soft9.h: the software Direct3D 9 device. Interfaces shaped like the Direct3D 9
// ones the back end calls (same method names, argument order and numeric values), one
// deterministic software implementation behind them, and the test hooks: the adapter table, the
// call log, injected results and direct surface access. A device and its resources belong to the
// thread that created the device; the configuration, the log and the injections take a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Win32Window.h"

using HRESULT = int32_t;

// Result codes.
enum : HRESULT {
    D3D_OK = 0,
    D3DERR_DEVICELOST = (HRESULT)0x88760868,
    D3DERR_DEVICENOTRESET = (HRESULT)0x88760869,
    D3DERR_NOTAVAILABLE = (HRESULT)0x8876086A,
    D3DERR_INVALIDCALL = (HRESULT)0x8876086C,
    D3DERR_OUTOFVIDEOMEMORY = (HRESULT)0x8876017C,
    D3DERR_DRIVERINTERNALERROR = (HRESULT)0x88760827,
    E_OUTOFMEMORY = (HRESULT)0x8007000E,
    E_FAIL = (HRESULT)0x80004005,
};
inline bool FAILED(HRESULT result) {
    return result < 0;
}

constexpr uint32_t D3D_SDK_VERSION = 32;

constexpr uint32_t Soft9FourCc(char a, char b, char c, char d) {
    return (uint32_t)(uint8_t)a | (uint32_t)(uint8_t)b << 8 | (uint32_t)(uint8_t)c << 16 |
           (uint32_t)(uint8_t)d << 24;
}

// Formats.
constexpr uint32_t D3DFMT_UNKNOWN = 0;
constexpr uint32_t D3DFMT_R8G8B8 = 20;
constexpr uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr uint32_t D3DFMT_X8R8G8B8 = 22;
constexpr uint32_t D3DFMT_R5G6B5 = 23;
constexpr uint32_t D3DFMT_X1R5G5B5 = 24;
constexpr uint32_t D3DFMT_A1R5G5B5 = 25;
constexpr uint32_t D3DFMT_A4R4G4B4 = 26;
constexpr uint32_t D3DFMT_R3G3B2 = 27;
constexpr uint32_t D3DFMT_A8 = 28;
constexpr uint32_t D3DFMT_A8R3G3B2 = 29;
constexpr uint32_t D3DFMT_X4R4G4B4 = 30;
constexpr uint32_t D3DFMT_G16R16 = 34;
constexpr uint32_t D3DFMT_A8P8 = 40;
constexpr uint32_t D3DFMT_L8 = 50;
constexpr uint32_t D3DFMT_A8L8 = 51;
constexpr uint32_t D3DFMT_A4L4 = 52;
constexpr uint32_t D3DFMT_V8U8 = 60;
constexpr uint32_t D3DFMT_V16U16 = 64;
constexpr uint32_t D3DFMT_D24S8 = 75;
constexpr uint32_t D3DFMT_D16 = 80;
constexpr uint32_t D3DFMT_INDEX16 = 101;
constexpr uint32_t D3DFMT_R32F = 114;
constexpr uint32_t D3DFMT_DXT1 = Soft9FourCc('D', 'X', 'T', '1');
constexpr uint32_t D3DFMT_DXT2 = Soft9FourCc('D', 'X', 'T', '2');
constexpr uint32_t D3DFMT_DXT3 = Soft9FourCc('D', 'X', 'T', '3');
constexpr uint32_t D3DFMT_DXT4 = Soft9FourCc('D', 'X', 'T', '4');
constexpr uint32_t D3DFMT_DXT5 = Soft9FourCc('D', 'X', 'T', '5');

constexpr uint32_t D3DPOOL_DEFAULT = 0;
constexpr uint32_t D3DPOOL_MANAGED = 1;
constexpr uint32_t D3DPOOL_SYSTEMMEM = 2;
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr uint32_t D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DRTYPE_SURFACE = 1;
constexpr uint32_t D3DRTYPE_TEXTURE = 3;
constexpr uint32_t D3DRTYPE_CUBETEXTURE = 5;
constexpr uint32_t D3DLOCK_READONLY = 0x10;
constexpr uint32_t D3DLOCK_NOSYSLOCK = 0x800;
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr uint32_t D3DDEVTYPE_HAL = 1;
constexpr uint32_t D3DDEVTYPE_REF = 2;
constexpr uint32_t D3DMULTISAMPLE_NONE = 0;
constexpr uint32_t D3DMULTISAMPLE_NONMASKABLE = 1;
constexpr uint32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
constexpr uint32_t D3DCLEAR_TARGET = 1;
constexpr uint32_t D3DCLEAR_ZBUFFER = 2;
constexpr uint32_t D3DCLEAR_STENCIL = 4;
constexpr uint32_t D3DTEXF_NONE = 0;
constexpr uint32_t D3DTEXF_POINT = 1;
constexpr uint32_t D3DTEXF_LINEAR = 2;
constexpr uint32_t D3DBACKBUFFER_TYPE_MONO = 0;
constexpr uint32_t D3DSGR_NO_CALIBRATION = 0;

// Capability bits read by the back end.
constexpr uint32_t D3DPTFILTERCAPS_MINFANISOTROPIC = 0x00000400;
constexpr uint32_t D3DPTFILTERCAPS_MIPFPOINT = 0x00010000;
constexpr uint32_t D3DPTFILTERCAPS_MIPFLINEAR = 0x00020000;
constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x00020000;
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr uint32_t D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;

// Render states the back end sets.
constexpr uint32_t D3DRS_ZENABLE = 7;
constexpr uint32_t D3DRS_FILLMODE = 8;
constexpr uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
constexpr uint32_t D3DRS_SRCBLEND = 19;
constexpr uint32_t D3DRS_DESTBLEND = 20;
constexpr uint32_t D3DRS_CULLMODE = 22;
constexpr uint32_t D3DRS_ZFUNC = 23;
constexpr uint32_t D3DRS_ALPHAREF = 24;
constexpr uint32_t D3DRS_ALPHAFUNC = 25;
constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
constexpr uint32_t D3DRS_FOGENABLE = 28;
constexpr uint32_t D3DRS_FOGCOLOR = 34;
constexpr uint32_t D3DRS_STENCILENABLE = 52;
constexpr uint32_t D3DRS_STENCILFAIL = 53;
constexpr uint32_t D3DRS_STENCILZFAIL = 54;
constexpr uint32_t D3DRS_STENCILPASS = 55;
constexpr uint32_t D3DRS_STENCILFUNC = 56;
constexpr uint32_t D3DRS_STENCILREF = 57;
constexpr uint32_t D3DRS_STENCILMASK = 58;
constexpr uint32_t D3DRS_STENCILWRITEMASK = 59;
constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
constexpr uint32_t D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t D3DRS_COLORWRITEENABLE = 168;
constexpr uint32_t D3DRS_BLENDOP = 171;
constexpr uint32_t D3DRS_DEPTHBIAS = 195;
constexpr uint32_t D3DRS_DITHERENABLE = 26;
constexpr uint32_t D3DRS_AMBIENT = 139;
constexpr uint32_t D3DRS_LOCALVIEWER = 142;
constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
constexpr uint32_t SOFT9_RENDER_STATES = 256;

// Sampler states, texture-stage states and their values.
constexpr uint32_t D3DSAMP_ADDRESSU = 1;
constexpr uint32_t D3DSAMP_ADDRESSV = 2;
constexpr uint32_t D3DSAMP_MAGFILTER = 5;
constexpr uint32_t D3DSAMP_MINFILTER = 6;
constexpr uint32_t D3DSAMP_MIPFILTER = 7;
constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;
constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
constexpr uint32_t SOFT9_SAMPLER_STATES = 14;
constexpr uint32_t D3DTSS_COLOROP = 1;
constexpr uint32_t D3DTSS_COLORARG1 = 2;
constexpr uint32_t D3DTSS_COLORARG2 = 3;
constexpr uint32_t D3DTSS_ALPHAOP = 4;
constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
constexpr uint32_t D3DTSS_BUMPENVMAT00 = 7;
constexpr uint32_t D3DTSS_BUMPENVMAT01 = 8;
constexpr uint32_t D3DTSS_BUMPENVMAT10 = 9;
constexpr uint32_t D3DTSS_BUMPENVMAT11 = 10;
constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr uint32_t SOFT9_STAGE_STATES = 33;
constexpr uint32_t SOFT9_STAGES = 8;
constexpr uint32_t D3DTTFF_PROJECTED = 0x100;
enum : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_BUMPENVMAP = 22,
};
enum : uint32_t {
    D3DTA_DIFFUSE = 0,
    D3DTA_CURRENT = 1,
    D3DTA_TEXTURE = 2,
    D3DTA_TFACTOR = 3,
    D3DTA_COMPLEMENT = 0x10,
};
enum : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};
enum : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
constexpr uint32_t D3DCULL_NONE = 1;
constexpr uint32_t D3DCULL_CW = 2;
constexpr uint32_t D3DCULL_CCW = 3;
constexpr uint32_t D3DFILL_POINT = 1;
constexpr uint32_t D3DFILL_WIREFRAME = 2;
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DTADDRESS_WRAP = 1;
constexpr uint32_t D3DTADDRESS_MIRROR = 2;
constexpr uint32_t D3DTADDRESS_CLAMP = 3;
constexpr uint32_t D3DTEXF_ANISOTROPIC = 3;
enum : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// Version tokens of the shader models the device runs.
constexpr uint32_t D3DVS_VERSION_1_1 = 0xFFFE0101;
constexpr uint32_t D3DPS_VERSION_1_1 = 0xFFFF0101;
constexpr uint32_t SOFT9_PS_CONSTANTS = 8;

// Vertex format bits and declarations.
constexpr uint32_t D3DFVF_XYZ = 0x2;
constexpr uint32_t D3DFVF_XYZRHW = 0x4;
constexpr uint32_t D3DFVF_XYZB1 = 0x6;
constexpr uint32_t D3DFVF_POSITION_MASK = 0x400E;
constexpr uint32_t D3DFVF_NORMAL = 0x10;
constexpr uint32_t D3DFVF_DIFFUSE = 0x40;
constexpr uint32_t D3DFVF_SPECULAR = 0x80;
constexpr uint32_t D3DFVF_TEX1 = 0x100;
constexpr uint32_t D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
enum : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_UNUSED = 17,
};
enum : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_COLOR = 10,
};
constexpr uint8_t D3DDECLMETHOD_DEFAULT = 0;

struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

struct D3DCAPS9 {
    uint32_t DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps2;
    uint32_t DevCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxAnisotropy;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    uint64_t DriverVersion;   // four 16-bit parts, the most significant first
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    uint32_t Format;
};

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    uint32_t BackBufferFormat;
    uint32_t BackBufferCount;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t SwapEffect;
    Win32Hwnd hDeviceWindow;
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    uint32_t AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    uint32_t Format;
    uint32_t Type;
    uint32_t Usage;
    uint32_t Pool;
    uint32_t MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

struct D3DGAMMARAMP {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

// COM-style reference counting: Release at 0 destroys the object.
class ISoft9Unknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~ISoft9Unknown() = default;
};

class IDirect3DSurface9 : public ISoft9Unknown {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const Win32Rect* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public ISoft9Unknown {
public:
    virtual uint32_t SetLOD(uint32_t lod) = 0;   // the previous level; managed pool only
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0;
    virtual void PreLoad() = 0;
    virtual uint32_t GetType() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
    virtual HRESULT AddDirtyRect(const Win32Rect* rect) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(uint32_t face, uint32_t level,
                                      IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                             const Win32Rect* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t face, uint32_t level) = 0;
};

class IDirect3DVertexBuffer9 : public ISoft9Unknown {
public:
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DIndexBuffer9 : public ISoft9Unknown {
public:
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DVertexDeclaration9 : public ISoft9Unknown {};
class IDirect3DVertexShader9 : public ISoft9Unknown {};
class IDirect3DPixelShader9 : public ISoft9Unknown {};

class IDirect3DDevice9 : public ISoft9Unknown {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const Win32Rect* source, const Win32Rect* dest, Win32Hwnd window,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT EvictManagedResources() = 0;

    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, uint32_t quality,
                                              int32_t discard, IDirect3DSurface9** surface,
                                              void* shared) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                       uint32_t multiSample, uint32_t quality, int32_t lockable,
                                       IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool, IDirect3DSurface9** surface,
                                                void* shared) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const Win32Rect* sourceRect,
                                IDirect3DSurface9* dest, const Win32Rect* destRect,
                                uint32_t filter) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                        IDirect3DSurface9* dest) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color,
                          float z, uint32_t stencil) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(uint32_t state, uint32_t* value) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetClipPlane(uint32_t index, const float* plane) = 0;

    virtual HRESULT CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                      uint32_t pool, IDirect3DIndexBuffer9** buffer,
                                      void* shared) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                    uint32_t offset, uint32_t stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    // Draws from stream 0 (and the 16-bit indices): the vertex shader's output is clipped to
    // 0 <= z <= w and the enabled clip planes; pre-transformed vertices (XYZRHW) are in pixels.
    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                                         uint32_t numVertices, uint32_t startIndex,
                                         uint32_t primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertexData,
                                    uint32_t stride) = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                                  void* shared) = 0;
    virtual HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                      uint32_t format, uint32_t pool,
                                      IDirect3DCubeTexture9** texture, void* shared) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    virtual HRESULT SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, uint32_t state, uint32_t* value) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) = 0;
    // Token streams are validated as the shader model's device would; a refused stream leaves
    // *shader null.
    virtual HRESULT CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) = 0;
};

class IDirect3D9 : public ISoft9Unknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                                     D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                           uint32_t adapterFormat, uint32_t renderTargetFormat,
                                           uint32_t depthFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                               uint32_t surfaceFormat, int32_t windowed,
                                               uint32_t type, uint32_t* qualityLevels) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, Win32Hwnd focusWindow,
                                 uint32_t behaviour, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice9** device) = 0;
};

// The stand-in of loading the library and calling its creation function: null when the library
// is configured absent (or the version is not D3D_SDK_VERSION). Throws Soft9CreateFailure when
// configured to, standing for a fault inside the system's start-up code.
struct Soft9CreateFailure {};
IDirect3D9* Soft9Create(uint32_t sdkVersion);
// Whether the library would load at all (the loader step before creation).
bool Soft9LibraryPresent();

// The two video-memory sources of the display: the diagnostic provider's display-memory text of
// device 0 (empty when it gives none) and the 2-D service's local video memory in bytes.
std::u16string Soft9DiagnosticDisplayMemory();
uint32_t Soft9DirectDrawVideoMemory();

// Test hooks.

// One adapter as the device reports it. Formats are the device's answers to the format checks.
struct Soft9Adapter {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    bool capsFail = false;
    D3DDISPLAYMODE desktop;
    std::vector<D3DDISPLAYMODE> modes;   // the X8R8G8B8 full-screen modes
    std::vector<uint32_t> textureFormats;
    std::vector<uint32_t> renderTargetFormats;
    std::vector<uint32_t> depthFormats;
    std::vector<uint32_t> multiSampleTypes;   // 2, 3, 4, 8 that work
    uint32_t nonMaskableQuality = 0;          // 0: non-maskable multisampling refused
};

struct Soft9Config {
    std::vector<Soft9Adapter> adapters;
    bool libraryMissing = false;
    bool createThrows = false;
    std::u16string diagnosticMemory = u"256 MB";
    uint32_t directDrawMemory = 0x10000000;
};

// A HAL adapter with the capabilities a mid-range card of the period had: hardware transform,
// full-screen gamma, anisotropy 16, vs 1.1 with 256 constants, ps 1.1, 6 clip planes, 8 stages,
// 640x480 to 1600x1200 modes and a 1024x768 X8R8G8B8 desktop.
Soft9Adapter Soft9DefaultAdapter();
Soft9Config Soft9DefaultConfig();
// Replaces the configuration and clears the log, the injections and the filters.
void Soft9Configure(const Soft9Config& config);

// The next `times` calls of the method (by name, "CreateDevice", "Present" ...) return result
// instead of doing their work. Queued per method, first in first out.
void Soft9Inject(const char* method, HRESULT result, uint32_t times = 1);
// Refusal predicate of CreateDevice and Reset: true refuses the call with D3DERR_NOTAVAILABLE.
// PURE with software vertex processing is refused in any case.
void Soft9SetDeviceFilter(std::function<bool(uint32_t behaviour, const D3DPRESENT_PARAMETERS&)>);
// Refusal predicate of CreateVertexShader, beside the shader model's own limits: true refuses
// the stream with D3DERR_INVALIDCALL.
void Soft9SetVertexShaderFilter(std::function<bool(const uint32_t* tokens)>);
// Discarded buffers and surfaces are filled with a pattern, to catch reads of discarded data.
void Soft9SetScrambleDiscard(bool on);
// Whether the frames the devices show are drawn (on by default). Off, a draw into a device's back
// buffer is checked but dropped, and Present fills the back buffer and its depth buffer with a
// pattern instead of showing them: a test that looks only at some frames steps through the
// others without drawing them, the client's work and every other surface going on as before. A
// frame drawn afterwards that leaned on the pixels an earlier frame left shows the pattern; a
// read of depth or stencil that an undrawn frame left, unless cleared since, and a read of a
// back buffer while frames are not drawn, are counted instead (Soft9UnseenReads).
void Soft9SetFramesDrawn(bool on);
uint64_t Soft9UnseenReads();
// Marks a render target's surface as drawn anew by every frame before anything reads it (a
// post-processing pass, a reflection, a shadow), or not. While frames are not drawn, its draws and
// colour clears are checked but dropped as the back buffer's are, its colour becomes a pattern,
// and a read of that colour before a drawn frame draws into it again counts as unseen: sampled by
// a draw that is drawn, copied or locked.
void Soft9SetFrameTarget(IDirect3DSurface9* surface, bool on);
// What Present paces itself by: a steady clock in nanoseconds, a sleep until a time of that
// clock, and whether a window is shown on a display. An empty function keeps the system's own
// (the steady clock, a thread sleep, Win32WindowHasDisplay); tests set them to see the waits
// without spending real time.
struct Soft9PresentPacing {
    std::function<uint64_t()> now;
    std::function<void(uint64_t)> sleepUntil;
    std::function<bool(Win32Hwnd)> shown;
};
void Soft9SetPresentPacing(Soft9PresentPacing pacing);

struct Soft9Call {
    std::string method;
    std::string args;
    HRESULT result;
};
void Soft9LogEnable(bool on);
std::vector<Soft9Call> Soft9LogTake();        // the calls since the last take, oldest first
uint32_t Soft9LogCount(const char* method);   // calls of the method since the last take

// A 64-bit hash of the surface's rows (its pixels, not the padding past them): what a frame
// file (Soft9Capture.h) holds of the frame it left, so that a replay shows whether it drew the
// same pixels.
uint64_t Soft9HashSurface(IDirect3DSurface9* surface);

// Direct read access: the surface's bytes, format, size and row pitch.
struct Soft9SurfaceView {
    const uint8_t* bits;
    uint32_t format, width, height, pitch;
};
Soft9SurfaceView Soft9ViewSurface(IDirect3DSurface9* surface);
// The device's state as tests read it.
uint32_t Soft9DevicePresentCount(IDirect3DDevice9* device);
uint32_t Soft9DeviceLiveObjects();   // surfaces, textures and buffers alive in the process
D3DPRESENT_PARAMETERS Soft9DeviceParams(IDirect3DDevice9* device);
uint32_t Soft9DeviceBehaviour(IDirect3DDevice9* device);
IDirect3DBaseTexture9* Soft9DeviceTexture(IDirect3DDevice9* device, uint32_t sampler);

// Runs a vertex shader with the device's constants on up to 8 vertices, each given as its 16
// input registers; what the rasteriser would receive comes back per vertex.
struct Soft9VertexResult {
    float position[4], diffuse[4], specular[4], texcoord[8][4], fog;
};
void Soft9ProcessVertices(IDirect3DDevice9* device, IDirect3DVertexShader9* shader, uint32_t count,
                          const float (*inputs)[16][4], Soft9VertexResult* out);

// Runs a pixel shader with the device's constants on up to 8 pixels, given their colours v0, v1,
// the texels tex t0-t3 would sample and the coordinate sets 0-3 texcoord and texkill read (null:
// all 0); r0 comes back per pixel, and the pixels a texkill discarded as the result, a bit each.
uint32_t Soft9ShadePixels(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, uint32_t count,
                          const float (*colors)[2][4], const float (*texels)[4][4], float (*out)[4],
                          const float (*texcoords)[4][4] = nullptr);

// The same where the textures are sample(stage, u, v, w, rgba): tex tN reads set N's (x, y, z),
// the dependent reads (texbem, texm3x3vspec) their own coordinates, texbem through the device's
// bump matrices.
uint32_t Soft9ShadePixelsSampled(
    IDirect3DDevice9* device, IDirect3DPixelShader9* shader, uint32_t count,
    const float (*colors)[2][4], const float (*texcoords)[4][4],
    const std::function<void(uint32_t, float, float, float, float*)>& sample, float (*out)[4]);

// Runs the device's texture-stage cascade on up to 8 pixels, given their diffuse colour and
// texture coordinates; sample(stage, u, v, rgba) stands for the textures.
void Soft9CascadePixels(IDirect3DDevice9* device, uint32_t count, const float (*diffuse)[4],
                        const float (*texcoords)[8][4],
                        const std::function<void(uint32_t, float, float, float*)>& sample,
                        float (*out)[4]);

// Worker threads that rasterise the tiles of every device (0: one per core the process may run
// on, at most QV_SOFT9_THREADS when that variable is set). The pixels drawn are the same for any
// count; 1 draws on the calling thread.
void Soft9SetThreadCount(uint32_t count);
uint32_t Soft9ThreadCount();
// Whether drawing may use the processor's 256-bit vector instructions when it has them (on by
// default); the pixels are the same either way, so tests switch it off to hold the narrower
// code to the same results.
void Soft9SetWideVectors(bool on);
// Whether a draw whose pixel program the program fast path can run takes it (on by default);
// off, it takes the general path, which gives the same pixels: tests compare the two.
void Soft9SetFastPrograms(bool on);

// Whether a tile of a render target whose queued draws, with their states and the contents of
// the textures they read, hash as they did when the tile was last drawn, over pixels and depth
// that hash as they did then, takes the pixels and depth it got then instead of being drawn
// again (on by default). Off, every tile is drawn: tests compare the two, and benchmarks time
// the drawing.
void Soft9SetTileMemo(bool on);
// Tiles drawn since the process started (a tile that took its kept pixels is not drawn).
uint64_t Soft9DrawnTiles();

// Bytes of a pixel (0 for block formats and unknown ones) and of a row of width pixels (block
// formats: a row of 4x4 blocks).
uint32_t Soft9FormatBytes(uint32_t format);
uint32_t Soft9RowBytes(uint32_t format, uint32_t width);
