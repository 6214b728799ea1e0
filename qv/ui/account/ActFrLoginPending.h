// qv/ui/account/ActFrLoginPending.h: what the login screen uses of modules that do not offer it
// yet: the shell's hide-UI toggle, focus fade, URL link and link art classes and the friend
// client's reset. Stand-ins in ActFrLoginPendingStub.cpp record their calls until the owners'
// definitions arrive. Main event context thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// The hide-UI toggle: a check button; notifies 7 when checked, 8 when cleared.
uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed: fades the frame in while it or a child holds the focus or the mouse.
uint32_t UiCtlFocusFadeProc(const FrameMsgHdr* hdr, void* payload, void* out);
// A link of the URL link table; create parameter: the row.
uint32_t UiCtlUrlProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Pushed on text buttons: the hover art of links.
uint32_t UiCtlLinkArtProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Clears the friend client's table before a login.
void FriendCliReset();
