// engine/controls/CtlBtn.h: the push button, check box and radio button: a coded or literal label
// with a hot key, an optional image of a frame image list, a pushed look while the left button is
// held on it, an optional blinking label, and click, check and uncheck notifications to its parent.
// Call on the frame system's thread. The button owns its label and its image list reference.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// Styles (CTL_STYLE_TAB_STOP of Ctl.h applies too).
constexpr uint32_t CTL_BTN_STYLE_CANCEL = 0x2000;            // Escape clicks it, before the focus
constexpr uint32_t CTL_BTN_STYLE_DEFAULT = 0x4000;           // Enter clicks it, before the focus
constexpr uint32_t CTL_BTN_STYLE_TOGGLE = 0x8000;            // check box
constexpr uint32_t CTL_BTN_STYLE_CLICK_ON_PRESS = 0x10000;   // clicks on the press
constexpr uint32_t CTL_BTN_STYLE_NO_BOX = 0x20000;           // a check box or radio without a box
constexpr uint32_t CTL_BTN_STYLE_RADIO = 0x40000;
constexpr uint32_t CTL_BTN_STYLE_GROUP = 0x80000;             // first button of a radio group
constexpr uint32_t CTL_BTN_STYLE_MIN_WIDTH_MASK = 0x300000;   // height x 3, 4.5 or 6
constexpr uint32_t CTL_BTN_STYLE_ENTER = 0x400000;            // Enter and Space click it

// Messages.
enum : uint32_t {
    CTL_BTN_MSG_CLICK = 70,             // clicks unless pushed
    CTL_BTN_MSG_SET_CHECKED = 71,       // payload u32 0/1
    CTL_BTN_MSG_GET_CHECKED = 72,       // out u32*
    CTL_BTN_MSG_GET_PUSHED = 73,        // out u32*
    CTL_BTN_MSG_SET_IMAGE_INDEX = 74,   // payload u32
    CTL_BTN_MSG_SET_IMAGE_LIST = 75,    // payload HFrameImageList or null; the button keeps a copy
    CTL_BTN_MSG_SET_CODED_TEXT = 76,    // payload coded string
    CTL_BTN_MSG_SET_BLINK = 77,         // payload float* seconds, null (or not above 0) stops
    CTL_BTN_MSG_SET_TEXT = 78,          // payload literal string
    CTL_BTN_MSG_DRAW_LABEL = 79,        // payload FrameMsgText: a skin draws the label
    CTL_BTN_MSG_BOX_METRICS = 80,       // out float[3] {height, width, gap}, zeroed by the sender
};

// Notifications to the parent, both parameters 0.
enum : uint32_t {
    CTL_BTN_NOTIFY_CLICKED = 6,
    CTL_BTN_NOTIFY_CHECKED = 7,
    CTL_BTN_NOTIFY_UNCHECKED = 8,
};

// Create parameter: a coded label or null.
uint32_t CtlBtnProc(const FrameMsgHdr* hdr, void* payload, void* out);

void CtlBtnSetCodedText(FrameId frameId, const char16_t* codedText);
void CtlBtnSetText(FrameId frameId, const char16_t* text);
