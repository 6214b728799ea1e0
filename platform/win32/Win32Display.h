// platform/win32/Win32Display.h: what a full-screen capable window needs of the system beyond
// the window table: the system version word, the desktop work area, monitors, the sticky-keys
// accessibility record, the cursor clip, and window placement and style changes that deliver
// WM_MOVE and WM_SIZE synchronously. Queries from any thread; the placement calls on the
// window's thread. Tests configure the version, work area and monitors.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

// Messages and commands of the display and the window frame.
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t HTCLIENT = 1;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// Styles of full-screen and child windows beside those of Win32Window.h.
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;

// The version word as the system gives it: major version in the low byte, minor in the next
// (0x0105 is 5.1). Configured; 0x0106 unless a test sets another.
uint32_t Win32GetVersion();
void Win32SetVersion(uint32_t version);

// The desktop area not covered by the task bar, in screen pixels.
void Win32GetWorkArea(Win32Rect* rect);
void Win32SetWorkArea(const Win32Rect& rect);

struct Win32MonitorInfo {
    Win32Rect monitor;
    Win32Rect work;
};
// The monitor nearest the window's centre, numbered from 1; 0 for an unknown window.
uint32_t Win32MonitorFromWindow(Win32Hwnd window);
bool Win32GetMonitorInfo(uint32_t monitor, Win32MonitorInfo* info);
// Replaces the monitor list (at most 8); an empty list goes back to one monitor covering the
// screen with the work area.
void Win32SetMonitors(const Win32MonitorInfo* monitors, uint32_t count);

// The sticky-keys record's flags; SKF_HOTKEYACTIVE switches the feature by pressing Shift five
// times. Both calls succeed unless a test made them fail.
constexpr uint32_t SKF_HOTKEYACTIVE = 0x4;
bool Win32GetStickyKeys(uint32_t* flags);
bool Win32SetStickyKeys(uint32_t flags);

// The cursor's confinement: null releases it. Get answers false while it is free.
void Win32ClipCursor(const Win32Rect* rect);
bool Win32GetClipCursor(Win32Rect* rect);

// Moves and sizes the window's client area: sends WM_MOVE (signed client x, y in the low and
// high words) when the position changed and WM_SIZE (SIZE_RESTORED, width | height << 16) when
// the size changed, before returning. The display window follows.
bool Win32SetWindowPos(Win32Hwnd window, int32_t x, int32_t y, int32_t width, int32_t height);
// Replaces the style bits other than WS_VISIBLE and WS_MINIMIZE; returns the old style.
uint32_t Win32SetWindowStyle(Win32Hwnd window, uint32_t style);
bool Win32SetWindowTopmost(Win32Hwnd window, bool topmost);
bool Win32WindowIsTopmost(Win32Hwnd window);
