// The caches live for the whole program: their entries hold texture handles until UiIconShutdown
// empties them before the renderer goes.
#include "qv/ui/controls/UiIcon.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "qv/composite/Cps.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"

// Keeps recently used icon textures in four bounded caches and draws icons with their overlays
// into image lists. A getter asks its cache, which returns the stored texture or makes one through
// the virtual maker of the derived class, and the caller receives a duplicate handle; skill
// drawing uses the cached handle directly. The caches, the overlay list and the special art sit in
// one state object made on first use. UiIconInitOverlays has to run before anything is drawn with
// an overlay, and UiIconShutdown releases it all, after which the overlays can be created again.
enum : uint32_t {
    UI_ICON_ART_OVERLAYS = 104946,   // 256 x 128: five 56 x 56 overlays
    UI_ICON_ART_SPECIAL = 122685,
};
static constexpr uint32_t UI_ICON_SIZE = 56;
static constexpr uint32_t UI_ICON_TEXTURE_FLAGS = 80;
static constexpr uint32_t UI_ICON_ITEM_MAX = 54;
static constexpr uint32_t UI_ICON_SKILL_MAX = 64;
// A pair key is id x stride + variant, so a variant has to stay below the stride. With 340, id 2
// and variant 5 give 685, while id 2 and variant 340 would give 1020, which is the key of id 3 and
// variant 0.
static constexpr uint32_t UI_ICON_PAIR_STRIDE = ITEM_PVP_ITEM_COUNT;
// Item flags the PvP icons add: the model is a composite, and the colour is in the dye form.
static constexpr uint32_t UI_ICON_ITEM_FLAG_COMPOSITE = 0x4;
static constexpr uint32_t UI_ICON_ITEM_FLAG_DYE_FORM = 0x20000000;

// Overlay copies: into the overlay layer, replacing it or blended over it.
static constexpr uint32_t UI_ICON_COPY_REPLACE = FRAME_IMGLIST_LAYER1;
static constexpr uint32_t UI_ICON_COPY_OVER = FRAME_IMGLIST_LAYER1 | FRAME_IMGLIST_BLEND;

enum : uint32_t {
    UI_ICON_OVERLAY_FRAME = 0,
    UI_ICON_OVERLAY_EMPTY = 1,
    UI_ICON_OVERLAY_ELITE = 2,
    UI_ICON_OVERLAY_MARK_A = 3,
    UI_ICON_OVERLAY_MARK_B = 4,
    UI_ICON_OVERLAYS = 5,
};

// Cache

UiIconCache::UiIconCache(uint32_t maxCountIn) : maxCount(maxCountIn) {
    // A capacity of zero would still let Add store one entry, because its eviction step skips an
    // empty list.
    ASSERT_TEXT(maxCount, "maxCount");
}

UiIconCache::~UiIconCache() {
    // Clear calls no virtual method, so it still works here, when the derived part is already
    // destroyed.
    Clear();
}

HGrTexture UiIconCache::MakeTexture(uint32_t key) {
    return GrTextureCreateFromFile(UiArtPath(key).path, UI_ICON_TEXTURE_FLAGS);
}

// By default a pair is made as if its combined key were an ordinary one, through the virtual
// MakeTexture. A cache that needs the two parts separately overrides this.
HGrTexture UiIconCache::MakeTexturePair(uint32_t id, uint32_t variant) {
    return MakeTexture(id * UI_ICON_PAIR_STRIDE + variant);
}

HGrTexture UiIconCache::Find(uint32_t key) {
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // Splicing moves the node without copying it, so the iterator stored in the map stays valid
    // and the front remains the least recently used entry.
    m_order.splice(m_order.end(), m_order, found->second);
    return found->second->texture;
}

