// Clipboard over SDL when its video subsystem runs, else an in-process store.
#include "platform/win32/Win32Clipboard.h"

#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H

#include <mutex>

#include "platform/win32/Win32Fs.h"

namespace {

// The open flag records no owner, so a close from any caller ends it. hasText is kept apart from
// text so that an empty string that was set still counts as text.
struct CClipboardState {
    std::mutex lock;   // guards every field
    bool open = false;
    bool failOpen = false;
    bool failEmpty = false;
    bool hasText = false;
    std::u16string text;
};

}   // namespace

static CClipboardState& Win32ClipboardState() {
    static CClipboardState s_state;
    return s_state;
}

// Asked anew on each use, so the clipboard in use changes when SDL's video starts or stops; text
// is not carried from one to the other.
static bool Win32ClipboardUsesDesktop() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool Win32ClipboardOpen() {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    // A second open fails even for the caller that already holds the clipboard.
    if (state.open || state.failOpen)
        return false;
    state.open = true;
    return true;
}

void Win32ClipboardClose() {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.open = false;
}

bool Win32ClipboardHasText() {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    if (!state.open)
        return false;
    if (Win32ClipboardUsesDesktop())
        return SDL_HasClipboardText() == SDL_TRUE;
    return state.hasText;
}

bool Win32ClipboardGetText(std::u16string* text) {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    // Cleared before any check, so every false return leaves the caller an empty string.
    text->clear();
    if (!state.open)
        return false;
    if (Win32ClipboardUsesDesktop()) {
        char* utf8 = SDL_GetClipboardText();
        if (!utf8)
            return false;
        *text = Win32FromUtf8(utf8);
        // SDL allocated the text, so SDL_free must release it, once the conversion has read it.
        SDL_free(utf8);
        return true;
    }
    if (!state.hasText)
        return false;
    *text = state.text;
    return true;
}

bool Win32ClipboardEmpty() {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    // A forced failure returns before anything is touched, so the old text stays.
    if (!state.open || state.failEmpty)
        return false;
    if (Win32ClipboardUsesDesktop())
        return SDL_SetClipboardText("") == 0;
    state.hasText = false;
    state.text.clear();
    return true;
}

bool Win32ClipboardSetText(const char16_t* text) {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    // Null is refused here, before the conversion or the assignment could read it.
    if (!state.open || !text)
        return false;
    if (Win32ClipboardUsesDesktop())
        return SDL_SetClipboardText(Win32ToUtf8(text).c_str()) == 0;
    state.text = text;
    state.hasText = true;
    return true;
}

// Both flags are replaced on each call, so passing false twice ends the failures. A clipboard that
// is already open stays open.
void Win32ClipboardSetFailures(bool open, bool empty) {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.failOpen = open;
    state.failEmpty = empty;
}

// Also closes the clipboard and ends forced failures, so a test starts afresh; the desktop's text
// is left alone.
void Win32ClipboardReset() {
    CClipboardState& state = Win32ClipboardState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.open = false;
    state.failOpen = false;
    state.failEmpty = false;
    state.hasText = false;
    state.text.clear();
}
