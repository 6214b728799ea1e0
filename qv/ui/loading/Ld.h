// qv/ui/loading/Ld.h: the loading screen, the Game frame's child 0 while a map is entered. Frame
// LD_MSG_DONE tells it that the map is ready. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    LD_MSG_DONE = 70,
};

// The create parameter.
struct LdParam {
    uint32_t mapId;
    uint32_t sameMap;   // the map entered is the one already loaded
    uint32_t display;   // handed to the download tracker
};

uint32_t LdFrameProc(const FrameMsgHdr* hdr, void* payload, void* out);
