// base/os/win32/OsWindow.h: the platform layer's own small software-drawn windows (the alert
// box and the downloader's windows derive from COsWindow), their fonts and one-line text
// drawing, the message pump, and a few operations on other windows. A window, its fonts and the
// pump belong to the thread that created the window; nothing here takes a lock.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

struct OsInputEvent;

using OsHwnd = Win32Hwnd;

class COsWindow {
public:
    // Rounds width and height up to multiples of 4 and creates a visible window centred on the
    // primary screen, with a system menu when systemMenu is set. title is code page 1252.
    COsWindow(const char* title, uint32_t width, uint32_t height, bool systemMenu);
    virtual ~COsWindow();
    COsWindow(const COsWindow&) = delete;
    COsWindow& operator=(const COsWindow&) = delete;

    // Called by the pump when no message is waiting.
    virtual void Idle() {}
    // One translated input event of a message to this window.
    virtual void Input(const OsInputEvent& event) { (void)event; }
    // Draws into the window's 24-bit top-down pixels (blue, green, red), width pixels a row;
    // the pixels hold the button face when it is called.
    virtual void Paint(uint8_t* pixels, uint32_t width) {
        (void)pixels;
        (void)width;
    }

    uint32_t GetRecordIndex() const { return m_record; }

private:
    uint32_t m_record;
};

// OsWindowDrawText flags.
enum : uint32_t {
    OS_DRAW_CENTRE = 0x01,     // centre horizontally
    OS_DRAW_RIGHT = 0x02,      // align to the right edge
    OS_DRAW_VCENTRE = 0x04,    // centre the font's height vertically
    OS_DRAW_BASELINE = 0x08,   // put the baseline on the bottom edge
    OS_DRAW_FIT = 0x10,        // cut the line to the width (at a blank), no clipping
};

struct OsWindowRect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

// Fonts: height in font units (negative: the character height in pixels; positive: the cell
// height). Returns the font's index in the window's list.
uint32_t OsWindowAddFont(COsWindow* window, int32_t height, bool bold, bool underline);
// The absolute height given when the font was added; 0 for a bad index.
uint32_t OsWindowFontHeight(COsWindow* window, uint32_t font);
// The rows a line of the font takes, from the top of its ascent to the bottom of its descent (an
// underline lies within them); 0 for a bad index.
uint32_t OsWindowFontCellHeight(COsWindow* window, uint32_t font);
// 0 when the system's code page or the user's language is unknown (0); else 1 for heights up to
// 11 pixels, 2 up to 17, 3 above.
uint32_t OsWindowFontClass(COsWindow* window, uint32_t font);
// Width in pixels of the text (code page 1252); 0 outside painting or for a bad index.
uint32_t OsWindowTextWidth(COsWindow* window, uint32_t font, const char* text);
// Draws the text's first line (up to "\n") while painting; colour is 0x00RRGGBB (higher bits
// ignored). With next, *next is set past the drawn part, its following blanks and one "\n".
void OsWindowDrawText(COsWindow* window, uint32_t font, uint32_t colour, const OsWindowRect& rect,
                      uint32_t flags, const char* text, const char** next);

// Paints at once when the window exists.
void OsWindowRepaint(COsWindow* window);
// Window timer 1: the owner's input receives a timer event every ms milliseconds.
void OsWindowSetTimer(COsWindow* window, uint32_t ms);
void OsWindowKillTimer(COsWindow* window);
// Destroys the native window only (the object stays); false when it no longer existed.
bool OsWindowDestroy(COsWindow* window);
// The native window of the object; null once destroyed.
OsHwnd OsWindowGetHandle(COsWindow* window);
// The pixels kept since the first paint (null before it) and their row length in pixels.
uint8_t* OsWindowGetBits(COsWindow* window, uint32_t* width, uint32_t* height);

// One message-loop step: 0 when no window exists; with nothing queued, every window's idle runs
// and 1 is returned at once unless wait is set; else one message is taken (waiting for it),
// translated and dispatched, and 1 returned. A quit message gives 0 as well and stays queued.
uint32_t OsWindowPump(bool wait);
// The window created last, until it is destroyed.
OsHwnd OsWindowGetCurrent();

// Operations on any window.
void OsWindowCentre(OsHwnd window);
void OsWindowMinimize(OsHwnd window);
void OsWindowRestore(OsHwnd window);
