// qv/ui/char/CharSelect.h: the character select frame, child 1 of the pregame frame. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* payload, void* out);
