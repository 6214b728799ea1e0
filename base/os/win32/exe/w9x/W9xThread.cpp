// The worker machinery: two "W9xWorker" threads that run queued tasks and the idle procedures,
// the shut-down events, and waiting for a task.
//
// Invariants:
// 1. A task is on the pending list, then on the running list, then freed; both lists, task ids
//    and waiter lists change only under the worker lock.
// 2. A task holds one reference to its target from queueing until after its run, so a closed
//    file stays alive until its last queued task has finished.
// 3. At most one worker is the idle runner: the one that moved the idle-runner counter from -1
//    to 0 (W9xWorkerProc). It keeps the role only while an idle procedure wants to run at once.
// 4. Tasks of one target run in queue order: a worker takes the target's lock before it lets go
//    of the worker lock, so the next worker cannot start the target's next task ahead of it.
// 5. A worker takes no task of a target whose I/O is running (m_ioRunning): it would only block
//    on the target's lock and have to be woken again when the lock is free, a hand-off that
//    costs more than a small write or a flush. The worker running the I/O wakes the other one
//    when it ends and a task of the target waits, so that the next task still runs while a
//    notification holds the first worker up; mostly the first worker takes it itself.
// 6. A waiter without limit runs the pending tasks of its task's target itself, in queue order up
//    to its own, and claims the target meanwhile (m_claimed): workers take none of its tasks and
//    queueing wakes none for it, so the requests that a caller waits for run on the caller with no
//    hand-off to a worker and back. When the last claim ends, a worker is woken for the tasks it
//    left behind.
#include <algorithm>
#include <chrono>
#include <list>
#include <thread>
#include <vector>

#include "base/os/win32/exe/ExeInt.h"
#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Prop.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Thread.h"

namespace {
struct CW9xTask {
    CExeTarget* target;
    void* op;
    uint32_t id;
    std::vector<Win32Event*> waiters;   // auto-reset events of the threads waiting for it
};
}   // namespace

// Under the worker lock unless noted. The lists and locks are never destroyed: the exit handler
// that stops the workers runs after the destructors of function-local statics made later.
static HExeThread s_workers[2];
static Win32Event* s_destroyEvent;    // manual reset
static Win32Event* s_signalEvent;     // auto reset
static Win32Event* s_shutdownEvent;   // manual reset; once set, stays set
static bool s_destroying;
static uint32_t s_lastTaskId;
static std::list<CW9xTask*>& W9xPending() {
    // Never destroyed (above).
    static auto* pending = new std::list<CW9xTask*>;
    return *pending;
}
static std::list<CW9xTask*>& W9xRunning() {
    // Never destroyed (above).
    static auto* running = new std::list<CW9xTask*>;
    return *running;
}

// -1 when no worker runs the idle procedures (no lock: atomic).
static std::atomic<int32_t> s_idleRunner{-1};

// The idle procedures, under their own lock.
static std::mutex& W9xIdleLock() {
    // Never destroyed (above).
    static auto* lock = new std::mutex;
    return *lock;
}
static TArray<FExeIdleProc>& W9xIdleProcs() {
    // Never destroyed (above).
    static auto* procs = new TArray<FExeIdleProc>;
    return *procs;
}

