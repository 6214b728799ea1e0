// qv/ui/game/pvpitem/PvpItemWnd.h: the PvP item window. Game view thread. Not built yet: recording
// stand-ins (PvpItemWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t PvpItemCreateDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
