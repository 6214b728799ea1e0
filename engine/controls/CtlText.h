// engine/controls/CtlText.h: the static text control: one text, coded (decoded asynchronously, and
// again after a font-set change) or literal, laid out by its styles in its frame. Call on the frame
// system's thread. The control owns its copy of the text.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/controls/Ctl.h"

// Styles, each a text-layout flag.
constexpr uint32_t CTLTEXT_STYLE_CENTER = 0x4000;
constexpr uint32_t CTLTEXT_STYLE_RIGHT = 0x8000;
constexpr uint32_t CTLTEXT_STYLE_BOTTOM = 0x10000;
constexpr uint32_t CTLTEXT_STYLE_VCENTER = 0x20000;
constexpr uint32_t CTLTEXT_STYLE_SINGLE_LINE = 0x80000;   // an empty control is one line high
// Keeps the drawn text models so that message 73 recolours them without a new layout.
constexpr uint32_t CTLTEXT_STYLE_MODEL = 0x100000;

// Messages.
enum : uint32_t {
    CTLTEXT_MSG_GET_CODED_TEXT = 70,     // out TArray<char16_t>*: the coded text, terminated
    CTLTEXT_MSG_GET_COLOR = 71,          // out u32*
    CTLTEXT_MSG_GET_DECODED_TEXT = 72,   // out TArray<char16_t>*: the display text, terminated
    CTLTEXT_MSG_SET_MODEL_COLOR = 73,    // payload const u32*; CTLTEXT_STYLE_MODEL only
    CTLTEXT_MSG_SET_COLOR = 74,          // payload const u32*; alpha 0: the text style's colour
    CTLTEXT_MSG_SET_FONT_FLAGS = 75,     // payload u32
    CTLTEXT_MSG_SET_CODED_TEXT = 76,     // payload coded string
    CTLTEXT_MSG_SET_TEXT = 77,           // payload literal string
};

// Notification to the parent when a decoded text arrives: p1 the decode's parameter (0, or the
// flag of the font-set change that asked for it).
constexpr uint32_t CTLTEXT_NOTIFY_DECODED = 6;

// Create parameter: a coded string or null.
uint32_t CtlTextProc(const FrameMsgHdr* hdr, void* payload, void* out);

// Empties decodedText and fills it with the display text and its terminator.
void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText);
void CtlTextSetCodedText(FrameId frameId, const char16_t* codedText);
void CtlTextSetText(FrameId frameId, const char16_t* text);
