// Event contexts and their scheduler. Contexts have no thread of their own: the worker threads
// call EventSchedule, which runs one step of the context whose wake time is earliest. One step of
// an interactive context is one frame: a tick, every queued event, then a render.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Str.h"
#include "base/rtl/Time.h"
#include "engine/event/EventInt.h"
#include "engine/event/EventTest.h"

// Creates event contexts, keeps them in one shared scheduler and steps them on the worker threads.
// A step takes one path: end on a quit, replay recorded events, drain the queue until the clock
// has started, or run a live frame. Other threads reach a context through its queues or mark bits,
// then bring its wake time forward where that matters. The scheduler lock is not recursive and is
// released around each step, because the step takes it again. A context that ends is freed through
// its property slot, and freeing the last one triggers the platform quit.
constexpr uint32_t EVT_MAX_TICK_MS = 600000;
// The last quarter millisecond of a frame period is yielded away rather than slept: a sleep may
// overrun by about that much.
constexpr int64_t EVT_SPIN_US = 250;

namespace {

// The scheduler's shared state.
struct CEvtScheduler {
    std::mutex lock;                     // guards every field below
    std::condition_variable noContext;   // signalled when the last context is freed
    // Unordered; EvtSchedulerFront searches it on each pick, so a wake time or serial may change
    // in place without moving the entry.
    std::vector<EventContext*> queue;    // scheduled contexts (not those running a step)
    std::vector<EventContext*> all;      // every context record in existence
    // Stays set once raised, until EventTestReset clears it; every step that starts meanwhile ends
    // its context.
    bool quit = false;
    bool registered = false;   // EventSchedule is an idle procedure
    bool manual = false;
    bool playbackTest = false;
    FEventShutdownHook shutdownHook = nullptr;
    FEventDeviceReleaseHook deviceReleaseHook = nullptr;
    void (*quitProc)() = nullptr;
};

}   // namespace

// Numbers both the calls of EventSchedule and the moments a context was queued or woken, so that
// the two can be compared. It may wrap, which is why comparisons use the signed difference.
static std::atomic<uint32_t> s_runSerial{1};
static std::atomic<uint32_t> s_fps{0};
// The frame period derived from the limit, 0 for none. The scheduler paces by this value alone;
// s_fps is kept to be read back.
static std::atomic<uint64_t> s_frameUs{0};

static CEvtScheduler& EvtScheduler() {
    static CEvtScheduler* s_scheduler =
        new CEvtScheduler;   // never destroyed: workers may run late
    return *s_scheduler;
}

// Steady microseconds for frame pacing only. Wake times are on the separate millisecond clock
// passed to EventSchedule, so the two must not be mixed.
static int64_t EvtNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Copies the hook under the lock and calls it after release. Callers must not hold the scheduler
// lock, as this function locks it again.
static void EvtPlatformQuit() {
    void (*proc)() = nullptr;
    {
        std::lock_guard<std::mutex> guard(EvtScheduler().lock);
        proc = EvtScheduler().quitProc;
    }
    if (proc)
        proc();
    else
        ExeSignalShutdown();
}

// Earlier wake first, equal wakes by smaller serial; both by signed difference.
static bool EvtRunsBefore(const EventContext* a, const EventContext* b) {
    // The signed difference keeps the order right across a wrap: wake 0xFFFFFFF0 against 0x10
    // gives -32, so the first still runs earlier. This holds while the two times lie less than
    // 2^31 ms apart, about 24 days.
    int32_t wake = int32_t(a->wake - b->wake);
    if (wake)
        return wake < 0;
    return int32_t(a->serial - b->serial) < 0;
}

// Scheduler lock held.
static EventContext* EvtSchedulerFront(CEvtScheduler& s) {
    EventContext* front = nullptr;
    for (EventContext* ctx : s.queue) {
        if (!front || EvtRunsBefore(ctx, front))
            front = ctx;
    }
    return front;
}

// Scheduler lock held. A context missing from the queue is accepted, because EvtContextFree also
// calls this for one that EventSchedule took out before its last step.
static void EvtSchedulerRemove(CEvtScheduler& s, EventContext* ctx) {
    auto it = std::find(s.queue.begin(), s.queue.end(), ctx);
    if (it != s.queue.end())
        s.queue.erase(it);
    ctx->scheduled = false;
}

static void EvtSchedulerPush(CEvtScheduler& s, EventContext* ctx) {
    s.queue.push_back(ctx);
    ctx->scheduled = true;
}

// Scheduler lock held: run the context as soon as possible.
static void EvtWakeLocked(EventContext* ctx, uint32_t now) {
    // Only ever moves the wake time earlier. With now at 480, a wake of 500 becomes 480, while an
    // overdue wake of 450 stays and keeps its serial, so waking it again does not cost it its
    // place.
    if (int32_t(now - ctx->wake) <= 0) {
        ctx->wake = now;
        ctx->serial = s_runSerial.fetch_add(1);
    }
}

