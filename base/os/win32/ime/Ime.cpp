// The input-method module without an editor behind it: nothing is composed, so nothing is
// translated, and the message loop is the thread's own.
#include "base/os/win32/ime/Ime.h"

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
    (void)text;
    (void)count;
}

void ImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    (void)x0;
    (void)y0;
    (void)x1;
    (void)y1;
}

void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    (void)caret;
    (void)start;
    (void)end;
}
