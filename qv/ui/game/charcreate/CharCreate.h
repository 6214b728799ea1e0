// qv/ui/game/charcreate/CharCreate.h: the character creation frame, the Game frame's child 3,
// created beside the pregame frame whose scene it uses. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The create parameter.
struct UiCharCreateParam {
    uint32_t pvp;   // 1: a PvP character is being made
    FrameId pregame;
};

// Notifications to the Game frame.
enum : uint32_t {
    CHAR_CREATE_NOTIFY_PLAY_FAILED = 6,   // the play request failed
    CHAR_CREATE_NOTIFY_CANCELLED = 7,
    CHAR_CREATE_NOTIFY_CREATED = 8,   // p1: const UiCharCreated*, accepted for play
};

// The record of CHAR_CREATE_NOTIFY_CREATED.
struct UiCharCreated {
    uint32_t summaryWords[4];   // the character id
    char16_t name[20];
    uint32_t mapWord;
    uint32_t summaryBytes;   // at most 64
    uint8_t summary[64];
};

uint32_t UiCharCreateProc(const FrameMsgHdr* hdr, void* payload, void* out);
