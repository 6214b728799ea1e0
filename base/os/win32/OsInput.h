// base/os/win32/OsInput.h: keyboard and cursor services of the input translation: key state,
// relative mouse mode, the character a key types, synthetic paging keys and the edit controls'
// link to the input-method module. Key state may be asked from any thread; the rest runs on the
// thread that owns the client's windows.
#pragma once
#include <cstdint>

// Key codes: the program's own numbering (the US English key at that position).
enum : uint32_t {
    OS_KEY_ALT = 0,
    OS_KEY_CTRL = 1,
    OS_KEY_SHIFT = 2,
    OS_KEY_CAPS_LOCK = 5,
    OS_KEY_PRINT_SCREEN = 16,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_ENTER = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_PAGE_DOWN = 26,
    OS_KEY_PAGE_UP = 27,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32,
    OS_KEY_F4 = 35,
    OS_KEY_OTHER = 116,   // a key outside the table
};

// 1 when the key is physically held down now. Only Alt, Ctrl, Shift, Space and Right may be
// asked for.
uint32_t OsInputIsKeyDown(uint32_t key);
// key must be OS_KEY_SHIFT: Shift as the messages taken so far left it.
uint32_t OsInputIsShiftDown(uint32_t key);
// key must be OS_KEY_CAPS_LOCK: the Caps Lock toggle.
uint32_t OsInputIsCapsLockOn(uint32_t key);

// Relative mouse: moves then arrive as motion, the cursor parked and hidden. Begin returns 1
// when on (already or now), 0 when the cursor could not be read or parked.
uint32_t OsInputBeginRelativeMouse();
void OsInputEndRelativeMouse();
bool OsInputIsRelativeMouse();

// The character the key types in the current keyboard layout (the key's label: letters upper
// case); 0 for a key code outside the table or a key without one.
uint32_t OsInputGetKeyChar(uint32_t key);
// The key code of a virtual key (0x80000000 marking the extended keys); OS_KEY_OTHER if none.
uint32_t OsInputKeyFromVirtualKey(uint32_t vKey);

// A key-down of Page Down or Page Up to the focused window (no key-up): candidate list paging.
void OsInputPressPageDown();
void OsInputPressPageUp();

// Forwarded to the input-method module unchanged.
void OsInputImeSetText(const char16_t* text, uint32_t count);
void OsInputImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void OsInputImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);
