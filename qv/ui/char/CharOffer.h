// qv/ui/char/CharOffer.h: the store offer panel of the character select ("Purchase"). Main event
// context thread; the frame owns its instance.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// No creation parameter. Message 70 with the offer flags of the store offer reply as its value
// (result kind 193). Notifies its parent 6 when pressed (open the store page).
uint32_t CharSelectOfferProc(const FrameMsgHdr* hdr, void* payload, void* out);

enum : uint32_t {
    CHAR_OFFER_MSG_SET_FLAGS = 70,
    CHAR_OFFER_NONE = 100,
};

// The offer index the panel shows without promotion flags, from the store products the account
// owns; CHAR_OFFER_NONE when no row fits.
uint32_t CharSelectOfferChoose();
// Sends the store offer request when the account's territory has a store (0 to 3); false, and
// nothing sent, otherwise.
bool CharSelectOfferRequest();