// Every context is due by t; one due earlier keeps its time (the scheduler may be stepped at
// times behind the clock that t is read from).
static void EvtWakeAllLocked(CEvtScheduler& s, uint32_t t) {
    for (EventContext* ctx : s.queue)
        if (int32_t(t - ctx->wake) < 0)
            ctx->wake = t;
}

// ---- Context records ----

static void EvtContextFree(void* object) {
    auto* ctx = static_cast<EventContext*>(object);
    CEvtScheduler& s = EvtScheduler();
    if (ctx->flags & EVT_CONTEXT_INTERACTIVE) {
        FEventShutdownHook hook;
        FEventDeviceReleaseHook deviceHook;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // Each hook is taken and cleared in one locked section, so it runs at most once, and
            // is called after release so that it may use functions that lock the scheduler.
            hook = s.shutdownHook;
            s.shutdownHook = nullptr;
            deviceHook = s.deviceReleaseHook;
            s.deviceReleaseHook = nullptr;
        }
        if (hook)
            hook();
        if (deviceHook)
            deviceHook();
        std::lock_guard<std::mutex> guard(s.lock);
        // The end of an interactive context ends the others too: quit is raised and the queued
        // contexts are made due, so that their next steps see it. A quit raised earlier has done
        // this already.
        if (!s.quit) {
            s.quit = true;
            EvtWakeAllLocked(s, ctx->time);
        }
    }
    EvtDispatchDestroy(&ctx->handlers);
    EvtTimerDestroy(&ctx->timers);
    if (ctx->reader)
        ctx->reader->Destroy();
    ctx->reader = nullptr;
    EvtRecClear(&ctx->fileRec);
    EvtQueueDestroy(&ctx->queue);
    EvtQueueDestroy(&ctx->stream);

    bool last;
    {
        // The context leaves the shared lists before it is deleted, so no thread holding the lock
        // can find a freed record there.
        std::lock_guard<std::mutex> guard(s.lock);
        EvtSchedulerRemove(s, ctx);
        auto it = std::find(s.all.begin(), s.all.end(), ctx);
        ASSERT(it != s.all.end());
        s.all.erase(it);
        // Decided under the lock but acted on after it, since EvtPlatformQuit locks again. The
        // idle procedure and the context clock are undone here, mirroring what EvtContextMake set
        // up for the first context.
        last = s.all.empty();
        if (last) {
            if (s.registered)
                ExeIdleProcUnregister(EventSchedule);
            s.registered = false;
            TimeUseSystemClock();
        }
    }
    delete ctx;
    if (last) {
        EvtPlatformQuit();
        std::lock_guard<std::mutex> guard(s.lock);
        s.noContext.notify_all();
    }
}

static void EvtRegisterSlot() {
    // A function-local static is initialised once even when several threads arrive together, so
    // the destroy procedure is registered a single time.
    static const bool s_registered = [] {
        PropRegisterDestroyProc(PROP_SLOT_EVENT, EvtContextFree);
        return true;
    }();
    (void)s_registered;
}

// Builds a context and queues its creation event without running anything: the handler is called
// in the context's first steps, on a worker thread. The caller must have no property context
// current and must pass the result to EvtContextSchedule. A reader passed in belongs to the
// context from here on.
static EventContext* EvtContextMake(uint32_t flags, FEventHandler createHandler,
                                    uint32_t createBytes, const void* createData,
                                    const char16_t* recordFile, bool recordedCreate,
                                    EvtFile* reader) {
    ASSERT(!PropContextGet());
    ASSERT(createHandler);
    ASSERT(createData || !createBytes);
    // The create data travels in one event after its header.
    ASSERT(createBytes <= EVT_MAX_PAYLOAD - sizeof(EventCreateHeader));
    EvtRegisterSlot();

    PropContext* properties = PropContextCreate(
        (flags & EVT_CONTEXT_INTERACTIVE) ? uint32_t(PROP_CREATE_INTERACTIVE) : 0u);
    ASSERT(properties);
    // Made current before PropSet, which stores into the current property context; the slot then
    // leads both EventContextGetActive and the destroy procedure to ctx.
    PropContextSet(properties);
    auto* ctx = new EventContext;
    PropSet(PROP_SLOT_EVENT, ctx);

    CEvtScheduler& s = EvtScheduler();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Listed in all but not yet in the queue, so no worker can step the context while the rest
        // of it is being filled in.
        s.all.push_back(ctx);
        // The first context switches the time source and hooks up the workers; later ones find
        // both done. With manual set, the test calls EventSchedule itself.
        if (s.all.size() == 1) {
            TimeUseContextClock();
            if (!s.manual && !s.registered) {
                ExeIdleProcRegister(EventSchedule);
                s.registered = true;
            }
        }
    }
    EvtOsReset();

    ctx->flags = flags;
    ctx->properties = properties;
    ctx->time = ctx->startTime = ExeTimeGetMs();
    if (!(flags & EVT_CONTEXT_PLAYBACK))
        EvtQueueSetSource(&ctx->queue, 1);
    ctx->wake = ctx->time;
    ctx->serial = s_runSerial.fetch_add(1);
    if (recordFile && *recordFile) {
        StrCopy(ctx->recordFile, recordFile, EVT_RECORD_FILE_CHARS);
        EvtRecSetLimit(&ctx->fileRec, EVT_REC_CONTEXT_LIMIT);
    }
    if (reader) {
        ctx->reader = reader;
        reader->Open(ctx);
    }
    // Added before the creation event is queued, and at priority 0; any other handler gets
    // registered by code that runs in the context.
    EvtDispatchAdd(&ctx->handlers, EVENT_CREATE, createHandler, 0);

    EventCreateHeader header = {ExeTimeGetFileTime(), ctx->time, createBytes};
    if (!(flags & EVT_CONTEXT_PLAYBACK)) {
        (void)EvtQueueWriteEx(&ctx->queue, EVENT_CREATE, sizeof(header), &header, createBytes,
                              createData);
    } else if (recordedCreate) {
        // A recording that holds only this creation event, recorded live.
        std::vector<uint8_t> record(sizeof(header) + createBytes);
        // Header and data are joined in one buffer because EvtQueueWriteSource takes a single
        // block, whereas the live path hands both parts to EvtQueueWriteEx.
        memcpy(record.data(), &header, sizeof(header));
        if (createBytes)
            memcpy(record.data() + sizeof(header), createData, createBytes);
        (void)EvtQueueWriteSource(&ctx->stream, EVENT_CREATE, uint32_t(record.size()),
                                  record.data(), 1);
    }
    // Leaves the calling thread without a current context, as the first assertion of the next
    // creation requires.
    PropContextSet(nullptr);
    return ctx;
}

