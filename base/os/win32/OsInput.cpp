// Input translation: the client windows' messages are queued raw by their procedures and turned
// into input events when the event system reads them. Key codes are layout-independent: a key
// message's scan code is looked up in the US English layout, so a key keeps its code whatever
// the current layout types on it.
//
// Queue invariants:
//  1. Records [0, m_read) have been read; [m_read, count) are unread.
//  2. m_close is the index of the last queued WM_CLOSE record, or -1.
//  3. m_marks[phase] holds the record count at the trim before the previous one of that phase,
//     so a record unread across two trims is dropped by OsInputTrimQueue.
//  4. A record's payload belongs to the queue until the record is read; reading hands it to the
//     event (or frees it when the record gives none), dropping an unread record frees it.
#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputQueue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "base/os/win32/OsFpu.h"
#include "base/os/win32/ime/Ime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32Keyboard.h"

namespace {

// Carries a window message from the pump to an input event in two halves that share one COsInput
// state. OsInputPump dispatches a message, whose window procedure calls OsInputQueueWindowMessage
// to filter and append it; OsInputGetEvent later takes the records in order and passes them to
// OsInputTranslate, which branches to key, mouse or input-method handling. Mouse translation also
// updates the held buttons, leave tracking and the park point, so a record must be translated once
// and in order. OsInputTrimQueue keeps unread records from piling up. Other functions here answer
// key-state questions, map key codes to characters and send paging keys.
constexpr uint32_t VK_EXTENDED = 0x80000000;
constexpr uint32_t KEY_PAIRS = 111;

struct KeyPair {
    // May carry VK_EXTENDED, which keeps apart keys that share a virtual key: plain VK_UP is
    // keypad 8 with Num Lock off (103), VK_UP | VK_EXTENDED is the arrow key (31).
    uint32_t vKey;
    uint32_t key;
};

// The key table: virtual key of the US English layout for the key's scan code -> key code.
constexpr KeyPair s_inputKeys[] = {
    {VK_MENU, 0},
    {VK_CONTROL, 1},
    {VK_SHIFT, 2},
    {VK_OEM_7, 3},
    {VK_OEM_5, 4},
    {VK_CAPITAL, 5},
    {VK_OEM_COMMA, 6},
    {VK_OEM_MINUS, 7},
    {VK_OEM_PLUS, 8},
    {VK_ESCAPE, 9},
    {VK_OEM_4, 10},
    {VK_NUMLOCK | VK_EXTENDED, 11},
    {VK_OEM_PERIOD, 12},
    {VK_OEM_6, 13},
    {VK_OEM_1, 14},
    {VK_OEM_2, 15},
    {VK_OEM_3, 17},
    {VK_BACK, 18},
    {VK_DELETE | VK_EXTENDED, 19},
    {VK_RETURN, 20},
    {VK_SPACE, 21},
    {VK_TAB, 22},
    {VK_END | VK_EXTENDED, 23},
    {VK_HOME | VK_EXTENDED, 24},
    {VK_INSERT | VK_EXTENDED, 25},
    {VK_NEXT | VK_EXTENDED, 26},
    {VK_PRIOR | VK_EXTENDED, 27},
    {VK_DOWN | VK_EXTENDED, 28},
    {VK_LEFT | VK_EXTENDED, 29},
    {VK_RIGHT | VK_EXTENDED, 30},
    {VK_UP | VK_EXTENDED, 31},
    {VK_F1, 32},
    {VK_F1 + 1, 33},
    {VK_F1 + 2, 34},
    {VK_F1 + 3, 35},
    {VK_F1 + 4, 36},
    {VK_F1 + 5, 37},
    {VK_F1 + 6, 38},
    {VK_F1 + 7, 39},
    {VK_F1 + 8, 40},
    {VK_F1 + 9, 41},
    {VK_F1 + 10, 42},
    {VK_F1 + 11, 43},
    {'0', 48},
    {'1', 49},
    {'2', 50},
    {'3', 51},
    {'4', 52},
    {'5', 53},
    {'6', 54},
    {'7', 55},
    {'8', 56},
    {'9', 57},
    {'A', 65},
    {'B', 66},
    {'C', 67},
    {'D', 68},
    {'E', 69},
    {'F', 70},
    {'G', 71},
    {'H', 72},
    {'I', 73},
    {'J', 74},
    {'K', 75},
    {'L', 76},
    {'M', 77},
    {'N', 78},
    {'O', 79},
    {'P', 80},
    {'Q', 81},
    {'R', 82},
    {'S', 83},
    {'T', 84},
    {'U', 85},
    {'V', 86},
    {'W', 87},
    {'X', 88},
    {'Y', 89},
    {'Z', 90},
    {VK_ADD, 91},
    {VK_DECIMAL, 92},
    {VK_DELETE, 92},
    {VK_OEM_2 | VK_EXTENDED, 93},
    {VK_DIVIDE, 93},
    {VK_MULTIPLY, 94},
    {VK_NUMPAD0, 95},
    {VK_NUMPAD0 + 1, 96},
    {VK_NUMPAD0 + 2, 97},
    {VK_NUMPAD0 + 3, 98},
    {VK_NUMPAD0 + 4, 99},
    {VK_NUMPAD0 + 5, 100},
    {VK_NUMPAD0 + 6, 101},
    {VK_NUMPAD0 + 7, 102},
    {VK_NUMPAD0 + 8, 103},
    {VK_NUMPAD0 + 9, 104},
    // The keypad with Num Lock off, as the scan-code mapping names it.
    {VK_INSERT, 95},
    {VK_END, 96},
    {VK_DOWN, 97},
    {VK_NEXT, 98},
    {VK_LEFT, 99},
    {VK_CLEAR, 100},
    {VK_RIGHT, 101},
    {VK_HOME, 102},
    {VK_UP, 103},
    {VK_PRIOR, 104},
    {VK_RETURN | VK_EXTENDED, 105},
    {VK_SUBTRACT, 106},
    {VK_KANA, 112},
    {VK_KANJI, 113},
    {VK_MENU | VK_EXTENDED, 114},
    {VK_CONTROL | VK_EXTENDED, 115},
};
// The arrays in CKeyTables are sized by KEY_PAIRS and filled by copying the whole table: a longer
// table would write past their end, a shorter one would leave unset pairs to be sorted in. Change
// the count together with the table.
static_assert(std::size(s_inputKeys) == KEY_PAIRS, "one pair per key position");

// The table sorted both ways for binary search; built on first use.
struct CKeyTables {
    std::array<KeyPair, KEY_PAIRS> byVKey;
    std::array<KeyPair, KEY_PAIRS> byKey;
    CKeyTables() {
        std::copy(std::begin(s_inputKeys), std::end(s_inputKeys), byVKey.begin());
        std::copy(std::begin(s_inputKeys), std::end(s_inputKeys), byKey.begin());
        std::sort(byVKey.begin(), byVKey.end(),
                  [](const KeyPair& a, const KeyPair& b) { return a.vKey < b.vKey; });
        // Ties on the key code keep the lower virtual key first, so a lookup is deterministic.
        std::sort(byKey.begin(), byKey.end(), [](const KeyPair& a, const KeyPair& b) {
            // Key 93 has two pairs, VK_DIVIDE (0x6F) and VK_OEM_2 | VK_EXTENDED (0x800000BF);
            // lower_bound stops at the first, so OsInputGetKeyChar works from VK_DIVIDE.
            return a.key != b.key ? a.key < b.key : a.vKey < b.vKey;
        });
    }
};

const CKeyTables& InputKeyTables() {
    // A function-local static is built once even if two threads make the first call together.
    static const CKeyTables s_tables;
    return s_tables;
}

// Module state. The queue belongs to the thread owning the windows; the lock only keeps test
// threads that feed events from racing it, and is never held across a window call.
struct COsInput {
    std::recursive_mutex lock;
    std::vector<OsInputMsg> queue;
    // Index of the first unread record; the payloads of records below it no longer belong to the
    // queue.
    uint32_t read = 0;
    int32_t close = -1;
    uint32_t marks[2] = {0, 0};
    // Index of the mark used by the latest trim; it flips between 0 and 1 at each trim.
    uint32_t phase = 0;
    std::deque<OsInputEvent> testEvents;
    bool testQuit = false;

