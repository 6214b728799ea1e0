// The display side of the window stand-in: SDL2 shows each window's pixels and turns the
// display's keyboard, mouse and window events into the messages a window procedure expects.
#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Fs.h"
#include "platform/win32/Win32Imm.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32WindowInt.h"

// Mouse-message wParam bits.
enum : uint32_t {
    // These values and their bit positions are part of the Windows mouse-message format, which
    // window procedures test in the low word of wParam, so they cannot be renumbered.
    WIN32_MK_LBUTTON = 0x01,
    WIN32_MK_RBUTTON = 0x02,
    WIN32_MK_SHIFT = 0x04,
    WIN32_MK_CONTROL = 0x08,
    WIN32_MK_MBUTTON = 0x10,
    WIN32_MK_XBUTTON1 = 0x20,
    WIN32_MK_XBUTTON2 = 0x40,
};

// Sits one bit above the make code's byte, so one number carries both: right Ctrl is 0x11D, which
// Win32SdlKey splits into 0x1D and the extended flag.
constexpr uint32_t WIN32_SCAN_EXTENDED = 0x100;

// One record per display window. Its address is the void* handle the window layer passes back to
// the functions below. renderer and texture may be null; the window then still exists and gets
// events, but nothing is drawn in it.
struct CWin32SdlWindow {
    Win32Hwnd window;
    SDL_Window* sdl;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    // The size the texture was made with; Win32SdlPresent drops frames of any other size.
    int32_t width, height;
};

struct IWin32Sdl {
    // A failed start counts as done too, so it is not tried again.
    std::once_flag started;
    // Written only inside the call_once and read after it, which is why it needs no lock.
    bool ok = false;
    std::mutex lock;   // guards byId and thread; SDL itself is only called from the windows' thread
    // Keyed by SDL's window id, because events name their window only by that id.
    std::map<uint32_t, CWin32SdlWindow*> byId;
    // Stays the default id, which matches no running thread, until the display has opened.
    std::thread::id thread;   // the thread that opened the display
};

static IWin32Sdl& Win32Sdl() {
    static IWin32Sdl s_sdl;
    return s_sdl;
}

// Opens the display on the first call and gives the same answer on each later one. The environment
// is therefore read once, and the first caller's thread becomes the windows' thread.
bool Win32SdlStart() {
    IWin32Sdl& sdl = Win32Sdl();
    std::call_once(sdl.started, [&sdl] {
        // Any value that does not begin with 0 turns the display off: "1" and "yes" do, while "0"
        // or an empty value does not.
        const char* headless = getenv("QV_HEADLESS");
        if (headless && headless[0] && headless[0] != '0')
            return;
        // With neither an X11 nor a Wayland display named, the start gives up before SDL is
        // touched.
        if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
            return;
        // The crash report owns the signal handlers.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return;
        SDL_StopTextInput();   // characters come from the keyboard layout, not the display
        Win32ImmRegister();    // until a window takes an input context
        sdl.ok = true;
        // Win32SdlIsOtherThread reads the id without passing through the call_once, so the lock is
        // what orders the two.
        std::lock_guard<std::mutex> hold(sdl.lock);
        sdl.thread = std::this_thread::get_id();
    });
    return sdl.ok;
}

// True only if the display is open and the caller is not on the thread that opened it. With no
// display it is false for every thread.
bool Win32SdlIsOtherThread() {
    IWin32Sdl& sdl = Win32Sdl();
    std::lock_guard<std::mutex> hold(sdl.lock);
    return sdl.thread != std::thread::id() && sdl.thread != std::this_thread::get_id();
}