std::recursive_mutex& W9xWorkerLock() {
    // Never destroyed (above).
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

void W9xSetLastTaskId(uint32_t id) {
    std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
    s_lastTaskId = id;
}

// ---- Idle procedures ----

void ExeIdleProcRegister(FExeIdleProc proc) {
    ExeLazyStart();
    std::lock_guard<std::mutex> guard(W9xIdleLock());
    W9xIdleProcs().Add(proc);
}

void ExeIdleProcUnregister(FExeIdleProc proc) {
    std::lock_guard<std::mutex> guard(W9xIdleLock());
    TArray<FExeIdleProc>& procs = W9xIdleProcs();
    for (uint32_t i = 0; i < procs.Count(); ++i) {
        if (procs[i] == proc) {
            procs.DeleteUnordered(i);
            return;
        }
    }
}

uint32_t W9xIdleProcCount() {
    std::lock_guard<std::mutex> guard(W9xIdleLock());
    return W9xIdleProcs().Count();
}

// Runs on a copy so that no lock is held while the procedures run: one unregistered meanwhile
// may still be called once.
static uint32_t W9xRunIdleProcs(uint32_t now, uint32_t worker) {
    PropContextSet(nullptr);
    TArray<FExeIdleProc> procs;
    {
        std::lock_guard<std::mutex> guard(W9xIdleLock());
        procs = W9xIdleProcs();
    }
    // The idle procedures may block; what the worker runs outside them (notifications) may not.
    ExeSetFailWaitCall(0);
    uint32_t smallest = EXE_INFINITE;
    for (uint32_t i = 0; i < procs.Count(); ++i)
        smallest = std::min(smallest, procs[i](now, worker));
    ExeSetFailWaitCall(1);
    PropContextSet(nullptr);
    return smallest;
}

// ---- Tasks ----

// Under the worker lock: a worker may start a task of the target now (invariants 5 and 6).
static bool W9xTargetFree(const CExeTarget* target) {
    return !target->m_ioRunning.load() && !target->m_claimed;
}

// Under the worker lock: a pending task of `of`, or without `of` one that a worker may start now.
// A long queue of one busy target (bulk writes behind a flush) is not walked for every task: only
// tasks of other targets can be runnable then.
static bool W9xAnyRunnable(const CExeTarget* of = nullptr, const CExeTarget* busy = nullptr) {
    if (of)
        return of->m_pending != 0;
    if (busy && W9xPending().size() == busy->m_pending)
        return false;
    for (const CW9xTask* task : W9xPending()) {
        if (W9xTargetFree(task->target))
            return true;
    }
    return false;
}

// Under the worker lock: takes a task off the pending list.
static CW9xTask* W9xTakePending(std::list<CW9xTask*>::iterator at) {
    CW9xTask* task = *at;
    W9xPending().erase(at);
    --task->target->m_pending;
    return task;
}

// The calling thread's wake hold (ExeTaskWakeHold) and whether it owes the workers a wake.
static thread_local uint32_t t_wakeHold;
static thread_local bool t_wakeOwed;

uint32_t W9xTaskQueue(CExeTarget* target, void* op) {
    auto* task = new CW9xTask{target, op, 0, {}};
    Win32Event* signal;
    uint32_t id;
    {
        std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
        if (s_destroying)
            ErrAssertFailed("!s_destroying", __FILE__, __LINE__);
        ASSERT(s_signalEvent);   // the open that made the target started the workers
        target->m_refCount.fetch_add(1);
        if (++s_lastTaskId == 0)
            s_lastTaskId = 1;
        id = task->id = s_lastTaskId;
        W9xPending().push_back(task);
        ++target->m_pending;
        // A task behind running I/O of its target is passed on when that ends (invariant 5), one
        // of a claimed target when the claim ends (invariant 6).
        signal = W9xTargetFree(target) ? s_signalEvent : nullptr;
    }
    // From here on a worker may already have run and freed the task.
    if (signal && t_wakeHold)
        t_wakeOwed = true;
    else if (signal)
        Win32EventSet(signal);
    return id;
}

// Under the worker lock: settles the calling thread's owed wake, returning the event to set once
// the lock is let go (a worker woken while it is held would only block on it), or null.
static Win32Event* W9xOwedWake() {
    if (!t_wakeOwed)
        return nullptr;
    t_wakeOwed = false;
    return W9xAnyRunnable() ? s_signalEvent : nullptr;
}

// Puts a new event on the task's waiters and lets go of the worker lock, paying a wake this
// thread owes once the lock is free; the caller waits on the event it gets.
static Win32Event* W9xJoinWaiters(std::unique_lock<std::recursive_mutex>& lock, CW9xTask* task) {
    Win32Event* owed = W9xOwedWake();
    Win32Event* waiter = Win32EventCreate(false, false);
    task->waiters.push_back(waiter);
    lock.unlock();
    if (owed)
        Win32EventSet(owed);
    return waiter;
}

static void W9xPayOwedWake() {
    if (!t_wakeOwed)
        return;
    Win32Event* signal;
    {
        std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
        signal = W9xOwedWake();
    }
    if (signal)
        Win32EventSet(signal);
}

void ExeTaskWakeHold() {
    ++t_wakeHold;
}

void ExeTaskWakeRelease() {
    ASSERT(t_wakeHold);
    if (!--t_wakeHold)
        W9xPayOwedWake();
}

void W9xTargetIoDone(CExeTarget* target) {
    std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
    ASSERT(target->m_ioRunning);
    if (!--target->m_ioRunning && !target->m_claimed && W9xAnyRunnable(target))
        Win32EventSet(s_signalEvent);
}

void W9xTargetRelease(CExeTarget* target) {
    int32_t prevCount = target->m_refCount.fetch_sub(1);
    if (!prevCount)
        ErrAssertFailed("prevCount", __FILE__, __LINE__);
    if (prevCount == 1)
        delete target;
}

// Runs a task taken off the pending list; the worker lock is held on entry and released inside.
static void W9xRunTask(std::unique_lock<std::recursive_mutex>& lock, CW9xTask* task) {
    W9xRunning().push_back(task);
    ++task->target->m_ioRunning;
    // Two queueing calls may have set the auto-reset signal only once between them: pass the
    // wake on, or the other worker could sleep while this one is held up by a notification.
    if (W9xAnyRunnable(nullptr, task->target))
        Win32EventSet(s_signalEvent);
    task->target->Run(task->op, lock, task->id);
    ASSERT(!lock.owns_lock());
    task->target->FreeOp(task->op);
    lock.lock();
    W9xRunning().remove(task);
    for (Win32Event* waiter : task->waiters)
        Win32EventSet(waiter);
    W9xTargetRelease(task->target);
    lock.unlock();
    delete task;
}

// Runs the first pending task whose target has no I/O running, if any (invariant 5).
static bool W9xRunOneTask() {
    std::unique_lock<std::recursive_mutex> lock(W9xWorkerLock());
    std::list<CW9xTask*>& pending = W9xPending();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (!W9xTargetFree((*it)->target))
            continue;
        W9xRunTask(lock, W9xTakePending(it));
        return true;
    }
    return false;
}

