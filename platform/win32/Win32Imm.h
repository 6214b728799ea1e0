// platform/win32/Win32Imm.h: the input method manager, "imm32.dll", as the input-method module
// loads it by name: the exports' types and constants, and this stand-in's own library over the
// display's text editing. The desktop's input method composes; the stand-in keeps what it last
// reported (the composition with its cursor and converting span, and the committed result) and
// the display pump turns its reports into the IME window messages of the window that has the
// context. The desktop shows its own candidate popup: this manager reports no candidate list.
// Thread that owns the client's windows.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

union SDL_Event;

using Win32Himc = uintptr_t;   // an input context; 0 none

// WM_IME_COMPOSITION's lParam flags, and ImmGetCompositionStringW's indices.
enum : uint32_t {
    GCS_COMPSTR = 0x0008,
    GCS_COMPATTR = 0x0010,
    GCS_COMPCLAUSE = 0x0020,
    GCS_CURSORPOS = 0x0080,
    GCS_RESULTSTR = 0x0800,
};

// Character attributes of GCS_COMPATTR.
enum : uint8_t {
    ATTR_INPUT = 0,
    ATTR_TARGET_CONVERTED = 1,
    ATTR_CONVERTED = 2,
    ATTR_TARGET_NOTCONVERTED = 3,
};

// WM_IME_NOTIFY codes.
enum : uint32_t {
    IMN_CLOSESTATUSWINDOW = 1,
    IMN_OPENSTATUSWINDOW = 2,
    IMN_CHANGECANDIDATE = 3,
    IMN_CLOSECANDIDATE = 4,
    IMN_OPENCANDIDATE = 5,
    IMN_SETCONVERSIONMODE = 6,
    IMN_SETOPENSTATUS = 8,
    IMN_PRIVATE = 14,
};

// ImmNotifyIME actions and values.
enum : uint32_t {
    NI_CLOSECANDIDATE = 0x11,
    NI_SELECTCANDIDATESTR = 0x12,
    NI_COMPOSITIONSTR = 0x15,
    NI_SETCANDIDATE_PAGESTART = 0x16,
    CPS_COMPLETE = 1,
    CPS_CANCEL = 4,
};

constexpr uint32_t IME_CMODE_NATIVE = 1;
constexpr uint32_t CFS_RECT = 1;

// A candidate list: the header, then count offsets (from the list's start) of zero-terminated
// UTF-16 strings, all within size bytes.
struct Win32CandidateList {
    uint32_t size;
    uint32_t style;
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t offset[1];
};

struct Win32CompositionForm {
    uint32_t style;   // CFS_RECT: area holds the text's rectangle
    Win32Point current;
    Win32Rect area;
};

// The exports, looked up by these names.
using FImmGetContext = Win32Himc (*)(Win32Hwnd window);
using FImmReleaseContext = int (*)(Win32Hwnd window, Win32Himc context);
using FImmAssociateContext = Win32Himc (*)(Win32Hwnd window, Win32Himc context);
using FImmCreateContext = Win32Himc (*)();
using FImmDestroyContext = int (*)(Win32Himc context);
using FImmGetConversionStatus = int (*)(Win32Himc context, uint32_t* conversion,
                                        uint32_t* sentence);
using FImmGetOpenStatus = int (*)(Win32Himc context);
// Bytes copied, or with bytes 0 the bytes needed; below 0 on failure.
using FImmGetCompositionStringW = int32_t (*)(Win32Himc context, uint32_t index, void* buffer,
                                              uint32_t bytes);
// Bytes of the list, copied only when bytes is at least that; 0 without one.
using FImmGetCandidateListW = uint32_t (*)(Win32Himc context, uint32_t index,
                                           Win32CandidateList* list, uint32_t bytes);
using FImmGetIMEFileNameA = uint32_t (*)(uintptr_t layout, char* name, uint32_t chars);
using FImmGetVirtualKey = uint32_t (*)(Win32Hwnd window);
using FImmNotifyIME = int (*)(Win32Himc context, uint32_t action, uint32_t index, uint32_t value);
using FImmDisableTextFrameService = int (*)(uint32_t threadId);
using FCtfImmRestoreToolbarWnd = void (*)(uint32_t flags);
using FCtfImmHideToolbarWnd = uint32_t (*)();
using FImmSetCompositionWindow = int (*)(Win32Himc context, const Win32CompositionForm* form);
// An input method's own file, loaded by its name. A shared object has no version resource: the
// file's version is its data export "FileVersion", {most, least significant dword}.
using FImeGetReadingString = uint32_t (*)(Win32Himc context, uint32_t maxChars, char16_t* text,
                                          int32_t* error, int* vertical, uint32_t* maxReading);
using FImeShowReadingWindow = int (*)(Win32Himc context, int show);

// The keyboard layout (HKL) of the thread: the low word is its language id, and a layout served
// by an input method has the top three bits set. Here the desktop's input method follows the
// locale (LC_ALL, LC_CTYPE, LANG): Japanese 0xE0010411, Korean 0xE0010412, Traditional Chinese
// 0xE0010404, Simplified Chinese 0xE0010804; any other locale types with 0x04090409.
uintptr_t Win32GetKeyboardLayoutId();
// Another layout (0 goes back to the locale's), as the desktop's layout switch makes it: the
// window the method types into, if any, gets WM_INPUTLANGCHANGE with the new layout.
void Win32SetKeyboardLayoutId(uintptr_t layout);

// Makes the stand-in "imm32.dll" loadable; the display does it once it is up.
void Win32ImmRegister();
// The stand-in's export of that name, or null.
void* Win32ImmLookup(const char* name);

// The display pump's translation of the text-editing events: a composition becomes
// WM_IME_STARTCOMPOSITION (at its start) and WM_IME_COMPOSITION (string, cursor, the selected span
// as the target clause), an empty one WM_IME_ENDCOMPOSITION; committed text becomes a
// WM_IME_COMPOSITION with the result, and the end of a composition that was shown. Committed text
// that a key already typed, with no composition shown, is dropped. Other events are ignored.
void Win32ImmTranslateEvent(const SDL_Event& event);
// The same for a report of the desktop's method as characters: a composition with its cursor
// and the target's length from there (counted in characters), and committed text.
void Win32ImmComposition(const char16_t* text, uint32_t cursor, uint32_t targetLength);
void Win32ImmTextInput(const char16_t* text);
// The stand-in's state is that of the IME message being dispatched (the pump has read ahead).
void Win32ImmNoteDispatch(const Win32Message& message);
// The display pump's note of the character a key typed, for the dropping rule above.
void Win32ImmNoteTypedChar(char16_t ch);
