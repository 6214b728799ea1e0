// engine/controls/CtlTextSelectable.h: the selectable text, a list entry with an optional number
// column that its list selects and activates, and the natural order lists sort such entries by.
// Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/controls/Ctl.h"

// Activation on the release over the entry instead of the press.
constexpr uint32_t CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE = 0x2000;
// One line of text; an empty entry still asks for one line of height.
constexpr uint32_t CTL_TEXTSEL_STYLE_SINGLE_LINE = 0x4000;
// Moving over an unselected entry asks for its selection.
constexpr uint32_t CTL_TEXTSEL_STYLE_HOVER_SELECT = 0x8000;

// Notifications to the parent.
enum : uint32_t {
    CTL_TEXTSEL_NOTIFY_LOST = 6,       // a selected entry became disabled or unselectable
    CTL_TEXTSEL_NOTIFY_SELECT = 7,     // the entry asks to be selected
    CTL_TEXTSEL_NOTIFY_ACTIVATE = 8,   // p1: the mouse record (FrameMouseMsg*)
    CTL_TEXTSEL_NOTIFY_DECODED = 9,    // p1: the decode parameter
};

// The number column: a number of -1 has none.
struct CtlTextSelNumber {
    int32_t number;
    float width;
};

enum : uint32_t {
    CTL_TEXTSEL_MSG_DESELECT = 70,
    CTL_TEXTSEL_MSG_SELECT = 71,
    CTL_TEXTSEL_MSG_GET_NUMBER = 72,        // out: CtlTextSelNumber*
    CTL_TEXTSEL_MSG_GET_SELECTABLE = 73,    // out: u32*
    CTL_TEXTSEL_MSG_GET_SELECTED = 74,      // out: u32*
    CTL_TEXTSEL_MSG_GET_TEXT = 75,          // out: TArray<char16_t>*, the display text
    CTL_TEXTSEL_MSG_SET_NUMBER = 76,        // const CtlTextSelNumber*
    CTL_TEXTSEL_MSG_SET_SELECTABLE = 77,    // u32 in the payload word
    CTL_TEXTSEL_MSG_SET_CODED_TEXT = 78,    // coded string or null
    CTL_TEXTSEL_MSG_SET_TEXT = 79,          // literal string or null
    CTL_TEXTSEL_MSG_DRAW_TEXT = 80,         // text-draw request (FrameMsgText)
    CTL_TEXTSEL_MSG_DRAW_NUMBER = 81,       // text-draw request (FrameMsgText)
    CTL_TEXTSEL_MSG_DRAW_BACKGROUND = 82,   // FrameContentLayersParams
};

// Create parameter: a coded string or null.
uint32_t CtlTextSelectableProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The display text with its terminator, or a lone terminator.
void CtlTextSelectableGetText(FrameId frameId, TArray<char16_t>* unencodedText);
void CtlTextSelectableSetNumber(FrameId frameId, int32_t number, float width);
// A list's sort handler: 1 when entry A sorts after entry B by their display texts.
uint32_t CtlTextSelectableSortByText(FrameId frameA, FrameId frameB);

// 1 when str1 sorts after str2, -1 before, 0 equal. Runs of digits compare as numbers (a leading
// "0x" reads hexadecimal, a leading 0 octal); a number decides only when the text after it is
// equal up to the next pair of digit runs or to the end.
int32_t CtlStrCmpNatural(const char16_t* str1, const char16_t* str2);
