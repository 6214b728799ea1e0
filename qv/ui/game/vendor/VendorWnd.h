// qv/ui/game/vendor/VendorWnd.h: the vendor window. Game view thread. Not built yet: recording
// stand-ins (VendorWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t VendorDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The flag preference that remembers whether the merchant's lists show a carried bag's items;
// 93 for a bag without one.
uint32_t VnBagGetPrefFlag(uint32_t bag);
