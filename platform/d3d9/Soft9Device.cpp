// The software device object and the factory object standing for the system's Direct3D 9:
// adapters, device creation and reset, the swap chain, render targets, clears, copies, buffers,
// textures, state and shaders. Drawing comes with the rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/Soft9Int.h"
#include "platform/win32/Win32Display.h"

// Invariants:
// 1. The device holds one reference on its back buffer, its automatic depth surface, the current
//    render target and depth surface, and every bound buffer, declaration and texture.
// 2. Reset and loss replace the swap chain; nothing else the caller made survives in state.
// 3. A clear touches only the viewport rectangle of the current target.

template <class TInterface>
static void Soft9Hold(TInterface*& slot, TInterface* value) {
    // The new value gains its reference before the old one loses its own. When both are the same
    // object and the slot holds the last reference, the other order would destroy it before it is
    // stored again.
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

// A creation's end: the object `make` builds once every check passed, else a null out pointer
// (when the caller gave one).
template <class TInterface, class TMake>
static HRESULT Soft9Created(HRESULT result, TInterface** out, TMake make) {
    // The out pointer is written without a null test on success, so the caller's checks must have
    // refused a null one before this runs. On failure the object is not built at all.
    if (result == D3D_OK)
        *out = make();
    else if (out)
        *out = nullptr;
    return result;
}

// Declared ahead because MakeSwapChain clears a new depth surface before the definition appears.
static void Soft9ClearDepth(CSoft9Surface& depth, uint32_t x0, uint32_t y0, uint32_t x1,
                            uint32_t y1, uint32_t flags, float z, uint32_t stencil);
// Rows a job of a clear or a present works on.
constexpr uint32_t SOFT9_BAND = 32;

// Holds the bytes and the lock rules that vertex and index buffers share. The bytes start at zero
// and keep their size for the buffer's life, and the constructor and destructor keep the count of
// live objects in balance.
class CSoft9Buffer {
public:
    CSoft9Buffer(uint32_t bytes, uint32_t usage, uint32_t pool) : m_usage(usage), m_pool(pool) {
        m_bits.assign(bytes, 0);
        Soft9CountObject(1);
    }
    ~CSoft9Buffer() { Soft9CountObject(-1); }

    // Hands out a pointer straight into the buffer's bytes, so what the caller writes is in place
    // at once and Unlock has nothing to copy. A second lock before the unlock is refused. The lock
    // is recorded only on success, so a refused call needs no Unlock.
    HRESULT LockBytes(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) {
        HRESULT result = Soft9Injected("Lock");
        uint32_t size = (uint32_t)m_bits.size();
        if (!bytes && !offset)
            bytes = size;   // offset 0 and size 0 lock the whole buffer
        // The offset is tested first, so the subtraction cannot wrap. With 100 bytes, offset 60
        // and size 50, 50 is more than the 40 that are left and the call is refused; adding offset
        // and size instead could overflow for large values.
        if (result == D3D_OK && (!data || m_locked || offset > size || bytes > size - offset))
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK) {
            // DISCARD gives up the old contents. With scrambling on they are overwritten, so a
            // caller that still counts on them gets the fill value instead of its former data.
            if ((flags & D3DLOCK_DISCARD) && Soft9ScrambleDiscard())
                memset(m_bits.data(), 0xCD, m_bits.size());
            m_locked = true;
            *data = m_bits.data() + offset;
        }
        return Soft9Note("Lock", result, "offset %u bytes %u flags 0x%x", offset, bytes, flags);
    }
    // An unlock without a lock before it is an error.
    HRESULT UnlockBytes() {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }

    std::vector<uint8_t> m_bits;
    uint32_t m_usage, m_pool;
    bool m_locked = false;
};

// Joins the COM object, which has the reference count, to the shared byte store. Lock and Unlock
// just pass on to the store, so vertex and index buffers follow the same rules.
class CSoft9VertexBuffer final : public TSoft9Object<IDirect3DVertexBuffer9>, public CSoft9Buffer {
public:
    using CSoft9Buffer::CSoft9Buffer;
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return LockBytes(offset, bytes, data, flags);
    }
    HRESULT Unlock() override { return UnlockBytes(); }
};

class CSoft9IndexBuffer final : public TSoft9Object<IDirect3DIndexBuffer9>, public CSoft9Buffer {
public:
    using CSoft9Buffer::CSoft9Buffer;
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        return LockBytes(offset, bytes, data, flags);
    }
    HRESULT Unlock() override { return UnlockBytes(); }
};

// The elements are kept without the end marker that closes the caller's array; their number is the
// vector's size.
class CSoft9Declaration final : public TSoft9Object<IDirect3DVertexDeclaration9> {
public:
    std::vector<D3DVERTEXELEMENT9> m_elements;
};

class CSoft9D3D;

// Keeps the state the caller sets and hands it to the rasteriser one draw at a time. Most calls
// have the same shape: ask Soft9Injected for a forced failure, check the arguments while the
// result is still D3D_OK, act if it still is, and return through Soft9Note with the values for the
// log. A new method that follows it leaves the state untouched on failure and can be made to fail
// on demand.
class CSoft9Device final : public TSoft9Object<IDirect3DDevice9> {
public:
    CSoft9Device(CSoft9D3D* d3d, const Soft9Adapter& adapter, uint32_t behaviour);
    ~CSoft9Device() override;

    HRESULT MakeSwapChain(D3DPRESENT_PARAMETERS* params);
    void DropSwapChain();
    void SetDefaultStates();
    // The mode the display runs in for this device, as GetDisplayMode reports it.
    D3DDISPLAYMODE DisplayMode() const;
    void WaitForRefresh(Win32Hwnd window);

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const Win32Rect* source, const Win32Rect* dest, Win32Hwnd window,
                    const void* dirtyRegion) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT SetDialogBoxMode(int32_t enable) override;
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                      uint32_t multiSample, uint32_t quality, int32_t discard,
                                      IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                               uint32_t multiSample, uint32_t quality, int32_t lockable,
                               IDirect3DSurface9** surface, void* shared) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t pool, IDirect3DSurface9** surface,
                                        void* shared) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const Win32Rect* sourceRect,
                        IDirect3DSurface9* dest, const Win32Rect* destRect,
                        uint32_t filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
                  uint32_t stencil) override;
    HRESULT SetRenderState(uint32_t state, uint32_t value) override;
    HRESULT GetRenderState(uint32_t state, uint32_t* value) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetClipPlane(uint32_t index, const float* plane) override;
    HRESULT CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool,
                               IDirect3DVertexBuffer9** buffer, void* shared) override;
    HRESULT CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format, uint32_t pool,
                              IDirect3DIndexBuffer9** buffer, void* shared) override;
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex, uint32_t minIndex,
                                 uint32_t numVertices, uint32_t startIndex,
                                 uint32_t primitiveCount) override;
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertexData,
                            uint32_t stride) override;
    void DropFrameTargetColor(CSoft9Surface& target);
    HRESULT Draw(const Soft9DrawCall& call, const uint8_t* vertices, size_t vertexBytes,
                 uint32_t stride);
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          uint32_t format, uint32_t pool, IDirect3DTexture9** texture,
                          void* shared) override;
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                              uint32_t pool, IDirect3DCubeTexture9** texture,
                              void* shared) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) override;
    HRESULT SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, uint32_t state, uint32_t* value) override;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) override;
    HRESULT CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) override;
    HRESULT SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) override;

    // The constructor takes a reference and the destructor gives it back, so the factory outlives
    // its devices.
    CSoft9D3D* m_d3d;
    Soft9Adapter m_adapter;
    uint32_t m_behaviour;
    D3DPRESENT_PARAMETERS m_params = {};
    // This pointer and the one for the automatic depth surface own a reference apart from those of
    // the current target and depth. The back buffer therefore stays alive while the caller draws
    // to another target.
    CSoft9Surface* m_backBuffer = nullptr;
    CSoft9Surface* m_autoDepth = nullptr;
    IDirect3DSurface9* m_target = nullptr;
    IDirect3DSurface9* m_depth = nullptr;
    D3DVIEWPORT9 m_viewport = {};
    bool m_inScene = false;
    bool m_lost = false;
    // Counts the presents that succeeded. It also varies the pattern that undrawn frames leave, so
    // two such frames leave different pixels.
    uint32_t m_presents = 0;
    int32_t m_dialogBoxMode = 0;
    D3DGAMMARAMP m_gamma = {};
    D3DMATERIAL9 m_material = {};
    uint32_t m_renderStates[SOFT9_RENDER_STATES] = {};
    float m_clipPlanes[6][4] = {};
    // The setters that fill this and the other interface slots go through Soft9Hold. A slot owns
    // one reference, and the caller may release its own right after binding.
    IDirect3DVertexBuffer9* m_stream = nullptr;
    uint32_t m_streamStride = 0;
    IDirect3DIndexBuffer9* m_indices = nullptr;
    uint32_t m_fvf = 0;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    IDirect3DBaseTexture9* m_textures[16] = {};
    uint32_t m_samplerStates[16][SOFT9_SAMPLER_STATES] = {};
    // Words as the caller gave them; floats such as the bump matrix are stored here as their bits.
    uint32_t m_stageStates[SOFT9_STAGES][SOFT9_STAGE_STATES] = {};
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    // Sized once in the constructor, from the adapter's limit but at least 96 registers. The size
    // is also the bound for the constant calls and for decoding vertex shaders.
    std::vector<std::array<float, 4>> m_vsConstants;
    std::array<float, 4> m_psConstants[SOFT9_PS_CONSTANTS] = {};
    // Made at the first Present that shows something and dropped with the swap chain, since its
    // size follows the back buffer's.
    Win32Dib* m_dib = nullptr;
    // The back buffer and its count of writes the window's pixels were converted from (0: none):
    // a frame that changed nothing need not be converted again.
    uint64_t m_dibFrom = 0, m_dibVersion = 0;
    CSoft9Raster* m_raster = Soft9RasterCreate();
    std::unique_ptr<CSoft9Recorder> m_recorder;   // when frames are written for the benchmarks
};

// Answers the questions about adapters out of the list it was built with; no real hardware is
// asked. A bad adapter index fails before the list is read, because each later check runs only
// while the result is still D3D_OK.
class CSoft9D3D final : public TSoft9Object<IDirect3D9> {
public:
    explicit CSoft9D3D(std::vector<Soft9Adapter> adapters) : m_adapters(std::move(adapters)) {}

