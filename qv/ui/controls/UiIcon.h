// qv/ui/controls/UiIcon.h: the icon caches (item, PvP item, PvP unlock and skill icons), which keep
// the textures of the most recently used icons so that each is made once, the skill overlays
// drawn over skill icons, and the 56 x 56 image lists the windows draw icons into. Call on the
// frame system's thread. Textures returned by the getters are new handles the caller releases.
#pragma once
#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/gr/GrTexture.h"

// The broadcast that an item's icon changed.
constexpr uint32_t UI_MSG_ICON_ITEM_CHANGED = 0x10000172;
FRAME_BROADCAST_PAYLOAD(UI_MSG_ICON_ITEM_CHANGED, uint32_t);   // the item

// Flags of UiIconDrawSkill.
enum : uint32_t {
    UI_ICON_DRAW_DARKEN = 0x1,
    UI_ICON_DRAW_SPECIAL = 0x4,   // the special art in place of the skill's icon
    UI_ICON_DRAW_MARK_A = 0x8,    // overlay 3
    UI_ICON_DRAW_MARK_B = 0x10,   // overlay 4
};

// Flag of UiIconImageListCreate: compressed images with a blended layer.
constexpr uint32_t UI_ICON_LIST_BLENDED = 0x1;

// A cache of at most maxCount textures by a nonzero u32 key, least recently used first. The count
// of entries made is not lowered when one is removed, so a cache that had filled up replaces its
// oldest entry for every new one from then on.
class UiIconCache {
public:
    explicit UiIconCache(uint32_t maxCount);
    UiIconCache(const UiIconCache&) = delete;
    UiIconCache& operator=(const UiIconCache&) = delete;
    virtual ~UiIconCache();

    // The cached texture of key (made now when missing), which becomes the most recent; the cache
    // keeps the handle. Null when the texture could not be made.
    HGrTexture Get(uint32_t key);
    // The same with key id x 340 + variant, made by the pair operation.
    HGrTexture GetPair(uint32_t id, uint32_t variant);
    // Destroys the entry of key, if any; the count stays.
    void Remove(uint32_t key);
    // Destroys every entry and starts the count anew.
    void Clear();

    uint32_t GetCount() const { return count; }
    // The keys held, least recently used first.
    std::list<uint32_t> GetKeys() const;

protected:
    // The texture for a key: by default the archive file of that id.
    virtual HGrTexture MakeTexture(uint32_t key);
    virtual HGrTexture MakeTexturePair(uint32_t id, uint32_t variant);

private:
    struct CEntry {
        uint32_t key;
        HGrTexture texture;
    };
    HGrTexture Find(uint32_t key);
    HGrTexture Add(uint32_t key, HGrTexture texture);
    void Destroy(std::list<CEntry>::iterator entry);

    uint32_t maxCount;
    uint32_t count = 0;
    std::list<CEntry> m_order;   // least recently used first
    std::unordered_map<uint32_t, std::list<CEntry>::iterator> m_entries;
};

// New handles on the cached icon textures (null when none could be made).
HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetUnlock(uint32_t unlockIndex);
// Drops an item's cached icon so that the next use makes it anew.
void UiIconCacheRemove(uint32_t itemId);
// The same, then broadcasts UI_MSG_ICON_ITEM_CHANGED with the item id.
void UiIconItemChanged(uint32_t itemId);
// The caches' entry counts (tests).
uint32_t UiIconItemCacheGetCount();

// The skill overlays: 0 frame, 1 empty slot, 2 elite mark, 3 and 4 marks.
void UiIconInitOverlays();
// Releases the overlays and the special art and empties every cache.
void UiIconShutdown();

// A blank list of count 56 x 56 images with a second layer for the overlays.
HFrameImageList UiIconImageListCreate(uint32_t count, uint32_t flags);
// Draws a skill's icon (0: the empty slot) with its overlays into one image of the list.
void UiIconDrawSkill(HFrameImageList imgList, uint32_t index, uint32_t skill, uint32_t flags);
// Draws an archive file's picture framed like a skill icon.
void UiIconDrawFile(HFrameImageList imgList, uint32_t index, const char16_t* filename);
