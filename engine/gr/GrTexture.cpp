// Texture references, the owner rules, copy-on-write, how changes reach the devices, and the
// texture callbacks the back end pulls levels through.
#include "engine/gr/GrTexture.h"

#include <algorithm>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "engine/gr/GrTexInt.h"
#include "engine/gr/img/GrImage.h"

// The transparent 4 x 4 DXT1 block a texture without bits shows: both end points 0xFFFF, every
// index 3.
uint8_t g_grPlaceholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The list is made at first use and never freed, so it does not depend on the order in which
// static objects are built and destroyed.
static TList<CIGrTextureData>& IGrTextureDirtyList() {
    static TList<CIGrTextureData>* s_list =
        new TList<CIGrTextureData>(LIST_LINK_OFFSET(CIGrTextureData, m_dirtyLink));
    return *s_list;
}

static uint32_t s_cloneCount;

CIGrTexture::~CIGrTexture() {
    // The callback runs while the texture still owns its data, so it can still reach m_data.
    if (m_releaseCallback)
        m_releaseCallback(this, m_releaseData);
    if (m_data)
        m_data->RemoveOwner(this);
}

// An owner counts twice, as a reference and in m_ownerCount; queued modifications add references
// alone, so the two numbers may differ. Data without the modification flag takes a single owner.
// m_readOnlyTexture is an uncounted pointer that RemoveOwner clears.
void CIGrTextureData::AddOwner(CIGrTexture* texture, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT(!m_readOnlyTexture);
        m_readOnlyTexture = texture;
    }
}

void CIGrTextureData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    DecRef();
}

// The id is reported as destroyed although the object lives on under it, and this happens on each
// call, even when the flag is already set. A waiting dirty rectangle is dropped, which keeps
// invariant 3.
void CIGrTextureData::MarkRecreate() {
    if (!m_needsRecreate)
        m_needsRecreate = 1;
    m_dirtyLink.Unlink();
    GrIdObjectDestroyed(DDI_ID_TEXTURE, m_id);
}

// While a recreation is due, rectangles are ignored. The first one after a flush replaces whatever
// m_dirtyRect held, and later ones widen it to a bounding box: {0, 0, 8, 8} and {56, 56, 64, 64}
// become {0, 0, 64, 64}.
void CIGrTextureData::MarkDirtyRect(const ImgRect& rect) {
    if (m_needsRecreate)
        return;
    if (!m_dirtyLink.IsLinked()) {
        m_dirtyRect = rect;
        IGrTextureDirtyList().LinkTail(this);
        return;
    }
    m_dirtyRect.x0 = std::min(m_dirtyRect.x0, rect.x0);
    m_dirtyRect.y0 = std::min(m_dirtyRect.y0, rect.y0);
    m_dirtyRect.x1 = std::max(m_dirtyRect.x1, rect.x1);
    m_dirtyRect.y1 = std::max(m_dirtyRect.y1, rect.y1);
}

void IGrTextureFlushDirtyRects() {
    TList<CIGrTextureData>& list = IGrTextureDirtyList();
    while (CIGrTextureData* data = list.Head()) {
        uint32_t rect[4] = {data->m_dirtyRect.x0, data->m_dirtyRect.y0, data->m_dirtyRect.x1,
                            data->m_dirtyRect.y1};
        // The rectangle is copied and the link undone before the report, so data marked dirty
        // again during the call is linked anew and not lost.
        data->m_dirtyLink.Unlink();
        GrIdTextureChanged(data->m_id, rect);
    }
}

// ---- References ----

CIGrTexture* IGrTextureWrap(CIGrTextureData* data, bool readOnly) {
    auto* texture = new CIGrTexture;
    texture->m_data = data;
    data->AddOwner(texture, readOnly);
    return texture;
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture) {
    auto* ptr = static_cast<CIGrTexture*>(HandleGet(texture, GR_TEXTURE_KEY));
    ASSERT_TEXT(ptr, "texturePtr");
    return ptr;
}

HGrTexture IGrTextureMakeHandle(CIGrTexture* texture) {
    ASSERT(PropIsInteractive());
    return HandleCreate(texture, "HGrTexture", GR_TEXTURE_KEY);
}

uint32_t IGrTextureGetType(CIGrTexture* texture) {
    return texture->m_data->GetType();
}

uint32_t IGrTextureGetId(CIGrTexture* texture) {
    return texture->m_data->m_id;
}

void IGrTexturePrepare(CIGrTexture* texture) {
    texture->m_data->Prepare();
}

bool IGrTextureIsReady(CIGrTexture* texture) {
    return texture->m_data->IsReady();
}