    uint32_t GetAdapterCount() override { return (uint32_t)m_adapters.size(); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                 D3DADAPTER_IDENTIFIER9* identifier) override {
        HRESULT result = Soft9Injected("GetAdapterIdentifier");
        if (result == D3D_OK && (adapter >= m_adapters.size() || !identifier))
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK)
            *identifier = m_adapters[adapter].identifier;
        return Soft9Note("GetAdapterIdentifier", result, "%u", adapter);
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        // Modes are listed for one display format; another format gives a count of 0, and
        // EnumAdapterModes then refuses any index.
        if (adapter >= m_adapters.size() || format != D3DFMT_X8R8G8B8)
            return 0;
        return (uint32_t)m_adapters[adapter].modes.size();
    }
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index,
                             D3DDISPLAYMODE* mode) override {
        HRESULT result = Soft9Injected("EnumAdapterModes");
        // A bad adapter needs no test of its own here: its mode count is 0, so an index of 0 is
        // already too large.
        if (result == D3D_OK && (!mode || index >= GetAdapterModeCount(adapter, format)))
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK)
            *mode = m_adapters[adapter].modes[index];
        return Soft9Note("EnumAdapterModes", result, "%u %u", adapter, index);
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override {
        HRESULT result = Soft9Injected("GetAdapterDisplayMode");
        if (result == D3D_OK && (adapter >= m_adapters.size() || !mode))
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK)
            *mode = m_adapters[adapter].desktop;
        return Soft9Note("GetAdapterDisplayMode", result, "%u", adapter);
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                              uint32_t usage, uint32_t resourceType, uint32_t format) override {
        HRESULT result = Soft9Injected("CheckDeviceFormat");
        if (result == D3D_OK && adapter >= m_adapters.size())
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK) {
            const Soft9Adapter& info = m_adapters[adapter];
            // The usage decides which list is searched: render targets have their own, and any
            // other usage is looked up among the texture formats. The device type, the adapter
            // format and the resource type play no part in the answer.
            const std::vector<uint32_t>& list =
                (usage & D3DUSAGE_RENDERTARGET) ? info.renderTargetFormats : info.textureFormats;
            if (std::find(list.begin(), list.end(), format) == list.end())
                result = D3DERR_NOTAVAILABLE;
        }
        return Soft9Note("CheckDeviceFormat", result, "usage 0x%x format %u", usage, format);
    }
    HRESULT CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                   uint32_t renderTargetFormat, uint32_t depthFormat) override {
        HRESULT result = Soft9Injected("CheckDepthStencilMatch");
        if (result == D3D_OK && adapter >= m_adapters.size())
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK) {
            // The answer depends on the depth format alone; the render target's format is just
            // logged.
            const Soft9Adapter& info = m_adapters[adapter];
            if (std::find(info.depthFormats.begin(), info.depthFormats.end(), depthFormat) ==
                info.depthFormats.end())
                result = D3DERR_NOTAVAILABLE;
        }
        return Soft9Note("CheckDepthStencilMatch", result, "%u %u", renderTargetFormat,
                         depthFormat);
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType,
                                       uint32_t surfaceFormat, int32_t windowed, uint32_t type,
                                       uint32_t* qualityLevels) override {
        HRESULT result = Soft9Injected("CheckDeviceMultiSampleType");
        if (result == D3D_OK && adapter >= m_adapters.size())
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK) {
            const Soft9Adapter& info = m_adapters[adapter];
            // A quality of 0 stands for not offered. The non-maskable type reports the adapter's
            // own number of levels, a listed type reports one, and a type in neither place stays
            // at 0 and is refused. The level count is written on success and only if the caller
            // passed a pointer.
            uint32_t quality = 0;
            if (type == D3DMULTISAMPLE_NONMASKABLE)
                quality = info.nonMaskableQuality;
            else if (std::find(info.multiSampleTypes.begin(), info.multiSampleTypes.end(), type) !=
                     info.multiSampleTypes.end())
                quality = 1;
            if (!quality)
                result = D3DERR_NOTAVAILABLE;
            else if (qualityLevels)
                *qualityLevels = quality;
        }
        return Soft9Note("CheckDeviceMultiSampleType", result, "%u", type);
    }
    HRESULT GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3DCAPS9* caps) override {
        HRESULT result = Soft9Injected("GetDeviceCaps");
        if (result == D3D_OK && (adapter >= m_adapters.size() || !caps))
            result = D3DERR_INVALIDCALL;
        // This reads the adapter's entry, so it has to come after the check above has put the
        // index in range. An adapter may be set to have no capabilities at all, which gives the
        // same answer as a device type it does not offer.
        if (result == D3D_OK &&
            (m_adapters[adapter].capsFail || deviceType != m_adapters[adapter].caps.DeviceType))
            result = D3DERR_NOTAVAILABLE;
        if (result == D3D_OK) {
            *caps = m_adapters[adapter].caps;
            caps->AdapterOrdinal = adapter;
        }
        return Soft9Note("GetDeviceCaps", result, "%u %u", adapter, deviceType);
    }
    HRESULT CreateDevice(uint32_t adapter, uint32_t deviceType, Win32Hwnd focusWindow,
                         uint32_t behaviour, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        HRESULT result = Soft9Injected("CreateDevice");
        // A pure device together with software vertex processing is a contradiction and is refused
        // as an invalid call, before the question whether such a device is allowed here.
        bool pureSoftware =
            (behaviour & D3DCREATE_PUREDEVICE) && (behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        if (result == D3D_OK && (adapter >= m_adapters.size() || !params || !device ||
                                 (!focusWindow && !params->hDeviceWindow) || pureSoftware))
            result = D3DERR_INVALIDCALL;
        if (result == D3D_OK && !Soft9DeviceAllowed(behaviour, *params))
            result = D3DERR_NOTAVAILABLE;
        CSoft9Device* created = nullptr;
        if (result == D3D_OK) {
            // The device window falls back to the focus window before the swap chain is made,
            // because MakeSwapChain may measure that window for the back buffer size. The caller's
            // parameters are filled in as well and come back with the values used.
            created = new CSoft9Device(this, m_adapters[adapter], behaviour);
            if (!params->hDeviceWindow)
                params->hDeviceWindow = focusWindow;
            result = created->MakeSwapChain(params);
            if (FAILED(result)) {
                // The device exists but has no swap chain. Releasing it runs the destructor, which
                // copes with the missing surfaces and gives back the reference on this factory.
                created->Release();
                created = nullptr;
            }
        }
        if (device)
            *device = created;
        return Soft9Note(
            "CreateDevice", result, "behaviour 0x%x %ux%u format %u depth %u", behaviour,
            params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0,
            params ? params->BackBufferFormat : 0, params ? params->AutoDepthStencilFormat : 0);
    }

    std::vector<Soft9Adapter> m_adapters;
};

