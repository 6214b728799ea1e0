// base/os/win32/ime/Ctf.h: the input-method module's text-framework side. In its mode the
// framework's text services edit a text store of ours over the focused edit's text and report
// their candidate lists and reading strings as elements the program draws itself; what they
// report reaches the input queue as the module's posted records 0x8004 to 0x800A. Without a
// framework (this platform registers none) CtfInitialize returns 0 and the module keeps the input
// method manager. Thread that owns the client's windows.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

// 1 when the framework is set up; 0 leaves every other call without effect.
uint32_t CtfInitialize();
void CtfAttachWindow(Win32Hwnd window);
// Unadvises and releases everything; nothing is posted from its start on.
void CtfShutdown();

// Focus on the text store's document manager (then the input state is posted), or on the empty
// one, which switches the framework's input off.
void CtfEnable();
void CtfDisable();
// Gives the framework's focus back to the document manager that matches the enabled state.
void CtfOnSetFocus();

// The message pump: the get or peek result, 0 when the pump failed.
uint32_t CtfGetMessage(Win32Message* message);
uint32_t CtfPeekMessage(Win32Message* message);
// 1 when the framework ate the key.
uint32_t CtfKeyDown(const Win32Message& message);
uint32_t CtfKeyUp(const Win32Message& message);

void CtfSelectCandidate(uint32_t index);
void CtfCloseCandidates();
// Ends the composition: the store stops composing and the context's compositions end.
void CtfEndComposition();
// fullScreen: the program draws the candidates and reading itself; a change ends the composition.
void CtfSetUiLess(uint32_t fullScreen);

// From the edit controls: the text (count with the final 0), the selection and the text's
// rectangle in client coordinates.
void CtfSetText(const char16_t* text, uint32_t count);
void CtfSetSelection(uint32_t caret, uint32_t start, uint32_t end);
void CtfSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Posts the open state of the language (0: a keyboard layout) as an input-state event.
void CtfPostState(uint32_t languageId);
