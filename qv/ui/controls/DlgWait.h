// qv/ui/controls/DlgWait.h: small dialogs on the product message box: one that counts down and
// gives up by itself, one that shows itself only when a network request is slow, and an edit that
// captures one key for the key bindings. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/frame/Frame.h"

// Texts shown.
enum : uint32_t {
    DLG_TIMEOUT_TEXT = 1416,   // {10: the message, 1: seconds left}
    DLG_NET_CANCEL_BUTTON = 24,
    DLG_NET_CANCEL_TEXT = 342,
};

// Seconds the network-wait dialog stays hidden; the command-line flag shows it at once.
constexpr float DLG_NET_CANCEL_DELAY = 3.0f;
constexpr uint32_t DLG_NET_CANCEL_PARAM_FLAG = 7;

// Notifications to the parent.
enum : uint32_t {
    DLG_TIMEOUT_NOTIFY_EXPIRED = 9,     // the same as the message box's slot-4 button
    DLG_NET_CANCEL_NOTIFY_CANCEL = 7,   // the message box's slot-2 button
    DLG_KEY_CAPTURE_NOTIFY = 12,        // p1: the captured key, or 0xffffffff when cleared
};
constexpr uint32_t DLG_KEY_CAPTURE_CLEARED = 0xffffffffu;

// Create parameter: the message as a coded string; the dialog keeps a copy. The creator sets the
// buttons (DLG_MSG_MSG_SET_BTN_4 and DLG_MSG_MSG_SET_BTN_6) and starts the count.
uint32_t DlgTimeoutProc(const FrameMsgHdr* hdr, void* payload, void* out);
void DlgTimeoutStart(FrameId dialog, uint32_t seconds);

// Hidden until the request has taken DLG_NET_CANCEL_DELAY seconds; its cancel button notifies the
// parent DLG_NET_CANCEL_NOTIFY_CANCEL and the parent destroys it.
uint32_t DlgNetCancelProc(const FrameMsgHdr* hdr, void* payload, void* out);

// An edit control that shows the name of the last key pressed in it.
uint32_t DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* payload, void* out);