// A context made after the quit is still scheduled: its first step ends it, so the last
// context's end (and with it the platform quit) is never lost.
static void EvtContextSchedule(EventContext* ctx) {
    CEvtScheduler& s = EvtScheduler();
    std::lock_guard<std::mutex> guard(s.lock);
    EvtSchedulerPush(s, ctx);
}

void EventContextCreate(FEventHandler createHandler, uint32_t createBytes, const void* createData,
                        const char16_t* recordFile) {
    uint32_t flags = EVT_CONTEXT_INTERACTIVE;
    bool playback;
    {
        std::lock_guard<std::mutex> guard(EvtScheduler().lock);
        playback = EvtScheduler().playbackTest;
    }
    if (playback)
        flags |= EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_END_EXHAUSTED;
    // In test playback the record file is dropped, so a replay is never recorded again, and the
    // creation event goes to the stream instead of the live queue.
    EvtContextSchedule(EvtContextMake(flags, createHandler, createBytes, createData,
                                      playback ? nullptr : recordFile, playback, nullptr));
}

void EventContextCreatePlayback(FEventHandler createHandler, const char16_t* recordFile) {
    ASSERT_TEXT(createHandler, "createHandler");
    ASSERT_TEXT(recordFile, "recordFilename");
    // No creation data is passed and no creation event is queued here: it has to come from the
    // recording, and until it does the clock is not started and recorded frames are ignored.
    EvtContextSchedule(
        EvtContextMake(EVT_CONTEXT_INTERACTIVE | EVT_CONTEXT_PLAYBACK | EVT_CONTEXT_END_EXHAUSTED,
                       createHandler, 0, nullptr, nullptr, false, EvtFileCreate(recordFile)));
}

EventContext* EventContextGetActive() {
    // Checked first because PropGet needs a current property context; a thread outside a step gets
    // null.
    if (!PropContextGet())
        return nullptr;
    return static_cast<EventContext*>(PropGet(PROP_SLOT_EVENT));
}

uint32_t EventContextIsPlayback() {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    return (ctx->flags & EVT_CONTEXT_PLAYBACK) ? 1 : 0;
}

void EventContextSetMapId(uint32_t mapId) {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    // Used only in the text that EvtExceptionGuard adds to a crash report.
    ctx->mapId = mapId;
}

uint32_t EventPost(EventContext* context, uint32_t source, uint32_t code, const void* data,
                   uint32_t bytes) {
    ASSERT(context);
    ASSERT(data || !bytes);
    // A playback context drops posts without a source and still reports success, so the caller
    // cannot tell that nothing was queued.
    if ((context->flags & EVT_CONTEXT_PLAYBACK) && !source)
        return 1;
    if (!EvtQueueWriteUser(&context->queue, source, code, 1, &bytes, &data))
        return 0;
    // An interactive context runs every frame anyway.
    if (!(context->flags & EVT_CONTEXT_INTERACTIVE)) {
        std::lock_guard<std::mutex> guard(EvtScheduler().lock);
        EvtWakeLocked(context, ExeTimeGetMs());
    }
    return 1;
}

