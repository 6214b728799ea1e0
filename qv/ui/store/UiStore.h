// qv/ui/store/UiStore.h: the in-game store, the Game frame's child 4 over the suspended pregame
// frame. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The create parameter: the three words the pregame frame's store request carries.
struct UiStoreParam {
    uint32_t a, b, c;
};

// Notification to the Game frame.
constexpr uint32_t UI_STORE_NOTIFY_CLOSED = 6;

// The store frame; its create parameter is a UiStoreParam: {entry code, offer flags, promotion
// flag}. It notifies UI_STORE_NOTIFY_CLOSED as it closes.
uint32_t UiStoreProc(const FrameMsgHdr* hdr, void* payload, void* out);
