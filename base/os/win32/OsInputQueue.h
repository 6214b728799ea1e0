// base/os/win32/OsInputQueue.h: the window's input as buffered records, read by the event
// system's interactive context, and the cursor lock. Context thread.
#pragma once
#include <cstdint>

// Record types.
enum : uint32_t {
    OS_INPUT_CHAR = 0,
    OS_INPUT_DEVICE_CHANGE = 1,
    OS_INPUT_DEVICE_ERROR = 2,
    OS_INPUT_DEVICE_RESET = 3,
    OS_INPUT_IME_CAND_CHANGED = 4,
    OS_INPUT_IME_CAND_OPENED = 5,
    OS_INPUT_IME_CAND_CLOSED = 6,
    OS_INPUT_IME_CHAR = 7,
    OS_INPUT_IME_STATUS = 8,
    OS_INPUT_IME_READING = 9,
    OS_INPUT_IME_READING_CLOSED = 10,
    OS_INPUT_IME_COMP_NOTICE = 11,
    OS_INPUT_IME_COMP_STRING = 12,
    OS_INPUT_KEY_DOWN = 13,
    OS_INPUT_KEY_UP = 14,
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,
    OS_INPUT_BUTTON_UP = 19,
    OS_INPUT_CAPTURE_LOST = 20,
    OS_INPUT_WHEEL = 21,
    OS_INPUT_WINDOW_MOVED = 22,
    OS_INPUT_APP_ACTIVATE = 23,
    OS_INPUT_WINDOW_ACTIVATE = 24,
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_RESIZED = 26,
    OS_INPUT_TYPES = 27,
};

struct OsInputRecord {
    uint32_t type;
    int32_t a, b;     // pixel position, relative motion, window position or size
    uint32_t c;       // key token, button, UTF-16 unit, wheel delta (signed 16-bit) or flag
    uint32_t d;       // repeat flag of keys and characters, double-click flag of presses
    void* block;      // input-method records: a MemAlloc block the reader frees
    uint32_t blockBytes;   // bytes of block
};

// Dispatches every pending window message; true when a quit request was among them.
bool OsInputPumpMessages();
// False when the buffer is empty, else takes the next record.
bool OsInputGetEvent(OsInputRecord* record);
// The toggle state of a key token; answered for Caps Lock (5) only.
uint32_t OsInputIsKeyToggled(uint32_t key);
// Hides the cursor, remembers its position and centres it; moves then arrive relative. False on
// failure.
bool OsInputLockCursor();
// Puts the cursor back where it was locked and shows it.
void OsInputUnlockCursor();