// Copies whole records into the stream and sets *streamBytes to the bytes consumed, so the caller
// can offer the rest again with more data. Given 100 bytes with records ending at 40 and 90, it
// returns 1 with 90; if the queue refuses the second record, it returns 0 with 40.
uint32_t EventContextStreamData(EventContext* context, const void* streamData,
                                uint32_t* streamBytes) {
    ASSERT_TEXT(context, "contextPtr");
    ASSERT(streamBytes);
    const auto* start = static_cast<const uint8_t*>(streamData);
    const uint8_t* at = start;
    const uint8_t* term = start + *streamBytes;
    uint32_t result = 1;
    uint32_t id, bytes, source;
    while (at < term) {
        const uint8_t* record = at;
        const void* payload = EvtRecParse(&at, term, &id, &bytes, &source);
        if (!payload)
            break;   // an incomplete tail, or a damaged record and all after it
        if (!EvtQueueWriteSource(&context->stream, id, bytes, payload, source)) {
            // EvtRecParse has already moved past the refused record; stepping back leaves it
            // counted as unread.
            at = record;
            result = 0;
            break;
        }
    }
    *streamBytes = uint32_t(at - start);
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtWakeLocked(context, ExeTimeGetMs());
    return result;
}

void EventContextSignalMark(EventContext* context, uint32_t mark) {
    ASSERT(context);
    // A live context queues the mark as an event, so it lands in the recording at the point where
    // it was processed. A playback context sets a bit instead, which EvtReplay waits for when it
    // meets the recorded mark.
    if (!(context->flags & EVT_CONTEXT_PLAYBACK)) {
        (void)EvtQueueWrite(&context->queue, EVENT_MARK, sizeof(mark), &mark);
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> guard(context->lock);
        // One bit per mark, grown in steps of 64 words. Mark 5000 is bit 8 of word 156, so the
        // table grows to 192 words; new words start at zero, meaning not signalled.
        size_t word = mark / 32;
        if (context->marks.size() <= word)
            context->marks.resize((word / 64 + 1) * 64, 0);
        context->marks[word] |= 1u << (mark % 32);
        // Read under the same lock that EvtMarkSignalled holds while it tests the bit and sets
        // waitMark, so a signal cannot slip between the test and the wait.
        wake = context->waitMark == mark;
    }
    if (wake) {
        std::lock_guard<std::mutex> guard(EvtScheduler().lock);
        EvtWakeLocked(context, ExeTimeGetMs());
    }
}

// The quit travels through the queue, so events queued earlier are still handled first and the
// context ends only after the drain that reaches it.
void EventContextClose() {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    (void)EvtQueueWrite(&ctx->queue, EVENT_QUIT, 0, nullptr);
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    ctx->wake = ctx->time;
}

void EventQuit() {
    EventContext* active = EventContextGetActive();
    // Code run by a replay cannot end the program; the playback context ends when its recording
    // runs out or on a quit raised elsewhere.
    if (active && (active->flags & EVT_CONTEXT_PLAYBACK))
        return;
    CEvtScheduler& s = EvtScheduler();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.quit = true;
        // With contexts alive the platform quit is left to the last of them to be freed. With
        // none, nobody else would send it, so it is called directly below, outside the lock.
        if (!s.all.empty()) {
            EvtWakeAllLocked(s, ExeTimeGetMs());
            return;
        }
    }
    EvtPlatformQuit();
}

void EventSetShutdownHook(FEventShutdownHook hook) {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtScheduler().shutdownHook = hook;
}

void EvtSetDeviceReleaseHook(FEventDeviceReleaseHook hook) {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtScheduler().deviceReleaseHook = hook;
}

void EventRegisterHandler(uint32_t id, FEventHandler handler, int32_t priority) {
    ASSERT(id < EVENTS);
    // Timer callbacks are kept in the context's timer list by EventSetTimer, not in the handler
    // table.
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    EvtDispatchAdd(&ctx->handlers, id, handler, priority);
}

void EventUnregisterHandler(uint32_t id, FEventHandler handler) {
    ASSERT(id < EVENTS);
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    EvtDispatchRemove(&ctx->handlers, id, handler);
}

void EventSetTimer(float seconds, FEventHandler handler, uintptr_t param) {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    ASSERT(handler);
    // Counted from the time of the current tick and not from the real clock, so timers set within
    // one frame share a base and a replay with the same ticks gives the same due times.
    EvtTimerAdd(&ctx->timers, ctx->tickTime, seconds, handler, param);
}

void EventKillTimer(FEventHandler handler, uintptr_t param) {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    EvtTimerRemove(&ctx->timers, handler, param);
}

void EventSetFrameRateLimit(uint32_t fps) {
    s_fps.store(fps);
    // Whole microseconds: a limit of 60 gives 16666, and 0 means no limit. The value takes effect
    // when a worker next reads it.
    s_frameUs.store(fps ? 1000000ull / fps : 0);
}

void EventLockCursor(uint32_t button) {
    EventContext* ctx = EventContextGetActive();
    ASSERT(ctx);
    // A replay leaves the user's real cursor alone.
    if (ctx->flags & EVT_CONTEXT_PLAYBACK)
        return;
    EvtOsLockCursor(button, &ctx->queue);
}

// The event layer's reference to the render device; set and released on the context's thread.
static std::atomic<HHandle> s_grDevice{nullptr};

