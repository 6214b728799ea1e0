// qv/ui/pregame/UiPvpPvm.h: the PvP/PvM choice page ("CharCreate-PvpPvm"), child 2 of the pregame
// frame: two cards, role-playing or PvP-only character, with "Back" and "Next". Main event context
// thread; the pregame frame creates and destroys it.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Cards of the carousel, in order.
enum : uint32_t {
    PVP_PVM_CARD_PVM = 0,
    PVP_PVM_CARD_PVP = 1,
};

// Child codes.
enum : uint32_t {
    PVP_PVM_CHILD_TITLE = 1,
    PVP_PVM_CHILD_CARDS = 2,
    PVP_PVM_CHILD_BACK = 3,
    PVP_PVM_CHILD_NEXT = 4,
};

// Notifications to the pregame frame.
enum : uint32_t {
    PVP_PVM_NOTIFY_BACK = 6,     // back to character select
    PVP_PVM_NOTIFY_CHOSEN = 7,   // p1: the chosen card
};

// Texts, art and sound.
enum : uint32_t {
    PVP_PVM_TEXT_TITLE = 379,
    PVP_PVM_TEXT_PVM = 380,
    PVP_PVM_TEXT_PVP = 382,
    PVP_PVM_TEXT_BACK = 27,
    PVP_PVM_TEXT_NEXT = 28,
    PVP_PVM_ART_PVM = 164471,
    PVP_PVM_ART_PVP = 164473,
    PVP_PVM_SOUND_BUTTON = 175328,
};

// Created with styles 0x80 and no create parameter.
uint32_t UiPvpPvmPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