    bool relative = false;
    // Screen position from which relative motion is measured; written only after the cursor was
    // really moved there.
    Win32Point park = {0, 0};
    Win32Point saved = {0, 0};
    // One bit for each held button, numbered as InputButton does: left 1, middle 2, right 4, then
    // 8 and 16 for the two X buttons. Mouse capture is taken when it leaves 0 and released when it
    // returns to 0.
    uint32_t buttons = 0;
    // True while a mouse-leave request is outstanding.
    bool tracking = false;
};

COsInput& Input() {
    static COsInput* s_input = new COsInput;   // never destroyed: windows may post until exit
    return *s_input;
}

Win32Hkl InputUsLayout() {
    static const Win32Hkl s_us = Win32KeyboardLoadLayout(u"00000409");
    return s_us;
}

// Works from the scan code instead of wParam, which holds the virtual key of the current layout. A
// scan code that maps to no table entry ends as OS_KEY_OTHER.
uint32_t InputKeyFromMessage(uint32_t wParam, uint32_t lParam) {
    // Print Screen has no pair in the table, so it is recognised by its virtual key before the
    // lookup.
    if (wParam == VK_SNAPSHOT)
        return OS_KEY_PRINT_SCREEN;
    uint32_t scan = (lParam >> 16) & 0xFF;
    uint32_t vKey = Win32KeyboardMapVirtualKey(scan, MAPVK_VSC_TO_VK, InputUsLayout());
    // Bit 31 must be free in the mapped key, since the next step uses it as the extended mark.
    ASSERT(!(vKey & VK_EXTENDED));
    // The scan byte is the same for both keys of such a pair: 0x48 maps to VK_UP for keypad 8 and
    // the arrow alike, and only this bit turns 103 into 31.
    if (lParam & KF_EXTENDED_BIT)
        vKey |= VK_EXTENDED;
    return OsInputKeyFromVirtualKey(vKey);
}

// The park point: the centre of the focused window's client area, on the screen.
bool InputPark(COsInput& input) {
    Win32Hwnd focus = Win32GetFocus();
    Win32Rect rect;
    if (!focus || !Win32GetClientRect(focus, &rect))
        return false;
    Win32Point centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    if (!Win32ClientToScreen(focus, &centre))
        return false;
    if (!Win32SetCursorPos(centre.x, centre.y))
        return false;
    // Taken only for the store, after the last window call.
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    input.park = centre;
    return true;
}

uint32_t InputButton(uint32_t message, uint32_t wParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            return 1;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return 2;
        default:
            // Reached for the X buttons, whose number is in the high word of wParam: 0x00020000 is
            // XBUTTON2 and gives 4. Any other message passed in would also be taken for an X
            // button.
            return (wParam >> 16) == XBUTTON2 ? 4 : 3;
    }
}