// The exchange empties the slot before the release, so EventGrGetDevice stops returning the handle
// first.
static void EvtGrReleaseDevice() {
    HHandle device = s_grDevice.exchange(nullptr);
    ASSERT_TEXT(device, "s_grDevice");
    HandleRelease(device);
}

void EvtGrSetDevice(HHandle device, FEventDeviceValidate validate) {
    ASSERT(device);
    ASSERT(validate);
    ASSERT_TEXT(!s_grDevice.load(), "!s_grDevice");
    // The event layer keeps a reference of its own, which the hook set next gives up when an
    // interactive context closes or EventTestReset runs. The caller's handle is not consumed.
    s_grDevice.store(HandleDuplicate(device));
    EvtSetDeviceReleaseHook(EvtGrReleaseDevice);
    ASSERT_TEXT(validate(device), "Failed to validate Gr device");
}

HHandle EventGrGetDevice() {
    return s_grDevice.load();
}

// ---- Steps ----

// A recording that outgrows its limit is dropped whole: no file is written for it.
static void EvtRecord(EventContext* ctx, uint32_t id, uint32_t bytes, const void* payload,
                      uint32_t source) {
    if (!ctx->recordFile[0])
        return;
    if (!EvtRecWrite(&ctx->fileRec, id, bytes, payload, source)) {
        EvtRecClear(&ctx->fileRec);
        // The emptied name makes later calls return at once and makes the last step skip its save.
        ctx->recordFile[0] = 0;
    }
}

// Applies the event system's own effect of an event, records it, then dispatches it, in that
// order, so handlers already see the new clock and flags. The live tick and render of EvtLiveFrame
// do not pass through here; queued and replayed events do.
static void EvtProcess(EventContext* ctx, uint32_t id, uint32_t bytes, const void* payload,
                       uint32_t replayed, uint32_t source) {
    // Only a damaged recording (its creation lost) brings frames before the clock has started.
    if ((id == EVENT_TICK || id == EVENT_RENDER) && !(ctx->flags & EVT_CONTEXT_CLOCK_STARTED))
        return;
    EvtOsNote(id, payload, bytes);
    void* param = nullptr;
    switch (id) {
        case EVENT_TICK: {
            uint32_t ms = 0;
            if (bytes >= 4)
                memcpy(&ms, payload, 4);
            // The cap bounds what a recorded tick can add to the clock, and a payload too short to
            // hold the value counts as 0 ms.
            ctx->tickTime = TimeAdvanceMs(std::min(ms, EVT_MAX_TICK_MS));
            break;
        }
        case EVENT_RENDER:
            // Timers fire before the render handlers, as in EvtLiveFrame; a different order would
            // make a replay diverge from its recording.
            EvtTimerPump(&ctx->timers, ctx->tickTime);
            ctx->renderResult[0] = ctx->renderResult[1] = 0;
            // Render handlers get this array as their parameter. It is zeroed for each frame so
            // that an old result cannot pass for a new one when the recorded result is compared.
            param = ctx->renderResult;
            break;
        case EVENT_CREATE: {
            EventCreateHeader header;
            if (bytes < sizeof(header))
                return;   // a damaged recording: only our own queue is sure to carry the header
            memcpy(&header, payload, sizeof(header));
            // The clock starts from the time in the event, not from the present, so a replayed
            // creation sees the recorded time. Setting it before the dispatch lets the creation
            // handler read it.
            TimeSetContextTime(header.fileTime, header.ms);
            ctx->flags |= EVT_CONTEXT_CLOCK_STARTED;
            ctx->tickTime = header.ms;
            break;
        }
        case EVENT_QUIT:
            ctx->flags |= EVT_CONTEXT_QUITTING;
            break;
        case EVENT_RENDER_RESULT: {
            uint32_t recorded[2] = {};
            if (bytes >= sizeof(recorded))
                memcpy(recorded, payload, sizeof(recorded));
            // Compares the two words this replay's render produced with the recorded ones. On a
            // difference handlers get four words, the recorded pair first, and the replay goes on.
            if (recorded[0] != ctx->renderResult[0] || recorded[1] != ctx->renderResult[1]) {
                uint32_t words[4] = {recorded[0], recorded[1], ctx->renderResult[0],
                                     ctx->renderResult[1]};
                EvtDispatchSend(&ctx->handlers, 0, EVENT_RENDER_MISMATCH, sizeof(words), words,
                                nullptr);
            }
            break;
        }
        default:
            break;
    }
    EvtRecord(ctx, id, bytes, payload, source);
    // The handler table has EVENTS entries, so larger ids, such as marks, are recorded but must
    // not reach the dispatch.
    if (id < EVENTS) {
        ctx->flags &= ~(EVT_CONTEXT_REPLAYED | EVT_CONTEXT_SOURCE);
        if (replayed)
            ctx->flags |= EVT_CONTEXT_REPLAYED;
        if (source)
            ctx->flags |= EVT_CONTEXT_SOURCE;
        EvtDispatchSend(&ctx->handlers,
                        (replayed ? uint32_t(EVENT_HDR_REPLAYED) : 0u) |
                            (source ? uint32_t(EVENT_HDR_SOURCE) : 0u),
                        id, bytes, payload, param);
    }
}

