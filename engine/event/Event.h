// engine/event/Event.h: event contexts, their handlers, timers and the scheduler, and the input
// state as of the events dispatched so far.
// A context runs in steps on the executive's worker threads (EventSchedule); handlers, timers and
// the input queries run only inside a step of their context, on its thread, and take no locks.
// EventPost, EventContextSignalMark, EventQuit and EventContextCreate may be called from any
// thread.
#pragma once
#include <cstdint>

#include "base/rtl/Handle.h"

// Engine event ids. Payloads are u32 words unless stated; positions are fractions of the window
// with y upward.
enum : uint32_t {
    EVENT_ACTIVATE_APP = 0,        // {active}
    EVENT_TICK = 1,                // {ms since the previous step, 0..600000}
    EVENT_RENDER = 2,              // {same ms as the tick}; hdr->param = u32[2] render result
    EVENT_CHAR = 3,                // {u16 code unit + 2 zero bytes, repeat, modifiers}
    EVENT_CREATE = 4,              // EventCreateHeader + the copied create data
    EVENT_CURSOR_LOCK = 5,         // {0 locked and hidden, 1 released}
    EVENT_QUIT = 6,                // no payload: the context is ending
    EVENT_RENDER_MISMATCH = 7,     // {recorded 0, recorded 1, current 0, current 1}
    EVENT_DEVICE_ERROR = 8,        // no payload
    EVENT_DEVICE_RESET = 9,        // no payload
    EVENT_IME_CAND_CHANGED = 15,   // 32-byte candidate header + list data
    EVENT_IME_CAND_CLOSED = 16,
    EVENT_IME_CAND_OPENED = 17,   // as 15
    EVENT_IME_CHAR = 18,          // as EVENT_CHAR
    EVENT_IME_STATUS = 19,        // {value, state, mode}
    EVENT_IME_READING = 20,       // 16-byte header + string
    EVENT_IME_READING_CLOSED = 21,
    EVENT_IME_COMP_NOTICE = 22,     // three words
    EVENT_IME_COMP_STRING = 23,     // 36-byte header + string and attributes
    EVENT_KEY_DOWN = 25,            // {key token, repeat, modifiers}
    EVENT_KEY_UP = 26,              // {key token, repeat, modifiers}
    EVENT_FOCUS_LOST = 27,          // no payload
    EVENT_MOUSE_LOCKED_MOVE = 28,   // EventMouse: button BUTTONS, {dx, dy} motion
    EVENT_MOUSE_DOWN = 29,          // EventMouse
    EVENT_MOUSE_LEAVE = 30,         // no payload
    EVENT_MOUSE_MOVE = 31,          // EventMouse: button BUTTONS
    EVENT_MOUSE_UP = 32,            // EventMouse
    EVENT_MOUSE_WHEEL = 33,         // EventMouse: button = signed wheel delta
    EVENT_WINDOW_MOVED = 34,        // {i32 x, i32 y}
    EVENT_APP = 35,                 // EventAppHeader + data (EventPost)
    EVENT_FOCUS_GAINED = 36,        // no payload
    EVENT_WINDOW_RESIZED = 37,      // {width, height} in pixels
    EVENT_TIMER = 39,               // the id timer callbacks see: EventTimerPayload
    EVENTS = 40,                    // dispatchable ids
    EVENT_MARK = 40,                // {mark}: queue and record only
    EVENT_RENDER_RESULT = 41,       // {word 0, word 1}: queue and record only
    EVENT_IDS = 42,
};

// Handler header flags.
enum : uint32_t {
    EVENT_HDR_REPLAYED = 1,   // replayed from a record stream
    EVENT_HDR_SOURCE = 2,     // produced live in its own context, or recorded so
};

// Passed by pointer to every handler and timer callback.
struct EvtHandlerHdr {
    uint32_t flags;   // EVENT_HDR_*
    uint32_t id;
    uint32_t bytes;   // payload bytes
    uint32_t* stop;   // a handler stores nonzero to end this event's dispatch after itself
    void* param;      // EVENT_RENDER: the context's u32[2] render result; else null
};

// The creation event's payload begins with this header; the create data follows it.
struct EventCreateHeader {
    uint64_t fileTime;      // 100-ns units since 1601-01-01 UTC, at creation
    uint32_t ms;            // the platform millisecond clock at creation
    uint32_t createBytes;   // bytes of create data after the header
};
static_assert(sizeof(EventCreateHeader) == 16, "the header the creation handler skips");

// Payload of EVENT_APP; `bytes` of the poster's data follow.
struct EventAppHeader {
    uint32_t code;
    uint32_t source;
    uint32_t bytes;
};
static_assert(sizeof(EventAppHeader) == 12, "application event header");

// Payload of the mouse events 28, 29, 31, 32 and 33.
struct EventMouse {
    uint32_t button;    // BUTTONS for none; the wheel delta (signed) for EVENT_MOUSE_WHEEL
    uint32_t flag;      // double click for EVENT_MOUSE_DOWN, else 0
    float x, y;         // EVENT_MOUSE_LOCKED_MOVE: the motion as fractions of the window
    uint32_t buttons;   // mask of held buttons after the event
    uint32_t modifiers;
};
static_assert(sizeof(EventMouse) == 24, "mouse event payload");

// What a timer callback receives as payload (hdr->id is EVENT_TIMER).
struct EventTimerPayload {
    uintptr_t param;
    float seconds;   // context time from setting the timer to its firing
};

using FEventHandler = void (*)(const EvtHandlerHdr* hdr, const void* payload);
using FEventShutdownHook = void (*)();
using FEventDeviceReleaseHook = void (*)();
// The renderer's validation of its device: non-zero when the device is usable.
using FEventDeviceValidate = uint32_t (*)(HHandle device);

