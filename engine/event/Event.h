// engine/event/Event.h: event contexts and their handlers. Handlers run on the thread of the
// context they were registered with; EventContextCreate and EventQuit may be called from the
// entry thread.
#pragma once
#include <cstdint>

enum : uint32_t {
    EVENT_ACTIVATE_APP = 0,   // {u32 active}
    EVENT_TICK = 1,           // {u32 ms since the previous step}
    EVENT_CREATE = 4,         // EventCreateHeader + the copied create data
    EVENT_QUIT = 6,           // no payload: the context is ending
    EVENT_FOCUS_LOST = 27,    // no payload
    EVENT_FOCUS_GAINED = 36,  // no payload
    EVENT_TIMER = 39,         // reserved for timer callbacks
    EVENTS = 40,
};

// Passed by pointer to every handler.
struct EvtHandlerHdr {
    uint32_t flags;   // bit 0 replayed, bit 1 produced live in its own context
    uint32_t id;
    uint32_t bytes;   // payload bytes
    uint32_t* stop;   // a handler stores nonzero to end this event's dispatch after itself
    void* param;      // null except for the render event
};

// The creation event's payload begins with this header; the create data follows it.
struct EventCreateHeader {
    uint64_t fileTime;      // 100-ns units since 1601-01-01 UTC, at creation
    uint32_t ms;            // the context's millisecond clock at creation
    uint32_t createBytes;   // bytes of create data after the header
};
static_assert(sizeof(EventCreateHeader) == 16, "the header the creation handler skips");

using FEventHandler = void (*)(const EvtHandlerHdr* hdr, const void* payload);

struct CEventContext;

// Creates the interactive context; createHandler receives EVENT_CREATE first, on the context's
// thread. The calling thread must have no event context. recordFile: null = no recording.
void EventContextCreate(FEventHandler createHandler, uint32_t createBytes,
                        const void* createData, const char16_t* recordFile);
// The calling thread's context, null when it runs none.
CEventContext* EventContextGetActive();
// 1 when the active context replays an event record; asserts that a context is active.
uint32_t EventContextIsPlayback();
// Ends every context; with none left the shut-down event is signalled. Ignored in playback.
void EventQuit();
// Adds a handler for an event id (< EVENTS, not EVENT_TIMER) to the active context.
void EventRegisterHandler(uint32_t id, FEventHandler handler, int32_t priority);
// Frame-rate limit of interactive contexts; 0 = none.
void EventSetFrameRateLimit(uint32_t fps);
