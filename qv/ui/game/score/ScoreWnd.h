// qv/ui/game/score/ScoreWnd.h: the score chart window. Game view thread. Not built yet: recording
// stand-ins (ScoreWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t ScoreChartDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
