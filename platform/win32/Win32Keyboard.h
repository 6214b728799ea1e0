// platform/win32/Win32Keyboard.h: keyboard layouts and key state of the window stand-in.
// Layouts are built-in tables (set-1 scan codes, virtual keys, characters), never freed; a layout
// handle stays valid for the whole process. Key state is process-wide and lock-protected: the
// window side updates it as key messages arrive and are taken, tests set it directly.
#pragma once
#include <cstdint>

struct Win32KeyboardLayout;
using Win32Hkl = const Win32KeyboardLayout*;

// Conversions of Win32KeyboardMapVirtualKey.
enum : uint32_t {
    MAPVK_VK_TO_VSC = 0,    // virtual key -> scan code (0 when the layout has no such key)
    MAPVK_VSC_TO_VK = 1,    // scan code -> virtual key, left and right not told apart
    MAPVK_VK_TO_CHAR = 2,   // virtual key -> the key's label: unshifted, letters upper case
};

// Modifier bits of Win32KeyboardVkToChar.
enum : uint32_t {
    WIN32_KBD_SHIFT = 1,
    WIN32_KBD_CAPS = 2,    // Caps Lock toggled on
    WIN32_KBD_ALTGR = 4,   // right Alt, or Ctrl+Alt
};

// Layout names: "00000409" US English, "0000040C" French. Null for any other name.
Win32Hkl Win32KeyboardLoadLayout(const char16_t* name);
// The layout the keyboard types with now; US English until set.
Win32Hkl Win32KeyboardGetLayout();
void Win32KeyboardSetLayout(Win32Hkl layout);
// The eight-digit name the layout was loaded by.
const char16_t* Win32KeyboardGetLayoutName(Win32Hkl layout);

// Scan-code and virtual-key conversions of one layout (current layout when null). Scan codes
// here have no extended flag: the main block's key of that code is meant.
uint32_t Win32KeyboardMapVirtualKey(uint32_t code, uint32_t mapType, Win32Hkl layout);
// The character a virtual key types with the given modifiers (0 for none, or a dead key).
char16_t Win32KeyboardVkToChar(uint32_t vk, uint32_t modifiers, Win32Hkl layout);

// The virtual key a key message carries for a set-1 scan code of the current layout: extended
// codes give the navigation block, right Ctrl/Alt, keypad divide and Enter; the keypad gives
// digits while Num Lock is on, navigation keys while it is off. 0 for an unknown code.
uint32_t Win32KeyboardScanToVk(uint32_t scan, bool extended);

// The window side's call for a key as it arrives from the device: records the physical state
// (flipping a lock key's toggle on its press) and returns the virtual key its message carries.
uint32_t Win32KeyboardNoteKeyEvent(uint32_t scan, bool extended, bool down);

// Key state. "Async" is the physical state when asked; the queue-synchronous state follows the
// key messages the thread has taken. A down transition of Caps Lock, Num Lock or Scroll Lock
// flips its toggle. Generic VK_SHIFT/VK_CONTROL/VK_MENU are the state of either side.
void Win32KeyboardSetAsyncKey(uint32_t vk, bool down);
bool Win32KeyboardIsAsyncKeyDown(uint32_t vk);
void Win32KeyboardSetQueueKey(uint32_t vk, bool down);
bool Win32KeyboardIsQueueKeyDown(uint32_t vk);
bool Win32KeyboardIsToggled(uint32_t vk);
void Win32KeyboardSetToggle(uint32_t vk, bool on);
// The key state a message taken from the thread's queue leaves behind (key messages only;
// other messages are ignored).
void Win32KeyboardNoteMessage(uint32_t message, uint32_t wParam, uint32_t lParam);
// Test hook: all keys up, toggles off, current layout US English.
void Win32KeyboardReset();
