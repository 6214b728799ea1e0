// qv/ui/game/attributes/AttribWnd.h: the attributes window. Game view thread. Not built yet:
// recording stand-ins (AttribWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t AttributesDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
