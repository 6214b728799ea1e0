// The textures of composites. The piece cache shares one texture per piece file (and request
// kind) between every composite that wears the piece; a full file that is not yet downloaded is
// stood in for by its low-resolution file scaled up, and the next placeholder request after the
// download replaces it. Painting only queues texture modifications: the renderer works them off.
#include "qv/composite/CpsTexture.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Hash.h"
#include "base/rtl/InterfaceSlot.h"
#include "base/rtl/Log.h"
#include "engine/gr/GrShape.h"
#include "engine/gr/img/GrImage.h"
#include "engine/model/mdldecomp/MdlDecomp.h"
#include "qv/composite/Cps.h"
#include "qv/composite/CpsInt.h"
#include "qv/const/Const.h"
#include "qv/const/ConstComposite.h"

namespace {

// Low-resolution requests share the piece cache with the full ones under this key bit; file ids
// never use it.
constexpr uint32_t CPS_CACHE_KEY_LOW = 0x80000000;
// Pieces, placeholders and dye copies are changed after creation: they are recoloured, blitted
// into or stripped of their top level, so they have to be created modifiable.
constexpr uint32_t CPS_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
// The blit textures' device hint of the half resolution.
constexpr uint32_t CPS_BLIT_FLAG_LOW = 0x8;
// A placeholder doubles its low-resolution file: anything larger than this is not a piece.
constexpr uint32_t CPS_PLACEHOLDER_MAX_SIDE = 2048;
// Interface textures: modifiable, one level, never reduced.
constexpr uint32_t CPS_UI_TEXTURE_FLAGS = 112;
constexpr uint32_t CPS_UI_MASK_FLAGS = 2;
// The fallback pair of LoadUiTexture. Image and mask are replaced together, so a dye can still be
// applied to the fallback.
constexpr uint32_t CPS_UI_DEFAULT_IMAGE = 54560;
constexpr uint32_t CPS_UI_DEFAULT_MASK = 54561;
constexpr Coord2u CPS_UI_DIMS = {64, 64};
// The emblem's place in the blit-2 texture, before the resolution's divisor.
constexpr uint32_t CPS_EMBLEM_SIDE = 64;

// One cached texture. The key is a file id, possibly with CPS_CACHE_KEY_LOW, in the piece cache
// and a class index in the class skin cache. The entry holds its own texture reference, which
// CpsCacheRemove gives back; deleting an entry directly would leak it.
struct CCpsCacheEntry : THashKeyVal<uint32_t> {
    explicit CCpsCacheEntry(uint32_t key) : THashKeyVal<uint32_t>(key) {}
    THashLink link;
    HGrTexture texture = nullptr;
    bool placeholder = false;
};
using CCpsCache = THashTable<CCpsCacheEntry, THashKeyVal<uint32_t>>;

// Main context thread only, like every composite.
CCpsCache& CpsPieceCache() {
    static CCpsCache s_cache(HASH_LINK_OFFSET(CCpsCacheEntry, link), 64);
    return s_cache;
}
// A table of its own, because class indexes and file ids are both small integers and would collide
// under one key space.
CCpsCache& CpsClassSkinCache() {
    static CCpsCache s_cache(HASH_LINK_OFFSET(CCpsCacheEntry, link), 16);
    return s_cache;
}

class CCpsTextureProgram final : public CpsTextureSources {
public:
    uint32_t GetCompositeGeometry(uint32_t compositeId) override {
        return CpsGetItemGeometry(compositeId);
    }
    bool ItemGetLook(uint32_t itemId, CpsItemLook* look) override {
        CpsSlotItemData data = {};
        // The look is written only after a successful lookup, so an unknown item leaves the
        // caller's struct as it was.
        if (!CpsOuter().ItemCliGetData(itemId, &data))
            return false;
        *look = {data.fileId, data.itemFlags, data.dye, data.material};
        return true;
    }
};

CCpsTextureProgram s_textureProgram;
TInterfaceSlot<CpsTextureSources> s_textureSources{s_textureProgram};   // main context thread only

// Drops the cache's reference and frees the entry, so the pointer is dead afterwards. Textures
// handed out earlier stay valid, since each holder got its own duplicate.
void CpsCacheRemove(CCpsCache& cache, CCpsCacheEntry* entry) {
    cache.Unlink(entry);
    HandleRelease(entry->texture);
    delete entry;
}

void CpsCacheEmpty(CCpsCache& cache) {
    // Takes the head anew on each pass because the removal deletes the entry; stepping on from it
    // would read freed memory.
    while (CCpsCacheEntry* entry = cache.Head())
        CpsCacheRemove(cache, entry);
}

// Takes over the caller's reference without duplicating it. It does not look for an entry with the
// same key, so callers remove an old one first.
void CpsCacheAdd(CCpsCache& cache, uint32_t key, HGrTexture texture, bool placeholder) {
    auto* entry = new CCpsCacheEntry(key);
    entry->texture = texture;
    entry->placeholder = placeholder;
    cache.Add(entry);
}

// Returned as a string so that the path outlives the local buffer.
std::u16string CpsFilePath(uint32_t fileId) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return path;
}

