// qv/ui/game/guild/GuildWnd.h: the guild window and its context. Game view thread. Not built yet:
// recording stand-ins (GuildWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t GuildDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);

void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
