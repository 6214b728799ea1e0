// qv/ui/store/StoreInt.h: what the store's own units share: the way their broadcasts go out.
// Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameScreens.h"

inline void StoreBroadcast(uint32_t msgId, void* payload) {
    FrameGetScreens().FrameMsgBroadcast(msgId, payload);
}
using StoreUi = FrameBroadcastVia<StoreBroadcast>;
