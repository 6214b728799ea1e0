// qv/ui/UiPregame.h: the pregame frame, child 5 of the Game frame: the 3D scene with the login
// screen, character select or the PvP/PvM page over it. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

uint32_t UiPregameProc(const FrameMsgHdr* hdr, void* payload, void* out);
