// Surfaces, 2-D and cube textures of the software device: memory, locks, dirty regions and the
// pixel formats.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/Soft9Int.h"

// Holds the pixel memory of the software device and hands it out under Direct3D's locking rules.
// The free functions turn a format into row sizes, row counts and packed pixels, and the surface
// constructor sizes its buffer from them. Texture and cube locks pick one of their surfaces and go
// through the same LockInternal as a direct surface lock, so validation, draw flushing, versioning
// and dirty marking happen in one place. Queued draws are flushed before a pointer to the bits
// leaves this code.
uint32_t Soft9FormatBytes(uint32_t format) {
    switch (format) {
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_G16R16:
        case D3DFMT_V16U16:
        case D3DFMT_R32F:
        case D3DFMT_D24S8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8P8:
        case D3DFMT_A8L8:
        case D3DFMT_V8U8:
        case D3DFMT_D16:
        case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_R3G3B2:
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_A4L4:
            return 1;
        default:
            return 0;
    }
}

// These formats have no size per pixel, and Soft9FormatBytes gives 0 for them, so size and offset
// code has to ask this first.
bool Soft9IsBlockFormat(uint32_t format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
           format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool Soft9IsDepthFormat(uint32_t format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D16;
}

// Linear rows are packed tight with no alignment padding: three R8G8B8 pixels take 9 bytes. Block
// rows round up to whole 4x4 blocks, so a DXT1 row 5 wide is 2 blocks, or 16 bytes.
uint32_t Soft9RowBytes(uint32_t format, uint32_t width) {
    if (Soft9IsBlockFormat(format))
        return std::max(1u, (width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
    return width * Soft9FormatBytes(format);
}

// Counts rows of storage rather than of pixels: a block surface 10 high has 3. Pitch times this
// value is the size of the buffer.
uint32_t Soft9Rows(uint32_t format, uint32_t height) {
    return Soft9IsBlockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
}

// Each edge halves, rounding down, and stays at 1 until the other arrives there too: 256x64 gives
// 9 levels, the last being 1x1.
uint32_t Soft9MipCount(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++count;
    }
    return count;
}

bool Soft9SurfaceFits(uint32_t format, uint32_t width, uint32_t height, uint32_t levels) {
    // The edge limit comes first because Soft9RowBytes multiplies in 32 bits; the product with the
    // rows is then taken in 64.
    if (!width || !height || width > SOFT9_MAX_EDGE || height > SOFT9_MAX_EDGE)
        return false;
    if (!Soft9IsBlockFormat(format) && !Soft9FormatBytes(format))
        return false;
    uint64_t bytes = (uint64_t)Soft9RowBytes(format, width) * Soft9Rows(format, height);
    // Doubling is an upper estimate for a mip chain of a linear format. Square levels add about a
    // third, and a 1x256 chain comes closest with 511 pixels against 512.
    return bytes * (levels > 1 ? 2 : 1) <= SOFT9_MAX_BYTES;
}

// Truncates rather than rounds: 0x87 cut to 5 bits is 16.
static uint32_t Soft9Bits(uint32_t value, uint32_t bits) {   // an 8-bit channel cut to bits
    return value >> (8 - bits);
}

// Repeating the top bits in the gap lets full scale return to 255: 31 in 5 bits becomes 248 | 7. A
// middle value of 16 becomes 128 | 4, or 132. The value must fit in the given number of bits.
static uint32_t Soft9Widen(uint32_t value, uint32_t bits) {   // bits back to 8, replicated
    uint32_t wide = value << (8 - bits);
    for (uint32_t shift = bits; shift < 8; shift += bits)
        wide |= wide >> shift;
    return wide & 0xFF;
}

// Writes exactly one pixel of the format's size. Cases that break leave a 16-bit value for the
// shared store at the end; the other sizes write for themselves and return, since falling through
// would put two bytes over a one-byte pixel.
void Soft9PackColor(uint32_t format, uint32_t argb, uint8_t* pixel) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint32_t value = 0;
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            memcpy(pixel, &argb, 4);
            return;
        case D3DFMT_R8G8B8:
            pixel[0] = (uint8_t)b;
            pixel[1] = (uint8_t)g;
            pixel[2] = (uint8_t)r;
            return;
        case D3DFMT_R5G6B5:
            // For red 255, green 128 and blue 0 this is 31 << 11 | 32 << 5, or 0xFC00.
            value = Soft9Bits(r, 5) << 11 | Soft9Bits(g, 6) << 5 | Soft9Bits(b, 5);
            break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            // One bit of alpha: 128 and above sets it. The X format gets the same bit, which the
            // unpacking side ignores.
            value = (a >= 128 ? 0x8000 : 0) | Soft9Bits(r, 5) << 10 | Soft9Bits(g, 5) << 5 |
                    Soft9Bits(b, 5);
            break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            value = Soft9Bits(a, 4) << 12 | Soft9Bits(r, 4) << 8 | Soft9Bits(g, 4) << 4 |
                    Soft9Bits(b, 4);
            break;
        case D3DFMT_A8R3G3B2:
            value = a << 8 | Soft9Bits(r, 3) << 5 | Soft9Bits(g, 3) << 2 | Soft9Bits(b, 2);
            break;
        case D3DFMT_R3G3B2:
            *pixel = (uint8_t)(Soft9Bits(r, 3) << 5 | Soft9Bits(g, 3) << 2 | Soft9Bits(b, 2));
            return;
        case D3DFMT_A8:
            *pixel = (uint8_t)a;
            return;
        // Luminance formats take the red channel alone, with no weighting of green and blue, so
        // callers should pass a grey.
        case D3DFMT_L8:
            *pixel = (uint8_t)r;
            return;
        case D3DFMT_A4L4:
            *pixel = (uint8_t)(Soft9Bits(a, 4) << 4 | Soft9Bits(r, 4));
            return;
        case D3DFMT_A8L8:
            value = a << 8 | r;
            break;
        case D3DFMT_R32F: {
            float red = (float)r / 255.0f;
            memcpy(pixel, &red, 4);
            return;
        }
        default:
            // Known formats without a case, depth among them, are cleared to zero. Block and
            // unknown formats have size 0 and leave the memory untouched.
            if (uint32_t bytes = Soft9FormatBytes(format))
                memset(pixel, 0, bytes);
            return;
    }
    uint16_t half = (uint16_t)value;
    memcpy(pixel, &half, 2);
}