void IGrTextureSetReleaseCallback(CIGrTexture* texture, FIGrTextureRelease callback,
                                  uintptr_t data) {
    texture->m_releaseCallback = callback;
    texture->m_releaseData = data;
}

// Called before a texture is modified. If the data cannot be made exclusive as it stands, the
// texture moves to a clone with the same flags. The handle stays the same but m_data changes, so
// callers must read it afterwards.
void IGrTextureMakeExclusive(CIGrTexture* texture) {
    CIGrTextureData* data = texture->m_data;
    if (data->TryMakeExclusive())
        return;
    CIGrTextureData* copy = data->Clone(data->GetFlags());
    // The copy holds the data while it is queued; leaving it first could end it too early.
    data->RemoveOwner(texture);
    texture->m_data = copy;
    copy->AddOwner(texture, false);
    ++s_cloneCount;
}

uint32_t IGrTextureGetCloneCount() {
    return s_cloneCount;
}

HGrTexture GrTextureDuplicate(HGrTexture texture) {
    CIGrTexture* ptr = IGrTextureFromHandle(texture);
    // A modifiable texture gets a second CIGrTexture on the same data, which
    // IGrTextureMakeExclusive can separate at a later change. Other data admits one owner only, so
    // the new handle refers to the same object.
    if (ptr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        return IGrTextureMakeHandle(IGrTextureWrap(ptr->m_data, false));
    return IGrTextureMakeHandle(ptr);
}

uint32_t GrTextureGetId(HGrTexture texture) {
    return IGrTextureGetId(IGrTextureFromHandle(texture));
}

// ---- Device callbacks ----

static CIGrTextureData& IGrTextureResolve(uint32_t id) {
    // The id must belong to a live object; a callback that may meet a dead one asks
    // GrIdManagerIsValid first.
    return *static_cast<CIGrTextureData*>(GrIdResolve(DDI_ID_TEXTURE, id));
}

void DdiTextureReleaseBits(uint32_t id) {
    IGrTextureResolve(id).ReleaseBits();
}

// The level's bits, format and dims for the device: the placeholder without bits.
static void IGrTextureDeviceSource(CIGrTexture2dData& data, uint32_t level,
                                   const uint8_t* const** bits, uint32_t* format, Coord2u* dims) {
    data.ReloadIfReleased();
    ASSERT_TEXT(!(data.m_flags & DDI_TEXTURE_RENDER_TARGET),
                "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    static const uint8_t* const s_placeholderLevels[1] = {g_grPlaceholderBlock};
    // The placeholder takes the texture's size capped at 4, with 0 counted as 4: 2 x 16 gives 2 x
    // 4, and 0 x 0 gives 4 x 4.
    if (!data.m_bits) {
        *bits = s_placeholderLevels;
        *format = GR_FORMAT_DXT1;
        *dims = {std::min(data.m_dims.x ? data.m_dims.x : 4u, 4u),
                 std::min(data.m_dims.y ? data.m_dims.y : 4u, 4u)};
        return;
    }
    ASSERT_TEXT(level < data.m_levels, "level < m_levels");
    *bits = data.m_bits;
    *format = data.m_format;
    *dims = data.m_dims;
}

void DdiTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level) {
    CIGrTextureData& base = IGrTextureResolve(id);
    ASSERT_TEXT(base.GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto& data = static_cast<CIGrTexture2dData&>(base);
    const uint8_t* const* levels;
    uint32_t sourceFormat;
    Coord2u dims;
    IGrTextureDeviceSource(data, level, &levels, &sourceFormat, &dims);
    // The placeholder has level 0 only, so every requested level is served from it.
    if (!data.m_bits)
        level = 0;
    // The level is handed over as a list of one, so the size must already be that level's: 256 x
    // 32 at level 6 is 4 x 1.
    Coord2u levelDims = {std::max(dims.x >> level, 1u), std::max(dims.y >> level, 1u)};
    uint8_t* dest[1] = {static_cast<uint8_t*>(bits)};
    const uint8_t* source[1] = {levels[level]};
    uint32_t passes = 1;
    ImgBlt(dest, nullptr, format, &pitch, source, nullptr, sourceFormat, nullptr, levelDims, 1, 0,
           &passes);
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "DdiTextureBlt()", format, sourceFormat, 0);
}

void DdiTextureBltRect(uint32_t id, void* const* levelBits, uint32_t format,
                       const uint32_t* levelPitches, DdiSize size, DdiRect rect,
                       uint32_t levelCount) {
    // A rectangle may arrive for a texture that is gone by then, so the id is tested before it is
    // resolved.
    if (!GrIdManagerIsValid(DDI_ID_TEXTURE, id))
        return;
    CIGrTextureData& base = IGrTextureResolve(id);
    ASSERT_TEXT(base.GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto& data = static_cast<CIGrTexture2dData&>(base);
    data.ReloadIfReleased();
    if (!data.m_bits)
        return;
    // The rectangle goes to its own place in the device's levels.
    ImgRect source = {rect.x0, rect.y0, rect.x1, rect.y1};
    uint32_t passes = 1;
    // The level count is held to what the texture has: a device asking for 7 levels of a texture
    // with 5 gets 5.
    ImgBltRect(reinterpret_cast<uint8_t* const*>(levelBits), nullptr, format, {rect.x0, rect.y0},
               {size.width, size.height}, levelPitches, data.m_bits, nullptr, data.m_format, source,
               data.m_dims, nullptr, std::min(levelCount, data.m_levels), 0, &passes);
    if (passes == 2)
        GrPerfNoteNoDirectBlitter(__FILE__, __LINE__, "DdiTextureBltRect()", format, data.m_format,
                                  0);
}

void DdiTextureGetInfo(uint32_t id, DdiSize* size, uint32_t* levelCount, uint32_t* flags) {
    Coord2u dims;
    IGrTextureResolve(id).GetDeviceInfo(&dims, levelCount, flags);
    *size = {dims.x, dims.y};
}

// The device formats worth trying after a texture's own, most faithful first.
static uint32_t IGrTextureFallbacks(uint32_t format, uint32_t* out) {
    // At most nine entries are written, so the caller's twelve places also hold the texture's own
    // format. RGB_565 yields RGB_555, ARGB_1555, ARGB_4444, RGB_888, XRGB_8888 and ARGB_8888, in
    // that order.
    uint32_t count = 0;
    uint32_t classes = ImgFmtClassify(format);
    if (classes & IMG_FMT_SIGNED)
        return 0;
    if (classes & IMG_FMT_PACKED_LUMINANCE)
        out[count++] = GR_FORMAT_AL_88;
    if (format == GR_FORMAT_RGB_888)
        out[count++] = GR_FORMAT_ARGB_8888;
    else if (format == GR_FORMAT_RGB_555)
        out[count++] = GR_FORMAT_ARGB_1555;
    else if (format == GR_FORMAT_DXTA)
        out[count++] = GR_FORMAT_DXT5;
    else if (format == GR_FORMAT_DXT1)
        out[count++] = GR_FORMAT_DXT3;
    bool alpha = (classes & IMG_FMT_ALPHA) != 0;
    if (!alpha) {
        if (format != GR_FORMAT_RGB_565)
            out[count++] = GR_FORMAT_RGB_565;
        if (format != GR_FORMAT_RGB_555)
            out[count++] = GR_FORMAT_RGB_555;
    }
    // One alpha bit cannot stand for several, so formats with multi-bit alpha skip this entry.
    // RGB_555 skips it because the chain above has already listed it.
    if (!(classes & IMG_FMT_ALPHA_MULTIBIT) && format != GR_FORMAT_RGB_555 &&
        format != GR_FORMAT_ARGB_1555)
        out[count++] = GR_FORMAT_ARGB_1555;
    if (format != GR_FORMAT_ARGB_4444)
        out[count++] = GR_FORMAT_ARGB_4444;
    // The steps below would list RGB_888 itself and ARGB_8888 a second time.
    if (format == GR_FORMAT_RGB_888)
        return count;
    if (!alpha) {
        out[count++] = GR_FORMAT_RGB_888;
        if (format != GR_FORMAT_XRGB_8888)
            out[count++] = GR_FORMAT_XRGB_8888;
    }
    if (format != GR_FORMAT_ARGB_8888)
        out[count++] = GR_FORMAT_ARGB_8888;
    return count;
}

uint32_t DdiTextureGetFormat(uint32_t id, uint32_t index, uint32_t* format, uint32_t* bits) {
    uint32_t own = IGrTextureResolve(id).GetFormat();
    uint32_t list[12];
    uint32_t count = 0;
    // A format of GR_FORMATS means none is known and gives an empty list. Otherwise index 0 is the
    // texture's own format and the fallbacks follow; a return of 0 tells the device that the list
    // has ended.
    if (own < GR_FORMATS) {
        list[count++] = own;
        count += IGrTextureFallbacks(own, list + count);
    }
    if (index >= count) {
        *format = GR_FORMATS;
        *bits = 0;
        return 0;
    }
    *format = list[index];
    *bits = ImgFmtBitCount(list[index]);
    return 1;
}

uint32_t DdiTextureGetType(uint32_t id) {
    return IGrTextureResolve(id).GetType();
}

// The id is not resolved here, so the device may ask about a texture that no longer exists.
uint32_t DdiTextureIsValid(uint32_t id) {
    return GrIdManagerIsValid(DDI_ID_TEXTURE, id) ? 1 : 0;
}
