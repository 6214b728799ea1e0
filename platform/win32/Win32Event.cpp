#include "platform/win32/Win32Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/win32/Win32Clock.h"

// All events share one lock: a waiter may watch two events at once. Each blocked waiter sleeps
// on a condition of its own, listed on every event it watches, so that a set wakes only the
// threads that wait for that event (one, for an auto-reset event) and not every waiting thread
// of the process, each of which would wake, look and sleep again.
static std::mutex& EventLock() {
    // Never destroyed: used until the exit handler ends.
    static auto* lock = new std::mutex;
    return *lock;
}

namespace {
struct CEventWaiter {
    std::condition_variable cond;
};
}   // namespace

// Every blocked waiter, for Win32EventKickTimedWaits; under EventLock().
static std::vector<CEventWaiter*>& EventWaiters() {
    // Never destroyed: used until the exit handler ends.
    static auto* waiters = new std::vector<CEventWaiter*>;
    return *waiters;
}

struct Win32Event {
    bool manualReset;
    bool set;                             // under EventLock()
    std::vector<CEventWaiter*> waiters;   // blocked in a wait for it; under EventLock()
};

Win32Event* Win32EventCreate(bool manualReset, bool initialState) {
    return new Win32Event{manualReset, initialState, {}};
}

void Win32EventClose(Win32Event* event) {
    delete event;
}

// Under EventLock(), which a waiter holds from its last look until it sleeps: a set between the
// two cannot be missed.
void Win32EventSet(Win32Event* event) {
    std::lock_guard<std::mutex> guard(EventLock());
    event->set = true;
    // An auto-reset event releases one waiter, and any listed one looks again before it leaves.
    for (CEventWaiter* waiter : event->waiters) {
        waiter->cond.notify_one();
        if (!event->manualReset)
            break;
    }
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

static void EventUnlist(std::vector<CEventWaiter*>& list, CEventWaiter* waiter) {
    auto it = std::find(list.begin(), list.end(), waiter);
    if (it != list.end())
        list.erase(it);
}

// The limit is on the process clock, which a test may hold still or move in jumps; the
// real-time wait is only the longest we sleep before looking at it again.
static int EventWaitUntil(std::unique_lock<std::mutex>& lock, Win32Event* const* events,
                          uint32_t count, bool forever, uint64_t start, uint64_t deadline) {
    CEventWaiter waiter;
    bool listed = false;
    int taken;
    for (;;) {
        taken = EventTake(events, count);
        if (taken != WIN32_WAIT_TIMEOUT)
            break;
        uint64_t now = forever ? 0 : Win32ClockGetMs();
        if (!forever && (now >= deadline || now < start))   // past the limit, or a test swapped
            break;                                          // the clock
        if (!listed) {
            for (uint32_t i = 0; i < count; ++i)
                events[i]->waiters.push_back(&waiter);
            EventWaiters().push_back(&waiter);
            listed = true;
        }
        if (forever)
            waiter.cond.wait(lock);
        else
            waiter.cond.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
    if (listed) {
        for (uint32_t i = 0; i < count; ++i)
            EventUnlist(events[i]->waiters, &waiter);
        EventUnlist(EventWaiters(), &waiter);
        // A set auto-reset event may have woken this waiter alone while it left with another:
        // the release passes on to the next waiter.
        for (uint32_t i = 0; i < count; ++i)
            if (events[i]->set && !events[i]->manualReset && !events[i]->waiters.empty())
                events[i]->waiters.front()->cond.notify_one();
    }
    return taken;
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
    std::lock_guard<std::mutex> guard(EventLock());
    for (CEventWaiter* waiter : EventWaiters())
        waiter->cond.notify_one();
}