// Returns the pixel as 8-bit ARGB, with opaque alpha for formats such as R5G6B5 that store none. A
// format without a case gives 0, which cannot be told from transparent black.
uint32_t Soft9UnpackColor(uint32_t format, const uint8_t* pixel) {
    uint32_t value = 0;
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            memcpy(&value, pixel, 4);
            return value;
        case D3DFMT_R8G8B8:
            return 0xFF000000 | (uint32_t)pixel[2] << 16 | (uint32_t)pixel[1] << 8 | pixel[0];
        case D3DFMT_A8:
            return (uint32_t)pixel[0] << 24;
        case D3DFMT_L8:
            // The multiplication copies the byte into all three colour channels: 0x80 becomes
            // 0x808080.
            return 0xFF000000 | pixel[0] * 0x010101u;
        default:
            break;
    }
    // Beyond this point two bytes are read, so formats of any other size must leave here.
    if (Soft9FormatBytes(format) != 2)
        return 0;
    uint16_t half;
    memcpy(&half, pixel, 2);
    uint32_t a = 0xFF, r = 0, g = 0, b = 0;
    switch (format) {
        case D3DFMT_R5G6B5:
            r = Soft9Widen(half >> 11, 5);
            g = Soft9Widen((half >> 5) & 0x3F, 6);
            b = Soft9Widen(half & 0x1F, 5);
            break;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            a = format == D3DFMT_A1R5G5B5 ? ((half & 0x8000) ? 0xFF : 0) : 0xFF;
            r = Soft9Widen((half >> 10) & 0x1F, 5);
            g = Soft9Widen((half >> 5) & 0x1F, 5);
            b = Soft9Widen(half & 0x1F, 5);
            break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            a = format == D3DFMT_A4R4G4B4 ? Soft9Widen(half >> 12, 4) : 0xFF;
            r = Soft9Widen((half >> 8) & 0xF, 4);
            g = Soft9Widen((half >> 4) & 0xF, 4);
            b = Soft9Widen(half & 0xF, 4);
            break;
        case D3DFMT_A8L8:
            a = half >> 8;
            r = g = b = half & 0xFF;
            break;
        default:
            return 0;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

CSoft9Surface::CSoft9Surface(uint32_t format, uint32_t width, uint32_t height, uint32_t usage,
                             uint32_t pool, uint32_t multiSample, uint32_t quality, bool lockable)
    : m_format(format),
      m_width(width),
      m_height(height),
      m_pitch(Soft9RowBytes(format, width)),
      m_usage(usage),
      m_pool(pool),
      m_multiSample(multiSample),
      m_quality(quality),
      m_lockable(lockable) {
    // Memory starts zeroed and is exactly pitch times storage rows; the lock offsets rely on the
    // same pitch.
    m_bits.assign((size_t)m_pitch * Soft9Rows(format, height), 0);
    // Balanced by the destructor, so the object count follows the surfaces alive.
    Soft9CountObject(1);
}

CSoft9Surface::~CSoft9Surface() {
    Soft9CountObject(-1);
}

// A surface with a container has no lifetime of its own: references go to the container's count,
// so holding one level keeps the whole texture alive. Release must forward in the same way, or the
// counts would drift apart.
uint32_t CSoft9Surface::AddRef() {
    return m_container ? m_container->AddRef() : TSoft9Object::AddRef();
}

uint32_t CSoft9Surface::Release() {
    return m_container ? m_container->Release() : TSoft9Object::Release();
}

HRESULT CSoft9Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_format,      D3DRTYPE_SURFACE, m_usage, m_pool,
             m_multiSample, m_quality,        m_width, m_height};
    return D3D_OK;
}

