// qv/ui/dialog/UiReauth.h: the re-authentication panel: a text and a button that opens the login
// dialog again, shown where a window needs a login the game client no longer has. Call on the
// frame system's thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

enum : uint32_t {
    UI_REAUTH_CHILD_BUTTON = 0,
    UI_REAUTH_CHILD_TEXT = 1,
    UI_REAUTH_CHILD_DIALOG = 2,   // while open
};

uint32_t UiReauthPanelProc(const FrameMsgHdr* hdr, void* payload, void* out);
