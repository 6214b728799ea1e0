// qv/ui/game/compass/CompassWnd.h: the compass. Game view thread. Not built yet: recording
// stand-ins (CompassWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t CompassProc(const FrameMsgHdr* hdr, void* payload, void* out);
