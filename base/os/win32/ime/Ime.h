// base/os/win32/ime/Ime.h: the input-method module. It works through the input method manager
// ("imm32.dll", loaded by name; its absence leaves every operation without effect), turns what
// the input method reports into input events 4 to 12 for the edit controls, and takes the edit
// controls' text, selection and area and the device's window commands the other way. It serves
// one window, the device window. Thread that owns the client's windows.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

struct OsInputMsg;
struct OsInputEvent;

// The input language (by the keyboard layout's language id).
enum : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2,
    IME_LANG_CHS = 3,
    IME_LANG_JPN = 4,
};

// Run attributes: 0 input, 1 target converted, 2 converted, 3 target not converted, 4 input
// error, 5 fixed converted, 6 anything else.
constexpr uint32_t IME_ATTR_OTHER = 6;
constexpr uint32_t IME_RUNS = 256;
constexpr uint32_t IME_CANDIDATE_STRINGS = 10;
constexpr uint32_t IME_CANDIDATE_CHARS = 256;   // with the terminator

struct ImeRun {
    uint32_t start;
    uint32_t end;   // exclusive
    uint32_t attribute;
};

// Payload of event 12: the header, the whole edit text (final 0 included), the runs.
struct ImeCompositionInfo {
    uint32_t compositionStart;
    uint32_t compositionEnd;
    uint32_t caret;
    uint32_t composing;
    uint32_t interim;
    uint32_t runCount;
    uint32_t textBytes;
    uint32_t runBytes;
};

// Payload of events 4 and 5: the header and curPageSize zero-terminated strings, with room for
// IME_CANDIDATE_STRINGS of IME_CANDIDATE_CHARS units.
struct ImeCandidateInfo {
    uint32_t vertical;
    uint32_t count;
    uint32_t firstNumber;
    uint32_t selection;   // 0xFFFFFFFF: none shown
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t curPageSize;
    uint32_t stringBytes;
};

// Payload of event 9: the header and {character, 0} per character.
struct ImeReadingInfo {
    uint32_t horizontal;
    uint32_t count;
    uint32_t errorIndex;   // 0xFFFFFFFF: none
    uint32_t bytes;
};

// Start: before the device window exists; attach once it does (input off until ImeEnable);
// detach when it receives WM_DESTROY.
void ImeInitialize();
void ImeAttachWindow(Win32Hwnd window);
void ImeDetachWindow(Win32Hwnd window);

// May attach a payload to record->data; nonzero when the window's default handling is skipped.
uint32_t ImeFilterMessage(OsInputMsg* record);
// Input-language, composition, context and notification messages, and 0x8002: 1 with an event.
uint32_t ImeTranslateMessage(const OsInputMsg& record, OsInputEvent* event);
// The module's own posted messages 0x8004 .. 0x800A: 1 with an event.
uint32_t ImeTranslatePosted(const OsInputMsg& record, OsInputEvent* event);
// Nonzero when a message waits (left queued).
uint32_t ImePeekMessage(Win32Message* message);
// Takes the next message: the get result (false for WM_QUIT); *eaten = 1 when the message must
// be neither translated nor dispatched (a key the input method passes on while it processes).
bool ImeGetMessage(Win32Message* message, uint32_t* eaten);
void ImeOnSetFocus();
void ImeOnKillFocus();
// From the edit controls: the text (count with the final 0), the text's rectangle in client
// coordinates, and the selection (start and end in either order; the next composition replaces
// what lies between them).
void ImeSetText(const char16_t* text, uint32_t count);
void ImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);
// The device tells the module whether it is full screen (the program then draws the candidate
// and reading information itself), before it is created or reset.
void ImeSetFullScreen(uint32_t fullScreen);

// The device window's commands 0 to 6.
void ImeDisable(Win32Hwnd window);
void ImeEnable(Win32Hwnd window);
void ImeCloseCandidates(Win32Hwnd window, uint32_t list);
void ImeSelectCandidate(Win32Hwnd window, uint32_t list, uint32_t candidate);
void ImeSelectCandidatePage(Win32Hwnd window, uint32_t list, uint32_t candidate);
void ImeCancelComposition(Win32Hwnd window);
void ImeCompleteComposition(Win32Hwnd window);

// Test hook: what the edit controls hand the module also goes to the observer's functions. Null
// removes it; the observer must outlive its installation.
struct ImeTestObserver {
    void* context;
    void (*setText)(void* context, const char16_t* text, uint32_t count);
    void (*setArea)(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*setSelection)(void* context, uint32_t caret, uint32_t start, uint32_t end);
};
void ImeTestSetObserver(const ImeTestObserver* observer);
// The flag the device last passed to ImeSetFullScreen (0 before any call).
uint32_t ImeTestFullScreen();
