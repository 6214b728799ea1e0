// Timers: procedures called on the one "ExeTimer" thread at their wake time, earliest first.
// Wake times are ExeTimeGetMs readings and compare by signed difference, so they survive the
// clock's wrap.
//
// A timer's life: created (queued unless its time is EXE_INFINITE) -> fired (unqueued while its
// procedure runs) -> queued again or left unqueued -> on the delete list -> freed by the timer
// thread, which empties the delete list before it looks at the queue, so a deleted timer never
// fires again.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Thread.h"

// A negative sleep other than EXE_INFINITE is taken for this long.
static constexpr uint32_t EXE_TIMER_NEGATIVE_SLEEP_MS = 120000;

struct ExeTimer {
    uint32_t key;   // wake time
    bool queued;
    bool deleteLinked;
    bool negativeSleepLogged;
    FExeTimerProc proc;
    uintptr_t param;
    PropContext* context;
};

// Under the timer lock.
static std::recursive_mutex& ExeTimerLock() {
    // Never destroyed: used until the exit handler ends.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
static std::vector<ExeTimer*>& ExeTimerQueue() {
    // Never destroyed: used until the exit handler ends.
    static auto* queue = new std::vector<ExeTimer*>;
    return *queue;
}
static std::vector<ExeTimer*>& ExeTimerDeleteList() {
    // Never destroyed: used until the exit handler ends.
    static auto* list = new std::vector<ExeTimer*>;
    return *list;
}
static Win32Event* s_timerWake;   // auto reset
static HExeThread s_timerThread;
static std::atomic<bool> s_timerRunning{false};
// The procedure the timer thread runs right now (read without the lock by ExeTimerDelete).
static std::atomic<FExeTimerProc> s_timerRunningProc{nullptr};

static bool ExeTimerEarlier(uint32_t a, uint32_t b) {
    return ExeTimeDiff(a, b) < 0;
}

// Under the timer lock; the queue is short, so a scan finds the earliest.
static ExeTimer* ExeTimerTop() {
    std::vector<ExeTimer*>& queue = ExeTimerQueue();
    if (queue.empty())
        return nullptr;
    ExeTimer* top = queue.front();
    for (ExeTimer* timer : queue)
        if (ExeTimerEarlier(timer->key, top->key))
            top = timer;
    return top;
}

static void ExeTimerAdd(ExeTimer* timer) {
    ASSERT(!timer->queued);
    ExeTimerQueue().push_back(timer);
    timer->queued = true;
}

static void ExeTimerRemove(ExeTimer* timer) {
    if (!timer->queued)
        return;
    std::vector<ExeTimer*>& queue = ExeTimerQueue();
    queue.erase(std::find(queue.begin(), queue.end(), timer));
    timer->queued = false;
}

static uint32_t ExeTimerCheckSleep(ExeTimer* timer, uint32_t ms) {
    if (ms == EXE_INFINITE || int32_t(ms) >= 0)
        return ms;
    if (!timer->negativeSleepLogged) {
        timer->negativeSleepLogged = true;
        ExeLog(2, "ExeTimer: negative sleep from %p", (void*)timer->proc);
    }
    return EXE_TIMER_NEGATIVE_SLEEP_MS;
}

static void ExeTimerFreeDeleted() {
    std::vector<ExeTimer*>& list = ExeTimerDeleteList();
    for (ExeTimer* timer : list) {
        ExeTimerRemove(timer);
        delete timer;
    }
    list.clear();
}

static uint32_t ExeTimerThreadProc(void*) {
    std::unique_lock<std::recursive_mutex> lock(ExeTimerLock());
    while (s_timerRunning.load()) {
        ExeTimerFreeDeleted();
        // The process clock is read first: should it move between the two readings, the
        // deadline below comes out early (one more turn of the loop), never late.
        const uint64_t clockNow = Win32ClockGetMs();
        uint32_t now = ExeTimeGetMs();
        uint32_t wait = EXE_INFINITE;
        if (ExeTimer* top = ExeTimerTop()) {
            int32_t due = ExeTimeDiff(top->key, now);
            if (due > 0) {
                wait = uint32_t(due);
            } else {
                ExeTimerRemove(top);
                s_timerRunningProc.store(top->proc);
                lock.unlock();
                PropContextSet(top->context);
                uint32_t sleep = top->proc(top->param);
                s_timerRunningProc.store(nullptr);
                PropContextSet(nullptr);
                lock.lock();
                now = ExeTimeGetMs();
                sleep = ExeTimerCheckSleep(top, sleep);
                if (sleep != EXE_INFINITE) {
                    uint32_t next = now + sleep;
                    // Set again while it ran: an earlier time set meanwhile wins.
                    if (!top->queued) {
                        top->key = next;
                        ExeTimerAdd(top);
                    } else if (ExeTimerEarlier(next, top->key)) {
                        top->key = next;
                    }
                }
                continue;
            }
        }
        lock.unlock();
        if (wait == EXE_INFINITE)
            Win32EventWait(s_timerWake, WIN32_WAIT_INFINITE);
        else
            Win32EventWaitAnyUntil(&s_timerWake, 1, clockNow + wait);
        lock.lock();
    }
    return 0;
}

void ExeTimerCreate(ExeTimer** timer, FExeTimerProc proc, uint32_t ms, uintptr_t param,
                    PropContext* context) {
    ASSERT(timer);
    ASSERT(proc);
    auto* created = new ExeTimer{ExeTimeGetMs() + ms, false, false, false, proc, param, context};
    *timer = created;
    bool wake;
    {
        std::lock_guard<std::recursive_mutex> guard(ExeTimerLock());
        if (!s_timerThread) {
            s_timerRunning.store(true);
            if (!s_timerWake)
                s_timerWake = Win32EventCreate(false, false);
            if (!s_timerWake)
                ExeFatal("CreateEvent %u", 0u);
            s_timerThread = ExeThreadCreate(ExeTimerThreadProc, nullptr, u"ExeTimer");
        }
        if (ms != EXE_INFINITE)
            ExeTimerAdd(created);
        wake = created->queued && ExeTimerTop() == created;
    }
    if (wake)
        Win32EventSet(s_timerWake);
}

void ExeTimerSet(ExeTimer* timer, uint32_t ms, uint32_t flags) {
    ASSERT(timer);
    bool wake = false;
    {
        std::lock_guard<std::recursive_mutex> guard(ExeTimerLock());
        if (ms == EXE_INFINITE) {
            if (!(flags & EXE_TIMER_EARLIER_ONLY))
                ExeTimerRemove(timer);
        } else {
            ms = ExeTimerCheckSleep(timer, ms);
            uint32_t wakeTime = ExeTimeGetMs() + ms;
            if (!timer->queued) {
                timer->key = wakeTime;
                ExeTimerAdd(timer);
            } else if (!(flags & EXE_TIMER_EARLIER_ONLY) ||
                       !ExeTimerEarlier(timer->key, wakeTime)) {
                timer->key = wakeTime;
            }
        }
        wake = timer->queued && ExeTimerTop() == timer;
    }
    if (wake)
        Win32EventSet(s_timerWake);
}

void ExeTimerDelete(ExeTimer* timer, uint32_t flags) {
    ASSERT(timer);
    FExeTimerProc proc;
    {
        std::lock_guard<std::recursive_mutex> guard(ExeTimerLock());
        if (timer->deleteLinked)
            ErrAssertFailed("!timer->deleteLink.IsLinked()", __FILE__, __LINE__);
        timer->deleteLinked = true;
        proc = timer->proc;
        ExeTimerDeleteList().push_back(timer);
    }
    // Let the timer thread free it now rather than at its next wake.
    Win32EventSet(s_timerWake);
    if (flags & EXE_TIMER_WAIT) {
        ExeAssertCanWait();
        while (s_timerRunningProc.load() == proc)
            Win32Sleep(1);
    }
}

void ExeTimerShutdown(uint32_t ms) {
    s_timerRunning.store(false);
    HExeThread thread;
    {
        std::lock_guard<std::recursive_mutex> guard(ExeTimerLock());
        thread = s_timerThread;
        s_timerThread = nullptr;
    }
    bool ended = true;
    if (thread) {
        Win32EventSet(s_timerWake);
        ended = Win32ThreadWait(thread, ms);
        Win32ThreadClose(thread);
    }
    if (ended && s_timerWake) {
        Win32EventClose(s_timerWake);
        s_timerWake = nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(ExeTimerLock());
    ExeTimerFreeDeleted();
    if (!ExeTimerQueue().empty())
        ErrAssertFailed("!s_timerProcs.Root()", __FILE__, __LINE__);
    if (W9xIdleProcCount())
        ErrAssertFailed("!s_idleProcs.Count()", __FILE__, __LINE__);
}
