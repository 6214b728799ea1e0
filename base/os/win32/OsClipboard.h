// base/os/win32/OsClipboard.h: copy and paste of text for the edit controls. Any thread.
#pragma once
#include <cstdint>

template <typename T>
class TArray;

// Reads the clipboard's text, at most maxChars - 1 characters, into the empty array text and
// appends a terminator, so the array always holds a terminated text (only the terminator when
// the clipboard has no text or cannot be opened). Returns the array's storage. Asserts
// "maxChars", "text" and "!text->Count()".
char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text);
// Replaces the clipboard's content with text; a clipboard that cannot be opened or emptied is
// left as it is. Asserts "text".
void OsClipboardSetText(const char16_t* text);
