// Window input translation: OS input records become engine events in the interactive context's
// main queue. Two pictures of the input are kept: what the window reported (used to translate)
// and what the dispatched events said so far (what game code asks about). Context thread only.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/os/win32/OsInput.h"
#include "base/os/win32/OsInputQueue.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/event/EventInt.h"

namespace {

// Turns OS input records into queued engine events and answers questions about keys, buttons and
// window size. EvtOsPump feeds the records to EvtOsTranslate, which updates s_osState and stamps
// its modifiers and buttons on the events it writes. EvtOsNote later copies what key, mouse and
// resize events said into s_asyncState, and the key-down, button and size queries read that copy,
// so they do not run ahead of the events. EvtOsLockCursor starts relative mouse mode, which ends
// when the locking buttons go up or capture is lost.
struct CEvtKeyBits {
    uint32_t words[(KEYS + 31) / 32] = {};
    bool Get(uint32_t key) const { return key < KEYS && ((words[key / 32] >> (key % 32)) & 1); }
    void Set(uint32_t key, bool on) {
        if (key >= KEYS)
            return;
        if (on)
            words[key / 32] |= 1u << (key % 32);
        else
            words[key / 32] &= ~(1u << (key % 32));
    }
};

// May run ahead of s_asyncState by whatever is still queued. lockButtons has one bit per button
// that keeps the cursor locked; while it is nonzero, move records are read as relative motion.
struct CEvtOsState {
    CEvtKeyBits keys;
    uint32_t buttons = 0;
    uint32_t modifiers = 0;
    float x = 0, y = 0;
    uint32_t width = 0, height = 0;
    uint32_t lockButtons = 0;
};

struct CEvtAsyncState {
    CEvtKeyBits keys;
    float x = 0, y = 0;
    uint32_t buttonState = 0;
    uint32_t modifiers = 0;
    uint32_t width = 0, height = 0;
};

}   // namespace

static CEvtOsState s_osState;
static CEvtAsyncState s_asyncState;
// Changes as soon as a status record is translated, unlike s_asyncState, which waits for
// EvtOsNote.
static uint32_t s_imeState;
static uint32_t s_imeMode;

// Clears both pictures together, since resetting one alone would leave a key down for translation
// and up for queries, or the reverse. No release events are written.
void EvtOsReset() {
    s_osState = CEvtOsState();
    s_asyncState = CEvtAsyncState();
    s_imeState = s_imeMode = 0;
}

static float EvtOsAxis(float pixel, uint32_t size) {
    return size ? pixel / float(size) : 0.0f;
}

// Rows count down from the top, but y grows upward from the bottom row. At 800 by 600, pixel (400,
// 599) gives x 0.5 and y 0, and row 0 gives y 599/600.
static void EvtOsPos(int32_t px, int32_t py, float* x, float* y) {
    *x = EvtOsAxis(float(px), s_osState.width);
    *y = s_osState.height ? 1.0f - (float(py) + 1.0f) / float(s_osState.height) : 0.0f;
}

// Callers must pass at most six words, the size of data. If the queue refuses the write, for
// example after the quit message, the event is lost but the changes to s_osState stand.
static void EvtOsWriteWords(EvtQueue* queue, uint32_t id, std::initializer_list<uint32_t> words) {
    uint32_t data[6];
    uint32_t count = 0;
    for (uint32_t word : words)
        data[count++] = word;
    (void)EvtQueueWrite(queue, id, count * 4, data);
}

// The button mask is a parameter because capture loss reports 0 while it is still walking the bits
// in s_osState.
static void EvtOsWriteMouse(EvtQueue* queue, uint32_t id, uint32_t button, uint32_t flag, float x,
                            float y, uint32_t buttons) {
    EventMouse mouse = {button, flag, x, y, buttons, s_osState.modifiers};
    (void)EvtQueueWrite(queue, id, sizeof(mouse), &mouse);
}

// For keys up to KEY_SHIFT the key code is also the bit number in the modifier mask. Other keys
// give 0, so callers can set or clear the result without a test.
static uint32_t EvtOsModifierBit(uint32_t key) {
    return key <= KEY_SHIFT ? 1u << key : 0;
}

