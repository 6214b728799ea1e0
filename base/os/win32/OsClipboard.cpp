// Clipboard text in the platform's Unicode format only; no 8-bit format is read or written.
#include "base/os/win32/OsClipboard.h"

#include <cstring>
#include <string>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Clipboard.h"

char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text) {
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    if (Win32ClipboardOpen()) {
        std::u16string clip;
        if (Win32ClipboardHasText() && Win32ClipboardGetText(&clip)) {
            // The text ends at its first NUL, as the platform's text would.
            uint32_t count = StrLen(clip.c_str());
            if (count > maxChars - 1)
                count = maxChars - 1;
            text->SetCount(count);
            if (count)
                memcpy(text->Ptr(), clip.data(), count * sizeof(char16_t));
        }
        Win32ClipboardClose();
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERT(text);
    if (!Win32ClipboardOpen())
        return;
    if (Win32ClipboardEmpty())
        (void)Win32ClipboardSetText(text);
    Win32ClipboardClose();
}
