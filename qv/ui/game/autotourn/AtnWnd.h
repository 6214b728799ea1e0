// qv/ui/game/autotourn/AtnWnd.h: the automated tournament window and its context. Game view thread.
// Not built yet: recording stand-ins (AtnWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t AutoTournDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);

void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