// Takes over the handle. The key must not be held yet: a second entry would repoint the map and
// leave the first one in the list unreachable by key. Both getters test for the key before they
// call this.
HGrTexture UiIconCache::Add(uint32_t key, HGrTexture texture) {
    // With a limit of 54 the first 54 additions raise the count and evict nothing; the 55th
    // destroys the front entry and leaves the count at 54.
    if (count < maxCount) {
        ++count;
    } else if (!m_order.empty()) {
        // Entries removed since the cache filled leave the list short of the count; once all are
        // gone there is nothing older to make room for.
        Destroy(m_order.begin());
    }
    m_order.push_back({key, texture});
    m_entries[key] = std::prev(m_order.end());
    return texture;
}

void UiIconCache::Destroy(std::list<CEntry>::iterator entry) {
    if (entry->texture)
        HandleRelease(entry->texture);
    // The map entry goes first because the key is read from the list node, which the next line
    // frees.
    m_entries.erase(entry->key);
    m_order.erase(entry);
}

HGrTexture UiIconCache::Get(uint32_t key) {
    ASSERT_TEXT(key, "id");
    // Membership is tested apart from Find because a texture that could not be made is stored as
    // null. Such a key counts as held and is not made again until its entry is evicted or removed.
    if (m_entries.count(key))
        return Find(key);
    return Add(key, MakeTexture(key));
}

HGrTexture UiIconCache::GetPair(uint32_t id, uint32_t variant) {
    ASSERT_TEXT(id, "id");
    const uint32_t key = id * UI_ICON_PAIR_STRIDE + variant;
    if (m_entries.count(key))
        return Find(key);
    return Add(key, MakeTexturePair(id, variant));
}

// A key that is not held is ignored, so callers need not know whether the icon was cached.
void UiIconCache::Remove(uint32_t key) {
    auto found = m_entries.find(key);
    if (found != m_entries.end())
        Destroy(found->second);
}

void UiIconCache::Clear() {
    while (!m_order.empty())
        Destroy(m_order.begin());
    // Destroy leaves the count alone; without this reset a refilled cache would start evicting
    // long before it is full.
    count = 0;
}

// Reading the keys does not change which entry is evicted next.
std::list<uint32_t> UiIconCache::GetKeys() const {
    std::list<uint32_t> keys;
    for (const CEntry& entry : m_order)
        keys.push_back(entry.key);
    return keys;
}

// The four caches

namespace {
class CUiIconItemCache : public UiIconCache {
public:
    CUiIconItemCache() : UiIconCache(UI_ICON_ITEM_MAX) {}

protected:
    HGrTexture MakeTexture(uint32_t itemId) override { return CpsLoadItemUiTexture(itemId); }
};

// Only the pair maker is overridden, so this cache is read through GetPair; Get would treat the
// key as an archive file id.
class CUiIconPvpItemCache : public UiIconCache {
public:
    CUiIconPvpItemCache() : UiIconCache(UI_ICON_ITEM_MAX) {}

protected:
    HGrTexture MakeTexturePair(uint32_t pvpIndex, uint32_t variant) override {
        // The row names a composite item and carries no material of its own.
        const ConstItemPvp* row = ConstItemPvpGetItem(pvpIndex);
        return CpsLoadUiTextureEx(
            row->itemId, UI_ICON_ITEM_FLAG_COMPOSITE | UI_ICON_ITEM_FLAG_DYE_FORM, variant, 0);
    }
};

class CUiIconUnlockCache : public UiIconCache {
public:
    CUiIconUnlockCache() : UiIconCache(UI_ICON_ITEM_MAX) {}

protected:
    HGrTexture MakeTexture(uint32_t unlockIndex) override {
        const ConstItemPvpUnlock* row = ConstItemPvpGetUnlock(unlockIndex);
        // The row brings its own flags and only the dye form bit is added, so whether the
        // composite bit is set depends on the row.
        return CpsLoadUiTextureEx(row->value, row->flags | UI_ICON_ITEM_FLAG_DYE_FORM, 0, 0);
    }
};

class CUiIconSkillCache : public UiIconCache {
public:
    CUiIconSkillCache() : UiIconCache(UI_ICON_SKILL_MAX) {}

protected:
    HGrTexture MakeTexture(uint32_t skill) override {
        // The qualified call reaches the archive file loader; an unqualified one would call this
        // override again without end. The cache key stays the skill, so two skills with the same
        // file have an entry each.
        return UiIconCache::MakeTexture(UiSkillGetIconFile(skill));
    }
};

// Held for the whole program; UiIconShutdown releases what they hold.
struct CUiIconState {
    CUiIconItemCache items;
    CUiIconPvpItemCache pvpItems;
    CUiIconUnlockCache unlocks;
    CUiIconSkillCache skills;
    HFrameImageList overlays = nullptr;   // s_overlaysSkills
    HGrTexture special = nullptr;
};
}   // namespace