// The low-resolution file scaled to twice its size as level 0, its own levels below: null when
// that file is missing too or is no image a piece could have.
HGrTexture CpsCreatePlaceholder(uint32_t fileId) {
    uint8_t** source = nullptr;
    uint32_t format = GR_FORMATS, levels = 0;
    Coord2u dims = {};
    // The low-resolution version of a piece is stored under the next file id.
    if (!GrImageReadFile(CpsFilePath(fileId + 1).c_str(), &source, nullptr, &format, &dims,
                         &levels))
        return nullptr;
    // Checked before the sides are doubled: 1024 still passes and gives 2048, 1025 is refused. The
    // image is already allocated here, so the refusal has to free it.
    if (!levels || dims.x > CPS_PLACEHOLDER_MAX_SIDE / 2 || dims.y > CPS_PLACEHOLDER_MAX_SIDE / 2) {
        LogMsg(2, "Composite texture file %u: low-resolution image of %u x %u refused", fileId + 1,
               dims.x, dims.y);
        GrImageFree(source);
        return nullptr;
    }
    const Coord2u doubled = {dims.x * 2, dims.y * 2};
    // One level more than the source: a 64 x 64 file with 7 levels becomes 128 x 128 with 8. Level
    // 0 is scaled up from the file's top level, and the file's 7 levels are copied unchanged to
    // levels 1 to 7, hence image + 1 below.
    uint8_t** image = GrImageAlloc(format, doubled, levels + 1, nullptr);
    ASSERT_TEXT(image, "imgBits");
    GrImageScale({image, nullptr, format, doubled, source, nullptr, format, dims, 1.0f});
    GrImageBlt(image + 1, nullptr, format, source, nullptr, format, dims, levels, 0);
    GrImageFree(source);
    HGrTexture texture = GrTextureCreate({image, format, doubled, levels + 1, CPS_TEXTURE_FLAGS});
    ASSERT_TEXT(texture, "texture");
    GrImageFree(image);
    return texture;
}

// The bounding box of a component's rectangles in a blit texture, at the resolution; false when
// the component paints nothing there.
bool CpsComponentBox(const ConstCompositeRect* rects, uint32_t count, uint32_t blitId,
                     uint32_t scale, ConstCompositeRect* box) {
    if (!count)
        return false;
    // The box starts inside out, with its minimum at the far corner of the texture and its maximum
    // at 0, so the first rectangle replaces all four sides. Rectangles (0,0)-(128,64) and
    // (128,64)-(256,128) give (0,0)-(256,128), which is (0,0)-(128,64) at a scale of 2.
    const ConstCompositeDims& dims = *ConstCompositeGetDims(blitId);
    *box = {dims.width, dims.height, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        box->x0 = std::min(box->x0, rects[i].x0);
        box->y0 = std::min(box->y0, rects[i].y0);
        box->x1 = std::max(box->x1, rects[i].x1);
        box->y1 = std::max(box->y1, rects[i].y1);
    }
    *box = {box->x0 / scale, box->y0 / scale, box->x1 / scale, box->y1 / scale};
    // Catches a box that is empty, or that the integer division above has collapsed to nothing.
    ASSERT_TEXT(box->x0 < box->x1 && box->y0 < box->y1, "MathRectIsValid(rect)");
    return true;
}