// Three outcomes can be set up: null, as when the library is missing or its version differs; an
// exception; or a factory with the configured adapters. The test for null comes first and wins
// when both failures are configured.
IDirect3D9* Soft9Create(uint32_t sdkVersion) {
    Soft9Config config = Soft9CurrentConfig();
    if (config.libraryMissing || sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (config.createThrows)
        throw Soft9CreateFailure();
    return new CSoft9D3D(config.adapters);
}

// Sets up the state that does not depend on a swap chain. There is no back buffer yet, so
// CreateDevice has to call MakeSwapChain before the device can be used.
CSoft9Device::CSoft9Device(CSoft9D3D* d3d, const Soft9Adapter& adapter, uint32_t behaviour)
    : m_d3d(d3d), m_adapter(adapter), m_behaviour(behaviour) {
    m_d3d->AddRef();
    // An unset or empty variable leaves the recorder null, and the calls to it test for that.
    if (const char* capture = getenv("QV_SOFT9_CAPTURE"); capture && *capture)
        m_recorder = std::make_unique<CSoft9Recorder>(capture);
    // The ramp starts as the identity. Entry 128 is 128 * 257 = 0x8080, and Present keeps the
    // upper byte, which is 128 again; entry 255 reaches the full 0xFFFF.
    for (uint32_t i = 0; i < 256; ++i)
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = (uint16_t)(i * 0x101);
    SetDefaultStates();
    m_vsConstants.assign(std::max(adapter.caps.MaxVertexShaderConst, 96u), {});
}

// A new device's states; a reset device starts from them again, as Direct3D's does.
void CSoft9Device::SetDefaultStates() {
    // Everything goes to zero first, so a state that is not named below reads as 0 after a reset
    // whatever it held before.
    std::fill(std::begin(m_renderStates), std::end(m_renderStates), 0u);
    for (auto& sampler : m_samplerStates)
        std::fill(std::begin(sampler), std::end(sampler), 0u);
    for (auto& stage : m_stageStates)
        std::fill(std::begin(stage), std::end(stage), 0u);
    m_renderStates[D3DRS_ZENABLE] = 1;
    m_renderStates[D3DRS_NORMALIZENORMALS] = 0;
    m_renderStates[D3DRS_FILLMODE] = 3;
    m_renderStates[D3DRS_ZWRITEENABLE] = 1;
    m_renderStates[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_renderStates[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_renderStates[D3DRS_CULLMODE] = 3;
    m_renderStates[D3DRS_ZFUNC] = 4;
    m_renderStates[D3DRS_ALPHAFUNC] = 8;
    m_renderStates[D3DRS_STENCILPASS] = 1;
    m_renderStates[D3DRS_STENCILFUNC] = 8;
    m_renderStates[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    m_renderStates[D3DRS_COLORWRITEENABLE] = 0xF;
    m_renderStates[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    m_renderStates[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    m_renderStates[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    m_renderStates[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    m_renderStates[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_renderStates[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;   // a new device's factor is opaque white
    for (auto& sampler : m_samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = 1;
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = 1;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // Stage 0 multiplies the texture by CURRENT, which is the diffuse colour there, and the later
    // stages are off. Each stage starts with the coordinate set of its own number.
    for (uint32_t stage = 0; stage < SOFT9_STAGES; ++stage) {
        uint32_t* states = m_stageStates[stage];
        states[D3DTSS_COLOROP] = stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
        states[D3DTSS_ALPHAOP] = stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
        states[D3DTSS_COLORARG1] = states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        states[D3DTSS_COLORARG2] = states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        states[D3DTSS_TEXCOORDINDEX] = stage;
    }
}

CSoft9Device::~CSoft9Device() {
    DropSwapChain();   // draws what is queued, releasing what it holds
    Soft9Hold(m_stream, (IDirect3DVertexBuffer9*)nullptr);
    Soft9Hold(m_indices, (IDirect3DIndexBuffer9*)nullptr);
    Soft9Hold(m_declaration, (IDirect3DVertexDeclaration9*)nullptr);
    for (IDirect3DBaseTexture9*& texture : m_textures)
        Soft9Hold(texture, (IDirect3DBaseTexture9*)nullptr);
    Soft9Hold(m_vertexShader, (IDirect3DVertexShader9*)nullptr);
    Soft9Hold(m_pixelShader, (IDirect3DPixelShader9*)nullptr);
    // The raster goes after DropSwapChain has flushed it and the bindings are released. The
    // factory's reference goes last.
    Soft9RasterDestroy(m_raster);
    m_d3d->Release();
}

// The colour formats a back buffer may have; CreateRenderTarget accepts the same list.
static bool Soft9IsBackBufferFormat(uint32_t format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 ||
           format == D3DFMT_X4R4G4B4 || format == D3DFMT_R8G8B8;
}

// Fills in the missing parameters on a copy and checks them before it touches anything. A refusal
// therefore leaves the old swap chain, the stored parameters and the caller's structure as they
// were.
HRESULT CSoft9Device::MakeSwapChain(D3DPRESENT_PARAMETERS* params) {
    D3DPRESENT_PARAMETERS chosen = *params;
    if (chosen.Windowed && chosen.BackBufferFormat == D3DFMT_UNKNOWN)
        chosen.BackBufferFormat = m_adapter.desktop.Format;
    // In a window, a missing width or height is taken from the client area, each by itself. The
    // minimum of 1 covers a window whose client area is empty, which would otherwise ask for a
    // surface without pixels.
    if (chosen.Windowed && (!chosen.BackBufferWidth || !chosen.BackBufferHeight)) {
        Win32Rect client = {};
        Win32GetClientRect(chosen.hDeviceWindow, &client);
        if (!chosen.BackBufferWidth)
            chosen.BackBufferWidth = (uint32_t)std::max(1, client.right - client.left);
        if (!chosen.BackBufferHeight)
            chosen.BackBufferHeight = (uint32_t)std::max(1, client.bottom - client.top);
    }
    const std::vector<uint32_t>& depths = m_adapter.depthFormats;
    // A full-screen request gets nothing filled in for it, so an unknown format or a zero size is
    // judged here as it stands. The automatic depth format must be one the adapter lists.
    if (!Soft9IsBackBufferFormat(chosen.BackBufferFormat) ||
        !Soft9SurfaceFits(chosen.BackBufferFormat, chosen.BackBufferWidth, chosen.BackBufferHeight,
                          1) ||
        (chosen.EnableAutoDepthStencil &&
         std::find(depths.begin(), depths.end(), chosen.AutoDepthStencilFormat) == depths.end()))
        return D3DERR_NOTAVAILABLE;
    if (!chosen.BackBufferCount)
        chosen.BackBufferCount = 1;
    // The checks are over, so the old surfaces can go. From here on the function ends in success,
    // and the caller gets the completed parameters back.
    DropSwapChain();
    m_params = chosen;
    *params = chosen;
    m_backBuffer = new CSoft9Surface(
        chosen.BackBufferFormat, chosen.BackBufferWidth, chosen.BackBufferHeight,
        D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, chosen.MultiSampleType, chosen.MultiSampleQuality,
        (chosen.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    // The target's reference comes on top of the one kept in m_backBuffer; DropSwapChain gives up
    // both.
    Soft9Hold(m_target, (IDirect3DSurface9*)m_backBuffer);
    if (chosen.EnableAutoDepthStencil) {
        m_autoDepth =
            new CSoft9Surface(chosen.AutoDepthStencilFormat, chosen.BackBufferWidth,
                              chosen.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                              chosen.MultiSampleType, chosen.MultiSampleQuality, false);
        // The new depth surface starts at the far plane with stencil 0, so a first draw without a
        // clear passes the default depth test instead of meeting whatever a new surface holds.
        Soft9ClearDepth(*m_autoDepth, 0, 0, chosen.BackBufferWidth, chosen.BackBufferHeight,
                        D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 1.0f, 0);
        Soft9Hold(m_depth, (IDirect3DSurface9*)m_autoDepth);
    }
    m_viewport = {0, 0, chosen.BackBufferWidth, chosen.BackBufferHeight, 0.0f, 1.0f};
    // A full-screen device takes the whole display with its window.
    if (!chosen.Windowed && chosen.hDeviceWindow)
        Win32SetWindowPos(chosen.hDeviceWindow, 0, 0, (int32_t)chosen.BackBufferWidth,
                          (int32_t)chosen.BackBufferHeight);
    // A new swap chain ends an open scene and the lost state; nothing else here clears the lost
    // flag.
    m_inScene = false;
    m_lost = false;
    return D3D_OK;
}

// Flushes before it releases, since queued draws still use the surfaces. Each step copes with a
// null pointer, so it can run on a device that never got a swap chain. The target and depth slots
// may name the same surfaces as the two owned pointers, which is why references are dropped in
// both places.
void CSoft9Device::DropSwapChain() {
    Soft9RasterFlush(m_raster);
    Soft9Hold(m_target, (IDirect3DSurface9*)nullptr);
    Soft9Hold(m_depth, (IDirect3DSurface9*)nullptr);
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_autoDepth)
        m_autoDepth->Release();
    m_backBuffer = m_autoDepth = nullptr;
    if (m_dib)
        Win32DeleteDib(m_dib);
    m_dib = nullptr;
    m_dibFrom = 0;
}

HRESULT CSoft9Device::TestCooperativeLevel() {
    HRESULT result = Soft9Injected("TestCooperativeLevel");
    // A lost device asks for a reset until MakeSwapChain succeeds. A failure injected here comes
    // through as it is.
    if (result == D3D_OK && m_lost)
        result = D3DERR_DEVICENOTRESET;
    return Soft9Note("TestCooperativeLevel", result, "-");
}

// Replaces the swap chain first and restores the default state after that has worked. If it fails,
// the bindings and states stay as they are, but the device counts as lost.
HRESULT CSoft9Device::Reset(D3DPRESENT_PARAMETERS* params) {
    HRESULT result = Soft9Injected("Reset");
    if (result == D3D_OK && (!params || (params->Flags & 0x80000000)))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && !Soft9DeviceAllowed(m_behaviour, *params))
        result = D3DERR_NOTAVAILABLE;
    if (result == D3D_OK) {
        // Without a window of its own the request keeps the one the device already had, which
        // MakeSwapChain may need for the size.
        if (!params->hDeviceWindow)
            params->hDeviceWindow = m_params.hDeviceWindow;
        result = MakeSwapChain(params);
    }
    if (result == D3D_OK) {   // a reset device starts from the default state
        Soft9Hold(m_stream, (IDirect3DVertexBuffer9*)nullptr);
        Soft9Hold(m_indices, (IDirect3DIndexBuffer9*)nullptr);
        Soft9Hold(m_declaration, (IDirect3DVertexDeclaration9*)nullptr);
        for (IDirect3DBaseTexture9*& texture : m_textures)
            Soft9Hold(texture, (IDirect3DBaseTexture9*)nullptr);
        Soft9Hold(m_vertexShader, (IDirect3DVertexShader9*)nullptr);
        Soft9Hold(m_pixelShader, (IDirect3DPixelShader9*)nullptr);
        m_fvf = 0;
        SetDefaultStates();
    }
    // This covers refused parameters and injected failures too: after a failed reset
    // TestCooperativeLevel reports that a reset is still needed.
    if (FAILED(result))
        m_lost = true;
    return Soft9Note("Reset", result, "%ux%u format %u depth %u",
                     params ? params->BackBufferWidth : 0, params ? params->BackBufferHeight : 0,
                     params ? params->BackBufferFormat : 0,
                     params ? params->AutoDepthStencilFormat : 0);
}

// Fills a surface with a pattern that changes from pixel to pixel and from frame to frame.
static void Soft9Scramble(CSoft9Surface& surface, uint32_t frame) {
    // The frame number seeds a simple multiplicative sequence that gives a new word every four
    // bytes, so the same frame number gives the same pattern. The version goes up at the end
    // because the contents have changed.
    uint32_t word = frame * 0x85EBCA77u;
    for (size_t at = 0; at + 4 <= surface.m_bits.size(); at += 4) {
        word = word * 1664525u + 1013904223u;
        memcpy(surface.m_bits.data() + at, &word, 4);
    }
    ++surface.m_version;
}

// The parts of a depth surface a draw may leave: the depth, and the stencil where it has one.
static uint32_t Soft9DepthParts(const CSoft9Surface& depth) {
    // Among the formats, D24S8 is the one treated as having a stencil part.
    return SOFT9_UNSEEN_DEPTH | (depth.m_format == D3DFMT_D24S8 ? SOFT9_UNSEEN_STENCIL : 0u);
}

// The parts of a surface that undrawn frames left: nothing of it counts as set again since.
static void Soft9MarkUnseen(CSoft9Surface& surface, uint32_t parts) {
    // Part 0 is the depth and part 1 the stencil, their flags being neighbouring bits. Setting the
    // extent back to 0 by 0 means no area of that part counts as cleared since.
    surface.m_unseen |= parts;
    for (uint32_t part = 0; part < 2; ++part)
        if (parts & (SOFT9_UNSEEN_DEPTH << part))
            surface.m_seenExtent[part][0] = surface.m_seenExtent[part][1] = 0;
}

// Whether a draw into target reads parts of the depth surface that undrawn frames left.
static bool Soft9UnseenParts(const CSoft9Surface& depth, const CSoft9Surface& target,
                             uint32_t parts) {
    // A part is a problem when the draw reads it, it is marked unseen, and the target reaches
    // beyond the area cleared since. For a 640x480 target a cleared 800x600 is enough, while
    // 640x240 is not. The whole target is taken as the area read, whatever the viewport.
    for (uint32_t part = 0; part < 2; ++part)
        if ((parts & depth.m_unseen & (SOFT9_UNSEEN_DEPTH << part)) &&
            (target.m_width > depth.m_seenExtent[part][0] ||
             target.m_height > depth.m_seenExtent[part][1]))
            return true;
    return false;
}

// Ends a frame: flushes the draws, then either spoils the surfaces of an undrawn frame or converts
// the back buffer and shows it. Both ways wait for the refresh when there is a window, so undrawn
// frames keep the same pace. An open scene is refused.
HRESULT CSoft9Device::Present(const Win32Rect* source, const Win32Rect* dest, Win32Hwnd window,
                              const void* dirtyRegion) {
    HRESULT result = Soft9Injected("Present");
    if (result == D3D_OK && (m_inScene || !m_backBuffer))
        result = D3DERR_INVALIDCALL;
    // An injected loss sticks: the device stays lost until a reset succeeds.
    if (result == D3DERR_DEVICELOST)
        m_lost = true;
    Win32Hwnd shown = window ? window : m_params.hDeviceWindow;
    if (result == D3D_OK)
        Soft9RasterFlush(m_raster);
    if (result == D3D_OK && !Soft9FramesDrawn()) {
        // An undrawn frame: what the next frame finds is a pattern, not what this one would
        // have left.
        Soft9Scramble(*m_backBuffer, m_presents);
        m_backBuffer->m_unseen |= SOFT9_UNSEEN_COLOR;
        if (m_autoDepth) {
            Soft9Scramble(*m_autoDepth, m_presents);
            Soft9MarkUnseen(*m_autoDepth, Soft9DepthParts(*m_autoDepth));
        }
        if (shown)
            WaitForRefresh(shown);
    } else if (result == D3D_OK && shown) {
        // The window stand-in shows 24-bit pixels; it keeps what it shows for read-back.
        uint32_t width = m_backBuffer->m_width, height = m_backBuffer->m_height;
        // The width is rounded up to a multiple of four pixels, which makes a row of 3-byte pixels
        // a multiple of four bytes, as a DIB's rows are. A width of 1366 becomes 1368, or 4104
        // bytes a row.
        uint32_t dibWidth = (width + 3) & ~3u;
        if (!m_dib)
            m_dib = Win32CreateDib(dibWidth, height);
        uint8_t* bits = Win32DibGetBits(m_dib);
        uint32_t bytes = Soft9FormatBytes(m_backBuffer->m_format);
        bool argb32 =
            m_backBuffer->m_format == D3DFMT_A8R8G8B8 || m_backBuffer->m_format == D3DFMT_X8R8G8B8;
        // Compared before the two fields below are overwritten. The surface's identity is part of
        // the test, because a new back buffer could have the same version number as the old one.
        bool converted =
            m_dibFrom == m_backBuffer->m_uid && m_dibVersion == m_backBuffer->m_version;
        m_dibFrom = m_backBuffer->m_uid;
        m_dibVersion = m_backBuffer->m_version;
        // Rows are independent: bands of them convert on the drawing threads.
        Soft9RunJobs(converted ? 0 : (height + SOFT9_BAND - 1) / SOFT9_BAND, [&](uint32_t band) {
            // Bands are 32 rows and the last may be shorter: 600 rows make 19 bands, and the last
            // covers rows 576 to 599. No two bands write the same row, so they need no locking.
            for (uint32_t y = band * SOFT9_BAND; y < std::min(height, (band + 1) * SOFT9_BAND);
                 ++y) {
                const uint8_t* row =
                    m_backBuffer->m_bits.data() + (size_t)y * m_backBuffer->m_pitch;
                uint8_t* out = bits + (size_t)y * dibWidth * 3;
                for (uint32_t x = 0; x < width; ++x) {
                    uint32_t argb;
                    if (argb32)   // only the colour is shown: the bytes are read as they are
                        memcpy(&argb, row + x * 4, 4);
                    else
                        argb = Soft9UnpackColor(m_backBuffer->m_format, row + x * bytes);
                    // A DIB stores blue first. Each channel goes through its own ramp of 16-bit
                    // entries, of which the upper byte is shown.
                    out[x * 3 + 0] = (uint8_t)(m_gamma.blue[argb & 0xFF] >> 8);
                    out[x * 3 + 1] = (uint8_t)(m_gamma.green[(argb >> 8) & 0xFF] >> 8);
                    out[x * 3 + 2] = (uint8_t)(m_gamma.red[(argb >> 16) & 0xFF] >> 8);
                }
            }
        });
        // The wait comes after the conversion, so that just handing over the finished picture is
        // left to do once the refresh has come.
        WaitForRefresh(shown);
        Win32PresentDib(shown, m_dib);
    }
    if (result == D3D_OK)
        ++m_presents;
    // Closes the recorded frame. A refused Present does not get here, so the draws before it and
    // after it stay in one frame.
    if (result == D3D_OK && m_recorder)
        m_recorder->Present();
    return Soft9Note("Present", result, "%u", m_presents);
}

HRESULT CSoft9Device::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) {
    HRESULT result = Soft9Injected("GetDisplayMode");
    if (result == D3D_OK && (swapChain || !mode))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        *mode = DisplayMode();
    return Soft9Note("GetDisplayMode", result, "%u", swapChain);
}

D3DDISPLAYMODE CSoft9Device::DisplayMode() const {
    // In a window the desktop's mode stays in force. Full screen reports the swap chain's own
    // parameters, whose refresh rate may be 0 for the default.
    if (m_params.Windowed)
        return m_adapter.desktop;
    return {m_params.BackBufferWidth, m_params.BackBufferHeight,
            m_params.FullScreen_RefreshRateInHz, m_params.BackBufferFormat};
}

// The first refresh after now (nanoseconds) at hz refreshes a second. Refreshes fall on whole
// multiples of the period since the clock's start, worked out in integers so that they never
// drift; hz is at most SOFT9_MAX_REFRESH, which keeps every product within 64 bits.
constexpr uint32_t SOFT9_MAX_REFRESH = 1000;
static uint64_t Soft9NextRefresh(uint64_t now, uint32_t hz) {
    constexpr uint64_t second = 1000000000;
    // Counts the refreshes up to now and adds one, splitting off whole seconds to keep the
    // products small. At 60 Hz and now = 1000000000 the count is 61, which falls at 1016666667.
    uint64_t next = now / second * hz + now % second * hz / second + 1;
    // Rounds up, so a thread woken at that very time counts the refresh as past. At 1016666667 the
    // count above is 62; one nanosecond earlier it would be 61 again and the thread would wait for
    // the same refresh twice.
    return next / hz * second + (next % hz * second + hz - 1) / hz;
}

// A display takes a new frame only at its next refresh, and a swap chain synchronised with it
// holds the presenting thread until then; the client leaves its frame rate to that wait when
// vertical sync is on. A late frame waits for the next refresh, not for a whole period. Without
// a display nothing is shown, so nothing waits: headless runs step their frames themselves.
void CSoft9Device::WaitForRefresh(Win32Hwnd window) {
    // Two settings wait, the default and one refresh; any other value returns at once.
    uint32_t interval = m_params.PresentationInterval;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_ONE)
        return;
    uint32_t hz = DisplayMode().RefreshRate;
    if (!hz || hz > SOFT9_MAX_REFRESH)   // the adapter's default rate: the desktop's
        hz = m_adapter.desktop.RefreshRate;
    // Without a usable rate from the desktop either there is no period to wait for, and the limit
    // on the arithmetic above must hold.
    if (!hz || hz > SOFT9_MAX_REFRESH)
        return;
    // The clock, the sleep and the test whether a window is shown come from outside, so a caller
    // can replace them. The time is read just before the sleep, which lets a late frame aim at the
    // refresh after now.
    Soft9PresentPacing pacing = Soft9CurrentPacing();
    if (pacing.shown(window))
        pacing.sleepUntil(Soft9NextRefresh(pacing.now(), hz));
}

HRESULT CSoft9Device::SetDialogBoxMode(int32_t enable) {
    m_dialogBoxMode = enable;
    return Soft9Note("SetDialogBoxMode", Soft9Injected("SetDialogBoxMode"), "%d", enable);
}

void CSoft9Device::SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3DGAMMARAMP* ramp) {
    if (ramp)
        m_gamma = *ramp;
    // The ramp is applied during conversion, so the window's pixels are out of date although the
    // back buffer's version has not changed. Clearing the field makes the next Present convert
    // again.
    m_dibFrom = 0;
    Soft9Note("SetGammaRamp", D3D_OK, "flags %u", flags);
}

void CSoft9Device::GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* ramp) {
    if (ramp)
        *ramp = m_gamma;
}

// Scenes do not nest: a second BeginScene is refused. Draw requires an open scene, while Present
// and StretchRect refuse one.
HRESULT CSoft9Device::BeginScene() {
    HRESULT result = Soft9Injected("BeginScene");
    if (result == D3D_OK && m_inScene)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_inScene = true;
    return Soft9Note("BeginScene", result, "-");
}

HRESULT CSoft9Device::EndScene() {
    HRESULT result = Soft9Injected("EndScene");
    if (result == D3D_OK && !m_inScene)
        result = D3DERR_INVALIDCALL;
    // Closed whatever the result, so after a failed EndScene the next BeginScene is accepted.
    m_inScene = false;
    return Soft9Note("EndScene", result, "-");
}

HRESULT CSoft9Device::EvictManagedResources() {
    return Soft9Note("EvictManagedResources", Soft9Injected("EvictManagedResources"), "-");
}

HRESULT CSoft9Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                    IDirect3DSurface9** surface) {
    HRESULT result = Soft9Injected("GetBackBuffer");
    if (result == D3D_OK && (swapChain || index || !surface || !m_backBuffer))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        // The caller gets a reference of its own and has to release it. GetRenderTarget and
        // GetDepthStencilSurface do the same.
        m_backBuffer->AddRef();
        *surface = m_backBuffer;
    }
    return Soft9Note("GetBackBuffer", result, "%u", index);
}

HRESULT CSoft9Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    HRESULT result = Soft9Injected("GetDepthStencilSurface");
    if (result == D3D_OK && !surface)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && !m_depth)
        result = D3DERR_NOTAVAILABLE;   // the system answers so when none is set
    if (result == D3D_OK) {
        m_depth->AddRef();
        *surface = m_depth;
    }
    return Soft9Note("GetDepthStencilSurface", result, "-");
}

HRESULT CSoft9Device::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
    if (index || !surface || !m_target)
        return D3DERR_INVALIDCALL;
    m_target->AddRef();
    *surface = m_target;
    return D3D_OK;
}

// Changes the target for later draws. Slot 0 is the only one, a null surface is refused, and the
// surface must have been created as a render target.
HRESULT CSoft9Device::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
    HRESULT result = Soft9Injected("SetRenderTarget");
    auto* soft = static_cast<CSoft9Surface*>(surface);
    if (result == D3D_OK && (index || !soft || !(soft->m_usage & D3DUSAGE_RENDERTARGET)))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        // Draws already queued were meant for the old target, so they are finished before it is
        // let go.
        Soft9RasterFlush(m_raster);
        Soft9Hold(m_target, surface);
        // Setting a render target resets the viewport to the whole target.
        m_viewport = {0, 0, soft->m_width, soft->m_height, 0.0f, 1.0f};
    }
    return Soft9Note("SetRenderTarget", result, "%ux%u", soft ? soft->m_width : 0,
                     soft ? soft->m_height : 0);
}