// Returns null for an empty size or when SDL makes no window. Otherwise the result belongs to the
// caller until it is handed to Win32SdlDestroyWindow.
void* Win32SdlCreateWindow(Win32Hwnd window, const char16_t* title, int32_t x, int32_t y,
                           int32_t width, int32_t height, bool visible) {
    if (width <= 0 || height <= 0)
        return nullptr;
    uint32_t flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    SDL_Window* sdlWindow =
        SDL_CreateWindow(Win32ToUtf8(title).c_str(), x, y, width, height, flags);
    if (!sdlWindow)
        return nullptr;
    SDL_Renderer* renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
    // The first try lets SDL choose any driver; a machine without a usable one still gets the
    // software renderer.
    if (!renderer)
        renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    // BGR24 is three bytes a pixel with blue first, the order of a 24-bit Windows bitmap, so
    // frames need no conversion. Streaming suits a texture whose pixels are replaced often.
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR24,
                                                        SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    auto* display = new CWin32SdlWindow{window, sdlWindow, renderer, texture, width, height};
    IWin32Sdl& sdl = Win32Sdl();
    std::lock_guard<std::mutex> hold(sdl.lock);
    sdl.byId[SDL_GetWindowID(sdlWindow)] = display;
    return display;
}

// The handle must not be null. The record leaves the map first, while its SDL window still exists
// to give the id, so an event still queued for the window finds nothing.
void Win32SdlDestroyWindow(void* handle) {
    auto* display = static_cast<CWin32SdlWindow*>(handle);
    {
        IWin32Sdl& sdl = Win32Sdl();
        std::lock_guard<std::mutex> hold(sdl.lock);
        sdl.byId.erase(SDL_GetWindowID(display->sdl));
    }
    // The texture goes before its renderer, because destroying a renderer also frees its textures
    // and leaves their pointers dangling.
    if (display->texture)
        SDL_DestroyTexture(display->texture);
    if (display->renderer)
        SDL_DestroyRenderer(display->renderer);
    SDL_DestroyWindow(display->sdl);
    delete display;
}

// Shows one whole frame. A frame that does not match the texture is skipped, so after a size
// change both sides must agree before anything new appears.
void Win32SdlPresent(void* handle, const uint8_t* pixels, int32_t width, int32_t height) {
    auto* display = static_cast<CWin32SdlWindow*>(handle);
    if (!display->texture || width != display->width || height != display->height)
        return;
    // Rows are packed with no padding: a frame 101 pixels wide has rows of 303 bytes, not the 304
    // of a Windows bitmap aligned to four bytes.
    SDL_UpdateTexture(display->texture, nullptr, pixels, width * 3);
    SDL_RenderClear(display->renderer);
    SDL_RenderCopy(display->renderer, display->texture, nullptr, nullptr);
    SDL_RenderPresent(display->renderer);
}

void Win32SdlMoveWindow(void* handle, int32_t x, int32_t y) {
    SDL_SetWindowPosition(static_cast<CWin32SdlWindow*>(handle)->sdl, x, y);
}

// A texture cannot change size, so it is replaced and its picture is lost until the next
// Win32SdlPresent. An empty size leaves everything as it was.
void Win32SdlResizeWindow(void* handle, int32_t width, int32_t height) {
    auto* display = static_cast<CWin32SdlWindow*>(handle);
    if (width <= 0 || height <= 0)
        return;
    SDL_SetWindowSize(display->sdl, width, height);
    if (display->texture)
        SDL_DestroyTexture(display->texture);
    display->texture = display->renderer
                           ? SDL_CreateTexture(display->renderer, SDL_PIXELFORMAT_BGR24,
                                               SDL_TEXTUREACCESS_STREAMING, width, height)
                           : nullptr;
    // The size is recorded even if the new texture failed; the null texture is what stops drawing
    // then.
    display->width = width;
    display->height = height;
}

void Win32SdlShowWindow(void* handle, uint32_t command) {
    SDL_Window* window = static_cast<CWin32SdlWindow*>(handle)->sdl;
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(window);
            break;
        case SW_MINIMIZE:
            SDL_MinimizeWindow(window);
            break;
        // Every command other than hide and minimize ends here. Showing alone does not bring back
        // a minimized window, hence the restore as well.
        default:
            SDL_ShowWindow(window);
            SDL_RestoreWindow(window);
            break;
    }
}

void Win32SdlSetTitle(void* handle, const char16_t* title) {
    SDL_SetWindowTitle(static_cast<CWin32SdlWindow*>(handle)->sdl, Win32ToUtf8(title).c_str());
}

