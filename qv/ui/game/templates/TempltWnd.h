// qv/ui/game/templates/TempltWnd.h: the template windows. Game view thread. Not built yet:
// recording stand-ins (TempltWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t TempltCodeDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t TempltLoadDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t TempltManageDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t TempltSaveDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