// Frees no payloads, so the caller must have read every record or freed the unread ones first.
// Call it with the lock held.
void InputEmpty(COsInput& input) {
    input.queue.clear();
    input.read = 0;
    input.close = -1;
    // Marks count records of the old contents. A mark of 5 left behind would make a later trim
    // drop 3 new records before their time.
    input.marks[0] = input.marks[1] = 0;
}

uint32_t InputTranslateKey(const OsInputMsg& record, OsInputEvent* event) {
    uint32_t key = InputKeyFromMessage(record.wParam, record.lParam);
    // Only the key-down is held back; the WM_SYSKEYUP of the same key still gives a key-up event,
    // so a receiver can see an up without a down.
    if (record.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F4))
        return 0;   // Alt+Enter and Alt+F4 stay with the system
    // Tested on wParam because the key above comes from the scan code and still names the physical
    // key.
    if (record.wParam == VK_PROCESSKEY)
        return 0;   // the input-method editor has the key
    bool down = record.message == WM_KEYDOWN || record.message == WM_SYSKEYDOWN;
    event->type = down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP;
    event->key = key;
    // Bit 30 of lParam, set when the key was already down, lands on 0x4000: a held A sends
    // 0x401E0001, which shifts to 0x401E and masks to 0x4000.
    event->flags = (record.lParam >> 16) & 0x4000;
    return 1;
}

