// qv/ui/game/quest/QuestWnd.h: the quest log. Game view thread. Not built yet: recording stand-ins
// (QuestWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t QuestDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
