// Textures: one object per DDI texture id mirroring the core's texture in a Direct3D texture,
// created on first use and filled by the core's blits; format choice, render targets, dirty
// rectangles, read-back, binding, and the texture-memory budget kept by moving first mip levels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/gr/dx9/Dx9Int.h"

// Invariants:
// 1. texArray[id] is the object of id or null; every object is in texList exactly once, least
//    recently used first.
// 2. texAboveBias counts the objects whose level of detail exceeds texBias, except right after
//    a bias change, which resets the count while it moves every texture to the new bias.
// 3. texBound[s] is the id set on sampler s, or DDI_INVALID_ID; destroying an object forgets
//    it there, so the next bind creates the object again.

constexpr uint32_t DX_BUDGET_RAISE_FRAMES = 601;
// Detail is given back only if the total stays this far, 1 MiB, under the budget, so that a raise
// does not lead straight to the next reduction.
constexpr uint32_t DX_BUDGET_MARGIN = 1048576;
// The texture follows the global bias one level behind: bias 2 puts it at level 1.
constexpr uint32_t DX_FLAG_LESS_REDUCTION = 0x8;
// Neither the bias nor the budget may change the level of detail.
constexpr uint32_t DX_FLAG_NEVER_REDUCE = 0x10;
// Keeps the texture out of the budget pass; the global bias still applies.
constexpr uint32_t DX_FLAG_NO_BUDGET = 0x20;
// Together with COMPAT_NO_DXT1_FLAGGED, makes the format choice pass over DXT1 candidates.
constexpr uint32_t DX_FLAG_NO_DXT1 = 0x80;
// Such textures get a raised Direct3D priority and are preloaded on creation, and
// DxTexturesRebuild makes them ahead of ordinary ones.
constexpr uint32_t DX_FLAG_HIGH_PRIORITY = 0x200;
// The index of D3DFMT_DXT1 in s_formats; the two must move together.
constexpr uint32_t DX_FORMAT_DXT1 = 15;

struct IDxFormat {
    uint32_t d3d;
    // Read only by DxTexturesProbeFormats, to decide whether a usable render target format earns
    // DEVCAPS_RT_ALPHA.
    bool alpha;
};
// By GR_FORMAT index; 0 where the device has no format.
static const IDxFormat s_formats[DDI_FORMAT_NONE] = {
    {D3DFMT_A8R8G8B8, true},
    {D3DFMT_X8R8G8B8, false},
    {D3DFMT_A4R4G4B4, true},
    {D3DFMT_A1R5G5B5, true},
    {D3DFMT_R8G8B8, false},
    {D3DFMT_R5G6B5, false},
    {D3DFMT_X1R5G5B5, false},
    {D3DFMT_R32F, false},
    {D3DFMT_A8L8, true},
    {D3DFMT_A4L4, true},
    {0, false},
    {D3DFMT_L8, false},
    {D3DFMT_A8, true},
    {0, false},
    {D3DFMT_V8U8, false},
    {D3DFMT_DXT1, true},
    {D3DFMT_DXT2, true},
    {D3DFMT_DXT3, true},
    {D3DFMT_DXT4, true},
    {D3DFMT_DXT5, true},
    {0, true},
    {D3DFMT_DXT5, false},
    {D3DFMT_DXT5, false},
};

// Zero stands for no device format, also for DDI_FORMAT_NONE and anything beyond it, and leads
// DxTextureCreate to the placeholder.
uint32_t DxFormatToD3D(uint32_t grFormat) {
    return grFormat < DDI_FORMAT_NONE ? s_formats[grFormat].d3d : 0;
}

namespace IDx9 {

// Owns one reference each to m_texture and m_bufferStaging. An object can exist without a Direct3D
// texture, when creation failed or its video memory was given up, so users test m_texture first.
// The destructor unhooks the object from texArray and texList, so a plain delete is enough.
class CDxTexture {
public:
    CDxTexture(DxContext* context, uint32_t textureId)
        : m_context(context), m_textureId(textureId) {}
    ~CDxTexture();

    uint32_t Estimate(uint32_t lod) const;

    IDirect3DBaseTexture9* m_texture = nullptr;
    // System-memory twin of a render target, which cannot be locked itself. It is made on the
    // first update or read-back and kept.
    IDirect3DTexture9* m_bufferStaging = nullptr;
    DxContext* m_context;
    // The smallest priority value among this frame's binds. Infinity lets the first bind's value
    // win the minimum, and the budget reduces large values first.
    float m_priority = std::numeric_limits<float>::infinity();
    // Becomes D3DPOOL_DEFAULT for render targets, which are therefore dropped before a device
    // reset and have no adjustable level of detail.
    uint32_t m_pool = D3DPOOL_MANAGED;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_flags = 0;
    uint32_t m_format = DDI_FORMAT_NONE;
    uint32_t m_bitsPerPixel = 0;
    // The frame number of the last use, which guards against counting the texture's bytes twice in
    // a frame.
    uint32_t m_lastUsed = 0;
    uint32_t m_levels = 0;
    // The most detailed mip level the device may use; 0 is full size.
    uint32_t m_lod = 0;
    uint32_t m_textureId;
    uint32_t m_type = DDI_TEXTURE_2D;
    // The estimate for m_lod, kept so that the budget need not compute it; a change of m_lod must
    // refresh it.
    uint32_t m_memory = 0;
};

}   // namespace IDx9

