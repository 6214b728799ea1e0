// Adapter enumeration: one record per usable adapter with the back end's capability word, the
// compatibility flags, shader limits and the video memory; the adapter and display-mode queries
// and the narrowing of capabilities.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"
#include "platform/win32/Win32Display.h"

// DxAdaptersEnumerate rebuilds this list, and DxAdapterAdd turns each adapter's Direct3D
// capabilities into one record of capability bits. The compatibility flags are settled first,
// because they decide the reported memory and mask several of the bits. The query commands and
// DxAdapterCopy address records by position in the list, which can differ from the Direct3D
// ordinal stored in each. Later narrowing works on a context's adapter record and is published
// through DxReportCaps.
static std::vector<IDx9::DxAdapter> s_adapters;
// Measured once per process; survives reloading the library.
static bool s_videoMemoryKnown;
// In bytes; meaningful only while s_videoMemoryKnown is set, since 0 is also a possible result of
// measuring.
static uint32_t s_videoMemory;

// Multisample quality by anti-alias level with non-maskable multisampling.
static const uint32_t s_qualityVendor10de[5] = {0, 0, 1, 2, 2};
static const uint32_t s_qualityOther[5] = {0, 0, 0, 1, 1};

constexpr uint32_t DX_VENDOR_10DE = 0x10DE;

// Drops the upper half of the token, which only tells vertex from pixel shaders, so 0xFFFF0104
// becomes 0x104 and versions compare as plain numbers.
static uint32_t DxShaderVersion(uint32_t token) {   // major << 8 | minor
    return token & 0xFFFF;
}

// Reads MiB and returns bytes. Parsing stops at the first character that is not a digit of the
// base, so "128 MB" gives 128 MiB, or 134217728, and text without a leading number gives 0.
uint32_t DxVideoMemoryParse(const char16_t* text) {
    // The leading number with automatic base, as the diagnostic text gives MiB.
    const char16_t* at = text;
    while (*at == u' ' || *at == u'\t')
        ++at;
    // Follows the C prefixes: "0x100" is read as 256 and "0100" as 64.
    uint32_t base = 10;
    if (at[0] == u'0' && (at[1] == u'x' || at[1] == u'X')) {
        base = 16;
        at += 2;
    } else if (at[0] == u'0') {
        base = 8;
    }
    uint64_t mib = 0;
    for (;; ++at) {
        uint32_t digit;
        if (*at >= u'0' && *at <= u'9')
            digit = (uint32_t)(*at - u'0');
        else if (*at >= u'a' && *at <= u'f')
            digit = (uint32_t)(*at - u'a' + 10);
        else if (*at >= u'A' && *at <= u'F')
            digit = (uint32_t)(*at - u'A' + 10);
        else
            break;
        // Letters are decoded whatever the base, so this test ends a decimal number at "a" and an
        // octal one at "8".
        if (digit >= base)
            break;
        // Capping at each digit keeps a long digit string from overflowing: 2^32 times 16 and the
        // later shift by 20 both fit in 64 bits.
        mib = std::min<uint64_t>(mib * base + digit, 1ull << 32);
    }
    // 4 GiB and more do not fit the 32-bit field: keep the largest value it holds.
    return (uint32_t)std::min<uint64_t>(mib << 20, 0xFFFFFFFFull);
}

// Returns 0 when there is no text, which makes DxVideoMemory try its other source.
uint32_t DxVideoMemoryFromDiagnostics() {
    std::u16string text = Soft9DiagnosticDisplayMemory();
    return text.empty() ? 0 : DxVideoMemoryParse(text.c_str());
}

// Makes the next DxVideoMemory call that no flag answers measure again.
void DxVideoMemoryForget() {
    s_videoMemoryKnown = false;
    s_videoMemory = 0;
}

