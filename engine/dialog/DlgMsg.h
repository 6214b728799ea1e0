// engine/dialog/DlgMsg.h: the message box: a modal popup showing a coded text in a scrolling
// markup view, an optional icon, one to three buttons and an optional check box. It tells its
// parent which button was pressed (or which link was followed) and then destroys itself. A product
// procedure pushed on top answers message 70 with the skinned procedures of its children. Call on
// the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"
#include "engine/frame/FrameImgList.h"

// Styles: the button set, the check box, the icon and the width.
constexpr uint32_t DLG_MSG_STYLE_BTN_2 = 0x1000;
constexpr uint32_t DLG_MSG_STYLE_BTN_CHECK = 0x2000;
constexpr uint32_t DLG_MSG_STYLE_BTN_4 = 0x4000;
constexpr uint32_t DLG_MSG_STYLE_BTN_5 = 0x8000;
constexpr uint32_t DLG_MSG_STYLE_BTN_6 = 0x10000;
constexpr uint32_t DLG_MSG_STYLE_ICON_2 = 0x20000;   // wins over the other two
constexpr uint32_t DLG_MSG_STYLE_ICON_1 = 0x40000;
constexpr uint32_t DLG_MSG_STYLE_ICON_0 = 0x80000;
constexpr uint32_t DLG_MSG_STYLE_KEEP_OPEN = 0x100000;   // the parent closes it
constexpr uint32_t DLG_MSG_STYLE_WIDE = 0x400000;

// Children by child code.
enum : uint32_t {
    DLG_MSG_CHILD_ICON = 0,
    DLG_MSG_CHILD_TEXT = 1,   // the scrolling view; its page is the markup text
    DLG_MSG_CHILD_BTN_2 = 2,
    DLG_MSG_CHILD_CHECK = 3,
    DLG_MSG_CHILD_BTN_4 = 4,
    DLG_MSG_CHILD_BTN_5 = 5,
    DLG_MSG_CHILD_BTN_6 = 6,
};

// Messages.
enum : uint32_t {
    DLG_MSG_MSG_GET_PROCS = 70,        // out DlgMsgProcs, zeroed by the sender
    DLG_MSG_MSG_GET_CHECKED = 71,      // out u32*
    DLG_MSG_MSG_SET_TEXT = 72,         // payload coded string
    DLG_MSG_MSG_SET_BTN_2 = 73,        // payload coded string
    DLG_MSG_MSG_SET_CHECKED = 74,      // payload u32 0/1
    DLG_MSG_MSG_SET_CHECK_TEXT = 75,   // payload coded string
    DLG_MSG_MSG_SET_BTN_4 = 76,
    DLG_MSG_MSG_SET_BTN_5 = 77,
    DLG_MSG_MSG_SET_BTN_6 = 78,
    DLG_MSG_MSG_SET_ICON = 79,   // payload CtlImgImage
};

// Notifications to the parent.
enum : uint32_t {
    DLG_MSG_NOTIFY_LINK = 6,   // p1: the markup text's p1
    DLG_MSG_NOTIFY_BTN_2 = 7,
    DLG_MSG_NOTIFY_CHECK = 8,   // p1: 1 checked, 0 unchecked; the dialog stays
    DLG_MSG_NOTIFY_BTN_4 = 9,
    DLG_MSG_NOTIFY_BTN_5 = 10,
    DLG_MSG_NOTIFY_BTN_6 = 11,
};

// The procedures a product pushes on the buttons and on the text view (null: none).
// An upcall, so a table: the message box calls procedures of the product above it.
struct DlgMsgProcs {
    FFrameProc buttonProc;
    FFrameProc textProc;
};

// Create parameter: a coded text or null.
uint32_t DlgMsgProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The icons of every message box made from now on: image 0, 1 or 2 by the icon style. The boxes
// share one list; a duplicate of the handle is kept until the next call or until the event context
// quits. Call on the interface's event context.
void DlgMsgSetImageList(HFrameImageList imageList);
