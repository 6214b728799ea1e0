// platform/win32/Win32Window.h: windows, their message queues, timers, paint surfaces, capture,
// cursor and focus of the window stand-in. A window belongs to the thread that created it: its
// procedure runs there, and only that thread peeks and dispatches its messages. Posting, the
// test hooks and the queries may come from any thread (one process-wide lock guards the table).
// With a display present (and QV_HEADLESS unset) each window is shown through SDL2 and the
// display's keyboard and mouse arrive as messages; otherwise windows run headless.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/Win32Msg.h"

struct Win32HwndTag;
using Win32Hwnd = Win32HwndTag*;   // opaque; a destroyed window's handle is simply unknown

// Window procedure: wParam and lParam are pointer-wide; WM_CREATE's lParam points to a
// Win32CreateStruct.
using Win32WndProc = intptr_t (*)(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                                  intptr_t lParam);

struct Win32CreateStruct {
    uintptr_t createParam;   // the value given to Win32CreateWindow
    int32_t x, y, width, height;
};

struct Win32Point {
    int32_t x, y;
};

struct Win32Rect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

struct Win32Message {
    Win32Hwnd window;   // null for thread messages (WM_QUIT)
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;       // low 32 bits of Win32ClockGetMs when queued
    Win32Point cursor;   // screen position of the cursor when queued
};

// Window styles (only what the stand-in looks at).
enum : uint32_t {
    WS_SYSMENU = 0x00080000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_CAPTION = 0x00C00000,
    WS_VISIBLE = 0x10000000,
    WS_MINIMIZE = 0x20000000,
};

// Win32ShowWindow commands.
enum : uint32_t {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};

// Process priority classes (Win32SetPriorityClass accepts and ignores them).
enum : uint32_t {
    IDLE_PRIORITY_CLASS = 0x40,
    NORMAL_PRIORITY_CLASS = 0x20,
};

// Registers a window class; false when the name is taken (the first registration stays).
bool Win32RegisterClass(const char16_t* className, Win32WndProc proc);

// The outer rectangle for a client rectangle: the stand-in draws no frame of its own (the
// display's window manager does), so it is the client rectangle itself.
void Win32AdjustWindowRect(Win32Rect* rect, uint32_t style);

// Creates a window of a registered class on the calling thread and sends it WM_CREATE (a
// procedure returning -1 there makes the creation fail: null). Null for an unknown class.
Win32Hwnd Win32CreateWindow(const char16_t* className, const char16_t* title, uint32_t style,
                            int32_t x, int32_t y, int32_t width, int32_t height,
                            uintptr_t createParam);
// Sends WM_CAPTURECHANGED when the window held the capture, then WM_DESTROY; drops the window's
// timers, focus and queued messages. False for an unknown window.
bool Win32DestroyWindow(Win32Hwnd window);
bool Win32IsWindow(Win32Hwnd window);
// The procedure of the window's class for anything it does not handle: WM_CLOSE destroys the
// window, WM_SYSCOMMAND minimises, restores and closes (posting WM_CLOSE), Alt+F4 sends that
// close command, an unpainted WM_PAINT is validated; everything gives 0.
intptr_t Win32DefWindowProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One pointer-wide value per window, 0 at creation.
uintptr_t Win32GetWindowUserData(Win32Hwnd window);
void Win32SetWindowUserData(Win32Hwnd window, uintptr_t value);

// Messages. Post queues on the window's thread (false for an unknown window); Send calls the
// procedure at once and must come from the window's thread.
bool Win32PostMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t Win32SendMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Win32PostQuitMessage(int32_t exitCode);
// The calling thread's next message: posted ones first, then WM_PAINT of an invalid window,
// then WM_TIMER of a due timer. remove false leaves it queued (WM_PAINT stays until painted).
bool Win32PeekMessage(Win32Message* message, bool remove);
// Waits for the next message; false for WM_QUIT. Between checks it waits on the queue's
// condition for at most a few milliseconds so that timers and display events are seen.
bool Win32GetMessage(Win32Message* message);
// Key-down messages post the WM_CHAR (or WM_SYSCHAR) the current keyboard layout types.
void Win32TranslateMessage(const Win32Message& message);
intptr_t Win32DispatchMessage(const Win32Message& message);

// Timers: WM_TIMER with wParam = id once every interval, while the clock (Win32ClockGetMs) says
// the interval has passed. Setting an existing id restarts it.
bool Win32SetTimer(Win32Hwnd window, uintptr_t id, uint32_t intervalMs);
bool Win32KillTimer(Win32Hwnd window, uintptr_t id);