// Repeated presses are queued too; only releases are filtered. The state changes before the write,
// so a modifier's own press already shows in the event's mask.
static void EvtOsKeyDown(EvtQueue* queue, uint32_t key, uint32_t repeat) {
    // Codes out of range share the single KEY_OTHER bit, so the first release among them ends the
    // press for all.
    if (key >= KEYS)
        key = KEY_OTHER;
    s_osState.keys.Set(key, true);
    s_osState.modifiers |= EvtOsModifierBit(key);
    EvtOsWriteWords(queue, EVENT_KEY_DOWN, {key, repeat, s_osState.modifiers});
}

static void EvtOsKeyUp(EvtQueue* queue, uint32_t key, uint32_t repeat) {
    if (key >= KEYS)
        key = KEY_OTHER;
    // A release passes only if its press is on record. After deactivation has released the held
    // keys, their late physical releases are dropped here.
    if (!s_osState.keys.Get(key)) {
        if (key != KEY_PRINT_SCREEN)
            return;
        EvtOsKeyDown(queue, key, 0);   // the window reports only its release
    }
    s_osState.keys.Set(key, false);
    s_osState.modifiers &= ~EvtOsModifierBit(key);
    EvtOsWriteWords(queue, EVENT_KEY_UP, {key, repeat, s_osState.modifiers});
}

// Clears the whole mask because capture loss can arrive with several lock bits set. From here on,
// move records count as positions again.
static void EvtOsReleaseLock(EvtQueue* queue) {
    OsInputEndRelativeMouse();
    s_osState.lockButtons = 0;
    EvtOsWriteWords(queue, EVENT_CURSOR_LOCK, {1});
}

// An input-method event's payload: a MemAlloc block whose allocated size bounds every read.
static const uint8_t* EvtOsBlock(const OsInputEvent& record) {
    return reinterpret_cast<const uint8_t*>(record.data);
}

static size_t EvtOsBlockBytes(const OsInputEvent& record) {
    return record.data ? MemSize(EvtOsBlock(record)) : 0;
}

// An input-method record: `head` bytes of the block, then the tail whose length the block
// states. The block comes from the window code: a stated length beyond the block drops it.
static void EvtOsWriteIme(EvtQueue* queue, uint32_t id, const OsInputEvent& record, uint32_t head,
                          uint32_t tailLength) {
    const auto* block = EvtOsBlock(record);
    size_t blockBytes = EvtOsBlockBytes(record);
    // Must come before the tail test: with fewer than head bytes, the unsigned subtraction there
    // would wrap to a huge number and let a bad tail length through.
    if (!block || blockBytes < head)
        return;
    if (tailLength > blockBytes - head)
        return;
    (void)EvtQueueWriteEx(queue, id, head, block, tailLength, block + head);
}

// A word the block does not fully hold reads as 0, so callers may fetch a length before the block
// itself has been checked.
static uint32_t EvtOsBlockWord(const OsInputEvent& record, uint32_t index) {
    uint32_t word = 0;
    if (record.data && EvtOsBlockBytes(record) >= (index + 1) * 4)
        memcpy(&word, EvtOsBlock(record) + index * 4, 4);
    return word;
}

