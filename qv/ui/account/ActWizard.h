// qv/ui/account/ActWizard.h: the account creation wizard and the account edit pages (the Game
// frame's children 1 and 2) and the one-time concise skill text offer (child 7). Each notifies
// the Game frame 6 when it closes; the account edit also 7 to open the account site, the offer 6
// (concise) or 7 (full). Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out);