// Reports the full desktop size of the first display. On failure both outputs are left untouched.
bool Win32SdlGetScreenSize(int32_t* width, int32_t* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    return true;
}

void Win32SdlWarpCursor(int32_t x, int32_t y) {
    SDL_WarpMouseGlobal(x, y);
}

// Sets the state outright, unlike the Windows ShowCursor, which keeps a count of shows and hides.
void Win32SdlShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// While on, mouse events keep coming to the window even when the pointer is outside it, as a drag
// needs.
void Win32SdlCaptureMouse(bool on) {
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

// PC set-1 make codes of the display's keys, WIN32_SCAN_EXTENDED marking the E0-prefixed ones.
static uint32_t Win32SdlScanCode(SDL_Scancode code) {
    // Make codes follow the rows of the keyboard, not the alphabet, so letters need a table; it is
    // indexed from A in SDL's order.
    static const uint8_t s_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // In SDL's keypad order, 1 to 9 and then 0.
    static const uint8_t s_keypad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                         0x4D, 0x47, 0x48, 0x49, 0x52};
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return s_letters[code - SDL_SCANCODE_A];
    // SDL puts 0 after 9, as the keyboard row does, so one sum serves all ten: 3 gives 0x02 + 2 =
    // 0x04 and 0 gives 0x02 + 9 = 0x0B.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
        return 0x02 + (code - SDL_SCANCODE_1);
    // Only F1 to F10 run on without a gap, ending at 0x3B + 9 = 0x44; F11 and F12 have their own
    // cases below.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return 0x3B + (code - SDL_SCANCODE_F1);
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0)
        return s_keypad[code - SDL_SCANCODE_KP_1];
    const uint32_t E = WIN32_SCAN_EXTENDED;
    switch (code) {
        case SDL_SCANCODE_RETURN:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        // The extra key of ISO keyboards shares its code with the US backslash key.
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_PRINTSCREEN:
            return 0x37 | E;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        // Pause and Num Lock share 0x45. Num Lock carries the extended mark and Pause does not,
        // which is how Windows key messages report them.
        case SDL_SCANCODE_PAUSE:
            return 0x45;
        // The navigation keys share their low byte with the keypad: Home is 0x147 and keypad 7 is
        // 0x47. Without the mark the two could not be told apart.
        case SDL_SCANCODE_INSERT:
            return 0x52 | E;
        case SDL_SCANCODE_HOME:
            return 0x47 | E;
        case SDL_SCANCODE_PAGEUP:
            return 0x49 | E;
        case SDL_SCANCODE_DELETE:
            return 0x53 | E;
        case SDL_SCANCODE_END:
            return 0x4F | E;
        case SDL_SCANCODE_PAGEDOWN:
            return 0x51 | E;
        case SDL_SCANCODE_RIGHT:
            return 0x4D | E;
        case SDL_SCANCODE_LEFT:
            return 0x4B | E;
        case SDL_SCANCODE_DOWN:
            return 0x50 | E;
        case SDL_SCANCODE_UP:
            return 0x48 | E;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45 | E;
        case SDL_SCANCODE_KP_DIVIDE:
            return 0x35 | E;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C | E;
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_APPLICATION:
            return 0x5D | E;
        case SDL_SCANCODE_LCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_LALT:
            return 0x38;
        case SDL_SCANCODE_LGUI:
            return 0x5B | E;
        case SDL_SCANCODE_RCTRL:
            return 0x1D | E;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_RALT:
            return 0x38 | E;
        case SDL_SCANCODE_RGUI:
            return 0x5C | E;
        case SDL_SCANCODE_LANG1:
            return 0x72;   // Hangul / Kana
        case SDL_SCANCODE_LANG2:
            return 0x71;   // Hanja
        // Zero means no code, and Win32SdlKey drops such a key.
        default:
            return 0;
    }
}

