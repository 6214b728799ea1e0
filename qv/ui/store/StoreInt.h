// qv/ui/store/StoreInt.h: what the store's own units share: the way their broadcasts go out, the
// cart, the region shown and the art drawn over a frame.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameScreens.h"
#include "qv/ui/store/StoreMsg.h"

inline void StoreBroadcast(uint32_t msgId, void* payload) {
    FrameGetScreens().FrameMsgBroadcast(msgId, payload);
}
using StoreUi = FrameBroadcastVia<StoreBroadcast>;

// The store frame's cart, as its pages reach it; null outside a store.
inline CStoreShopCart* StoreCart() {
    CStoreShopCart* cart = nullptr;
    FrameBroadcastAsk<STORE_MSG_GET_CART>(&cart);
    return cart;
}

// The store table's region of the account's territory and the text language shown.
uint32_t StoreRegion();

// How the store's art blends over what lies below it.
constexpr uint32_t STORE_ART_TEX_OP = 7;
constexpr uint32_t STORE_ART_TEX_ARGS = 18;

// A message asking whether the mouse is over the frame: the frames that let presses through
// answer no.
inline bool StoreIgnoresMouse(uint32_t msgId) {
    return msgId == FRAME_MSG_CLIENT_HIT || msgId == FRAME_MSG_FRAME_HIT;
}

// The art stretched over the whole frame, in the first content layer being rebuilt.
void StoreDrawArt(FrameId frame, const FrameContentLayersParams* params, uint32_t art,
                  uint32_t width, uint32_t height);
// A part of the art's width x height texels: its top left corner and its size.
struct StoreArtPart {
    uint32_t x, y, width, height;
};
void StoreDrawArtPart(FrameId frame, const FrameContentLayersParams* params, uint32_t art,
                      uint32_t width, uint32_t height, const StoreArtPart& part);
// A frame that draws a part of an art file over itself and asks for the part's size.
struct StoreArtDesc {
    uint32_t art, width, height;
    StoreArtPart part;
};
uint32_t StoreArtPartProc(const StoreArtDesc& art, const FrameMsgHdr* hdr, void* payload,
                          void* out);

// A store edit field: a labelled edit taking at most chars characters, with the store's input
// filter pushed on it.
FrameId StoreCreateField(FrameId parent, uint32_t childCode, uint32_t editStyles, uint32_t chars,
                         const char16_t* label);