// Right and bottom are exclusive, so a rectangle may end exactly at the width or height, while
// empty and inverted ones are refused. Testing the left and top edges first also makes the
// unsigned casts sound, since right and bottom are then positive.
bool CSoft9Surface::ValidRect(const Win32Rect& rect) const {
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        (uint32_t)rect.right > m_width || (uint32_t)rect.bottom > m_height)
        return false;
    // Block formats lock whole blocks.
    return !Soft9IsBlockFormat(m_format) || !((rect.left | rect.top) & 3);
}

// Everything that can fail is tested first, so a refused lock flushes nothing and changes neither
// version nor dirty state. Only one lock may be open per surface. The lockable flag is not looked
// at here; that is left to callers.
HRESULT CSoft9Surface::LockInternal(D3DLOCKED_RECT* locked, const Win32Rect* rect, uint32_t flags) {
    if (!locked || m_locked || (rect && !ValidRect(*rect)))
        return D3DERR_INVALIDCALL;
    Soft9RasterFlushAll();   // the queued draws come first, whether they read or write it
    // A writing lock counts as a change as soon as it is granted, whether or not the caller then
    // writes.
    if (!(flags & D3DLOCK_READONLY))
        ++m_version;
    size_t offset = 0;
    // Offsets in block formats count blocks. In a DXT1 surface 64 wide the pitch is 128, so a lock
    // at left 8, top 4 starts at 1 * 128 + 2 * 8 = 144.
    if (rect && Soft9IsBlockFormat(m_format))
        offset = (size_t)(rect->top / 4) * m_pitch +
                 (size_t)(rect->left / 4) * (m_format == D3DFMT_DXT1 ? 8 : 16);
    else if (rect)
        offset = (size_t)rect->top * m_pitch + (size_t)rect->left * Soft9FormatBytes(m_format);
    // Read-only locks and those that ask for no dirty update leave the region list alone. A null
    // rectangle marks the whole texture.
    if (m_dirtyOwner && !(flags & (D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY)))
        m_dirtyOwner->MarkDirty(rect);
    m_locked = true;
    locked->Pitch = (int32_t)m_pitch;
    locked->pBits = m_bits.data() + offset;
    return D3D_OK;
}

HRESULT CSoft9Surface::LockRect(D3DLOCKED_RECT* locked, const Win32Rect* rect, uint32_t flags) {
    // The first failure stands: each later step runs only while the result is still D3D_OK, and
    // every outcome passes through Soft9Note.
    HRESULT result = Soft9Injected("LockRect");
    if (result == D3D_OK && !m_lockable)
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        result = LockInternal(locked, rect, flags);
    if (result == D3D_OK && Soft9ReadsUnseen(*this))
        Soft9NoteUnseenRead();   // a back buffer while frames are not drawn, or a frame target
    return Soft9Note("LockRect", result, "surface %ux%u flags 0x%x", m_width, m_height, flags);
}