HRESULT CSoft9Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    HRESULT result = Soft9Injected("SetDepthStencilSurface");
    auto* soft = static_cast<CSoft9Surface*>(surface);
    // A null surface passes: it unbinds the depth buffer. Clears of depth or stencil are refused
    // from then on until another is bound.
    if (result == D3D_OK && soft && !Soft9IsDepthFormat(soft->m_format))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        Soft9RasterFlush(m_raster);
        Soft9Hold(m_depth, surface);
    }
    return Soft9Note("SetDepthStencilSurface", result, "%ux%u", soft ? soft->m_width : 0,
                     soft ? soft->m_height : 0);
}

HRESULT CSoft9Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multiSample, uint32_t quality,
                                                int32_t discard, IDirect3DSurface9** surface,
                                                void* shared) {
    HRESULT result = Soft9Injected("CreateDepthStencilSurface");
    // A wrong format is the caller's error, while a size that does not fit is reported as a lack
    // of video memory. The order matters when both apply: the first failure is kept.
    if (result == D3D_OK && (!surface || !Soft9IsDepthFormat(format)))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && !Soft9SurfaceFits(format, width, height, 1))
        result = D3DERR_OUTOFVIDEOMEMORY;
    result = Soft9Created(result, surface, [&] {
        return new CSoft9Surface(format, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                 multiSample, quality, false);
    });
    return Soft9Note("CreateDepthStencilSurface", result, "%ux%u format %u", width, height, format);
}

HRESULT CSoft9Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multiSample, uint32_t quality, int32_t lockable,
                                         IDirect3DSurface9** surface, void* shared) {
    HRESULT result = Soft9Injected("CreateRenderTarget");
    if (result == D3D_OK && (!surface || !Soft9IsBackBufferFormat(format)))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && !Soft9SurfaceFits(format, width, height, 1))
        result = D3DERR_OUTOFVIDEOMEMORY;
    result = Soft9Created(result, surface, [&] {
        return new CSoft9Surface(format, width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                 multiSample, quality, lockable != 0);
    });
    return Soft9Note("CreateRenderTarget", result, "%ux%u format %u", width, height, format);
}

// Makes a surface without render-target or depth usage that can be locked. Unlike for render
// targets, a size that does not fit is an invalid call here, and so is the managed pool.
HRESULT CSoft9Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                  uint32_t pool, IDirect3DSurface9** surface,
                                                  void* shared) {
    HRESULT result = Soft9Injected("CreateOffscreenPlainSurface");
    if (result == D3D_OK &&
        (!surface || !Soft9SurfaceFits(format, width, height, 1) || pool == D3DPOOL_MANAGED))
        result = D3DERR_INVALIDCALL;
    result = Soft9Created(result, surface, [&] {
        return new CSoft9Surface(format, width, height, 0, pool, 0, 0, true);
    });
    return Soft9Note("CreateOffscreenPlainSurface", result, "%ux%u format %u pool %u", width,
                     height, format, pool);
}

// Copies the source rectangle onto the destination rectangle, nearest source pixel per
// destination pixel; pixels are converted through ARGB when the formats differ.
static void Soft9Blit(const CSoft9Surface& source, const Win32Rect& from, CSoft9Surface& dest,
                      const Win32Rect& to) {
    // Both rectangles must lie inside their surfaces, since nothing is checked here. Block formats
    // have no bytes for a single pixel and have to be kept out by the caller.
    uint32_t sourceBytes = Soft9FormatBytes(source.m_format);
    uint32_t destBytes = Soft9FormatBytes(dest.m_format);
    uint32_t fromWidth = (uint32_t)(from.right - from.left);
    uint32_t fromHeight = (uint32_t)(from.bottom - from.top);
    uint32_t toWidth = (uint32_t)(to.right - to.left);
    uint32_t toHeight = (uint32_t)(to.bottom - to.top);
    bool same = source.m_format == dest.m_format;
    for (uint32_t y = 0; y < toHeight; ++y) {
        // Going from 4 rows to 2 reads rows 0 and 2; going from 2 to 4 reads 0, 0, 1, 1. The
        // product is formed in 64 bits so that it cannot overflow.
        uint32_t sy = (uint32_t)from.top + (uint32_t)((uint64_t)y * fromHeight / toHeight);
        const uint8_t* in = source.m_bits.data() + (size_t)sy * source.m_pitch;
        uint8_t* out = dest.m_bits.data() + (size_t)(to.top + (int32_t)y) * dest.m_pitch;
        // With equal formats and widths a row can be copied in one piece, even if the heights
        // differ.
        if (same && fromWidth == toWidth) {
            memcpy(out + (size_t)to.left * destBytes, in + (size_t)from.left * sourceBytes,
                   (size_t)toWidth * destBytes);
            continue;
        }
        for (uint32_t x = 0; x < toWidth; ++x) {
            uint32_t sx = (uint32_t)from.left + (uint32_t)((uint64_t)x * fromWidth / toWidth);
            const uint8_t* pixel = in + (size_t)sx * sourceBytes;
            uint8_t* target = out + (size_t)(to.left + (int32_t)x) * destBytes;
            if (same)
                memcpy(target, pixel, destBytes);
            else
                Soft9PackColor(dest.m_format, Soft9UnpackColor(source.m_format, pixel), target);
        }
    }
}

// A read of a back buffer while frames are not drawn sees what they did not draw, as does a read
// of a frame target before a drawn frame drew it again.
static void Soft9CheckRead(const CSoft9Surface& surface) {
    if (Soft9ReadsUnseen(surface))
        Soft9NoteUnseenRead();
}

