// qv/ui/game/observe/ObWnd.h: the observer windows and their context. Game view thread. Not built
// yet: recording stand-ins (ObWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t ObserveAutoProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ObservedPartiesHudProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t ObserveSelectDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);

void ObContextCreate();
void ObContextDestroy();
void ObContextReset();