// Expects an event already cleared by OsInputTranslate and sets only the fields its type uses.
// Changes the shared mouse state even where it gives no event.
uint32_t InputTranslateMouse(const OsInputMsg& record, OsInputEvent* event) {
    COsInput& input = Input();
    // The halves are signed: with the mouse captured, a point left of or above the client area is
    // negative, so 0xFFFF must read as -1.
    int32_t x = Win32LoShort(record.lParam);
    int32_t y = Win32HiShort(record.lParam);
    switch (record.message) {
        case WM_MOUSEMOVE: {
            // Windows drops a leave request once it has sent WM_MOUSELEAVE, so the first move
            // after each leave has to ask again.
            if (!input.tracking) {
                Win32TrackMouseLeave(record.window);
                input.tracking = true;
            }
            event->type = OS_INPUT_MOUSE_MOVE;
            if (!input.relative) {
                event->x = x;
                event->y = y;
                return 1;
            }
            Win32Point point = {x, y};
            if (!Win32ClientToScreen(record.window, &point))
                return 0;
            // Motion is the distance from the park point: with the park at (960, 540), a move to
            // (965, 538) gives (5, -2). The cursor is then parked again, so the next move is
            // measured from the centre and the screen edge never stops it. A move that lands on
            // the park point gives an event with zero motion.
            event->x = point.x - input.park.x;
            event->y = point.y - input.park.y;
            (void)InputPark(input);
            return 1;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONDBLCLK: {
            uint32_t button = InputButton(record.message, record.wParam);
            // Capture is taken with the first button only, so a drag that leaves the window still
            // delivers its moves and the button-up.
            if (!input.buttons)
                Win32SetCapture(record.window);
            input.buttons |= 1u << button;
            event->type = OS_INPUT_BUTTON_DOWN;
            event->x = x;
            event->y = y;
            event->key = button;
            // Windows sends the double-click message in place of the second button-down, so it
            // must count as a press here too, or the mask would miss that button.
            bool dbl = record.message == WM_LBUTTONDBLCLK || record.message == WM_MBUTTONDBLCLK ||
                       record.message == WM_RBUTTONDBLCLK || record.message == WM_XBUTTONDBLCLK;
            event->flags = dbl ? 1 : 0;
            return 1;
        }
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
        case WM_XBUTTONUP: {
            uint32_t button = InputButton(record.message, record.wParam);
            // With left and right held the mask is 5; releasing left leaves 4 and keeps the
            // capture, releasing right gives 0 and ends it. The bit goes first, so the test sees
            // what is still held.
            input.buttons &= ~(1u << button);
            if (!input.buttons)
                Win32ReleaseCapture();
            event->type = OS_INPUT_BUTTON_UP;
            event->x = x;
            event->y = y;
            event->key = button;
            return 1;
        }
        case WM_MOUSEWHEEL: {
            // Unlike the other mouse messages, the wheel message carries screen coordinates.
            Win32Point point = {x, y};
            (void)Win32ScreenToClient(record.window, &point);
            event->type = OS_INPUT_WHEEL;
            event->x = point.x;
            event->y = point.y;
            // The signed delta is widened before the cast: one notch back, -120, becomes
            // 0xFFFFFF88, and the receiver gets -120 by casting to int32_t.
            event->key = uint32_t(Win32HiShort(record.wParam));
            return 1;
        }
        case WM_CAPTURECHANGED:
            // Releasing the capture after the last button-up also sends this message; with no
            // button held it gives no event.
            if (!input.buttons)
                return 0;
            // The button-ups may now go to another window, so the mask is cleared at once. No
            // separate button-up events follow from here: the receiver must treat all buttons as
            // released.
            input.buttons = 0;
            event->type = OS_INPUT_CAPTURE_LOST;
            return 1;
        case WM_MOUSELEAVE:
            input.tracking = false;
            event->type = OS_INPUT_MOUSE_LEAVE;
            return 1;
        default:
            return 0;
    }
}

}   // namespace

