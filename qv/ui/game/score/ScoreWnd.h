// qv/ui/game/score/ScoreWnd.h: the score chart window and the team score summary. Game view thread.
// Not built yet: recording stand-ins (ScoreWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t ScoreChartDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The team score summary over the view (create parameter and message 70: the summary).
uint32_t ScoreSummaryProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The match score box of the mission status area.
uint32_t ScoreBoxProc(const FrameMsgHdr* hdr, void* payload, void* out);