static void EvtOsTranslate(EvtQueue* queue, const OsInputEvent& r) {
    float x, y;
    switch (r.type) {
        case OS_INPUT_CHAR:
        case OS_INPUT_IME_CHAR: {
            uint32_t unit = r.key & 0xFFFF;
            EvtOsWriteWords(queue, r.type == OS_INPUT_CHAR ? EVENT_CHAR : EVENT_IME_CHAR,
                            {unit, r.flags, s_osState.modifiers});
            break;
        }
        case OS_INPUT_DEVICE_ERROR:
            (void)EvtQueueWrite(queue, EVENT_DEVICE_ERROR, 0, nullptr);
            break;
        case OS_INPUT_DEVICE_RESET:
            (void)EvtQueueWrite(queue, EVENT_DEVICE_RESET, 0, nullptr);
            break;
        case OS_INPUT_IME_CAND_CHANGED:
        case OS_INPUT_IME_CAND_OPENED:
            // Word 7, bytes 28 to 31, closes the 32-byte head and states the tail length. A
            // 100-byte block can therefore carry a tail of at most 68 bytes.
            EvtOsWriteIme(queue,
                          r.type == OS_INPUT_IME_CAND_CHANGED ? EVENT_IME_CAND_CHANGED
                                                              : EVENT_IME_CAND_OPENED,
                          r, 32, EvtOsBlockWord(r, 7));
            break;
        case OS_INPUT_IME_CAND_CLOSED:
            (void)EvtQueueWrite(queue, EVENT_IME_CAND_CLOSED, 0, nullptr);
            break;
        case OS_INPUT_IME_STATUS:
            s_imeState = r.key;
            s_imeMode = r.flags;
            EvtOsWriteWords(queue, EVENT_IME_STATUS, {uint32_t(r.x), r.key, r.flags});
            break;
        case OS_INPUT_IME_READING:
            EvtOsWriteIme(queue, EVENT_IME_READING, r, 16, EvtOsBlockWord(r, 3));
            break;
        case OS_INPUT_IME_READING_CLOSED:
            (void)EvtQueueWrite(queue, EVENT_IME_READING_CLOSED, 0, nullptr);
            break;
        case OS_INPUT_IME_COMP_NOTICE:
            EvtOsWriteWords(queue, EVENT_IME_COMP_NOTICE, {uint32_t(r.x), r.key, r.flags});
            break;
        case OS_INPUT_IME_COMP_STRING: {
            const auto* block = EvtOsBlock(r);
            size_t blockBytes = EvtOsBlockBytes(r);
            // The tail is two stretches whose lengths are words 6 and 7. The sum needs 64 bits: in
            // 32 bits, 0xFFFFFFFF plus 2 would wrap to 1 and pass the test below.
            uint64_t tail = uint64_t(EvtOsBlockWord(r, 6)) + EvtOsBlockWord(r, 7);
            if (!block || blockBytes < 32 || tail > blockBytes - 32)
                break;
            // The event's head is the block's 32 bytes plus one word for the combined tail length.
            // Lengths 10 and 6 give the word 16 and a payload of 36 + 16 = 52 bytes.
            uint8_t head[36];
            memcpy(head, block, 32);
            uint32_t tailWord = uint32_t(tail);
            memcpy(head + 32, &tailWord, 4);
            (void)EvtQueueWriteEx(queue, EVENT_IME_COMP_STRING, 36, head, tailWord, block + 32);
            break;
        }
        case OS_INPUT_KEY_DOWN:
            EvtOsKeyDown(queue, r.key, r.flags);
            break;
        case OS_INPUT_KEY_UP:
            EvtOsKeyUp(queue, r.key, r.flags);
            break;
        case OS_INPUT_FOCUS_LOST:
            (void)EvtQueueWrite(queue, EVENT_FOCUS_LOST, 0, nullptr);
            break;
        case OS_INPUT_BUTTON_DOWN: {
            if (r.key >= BUTTONS || (s_osState.buttons & (1u << r.key)))
                break;
            if (s_osState.lockButtons) {
                x = std::numeric_limits<float>::infinity();
                y = s_osState.y;
            } else {
                // Kept in locals and not in s_osState, so a following move to this same point
                // still counts as a change and is sent.
                EvtOsPos(r.x, r.y, &x, &y);
            }
            s_osState.buttons |= 1u << r.key;
            EvtOsWriteMouse(queue, EVENT_MOUSE_DOWN, r.key, r.flags, x, y, s_osState.buttons);
            break;
        }
        case OS_INPUT_MOUSE_LEAVE:
            (void)EvtQueueWrite(queue, EVENT_MOUSE_LEAVE, 0, nullptr);
            break;
        case OS_INPUT_MOUSE_MOVE:
            if (s_osState.lockButtons) {
                // These are distances, so y is only scaled and negated, without the bottom-row
                // offset of EvtOsPos. At height 600, 6 pixels down gives -0.01. BUTTONS in the
                // button field means no button.
                EvtOsWriteMouse(queue, EVENT_MOUSE_LOCKED_MOVE, BUTTONS, 0,
                                EvtOsAxis(float(r.x), s_osState.width),
                                -EvtOsAxis(float(r.y), s_osState.height), s_osState.buttons);
                break;
            }
            EvtOsPos(r.x, r.y, &x, &y);
            // Compared after scaling, so an unmoved pointer can still be reported once the window
            // size has changed.
            if (x == s_osState.x && y == s_osState.y)
                break;
            s_osState.x = x;
            s_osState.y = y;
            EvtOsWriteMouse(queue, EVENT_MOUSE_MOVE, BUTTONS, 0, x, y, s_osState.buttons);
            break;
        case OS_INPUT_BUTTON_UP:
            if (r.key >= BUTTONS || !(s_osState.buttons & (1u << r.key)))
                break;
            // For a locking button the stored position is left alone, and the release event below
            // reports that one.
            if (s_osState.lockButtons & (1u << r.key)) {
                s_osState.lockButtons &= ~(1u << r.key);
                if (!s_osState.lockButtons)
                    EvtOsReleaseLock(queue);
                else
                    EvtOsWriteWords(queue, EVENT_CURSOR_LOCK, {1});
            } else {
                EvtOsPos(r.x, r.y, &s_osState.x, &s_osState.y);
            }
            s_osState.buttons &= ~(1u << r.key);
            EvtOsWriteMouse(queue, EVENT_MOUSE_UP, r.key, 0, s_osState.x, s_osState.y,
                            s_osState.buttons);
            break;
        case OS_INPUT_CAPTURE_LOST:
            // The lock ends before the releases are written, the same order as when the last
            // locking button goes up.
            if (s_osState.lockButtons)
                EvtOsReleaseLock(queue);
            for (uint32_t button = 0; button < BUTTONS; ++button) {
                if (s_osState.buttons & (1u << button))
                    EvtOsWriteMouse(queue, EVENT_MOUSE_UP, button, 0, s_osState.x, s_osState.y, 0);
            }
            s_osState.buttons = 0;
            break;
        case OS_INPUT_WHEEL:
            if (s_osState.lockButtons)
                break;
            EvtOsPos(r.x, r.y, &s_osState.x, &s_osState.y);
            // The low 16 bits are a signed amount, widened with its sign: 0xFF88 becomes -120 and
            // travels as 0xFFFFFF88 in the button field.
            EvtOsWriteMouse(queue, EVENT_MOUSE_WHEEL, uint32_t(int32_t(int16_t(r.key & 0xFFFF))), 0,
                            s_osState.x, s_osState.y, s_osState.buttons);
            break;
        case OS_INPUT_WINDOW_MOVED:
            EvtOsWriteWords(queue, EVENT_WINDOW_MOVED, {uint32_t(r.x), uint32_t(r.y)});
            break;
        case OS_INPUT_APP_ACTIVATE:
            EvtOsWriteWords(queue, EVENT_ACTIVATE_APP, {r.key ? 1u : 0u});
            break;
        case OS_INPUT_WINDOW_ACTIVATE:
            if (r.key)
                break;
            // An inactive window may not see the real releases, so held keys are let go here. Each
            // event reports modifiers 0, even if a modifier key comes later in the loop.
            for (uint32_t key = 0; key < KEYS; ++key) {
                if (s_osState.keys.Get(key))
                    EvtOsWriteWords(queue, EVENT_KEY_UP, {key, 0, 0});
            }
            s_osState.keys = CEvtKeyBits();
            s_osState.modifiers = 0;
            break;
        case OS_INPUT_FOCUS_GAINED:
            (void)EvtQueueWrite(queue, EVENT_FOCUS_GAINED, 0, nullptr);
            break;
        case OS_INPUT_RESIZED:
            // A negative size from the window is no size.
            s_osState.width = r.x > 0 ? uint32_t(r.x) : 0;
            s_osState.height = r.y > 0 ? uint32_t(r.y) : 0;
            EvtOsWriteWords(queue, EVENT_WINDOW_RESIZED, {s_osState.width, s_osState.height});
            break;
        default:
            break;   // device changes and unknown types
    }
}