using IDx9::CDxTexture;

CDxTexture::~CDxTexture() {
    ASSERT(this == m_context->texArray[m_textureId]);
    m_context->texArray[m_textureId] = nullptr;
    // A texture reduced beyond the bias is part of texAboveBias, so the count has to fall with it.
    if (m_lod > m_context->texBias)
        --m_context->texAboveBias;
    if (m_texture)
        m_texture->Release();
    if (m_bufferStaging)
        m_bufferStaging->Release();
    auto& list = m_context->texList;
    // The object must be in the list, as erasing the end iterator is undefined. DxTextureCreate
    // adds each new object before returning it.
    list.erase(std::find(list.begin(), list.end(), this));
}

// Approximates the bytes from a given level down; the whole mip chain takes about 4/3 of its top
// level. 256 x 256 at 32 bits with 9 levels and lod 1 gives 128 * 128 * 4 = 65536, then 87381. A
// single-level texture ignores lod. The sums run in 64 bits and are capped to fit the result.
uint32_t CDxTexture::Estimate(uint32_t lod) const {
    uint32_t shift = m_levels > 1 ? lod : 0;
    uint64_t width = std::max(m_width >> shift, 1u), height = std::max(m_height >> shift, 1u);
    uint64_t bytes = (uint64_t)m_bitsPerPixel * width * height / 8;
    if (m_levels > 1)
        bytes = bytes * 4 / 3;
    return (uint32_t)std::min<uint64_t>(bytes, 0xFFFFFFFF);
}

// Counts the levels down to 1 x 1, halving each side and holding it at 1. 256 x 64 needs 9: the
// height reaches 1 at the seventh level and the width two levels later.
static uint32_t DxMipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++count;
    }
    return count;
}

