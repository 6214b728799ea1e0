// qv/ui/controls/UiTabard.h: the tabard view, which draws a guild's cape emblem, and the registry
// that lets every view of one design share one record with its composed texture and material.
// Call on the frame system's thread. A record lives while a view holds its id.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/gr/GrMaterial.h"

// What a view shows: the emblem value and a guild's seven tabard values, or null for none.
struct UiTabardEmblem {
    uint32_t emblem;
    const uint32_t* design;   // 7 values
};

// View styles.
enum : uint32_t {
    UI_TABARD_STYLE_GUILD = 0x1000,     // shows the current guild's tabard
    UI_TABARD_STYLE_FULL = 0x2000,      // the emblem texture at the blit's full size
    UI_TABARD_STYLE_OVERLAY = 0x4000,   // the overlay art over the emblem
};
// View messages: 70 {UiTabardEmblem*} shows another emblem; 71 answers the view's tabard id (out
// u32*, 0 none).
enum : uint32_t {
    UI_TABARD_MSG_SET = 70,
    UI_TABARD_MSG_GET_ID = 71,
};
// The overlay art of style 0x4000.
constexpr uint32_t UI_ART_TABARD_OVERLAY = 171070;

// The key that tells designs apart: compared and hashed as its 36 bytes.
constexpr uint32_t UI_TABARD_DESIGN_WORDS = 7;
struct UiTabardKey {
    uint32_t emblem;
    uint32_t flags;   // 1 no design, 2 style 0x2000, 4 style 0x4000
    uint32_t design[UI_TABARD_DESIGN_WORDS];
};
static_assert(sizeof(UiTabardKey) == 36);
enum : uint32_t {
    UI_TABARD_KEY_NO_DESIGN = 0x1,
    UI_TABARD_KEY_FULL = 0x2,
    UI_TABARD_KEY_OVERLAY = 0x4,
};
UiTabardKey UiTabardMakeKey(const UiTabardEmblem& emblem, uint32_t styles);
uint32_t UiTabardKeyHash(const UiTabardKey& key);

// The registry. Ids start at 1 and are reused last freed first.
void UiTabardRegistryInit();
void UiTabardRegistryShutdown();
uint32_t UiTabardAcquire(const UiTabardKey& key);
void UiTabardRelease(uint32_t tabardId);
uint32_t UiTabardGetRefCount(uint32_t tabardId);
// A new handle of the record's material, built on first use; null when the design is refused.
HGrMaterial UiTabardGetMaterial(uint32_t tabardId);

// Where a view of w by h draws its tabard, which is half as wide as it is high.
RectF UiTabardDrawRect(float w, float h);

uint32_t UiTabardProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The view's tabard id (0 none).
uint32_t UiTabardGetId(FrameId view);