// Calls OsInputPump until it returns false or sets quit, then translates the waiting records, even
// on quit. The quit is only returned, not queued, so the caller must act on it.
bool EvtOsPump(EvtQueue* queue) {
    bool quit = false;
    while (!quit && OsInputPump(&quit)) {
    }
    OsInputEvent record;
    while (OsInputGetEvent(&record)) {
        EvtOsTranslate(queue, record);
        // Each fetched record's block is owned here. The queue has copied what it needs by now, so
        // the block is freed even when translation dropped the record.
        MemFree(reinterpret_cast<void*>(record.data));
    }
    return quit;
}

static uint32_t EvtOsWord(const void* payload, uint32_t bytes, uint32_t index) {
    uint32_t word = 0;
    if (payload && bytes >= (index + 1) * 4)
        memcpy(&word, static_cast<const uint8_t*>(payload) + index * 4, 4);
    return word;
}

void EvtOsNote(uint32_t id, const void* payload, uint32_t bytes) {
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            if (bytes < 12)
                return;
            s_asyncState.keys.Set(EvtOsWord(payload, bytes, 0), id == EVENT_KEY_DOWN);
            s_asyncState.modifiers = EvtOsWord(payload, bytes, 2);
            break;
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL: {
            if (bytes < sizeof(EventMouse))
                return;
            EventMouse mouse;
            memcpy(&mouse, payload, sizeof(mouse));
            s_asyncState.x = mouse.x;
            s_asyncState.y = mouse.y;
            s_asyncState.buttonState = mouse.buttons;
            break;
        }
        case EVENT_WINDOW_RESIZED:
            if (bytes < 8)
                return;
            s_asyncState.width = EvtOsWord(payload, bytes, 0);
            s_asyncState.height = EvtOsWord(payload, bytes, 1);
            break;
        // Locked moves end up here, so their distances do not overwrite the noted position.
        default:
            break;
    }
}