// A draw, clear or copy into a frame target that an undrawn frame drops: its colour becomes the
// pattern, once for each run of undrawn frames, as a back buffer's does at an undrawn Present.
void CSoft9Device::DropFrameTargetColor(CSoft9Surface& target) {
    // The flag shows that the pattern is already in place. A later draw, copy or whole clear in a
    // drawn frame removes it, and the next undrawn frame then scrambles the surface again.
    if (target.m_unseen & SOFT9_UNSEEN_COLOR)
        return;
    Soft9RasterFlushAll();   // draws queued earlier may still read or write it
    Soft9Scramble(target, m_presents);
    target.m_unseen |= SOFT9_UNSEEN_COLOR;
}

HRESULT CSoft9Device::StretchRect(IDirect3DSurface9* source, const Win32Rect* sourceRect,
                                  IDirect3DSurface9* dest, const Win32Rect* destRect,
                                  uint32_t filter) {
    HRESULT result = Soft9Injected("StretchRect");
    auto* from = static_cast<CSoft9Surface*>(source);
    auto* to = static_cast<CSoft9Surface*>(dest);
    Win32Rect fromRect = {}, toRect = {};
    if (result == D3D_OK) {
        // Refuses a copy of a surface onto itself, a copy inside a scene, and a destination that
        // is no render target. Sources in block or depth formats are refused as well, because
        // Soft9Blit works on single colour pixels.
        if (!from || !to || from == to || m_inScene || !(to->m_usage & D3DUSAGE_RENDERTARGET) ||
            Soft9IsBlockFormat(from->m_format) || Soft9IsDepthFormat(from->m_format) ||
            !Soft9FormatBytes(to->m_format))
            result = D3DERR_INVALIDCALL;
    }
    if (result == D3D_OK) {
        fromRect = sourceRect ? *sourceRect
                              : Win32Rect{0, 0, (int32_t)from->m_width, (int32_t)from->m_height};
        toRect =
            destRect ? *destRect : Win32Rect{0, 0, (int32_t)to->m_width, (int32_t)to->m_height};
        // Tested after the defaults are filled in, so the caller's rectangles and the
        // whole-surface ones go through the same check.
        if (!from->ValidRect(fromRect) || !to->ValidRect(toRect))
            result = D3DERR_INVALIDCALL;
    }
    // In an undrawn frame the copy is replaced by the pattern, and the call still reports success
    // as the drawn one would.
    if (result == D3D_OK && to->m_frameTarget && !Soft9FramesDrawn()) {
        DropFrameTargetColor(*to);
    } else if (result == D3D_OK) {
        // Queued draws may write the source or use the destination, so they are finished before a
        // pixel is read. The check for unseen contents belongs to the read and comes before the
        // copy.
        Soft9RasterFlushAll();
        Soft9CheckRead(*from);
        Soft9Blit(*from, fromRect, *to, toRect);
        ++to->m_version;
        if (to->m_frameTarget)   // a drawn frame draws it anew
            to->m_unseen &= ~SOFT9_UNSEEN_COLOR;
    }
    return Soft9Note("StretchRect", result, "filter %u", filter);
}

// Copies a render target into system memory, the one way pixels are read back here. Since the byte
// store is copied as a whole, format, width and height must be equal, and a multisampled source is
// refused.
HRESULT CSoft9Device::GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                          IDirect3DSurface9* dest) {
    HRESULT result = Soft9Injected("GetRenderTargetData");
    auto* from = static_cast<CSoft9Surface*>(renderTarget);
    auto* to = static_cast<CSoft9Surface*>(dest);
    if (result == D3D_OK && (!from || !to || !(from->m_usage & D3DUSAGE_RENDERTARGET) ||
                             to->m_pool != D3DPOOL_SYSTEMMEM || from->m_format != to->m_format ||
                             from->m_width != to->m_width || from->m_height != to->m_height ||
                             from->m_multiSample != D3DMULTISAMPLE_NONE))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        Soft9RasterFlushAll();
        Soft9CheckRead(*from);
        to->m_bits = from->m_bits;
        ++to->m_version;
        // Reading the back buffer is what makes the recorder write a file. The flush above has
        // finished the draws, so the hash in the header is that of the final pixels.
        if (m_recorder && from == m_backBuffer)
            m_recorder->Write(*from);
    }
    return Soft9Note("GetRenderTargetData", result, "%ux%u", from ? from->m_width : 0,
                     from ? from->m_height : 0);
}

HRESULT CSoft9Device::SetViewport(const D3DVIEWPORT9* viewport) {
    HRESULT result = Soft9Injected("SetViewport");
    auto* target = static_cast<CSoft9Surface*>(m_target);
    // The sums are formed in 64 bits: X = 0xFFFFFFFF with a width of 2 would wrap to 1 in 32 bits
    // and pass. Keeping the viewport inside the target is what Clear relies on for its rectangle.
    if (result == D3D_OK &&
        (!viewport || !target || (uint64_t)viewport->X + viewport->Width > target->m_width ||
         (uint64_t)viewport->Y + viewport->Height > target->m_height))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_viewport = *viewport;
    return Soft9Note("SetViewport", result, "%u %u %u %u", viewport ? viewport->X : 0,
                     viewport ? viewport->Y : 0, viewport ? viewport->Width : 0,
                     viewport ? viewport->Height : 0);
}

HRESULT CSoft9Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

static void Soft9ClearDepth(CSoft9Surface& depth, uint32_t x0, uint32_t y0, uint32_t x1,
                            uint32_t y1, uint32_t flags, float z, uint32_t stencil) {
    // Writes the rectangle from (x0, y0) up to but not including (x1, y1), cut to the surface. In
    // 32-bit pixels the depth takes the upper 24 bits and the stencil the lower 8: z = 0.5 with
    // stencil 3 gives 0x80000003.
    uint32_t z24 = (uint32_t)std::lround(std::clamp(z, 0.0f, 1.0f) * 16777215.0f);
    uint16_t z16 = (uint16_t)std::lround(std::clamp(z, 0.0f, 1.0f) * 65535.0f);
    for (uint32_t y = y0; y < std::min(y1, depth.m_height); ++y) {
        uint8_t* row = depth.m_bits.data() + (size_t)y * depth.m_pitch;
        for (uint32_t x = x0; x < std::min(x1, depth.m_width); ++x) {
            // The 16-bit format has no stencil bits, so just the depth flag matters for it.
            if (depth.m_format == D3DFMT_D16) {
                if (flags & D3DCLEAR_ZBUFFER)
                    memcpy(row + x * 2, &z16, 2);
                continue;
            }
            // The old word is read first so that a clear of one part keeps the other: the depth
            // clear retains the low byte and the stencil clear retains the rest.
            uint32_t value;
            memcpy(&value, row + x * 4, 4);
            if (flags & D3DCLEAR_ZBUFFER)
                value = (value & 0xFF) | z24 << 8;
            if (flags & D3DCLEAR_STENCIL)
                value = (value & ~0xFFu) | (stencil & 0xFF);
            memcpy(row + x * 4, &value, 4);
        }
    }
}

// Clears the viewport's rectangle of the target, the depth and the stencil as the flags ask. The
// bookkeeping for captures, versions and unseen parts is done first on the calling thread; the
// pixels follow in bands.
HRESULT CSoft9Device::Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t color,
                            float z, uint32_t stencil) {
    HRESULT result = Soft9Injected("Clear");
    auto* target = static_cast<CSoft9Surface*>(m_target);
    auto* depth = static_cast<CSoft9Surface*>(m_depth);
    // Lists of rectangles are not supported, so the count must be 0. Clearing depth or stencil
    // needs a bound depth surface, and stencil also needs a format that has one.
    if (result == D3D_OK &&
        (count || ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) ||
         ((flags & D3DCLEAR_STENCIL) && depth && depth->m_format != D3DFMT_D24S8)))
        result = D3DERR_INVALIDCALL;
    // Keeps the caller's flags for the log, since the colour flag may be taken out below.
    const uint32_t asked = flags;
    if (result == D3D_OK && (flags & D3DCLEAR_TARGET) && target && target->m_frameTarget) {
        if (!Soft9FramesDrawn()) {
            DropFrameTargetColor(*target);
            // The target keeps its pattern, but the call goes on, because the depth and stencil
            // flags may still ask for work.
            flags &= ~D3DCLEAR_TARGET;
        } else {
            target->m_unseen &= ~SOFT9_UNSEEN_COLOR;   // a drawn frame draws it anew
        }
    }
    if (result == D3D_OK) {
        Soft9RasterFlush(m_raster);
        // Recorded before the pixels change: if this is the frame's first record, the recorder
        // first saves the back buffer as the frame found it.
        if (m_recorder && target == m_backBuffer)
            m_recorder->Clear(*target, flags, color, z, stencil, m_viewport);
        if ((flags & D3DCLEAR_TARGET) && target)
            ++target->m_version;
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth)
            ++depth->m_version;
        uint32_t x0 = m_viewport.X, y0 = m_viewport.Y;
        uint32_t x1 = x0 + m_viewport.Width, y1 = y0 + m_viewport.Height;
        // A clear of a whole surface leaves it as a drawn frame would.
        const auto whole = [&](const CSoft9Surface* surface) {
            return surface && x0 == 0 && y0 == 0 && x1 >= surface->m_width &&
                   y1 >= surface->m_height;
        };
        if ((flags & D3DCLEAR_TARGET) && whole(target))
            target->m_unseen &= ~SOFT9_UNSEEN_COLOR;
        const uint32_t cleared = ((flags & D3DCLEAR_ZBUFFER) ? SOFT9_UNSEEN_DEPTH : 0u) |
                                 ((flags & D3DCLEAR_STENCIL) ? SOFT9_UNSEEN_STENCIL : 0u);
        // Removes just the parts that were cleared; a clear of the depth alone leaves the stencil
        // marked.
        if (whole(depth))
            depth->m_unseen &= ~cleared;
        // A clear from the corner that does not cover the whole depth surface still makes its area
        // count as set. The area is replaced when the new one is at least as large both ways:
        // after 320x240 a clear of 640x480 is taken over, while one of 200x600 changes nothing.
        for (uint32_t part = 0; depth && x0 == 0 && y0 == 0 && part < 2; ++part) {
            uint32_t* extent = depth->m_seenExtent[part];
            if ((cleared & (SOFT9_UNSEEN_DEPTH << part)) && x1 >= extent[0] && y1 >= extent[1])
                extent[0] = x1, extent[1] = y1;
        }
        uint32_t bytes = target ? Soft9FormatBytes(target->m_format) : 0;
        uint8_t pixel[4] = {};
        // The colour is converted to the target's format once, and the bands copy the finished
        // bytes.
        if (target)
            Soft9PackColor(target->m_format, color, pixel);
        // Bands of rows clear on the drawing threads.
        Soft9RunJobs((y1 - y0 + SOFT9_BAND - 1) / SOFT9_BAND, [&](uint32_t band) {
            // A viewport 100 rows high gives 4 bands, the last with 4 rows. The bands share no
            // rows, so they can run at the same time.
            uint32_t from = y0 + band * SOFT9_BAND, to = std::min(y1, from + SOFT9_BAND);
            if ((flags & D3DCLEAR_TARGET) && target) {
                for (uint32_t y = from; y < std::min(to, target->m_height); ++y) {
                    uint8_t* row = target->m_bits.data() + (size_t)y * target->m_pitch;
                    uint32_t end = std::min(x1, target->m_width);
                    if (bytes == 4) {   // a copy of known size is a store, not a call
                        for (uint32_t x = x0; x < end; ++x)
                            memcpy(row + (size_t)x * 4, pixel, 4);
                        continue;
                    }
                    for (uint32_t x = x0; x < end; ++x)
                        memcpy(row + (size_t)x * bytes, pixel, bytes);
                }
            }
            // The depth surface may be smaller than the target; Soft9ClearDepth cuts the rectangle
            // to the surface it gets.
            if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth)
                Soft9ClearDepth(*depth, x0, from, x1, to, flags, z, stencil);
        });
    }
    return Soft9Note("Clear", result, "flags %u color 0x%08x z %g stencil %u", asked, color,
                     (double)z, stencil);
}

