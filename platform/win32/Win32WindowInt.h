// platform/win32/Win32WindowInt.h: what the window table and the display side (SDL2) of the
// window stand-in call of each other. Nothing outside platform/win32 includes it.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

// Display side. Every call is made on the thread that owns the window concerned; the display is
// opened at most once per process and only when Win32SdlStart succeeded.
bool Win32SdlStart();   // false: no display, or headless forced
// True when the display was opened by another thread than the caller (any thread may ask).
bool Win32SdlIsOtherThread();
void* Win32SdlCreateWindow(Win32Hwnd window, const char16_t* title, int32_t x, int32_t y,
                           int32_t width, int32_t height, bool visible);
void Win32SdlDestroyWindow(void* display);
void Win32SdlPresent(void* display, const uint8_t* pixels, int32_t width, int32_t height);
void Win32SdlMoveWindow(void* display, int32_t x, int32_t y);
void Win32SdlResizeWindow(void* display, int32_t width, int32_t height);
void Win32SdlShowWindow(void* display, uint32_t command);
void Win32SdlSetTitle(void* display, const char16_t* title);
bool Win32SdlGetScreenSize(int32_t* width, int32_t* height);
void Win32SdlWarpCursor(int32_t x, int32_t y);
void Win32SdlShowCursor(bool show);
void Win32SdlCaptureMouse(bool on);
// Turns the display's pending events into window messages (through Win32WindowFromDisplay).
void Win32SdlPumpEvents();

// Window side: a message the display produced for one of its windows, routed like injected
// input. clientX/clientY are used by mouse messages (window-relative pixels).
void Win32WindowFromDisplay(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The display moved or focused a window of ours.
void Win32WindowDisplayMoved(Win32Hwnd window, int32_t x, int32_t y);
