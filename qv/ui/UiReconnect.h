// qv/ui/UiReconnect.h: the reconnect dialog ("DlgReconnect"), children 9 and 10 of the Game
// frame, and the seconds timer of countdowns. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, void* payload, void* out);
