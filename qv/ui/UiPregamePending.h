// qv/ui/UiPregamePending.h: what the pregame frame calls of screens still being built: the
// PvP/PvM page, the login screen's password hand-over and the download status line. Main event
// context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The PvP/PvM choice page "CharCreate-PvpPvm", child 2 of the pregame frame.
uint32_t UiPvpPvmPageProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Logs in with the password through the login screen's login dialog.
void ActFrLoginSubmitPassword(FrameId loginScreen, const char16_t* password);
// The download status line "DnStat".
uint32_t DnStatProc(const FrameMsgHdr* hdr, void* payload, void* out);
