// qv/ui/game/charcreate/CharCreate.h: the character creation frame, the Game frame's child 3,
// created beside the pregame frame whose scene it uses. Notifies the Game frame 6 (the play
// request failed), 7 (cancelled) and 8 (created and accepted for play, UiCharCreated). Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The create parameter.
struct UiCharCreateParam {
    uint32_t pvp;   // 1: a PvP character is being made
    FrameId pregame;
};

// The record of notification 8.
struct UiCharCreated {
    uint32_t summaryWords[4];   // the character id
    char16_t name[20];
    uint32_t mapWord;
    uint32_t summaryBytes;   // at most 64
    uint8_t summary[64];
};

uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
