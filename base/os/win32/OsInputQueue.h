// base/os/win32/OsInputQueue.h: the client windows' raw messages, queued by their window
// procedures and read back as platform-neutral input events by the event system; the thread's
// message pump. Everything here runs on the thread that owns the client's windows; the queue
// takes no lock. Input-method payloads travel as MemAlloc blocks that the event's receiver frees.
#pragma once
#include <cstdint>

#include "platform/win32/Win32Window.h"

// Input event types.
enum : uint32_t {
    OS_INPUT_CHAR = 0,               // key = UTF-16 unit; flags = repeat (0x4000)
    OS_INPUT_DEVICE_CHANGE = 1,      // key = 1 arrival, 0 removal
    OS_INPUT_DEVICE_ERROR = 2,       // application message 0x8000
    OS_INPUT_DEVICE_RESET = 3,       // application message 0x8001
    OS_INPUT_IME_CAND_CHANGED = 4,   // data: candidate list
    OS_INPUT_IME_CAND_OPENED = 5,    // data: candidate list
    OS_INPUT_IME_CAND_CLOSED = 6,
    OS_INPUT_IME_CHAR = 7,   // as OS_INPUT_CHAR
    OS_INPUT_IME_STATUS = 8,
    OS_INPUT_IME_READING = 9,   // data: reading string
    OS_INPUT_IME_READING_CLOSED = 10,
    OS_INPUT_IME_COMP_NOTICE = 11,
    OS_INPUT_IME_COMP_STRING = 12,   // data: composition
    OS_INPUT_KEY_DOWN = 13,          // key = key code; flags = repeat (0x4000)
    OS_INPUT_KEY_UP = 14,            // key = key code; flags = repeat (0x4000)
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,   // x, y client; key = button; flags = 1 double click
    OS_INPUT_MOUSE_LEAVE = 17,
    OS_INPUT_MOUSE_MOVE = 18,        // x, y client, or the motion in relative mode
    OS_INPUT_BUTTON_UP = 19,         // x, y client; key = button
    OS_INPUT_CAPTURE_LOST = 20,      // capture lost while buttons were held
    OS_INPUT_WHEEL = 21,             // x, y client; key = signed delta (120 a notch)
    OS_INPUT_WINDOW_MOVED = 22,      // x, y
    OS_INPUT_APP_ACTIVATE = 23,      // key = activated
    OS_INPUT_WINDOW_ACTIVATE = 24,   // key = 1 active, 0 inactive
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_RESIZED = 26,   // x = width, y = height
    OS_INPUT_TIMER = 27,
    OS_INPUT_TYPES = 28,
};

// Application messages of the input path.
enum : uint32_t {
    OS_MSG_DEVICE_ERROR = 0x8000,
    OS_MSG_DEVICE_RESET = 0x8001,
    OS_MSG_IME_READING = 0x8002,   // posted by the input-method module
    OS_MSG_IME_CHAR = 0x8003,
    OS_MSG_IME_FIRST = 0x8004,   // 0x8004 .. 0x800A: the input-method module's own events
    OS_MSG_IME_LAST = 0x800A,
};

// One queued window message. data is 0, or a MemAlloc payload the input-method filter attached.
struct OsInputMsg {
    Win32Hwnd window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    uintptr_t data;
};

struct OsInputEvent {
    uint32_t type;
    int32_t x;
    int32_t y;
    uint32_t key;   // key code, button, character or value by type
    uint32_t flags;
    uintptr_t data;   // input-method payload (types 4, 5, 9, 12), the receiver's to MemFree
};

// The client windows' procedures call this for every message; the input-method module sees it
// first and its answer (nonzero: eaten) is returned. WM_CLOSE becomes the pending close.
intptr_t OsInputQueueWindowMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam);
// Appends a record as it stands (the input-method module posts its own messages this way).
uint32_t OsInputQueueMessage(const OsInputMsg& record);
// Handles one of the thread's messages: 0 when none waited. *quit is set when it was WM_QUIT.
uint32_t OsInputPump(bool* quit);
// Reads queued records until one gives an event: 0 when the queue ran empty.
uint32_t OsInputGetEvent(OsInputEvent* osMsg);
// One record's event: 0 when the message gives none (WM_CLOSE destroys its window).
uint32_t OsInputTranslate(const OsInputMsg& record, OsInputEvent* event);
// Once per presented frame: drops what was read, and what was queued before the previous trim
// and is still unread; a dropped close destroys its window.
void OsInputTrimQueue(Win32Hwnd window);

// Test hooks: records queued (and how many are unread), events that the next OsInputGetEvent
// calls return before any record, and a quit that the next OsInputPump reports. Reset empties
// the queue (freeing payloads) and clears the mouse and relative-mouse state.
uint32_t OsInputTestQueuedCount();
uint32_t OsInputTestUnreadCount();
void OsInputTestPushEvent(const OsInputEvent& event);
void OsInputTestRequestQuit();
void OsInputTestReset();