uint32_t OsInputKeyFromVirtualKey(uint32_t vKey) {
    const auto& table = InputKeyTables().byVKey;
    // Finds the first pair not below vKey, so a missing key lands on its neighbour or the end and
    // the equality test turns it away. For 0xFF the neighbour is VK_RETURN | VK_EXTENDED, and the
    // result is OS_KEY_OTHER.
    auto it = std::lower_bound(table.begin(), table.end(), vKey,
                               [](const KeyPair& pair, uint32_t v) { return pair.vKey < v; });
    return it != table.end() && it->vKey == vKey ? it->key : OS_KEY_OTHER;
}

intptr_t OsInputQueueWindowMessage(Win32Hwnd window, uint32_t message, uintptr_t wParam,
                                   intptr_t lParam) {
    OsInputMsg record = {window, message, uint32_t(wParam), uint32_t(lParam), 0};
    // The filter gets the record by address, before it is queued, so a payload it attaches travels
    // with the record. The record is queued whether or not the message was eaten; the answer only
    // tells the window procedure.
    uint32_t eaten = ImeFilterMessage(&record);
    // The queue-synchronous key state follows the key messages the windows receive.
    Win32KeyboardNoteMessage(message, record.wParam, record.lParam);
    (void)OsInputQueueMessage(record);
    return eaten;
}

uint32_t OsInputQueueMessage(const OsInputMsg& record) {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    // The size before the append is the index the record is about to get: with 3 records queued,
    // the close is at 3. A later WM_CLOSE replaces an earlier index.
    if (record.message == WM_CLOSE)
        input.close = int32_t(input.queue.size());
    input.queue.push_back(record);
    return 1;
}

// *quit is written only when the result is 1, so a caller must not rely on it after a 0. An eaten
// message still counts as handled.
uint32_t OsInputPump(bool* quit) {
    COsInput& input = Input();
    {
        std::lock_guard<std::recursive_mutex> guard(input.lock);
        // A requested quit is reported once and leaves the thread's messages untouched.
        if (input.testQuit) {
            input.testQuit = false;
            *quit = true;
            return 1;
        }
    }
    Win32Message message;
    if (!ImePeekMessage(&message))
        return 0;
    uint32_t eaten = 0;
    // A get that returns false counts as a quit, and nothing is dispatched for it.
    bool got = ImeGetMessage(&message, &eaten);
    *quit = !got || message.message == WM_QUIT;
    if (!eaten && got) {
        // Window procedures may change the x87 precision; the game's arithmetic relies on it.
        uint32_t precision = OsFpuGetPrecision();
        // Translating posts the WM_CHAR messages that a later pump picks up; dispatching runs the
        // window procedures, which append to the queue. No lock is held here.
        Win32TranslateMessage(message);
        (void)Win32DispatchMessage(message);
        (void)OsFpuSetPrecision(precision);
    }
    return 1;
}

