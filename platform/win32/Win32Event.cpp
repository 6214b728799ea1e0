#include "platform/win32/Win32Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/win32/Win32Clock.h"

// All events share one lock and one condition: the executive has a handful of threads and a
// waiter may watch two events at once, which one condition per event could not express.
static std::mutex& EventLock() {
    // Never destroyed: used until the exit handler ends.
    static auto* lock = new std::mutex;
    return *lock;
}

static std::condition_variable& EventCond() {
    // Never destroyed: used until the exit handler ends.
    static auto* cond = new std::condition_variable;
    return *cond;
}

struct Win32Event {
    bool manualReset;
    bool set;   // under EventLock()
};

Win32Event* Win32EventCreate(bool manualReset, bool initialState) {
    return new Win32Event{manualReset, initialState};
}

void Win32EventClose(Win32Event* event) {
    delete event;
}

void Win32EventSet(Win32Event* event) {
    {
        std::lock_guard<std::mutex> guard(EventLock());
        event->set = true;
    }
    EventCond().notify_all();
}

void Win32EventReset(Win32Event* event) {
    std::lock_guard<std::mutex> guard(EventLock());
    event->set = false;
}

static int EventTake(Win32Event* const* events, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (events[i]->set) {
            if (!events[i]->manualReset)
                events[i]->set = false;
            return int(i);
        }
    }
    return WIN32_WAIT_TIMEOUT;
}

// The limit is on the process clock, which a test may hold still or move in jumps; the
// real-time wait is only the longest we sleep before looking at it again.
static int EventWaitUntil(std::unique_lock<std::mutex>& lock, Win32Event* const* events,
                          uint32_t count, bool forever, uint64_t start, uint64_t deadline) {
    for (;;) {
        int taken = EventTake(events, count);
        if (taken != WIN32_WAIT_TIMEOUT)
            return taken;
        if (forever) {
            EventCond().wait(lock);
            continue;
        }
        uint64_t now = Win32ClockGetMs();
        if (now >= deadline || now < start)   // past the limit, or a test swapped the clock
            return WIN32_WAIT_TIMEOUT;
        EventCond().wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
}

int Win32EventWaitAny(Win32Event* const* events, uint32_t count, uint32_t ms) {
    std::unique_lock<std::mutex> lock(EventLock());
    uint64_t start = Win32ClockGetMs();
    return EventWaitUntil(lock, events, count, ms == WIN32_WAIT_INFINITE, start, start + ms);
}

int Win32EventWaitAnyUntil(Win32Event* const* events, uint32_t count, uint64_t deadlineMs) {
    std::unique_lock<std::mutex> lock(EventLock());
    return EventWaitUntil(lock, events, count, false, Win32ClockGetMs(), deadlineMs);
}

bool Win32EventWait(Win32Event* event, uint32_t ms) {
    return Win32EventWaitAny(&event, 1, ms) == 0;
}

void Win32EventKickTimedWaits() {
    { std::lock_guard<std::mutex> guard(EventLock()); }
    EventCond().notify_all();
}
