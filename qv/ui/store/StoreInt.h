// qv/ui/store/StoreInt.h: what the store's own units share: the way their broadcasts go out and
// the art drawn over a frame.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameScreens.h"

inline void StoreBroadcast(uint32_t msgId, void* payload) {
    FrameGetScreens().FrameMsgBroadcast(msgId, payload);
}
using StoreUi = FrameBroadcastVia<StoreBroadcast>;

// The art stretched over the whole frame, in the first content layer being rebuilt.
void StoreDrawArt(FrameId frame, const FrameContentLayersParams* params, uint32_t art,
                  uint32_t width, uint32_t height);
