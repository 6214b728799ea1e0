// base/os/win32/ime/Ime.h: the input-method module as the input translation calls it. This
// build has no input-method editor: messages handed to it give no event and eat nothing, the
// pump's peek and get go straight to the thread's queue, and the edit controls' settings are
// dropped. Thread that owns the client's windows.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

struct OsInputMsg;
struct OsInputEvent;

// May attach a payload to record->data; nonzero when the window's default handling is skipped.
uint32_t ImeFilterMessage(OsInputMsg* record);
// Input-language, composition, context and notification messages, and 0x8002: 1 with an event.
uint32_t ImeTranslateMessage(const OsInputMsg& record, OsInputEvent* event);
// The module's own posted messages 0x8004 .. 0x800A: 1 with an event.
uint32_t ImeTranslatePosted(const OsInputMsg& record, OsInputEvent* event);
// Nonzero when a message waits (left queued).
uint32_t ImePeekMessage(Win32Message* message);
// Takes the next message: the get result (false for WM_QUIT); *eaten = 1 when the message must
// be neither translated nor dispatched.
bool ImeGetMessage(Win32Message* message, uint32_t* eaten);
void ImeOnSetFocus();
void ImeOnKillFocus();
void ImeSetText(const char16_t* text, uint32_t count);
void ImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);
// The device tells the module whether it is full screen, before it is created or reset; with
// no editor behind it the module only keeps the flag.
void ImeSetFullScreen(uint32_t fullScreen);

// Test hook: what the edit controls hand the module (which this build drops) also goes to the
// observer's functions. Null removes it; the observer must outlive its installation.
struct ImeTestObserver {
    void* context;
    void (*setText)(void* context, const char16_t* text, uint32_t count);
    void (*setArea)(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*setSelection)(void* context, uint32_t caret, uint32_t start, uint32_t end);
};
void ImeTestSetObserver(const ImeTestObserver* observer);
// The flag the device last passed to ImeSetFullScreen (0 before any call).
uint32_t ImeTestFullScreen();
