// qv/ui/store/UiStore.h: the in-game store, the Game frame's child 4 over the suspended pregame
// frame. Notifies the Game frame 6 when it closes. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The create parameter: the three words the pregame frame's store request carries.
struct UiStoreParam {
    uint32_t a, b, c;
};

uint32_t UiStoreProc(const FrameMsgHdr* hdr, void* payload, void* out);