// What handlers queue meanwhile waits for the next drain.
static void EvtDrain(EventContext* ctx, uint32_t replayed) {
    EvtQueueReader reader;
    EvtQueueReaderOpen(&reader, &ctx->queue);
    uint32_t id, bytes, source;
    while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source))
        EvtProcess(ctx, id, bytes, payload, replayed, source);
    EvtQueueReaderClose(&reader);
}

static uint32_t EvtMarkSignalled(EventContext* ctx, uint32_t mark) {
    std::lock_guard<std::mutex> guard(ctx->lock);
    ctx->waitMark = mark;
    if (!mark)
        return 1;
    // Mark 70 is bit 6 of word 2. A word beyond the table has not been signalled; 0 is never
    // waited for.
    size_t word = mark / 32;
    if (word < ctx->marks.size() && ((ctx->marks[word] >> (mark % 32)) & 1)) {
        ctx->waitMark = 0;
        return 1;
    }
    return 0;
}

// One recorded frame: up to and including the next render.
static void EvtReplay(EventContext* ctx) {
    EvtQueueReader reader;
    EvtQueueReaderOpen(&reader, &ctx->stream);
    uint32_t id, bytes, source;
    while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source)) {
        if (id == EVENT_RENDER) {
            // Live messages are handled just before the recorded render, the same place in the
            // frame where EvtLiveFrame drains them. If one of them quits, the render is put back
            // and not run.
            EvtDrain(ctx, 0);
            if (ctx->flags & EVT_CONTEXT_QUITTING) {
                EvtQueueUnread(&reader, id, bytes, source);
                break;
            }
            EvtProcess(ctx, id, bytes, payload, 1, source);
            break;
        }
        // Recorded quits are passed over: a playback context ends once its stream is empty and its
        // reader gone, or when the scheduler quits.
        if (id == EVENT_QUIT || id == 24 || id == 38)
            continue;
        if (id == EVENT_MARK) {
            uint32_t mark = 0;
            if (bytes >= 4)
                memcpy(&mark, payload, 4);
            if (!EvtMarkSignalled(ctx, mark)) {
                // The mark goes back to the front of the stream, so the next step tests it again.
                // The stream thus stays non-empty and the context is not taken for exhausted while
                // it waits.
                EvtQueueUnread(&reader, id, bytes, source);
                break;
            }
        }
        EvtProcess(ctx, id, bytes, payload, 1, source);
    }
    EvtQueueReaderClose(&reader);
}

// The recorded frame, then the reader's recording into the stream; the reader goes once it has
// nothing more to give.
static void EvtReplayStep(EventContext* ctx) {
    EvtReplay(ctx);
    // The first step finds an empty stream and Pump fills it; the next replays a frame, and Pump
    // then answers 0, which lets the reader go. While the reader exists, the step does not treat
    // an empty stream as the end.
    if (ctx->reader && !ctx->reader->Pump(EvtQueueGetBytes(&ctx->stream))) {
        ctx->reader->Destroy();
        ctx->reader = nullptr;
    }
}

// One frame in a fixed order: advance the clock, dispatch the tick, drain the queue, fire timers,
// render, note the result. Tick and render are recorded before their dispatch, the result after
// the render has filled it.
static void EvtLiveFrame(EventContext* ctx, uint32_t ms) {
    EvtOsNote(EVENT_TICK, &ms, sizeof(ms));
    ctx->tickTime = TimeAdvanceMs(ms);
    EvtRecord(ctx, EVENT_TICK, sizeof(ms), &ms, 1);
    ctx->flags |= EVT_CONTEXT_SOURCE;
    ctx->flags &= ~EVT_CONTEXT_REPLAYED;
    EvtDispatchSend(&ctx->handlers, EVENT_HDR_SOURCE, EVENT_TICK, sizeof(ms), &ms, nullptr);
    EvtDrain(ctx, 0);
    // A quit met in the drain ends the frame here: no timers fire and nothing is rendered.
    if (ctx->flags & EVT_CONTEXT_QUITTING)
        return;
    EvtOsNote(EVENT_RENDER, &ms, sizeof(ms));
    EvtTimerPump(&ctx->timers, ctx->tickTime);
    ctx->renderResult[0] = ctx->renderResult[1] = 0;
    EvtRecord(ctx, EVENT_RENDER, sizeof(ms), &ms, 1);
    ctx->flags |= EVT_CONTEXT_SOURCE;
    ctx->flags &= ~EVT_CONTEXT_REPLAYED;
    EvtDispatchSend(&ctx->handlers, EVENT_HDR_SOURCE, EVENT_RENDER, sizeof(ms), &ms,
                    ctx->renderResult);
    EvtOsNote(EVENT_RENDER_RESULT, ctx->renderResult, sizeof(ctx->renderResult));
    EvtRecord(ctx, EVENT_RENDER_RESULT, sizeof(ctx->renderResult), ctx->renderResult, 1);
}