// Null for a window that is unknown or already destroyed, so each caller checks. The lock covers
// only the lookup; the record stays valid afterwards because windows are destroyed on the same
// thread that handles events.
static CWin32SdlWindow* Win32SdlFind(uint32_t windowId) {
    IWin32Sdl& sdl = Win32Sdl();
    std::lock_guard<std::mutex> hold(sdl.lock);
    auto it = sdl.byId.find(windowId);
    return it == sdl.byId.end() ? nullptr : it->second;
}

// The character the keyboard layout types for a key, as its WM_CHAR will carry it.
static char16_t Win32SdlKeyChar(uint32_t vk, uint16_t mod) {
    uint32_t modifiers = 0;
    if (mod & KMOD_SHIFT)
        modifiers |= WIN32_KBD_SHIFT;
    if (mod & KMOD_CAPS)
        modifiers |= WIN32_KBD_CAPS;
    // Ctrl and Alt together, from either side, count as AltGr, as on Windows.
    if ((mod & KMOD_RALT) || ((mod & KMOD_CTRL) && (mod & KMOD_ALT)))
        modifiers |= WIN32_KBD_ALTGR;
    return Win32KeyboardVkToChar(vk, modifiers, nullptr);
}

// Goes from the key's physical position to a make code and from that to a virtual key, so SDL's
// own idea of the layout plays no part. A key that fails either step sends nothing.
static void Win32SdlKey(const SDL_KeyboardEvent& key) {
    CWin32SdlWindow* display = Win32SdlFind(key.windowID);
    uint32_t scan = Win32SdlScanCode(key.keysym.scancode);
    if (!display || !scan)
        return;
    bool extended = (scan & WIN32_SCAN_EXTENDED) != 0;
    uint32_t vk = Win32KeyboardScanToVk(scan & 0xFF, extended);
    if (!vk)
        return;
    bool down = key.state == SDL_PRESSED;
    // The modifiers as they were at this key, not after every event the pump read at once: a
    // quick Alt+F4 comes in one batch with the Alt release last.
    bool alt = (key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
    // Ctrl cancels the system-key treatment, so characters typed with Ctrl+Alt arrive as ordinary
    // WM_KEYDOWN messages.
    bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    // Alt without Ctrl, and F10, make the system key messages.
    bool sys = (alt && !ctrl) || vk == 0x79;
    // The low word is the repeat count, always 1, and bits 16 to 23 are the make code: pressing
    // Enter (0x1C) starts as 0x001C0001.
    uint32_t lParam = 1 | (scan & 0xFF) << 16;
    if (extended)
        lParam |= KF_EXTENDED_BIT;
    // Bit 29 tells the window procedure that Alt was down. F10 by itself makes a system message
    // without it.
    if (alt && !ctrl)
        lParam |= 1u << 29;
    // A key being released was down before, so the previous-state bit goes with the release bit.
    if (!down)
        lParam |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (key.repeat)
        lParam |= KF_REPEAT_BIT;
    uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Noted before the message goes out, and for auto-repeats too, since they also arrive as
    // presses.
    if (down)
        Win32ImmNoteTypedChar(Win32SdlKeyChar(vk, key.keysym.mod));
    Win32WindowFromDisplay(display->window, message, vk, (intptr_t)lParam);
}

// Button bits come from the mask the caller passes, Shift and Ctrl from SDL's current state. Alt
// has no bit in these messages.
static uintptr_t Win32SdlMouseKeys(uint32_t buttons) {
    uintptr_t keys = 0;
    if (buttons & SDL_BUTTON_LMASK)
        keys |= WIN32_MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        keys |= WIN32_MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        keys |= WIN32_MK_MBUTTON;
    if (buttons & SDL_BUTTON_X1MASK)
        keys |= WIN32_MK_XBUTTON1;
    if (buttons & SDL_BUTTON_X2MASK)
        keys |= WIN32_MK_XBUTTON2;
    SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT)
        keys |= WIN32_MK_SHIFT;
    if (mods & KMOD_CTRL)
        keys |= WIN32_MK_CONTROL;
    return keys;
}