// Painting. The window is invalid after creation and after Win32InvalidateWindow; the queue
// then yields WM_PAINT until Win32BeginPaint validates it.
void Win32InvalidateWindow(Win32Hwnd window);
bool Win32BeginPaint(Win32Hwnd window);
void Win32EndPaint(Win32Hwnd window);
// Sends WM_PAINT now when the window is invalid.
void Win32UpdateWindow(Win32Hwnd window);

// A 24-bit top-down pixel surface (bytes blue, green, red; rows of width * 3 bytes, so callers
// keep widths a multiple of 4 to stay within the rows' natural alignment).
struct Win32Dib;
Win32Dib* Win32CreateDib(uint32_t width, uint32_t height);
void Win32DeleteDib(Win32Dib* dib);
uint8_t* Win32DibGetBits(Win32Dib* dib);
// Copies the surface's top-left part into the window's own pixels and shows them.
bool Win32PresentDib(Win32Hwnd window, const Win32Dib* dib);
// Whether the window is shown on a display (false headless and for an unknown window).
bool Win32WindowHasDisplay(Win32Hwnd window);

// Geometry in screen pixels; the client area starts at the window's position.
bool Win32GetClientRect(Win32Hwnd window, Win32Rect* rect);   // {0, 0, width, height}
bool Win32GetWindowRect(Win32Hwnd window, Win32Rect* rect);
bool Win32ClientToScreen(Win32Hwnd window, Win32Point* point);
bool Win32ScreenToClient(Win32Hwnd window, Win32Point* point);
bool Win32MoveWindow(Win32Hwnd window, int32_t x, int32_t y);
// The primary screen: the display's size when shown, 1024 x 768 headless.
void Win32GetScreenSize(int32_t* width, int32_t* height);

// Show states: SW_MINIMIZE, SW_RESTORE, SW_SHOWNORMAL, SW_HIDE. Returns whether it was visible.
bool Win32ShowWindow(Win32Hwnd window, uint32_t command);
bool Win32IsIconic(Win32Hwnd window);
bool Win32SetWindowTitle(Win32Hwnd window, const char16_t* title);
void Win32SetPriorityClass(uint32_t priorityClass);
// The button-face colour of dialogs, 0x00RRGGBB.
uint32_t Win32GetButtonFaceColour();

// Mouse capture: the capturing window gets the mouse messages; the window losing it gets
// WM_CAPTURECHANGED (lParam = the new capture's handle, or 0).
Win32Hwnd Win32SetCapture(Win32Hwnd window);   // previous capture
bool Win32ReleaseCapture();
Win32Hwnd Win32GetCapture();

// The cursor in screen pixels. Show counts like the system's: visible while the count is >= 0.
bool Win32GetCursorPos(Win32Point* point);
bool Win32SetCursorPos(int32_t x, int32_t y);
int32_t Win32ShowCursor(bool show);   // the new count

// Keyboard focus: setting it sends WM_KILLFOCUS to the old window and WM_SETFOCUS to the new.
Win32Hwnd Win32SetFocus(Win32Hwnd window);   // previous focus
Win32Hwnd Win32GetFocus();
// Requests one WM_MOUSELEAVE for the window when the pointer next leaves it.
bool Win32TrackMouseLeave(Win32Hwnd window);

// Test hooks and display control.
// Forces headless operation from now on (tests call it first); false undoes the force.
void Win32WindowSetHeadless(bool headless);
bool Win32WindowIsHeadless();
// Queues a message as if the system had produced it (mouse and key messages pass through
// capture, cursor position and key state as display input would). False for an unknown window.
bool Win32WindowInject(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// The shown pixel at (x, y) of the window as 0x00RRGGBB; 0 outside or before the first present.
uint32_t Win32WindowReadPixel(Win32Hwnd window, int32_t x, int32_t y);
// How many windows exist, on any thread.
uint32_t Win32WindowCount();
// The window's title as UTF-16 (empty for an unknown window) into dest of chars units.
void Win32WindowGetTitle(Win32Hwnd window, char16_t* dest, uint32_t chars);
// Whether a timer id of the window is running, and the window's style.
bool Win32WindowHasTimer(Win32Hwnd window, uintptr_t id);
uint32_t Win32WindowGetStyle(Win32Hwnd window);
// The last priority class set.
uint32_t Win32WindowGetPriorityClass();