HRESULT CSoft9Device::SetRenderState(uint32_t state, uint32_t value) {
    HRESULT result = Soft9Injected("SetRenderState");
    // The index is checked because it addresses an array; the value is stored as it comes and
    // judged when a draw uses it.
    if (result == D3D_OK && state >= SOFT9_RENDER_STATES)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_renderStates[state] = value;
    return Soft9Note("SetRenderState", result, "%u %u", state, value);
}

HRESULT CSoft9Device::GetRenderState(uint32_t state, uint32_t* value) {
    if (state >= SOFT9_RENDER_STATES || !value)
        return D3DERR_INVALIDCALL;
    *value = m_renderStates[state];
    return D3D_OK;
}

HRESULT CSoft9Device::SetMaterial(const D3DMATERIAL9* material) {
    HRESULT result = Soft9Injected("SetMaterial");
    if (result == D3D_OK && !material)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_material = *material;
    return Soft9Note("SetMaterial", result, "-");
}

HRESULT CSoft9Device::SetClipPlane(uint32_t index, const float* plane) {
    HRESULT result = Soft9Injected("SetClipPlane");
    // Two limits apply: the number of planes the adapter claims, and the six that the array holds.
    if (result == D3D_OK && (index >= m_adapter.caps.MaxUserClipPlanes || index >= 6 || !plane))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    return Soft9Note("SetClipPlane", result, "%u", index);
}

HRESULT CSoft9Device::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf,
                                         uint32_t pool, IDirect3DVertexBuffer9** buffer,
                                         void* shared) {
    HRESULT result = Soft9Injected("CreateVertexBuffer");
    if (result == D3D_OK && (!buffer || !bytes))
        result = D3DERR_INVALIDCALL;
    // A size above the limit is reported as a lack of video memory, while zero bytes or a null out
    // pointer is an invalid call.
    if (result == D3D_OK && bytes > SOFT9_MAX_BYTES)
        result = D3DERR_OUTOFVIDEOMEMORY;
    result =
        Soft9Created(result, buffer, [&] { return new CSoft9VertexBuffer(bytes, usage, pool); });
    return Soft9Note("CreateVertexBuffer", result, "%u usage 0x%x pool %u", bytes, usage, pool);
}

HRESULT CSoft9Device::CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t format,
                                        uint32_t pool, IDirect3DIndexBuffer9** buffer,
                                        void* shared) {
    HRESULT result = Soft9Injected("CreateIndexBuffer");
    // Index buffers are 16-bit only; Draw reads their bytes as 16-bit indices without looking at a
    // format.
    if (result == D3D_OK && (!buffer || !bytes || format != D3DFMT_INDEX16))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && bytes > SOFT9_MAX_BYTES)
        result = D3DERR_OUTOFVIDEOMEMORY;
    result =
        Soft9Created(result, buffer, [&] { return new CSoft9IndexBuffer(bytes, usage, pool); });
    return Soft9Note("CreateIndexBuffer", result, "%u usage 0x%x pool %u", bytes, usage, pool);
}

HRESULT CSoft9Device::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                      uint32_t offset, uint32_t stride) {
    // One stream without an offset is supported. A refused call leaves the bound buffer as it was.
    if (stream || offset)
        return Soft9Note("SetStreamSource", D3DERR_INVALIDCALL, "%u", stream);
    Soft9Hold(m_stream, buffer);
    m_streamStride = stride;
    return Soft9Note("SetStreamSource", D3D_OK, "stride %u", stride);
}

HRESULT CSoft9Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    Soft9Hold(m_indices, buffer);
    return Soft9Note("SetIndices", D3D_OK, "%s", buffer ? "buffer" : "none");
}

// A vertex format code and a declaration exclude each other: setting the code drops the
// declaration, and setting a declaration clears the code. Codes with bits in the upper half are
// refused before either is touched.
HRESULT CSoft9Device::SetFVF(uint32_t fvf) {
    HRESULT result = fvf & 0xFFFF0000 ? D3DERR_INVALIDCALL : D3D_OK;
    if (result == D3D_OK) {
        m_fvf = fvf;
        Soft9Hold(m_declaration, (IDirect3DVertexDeclaration9*)nullptr);
    }
    return Soft9Note("SetFVF", result, "0x%x", fvf);
}

HRESULT CSoft9Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                              IDirect3DVertexDeclaration9** declaration) {
    HRESULT result = Soft9Injected("CreateVertexDeclaration");
    if (result == D3D_OK && (!elements || !declaration))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        auto* created = new CSoft9Declaration();
        // Copies up to the end marker, whose stream number is 0xFF, and at most 64 elements, so an
        // array without a marker does not run on without end.
        for (uint32_t i = 0; i < 64 && elements[i].Stream != 0xFF; ++i)
            created->m_elements.push_back(elements[i]);
        *declaration = created;
    } else if (declaration) {
        *declaration = nullptr;
    }
    return Soft9Note("CreateVertexDeclaration", result, "-");
}

HRESULT CSoft9Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    Soft9Hold(m_declaration, declaration);
    // Unbinding with null leaves the vertex format code alone, so a code set earlier stays in
    // force.
    if (declaration)
        m_fvf = 0;
    return Soft9Note("SetVertexDeclaration", D3D_OK, "-");
}

// The common end of the three draw calls. It gathers the state into one input structure and then
// does one of two things: check the draw and mark what it would have changed, or record it and
// pass it to the rasteriser. The caller passes the vertices because they may come from a buffer or
// straight from its own memory.
HRESULT CSoft9Device::Draw(const Soft9DrawCall& call, const uint8_t* vertices, size_t vertexBytes,
                           uint32_t stride) {
    HRESULT result = D3D_OK;
    if (!m_inScene || !m_target)
        result = D3DERR_INVALIDCALL;
    // A call with no primitives succeeds without effect, but still needs an open scene and a
    // target.
    if (result == D3D_OK && call.primitiveCount) {
        auto* declaration = static_cast<CSoft9Declaration*>(m_declaration);
        auto* indices = static_cast<CSoft9IndexBuffer*>(m_indices);
        Soft9DrawInput input = {};
        input.target = static_cast<CSoft9Surface*>(m_target);
        input.depth = static_cast<CSoft9Surface*>(m_depth);
        input.viewport = m_viewport;
        // From here the structure mostly points into the device's own arrays rather than copying
        // them. It describes this draw only until a setter changes those arrays.
        input.renderStates = m_renderStates;
        input.clipPlanes = m_clipPlanes;
        input.vertices = vertices;
        input.vertexBytes = vertexBytes;
        input.stride = stride;
        if (indices) {
            input.indices = reinterpret_cast<const uint16_t*>(indices->m_bits.data());
            // The count comes from the buffer's size in bytes, two for each index.
            input.indexCount = indices->m_bits.size() / 2;
        }
        input.fvf = m_fvf;
        if (declaration) {
            input.elements = declaration->m_elements.data();
            input.elementCount = (uint32_t)declaration->m_elements.size();
        }
        if (m_vertexShader)
            input.vertexProgram = &static_cast<CSoft9VertexShader*>(m_vertexShader)->m_program;
        input.vsConstants = m_vsConstants.data();
        input.vsConstantCount = (uint32_t)m_vsConstants.size();
        input.pixelShader = m_pixelShader;
        if (m_pixelShader)
            input.pixelProgram = &static_cast<CSoft9PixelShader*>(m_pixelShader)->m_program;
        input.psConstants = m_psConstants;
        input.textures = m_textures;
        input.samplerStates = m_samplerStates;
        input.stageStates = m_stageStates;
        // The parts of the depth surface the draw reads and those it may write.
        const uint32_t depthParts = input.depth ? Soft9DepthParts(*input.depth) : 0u;
        // Depth is read when the depth test is on and stencil when the stencil test is on, each
        // limited to what the surface has. With both tests on, a D16 surface still gives the depth
        // part alone.
        const uint32_t reads =
            depthParts & ((m_renderStates[D3DRS_ZENABLE] ? SOFT9_UNSEEN_DEPTH : 0u) |
                          (m_renderStates[D3DRS_STENCILENABLE] ? SOFT9_UNSEEN_STENCIL : 0u));
        // A part that is not tested is not written either, so the writes are taken out of the
        // reads. Depth also needs its write state on; stencil counts as written whenever its test
        // is on, without a look at the operations or the mask.
        const uint32_t writes =
            reads &
            ((m_renderStates[D3DRS_ZWRITEENABLE] ? SOFT9_UNSEEN_DEPTH : 0u) | SOFT9_UNSEEN_STENCIL);
        // In an undrawn frame the draw is still checked, so the caller gets an error where the
        // check finds one. The marks are set only when the draw would have gone ahead.
        if ((input.target == m_backBuffer || input.target->m_frameTarget) && !Soft9FramesDrawn()) {
            result = Soft9RasterCheckDraw(m_raster, input, call);
            if (result == D3D_OK) {
                if (input.target == m_backBuffer)
                    m_backBuffer->m_unseen |= SOFT9_UNSEEN_COLOR;
                else
                    DropFrameTargetColor(*input.target);
                if (input.depth)
                    Soft9MarkUnseen(*input.depth, writes);
            }
            return result;
        }
        // This happens before the draw, so the target does not count as unseen while it is being
        // drawn.
        if (input.target->m_frameTarget)   // a drawn frame draws it anew
            input.target->m_unseen &= ~SOFT9_UNSEEN_COLOR;
        // Asked before the draw is queued, while the marks still describe what the draw will find.
        if (input.depth && Soft9UnseenParts(*input.depth, *input.target, reads))
            Soft9NoteUnseenRead();
        // Recorded before the rasteriser gets the draw, because the first record of a frame holds
        // the back buffer as it was. Draws into other targets are not recorded; what they leave in
        // a texture enters the file through the texture's contents.
        if (m_recorder && input.target == m_backBuffer)
            m_recorder->Draw(input, call, static_cast<CSoft9VertexShader*>(m_vertexShader),
                             m_vsConstants.data(), (uint32_t)m_vsConstants.size());
        result = Soft9RasterDraw(m_raster, input, call);
    }
    return result;
}

// Draws from the bound stream, with the buffer's whole size as the bound. The start vertex goes
// into the call's first field, which is counted in vertices here and in indices for indexed draws.
HRESULT CSoft9Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    auto* stream = static_cast<CSoft9VertexBuffer*>(m_stream);
    HRESULT result = Soft9Injected("DrawPrimitive");
    if (result == D3D_OK && !stream)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        result = Draw({type, primitiveCount, false, 0, startVertex}, stream->m_bits.data(),
                      stream->m_bits.size(), m_streamStride);
    return Soft9Note("DrawPrimitive", result, "%u, %u, %u", type, startVertex, primitiveCount);
}

// The start index and the base vertex decide what is read. The minimum index and the vertex count
// are the caller's hints and are just logged.
HRESULT CSoft9Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertexIndex,
                                           uint32_t minIndex, uint32_t numVertices,
                                           uint32_t startIndex, uint32_t primitiveCount) {
    auto* stream = static_cast<CSoft9VertexBuffer*>(m_stream);
    HRESULT result = Soft9Injected("DrawIndexedPrimitive");
    if (result == D3D_OK && (!stream || !m_indices))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        result = Draw({type, primitiveCount, true, baseVertexIndex, startIndex},
                      stream->m_bits.data(), stream->m_bits.size(), m_streamStride);
    return Soft9Note("DrawIndexedPrimitive", result, "%u, %d, %u, %u, %u, %u", type,
                     baseVertexIndex, minIndex, numVertices, startIndex, primitiveCount);
}