// Fills two masks in which bit i stands for s_formats[i], one for plain textures and one for
// render targets. DxTextureChooseFormat tests candidates against them, so the probe has to run
// before textures are created.
void DxTexturesProbeFormats(DxContext* context) {
    IDirect3D9* d3d = Dx9Get();
    const IDx9::DxAdapter& adapter = context->adapter;
    uint32_t display = context->deviceMode.Format;
    // Cleared first, so that a probe after a mode change keeps nothing from the previous one.
    context->adapter.devCaps &= ~(DEVCAPS_RT_FORMAT | DEVCAPS_RT_ALPHA);
    context->texSupported = context->texSupportedRenderTargets = 0;
    for (uint32_t index = 0; index < DDI_FORMAT_NONE; ++index) {
        uint32_t format = s_formats[index].d3d;
        // The three indices are the rows with 8 bits per colour: A8R8G8B8, X8R8G8B8 and R8G8B8.
        if (!format || ((adapter.compatFlags & COMPAT_NO_32BIT_TEXTURES) &&
                        (index == 0 || index == 1 || index == 4)))
            continue;
        HRESULT result = d3d->CheckDeviceFormat(adapter.ordinal, adapter.deviceType, display, 0,
                                                D3DRTYPE_TEXTURE, format);
        ASSERT_TEXT(result == D3D_OK || result == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (result == D3D_OK)
            context->texSupported |= 1u << index;
        if (adapter.compatFlags & COMPAT_NO_RENDER_TARGETS)
            continue;
        result = d3d->CheckDeviceFormat(adapter.ordinal, adapter.deviceType, display,
                                        D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format);
        ASSERT_TEXT(result == D3D_OK || result == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (result != D3D_OK)
            continue;
        // A colour format counts as a render target only if it can be paired with the context's
        // depth format, because DxCmdSetRenderTarget binds a depth surface of that format beside
        // it.
        result = d3d->CheckDepthStencilMatch(adapter.ordinal, adapter.deviceType, display, format,
                                             context->depthFormat);
        ASSERT_TEXT(result == D3D_OK || result == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        if (result == D3D_OK) {
            context->texSupportedRenderTargets |= 1u << index;
            context->adapter.devCaps |= DEVCAPS_RT_FORMAT;
            if (s_formats[index].alpha)
                context->adapter.devCaps |= DEVCAPS_RT_ALPHA;
        }
    }
}

// The format the object takes: the first candidate of the core the device supports, or the last
// candidate offered (DDI_FORMAT_NONE when none was).
static void DxTextureChooseFormat(DxContext* context, CDxTexture* texture) {
    const DdiCallbacks& callbacks = DxCallbacks();
    bool renderTarget = (texture->m_flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    // The back buffer may not have been cached yet; the mode's format then stands in.
    uint32_t bb = context->bbFormat ? context->bbFormat : context->deviceMode.Format;
    // The Direct3D codes from R5G6B5 to A4R4G4B4, 23 to 26, are consecutive 16-bit formats, while
    // X4R4G4B4 at 30 stands apart and is tested by itself.
    bool bb16 = (bb >= D3DFMT_R5G6B5 && bb <= D3DFMT_A4R4G4B4) || bb == D3DFMT_X4R4G4B4;
    uint32_t mask = renderTarget ? context->texSupportedRenderTargets : context->texSupported;
    // The core is asked for candidates 0, 1, 2 and so on, until it has no more to offer.
    for (uint32_t candidate = 0;; ++candidate) {
        uint32_t format = DDI_FORMAT_NONE, bits = 0;
        if (!callbacks.DdiCbTextureFormat(texture->m_textureId, candidate, &format, &bits))
            break;
        if (format >= DDI_FORMAT_NONE)
            continue;   // not an image format: never a device format
        // Stored before the tests, which is what leaves the last candidate in the object when none
        // of them passes.
        texture->m_format = format;
        texture->m_bitsPerPixel = bits;
        if (format == DX_FORMAT_DXT1 && (texture->m_flags & DX_FLAG_NO_DXT1) &&
            (context->adapter.compatFlags & COMPAT_NO_DXT1_FLAGGED))
            continue;
        // Some adapters accept a 16-bit render target only beside a 16-bit back buffer.
        if (renderTarget && bits == 16 && (context->adapter.compatFlags & COMPAT_RT16_NEEDS_BB16) &&
            !bb16)
            continue;
        if (mask & (1u << format))
            return;
    }
}

// Lets the core write each mip level straight into locked texture memory. It suits managed
// textures, which can be locked; render targets do not come here. A level that cannot be locked is
// passed over and the rest are still filled.
static void DxTextureFill(DxContext* context, CDxTexture* texture) {
    const DdiCallbacks& callbacks = DxCallbacks();
    uint32_t levels = texture->m_texture->GetLevelCount();
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        auto* cube = static_cast<IDirect3DCubeTexture9*>(texture->m_texture);
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < levels; ++level) {
                D3DLOCKED_RECT locked;
                if (FAILED(cube->LockRect(face, level, &locked, nullptr, 0)))
                    continue;
                // The pitch goes along because Direct3D may pad rows, so the core cannot work it
                // out from the width.
                callbacks.DdiTextureCubeBlt(texture->m_textureId, face, locked.pBits,
                                            texture->m_format, (uint32_t)locked.Pitch, level);
                cube->UnlockRect(face, level);
            }
    } else {
        auto* flat = static_cast<IDirect3DTexture9*>(texture->m_texture);
        for (uint32_t level = 0; level < levels; ++level) {
            D3DLOCKED_RECT locked;
            if (FAILED(flat->LockRect(level, &locked, nullptr, 0)))
                continue;
            callbacks.DdiTextureBlt(texture->m_textureId, locked.pBits, texture->m_format,
                                    (uint32_t)locked.Pitch, level);
            flat->UnlockRect(level);
        }
    }
    // Sent after the last level, when the core's data is no longer being read.
    if (texture->m_flags & DDI_TEXTURE_TRANSFER_DEVICE)
        callbacks.DdiCbTextureTransferred(texture->m_textureId);
}

// Creates the 2D or cube texture from the object's size, level count and pool. m_texture is
// overwritten without a release, so it must hold nothing on entry; after a failure the caller sets
// it to null or tries again.
static HRESULT DxTextureMake(DxContext* context, CDxTexture* texture, uint32_t usage,
                             uint32_t format) {
    IDirect3DDevice9* device = context->device;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = nullptr;
        HRESULT result = device->CreateCubeTexture(texture->m_width, texture->m_levels, usage,
                                                   format, texture->m_pool, &cube, nullptr);
        texture->m_texture = cube;
        return result;
    }
    IDirect3DTexture9* flat = nullptr;
    HRESULT result = device->CreateTexture(texture->m_width, texture->m_height, texture->m_levels,
                                           usage, format, texture->m_pool, &flat, nullptr);
    texture->m_texture = flat;
    return result;
}

// With count false texAboveBias is left alone, for callers that put a texture at or below the
// bias, where it would not be counted.
static bool DxTextureChangeLod(CDxTexture* texture, uint32_t lod, bool count);

// Asks the core for type, size and flags, chooses a format, creates the Direct3D texture or a
// small placeholder, registers the object, applies the bias and fills the levels. An object is
// returned even if Direct3D refuses the texture; m_texture is then null.
static CDxTexture* DxTextureCreate(DxContext* context, uint32_t textureId) {
    const DdiCallbacks& callbacks = DxCallbacks();
    // Ids index the array directly, so id 100 grows a 64-entry array to 101 with null in the new
    // slots.
    if (textureId >= context->texArray.size())
        context->texArray.resize((size_t)textureId + 1, nullptr);
    ASSERT(!context->texArray[textureId]);
    auto* texture = new CDxTexture(context, textureId);
    texture->m_lastUsed = context->frame;
    texture->m_type = callbacks.DdiCbTextureType(textureId);
    ASSERT(texture->m_type == DDI_TEXTURE_2D || texture->m_type == DDI_TEXTURE_CUBE);
    DdiSize size = {};
    callbacks.DdiCbTextureDesc(textureId, &size, &texture->m_levels, &texture->m_flags);
    texture->m_width = size.width;
    // Cube faces are square, so the width serves for both sides.
    texture->m_height = texture->m_type == DDI_TEXTURE_CUBE ? size.width : size.height;
    // Sizes and level counts come from image files: a size the device cannot hold gets the
    // placeholder, and the level count stays within the size's mip chain.
    const IDx9::DxAdapter& adapter = context->adapter;
    bool fits = texture->m_width && texture->m_height &&
                texture->m_width <= adapter.maxTextureWidth &&
                texture->m_height <= adapter.maxTextureHeight;
    if (fits)
        texture->m_levels =
            std::clamp(texture->m_levels, 1u, DxMipCount(texture->m_width, texture->m_height));
    if (texture->m_type == DDI_TEXTURE_CUBE && !(adapter.devCaps & DEVCAPS_CUBE_MIPMAP))
        texture->m_levels = 1;
    DxTextureChooseFormat(context, texture);
    bool renderTarget = (texture->m_flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    if (renderTarget && !(context->texSupportedRenderTargets & (1u << texture->m_format))) {
        LogMsg(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
               texture->m_format, context->bbFormat, context->texSupported,
               context->texSupportedRenderTargets, adapter.devCaps);
        ASSERT_TEXT(context->texSupportedRenderTargets & (1u << texture->m_format),
                    "context->texSupportedRenderTargets & (1 << m_format)");
    }
    // Zero, from a bad size or a format without a device counterpart, selects the placeholder.
    uint32_t format = fits ? DxFormatToD3D(texture->m_format) : 0;
    bool fill = false;
    if (!format) {
        texture->m_flags &= ~DDI_TEXTURE_RENDER_TARGET;
        texture->m_width = texture->m_height = 4;
        texture->m_levels = 1;
        texture->m_pool = D3DPOOL_MANAGED;
        if (FAILED(DxTextureMake(context, texture, 0, D3DFMT_A4R4G4B4)))
            texture->m_texture = nullptr;
    } else {
        uint32_t usage = 0;
        if (renderTarget) {
            // Direct3D allows render target textures only in the default pool.
            texture->m_pool = D3DPOOL_DEFAULT;
            usage = D3DUSAGE_RENDERTARGET;
        }
        HRESULT result = DxTextureMake(context, texture, usage, format);
        // Render targets need video memory at once, so managed textures are evicted before a
        // second try. The buffers are given up too, except during a draw batch, which may still be
        // using them.
        if (FAILED(result) && renderTarget) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                DxBufferDestroyAll(context);
            result = DxTextureMake(context, texture, usage, format);
        }
        if (FAILED(result))
            texture->m_texture = nullptr;
        // Render targets receive their contents from drawing and cannot be locked for filling.
        fill = texture->m_texture && !renderTarget;
    }
    if (texture->m_texture) {
        // The count the device really made is the one used to limit the level of detail.
        texture->m_levels = texture->m_texture->GetLevelCount();
        if (texture->m_flags & DX_FLAG_HIGH_PRIORITY) {
            texture->m_texture->SetPriority(1);
            texture->m_texture->PreLoad();
        }
    }
    context->texArray[textureId] = texture;
    context->texList.push_back(texture);
    uint32_t bias = context->texBias;
    // Neither the bias nor bias minus one lies above texBias, so nothing needs counting: under
    // bias 2 the texture starts at level 2, or at 1 with the flag.
    if (bias && !(texture->m_flags & DX_FLAG_NEVER_REDUCE))
        DxTextureChangeLod(texture, bias - ((texture->m_flags & DX_FLAG_LESS_REDUCTION) ? 1 : 0),
                           false);
    // All levels are filled whatever the level of detail, so detail can be restored later without
    // asking the core again.
    if (fill)
        DxTextureFill(context, texture);
    // DxTextureChangeLod sets the estimate only when it changes something, so it is computed here
    // for the other cases.
    texture->m_memory = texture->Estimate(texture->m_lod);
    callbacks.DdiCbMarkPresent(context->coreDevice, DDI_ID_TEXTURE, textureId);
    return texture;
}

// Gives the object of an id, creating it on demand. A failed creation shows as a null m_texture,
// not as a null object.
static CDxTexture* DxTextureGet(DxContext* context, uint32_t textureId) {
    if (textureId < context->texArray.size() && context->texArray[textureId])
        return context->texArray[textureId];
    return DxTextureCreate(context, textureId);
}

// Adds the texture's bytes to the frame's total at most once a frame, then moves it to the back of
// texList, which keeps the least recently used first.
static void DxTextureMarkUsed(DxContext* context, CDxTexture* texture) {
    if (texture->m_lastUsed != context->frame) {
        texture->m_lastUsed = context->frame;
        context->textureBytesTouched += texture->m_memory;
    }
    auto& list = context->texList;
    list.erase(std::find(list.begin(), list.end(), texture));
    list.push_back(texture);
}

// A texture's level of detail moves only when it has a managed Direct3D texture larger than
// 4 x 4 that may be reduced; count keeps texAboveBias.
static bool DxTextureChangeLod(CDxTexture* texture, uint32_t lod, bool count) {
    if (!texture->m_texture || (texture->m_flags & DX_FLAG_NEVER_REDUCE) ||
        texture->m_pool != D3DPOOL_MANAGED || (texture->m_width <= 4 && texture->m_height <= 4) ||
        lod == texture->m_lod)
        return false;
    // With 5 levels a request for 7 becomes 4, the smallest level. Clamping may lead back to the
    // present level, hence the second comparison.
    lod = std::min(lod, texture->m_levels ? texture->m_levels - 1 : 0);
    if (lod == texture->m_lod)
        return false;
    texture->m_texture->SetLOD(lod);
    DxContext* context = texture->m_context;
    if (count) {
        // Counts only crossings of the bias. With bias 1, going from 1 to 2 adds one, 2 to 1 takes
        // one off, and 3 to 2 changes nothing. Testing for equality on the way down is enough
        // because counting callers move one level at a time.
        if (texture->m_lod <= context->texBias && lod > context->texBias)
            ++context->texAboveBias;
        else if (texture->m_lod > context->texBias && lod == context->texBias)
            --context->texAboveBias;
    }
    texture->m_lod = lod;
    texture->m_memory = texture->Estimate(lod);
    return true;
}

// Marks the textures named by a bit set that follows the header: bit b of word w is id w * 32 + b,
// so bit 5 of word 2 is texture 69. Textures without an object are created here, ahead of their
// first bind.
uint32_t DxTexturesTouch(DxContext* context, const uint8_t* record, uint32_t size) {
    DdiCmdTexturesUsed cmd;
    ASSERT(size >= sizeof(cmd));
    memcpy(&cmd, record, sizeof(cmd));
    ASSERT(cmd.wordCount <= (size - sizeof(cmd)) / 4);   // the bit set lies inside the record
    if (!context->device || context->devLost)
        return DDI_OK;
    for (uint32_t word = 0; word < cmd.wordCount; ++word) {
        uint32_t bits;
        memcpy(&bits, record + sizeof(cmd) + word * 4, 4);
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (bits & (1u << bit))
                DxTextureMarkUsed(context, DxTextureGet(context, word * 32 + bit));
    }
    return DDI_OK;
}

// Does nothing for an id without an object. The texture must not be the current render target.
void DxTextureDestroy(DxContext* context, uint32_t textureId) {
    if (textureId >= context->texArray.size() || !context->texArray[textureId])
        return;
    ASSERT(textureId != IDxDeviceGetRenderTarget(context));
    // The device holds a reference to each bound texture, so the samplers are emptied before the
    // object goes.
    for (uint32_t sampler = 0; sampler < context->texBoundCount; ++sampler)
        if (context->texBound[sampler] == textureId) {
            context->texBound[sampler] = DDI_INVALID_ID;
            if (context->device)
                context->device->SetTexture(sampler, nullptr);
        }
    delete context->texArray[textureId];
}

// Copies a changed rectangle from the core into an existing texture. Without an object there is
// nothing to do, since a later first use reads the core's current data in full.
uint32_t DxTextureUpdate(DxContext* context, const DdiCmdTextureDirty& cmd) {
    if (cmd.textureId >= context->texArray.size() || !context->texArray[cmd.textureId])
        return DDI_OK;
    if (context->devLost || !context->device) {
        // The change cannot be written now, so the object is dropped and its next use builds it
        // from the core again.
        DxTextureDestroy(context, cmd.textureId);
        return DDI_OK;
    }
    CDxTexture* texture = context->texArray[cmd.textureId];
    ASSERT_TEXT(texture->m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (!texture->m_texture)
        return DDI_OK;
    auto* target = static_cast<IDirect3DTexture9*>(texture->m_texture);
    uint32_t format = DxFormatToD3D(texture->m_format);
    // A render target cannot be locked, so the core writes into the system-memory twin and
    // UpdateTexture carries the change over.
    if (texture->m_flags & DDI_TEXTURE_RENDER_TARGET) {
        if (!texture->m_bufferStaging &&
            FAILED(context->device->CreateTexture(texture->m_width, texture->m_height,
                                                  texture->m_levels, 0, format, D3DPOOL_SYSTEMMEM,
                                                  &texture->m_bufferStaging, nullptr)))
            return DDI_OK;
        target = texture->m_bufferStaging;
    }
    // The far edges are cut to the texture. On a width of 256, columns 200 to 300 become 200 to
    // 256, while 300 to 400 end up empty and are skipped.
    DdiRect rect = {cmd.x0, cmd.y0, std::min(cmd.x1, texture->m_width),
                    std::min(cmd.y1, texture->m_height)};
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return DDI_OK;
    uint32_t levels = target->GetLevelCount();
    // The core's callback takes the pointers and pitches of the whole mip chain together, so every
    // level is locked before it runs.
    std::vector<void*> bits(levels, nullptr);
    std::vector<uint32_t> pitches(levels, 0);
    bool locked = true;
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT lock = {};
        // A plain lock would mark the whole level as changed; the flag leaves that to
        // AddDirtyRect, so only the rectangle is uploaded.
        target->LockRect(level, &lock, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
        if (!ASSERT_CHECK_TEXT(lock.pBits, "lock.pBits")) {
            // Cutting the count makes the loop below unlock exactly the levels that were locked: a
            // failure at level 2 unlocks 0 and 1.
            levels = level;
            locked = false;
            break;
        }
        bits[level] = lock.pBits;
        pitches[level] = (uint32_t)lock.Pitch;
    }
    if (locked)
        DxCallbacks().DdiCbTextureBltRect(cmd.textureId, bits.data(), texture->m_format,
                                          pitches.data(), {texture->m_width, texture->m_height},
                                          rect, levels);
    for (uint32_t level = 0; level < levels; ++level)
        target->UnlockRect(level);
    if (!locked)
        return DDI_OK;
    Win32Rect dirty = {(int32_t)rect.x0, (int32_t)rect.y0, (int32_t)rect.x1, (int32_t)rect.y1};
    // The rectangle is given in top-level texels, and Direct3D scales it for the smaller levels.
    target->AddDirtyRect(&dirty);
    if (target == texture->m_bufferStaging)
        DX9_CHECK(context->device->UpdateTexture(target, texture->m_texture));
    return DDI_OK;
}

// Puts the textures on samplers 0 up to samplerCount and empties the others, skipping calls that
// would change nothing. texBound mirrors the device, so other code that sets textures must keep it
// in step.
void DxTexturesBind(DxContext* context, uint32_t samplerCount, const uint32_t* textureIds,
                    float priority) {
    ASSERT(samplerCount <= SHADER_MAX_STAGES);
    // Slots beyond texBoundCount hold stale ids, so they are reset before being compared.
    while (context->texBoundCount < samplerCount)
        context->texBound[context->texBoundCount++] = DDI_INVALID_ID;
    // The first pass empties samplers that are past the request or have no texture in it; the
    // second then sets the rest.
    for (uint32_t sampler = context->texBoundCount; sampler-- > 0;) {
        if (sampler < samplerCount && textureIds[sampler] != DDI_INVALID_ID)
            continue;
        if (context->texBound[sampler] != DDI_INVALID_ID)
            DX9_CHECK(context->device->SetTexture(sampler, nullptr));
        context->texBound[sampler] = DDI_INVALID_ID;
    }
    for (uint32_t sampler = samplerCount; sampler-- > 0;) {
        uint32_t id = textureIds[sampler];
        if (id == DDI_INVALID_ID || id == context->texBound[sampler])
            continue;
        CDxTexture* texture = DxTextureGet(context, id);
        // The first use in a frame replaces the old priority and later ones can just lower it:
        // binds with 5 and then 2 leave 2.
        if (texture->m_lastUsed == context->frame) {
            texture->m_priority = std::min(texture->m_priority, priority);
        } else {
            texture->m_priority = priority;
        }
        // Has to follow the priority step, because it sets m_lastUsed, which the test above reads.
        DxTextureMarkUsed(context, texture);
        if (texture->m_texture)
            DX9_CHECK(context->device->SetTexture(sampler, texture->m_texture));
        context->texBound[sampler] = id;
    }
}

// With the count back at 0, the next DxTexturesBind treats each sampler as empty.
void DxTexturesUnbind(DxContext* context) {
    for (uint32_t sampler = context->texBoundCount; sampler-- > 0;)
        if (context->texBound[sampler] != DDI_INVALID_ID) {
            DX9_CHECK(context->device->SetTexture(sampler, nullptr));
            context->texBound[sampler] = DDI_INVALID_ID;
        }
    context->texBoundCount = 0;
}

// Reports the size of the Direct3D texture, so a placeholder answers 4 x 4. It creates nothing;
// false leaves the outputs untouched, and DxViewportApply then uses the back buffer.
bool DxTextureGetSize(DxContext* context, uint32_t textureId, uint32_t* width, uint32_t* height) {
    if (textureId >= context->texArray.size() || !context->texArray[textureId])
        return false;
    *width = context->texArray[textureId]->m_width;
    *height = context->texArray[textureId]->m_height;
    return true;
}

// Gives the top level of a 2D texture as a surface the caller must release. With readBack a render
// target is first copied to system memory, where it can be locked; a managed texture is lockable
// as it is. Callers check the surface as well as the code, because a failure without a code of its
// own leaves it null.
uint32_t DxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack,
                             bool renderTargetOnly, uint32_t* format, DdiSize* size,
                             IDirect3DSurface9** surface) {
    *surface = nullptr;
    CDxTexture* texture = DxTextureGet(context, textureId);
    bool renderTarget = (texture->m_flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    if (renderTargetOnly && !renderTarget)
        return DDI_FAILED;
    ASSERT(texture->m_type == DDI_TEXTURE_2D);
    if (!texture->m_texture)
        return DDI_OUT_OF_VIDEO_MEMORY;
    IDirect3DSurface9* textureSurface = nullptr;
    static_cast<IDirect3DTexture9*>(texture->m_texture)->GetSurfaceLevel(0, &textureSurface);
    ASSERT(textureSurface);
    *format = texture->m_format;
    *size = {texture->m_width, texture->m_height};
    // The reference from GetSurfaceLevel passes to the caller here; on the read-back path it is
    // released once the copy has been made.
    if (!readBack || !renderTarget) {
        *surface = textureSurface;
        return DDI_OK;
    }
    if (!texture->m_bufferStaging &&
        FAILED(context->device->CreateTexture(texture->m_width, texture->m_height, 1, 0,
                                              DxFormatToD3D(texture->m_format), D3DPOOL_SYSTEMMEM,
                                              &texture->m_bufferStaging, nullptr))) {
        texture->m_bufferStaging = nullptr;
        textureSurface->Release();
        return DDI_OUT_OF_VIDEO_MEMORY;
    }
    IDirect3DSurface9* stagingSurface = nullptr;
    texture->m_bufferStaging->GetSurfaceLevel(0, &stagingSurface);
    ASSERT(stagingSurface);
    // The destination has to be in system memory with the same size and format, which is how the
    // staging texture was created.
    HRESULT result = context->device->GetRenderTargetData(textureSurface, stagingSurface);
    textureSurface->Release();
    uint32_t answer = DDI_OK;
    if (result == D3DERR_DEVICELOST) {
        answer = DDI_DEVICE_LOST;
    } else if (result == D3DERR_DRIVERINTERNALERROR) {
        // An internal driver error is treated as curable by a reset, which is requested before the
        // caller is told.
        DxSetNeedsReset(context);
        answer = DDI_NEEDS_RESET;
    } else if (result == D3DERR_NOTAVAILABLE) {
        answer = DDI_FAILED;
    } else {
        DX9_CHECK(result);
    }
    if (answer == DDI_OK && !FAILED(result))
        *surface = stagingSurface;
    else
        stagingSurface->Release();
    return answer;
}

// Moves the textures to a new global level of detail. Reductions made by the budget are replaced
// too, which is why the count restarts at zero.
void DxTexturesSetBias(DxContext* context, uint32_t levels) {
    if (levels == context->texBias)
        return;
    context->texBias = levels;
    context->texAboveBias = 0;
    if (context->devLost)
        return;
    // The test of levels keeps 0 - 1 from wrapping around. Bias 3 puts flagged textures at 2 and
    // the rest at 3, within their own level counts.
    for (CDxTexture* texture : context->texList)
        DxTextureChangeLod(
            texture, levels - ((levels && (texture->m_flags & DX_FLAG_LESS_REDUCTION)) ? 1 : 0),
            false);
}

// Limits the budget to textures used this frame, since only their bytes are in the total, and to
// managed ones, whose level of detail can change.
static bool DxBudgetCandidate(const DxContext* context, const CDxTexture* texture) {
    return texture->m_lastUsed == context->frame &&
           !(texture->m_flags & (DX_FLAG_NEVER_REDUCE | DX_FLAG_NO_BUDGET)) &&
           texture->m_pool == D3DPOOL_MANAGED;
}

// Adjusts detail a little on each call. Over budget, up to four textures lose one level; well
// under it, and long enough after the last reduction, one texture gets a level back.
void DxTexturesBudget(DxContext* context, uint32_t reservedBytes) {
    uint64_t budget = context->videoMemoryBudget;
    // A budget of 0 turns the pass off. So does a reservation of 7/8 or more, such as 224 of 256
    // MB, where shrinking textures could gain little. The products are 64-bit so that they do not
    // overflow.
    if (!budget || (uint64_t)reservedBytes * 8 >= budget * 7)
        return;
    uint64_t total = (uint64_t)context->textureBytesTouched + reservedBytes;
    std::vector<CDxTexture*> candidates;
    if (total > budget) {
        context->texLastReduction = context->frame;
        for (CDxTexture* texture : context->texList)
            if (DxBudgetCandidate(context, texture) && texture->m_lod + 1 < texture->m_levels)
                candidates.push_back(texture);
        // The most detailed textures give way first, and among equals those with the largest
        // priority value. The stable sort keeps the least recently used ahead when both are equal.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const CDxTexture* a, const CDxTexture* b) {
                             if (a->m_lod != b->m_lod)
                                 return a->m_lod < b->m_lod;
                             return a->m_priority > b->m_priority;
                         });
        uint32_t changed = 0;
        for (CDxTexture* texture : candidates) {
            // Four changes a call spread the loss of detail over several calls.
            if (total <= budget || changed == 4)
                break;
            uint32_t before = texture->m_memory;
            if (DxTextureChangeLod(texture, texture->m_lod + 1, true)) {
                // Adding before subtracting keeps the unsigned sum from dipping below zero. In
                // megabytes, a total of 110 and a texture going from 16 to 4 give 98.
                total = total + texture->m_memory - before;
                ++changed;
            }
        }
        return;
    }
    // A raise needs a texture above the bias, 601 frames since the last reduction and room beyond
    // the margin. For a budget below the margin the limit becomes 0, which no total is under, so
    // the subtraction further down cannot wrap.
    if (!context->texAboveBias ||
        context->frame - context->texLastReduction < DX_BUDGET_RAISE_FRAMES ||
        total >= budget - std::min<uint64_t>(budget, DX_BUDGET_MARGIN))
        return;
    for (CDxTexture* texture : context->texList)
        if (DxBudgetCandidate(context, texture) && texture->m_lod > context->texBias)
            candidates.push_back(texture);
    // The reverse of the reduction order: the most reduced texture comes first, and among equals
    // the smallest priority value.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const CDxTexture* a, const CDxTexture* b) {
                         if (a->m_lod != b->m_lod)
                             return a->m_lod > b->m_lod;
                         return a->m_priority < b->m_priority;
                     });
    for (CDxTexture* texture : candidates) {
        // Candidates lie above the bias, so m_lod is at least 1 here. One whose next level would
        // not fit is passed over for a later, smaller one.
        uint64_t after = total + texture->Estimate(texture->m_lod - 1) - texture->m_memory;
        if (after < budget - DX_BUDGET_MARGIN) {
            DxTextureChangeLod(texture, texture->m_lod - 1, true);
            return;
        }
    }
}

