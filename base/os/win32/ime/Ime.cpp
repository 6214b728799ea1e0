// The input-method module without an editor behind it: nothing is composed, so nothing is
// translated, and the message loop is the thread's own.
#include "base/os/win32/ime/Ime.h"

// Set only by tests, on the thread that owns the client's windows.
static const ImeTestObserver* s_observer = nullptr;
// Set by the device on the same thread.
static uint32_t s_fullScreen = 0;

void ImeTestSetObserver(const ImeTestObserver* observer) {
    s_observer = observer;
}

uint32_t ImeFilterMessage(OsInputMsg* record) {
    (void)record;
    return 0;
}

uint32_t ImeTranslateMessage(const OsInputMsg& record, OsInputEvent* event) {
    (void)record;
    (void)event;
    return 0;
}

uint32_t ImeTranslatePosted(const OsInputMsg& record, OsInputEvent* event) {
    (void)record;
    (void)event;
    return 0;
}

uint32_t ImePeekMessage(Win32Message* message) {
    return Win32PeekMessage(message, false) ? 1 : 0;
}

bool ImeGetMessage(Win32Message* message, uint32_t* eaten) {
    *eaten = 0;
    return Win32GetMessage(message);
}

void ImeOnSetFocus() {}

void ImeOnKillFocus() {}

void ImeSetText(const char16_t* text, uint32_t count) {
    if (s_observer && s_observer->setText)
        s_observer->setText(s_observer->context, text, count);
}

void ImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (s_observer && s_observer->setArea)
        s_observer->setArea(s_observer->context, x0, y0, x1, y1);
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    if (s_observer && s_observer->setSelection)
        s_observer->setSelection(s_observer->context, caret, start, end);
}

void ImeSetFullScreen(uint32_t fullScreen) {
    s_fullScreen = fullScreen ? 1 : 0;
}

uint32_t ImeTestFullScreen() {
    return s_fullScreen;
}
