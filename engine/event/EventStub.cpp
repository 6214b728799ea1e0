// Stand-in for the event system until the real one exists: one context at a time, run on a thread
// of its own instead of the scheduler on the worker threads. The context dispatches its creation
// event, then (unless a test holds it open) ends at once: it dispatches EVENT_QUIT and, with no
// context left, signals the shut-down event as the real scheduler does.
#include "engine/event/Event.h"
#include "engine/event/EventStub.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"
#include "platform/stub/Stub.h"

struct CEventContext {
    std::vector<FEventHandler> handlers[EVENTS];   // touched only on the context's thread
    bool playback = false;
    bool hold = false;
};

namespace {

// A test's request to the open context: deliver an event, or end the context.
struct CEventCommand {
    bool end = false;
    uint32_t id = 0;
    std::vector<uint8_t> payload;
    bool done = false;
};

// Stand-in state shared between the entry thread, the context thread and tests.
struct CEventStubState {
    std::mutex lock;                        // guards every field below
    std::condition_variable changed;
    CEventContext* open = nullptr;          // the one live context
    bool quit = false;                      // EventQuit asked the open context to end
    std::deque<CEventCommand*> commands;
    std::thread thread;
    bool hold = false;
    bool playback = false;
};

}   // namespace

static CEventStubState& EventStub() {
    static CEventStubState* s_state = new CEventStubState;   // never destroyed: threads may outlive exit
    return *s_state;
}

static thread_local CEventContext* t_active = nullptr;

static void EventStubDispatch(CEventContext* ctx, uint32_t id, const void* payload,
                              uint32_t bytes) {
    uint32_t stop = 0;
    EvtHandlerHdr hdr = {2, id, bytes, &stop, nullptr};
    // Copy: a handler may register further handlers for the same id.
    std::vector<FEventHandler> handlers = ctx->handlers[id];
    for (FEventHandler handler : handlers) {
        handler(&hdr, payload);
        if (stop)
            break;
    }
}

static void EventStubSignalShutdown() {
    StubRecord("ExeSignalShutdown");
    ExeSignalShutdown();
}

static void EventStubRun(CEventContext* ctx, std::vector<uint8_t> createEvent) {
    CEventStubState& state = EventStub();
    t_active = ctx;
    EventStubDispatch(ctx, EVENT_CREATE, createEvent.data(), uint32_t(createEvent.size()));
    if (ctx->hold) {
        std::unique_lock<std::mutex> lock(state.lock);
        for (;;) {
            state.changed.wait(lock, [&] { return state.quit || !state.commands.empty(); });
            if (state.commands.empty())
                break;   // quit with nothing left to deliver
            CEventCommand* command = state.commands.front();
            state.commands.pop_front();
            if (command->end) {
                command->done = true;
                break;
            }
            if (command->id < EVENTS) {   // else a test only waits for the context
                lock.unlock();
                EventStubDispatch(ctx, command->id, command->payload.data(),
                                  uint32_t(command->payload.size()));
                lock.lock();
            }
            command->done = true;
            state.changed.notify_all();
        }
    }
    EventStubDispatch(ctx, EVENT_QUIT, nullptr, 0);
    t_active = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        for (CEventCommand* command : state.commands)
            command->done = true;   // nobody will deliver them now
        state.commands.clear();
        state.open = nullptr;
        state.changed.notify_all();
    }
    delete ctx;
    EventStubSignalShutdown();
}

void EventContextCreate(FEventHandler createHandler, uint32_t createBytes,
                        const void* createData, const char16_t* recordFile) {
    ASSERT(!t_active);
    ASSERT(createHandler);
    ASSERT(createData || !createBytes);
    StubRecordf("EventContextCreate", "%u, %s", createBytes, StubText(recordFile).c_str());
    CEventStubState& state = EventStub();

    std::vector<uint8_t> createEvent(sizeof(EventCreateHeader) + createBytes);
    EventCreateHeader header = {TimeGetRealTime(), ExeTimeGetMs(), createBytes};
    memcpy(createEvent.data(), &header, sizeof(header));
    if (createBytes)
        memcpy(createEvent.data() + sizeof(header), createData, createBytes);

    std::thread previous;
    std::unique_lock<std::mutex> lock(state.lock);
    ASSERT(!state.open);   // the stand-in runs one context at a time
    auto* ctx = new CEventContext;
    ctx->playback = state.playback;
    ctx->hold = state.hold;
    ctx->handlers[EVENT_CREATE].push_back(createHandler);
    state.open = ctx;
    state.quit = false;
    previous.swap(state.thread);
    state.thread = std::thread(EventStubRun, ctx, std::move(createEvent));
    lock.unlock();
    if (previous.joinable())
        previous.join();   // an earlier context that has ended
}

CEventContext* EventContextGetActive() {
    return t_active;
}

uint32_t EventContextIsPlayback() {
    ASSERT(t_active);
    StubRecord("EventContextIsPlayback");
    return t_active->playback ? 1 : 0;
}

void EventQuit() {
    StubRecord("EventQuit");
    if (t_active && t_active->playback)
        return;
    CEventStubState& state = EventStub();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        if (state.open) {
            state.quit = true;
            state.changed.notify_all();
            return;
        }
    }
    EventStubSignalShutdown();
}

void EventRegisterHandler(uint32_t id, FEventHandler handler, int32_t priority) {
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    ASSERT(t_active);
    StubRecordf("EventRegisterHandler", "%u, %d", id, priority);
    t_active->handlers[id].push_back(handler);
}

void EventSetFrameRateLimit(uint32_t fps) {
    StubRecordf("EventSetFrameRateLimit", "%u", fps);
}

void EventStubSetHoldContext(bool hold) {
    std::lock_guard<std::mutex> lock(EventStub().lock);
    EventStub().hold = hold;
}

void EventStubSetPlayback(bool playback) {
    std::lock_guard<std::mutex> lock(EventStub().lock);
    EventStub().playback = playback;
}

// False when no context is open to take the command.
static bool EventStubQueue(CEventCommand* command) {
    CEventStubState& state = EventStub();
    std::unique_lock<std::mutex> lock(state.lock);
    if (!state.open || state.quit)
        return false;
    state.commands.push_back(command);
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return command->done; });
    return true;
}

bool EventStubDeliver(uint32_t id, const void* payload, uint32_t bytes) {
    ASSERT(id < EVENTS);
    ASSERT(!t_active);   // the context's own thread would wait for itself
    CEventCommand command;
    command.id = id;
    if (bytes)
        command.payload.assign(static_cast<const uint8_t*>(payload),
                               static_cast<const uint8_t*>(payload) + bytes);
    return EventStubQueue(&command);
}

bool EventStubSync() {
    ASSERT(!t_active);
    CEventCommand command;
    command.id = EVENTS;
    return EventStubQueue(&command);
}

void EventStubEndContext() {
    ASSERT(!t_active);
    CEventCommand command;
    command.end = true;
    (void)EventStubQueue(&command);   // none open, or already quitting: just wait
    EventStubWaitIdle();
}

void EventStubWaitIdle() {
    ASSERT(!t_active);
    CEventStubState& state = EventStub();
    std::thread thread;
    {
        std::unique_lock<std::mutex> lock(state.lock);
        state.changed.wait(lock, [&] { return !state.open; });
        thread.swap(state.thread);
        state.quit = false;
    }
    if (thread.joinable())
        thread.join();
}
