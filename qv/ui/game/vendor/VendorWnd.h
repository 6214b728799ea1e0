// qv/ui/game/vendor/VendorWnd.h: the vendor window. Game view thread. Not built yet: recording
// stand-ins (VendorWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t VendorDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