HRESULT CSoft9Device::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount,
                                      const void* vertexData, uint32_t stride) {
    // The caller's vertices are read before the call returns; stream 0 is unset afterwards.
    uint32_t count = 0;
    // Works out how many vertices the caller's memory must hold, as no buffer size is there to
    // ask. Four triangles take 12 vertices as a list and 6 as a strip or fan; an unknown type
    // gives 0.
    switch (type) {
        case D3DPT_LINELIST:
            count = primitiveCount * 2;
            break;
        case D3DPT_LINESTRIP:
            count = primitiveCount + 1;
            break;
        case D3DPT_TRIANGLELIST:
            count = primitiveCount * 3;
            break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            count = primitiveCount + 2;
            break;
        default:
            break;
    }
    // The log carries the bounds of the pre-transformed positions: x0, y0, x1, y1.
    float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    // Takes the first two floats of each vertex, so a stride below 8 bytes is skipped. Without
    // vertices the box keeps its starting values, with the minimum above the maximum.
    for (uint32_t i = 0; i < count && vertexData && stride >= sizeof(float[2]); ++i) {
        float xy[2];
        memcpy(xy, static_cast<const uint8_t*>(vertexData) + (size_t)i * stride, sizeof(xy));
        box[0] = std::min(box[0], xy[0]), box[1] = std::min(box[1], xy[1]);
        box[2] = std::max(box[2], xy[0]), box[3] = std::max(box[3], xy[1]);
    }
    HRESULT result = Soft9Injected("DrawPrimitiveUP");
    if (result == D3D_OK && (!vertexData || !stride))
        result = D3DERR_INVALIDCALL;
    // The byte count passed on is exactly the vertices counted above, which gives Draw a bound
    // although the memory is the caller's.
    if (result == D3D_OK)
        result = Draw({type, primitiveCount, false, 0, 0}, static_cast<const uint8_t*>(vertexData),
                      (size_t)count * stride, stride);
    if (result == D3D_OK) {
        Soft9Hold(m_stream, (IDirect3DVertexBuffer9*)nullptr);
        m_streamStride = 0;
    }
    return Soft9Note("DrawPrimitiveUP", result, "%u, %u, %u, %g %g %g %g", type, primitiveCount,
                     stride, box[0], box[1], box[2], box[3]);
}

// Block formats are accepted by name, and others if they have a pixel size and are neither depth
// nor index formats.
static bool Soft9IsTextureFormat(uint32_t format) {
    return Soft9IsBlockFormat(format) ||
           (Soft9FormatBytes(format) && !Soft9IsDepthFormat(format) && format != D3DFMT_INDEX16);
}

HRESULT CSoft9Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                    uint32_t usage, uint32_t format, uint32_t pool,
                                    IDirect3DTexture9** texture, void* shared) {
    HRESULT result = Soft9Injected("CreateTexture");
    uint32_t chain = width && height ? Soft9MipCount(width, height) : 0;
    // A level count of 0 asks for the full chain, and a larger count is cut to it. With a chain of
    // 5, requests for 0, 3 and 9 levels give 5, 3 and 5. The log shows the number after this step.
    levels = levels ? std::min(levels, chain) : chain;
    // Each side is held to the adapter's limit, and a texture that is drawn into must be in the
    // default pool.
    if (result == D3D_OK &&
        (!texture || !Soft9IsTextureFormat(format) || width > m_adapter.caps.MaxTextureWidth ||
         height > m_adapter.caps.MaxTextureHeight ||
         ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK && !Soft9SurfaceFits(format, width, height, levels))
        result = D3DERR_INVALIDCALL;
    result = Soft9Created(result, texture, [&] {
        return new CSoft9Texture(width, height, levels, usage, format, pool);
    });
    return Soft9Note("CreateTexture", result, "%ux%u levels %u usage 0x%x format %u pool %u", width,
                     height, levels, usage, format, pool);
}

HRESULT CSoft9Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool,
                                        IDirect3DCubeTexture9** texture, void* shared) {
    HRESULT result = Soft9Injected("CreateCubeTexture");
    uint32_t chain = edge ? Soft9MipCount(edge, edge) : 0;
    levels = levels ? std::min(levels, chain) : chain;
    // The six faces are sized as one surface six times as high. The edge is tested against the
    // adapter's limit first, which keeps a huge edge from reaching the multiplication.
    if (result == D3D_OK &&
        (!texture || !Soft9IsTextureFormat(format) || edge > m_adapter.caps.MaxTextureWidth ||
         !Soft9SurfaceFits(format, edge, edge * 6, levels)))
        result = D3DERR_INVALIDCALL;
    result = Soft9Created(result, texture,
                          [&] { return new CSoft9CubeTexture(edge, levels, usage, format, pool); });
    return Soft9Note("CreateCubeTexture", result, "%u levels %u format %u pool %u", edge, levels,
                     format, pool);
}

// Copies the changed regions of a system-memory texture into a default-pool texture of the same
// format and top size. Cube textures are refused, since the casts give null for them. The source
// may have more levels than the destination but not fewer.
HRESULT CSoft9Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    HRESULT result = Soft9Injected("UpdateTexture");
    auto* from = dynamic_cast<CSoft9Texture*>(source);
    auto* to = dynamic_cast<CSoft9Texture*>(dest);
    if (result == D3D_OK &&
        (!from || !to || from->m_pool != D3DPOOL_SYSTEMMEM || to->m_pool != D3DPOOL_DEFAULT ||
         from->m_format != to->m_format || from->GetLevelCount() < to->GetLevelCount() ||
         from->m_surfaces[0]->m_width != to->m_surfaces[0]->m_width ||
         from->m_surfaces[0]->m_height != to->m_surfaces[0]->m_height))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK) {
        // Queued draws may still read the old texels, so they are finished before the copy.
        Soft9RasterFlushAll();
        for (CSoft9Surface* level : to->m_surfaces)
            ++level->m_version;
        // The regions are given in texels of the top level. If the whole texture is marked, one
        // rectangle over the top level takes the place of the list.
        std::vector<Win32Rect> regions = from->m_dirty;
        if (from->m_allDirty)
            regions = {{0, 0, (int32_t)from->m_surfaces[0]->m_width,
                        (int32_t)from->m_surfaces[0]->m_height}};
        for (uint32_t level = 0; level < to->GetLevelCount(); ++level) {
            CSoft9Surface& in = *from->m_surfaces[level];
            CSoft9Surface& out = *to->m_surfaces[level];
            for (const Win32Rect& region : regions) {
                // The region at this level, widened to whole blocks and kept inside the level.
                int32_t left = region.left >> level, top = region.top >> level;
                int32_t right = std::max(region.right >> level, left + 1);
                int32_t bottom = std::max(region.bottom >> level, top + 1);
                right = std::min(right, (int32_t)in.m_width);
                bottom = std::min(bottom, (int32_t)in.m_height);
                // A region can lie beyond a level once the edges are cut to its size; there is
                // nothing to copy then.
                if (left >= right || top >= bottom)
                    continue;
                uint32_t unit = 1, unitBytes = Soft9FormatBytes(in.m_format);
                if (Soft9IsBlockFormat(in.m_format)) {
                    unit = 4;
                    // A block covers 4 by 4 texels and takes 8 bytes in DXT1 and 16 in the other
                    // block formats.
                    unitBytes = in.m_format == D3DFMT_DXT1 ? 8 : 16;
                }
                uint32_t firstRow = (uint32_t)top / unit,
                         lastRow = ((uint32_t)bottom + unit - 1) / unit;
                // Left is rounded down to a block and right is rounded up. With DXT1, left 5 and
                // right 9 start at block 1 and end before block 3: offset 8 and 16 bytes.
                uint32_t offset = (uint32_t)left / unit * unitBytes;
                uint32_t bytes =
                    (((uint32_t)right + unit - 1) / unit - (uint32_t)left / unit) * unitBytes;
                // Counts rows of blocks for block formats, where the pitch is the distance between
                // two such rows.
                for (uint32_t row = firstRow; row < lastRow; ++row)
                    memcpy(out.m_bits.data() + (size_t)row * out.m_pitch + offset,
                           in.m_bits.data() + (size_t)row * in.m_pitch + offset, bytes);
            }
        }
        // The source counts as unchanged from here on, so a second call without new changes copies
        // no texels.
        from->m_allDirty = false;
        from->m_dirty.clear();
    }
    return Soft9Note("UpdateTexture", result, "-");
}

HRESULT CSoft9Device::SetTexture(uint32_t sampler, IDirect3DBaseTexture9* texture) {
    // Sixteen slots exist, while the fixed-function stages use the first SOFT9_STAGES of them. A
    // null texture is accepted and empties the slot.
    if (sampler >= 16)
        return Soft9Note("SetTexture", D3DERR_INVALIDCALL, "%u", sampler);
    Soft9Hold(m_textures[sampler], texture);
    return Soft9Note("SetTexture", D3D_OK, "%u %s", sampler, texture ? "texture" : "none");
}

HRESULT CSoft9Device::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
    HRESULT result = Soft9Injected("SetSamplerState");
    // Both indices are checked, as both address the table; the value is stored as it comes.
    if (result == D3D_OK && (sampler >= 16 || state >= SOFT9_SAMPLER_STATES))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_samplerStates[sampler][state] = value;
    return Soft9Note("SetSamplerState", result, "%u %u %u", sampler, state, value);
}

HRESULT CSoft9Device::GetSamplerState(uint32_t sampler, uint32_t state, uint32_t* value) {
    if (sampler >= 16 || state >= SOFT9_SAMPLER_STATES || !value)
        return D3DERR_INVALIDCALL;
    *value = m_samplerStates[sampler][state];
    return D3D_OK;
}

// Stores one word of a stage's state. The cascade is built from these words, and the bump matrices
// and projection flags of pixel shaders are taken from them too.
HRESULT CSoft9Device::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    HRESULT result = Soft9Injected("SetTextureStageState");
    if (result == D3D_OK && (stage >= SOFT9_STAGES || state >= SOFT9_STAGE_STATES))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        m_stageStates[stage][state] = value;
    return Soft9Note("SetTextureStageState", result, "%u %u %u", stage, state, value);
}

HRESULT CSoft9Device::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) {
    if (stage >= SOFT9_STAGES || state >= SOFT9_STAGE_STATES || !value)
        return D3DERR_INVALIDCALL;
    *value = m_stageStates[stage][state];
    return D3D_OK;
}

// Decodes the tokens into a program and keeps a copy of them. The decoder is told how many
// constant registers the device has. A shader that fails to decode or is not allowed is released,
// and the caller gets null.
HRESULT CSoft9Device::CreateVertexShader(const uint32_t* tokens, IDirect3DVertexShader9** shader) {
    HRESULT result = Soft9Injected("CreateVertexShader");
    if (result == D3D_OK && !shader)
        result = D3DERR_INVALIDCALL;
    auto* made = result == D3D_OK ? new CSoft9VertexShader() : nullptr;
    if (made &&
        (!Soft9DecodeVertexShader(tokens, (uint32_t)m_vsConstants.size(), &made->m_program) ||
         !Soft9VertexShaderAllowed(tokens))) {
        made->Release();
        made = nullptr;
        result = D3DERR_INVALIDCALL;
    }
    // The interface passes no length, so the count comes from the decoder; the copy must follow a
    // successful decode. The recorder writes these tokens into its files.
    if (made)
        made->m_tokens.assign(tokens, tokens + made->m_program.tokenCount);
    if (shader)
        *shader = made;
    return Soft9Note("CreateVertexShader", result, "%u slots", made ? made->m_program.slots : 0);
}

HRESULT CSoft9Device::CreatePixelShader(const uint32_t* tokens, IDirect3DPixelShader9** shader) {
    HRESULT result = Soft9Injected("CreatePixelShader");
    if (result == D3D_OK && !shader)
        result = D3DERR_INVALIDCALL;
    auto* made = result == D3D_OK ? new CSoft9PixelShader() : nullptr;
    // The adapter's version is tested first, so an adapter without pixel shaders refuses before
    // any token is read.
    if (made && (m_adapter.caps.PixelShaderVersion < D3DPS_VERSION_1_1 ||
                 !Soft9DecodePixelShader(tokens, &made->m_program))) {
        made->Release();
        made = nullptr;
        result = D3DERR_INVALIDCALL;
    }
    if (made)
        made->m_tokens.assign(tokens, tokens + made->m_program.tokenCount);
    if (shader)
        *shader = made;
    return Soft9Note("CreatePixelShader", result, "%s", made ? "made" : "refused");
}