// One piece texture into one blit texture of the model: every rectangle of the component takes
// its part of the piece, which spans the component's bounding box. With a colour, the piece is
// first painted as it is and then the dyed copy over it, through the mask's alpha when there is a
// mask.
struct CpsBlit {
    HModel model;
    // The flags apply to the plain piece and to a dyed copy without a mask; a masked copy is
    // blended with flags of its own.
    uint32_t profession, sex, blitId, component, resolution, flags;
};

void CpsBlitPiece(const CpsBlit& blit, HGrTexture texture, const CpsColor* color, HGrTexture mask) {
    HGrTexture target = nullptr;
    // The target comes with a reference, so each way out below this point has to release it.
    ModelGetTexture(blit.model, blit.blitId, &target, nullptr);
    if (!target) {
        if (color)
            LogMsg(2, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed",
                   blit.blitId);
        return;
    }
    uint32_t count = 0;
    const ConstCompositeRect* rects =
        ConstCompositeGetBlits(blit.profession, blit.sex, blit.blitId, blit.component, &count);
    const uint32_t scale = ConstCompositeGetScale(blit.resolution);
    ConstCompositeRect box;
    if (!CpsComponentBox(rects, count, blit.blitId, scale, &box)) {
        HandleRelease(target);
        return;
    }
    HGrTexture dyed = nullptr;
    // The masked copy needs an alpha channel and power-of-two sides, with the width at least the
    // height. A box of 100 x 50 gives 128 x 64; one of 40 x 100 gives 128 x 128.
    if (color && mask) {
        const uint32_t height = std::bit_ceil(box.y1 - box.y0);
        const uint32_t width = std::max(std::bit_ceil(box.x1 - box.x0), height);
        dyed = GrTextureCreateBlank(GR_FORMAT_DXT5, {width, height}, 0, CPS_TEXTURE_FLAGS);
        // The piece supplies the colours, then the mask overwrites only the alpha. That alpha
        // later decides how strongly the dyed copy covers the plain piece.
        GrTextureBltWhole(dyed, {0, 0}, texture, 0);
        GrTextureBltWhole(dyed, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    } else if (color) {
        // The piece belongs to the shared cache, so it is duplicated before recolouring; otherwise
        // the dye would show on other composites wearing it.
        dyed = GrTextureDuplicate(texture);
    }
    if (dyed)
        CpsColorApply(*color, dyed);
    for (uint32_t i = 0; i < count; ++i) {
        const ConstCompositeRect r = {rects[i].x0 / scale, rects[i].y0 / scale, rects[i].x1 / scale,
                                      rects[i].y1 / scale};
        // The piece starts at the box's corner, not the target's: with a box starting at x 64, a
        // rectangle from 96 to 128 reads the piece from 32 to 64.
        const ImgRect source = {r.x0 - box.x0, r.y0 - box.y0, r.x1 - box.x0, r.y1 - box.y0};
        // The plain piece is skipped only when an unmasked dyed copy replaces it entirely. Under a
        // masked copy it must be painted first, as it shows through wherever the mask is
        // transparent.
        if (!dyed || mask)
            GrTextureBlt(target, {r.x0, r.y0}, texture, source, 0, blit.flags);
        // A masked copy keeps the target's alpha, because its own alpha is the dye mask and not
        // the piece's transparency.
        if (dyed)
            GrTextureBlt(target, {r.x0, r.y0}, dyed, source, 0,
                         mask ? GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA : blit.flags);
    }
    HandleReleaseSafe(dyed);
    HandleRelease(target);
}

// Tabard patterns 1 to 13 (row 0 unused).
const ConstColorShift s_patternShift[CPS_TABARD_PATTERNS] = {
    {0, 1, 0, 1, 1},
    {0.15f, 1, 0.8f, 0.65f, 1},
    {0.15f, 0.6f, 0, 0, 1},
    {0.15f, 1, 0.6f, 0.9f, 0.4f},
    {0.15f, 0.9f, 0, 0.9f, 0.35f},
    {0.15f, 1, 3.8f, 0.8f, 0.5f},
    {0.15f, 0.8f, 2.2f, 0.6f, 0.7f},
    {0.15f, 0.5f, 5, 1, 0.2f},
    {0.15f, 1, 0.5f, 0.8f, 0.7f},
    {0.15f, 0, 0, 0, 0},
    {0.3f, 0.8f, 0, 0, 1},
    {0.15f, 1, 5.8f, 0.7f, 0.6f},
    {0.3f, 1, 0, 0, 1},
    {0.9f, 1, 2.8f, 0.9f, 1},
};

// The bound of a packed guild colour, which combines colour and brightness in one number.
constexpr uint32_t CPS_GUILD_COLORS = COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS;

// Tabards come from servers: a value past its table is refused, not looked up.
bool CpsTabardIsValid(const CpsTabard& tabard) {
    // This one check covers the table lookups that CpsDrawEmblemTexture makes later, such as
    // s_patternShift[pattern], so it has to run before them. Pattern 0 passes and means that no
    // pattern is drawn.
    return tabard.backgroundColor < CPS_GUILD_COLORS && tabard.emblemColor < CPS_GUILD_COLORS &&
           tabard.patternColor < CPS_GUILD_COLORS &&
           tabard.background < CONST_GUILD_EMBLEM_BACKGROUNDS &&
           tabard.emblemMask < CONST_GUILD_EMBLEM_COLORS && tabard.emblem < CONST_GUILD_EMBLEMS &&
           tabard.pattern < CPS_TABARD_PATTERNS;
}

CpsColor CpsGuildColor(uint32_t packed) {
    ConstColorShift shift;
    ConstColorGetGuildShiftPacked(packed, &shift);
    return CpsColorFromShift(shift);
}

// A layer of an emblem: the file's texture painted over the target at point, its alpha first
// into the target's alpha, then coloured where its alpha lets it through.
void CpsEmblemLayer(HGrTexture target, Coord2u point, HGrTexture layer, const CpsColor& color) {
    // The layer is a shared cache texture, so the colouring works on a copy. The two blits split
    // the work: the first changes only the target's alpha, the second only its colours. The first
    // has to come before CpsColorApply and GrTextureUnpackAlpha modify the copy.
    HGrTexture copy = GrTextureDuplicate(layer);
    GrTextureBltWhole(target, point, copy, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
    CpsColorApply(color, copy);
    GrTextureUnpackAlpha(copy, 1);
    GrTextureBltWhole(target, point, copy, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    HandleRelease(copy);
}

// Lets LoadUiTexture and its callers return a texture instead of null when there is nothing to
// load.
HGrTexture CpsSolidWhite() {
    const uint32_t white = 0xFFFFFFFF;
    return GrTextureCreateSolid(&white);
}

}   // namespace

// ---- Colour shifts ----

CpsColor CpsColorFromBytes(const uint8_t record[COLOR_RECORD_BYTES]) {
    CpsColor color = {true, {}};
    ColorShiftFromBytes(record, &color.shift);
    return color;
}

CpsColor CpsColorFromShift(const ConstColorShift& shift) {
    return {true, shift};
}

// Recolours the texture in place, so textures from the caches must be duplicated first. A colour
// that is not set changes nothing.
void CpsColorApply(const CpsColor& color, HGrTexture texture) {
    if (color.set)
        GrTextureAdjustColor(texture, color.shift.brightness, color.shift.contrast, color.shift.hue,
                             color.shift.saturation, color.shift.lightness);
}

// ---- Components ----

bool CpsComponentLoadTextures(CpsComponent* component,
                              const uint32_t fileIds[CPS_COMPONENT_TEXTURES]) {
    // A low-resolution component never waits: only CPS_FETCH_PLACEHOLDER requests can report a
    // placeholder.
    const uint32_t request =
        component->flags & CPS_COMPONENT_LOW_RES ? CPS_FETCH_LOW : CPS_FETCH_PLACEHOLDER;
    for (uint32_t i = 0; i < CPS_COMPONENT_TEXTURES; ++i) {
        ASSERT(!component->texture[i]);   // the component was cleared first
        // The id is kept next to the texture because CpsComponentCheckPlaceholders fetches by it
        // again later.
        component->textureFileId[i] = fileIds[i];
        if (!fileIds[i])
            continue;
        bool placeholder = false;
        component->texture[i] = CpsTextureFetch(fileIds[i], request, &placeholder);
        // One flag bit per texture: texture 2 uses CPS_COMPONENT_PLACEHOLDER0 shifted left by 2.
        if (placeholder)
            component->flags |= CPS_COMPONENT_PLACEHOLDER0 << i;
    }
    return component->flags & CPS_COMPONENT_PLACEHOLDERS;
}

// Fetches again just the textures still marked as placeholders and returns true once none is left.
// Progress is kept between calls: a texture that has been replaced loses its bit and is not
// fetched again.
bool CpsComponentCheckPlaceholders(CpsComponent* component) {
    const uint32_t request =
        component->flags & CPS_COMPONENT_LOW_RES ? CPS_FETCH_LOW : CPS_FETCH_PLACEHOLDER;
    for (uint32_t i = 0; i < CPS_COMPONENT_TEXTURES; ++i) {
        if (!(component->flags & (CPS_COMPONENT_PLACEHOLDER0 << i)))
            continue;
        ASSERT_TEXT(component->textureFileId[i], "fileId");
        ASSERT_TEXT(component->texture[i], "m_texture[index]");
        bool placeholder = false;
        HGrTexture texture = CpsTextureFetch(component->textureFileId[i], request, &placeholder);
        if (placeholder) {
            HandleRelease(texture);
            continue;
        }
        HandleRelease(component->texture[i]);
        component->texture[i] = texture;
        component->flags &= ~(CPS_COMPONENT_PLACEHOLDER0 << i);
    }
    return !(component->flags & CPS_COMPONENT_PLACEHOLDERS);
}

void CpsComponentClear(CpsComponent* component) {
    // The reset that follows also clears flags and file ids. CpsComponentLoadTextures asserts on
    // empty texture slots, so a component in use goes through here before it is loaded again.
    for (HGrTexture& texture : component->texture)
        HandleReleaseSafe(texture);
    *component = {};
}

// ---- Texture caches ----

HGrTexture CpsTextureFetch(uint32_t fileId, uint32_t request, bool* placeholder) {
    ASSERT_TEXT(fileId, "fileId");
    ASSERT(request <= CPS_FETCH_REDUCED);
    ASSERT(!(fileId & CPS_CACHE_KEY_LOW));
    // For file 500, a full or placeholder request uses key 500 and loads 500. CPS_FETCH_LOW sets
    // the low bit and loads 501; CPS_FETCH_REDUCED sets the same bit but loads 500 and drops its
    // top level. Requests with the same key share one entry, so the first to be cached serves the
    // others.
    const bool low = request == CPS_FETCH_LOW || request == CPS_FETCH_REDUCED;
    const uint32_t key = fileId | (low ? CPS_CACHE_KEY_LOW : 0);
    const uint32_t loadId = request == CPS_FETCH_LOW ? fileId + 1 : fileId;
    const std::u16string path = CpsFilePath(loadId);
    const bool present = FileIdExistsByPath(nullptr, path.c_str());

    CCpsCache& cache = CpsPieceCache();
    if (CCpsCacheEntry* entry = cache.Find(THashKeyVal<uint32_t>(key))) {
        if (!(entry->placeholder && request == CPS_FETCH_PLACEHOLDER && present)) {
            if (placeholder)
                *placeholder = entry->placeholder;
            return HandleDuplicate(entry->texture);
        }
        CpsCacheRemove(cache, entry);   // the full file has arrived since
    }

    HGrTexture texture = nullptr;
    if (request == CPS_FETCH_PLACEHOLDER && !present)
        texture = CpsCreatePlaceholder(fileId);
    // When the low-resolution file is unusable too, the texture is loaded from the missing path
    // below and does not count as a placeholder, so components do not wait for it.
    const bool isPlaceholder = texture != nullptr;
    if (!texture) {
        // A missing file is loaded by the texture system once it arrives.
        texture = GrTextureCreateFromFile(path.c_str(), CPS_TEXTURE_FLAGS);
        if (!present)
            LogMsg(2, "Composite texture file %u missing.", loadId);
        if (request == CPS_FETCH_REDUCED)
            GrTextureRemoveTopLevel(texture, false);
    }
    // The cache keeps the created reference and the caller gets a duplicate to release, so each
    // can let go independently.
    CpsCacheAdd(cache, key, texture, isPlaceholder);
    if (placeholder)
        *placeholder = isPlaceholder;
    return HandleDuplicate(texture);
}

void CpsTextureCachesEmpty() {
    // Only the caches' own references go; composites keep the textures they hold, and later
    // fetches load anew.
    CpsCacheEmpty(CpsPieceCache());
    CpsCacheEmpty(CpsClassSkinCache());
}

// Returns a reference the caller must release, or null when no skin is cached for the class.
HGrTexture CpsClassSkinFind(uint32_t classIndex) {
    CCpsCacheEntry* entry = CpsClassSkinCache().Find(THashKeyVal<uint32_t>(classIndex));
    return entry ? HandleDuplicate(entry->texture) : nullptr;
}

void CpsClassSkinAdd(uint32_t classIndex, HGrTexture texture) {
    ASSERT(texture);
    CCpsCache& cache = CpsClassSkinCache();
    // An existing skin of the class is removed first, since CpsCacheAdd would leave two entries
    // under one key.
    if (CCpsCacheEntry* entry = cache.Find(THashKeyVal<uint32_t>(classIndex)))
        CpsCacheRemove(cache, entry);
    // The cache takes a duplicate, so the caller still owns and releases the texture it passed in.
    CpsCacheAdd(cache, classIndex, HandleDuplicate(texture), false);
}

// ---- Painting ----

HGrTexture CpsCreateBlitTexture(uint32_t blitId, uint32_t resolution, uint32_t flags) {
    const ConstCompositeDims& dims = *ConstCompositeGetDims(blitId);
    const uint32_t scale = ConstCompositeGetScale(resolution);
    if (resolution == 1)
        flags |= CPS_BLIT_FLAG_LOW;
    // A 512 x 256 blit texture becomes 256 x 128 at a scale of 2.
    return GrTextureCreateBlank(ConstCompositeGetFormat(blitId),
                                {dims.width / scale, dims.height / scale}, 0, flags);
}

HGrTexture CpsCreateBlitTexture(uint32_t resolution) {
    // Blit 2 is the texture CpsDrawEmblemTexture lays its emblem out for.
    return CpsCreateBlitTexture(2, resolution, CPS_TEXTURE_FLAGS);
}

// Paints texture 2 into blit 0, blended and dyed with colorB through texture 3, then texture 0
// into blit 1, unblended and dyed with colorA through texture 1. Empty textures are skipped.
void CpsPaintComponent(const CpsComponent& component, HModel model, uint32_t profession,
                       uint32_t sex, uint32_t componentIndex, uint32_t resolution) {
    if (HGrTexture texture = component.texture[2]) {
        const CpsBlit blit = {model, profession, sex, 0, componentIndex, resolution, GR_BLT_BLEND};
        // A dye needs both the component's flag and a set colour. Without either, the mask is
        // withheld too and the piece is painted plain.
        const bool dye = (component.flags & CPS_COMPONENT_DYE_TEXTURE2) && component.colorB.set;
        CpsBlitPiece(blit, texture, dye ? &component.colorB : nullptr,
                     dye ? component.texture[3] : nullptr);
    }
    if (HGrTexture texture = component.texture[0]) {
        const CpsBlit blit = {model, profession, sex, 1, componentIndex, resolution, 0};
        const bool dye = (component.flags & CPS_COMPONENT_DYE_TEXTURE0) && component.colorA.set;
        CpsBlitPiece(blit, texture, dye ? &component.colorA : nullptr,
                     dye ? component.texture[1] : nullptr);
    }
}

// Builds the picture from back to front: coloured background, masked second colour, pattern,
// emblem. Both refusals come before the first blit, so false leaves the texture untouched. A team
// colour takes precedence over the tabard's background and mask colours.
bool CpsDrawEmblemTexture(HGrTexture texture, uint32_t resolution, uint32_t teamColorId,
                          const CpsTabard* tabard) {
    ASSERT(texture);
    if (!teamColorId && !tabard) {
        LogMsg(2, "CpsDrawEmblemTexture(): neither a team colour nor a tabard");
        return false;
    }
    if (tabard && !CpsTabardIsValid(*tabard)) {
        LogMsg(2,
               "CpsDrawEmblemTexture(): tabard refused (colours %u %u %u, background %u, mask %u, "
               "emblem %u, pattern %u)",
               tabard->backgroundColor, tabard->emblemColor, tabard->patternColor,
               tabard->background, tabard->emblemMask, tabard->emblem, tabard->pattern);
        return false;
    }
    const uint32_t request = resolution == 1 ? CPS_FETCH_REDUCED : CPS_FETCH_FULL;
    // A team colour without a tabard uses background 0 and stops after that layer.
    const ConstGuildEmblemBackground& files =
        *ConstGuildGetEmblemBackground(tabard ? tabard->background : 0);
    HGrTexture background = CpsTextureFetch(files.fileIds[0], request, nullptr);
    GrTextureBltWhole(texture, {0, 0}, background, 0);
    // Colours the target and not the cached background. The tabard is read only without a team
    // colour, and the check at the top ensures there is one then.
    CpsColorApply(teamColorId ? CpsColorFromShift(ConstColorGetTeamShift(teamColorId))
                              : CpsGuildColor(tabard->backgroundColor),
                  texture);
    if (!tabard) {
        HandleRelease(background);
        return true;
    }

    if (uint32_t maskFile = ConstGuildGetEmblemColor(tabard->emblemMask)) {
        // A second copy of the uncoloured background gets the mask's alpha and its own colour,
        // which is why the background is held until after this block.
        HGrTexture dyed = GrTextureDuplicate(background);
        HGrTexture mask = CpsTextureFetch(maskFile, request, nullptr);
        GrTextureBltWhole(dyed, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
        HandleRelease(mask);
        CpsColor color = CpsGuildColor(tabard->emblemColor);
        if (teamColorId) {
            color = CpsColorFromShift(ConstColorGetTeamShift(teamColorId));
            // The background already has the plain team colour; lowering the brightness by 0.25
            // keeps the masked area distinguishable from it.
            color.shift.brightness -= 0.25f;
        }
        CpsColorApply(color, dyed);
        GrTextureBltWhole(texture, {0, 0}, dyed, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleRelease(dyed);
    }
    HandleRelease(background);

    if (tabard->pattern) {
        HGrTexture pattern = CpsTextureFetch(files.fileIds[1], request, nullptr);
        CpsEmblemLayer(texture, {0, 0}, pattern,
                       CpsColorFromShift(s_patternShift[tabard->pattern]));
        HandleRelease(pattern);
    }

    // An entry without a file means no emblem, and the layers painted so far are the result.
    if (uint32_t emblemFile = ConstGuildGetEmblem(tabard->emblem)) {
        HGrTexture emblem = CpsTextureFetch(emblemFile, request, nullptr);
        // Puts the emblem's right edge at four sixths of the width. A width of 384 gives 384 / 6 *
        // 4 - 64 = 192, or 96 at a scale of 2.
        const uint32_t x = (ConstCompositeGetDims(2)->width / 6 * 4 - CPS_EMBLEM_SIDE) /
                           ConstCompositeGetScale(resolution);
        // The emblem is coloured by patternColor; emblemColor went to the masked layer, and the
        // pattern has its fixed shift from s_patternShift.
        CpsEmblemLayer(texture, {x, 0}, emblem, CpsGuildColor(tabard->patternColor));
        HandleRelease(emblem);
    }
    return true;
}

// ---- Interface textures ----

void CpsTextureSetSources(CpsTextureSources* sources) {
    s_textureSources.Set(sources);
}

HGrTexture LoadUiTexture(uint32_t geometryFileId, uint32_t itemFlags, uint32_t dye,
                         uint32_t material) {
    uint32_t geometry = geometryFileId;
    if (itemFlags & ITEM_FLAG_COMPOSITE) {
        // With the composite flag the id names a composite and must be resolved to a geometry file
        // first. Id 0 is not looked up and ends in the white texture.
        geometry = geometryFileId ? s_textureSources.Get().GetCompositeGeometry(geometryFileId) : 0;
        if (!geometry) {
            LogMsg(2, "LoadUiTexture(): Composite %u does not have geometry.", geometryFileId);
            return CpsSolidWhite();
        }
    }
    if (!geometry) {
        LogMsg(2, "LoadUiTexture(): no model file");
        return CpsSolidWhite();
    }

    HGrTexture image = nullptr, mask = nullptr;
    MdlLoadUiTextures(CpsFilePath(geometry).c_str(), &image, CPS_UI_TEXTURE_FLAGS, &mask,
                      CPS_UI_MASK_FLAGS);
    if (!image) {
        ASSERT_TEXT(!mask, "texture || !maskTexture");
        image = GrTextureCreateFromFile(CpsFilePath(CPS_UI_DEFAULT_IMAGE).c_str(),
                                        CPS_UI_TEXTURE_FLAGS);
        mask =
            GrTextureCreateFromFile(CpsFilePath(CPS_UI_DEFAULT_MASK).c_str(), CPS_UI_TEXTURE_FLAGS);
        LogMsg(2, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", geometry);
    }
    // Without a mask nothing says which parts take the dye, so the image is returned undyed.
    if (!mask)
        return image;

    if (!ConstItemColorIsIdentity(dye, itemFlags)) {
        // The dyed copy takes its alpha from the mask and is blended over the plain image on a
        // blank texture, so only the masked parts change colour. The mask is applied after the
        // colour shift, which leaves its alpha unaltered by the shift.
        HGrTexture dyed = GrTextureDuplicate(image);
        ConstColorShift shift;
        ConstItemColorGetShift(dye, itemFlags, material, &shift);
        CpsColorApply(CpsColorFromShift(shift), dyed);
        GrTextureBltWhole(dyed, {0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
        HGrTexture composed =
            GrTextureCreateBlank(GR_FORMAT_DXT3, CPS_UI_DIMS, 0, CPS_UI_TEXTURE_FLAGS);
        GrTextureBltWhole(composed, {0, 0}, image, 0);
        GrTextureBltWhole(composed, {0, 0}, dyed, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
        HandleRelease(dyed);
        HandleRelease(image);
        // The composed texture takes the place of the released image, so the caller receives one
        // reference on either path.
        image = composed;
    }
    HandleRelease(mask);
    return image;
}

HGrTexture CpsLoadItemUiTexture(uint32_t itemId) {
    CpsItemLook look = {};
    if (!s_textureSources.Get().ItemGetLook(itemId, &look)) {
        LogMsg(2, "CpsLoadItemUiTexture(): item %u unknown", itemId);
        return CpsSolidWhite();
    }
    return LoadUiTexture(look.fileId, look.flags, look.dye, look.material);
}

HGrTexture CpsLoadUiTexture(uint32_t modelFileId) {
    // Passes no composite flag, so the id is used directly as the model file.
    return LoadUiTexture(modelFileId, ITEM_FLAG_DYE_COLOR, ITEM_COLOR_IDENTITY, 0);
}

HGrTexture CpsLoadUiTextureEx(uint32_t fileId, uint32_t itemFlags, uint32_t dye,
                              uint32_t material) {
    // Only the dye flag is added. A composite flag from the caller stays in force, and fileId is
    // then read as a composite id.
    return LoadUiTexture(fileId, itemFlags | ITEM_FLAG_DYE_COLOR, dye, material);
}
