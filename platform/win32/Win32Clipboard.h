// platform/win32/Win32Clipboard.h: the clipboard stand-in, text only. Any thread; one process-
// wide clipboard under its own lock. With SDL's video running the desktop's clipboard is used,
// otherwise a store inside the process. As on Windows, the clipboard is opened before use and
// closed after; while one caller has it open, other opens fail.
#pragma once
#include <string>

[[nodiscard]] bool Win32ClipboardOpen();
void Win32ClipboardClose();
// Only while open.
bool Win32ClipboardHasText();
// The text without its terminator; false when there is none.
bool Win32ClipboardGetText(std::u16string* text);
// Empties the clipboard; false when it could not be emptied.
[[nodiscard]] bool Win32ClipboardEmpty();
bool Win32ClipboardSetText(const char16_t* text);

// Test controls: make the next opens (open) or empties (empty) fail until cleared; forget the
// in-process text.
void Win32ClipboardSetFailures(bool open, bool empty);
void Win32ClipboardReset();
