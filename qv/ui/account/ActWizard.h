// qv/ui/account/ActWizard.h: the account creation wizard and the account edit pages (the Game
// frame's children 1 and 2) and the one-time concise skill text offer (child 7). Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Notifications to the Game frame.
enum : uint32_t {
    ACT_WIZARD_NOTIFY_CLOSED = 6,    // the wizard or the edit closed
    ACT_EDIT_NOTIFY_OPEN_SITE = 7,   // the edit asks for the account site
    ACT_OFFER_NOTIFY_CONCISE = 6,    // the offer: concise skill texts chosen
    ACT_OFFER_NOTIFY_FULL = 7,       // the offer: full skill texts chosen
};

uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, void* payload, void* out);
uint32_t UiConciseTextOfferProc(const FrameMsgHdr* hdr, void* payload, void* out);