// Input: mouse buttons, modifier bits and key tokens.
constexpr uint32_t BUTTONS = 5;   // 0 left, 1 middle, 2 right, 3 and 4 extra
constexpr uint32_t KEYS = 117;
enum : uint32_t {
    MODIFIER_ALT = 1,
    MODIFIER_CTRL = 2,
    MODIFIER_SHIFT = 4,
};
enum : uint32_t {
    KEY_ALT = 0,
    KEY_CTRL = 1,
    KEY_SHIFT = 2,
    KEY_CAPS_LOCK = 5,
    KEY_ESCAPE = 9,
    KEY_PRINT_SCREEN = 16,
    KEY_BACKSPACE = 18,
    KEY_DELETE = 19,
    KEY_ENTER = 20,
    KEY_SPACE = 21,
    KEY_TAB = 22,
    KEY_END = 23,
    KEY_HOME = 24,
    KEY_INSERT = 25,
    KEY_PAGE_DOWN = 26,
    KEY_PAGE_UP = 27,
    KEY_DOWN = 28,
    KEY_LEFT = 29,
    KEY_RIGHT = 30,
    KEY_UP = 31,
    KEY_F1 = 32,               // F1..F12 = 32..43
    KEY_0 = 48,                // digits equal their character codes
    KEY_A = 65,                // letters equal their upper-case character codes
    KEY_MOUSE_BUTTON0 = 107,   // + button
    KEY_RIGHT_ALT = 114,
    KEY_RIGHT_CTRL = 115,
    KEY_OTHER = 116,
};

struct EventContext;

// ---- Contexts ----
// Creates the interactive context; createHandler receives EVENT_CREATE in the first step. The
// calling thread must have no property context. recordFile: null = no recording.
void EventContextCreate(FEventHandler createHandler, uint32_t createBytes, const void* createData,
                        const char16_t* recordFile);
// Creates an interactive context that replays the named record file.
void EventContextCreatePlayback(FEventHandler createHandler, const char16_t* recordFile);
// The calling thread's context, null when it runs none.
EventContext* EventContextGetActive();
// 1 when the active context replays an event record; asserts that a context is active.
uint32_t EventContextIsPlayback();
void EventContextSetMapId(uint32_t mapId);
// Queues EVENT_APP {code, source, bytes} + data. 0 once the context has queued EVENT_QUIT, or
// when the payload does not fit one event (12 + bytes > 65535). A playback context drops posts
// of source 0 and returns 1.
[[nodiscard]] uint32_t EventPost(EventContext* context, uint32_t source, uint32_t code,
                                 const void* data, uint32_t bytes);
// Queues every whole record of a recording (engine/event record files) in the context's stream
// of events to replay; *streamBytes gives the bytes offered and returns those consumed. 0 when
// the stream refused a record.
uint32_t EventContextStreamData(EventContext* context, const void* streamData,
                                uint32_t* streamBytes);
// Download `mark` has completed.
void EventContextSignalMark(EventContext* context, uint32_t mark);
// Ends the active context: EVENT_QUIT is queued and its queue accepts nothing more.
void EventContextClose();
// Ends every context; with none left the platform quit runs. Ignored in a playback context.
void EventQuit();
// Called once when an interactive context is freed.
void EventSetShutdownHook(FEventShutdownHook hook);

// ---- Handlers and timers of the active context ----
// Higher priority runs first; equal priorities in registration order. id < EVENTS, not
// EVENT_TIMER. A handler may register and unregister handlers (itself too) while it runs.
void EventRegisterHandler(uint32_t id, FEventHandler handler, int32_t priority);
// Removes the first registration of handler for id.
void EventUnregisterHandler(uint32_t id, FEventHandler handler);
// One-shot timer due `seconds` of context time after the last tick; fired before the render.
void EventSetTimer(float seconds, FEventHandler handler, uintptr_t param);
// Removes one pending timer with that handler and param.
void EventKillTimer(FEventHandler handler, uintptr_t param);

// ---- Scheduling ----
// Frame-rate limit of interactive contexts; 0 = none.
void EventSetFrameRateLimit(uint32_t fps);
// The worker threads' idle procedure: runs due context steps. now is the caller's millisecond
// clock, worker a nonzero number per thread. Returns the ms the caller may wait (EXE_INFINITE =
// no context scheduled).
uint32_t EventSchedule(uint32_t now, uint32_t worker);

// ---- Input state as of the events dispatched so far (context thread) ----
uint32_t EvtOsIsKeyDown(uint32_t key);
uint32_t EvtOsIsButtonDown(uint32_t button);
// Only Caps Lock is answered; other keys give 0.
uint32_t EvtOsIsKeyToggled(uint32_t key);
void EvtOsGetScreenSize(uint32_t size[2]);
uint32_t EvtOsGetImeState();
uint32_t EvtOsGetImeMode();
void EvtOsSetImeState(uint32_t state, uint32_t mode);
// Hides and locks the cursor while `button` stays held (ignored in a playback context).
void EventLockCursor(uint32_t button);

// ---- Render device ----
// Gives the event layer its reference to the render device, once, and validates it with the
// renderer's `validate` (a device that does not validate ends the program). The event layer
// stands below the renderer: it holds the device as a plain handle, and the reference is released
// when the interactive context closes.
void EvtGrSetDevice(HHandle device, FEventDeviceValidate validate);
// The device given, null before and after.
HHandle EventGrGetDevice();
// The single device hook: called once, then cleared, when the interactive context closes. A later
// registration replaces an earlier one.
void EvtSetDeviceReleaseHook(FEventDeviceReleaseHook hook);
