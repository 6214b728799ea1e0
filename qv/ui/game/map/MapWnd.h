// qv/ui/game/map/MapWnd.h: the world map window. Game view thread. Not built yet: recording
// stand-ins (MapWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t MapWindowDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
