// The display side of the window stand-in, on SDL's display-less driver: events pushed into SDL's
// queue come out of the message pump as the window messages a real display would make.
#define SDL_DISABLE_IMMINTRIN_H   // SDL's header would bring every instruction set's intrinsics
#include <SDL.h>
#undef SDL_DISABLE_IMMINTRIN_H
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/tests/support/Win32ScopedEnv.h"
#include "platform/win32/Win32Window.h"

// Opening the display connects SDL to the message bus when there is one, and the bus library
// keeps buffers nobody points at until the process ends; the display is never closed here.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

std::vector<std::pair<uint32_t, uintptr_t>> s_keys;   // key messages: message, virtual key

intptr_t KeyProc(Win32Hwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message >= WM_KEYDOWN && message <= WM_SYSKEYUP)
        s_keys.emplace_back(message, wParam);
    return Win32DefWindowProc(window, message, wParam, lParam);
}

// SDL offers no list of its windows; ours is the one with the title we gave it.
uint32_t SdlWindowId(const char* title) {
    for (uint32_t id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window && strcmp(SDL_GetWindowTitle(window), title) == 0)
            return id;
    }
    return 0;
}

void PushKey(uint32_t windowId, bool down, SDL_Scancode code, uint16_t mod) {
    SDL_Event event{};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = windowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = code;
    event.key.keysym.sym = SDL_GetKeyFromScancode(code);
    event.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A quick chord as the display hands it over in one batch: modifiers down, the key down and up,
// modifiers up, each event carrying the modifiers held at that moment.
void PushChord(uint32_t windowId, uint16_t mod, SDL_Scancode key) {
    const SDL_Scancode order[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT};
    const uint16_t bits[] = {KMOD_LCTRL, KMOD_LALT};
    uint16_t held = 0;
    for (int i = 0; i < 2; ++i) {
        if (mod & bits[i])
            PushKey(windowId, true, order[i], held |= bits[i]);
    }
    PushKey(windowId, true, key, held);
    PushKey(windowId, false, key, held);
    for (int i = 1; i >= 0; --i) {
        if (mod & bits[i])
            PushKey(windowId, false, order[i], held &= (uint16_t)~bits[i]);
    }
}

void Drain() {
    Win32Message message;
    while (Win32PeekMessage(&message, true)) {
        Win32TranslateMessage(message);
        Win32DispatchMessage(message);
    }
}

// The pump reads the whole batch before any key is turned into a message, so by then the display's
// own modifier state already has Alt released: the key must go by the modifiers in its event.
TEST(Win32Sdl, QuickAltF4ComesAsASystemKeyAndClosesTheWindow) {
    CWin32ScopedEnv driver("SDL_VIDEODRIVER", "dummy");
    CWin32ScopedEnv display("DISPLAY", ":qv-test", false);
    CWin32ScopedEnv headless("QV_HEADLESS", "0");
    Win32WindowSetHeadless(false);
    Win32KeyboardReset();
    ASSERT_FALSE(Win32WindowIsHeadless()) << SDL_GetError();
    ASSERT_TRUE(Win32RegisterClass(u"Win32SdlTest", KeyProc));
    Win32Hwnd window =
        Win32CreateWindow(u"Win32SdlTest", u"Win32SdlTest", WS_VISIBLE, 0, 0, 64, 32, 0);
    ASSERT_NE(window, nullptr);
    uint32_t id = SdlWindowId("Win32SdlTest");
    ASSERT_NE(id, 0u);
    Drain();

    // With Ctrl also held the chord is an ordinary key and leaves the window open.
    s_keys.clear();
    PushChord(id, KMOD_LCTRL | KMOD_LALT, SDL_SCANCODE_F4);
    Drain();
    EXPECT_THAT(s_keys, testing::Contains(std::pair<uint32_t, uintptr_t>(WM_KEYDOWN, VK_F4)));
    ASSERT_TRUE(Win32IsWindow(window));

    s_keys.clear();
    PushChord(id, KMOD_LALT, SDL_SCANCODE_F4);
    Drain();
    EXPECT_THAT(s_keys, testing::Contains(std::pair<uint32_t, uintptr_t>(WM_SYSKEYDOWN, VK_F4)));
    EXPECT_FALSE(Win32IsWindow(window));
    if (Win32IsWindow(window))
        Win32DestroyWindow(window);
    Win32WindowSetHeadless(true);
}

}   // namespace