uint32_t OsInputGetEvent(OsInputEvent* osMsg) {
    ASSERT(osMsg);
    COsInput& input = Input();
    for (;;) {
        OsInputMsg record;
        {
            std::lock_guard<std::recursive_mutex> guard(input.lock);
            // Test events go ahead of all queued records, which stay unread meanwhile.
            if (!input.testEvents.empty()) {
                *osMsg = input.testEvents.front();
                input.testEvents.pop_front();
                return 1;
            }
            if (input.read >= input.queue.size()) {
                InputEmpty(input);
                return 0;
            }
            OsInputMsg& queued = input.queue[input.read++];
            // Copied out because the translation runs unlocked and may append records, which can
            // move the vector's storage and would leave a reference dangling.
            record = queued;
            queued.data = 0;   // handed over with the read
            if (input.close == int32_t(input.read - 1))
                input.close = -1;   // read: its translation destroys the window
            // Emptied before translating: a translation may queue new records (WM_CLOSE
            // destroys a window, whose procedure sees WM_DESTROY).
            if (input.read == input.queue.size())
                InputEmpty(input);
        }
        // With an event the payload is the receiver's to free; without one it is freed below and
        // the loop tries the next record, so 0 is returned only for an empty queue.
        if (OsInputTranslate(record, osMsg))
            return 1;
        MemFree(reinterpret_cast<void*>(record.data));
    }
}

uint32_t OsInputTranslate(const OsInputMsg& record, OsInputEvent* event) {
    *event = OsInputEvent{};
    uint32_t message = record.message;
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            return InputTranslateKey(record, event);
        case WM_CHAR:
        case OS_MSG_IME_CHAR:
            // Control characters are left out: Backspace (8), Enter (13) and Ctrl+Backspace (127)
            // reach the receiver as key events instead.
            if (record.wParam < 32 || record.wParam == 127)
                return 0;
            event->type = message == WM_CHAR ? OS_INPUT_CHAR : OS_INPUT_IME_CHAR;
            // One UTF-16 unit per event; a character beyond 0xFFFF arrives as two events, a
            // surrogate pair.
            event->key = record.wParam & 0xFFFF;
            event->flags = (record.lParam >> 16) & 0x4000;
            return 1;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_XBUTTONDOWN:
        case WM_XBUTTONUP:
        case WM_XBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
        case WM_CAPTURECHANGED:
        case WM_MOUSELEAVE:
            return InputTranslateMouse(record, event);
        case WM_MOVE:
        case WM_SIZE:
            event->type = message == WM_MOVE ? OS_INPUT_WINDOW_MOVED : OS_INPUT_RESIZED;
            // A resize to 1280 by 720 has lParam 0x02D00500: low half 1280, high half 720. Window
            // positions can be negative on a monitor left of the primary one.
            event->x = Win32LoShort(record.lParam);
            event->y = Win32HiShort(record.lParam);
            return 1;
        case WM_ACTIVATE:
            event->type = OS_INPUT_WINDOW_ACTIVATE;
            // The low word is 1 or 2 for activation (2 by a click), and both become 1. The high
            // word tells whether the window is minimised and is masked off, so 0x00010000 reads as
            // inactive.
            event->key = (record.wParam & 0xFFFF) ? 1 : 0;
            return 1;
        case WM_ACTIVATEAPP:
            event->type = OS_INPUT_APP_ACTIVATE;
            event->key = record.wParam;
            return 1;
        case WM_TIMER:
            event->type = OS_INPUT_TIMER;
            return 1;
        case WM_DEVICECHANGE:
            // Windows sends this message for other device changes too; only arrival and completed
            // removal give events.
            if (record.wParam != DBT_DEVICEARRIVAL && record.wParam != DBT_DEVICEREMOVECOMPLETE)
                return 0;
            event->type = OS_INPUT_DEVICE_CHANGE;
            event->key = record.wParam == DBT_DEVICEARRIVAL ? 1 : 0;
            return 1;
        case OS_MSG_DEVICE_ERROR:
        case OS_MSG_DEVICE_RESET:
            event->type =
                message == OS_MSG_DEVICE_ERROR ? OS_INPUT_DEVICE_ERROR : OS_INPUT_DEVICE_RESET;
            return 1;
        case WM_SETFOCUS:
            // The input-method module learns of the focus when the record is read, in order with
            // the records around it, not when the window got the message.
            ImeOnSetFocus();
            event->type = OS_INPUT_FOCUS_GAINED;
            return 1;
        case WM_KILLFOCUS:
            ImeOnKillFocus();
            event->type = OS_INPUT_FOCUS_LOST;
            return 1;
        case WM_CLOSE:
            (void)Win32DestroyWindow(record.window);
            return 0;
        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
        case OS_MSG_IME_READING:
            return ImeTranslateMessage(record, event);
        default:
            // The reading and character messages, 0x8002 and 0x8003, lie below this range and have
            // their own cases above.
            if (message >= OS_MSG_IME_FIRST && message <= OS_MSG_IME_LAST)
                return ImeTranslatePosted(record, event);
            return 0;
    }
}