// With all set, each object goes. Otherwise only default-pool textures are given up, as Direct3D
// demands before a reset; their objects stay in the list with null pointers, by which
// DxTexturesRebuild finds them.
void DxTexturesRelease(DxContext* context, bool all) {
    if (all) {
        // Each delete takes the object out of texList, which ends the loop. The array is cleared
        // afterwards because the destructor still writes to its slot.
        while (!context->texList.empty())
            delete context->texList.back();
        context->texArray.clear();
        context->texArray.shrink_to_fit();
        context->texBoundCount = 0;
        return;
    }
    for (CDxTexture* texture : context->texList) {
        if (texture->m_pool != D3DPOOL_DEFAULT)
            continue;
        if (texture->m_texture)
            texture->m_texture->Release();
        if (texture->m_bufferStaging)
            texture->m_bufferStaging->Release();
        texture->m_texture = nullptr;
        texture->m_bufferStaging = nullptr;
    }
}

void DxTexturesRebuild(DxContext* context) {
    // The new device may support other formats, and the creations below choose by these masks.
    DxTexturesProbeFormats(context);
    context->texBoundCount = 0;   // a new or reset device has no texture set
    // Collected in a separate list, because deleting and creating objects changes texList during
    // the work.
    std::vector<CDxTexture*> missing;
    for (CDxTexture* texture : context->texList)
        if (!texture->m_texture)
            missing.push_back(texture);
    // Render targets go first, while most video memory is free, then high-priority textures, then
    // the largest of the rest.
    std::stable_sort(missing.begin(), missing.end(), [](const CDxTexture* a, const CDxTexture* b) {
        bool rtA = a->m_flags & DDI_TEXTURE_RENDER_TARGET,
             rtB = b->m_flags & DDI_TEXTURE_RENDER_TARGET;
        if (rtA != rtB)
            return rtA;
        bool highA = a->m_flags & DX_FLAG_HIGH_PRIORITY, highB = b->m_flags & DX_FLAG_HIGH_PRIORITY;
        if (highA != highB)
            return highA;
        return a->m_memory > b->m_memory;
    });
    for (CDxTexture* texture : missing) {
        // The id is read before the delete, which must come ahead of the creation because
        // DxTextureCreate expects an empty slot.
        uint32_t id = texture->m_textureId;
        delete texture;
        DxTextureCreate(context, id);
    }
}

// Reports on an existing object without creating one or marking it as used. The last field is
// false for an object that has no Direct3D texture.
bool DxTextureDescribe(DxContext* context, uint32_t textureId, DxTextureInfo* info) {
    if (textureId >= context->texArray.size() || !context->texArray[textureId])
        return false;
    const CDxTexture* texture = context->texArray[textureId];
    *info = {
        texture->m_lod,  texture->m_memory, texture->m_format,   texture->m_levels,
        texture->m_pool, texture->m_flags,  texture->m_priority, texture->m_texture != nullptr};
    return true;
}
