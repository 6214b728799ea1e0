// engine/controls/CtlEdit.h: the edit control: a text entry field, one line or several with a
// scroll bar, holding one wide text with a cursor and a selection, filtering what is typed or
// pasted by its style, limiting the length, masking passwords, copying and pasting through the
// clipboard and taking input-method compositions into its text. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "engine/controls/Ctl.h"

constexpr uint32_t CTL_EDIT_STYLE_ALPHA = 0x2000;
constexpr uint32_t CTL_EDIT_STYLE_LOWERCASE = 0x4000;
constexpr uint32_t CTL_EDIT_STYLE_UPPERCASE = 0x8000;
constexpr uint32_t CTL_EDIT_STYLE_NO_PASTE = 0x10000;
constexpr uint32_t CTL_EDIT_STYLE_ENABLE_IME = 0x20000;
constexpr uint32_t CTL_EDIT_STYLE_NO_SCROLLBAR = 0x40000;
constexpr uint32_t CTL_EDIT_STYLE_MULTILINE = 0x80000;
constexpr uint32_t CTL_EDIT_STYLE_MULTIWORD = 0x100000;
constexpr uint32_t CTL_EDIT_STYLE_NO_NEWLINE = 0x200000;
constexpr uint32_t CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000;
constexpr uint32_t CTL_EDIT_STYLE_NUMERIC = 0x800000;
constexpr uint32_t CTL_EDIT_STYLE_PASSWORD = 0x1000000;
constexpr uint32_t CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000;

// Notifications to the parent.
enum : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = 6,   // typing, deletion, paste, cut, composition; not message 78
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};

enum : uint32_t {
    CTL_EDIT_MSG_GET_READ_ONLY = 70,    // out: u32*
    CTL_EDIT_MSG_GET_TEXT = 71,         // payload word: maxChars; out: char16_t buffer
    CTL_EDIT_MSG_GET_LENGTH = 72,       // out: u32*
    CTL_EDIT_MSG_SET_CHAR_KINDS = 73,   // CtlEditCharKinds
    CTL_EDIT_MSG_SET_MAX_CHARS = 74,    // payload word: element count with the terminator, >= 1
    CTL_EDIT_MSG_SET_READ_ONLY = 75,    // payload word: flag
    CTL_EDIT_MSG_SET_HINT = 76,         // coded string or null
    CTL_EDIT_MSG_SET_SELECTION = 77,    // CtlEditSelection
    CTL_EDIT_MSG_SET_TEXT = 78,         // wide string, not null
    CTL_EDIT_MSG_DRAW_TEXT = 79,        // FrameMsgText, sent to itself
    CTL_EDIT_MSG_CAPS_WARNING = 80,     // out: CtlEditCapsWarning, zero-filled
    CTL_EDIT_MSG_CHILD_PROCS = 81,      // out: CtlEditChildProcs, prefilled; sent to itself
};

struct CtlEditSelection {
    uint32_t cursorIndex;
    uint32_t selectionTermIndex;
};

struct CtlEditCharKinds {
    uint32_t count;
    const uint32_t* kinds;
};

struct CtlEditCapsWarning {
    const char16_t* codedText;
    FFrameProc classProc;
};

// The procs of the edit's child windows, which a deriving class may replace.
// An upcall, so a table: the edit calls procedures of the control class that derives from it.
struct CtlEditChildProcs {
    FFrameProc candidateProc;
    FFrameProc readingProc;
    FFrameProc scrollProc;
};

uint32_t CtlEditProc(const FrameMsgHdr* hdr, void* payload, void* out);

// The character to store for c, or 0 when the style refuses it; prev is the filtered character
// before the insertion point (0 at the start), next the one after it.
char16_t CtlEditFilterChar(uint32_t styles, char16_t c, char16_t prev, char16_t next);

// Senders.
void CtlEditGetText(FrameId frameId, char16_t* buffer, uint32_t maxChars);
void CtlEditSetSelection(FrameId frameId, uint32_t cursorIndex, uint32_t selectionTermIndex);
void CtlEditSetText(FrameId frameId, const char16_t* text);
