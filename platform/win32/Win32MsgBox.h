// platform/win32/Win32MsgBox.h: message boxes of the window stand-in. Any thread; the call
// returns when the box is answered. With a display the box is shown; headless it is written to
// standard error as one line ("caption: text") and answered with its default button, once. An
// error box (MB_ICONERROR) is written on standard error with a display too. Tests script the
// answers and read back the calls.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

// Buttons (type & 0xF), icons and the default button of Win32MessageBox.
enum : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};

// Answers.
enum : int32_t {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Returns the button chosen.
int32_t Win32MessageBox(Win32Hwnd owner, const char16_t* text, const char16_t* caption,
                        uint32_t type);

// Writes "caption: text" as one line on standard error (UTF-8; the text's line breaks and blank
// lines become single blanks; no caption: the text alone).
void Win32WriteErrorLine(const char* caption, const char* text);

// Test hooks. Scripted answers are used in order, before any display or default; an answer that
// is not one of the box's buttons is still returned as it stands.
void Win32MessageBoxScript(int32_t answer);
struct Win32MessageBoxCall {
    char16_t text[512];   // cut to fit, always terminated
    char16_t caption[128];
    uint32_t type;
    int32_t answer;
};
uint32_t Win32MessageBoxCallCount();
// False for an index at or past the count.
bool Win32MessageBoxGetCall(uint32_t index, Win32MessageBoxCall* call);
// Forgets the calls and the unused answers.
void Win32MessageBoxReset();