// The exception guard of a context's step: a crash inside an interactive context's work reports
// where the game stood.
static void EvtExceptionGuard(void* param) {
    const auto* ctx = static_cast<const EventContext*>(param);
    if (!(ctx->flags & EVT_CONTEXT_INTERACTIVE))
        return;
    // Time since creation, split by remainders: 3725000 ms prints as 01:02:05. Unsigned
    // subtraction stays right across one wrap of the clock.
    uint32_t ms = ctx->time - ctx->startTime;
    char text[64];
    StrPrintfA(text, sizeof(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
               ctx->mapId, ctx->flags, ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000);
    ErrReportAddSection("Game Context", text);
}

// 1 to keep scheduling, 0 once the context has ended and is gone.
static uint32_t EventContextStep(EventContext* ctx, uint32_t now) {
    // The signed difference catches a now that lies behind the context's time: now 1000 against
    // 1016 gives -16 and a tick of 0 ms, where unsigned arithmetic would give a huge one. Long
    // gaps are cut to the cap.
    int32_t elapsed = int32_t(now - ctx->time);
    uint32_t ms = elapsed < 0 ? 0 : std::min(uint32_t(elapsed), EVT_MAX_TICK_MS);
    ctx->time = now;
    // Handlers find their context through the current property context, so it must be set before
    // anything is dispatched.
    PropContextSet(ctx->properties);
    if ((ctx->flags & EVT_CONTEXT_INTERACTIVE) && EvtOsPump(&ctx->queue))
        (void)EvtQueueWrite(&ctx->queue, EVENT_QUIT, 0, nullptr);
    uint32_t live = (ctx->flags & EVT_CONTEXT_PLAYBACK) ? 0 : 1;

    bool quit;
    {
        std::lock_guard<std::mutex> guard(EvtScheduler().lock);
        quit = EvtScheduler().quit;
    }
    // The order decides: a quit beats everything, a pending recording comes before the exhausted
    // case, and a live context only drains its queue until the creation event has started its
    // clock, so the first real frame comes a step later.
    if (quit)
        EvtProcess(ctx, EVENT_QUIT, 0, nullptr, 0, live);
    else if (ctx->reader || !EvtQueueIsEmpty(&ctx->stream))
        EvtReplayStep(ctx);
    else if (!live)
        EvtProcess(ctx, EVENT_QUIT, 0, nullptr, 0, 0);   // the recording is exhausted
    else if (!(ctx->flags & EVT_CONTEXT_CLOCK_STARTED))
        EvtDrain(ctx, 0);
    else
        EvtLiveFrame(ctx, ms);

    if (ctx->flags & EVT_CONTEXT_QUITTING) {
        // The save has to precede the destroy below, which frees the recorded blocks along with
        // the context.
        if ((ctx->flags & EVT_CONTEXT_INTERACTIVE) && ctx->recordFile[0])
            (void)EvtRecSave(&ctx->fileRec, ctx->recordFile);   // a failed save is not reported
        ErrReportSetExceptionGuard({nullptr, nullptr});         // ctx goes now
        PropContextDestroy(ctx->properties);   // frees ctx through the slot's destroy procedure
        return 0;
    }
    return 1;
}

// One step under the exception guard; as EventContextStep.
static uint32_t EventContextRun(EventContext* ctx, uint32_t now) {
    // The previous guard is put back afterwards, whether or not ctx still exists; the closing step
    // has by then cleared the one that points to ctx.
    ErrExceptionGuard outer = ErrReportSetExceptionGuard({EvtExceptionGuard, ctx});
    uint32_t keep = EventContextStep(ctx, now);
    ErrReportSetExceptionGuard(outer);
    return keep;
}

// Steps the due contexts in wake order until the front one is not due, has been queued or woken
// since this call began, or must wait. Returns 0 to be called again at once, otherwise the wait in
// milliseconds, or EXE_INFINITE with nothing queued.
uint32_t EventSchedule(uint32_t now, uint32_t worker) {
    // An ownerThread of 0 means that no worker owns the context, so 0 cannot serve as a worker's
    // number.
    ASSERT(worker);
    uint32_t callSerial = s_runSerial.fetch_add(1);
    CEvtScheduler& s = EvtScheduler();
    std::unique_lock<std::mutex> lock(s.lock);
    uint32_t result = EXE_INFINITE;
    bool interactive = false;
    int64_t restUntilUs = 0;   // a frame-limited owner sleeps until then (steady clock)
    for (;;) {
        EventContext* ctx = EvtSchedulerFront(s);
        if (!ctx)
            break;
        if (ctx->flags & EVT_CONTEXT_INTERACTIVE) {
            // An interactive context stays on the first worker that reached it.
            if (ctx->ownerThread && ctx->ownerThread != worker) {
                // Another worker owns the front context, so this one steps nothing further and
                // asks for a short wait.
                result = 1;
                break;
            }
            ctx->ownerThread = worker;
            interactive = true;
            result = 0;
        }
        uint64_t frameUs = s_frameUs.load();
        // A context stepped in this call returns with a newer serial, which ends the pass: for
        // call serial 10 and context serial 11 the difference is -1. Without this test a context
        // that is due again at once would hold the worker in the loop.
        if (int32_t(callSerial - ctx->serial) <= 0 || int32_t(now - ctx->wake) < 0) {
            result = int32_t(ctx->wake - now) > 0 ? ctx->wake - now : 0;
            if (interactive && !frameUs)
                result = 0;
            if (interactive && frameUs && (ctx->flags & EVT_CONTEXT_INTERACTIVE))
                restUntilUs = ctx->lastRunUs + int64_t(frameUs) - EVT_SPIN_US;
            break;
        }
        if (interactive && frameUs) {
            int64_t remaining = int64_t(frameUs) - (EvtNowUs() - ctx->lastRunUs);
            // At 16666 us per frame and 10000 us since the last start, 6666 remain, so the worker
            // rests until 6416 us from now and leaves the last 250 to the yield loop.
            if (remaining > EVT_SPIN_US) {
                result = 1;
                restUntilUs = ctx->lastRunUs + int64_t(frameUs) - EVT_SPIN_US;
                break;
            }
            while (remaining > 0) {
                std::this_thread::yield();
                remaining = int64_t(frameUs) - (EvtNowUs() - ctx->lastRunUs);
            }
            // Stamped at the frame's start, so the time spent drawing counts as part of the
            // period.
            ctx->lastRunUs = EvtNowUs();
        }
        // Out of the queue while it runs, so that no other worker can pick the same context; the
        // lock is released because the step locks it to read quit.
        EvtSchedulerRemove(s, ctx);
        lock.unlock();
        uint32_t keep = EventContextRun(ctx, now);
        lock.lock();
        // When keep is 0 the context has been freed and must not be touched.
        if (keep) {
            ctx->serial = s_runSerial.fetch_add(1);
            ctx->wake = ctx->time;
            if (interactive && frameUs) {
                int64_t remaining = int64_t(frameUs) - (EvtNowUs() - ctx->lastRunUs);
                // The rest of the period in whole milliseconds: 12666 us left moves the wake 12 ms
                // on. Rounding down wakes early, and the remaining part is made up by the pacing
                // above.
                if (remaining > 0)
                    ctx->wake += uint32_t(remaining / 1000);
            }
            EvtSchedulerPush(s, ctx);
        }
    }
    lock.unlock();
    PropContextSet(nullptr);
    if (interactive && result) {
        // The owner sleeps through what is left of its frame period but the last quarter
        // millisecond: waiting in short steps (yields, 1 ms sleeps) would keep a core busy for as
        // long as a frame takes to draw, since the wake time counts from the frame's start.
        int64_t rest = restUntilUs - EvtNowUs();
        if (rest > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(rest));
        else if (result == 1)
            std::this_thread::yield();
        else
            ExeSleep(1);
        result = 0;
    }
    return result;
}

// ---- Test controls ----

void EventTestSetManualSchedule(bool manual) {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtScheduler().manual = manual;
}

void EventTestSetQuitProc(void (*proc)()) {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtScheduler().quitProc = proc;
}

void EventTestSetPlayback(bool playback) {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    EvtScheduler().playbackTest = playback;
}

bool EventTestQueue(EventContext* context, uint32_t id, const void* payload, uint32_t bytes) {
    ASSERT(context);
    ASSERT(id < EVENT_IDS);
    return EvtQueueWrite(&context->queue, id, bytes, payload) != 0;
}

uint32_t EventTestCountHandlers(EventContext* context, uint32_t id) {
    ASSERT(context);
    ASSERT(id < EVENTS);
    uint32_t count = 0;
    // Cursor nodes of a dispatch in progress share the list with the handlers and are not counted.
    for (const EvtHandlerNode* node = context->handlers.head[id]; node; node = node->next)
        count += node->marker ? 0 : 1;
    return count;
}

EventContext* EventTestGetContext() {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    return EvtScheduler().all.empty() ? nullptr : EvtScheduler().all.front();
}

void EventTestWaitNoContext() {
    CEvtScheduler& s = EvtScheduler();
    std::unique_lock<std::mutex> lock(s.lock);
    s.noContext.wait(lock, [&] { return s.all.empty(); });
}

uint32_t EventTestGetContextCount() {
    std::lock_guard<std::mutex> guard(EvtScheduler().lock);
    return uint32_t(EvtScheduler().all.size());
}

uint32_t EventTestGetFrameRateLimit() {
    return s_fps.load();
}

void EventTestReset() {
    CEvtScheduler& s = EvtScheduler();
    FEventDeviceReleaseHook deviceHook;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // A live context would still depend on the hooks and the quit state cleared here.
        ASSERT(s.all.empty());
        s.quit = false;
        s.shutdownHook = nullptr;
        deviceHook = s.deviceReleaseHook;
        s.deviceReleaseHook = nullptr;
    }
    if (deviceHook)
        deviceHook();   // a device given without a context is let go as a closing context would
    EventSetFrameRateLimit(0);
    EvtOsReset();
}