// Clears the flag and nothing more, as version and dirty state were settled at lock time.
// Unlocking a surface that is not locked is an error.
HRESULT CSoft9Surface::UnlockRect() {
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

CSoft9Texture::CSoft9Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool)
    : TSoft9TextureBase(1, width, height, levels, usage, format, pool) {
    // Gives each level its way back to the texture, so that a lock taken directly on a level's
    // surface marks the texture dirty as well.
    for (CSoft9Surface* surface : m_surfaces)
        surface->m_dirtyOwner = this;
}

HRESULT CSoft9Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (!surface || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    // The reference is taken on the texture, and the caller gives it back through the surface,
    // whose Release forwards to its container.
    AddRef();
    *surface = m_surfaces[level];
    return D3D_OK;
}

// Goes straight to LockInternal, past the surface's own LockRect, so the injected failure is
// consulted once and the surface's lockable flag plays no part. The level is checked before it is
// used as an index.
HRESULT CSoft9Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const Win32Rect* rect,
                                uint32_t flags) {
    HRESULT result = Soft9Injected("LockRect");
    if (result == D3D_OK && (level >= m_levelCount || m_pool == D3DPOOL_DEFAULT))
        result = D3DERR_INVALIDCALL;   // default-pool textures are not lockable
    if (result == D3D_OK)
        result = m_surfaces[level]->LockInternal(locked, rect, flags);
    return Soft9Note("LockRect", result, "level %u flags 0x%x", level, flags);
}

HRESULT CSoft9Texture::UnlockRect(uint32_t level) {
    return level < m_levelCount ? m_surfaces[level]->UnlockRect() : D3DERR_INVALIDCALL;
}

// Once the whole texture is dirty, single rectangles add nothing and are dropped. Until then they
// are appended as given, with no merging of overlaps.
void CSoft9Texture::MarkDirty(const Win32Rect* rect) {
    if (!rect)
        m_allDirty = true;
    else if (!m_allDirty)
        m_dirty.push_back(*rect);
}

// A null rectangle means the whole texture and is logged as four zeros. Others are checked against
// level 0, including the block alignment of compressed formats.
HRESULT CSoft9Texture::AddDirtyRect(const Win32Rect* rect) {
    if (rect && !m_surfaces[0]->ValidRect(*rect))
        return Soft9Note("AddDirtyRect", D3DERR_INVALIDCALL, "bad rectangle");
    MarkDirty(rect);
    return Soft9Note("AddDirtyRect", D3D_OK, "%d,%d,%d,%d", rect ? rect->left : 0,
                     rect ? rect->top : 0, rect ? rect->right : 0, rect ? rect->bottom : 0);
}

HRESULT CSoft9CubeTexture::GetCubeMapSurface(uint32_t face, uint32_t level,
                                             IDirect3DSurface9** surface) {
    if (!surface || face >= 6 || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    AddRef();
    *surface = m_surfaces[face * m_levelCount + level];
    return D3D_OK;
}

HRESULT CSoft9CubeTexture::LockRect(uint32_t face, uint32_t level, D3DLOCKED_RECT* locked,
                                    const Win32Rect* rect, uint32_t flags) {
    HRESULT result = Soft9Injected("LockRect");
    if (result == D3D_OK && (face >= 6 || level >= m_levelCount || m_pool == D3DPOOL_DEFAULT))
        result = D3DERR_INVALIDCALL;
    if (result == D3D_OK)
        result = m_surfaces[face * m_levelCount + level]->LockInternal(locked, rect, flags);
    return Soft9Note("LockRect", result, "face %u level %u flags 0x%x", face, level, flags);
}

HRESULT CSoft9CubeTexture::UnlockRect(uint32_t face, uint32_t level) {
    if (face >= 6 || level >= m_levelCount)
        return D3DERR_INVALIDCALL;
    return m_surfaces[face * m_levelCount + level]->UnlockRect();
}

// The surface must be a non-null one of this device, as the cast is unchecked. The view borrows
// the memory without taking a reference, so the surface has to outlive it. Writes through the view
// do not raise m_version.
Soft9SurfaceView Soft9ViewSurface(IDirect3DSurface9* surface) {
    auto* soft = static_cast<CSoft9Surface*>(surface);
    // Draws still queued would otherwise be absent from the bits the caller is about to use.
    Soft9RasterFlushAll();
    return {soft->m_bits.data(), soft->m_format, soft->m_width, soft->m_height, soft->m_pitch};
}