// Example with nothing read: 3 records at the first trim and 5 at the second are only noted as
// marks. The third trim returns to the first mark, drops 3 records and lowers both marks to 2, so
// the fourth drops the other 2.
void OsInputTrimQueue(Win32Hwnd window) {
    (void)window;   // the close record names its own window
    COsInput& input = Input();
    Win32Hwnd closeWindow = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(input.lock);
        input.phase ^= 1;
        uint32_t count = uint32_t(input.queue.size());
        // Read records go at once, whatever the mark says: with 10 queued, 6 read and a mark of 4,
        // the drop is 6.
        uint32_t drop = std::min(std::max(input.marks[input.phase], input.read), count);
        input.marks[input.phase] = count;
        if (drop == 0)
            return;
        // Unread records give up their payloads here; read ones handed theirs over.
        for (uint32_t i = input.read; i < drop; ++i)
            MemFree(reinterpret_cast<void*>(input.queue[i].data));
        // The window is noted before the erase removes its record and destroyed after the lock is
        // released, because destroying it makes its procedure queue new records. This way a close
        // that nobody read still takes effect.
        if (input.close >= 0 && uint32_t(input.close) < drop)
            closeWindow = input.queue[uint32_t(input.close)].window;
        input.queue.erase(input.queue.begin(), input.queue.begin() + drop);
        // Indices shift with the erased front: a close at 7 after a drop of 5 is at 2. A close
        // inside the dropped part is gone.
        if (input.close >= int32_t(drop))
            input.close -= int32_t(drop);
        else
            input.close = -1;
        input.read = input.read > drop ? input.read - drop : 0;
        for (uint32_t& mark : input.marks)
            mark = mark > drop ? mark - drop : 0;
    }
    if (closeWindow)
        (void)Win32DestroyWindow(closeWindow);
}

// Asks for the state at this moment, which can be ahead of the key messages still waiting in the
// queue.
uint32_t OsInputIsKeyDown(uint32_t key) {
    uint32_t vKey = 0;
    switch (key) {
        case OS_KEY_ALT:
            vKey = VK_MENU;
            break;
        case OS_KEY_CTRL:
            vKey = VK_CONTROL;
            break;
        case OS_KEY_SHIFT:
            vKey = VK_SHIFT;
            break;
        case OS_KEY_SPACE:
            vKey = VK_SPACE;
            break;
        case OS_KEY_RIGHT:
            vKey = VK_RIGHT;
            break;
        default:
            ASSERT_NO_CASE(key);
    }
    return Win32KeyboardIsAsyncKeyDown(vKey) ? 1 : 0;
}

uint32_t OsInputIsShiftDown(uint32_t key) {
    ASSERT(key == OS_KEY_SHIFT);
    // This state follows the messages noted in OsInputQueueWindowMessage, so it suits the handling
    // of queued input better than the physical state.
    return Win32KeyboardIsQueueKeyDown(VK_SHIFT) ? 1 : 0;
}

uint32_t OsInputIsCapsLockOn(uint32_t key) {
    ASSERT(key == OS_KEY_CAPS_LOCK);
    return Win32KeyboardIsToggled(VK_CAPITAL) ? 1 : 0;
}

uint32_t OsInputBeginRelativeMouse() {
    COsInput& input = Input();
    if (input.relative)
        return 1;
    Win32Point saved;
    // The position is read before parking, since parking moves the cursor. If either step fails,
    // the mode stays off and the cursor stays visible.
    if (!Win32GetCursorPos(&saved) || !InputPark(input))
        return 0;
    (void)Win32ShowCursor(false);
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    input.saved = saved;
    input.relative = true;
    return 1;
}

