// engine/controls/CtlTextBtn.h: the text button: a text that behaves like a link, coloured by
// hover, that tells its parent when it is clicked. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

// The click is reported on the press (mouse or key) instead of the release.
constexpr uint32_t CTL_TEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000;
// The text models are kept and take the model colour of message 78 without a new layout.
constexpr uint32_t CTL_TEXTBTN_STYLE_MODEL = 0x4000;

// Notifications to the parent.
enum : uint32_t {
    CTL_TEXTBTN_NOTIFY_CLICK = 6,     // p2: the press's double-click flag (0 for keys, releases)
    CTL_TEXTBTN_NOTIFY_HOVER = 7,     // p1: 1 entered, 0 left
    CTL_TEXTBTN_NOTIFY_DECODED = 8,   // p1: the decode parameter
};

// Messages (payloads of 73 and 80 are argument lists of words: {text, maxChars}). Queries answer
// through the payload pointer, not the out pointer.
enum : uint32_t {
    CTL_TEXTBTN_MSG_CLICK = 70,
    CTL_TEXTBTN_MSG_GET_COLOR = 71,         // u32*
    CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72,   // u32*
    CTL_TEXTBTN_MSG_GET_TEXT = 73,          // {buffer, maxChars}
    CTL_TEXTBTN_MSG_GET_TEXT_LENGTH = 74,   // u32*
    CTL_TEXTBTN_MSG_SET_COLOR = 75,         // const u32*
    CTL_TEXTBTN_MSG_SET_FONT_FLAGS = 76,    // const u32*
    CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77,   // const u32*
    CTL_TEXTBTN_MSG_SET_MODEL_COLOR = 78,   // const u32*
    CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,    // coded string
    CTL_TEXTBTN_MSG_SET_TEXT = 80,          // {text, maxChars}
};

// Create parameter: a coded string or null.
uint32_t CtlTextBtnProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Copies at most maxChars - 1 characters of the display text and a terminator (an empty string
// while there is none).
uint32_t CtlTextBtnGetText(FrameId frameId, char16_t* text, uint32_t maxChars);
uint32_t CtlTextBtnSetCodedText(FrameId frameId, const char16_t* codedText);
// Literal text: its first min(length, maxChars) characters.
uint32_t CtlTextBtnSetText(FrameId frameId, const char16_t* text, uint32_t maxChars);