static uint32_t DxVideoMemory(uint32_t compatFlags) {
    // The flags override the measurement without storing anything, so a capped adapter does not
    // affect the size reported for others. The 16 MB flag wins if both are set.
    if (compatFlags & COMPAT_VIDMEM_16MB)
        return 0x1000000;
    if (compatFlags & COMPAT_VIDMEM_64MB)
        return 0x4000000;
    if (!s_videoMemoryKnown) {
        s_videoMemory = DxVideoMemoryFromDiagnostics();
        if (!s_videoMemory)
            s_videoMemory = Soft9DirectDrawVideoMemory();
        // Set even if both sources gave 0, so a failed measurement is not repeated for each
        // adapter.
        s_videoMemoryKnown = true;
    }
    return s_videoMemory;
}

// Adds one record, or nothing if the capabilities cannot be read or do not fit the device type.
static void DxAdapterAdd(IDirect3D9* d3d, uint32_t ordinal, uint32_t deviceType) {
    D3DCAPS9 caps;
    if (FAILED(d3d->GetDeviceCaps(ordinal, deviceType, &caps)))
        return;
    bool hwRaster = (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0;
    // A HAL device must rasterise in hardware and any other type must not; a mismatch is skipped.
    if ((deviceType == D3DDEVTYPE_HAL) != hwRaster)
        return;
    IDx9::DxAdapter adapter = {};
    adapter.ordinal = ordinal;
    adapter.deviceType = deviceType;
    adapter.userClipPlanes = caps.MaxUserClipPlanes;
    adapter.psVersion = caps.PixelShaderVersion;
    // A stage is useful only if it can both blend and have a texture bound, so the smaller limit
    // counts.
    adapter.textureStages = std::min(caps.MaxTextureBlendStages, caps.MaxSimultaneousTextures);
    adapter.vsVersion = caps.VertexShaderVersion;
    adapter.maxTextureWidth = caps.MaxTextureWidth;
    adapter.maxTextureHeight = caps.MaxTextureHeight;
    // Must run before the lines below, which test the record's compatFlags.
    DxAdapterClassify(&adapter, (uint16_t)Win32GetVersion());
    if (!adapter.userClipPlanes)
        adapter.compatFlags |= COMPAT_NO_CLIP_PLANES;
    adapter.videoMemory = DxVideoMemory(adapter.compatFlags);

    uint32_t devCaps = DEVCAPS_ENUMERATED;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        devCaps |= DEVCAPS_CUBE_MIPMAP;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) &&
        !(adapter.compatFlags & COMPAT_NO_ANISOTROPY)) {
        // The levels accumulate: a maximum of 8 sets the bits for 4 and 8, but not 16.
        devCaps |= caps.MaxAnisotropy >= 4 ? DEVCAPS_ANISO_4 : 0;
        devCaps |= caps.MaxAnisotropy >= 8 ? DEVCAPS_ANISO_8 : 0;
        devCaps |= caps.MaxAnisotropy >= 16 ? DEVCAPS_ANISO_16 : 0;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        devCaps |= DEVCAPS_TRILINEAR;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        devCaps |= DEVCAPS_GAMMA;
    if (deviceType == D3DDEVTYPE_HAL) {
        devCaps |= DEVCAPS_HAL | DEVCAPS_HW_RASTER;
        if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            devCaps |= DEVCAPS_HW_TNL;
    } else {
        devCaps |= DEVCAPS_REFERENCE;
    }
    // Conditional support counts too, although Direct3D then restricts such textures, for example
    // to no mipmaps.
    if (!(caps.TextureCaps & D3DPTEXTURECAPS_POW2) ||
        (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        devCaps |= DEVCAPS_NONPOW2;
    uint32_t ps = DxShaderVersion(caps.PixelShaderVersion);
    devCaps |= ps >= 0x101 ? DEVCAPS_PS_11 : 0;
    devCaps |= ps >= 0x104 ? DEVCAPS_PS_14 : 0;
    devCaps |= ps >= 0x200 ? DEVCAPS_PS_20 : 0;
    if (DxShaderVersion(caps.VertexShaderVersion) >= 0x101)
        devCaps |= DEVCAPS_VS_11;
    // Emulation reports vertex shader 1.1 and hardware transform whatever the device says. It
    // comes before the clearing steps, so they can still take the vertex shader bit away.
    if (adapter.compatFlags & COMPAT_EMULATE_VERTEX_SHADERS) {
        ASSERT_TEXT(adapter.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                    "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        adapter.vsVersion = 0xFFFE0101;
        devCaps |= DEVCAPS_VS_11 | DEVCAPS_HW_TNL;
    }
    // Vertex shaders are offered only together with pixel shaders of at least 1.1.
    if (ps < 0x101)
        devCaps &= ~DEVCAPS_VS_11;
    if (adapter.compatFlags & COMPAT_NO_PIXEL_SHADERS)
        devCaps &= ~DEVCAPS_PS_11;
    if (adapter.compatFlags & COMPAT_NO_VERTEX_SHADERS)
        devCaps &= ~DEVCAPS_VS_11;
    // Tested after all the clearing, so the pair bit and the constant count are set only if vertex
    // shader support remains. The clamp reports 256 for a device with 8192 constants and 96 for
    // one that states none.
    if (devCaps & DEVCAPS_VS_11) {
        devCaps |= DEVCAPS_VS_PAIR;
        adapter.vsValue = 128;
        adapter.vsConstants = std::clamp(caps.MaxVertexShaderConst, 96u, 256u);
    }
    if (!(adapter.compatFlags & COMPAT_NO_MULTISAMPLE)) {
        static const uint32_t samples[][2] = {
            {2, DEVCAPS_MSAA_2}, {3, DEVCAPS_MSAA_3}, {4, DEVCAPS_MSAA_4}, {8, DEVCAPS_MSAA_8}};
        for (const auto& [type, bit] : samples)
            if (!FAILED(d3d->CheckDeviceMultiSampleType(ordinal, deviceType, D3DFMT_X8R8G8B8, 0,
                                                        type, nullptr)))
                devCaps |= bit;
        uint32_t quality = 0;
        // Non-maskable multisampling is tried only when 2, 3 and 4 samples are all unavailable.
        // The level bits then stand for quality steps, which qualityTable translates by anti-alias
        // level.
        if (!(devCaps & (DEVCAPS_MSAA_2 | DEVCAPS_MSAA_3 | DEVCAPS_MSAA_4)) &&
            !FAILED(d3d->CheckDeviceMultiSampleType(ordinal, deviceType, D3DFMT_X8R8G8B8, 0,
                                                    D3DMULTISAMPLE_NONMASKABLE, &quality))) {
            devCaps |= DEVCAPS_MSAA_2;
            adapter.nonMaskable = 1;
            if (adapter.vendorId == DX_VENDOR_10DE) {
                adapter.qualityTable = s_qualityVendor10de;
                devCaps |= quality > 0 ? DEVCAPS_MSAA_3 : 0;
                devCaps |= quality > 1 ? DEVCAPS_MSAA_4 : 0;
            } else {
                adapter.qualityTable = s_qualityOther;
                devCaps |= quality > 0 ? DEVCAPS_MSAA_4 : 0;
            }
        }
    }
    adapter.devCaps = devCaps;
    s_adapters.push_back(adapter);
}

// Only HAL devices are added. A rejected adapter leaves no gap: if ordinal 0 fails, ordinal 1
// becomes index 0.
void DxAdaptersEnumerate(IDirect3D9* d3d) {
    s_adapters.clear();
    uint32_t count = d3d->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal)
        DxAdapterAdd(d3d, ordinal, D3DDEVTYPE_HAL);
    s_adapters.shrink_to_fit();
}

void DxAdaptersFree() {
    s_adapters.clear();
    s_adapters.shrink_to_fit();
}

// Leaves dest untouched when the index is out of range.
bool DxAdapterCopy(uint32_t index, IDx9::DxAdapter* dest) {
    if (index >= s_adapters.size())
        return false;
    *dest = s_adapters[index];
    return true;
}

void DxReportCaps(DxContext* context) {
    // devMode is the starting value, which the callback can replace through the pointer.
    uint32_t mode = context->devMode;
    DxCallbacks().DdiCbGetMode(context->coreDevice, &mode);
    // Stencil is added only to the reported word, since it depends on the context's depth buffer
    // and not on the adapter.
    DxSetMetric(context, mode, GR_METRIC_CAPS,
                context->adapter.devCaps | (context->depthHasStencil ? DEVCAPS_STENCIL : 0), 0);
}

// Clears the requested bits, then reports, in that order so that the metric shows the reduced set.
uint32_t DxCmdDisableCaps(DxContext* context, const DdiCmdDisableCaps& cmd) {
    constexpr uint32_t allowDisable = DEVCAPS_VS_PAIR | DEVCAPS_VS_11 | DEVCAPS_PS_11;
    ASSERT(cmd.disabledDevCaps & allowDisable);
    uint32_t bits = cmd.disabledDevCaps;
    // The pair bit was granted on the strength of vertex shader support, so it goes with it.
    if (bits & DEVCAPS_VS_11)
        bits |= DEVCAPS_VS_PAIR;
    context->adapter.devCaps &= ~bits;
    DxReportCaps(context);
    return DDI_OK;
}

// Returns the description, capability word and memory size of one list entry. Each output is
// optional and skipped when its pointer is null.
uint32_t DxCmdAdapterInfo(const DdiCmdAdapterInfo& cmd) {
    if (!Dx9Load())
        return DDI_NO_D3D;
    if (cmd.adapter >= s_adapters.size())
        return DDI_NO_DEVICE;
    const IDx9::DxAdapter& adapter = s_adapters[cmd.adapter];
    D3DADAPTER_IDENTIFIER9 identifier;
    DX9_CHECK(Dx9Get()->GetAdapterIdentifier(adapter.ordinal, 0, &identifier));
    if (cmd.text && cmd.chars) {
        uint32_t i = 0;
        // Stops one short of cmd.chars to leave room for the terminator. The cast through uint8_t
        // prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
        for (; i + 1 < cmd.chars && identifier.Description[i]; ++i)
            cmd.text[i] = (char16_t)(uint8_t)identifier.Description[i];
        cmd.text[i] = 0;
    }
    if (cmd.flags)
        *cmd.flags = adapter.devCaps;
    if (cmd.value)
        *cmd.value = adapter.videoMemory;
    return DDI_OK;
}

// Modes are counted and fetched for the same format, X8R8G8B8, so a modeIndex below the count is
// valid for the fetch.
uint32_t DxCmdDisplayMode(const DdiCmdDisplayMode& cmd) {
    if (!Dx9Load())
        return DDI_NO_D3D;
    if (cmd.adapter >= s_adapters.size())
        return DDI_NO_DEVICE;
    IDirect3D9* d3d = Dx9Get();
    uint32_t ordinal = s_adapters[cmd.adapter].ordinal;
    if (cmd.modeIndex >= d3d->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8))
        return DDI_BAD_MODE_INDEX;
    D3DDISPLAYMODE mode;
    DX9_CHECK(d3d->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, cmd.modeIndex, &mode));
    if (cmd.width)
        *cmd.width = mode.Width;
    if (cmd.height)
        *cmd.height = mode.Height;
    // Relies on R8G8B8, A8R8G8B8 and X8R8G8B8 having consecutive format numbers; these report 24
    // bits and everything else 16.
    if (cmd.colorBits)
        *cmd.colorBits = (mode.Format >= D3DFMT_R8G8B8 && mode.Format <= D3DFMT_X8R8G8B8) ? 24 : 16;
    if (cmd.refreshRate)
        *cmd.refreshRate = mode.RefreshRate;
    return DDI_OK;
}