void EvtOsLockCursor(uint32_t button, EvtQueue* queue) {
    ASSERT(s_asyncState.buttonState);
    // Tests the translated state, not the noted one: the release may already have been translated
    // while the caller handles an older event, and then no later release would end the lock.
    if (button >= BUTTONS || !(s_osState.buttons & (1u << button)))
        return;
    if (!OsInputBeginRelativeMouse())
        return;
    // Set only after relative mode has begun; otherwise positions would be read as distances.
    s_osState.lockButtons |= 1u << button;
    EvtOsWriteWords(queue, EVENT_CURSOR_LOCK, {0});
}

uint32_t EvtOsIsKeyDown(uint32_t key) {
    ASSERT(key < KEYS);
    return s_asyncState.keys.Get(key) ? 1 : 0;
}

uint32_t EvtOsIsButtonDown(uint32_t button) {
    ASSERT(button < BUTTONS);
    return (s_asyncState.buttonState >> button) & 1;
}

// Caps Lock is asked of the OS at the time of the call and not taken from the noted events.
uint32_t EvtOsIsKeyToggled(uint32_t key) {
    ASSERT(key < KEYS);
    return key == KEY_CAPS_LOCK ? OsInputIsCapsLockOn(key) : 0;
}

void EvtOsGetScreenSize(uint32_t size[2]) {
    size[0] = s_asyncState.width;
    size[1] = s_asyncState.height;
}

uint32_t EvtOsGetImeState() {
    return s_imeState;
}

uint32_t EvtOsGetImeMode() {
    return s_imeMode;
}

// Replaces the stored values without queuing an event; the next status record overwrites them.
void EvtOsSetImeState(uint32_t state, uint32_t mode) {
    s_imeState = state;
    s_imeMode = mode;
}
