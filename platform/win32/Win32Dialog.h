// platform/win32/Win32Dialog.h: the stand-in's own modal dialog, drawn with the dialog fonts of
// the window stand-in: a caption (the window's title), wrapped text, an optional one-line edit
// field and a row of buttons. It is sized to its text, never wider or taller than the screen,
// and centred on it. It runs its own message loop on the calling thread (other windows of the
// thread are served meanwhile) until a button is chosen. Used by the message boxes and the
// folder chooser when a display is present.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Win32DialogSpec {
    std::u16string caption;
    std::u16string text;   // '\n' breaks lines; long lines wrap at blanks
    bool edit = false;     // a one-line edit field below the text, holding editText
    std::u16string editText;
    std::vector<std::u16string> buttons;   // left to right
    std::vector<int32_t> ids;              // one per button
    uint32_t defaultButton = 0;            // Return chooses it; it has the focus first
    int32_t cancelId = 0;                  // Escape and closing the window choose it
};

// The chosen button's id (editText then holds the field's text), or -1 when the dialog cannot be
// shown (no display, no fonts, or the display belongs to another thread).
int32_t Win32DialogRun(Win32DialogSpec* spec);