void OsInputEndRelativeMouse() {
    COsInput& input = Input();
    // Windows counts show and hide calls, so the cursor is shown again only if Begin hid it; an
    // unpaired End changes nothing.
    if (!input.relative)
        return;
    (void)Win32SetCursorPos(input.saved.x, input.saved.y);
    input.relative = false;
    (void)Win32ShowCursor(true);
}

bool OsInputIsRelativeMouse() {
    return Input().relative;
}

// Goes from the key code to its US virtual key, to the scan code, to the current layout's virtual
// key, to the character. On a German layout key 89 (Y) has scan code 0x15, which is VK 'Z' there,
// so the result is 'Z'.
uint32_t OsInputGetKeyChar(uint32_t key) {
    const auto& table = InputKeyTables().byKey;
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const KeyPair& pair, uint32_t k) { return pair.key < k; });
    if (it == table.end() || it->key != key)
        return 0;
    uint32_t scan =
        Win32KeyboardMapVirtualKey(it->vKey & ~VK_EXTENDED, MAPVK_VK_TO_VSC, InputUsLayout());
    Win32Hkl current = Win32KeyboardGetLayout();
    uint32_t vKey = Win32KeyboardMapVirtualKey(scan, MAPVK_VSC_TO_VK, current);
    return Win32KeyboardMapVirtualKey(vKey, MAPVK_VK_TO_CHAR, current);
}

static void InputPressKey(uint32_t vKey) {
    Win32Hwnd focus = Win32GetFocus();
    if (!focus)
        return;
    // The scan code a keyboard would send, so the key translates to its own key code.
    uint32_t scan = Win32KeyboardMapVirtualKey(vKey, MAPVK_VK_TO_VSC, InputUsLayout());
    // Low word 1 is the repeat count, the high word holds the scan code. The extended bit is set
    // whatever the key, so pass only extended keys: without it Page Down (scan 0x51) would
    // translate to keypad 3 (98) instead of 26.
    uint32_t lParam = Win32MakeLong(1, int32_t(scan)) | KF_EXTENDED_BIT;
    (void)Win32WindowInject(focus, WM_KEYDOWN, vKey, intptr_t(lParam));
}

void OsInputPressPageDown() {
    InputPressKey(VK_NEXT);
}

void OsInputPressPageUp() {
    InputPressKey(VK_PRIOR);
}

void OsInputImeSetText(const char16_t* text, uint32_t count) {
    ImeSetText(text, count);
}

void OsInputImeSetArea(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ImeSetArea(x0, y0, x1, y1);
}

void OsInputImeSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
    ImeSetSelection(caret, start, end);
}

uint32_t OsInputTestQueuedCount() {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    // Counts read records too, as long as no trim or full read has removed them.
    return uint32_t(input.queue.size());
}

uint32_t OsInputTestUnreadCount() {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    return uint32_t(input.queue.size()) - input.read;
}

void OsInputTestPushEvent(const OsInputEvent& event) {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    // The event's payload, if it has one, must be a MemAlloc block: the receiver of the event or
    // OsInputTestReset frees it.
    input.testEvents.push_back(event);
}

void OsInputTestRequestQuit() {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    input.testQuit = true;
}

void OsInputTestReset() {
    COsInput& input = Input();
    std::lock_guard<std::recursive_mutex> guard(input.lock);
    // Starts at the first unread record, because the payloads before it were handed over with
    // their reads.
    for (uint32_t i = input.read; i < input.queue.size(); ++i)
        MemFree(reinterpret_cast<void*>(input.queue[i].data));
    for (const OsInputEvent& event : input.testEvents)
        MemFree(reinterpret_cast<void*>(event.data));
    input.testEvents.clear();
    InputEmpty(input);
    // InputEmpty leaves the phase alone, so it is set back here to give the next test the same
    // trim sequence.
    input.phase = 0;
    input.testQuit = false;
    input.relative = false;
    input.buttons = 0;
    input.tracking = false;
}