HRESULT CSoft9Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Null is accepted and returns vertex processing to the fixed functions. SetPixelShader treats
    // null in the same way.
    Soft9Hold(m_vertexShader, shader);
    return Soft9Note("SetVertexShader", D3D_OK, "%s", shader ? "shader" : "none");
}

HRESULT CSoft9Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    Soft9Hold(m_pixelShader, shader);
    return Soft9Note("SetPixelShader", D3D_OK, "%s", shader ? "shader" : "none");
}

HRESULT CSoft9Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    HRESULT result = Soft9Injected("SetVertexShaderConstantF");
    // The start is tested before it is subtracted, so the difference cannot wrap. With 96
    // registers, start 90 and count 10, 10 is more than the 6 that are left and nothing is copied.
    if (result == D3D_OK &&
        (!data || start > m_vsConstants.size() || count > m_vsConstants.size() - start))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        memcpy(m_vsConstants[start].data(), data, count * sizeof(float[4]));
    return Soft9Note("SetVertexShaderConstantF", result, "%u %u", start, count);
}

HRESULT CSoft9Device::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) {
    if (!data || start > m_vsConstants.size() || count > m_vsConstants.size() - start)
        return D3DERR_INVALIDCALL;
    memcpy(data, m_vsConstants[start].data(), count * sizeof(float[4]));
    return D3D_OK;
}

// Pixel-shader constants hold [-1, 1], as the 1.x models' registers do.
HRESULT CSoft9Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    HRESULT result = Soft9Injected("SetPixelShaderConstantF");
    if (result == D3D_OK &&
        (!data || start > SOFT9_PS_CONSTANTS || count > SOFT9_PS_CONSTANTS - start))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        for (uint32_t i = 0; i < count * 4; ++i)
            m_psConstants[start + i / 4][i % 4] = std::clamp(data[i], -1.0f, 1.0f);
    return Soft9Note("SetPixelShaderConstantF", result, "%u %u", start, count);
}

HRESULT CSoft9Device::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) {
    if (!data || start > SOFT9_PS_CONSTANTS || count > SOFT9_PS_CONSTANTS - start)
        return D3DERR_INVALIDCALL;
    memcpy(data, m_psConstants[start].data(), count * sizeof(float[4]));
    return D3D_OK;
}

// This and the functions after it look into the device from outside. The casts are unchecked, so
// the device must be one that this factory made.
uint32_t Soft9DevicePresentCount(IDirect3DDevice9* device) {
    return static_cast<CSoft9Device*>(device)->m_presents;
}

D3DPRESENT_PARAMETERS Soft9DeviceParams(IDirect3DDevice9* device) {
    return static_cast<CSoft9Device*>(device)->m_params;
}

uint32_t Soft9DeviceBehaviour(IDirect3DDevice9* device) {
    return static_cast<CSoft9Device*>(device)->m_behaviour;
}

IDirect3DBaseTexture9* Soft9DeviceTexture(IDirect3DDevice9* device, uint32_t sampler) {
    // The pointer is lent: no reference is added, so it lasts as long as the texture stays bound
    // or the caller holds one of its own.
    return sampler < 16 ? static_cast<CSoft9Device*>(device)->m_textures[sampler] : nullptr;
}

// Runs a vertex shader over a few vertices with the device's constants and without drawing. At
// most SOFT9_LANES vertices are handled in a call; results beyond that are left untouched, so a
// caller with more must split them.
void Soft9ProcessVertices(IDirect3DDevice9* device, IDirect3DVertexShader9* shader, uint32_t count,
                          const float (*inputs)[16][4], Soft9VertexResult* out) {
    auto* self = static_cast<CSoft9Device*>(device);
    const Soft9Program& program = static_cast<CSoft9VertexShader*>(shader)->m_program;
    count = std::min(count, SOFT9_LANES);
    // The program works on lanes: one register component for all vertices side by side. The loops
    // turn the caller's layout around, and lanes without a vertex stay zero.
    Soft9Lanes lanes[16] = {};
    for (uint32_t v = 0; v < count; ++v)
        for (uint32_t reg = 0; reg < 16; ++reg)
            for (uint32_t c = 0; c < 4; ++c)
                lanes[reg].c[c][v] = inputs[v][reg][c];
    Soft9VertexOutputs outputs;
    Soft9RunVertexProgram(program, lanes, self->m_vsConstants.data(),
                          (uint32_t)self->m_vsConstants.size(), &outputs);
    // Turns the lanes back into one result a vertex, leaving out the unused lanes.
    for (uint32_t v = 0; v < count; ++v) {
        Soft9VertexResult& result = out[v];
        for (uint32_t c = 0; c < 4; ++c) {
            result.position[c] = outputs.position.c[c][v];
            result.diffuse[c] = outputs.diffuse.c[c][v];
            result.specular[c] = outputs.specular.c[c][v];
            for (uint32_t t = 0; t < 8; ++t)
                result.texcoord[t][c] = outputs.texcoord[t].c[c][v];
        }
        result.fog = outputs.fog[v];
    }
}

namespace {

using FSoft9Sample = std::function<void(uint32_t, float, float, float, float*)>;

// Stands for the textures of the test hooks: sample(stage, u, v, w, rgba) per lane.
class CSoft9LaneSampler final : public ISoft9Sampler {
public:
    CSoft9LaneSampler(const FSoft9Sample& sample, const Soft9Lanes* coords)
        : m_sample(sample), m_coords(coords) {}
    // The caller gives two coordinates; the third is taken from the coordinate set with the
    // stage's own number.
    void Sample(uint32_t stage, const float* u, const float* v, Soft9Lanes* out) override {
        SampleAt(stage, u, v, m_coords[stage].c[2], out);
    }
    void SampleAt(uint32_t stage, const float* u, const float* v, const float* w,
                  Soft9Lanes* out) override {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float rgba[4] = {};
            m_sample(stage, u[l], v[l], w[l], rgba);
            for (uint32_t c = 0; c < 4; ++c)
                out->c[c][l] = rgba[c];
        }
    }

private:
    // Both members refer to the caller's objects, so the sampler must not outlive the call that
    // made it.
    const FSoft9Sample& m_sample;
    const Soft9Lanes* m_coords;
};

// Shared by both pixel-shader hooks: spreads the pixels over lanes, runs the program with the
// device's constants and bump matrices, and gathers the colours again. Texels come from the caller
// or, when that pointer is null, from the sample function. Missing coordinates count as 0.
uint32_t Soft9ShadeLanes(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, uint32_t count,
                         const float (*colors)[2][4], const float (*texels)[4][4],
                         const float (*texcoords)[4][4], const FSoft9Sample& sample,
                         float (*out)[4]) {
    auto* self = static_cast<CSoft9Device*>(device);
    const Soft9Program& program = static_cast<CSoft9PixelShader*>(shader)->m_program;
    count = std::min(count, SOFT9_LANES);
    Soft9Lanes colorLanes[2] = {}, texelLanes[4] = {}, coordLanes[4] = {}, result;
    for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < 4; ++c) {
            for (uint32_t reg = 0; reg < 2; ++reg)
                colorLanes[reg].c[c][p] = colors[p][reg][c];
            for (uint32_t reg = 0; reg < 4; ++reg) {
                coordLanes[reg].c[c][p] = texcoords ? texcoords[p][reg][c] : 0.0f;
                texelLanes[reg].c[c][p] = texels ? texels[p][reg][c] : 0.0f;
            }
        }
    CSoft9LaneSampler sampler(sample, coordLanes);
    // The first four textures are read ahead, each at its own coordinate set, with the coordinates
    // as given and no division by w.
    if (!texels)
        for (uint32_t reg = 0; reg < 4; ++reg)
            sampler.Sample(reg, coordLanes[reg].c[0], coordLanes[reg].c[1], &texelLanes[reg]);
    float bump[SOFT9_STAGES][4];
    uint32_t projected = 0;
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s) {
        // The four matrix states lie next to each other as float bits, so one copy fetches them.
        memcpy(bump[s], &self->m_stageStates[s][D3DTSS_BUMPENVMAT00], sizeof(bump[s]));
        if (self->m_stageStates[s][D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED)
            projected |= 1u << s;
    }
    uint32_t killed =
        Soft9RunPixelProgram(program, colorLanes, coordLanes, texelLanes, self->m_psConstants,
                             {sampler, bump, projected}, &result);
    for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < 4; ++c)
            out[p][c] = result.c[c][p];
    // Bit p stands for pixel p, and bits of unused lanes are cut off: with 3 pixels the mask is 7.
    // The colours above are written for discarded pixels too.
    return killed & ((1u << count) - 1);
}

}   // namespace

uint32_t Soft9ShadePixels(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, uint32_t count,
                          const float (*colors)[2][4], const float (*texels)[4][4], float (*out)[4],
                          const float (*texcoords)[4][4]) {
    // Dependent reads find nothing but black without textures to read.
    const FSoft9Sample black = [](uint32_t, float, float, float, float* rgba) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    };
    return Soft9ShadeLanes(device, shader, count, colors, texels, texcoords, black, out);
}

uint32_t Soft9ShadePixelsSampled(IDirect3DDevice9* device, IDirect3DPixelShader9* shader,
                                 uint32_t count, const float (*colors)[2][4],
                                 const float (*texcoords)[4][4], const FSoft9Sample& sample,
                                 float (*out)[4]) {
    // The null texel pointer is what makes Soft9ShadeLanes read the texels through the sample
    // function.
    return Soft9ShadeLanes(device, shader, count, colors, nullptr, texcoords, sample, out);
}

namespace {

// Adapts a function without a third coordinate to the sampler interface, asking it once for each
// lane. The function has to fill all four channels, since they are not set beforehand.
class CSoft9TestSampler final : public ISoft9Sampler {
public:
    explicit CSoft9TestSampler(const std::function<void(uint32_t, float, float, float*)>& sample)
        : m_sample(sample) {}
    void Sample(uint32_t stage, const float* u, const float* v, Soft9Lanes* out) override {
        for (uint32_t l = 0; l < SOFT9_LANES; ++l) {
            float rgba[4];
            m_sample(stage, u[l], v[l], rgba);
            for (uint32_t c = 0; c < 4; ++c)
                out->c[c][l] = rgba[c];
        }
    }
    // The third coordinate is dropped, so both ways of sampling give the same result.
    void SampleAt(uint32_t stage, const float* u, const float* v, const float*,
                  Soft9Lanes* out) override {
        Sample(stage, u, v, out);
    }

private:
    const std::function<void(uint32_t, float, float, float*)>& m_sample;
};

}   // namespace

// Runs the fixed-function cascade over a few pixels with the device's stage states and texture
// factor. The count is capped at SOFT9_LANES, and entries of out beyond it are not written.
void Soft9CascadePixels(IDirect3DDevice9* device, uint32_t count, const float (*diffuse)[4],
                        const float (*texcoords)[8][4],
                        const std::function<void(uint32_t, float, float, float*)>& sample,
                        float (*out)[4]) {
    auto* self = static_cast<CSoft9Device*>(device);
    bool textured[SOFT9_STAGES];
    for (uint32_t s = 0; s < SOFT9_STAGES; ++s)
        textured[s] = self->m_textures[s] != nullptr;
    Soft9Cascade cascade = Soft9BuildCascade(self->m_stageStates, textured);
    count = std::min(count, SOFT9_LANES);
    Soft9Lanes diffuseLanes = {}, coordLanes[8] = {}, result;
    for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < 4; ++c) {
            diffuseLanes.c[c][p] = diffuse[p][c];
            for (uint32_t t = 0; t < 8; ++t)
                coordLanes[t].c[c][p] = texcoords[p][t][c];
        }
    CSoft9TestSampler sampler(sample);
    Soft9RunCascade(cascade, diffuseLanes, coordLanes, self->m_renderStates[D3DRS_TEXTUREFACTOR],
                    sampler, &result);
    for (uint32_t p = 0; p < count; ++p)
        for (uint32_t c = 0; c < 4; ++c)
            out[p][c] = result.c[c][p];
}