static void Win32SdlButton(const SDL_MouseButtonEvent& button) {
    CWin32SdlWindow* display = Win32SdlFind(button.windowID);
    // Mouse events that SDL makes up from touches are left out.
    if (!display || button.which == SDL_TOUCH_MOUSEID)
        return;
    bool down = button.state == SDL_PRESSED;
    // Only the second click of a run is a double click: three quick clicks give down, double
    // click, down. Each release is a plain button-up.
    bool twice = down && button.clicks == 2;
    uint32_t message;
    uintptr_t wParam = Win32SdlMouseKeys(SDL_GetMouseState(nullptr, nullptr));
    switch (button.button) {
        case SDL_BUTTON_LEFT:
            message = twice ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
        case SDL_BUTTON_RIGHT:
            message = twice ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case SDL_BUTTON_MIDDLE:
            message = twice ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
            message = twice ? WM_XBUTTONDBLCLK : down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
            // Both side buttons share one message, so the high word names the one that changed,
            // while the low word holds those still down.
            wParam |= (uintptr_t)(button.button == SDL_BUTTON_X1 ? XBUTTON1 : XBUTTON2) << 16;
            break;
        // Leaves before the send, as no message was chosen for any further button.
        default:
            return;
    }
    Win32WindowFromDisplay(display->window, message, wParam,
                           (intptr_t)Win32MakeLong(button.x, button.y));
}

static void Win32SdlWindowEvent(const SDL_WindowEvent& event) {
    CWin32SdlWindow* display = Win32SdlFind(event.windowID);
    if (!display)
        return;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // Posted rather than carried out: the window procedure decides whether the window
            // really closes.
            Win32PostMessage(display->window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Win32InvalidateWindow(display->window);
            break;
        case SDL_WINDOWEVENT_MOVED:
            Win32WindowDisplayMoved(display->window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Win32SetFocus(display->window);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // When focus passes between two of the program's windows, the other may already have
            // it; clearing it unconditionally would take it away again.
            if (Win32GetFocus() == display->window)
                Win32SetFocus(nullptr);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            Win32WindowFromDisplay(display->window, WM_MOUSELEAVE, 0, 0);
            break;
    }
}

// Handles events until SDL's queue is empty and returns without waiting for more. It must run on
// the thread that opened the display.
void Win32SdlPumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                Win32SdlKey(event.key);
                break;
            case SDL_MOUSEMOTION:
                if (CWin32SdlWindow* display = Win32SdlFind(event.motion.windowID))
                    Win32WindowFromDisplay(display->window, WM_MOUSEMOVE,
                                           Win32SdlMouseKeys(event.motion.state),
                                           (intptr_t)Win32MakeLong(event.motion.x, event.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                Win32SdlButton(event.button);
                break;
            case SDL_MOUSEWHEEL:
                if (CWin32SdlWindow* display = Win32SdlFind(event.wheel.windowID)) {
                    int x = 0, y = 0;
                    // Wheel messages carry screen coordinates, unlike the other mouse messages,
                    // which are relative to the window.
                    SDL_GetGlobalMouseState(&x, &y);
                    int32_t delta = event.wheel.y * (int32_t)WHEEL_DELTA;
                    // A flipped event has its sign reversed by the system's scrolling setting;
                    // this turns it back.
                    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                        delta = -delta;
                    // The delta is a signed 16-bit high word. The mask keeps its sign bits from
                    // spilling further up: one notch back, -120, becomes 0xFF88 and then
                    // 0xFF880000.
                    uintptr_t wParam = Win32SdlMouseKeys(SDL_GetMouseState(nullptr, nullptr)) |
                                       (uintptr_t)((uint32_t)delta & 0xFFFF) << 16;
                    Win32WindowFromDisplay(display->window, WM_MOUSEWHEEL, wParam,
                                           (intptr_t)Win32MakeLong(x, y));
                }
                break;
            case SDL_WINDOWEVENT:
                Win32SdlWindowEvent(event.window);
                break;
            case SDL_TEXTEDITING:
            case SDL_TEXTEDITING_EXT:
            case SDL_TEXTINPUT:
                Win32ImmTranslateEvent(event);
                break;
        }
    }
}