// The object is never deleted, so no cache destructor runs at program exit and the handles are
// released by UiIconShutdown alone.
static CUiIconState& UiIconState() {
    static CUiIconState* s_state = new CUiIconState();
    return *s_state;
}

// The caller's own handle lets the cache evict its entry while the caller still uses the texture.
// Null passes through.
static HGrTexture UiIconDuplicate(HGrTexture texture) {
    return texture ? HandleDuplicate(texture) : nullptr;
}

HGrTexture UiIconGetItem(uint32_t itemId) {
    ASSERT_TEXT(itemId, "itemId");
    return UiIconDuplicate(UiIconState().items.Get(itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant) {
    ASSERT_TEXT(pvpIndex, "pvpIndex");
    return UiIconDuplicate(UiIconState().pvpItems.GetPair(pvpIndex, variant));
}

HGrTexture UiIconGetUnlock(uint32_t unlockIndex) {
    ASSERT_TEXT(unlockIndex, "unlockIndex");
    return UiIconDuplicate(UiIconState().unlocks.Get(unlockIndex));
}

void UiIconCacheRemove(uint32_t itemId) {
    UiIconState().items.Remove(itemId);
}

void UiIconItemChanged(uint32_t itemId) {
    // The old icon is dropped before the broadcast, so a listener that asks for the icon in
    // response gets a new one.
    UiIconCacheRemove(itemId);
    FrameBroadcastSend<UI_MSG_ICON_ITEM_CHANGED>(itemId);
}

uint32_t UiIconItemCacheGetCount() {
    return UiIconState().items.GetCount();
}

// Overlays and drawing

void UiIconInitOverlays() {
    CUiIconState& state = UiIconState();
    // A second list would overwrite the handle of the first, which could then no longer be
    // released.
    ASSERT_TEXT(!state.overlays, "!s_overlaysSkills");
    const uint32_t imgDims[2] = {UI_ICON_SIZE, UI_ICON_SIZE}, artDims[2] = {256, 128};
    state.overlays = FrameImgListCreate(GR_FORMAT_DXT5, 7, 18, imgDims, artDims,
                                        UiArtPath(UI_ICON_ART_OVERLAYS).path, UI_ICON_OVERLAYS);
    ASSERT(state.overlays);
}

void UiIconShutdown() {
    CUiIconState& state = UiIconState();
    if (state.overlays)
        HandleRelease(state.overlays);
    // Nulling each handle lets a repeated shutdown do nothing and a later UiIconInitOverlays pass
    // its assert.
    state.overlays = nullptr;
    if (state.special)
        HandleRelease(state.special);
    state.special = nullptr;
    state.items.Clear();
    state.pvpItems.Clear();
    state.unlocks.Clear();
    state.skills.Clear();
}

HFrameImageList UiIconImageListCreate(uint32_t count, uint32_t flags) {
    const bool blended = flags & UI_ICON_LIST_BLENDED;
    const uint32_t imgDims[2] = {UI_ICON_SIZE, UI_ICON_SIZE};
    HFrameImageList list =
        blended ? FrameImgListCreateBlank(GR_FORMAT_DXT1, 7, 18, imgDims, count)
                : FrameImgListCreateBlank(GR_FORMAT_DXTL, 0, 0x100000, imgDims, count);
    ASSERT(list);
    // This is the layer the overlay copies name with FRAME_IMGLIST_LAYER1, so it has to exist
    // before a skill is drawn into the list.
    FrameImgListAddLayer(list, 0, 7, blended ? 18 : 0);
    return list;
}

static void UiIconCopyOverlay(HFrameImageList imgList, uint32_t index, uint32_t overlay,
                              uint32_t flags) {
    HFrameImageList overlays = UiIconState().overlays;
    ASSERT_TEXT(overlays, "s_overlaysSkills");
    FrameImgListCopyImage(imgList, index, overlays, overlay, flags);
}

static void UiIconBlit(HFrameImageList imgList, uint32_t index, HGrTexture texture, uint32_t x,
                       uint32_t y) {
    const uint32_t position[2] = {x, y};
    // A missing texture leaves the picture as it was; the callers still copy their overlay.
    if (texture)
        FrameImgListBlitTexture(imgList, index, texture, position, 0, 0);
}

// The order matters: the picture first, then one overlay that replaces whatever the image's
// overlay layer held from an earlier drawing, then the marks blended over it. A replacing copy
// made later would wipe the marks.
void UiIconDrawSkill(HFrameImageList imgList, uint32_t index, uint32_t skill, uint32_t flags) {
    CUiIconState& state = UiIconState();
    if (flags & UI_ICON_DRAW_SPECIAL) {
        // Loaded at the first use and kept until shutdown. After a failed load the handle stays
        // null, so the next such draw tries again.
        if (!state.special)
            state.special =
                GrTextureCreateFromFile(UiArtPath(UI_ICON_ART_SPECIAL).path, UI_ICON_TEXTURE_FLAGS);
        UiIconBlit(imgList, index, state.special, 0, 0);
        UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY_REPLACE);
    } else if (skill) {
        UiIconBlit(imgList, index, state.skills.Get(skill), 4, 4);
        UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY_REPLACE);
        if (ConstSkillGetData(skill)->flags & SKILL_FLAG_ONE_PER_BAR)
            UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_ELITE, UI_ICON_COPY_OVER);
    } else {
        UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_EMPTY, UI_ICON_COPY_REPLACE);
    }
    if (flags & UI_ICON_DRAW_MARK_B)
        UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_MARK_B, UI_ICON_COPY_OVER);
    if (flags & UI_ICON_DRAW_MARK_A)
        UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_MARK_A, UI_ICON_COPY_OVER);
    if (flags & UI_ICON_DRAW_DARKEN) {
        Vector2 dims = {}, position = {};
        // Takes the image as drawn so far, adjusts its colour and draws it back into the same
        // index, so this step comes last. Without a texture it is skipped.
        HGrTexture image = FrameImgListGetImageTexture(imgList, index, &dims, &position);
        if (image) {
            GrTextureAdjustColor(image, 0, 1, 0, 0.25f, 1);
            UiIconBlit(imgList, index, image, 0, 0);
            HandleRelease(image);
        }
    }
}

void UiIconDrawFile(HFrameImageList imgList, uint32_t index, const char16_t* filename) {
    ASSERT_TEXT(filename && filename[0], "filename && filename[0]");
    // This texture is not cached: it is made and released within the call. When the file cannot be
    // loaded the frame is still drawn.
    HGrTexture texture = GrTextureCreateFromFile(filename, UI_ICON_TEXTURE_FLAGS);
    UiIconBlit(imgList, index, texture, 0, 0);
    if (texture)
        HandleRelease(texture);
    UiIconCopyOverlay(imgList, index, UI_ICON_OVERLAY_FRAME, UI_ICON_COPY_REPLACE);
}
