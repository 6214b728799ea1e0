// qv/ui/game/party/PartyWnd.h: the party windows. Game view thread. Not built yet: recording
// stand-ins (PartyWndStub.cpp).
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t PtFrameProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PartyBattleDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PartyMinionsDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t PartySearchDlgProc(const FrameMsgHdr* hdr, void* payload, void* out);
// The party redirect offer ("DlgRedirect"): its text, and for the leader the button that accepts.
uint32_t PtRedirectProc(const FrameMsgHdr* hdr, void* payload, void* out);
