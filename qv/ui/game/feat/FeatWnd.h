// qv/ui/game/feat/FeatWnd.h: the feat board. Game view thread. Not built yet: recording stand-ins
// (FeatWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t FeatBoardDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