static CW9xTask* W9xFindTask(uint32_t taskId) {
    for (CW9xTask* task : W9xPending())
        if (task->id == taskId)
            return task;
    for (CW9xTask* task : W9xRunning())
        if (task->id == taskId)
            return task;
    return nullptr;
}

// The target's oldest task on the running list (its I/O, or only its notification, in
// progress), or null.
static CW9xTask* W9xRunningTaskOf(const CExeTarget* target) {
    for (CW9xTask* task : W9xRunning())
        if (task->target == target)
            return task;
    return nullptr;
}

// How long a waiter watches a task of its target that runs elsewhere before it sleeps: long
// enough for a small write, far shorter than a wake-up on a busy machine.
constexpr std::chrono::nanoseconds W9X_WAIT_SPIN{20000};

// A waiter without limit (invariant 6): the hand-off to a worker and back costs more than a small
// read or write, so the waiter runs its target's pending tasks itself, one at a time in queue
// order, until its own task is done. Their notifications run here too, under the same rule as on
// a worker: they must not wait. While a task of the target runs elsewhere, the waiter watches for
// its I/O to end for a moment, then sleeps until that task is done. The worker lock is held on
// entry and on return.
static void W9xWaitRunningAhead(std::unique_lock<std::recursive_mutex>& lock, CW9xTask* task) {
    const uint32_t taskId = task->id;
    CExeTarget* target = task->target;
    target->m_refCount.fetch_add(1);   // for the claim's end, after the last task let go
    ++target->m_claimed;
    std::list<CW9xTask*>& pending = W9xPending();
    // The target's tasks run in queue order and task ids grow in that order, so the first queued
    // task of the target tells whether the waiter's own is still queued: it is not looked up in a
    // long queue for every task.
    for (;;) {
        if (!target->m_ioRunning.load()) {
            auto next = std::find_if(pending.begin(), pending.end(),
                                     [target](const CW9xTask* t) { return t->target == target; });
            if (next != pending.end() && int32_t((*next)->id - taskId) <= 0) {
                CW9xTask* run = W9xTakePending(next);
                const bool own = run->id == taskId;
                uint32_t failWait = ExeGetFailWaitCall();
                ExeSetFailWaitCall(1);
                W9xRunTask(lock, run);
                ExeSetFailWaitCall(failWait);
                lock.lock();
                if (own)
                    break;
                continue;
            }
            // Nothing of the target is queued up to the task: it is done, or its notification
            // runs elsewhere.
            if (std::find_if(W9xRunning().begin(), W9xRunning().end(), [taskId](const CW9xTask* t) {
                    return t->id == taskId;
                }) == W9xRunning().end())
                break;
        } else {
            lock.unlock();
            auto until = std::chrono::steady_clock::now() + W9X_WAIT_SPIN;
            while (target->m_ioRunning.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
            if (!target->m_ioRunning.load())
                continue;
        }
        // Only the notification of this task, or the I/O of an earlier one, is left to wait for.
        CW9xTask* running = W9xRunningTaskOf(target);
        if (!running)
            continue;
        Win32Event* waiter = W9xJoinWaiters(lock, running);
        (void)Win32EventWait(waiter, WIN32_WAIT_INFINITE);
        Win32EventClose(waiter);
        lock.lock();
    }
    // A waiter that holds wakes pays this one with the rest of its owed wakes.
    if (!--target->m_claimed && W9xTargetFree(target) && W9xAnyRunnable(target)) {
        if (t_wakeHold)
            t_wakeOwed = true;
        else
            Win32EventSet(s_signalEvent);
    }
    W9xTargetRelease(target);
}

uint32_t W9xWaitTask(ExeFile*, uint32_t taskId, uint32_t ms) {
    std::unique_lock<std::recursive_mutex> lock(W9xWorkerLock());
    CW9xTask* task = W9xFindTask(taskId);
    if (!task)
        return 1;
    if (!ms)
        return 0;
    if (ms == EXE_INFINITE) {
        W9xWaitRunningAhead(lock, task);
        return 1;
    }
    Win32Event* waiter = W9xJoinWaiters(lock, task);
    bool done = Win32EventWait(waiter, ms);
    if (!done) {
        lock.lock();
        // The task may have finished meanwhile; then its waiter list is gone with it.
        if (CW9xTask* still = W9xFindTask(taskId)) {
            auto& waiters = still->waiters;
            waiters.erase(std::remove(waiters.begin(), waiters.end(), waiter), waiters.end());
        }
        lock.unlock();
    }
    Win32EventClose(waiter);
    return done ? 1 : 0;
}

// ---- Workers ----

static uint32_t W9xWorkerProc(void* data) {
    const uint32_t worker = uint32_t(uintptr_t(data)) + 1;
    ExeHiResClock clock;
    clock.Init();
    Win32Event* events[2];
    {
        std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
        events[0] = s_destroyEvent;
        events[1] = s_signalEvent;
    }
    bool runner = false;
    for (;;) {
        uint32_t wait = EXE_INFINITE;
        if (!runner) {
            if (s_idleRunner.fetch_add(1) + 1 == 0)
                runner = true;
            else
                s_idleRunner.fetch_sub(1);
        }
        bool runTasks = true;
        if (runner) {
            wait = W9xRunIdleProcs(clock.Read(), worker);
            if (wait) {
                s_idleRunner.fetch_sub(1);
                runner = false;
            } else {
                runTasks = false;   // the other worker takes the tasks meanwhile
            }
        }
        if (runTasks && W9xRunOneTask())
            wait = 0;
        int which = wait ? Win32EventWaitAny(events, 2, wait) : Win32EventWaitAny(events, 1, 0);
        if (which == 0)
            break;
    }
    if (runner)
        s_idleRunner.fetch_sub(1);
    return 0;
}

// Under the worker lock.
static void W9xCreateEvents() {
    if (!s_shutdownEvent)
        s_shutdownEvent = Win32EventCreate(true, false);
    if (!s_signalEvent)
        s_signalEvent = Win32EventCreate(false, false);
}

void W9xInitialize() {
    std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
    s_destroying = false;
    if (s_destroyEvent)
        Win32EventReset(s_destroyEvent);
    else
        s_destroyEvent = Win32EventCreate(true, false);
    // The shut-down event is not reset here: a shut-down signalled before this (lazy) start
    // must not be lost.
    W9xCreateEvents();
    for (uintptr_t index = 0; index < 2; ++index) {
        if (!s_workers[index])
            s_workers[index] = ExeThreadCreate(W9xWorkerProc, (void*)index, u"W9xWorker");
    }
}

void W9xDestroy(uint32_t ms) {
    std::unique_lock<std::recursive_mutex> lock(W9xWorkerLock());
    while (!W9xPending().empty() || !W9xRunning().empty()) {
        lock.unlock();
        Win32Sleep(10);
        lock.lock();
    }
    s_destroying = true;
    if (s_destroyEvent)
        Win32EventSet(s_destroyEvent);
    lock.unlock();
    bool allEnded = true;
    for (int index = 1; index >= 0; --index) {
        if (!s_workers[index])
            continue;
        allEnded &= Win32ThreadWait(s_workers[index], ms);
        Win32ThreadClose(s_workers[index]);
        s_workers[index] = nullptr;
    }
    lock.lock();
    // A worker that did not end in time still uses the events: leave them to it.
    if (allEnded) {
        for (Win32Event** event : {&s_destroyEvent, &s_shutdownEvent, &s_signalEvent}) {
            if (*event)
                Win32EventClose(*event);
            *event = nullptr;
        }
    }
}

void W9xSignalShutdown() {
    std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
    W9xCreateEvents();
    Win32EventSet(s_shutdownEvent);
}

void W9xWaitShutdown() {
    Win32Event* shutdown;
    {
        std::lock_guard<std::recursive_mutex> guard(W9xWorkerLock());
        W9xCreateEvents();
        Win32EventSet(s_signalEvent);
        shutdown = s_shutdownEvent;
    }
    Win32EventWait(shutdown, WIN32_WAIT_INFINITE);
}

void W9xSleep(uint32_t ms) {
    W9xPayOwedWake();
    Win32Sleep(ms);
}
