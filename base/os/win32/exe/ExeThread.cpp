// Named threads and the watchdog. Every thread the program starts through ExeThreadCreate is in
// one list (under the thread-list lock) so that a deadlock check can name all of them; the
// watchdog thread offers that check on a key combination.
#include <cstring>
#include <list>
#include <vector>

#include "base/os/win32/exe/ExeInt.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Assert.h"
#include "platform/win32/Win32Event.h"
#include "platform/win32/Win32Keyboard.h"
#include "platform/win32/Win32Msg.h"
#include "platform/win32/Win32Thread.h"

namespace {
struct CExeThreadRecord {
    std::list<CExeThreadRecord*>::iterator link;   // its place in ExeThreadList()
    FExeThreadProc proc;
    void* data;
    std::atomic<uint64_t> threadId{0};   // set by the thread itself once it runs
    // Set under ExeThreadLock() as soon as it started; alive while the record is linked, since
    // the thread unlinks the record before its procedure's end.
    Win32Thread* thread = nullptr;
    char16_t name[16];
};
}   // namespace

static std::recursive_mutex& ExeThreadLock() {
    // Never destroyed: used until the exit handler ends.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

// Under ExeThreadLock().
static std::list<CExeThreadRecord*>& ExeThreadList() {
    // Never destroyed: used until the exit handler ends.
    static auto* list = new std::list<CExeThreadRecord*>;
    return *list;
}

// Watchdog state, under ExeThreadLock() except the atomics.
static std::atomic<uint32_t> s_watchFlags{0};
static std::atomic<uint32_t> s_watchStarted{0};
static std::atomic<bool> s_watchStop{false};
static Win32Event* s_watchEvent;   // auto reset
static Win32Thread* s_watchThread;

// The deadlock-check chord as the keyboard holds it now: D, L, Alt, Shift and Ctrl all down.
static bool ExeThreadChordHeld() {
    for (uint32_t vk : {uint32_t('D'), uint32_t('L'), uint32_t(VK_MENU), uint32_t(VK_SHIFT),
                        uint32_t(VK_CONTROL)})
        if (!Win32KeyboardIsAsyncKeyDown(vk))
            return false;
    return true;
}

static std::atomic<FExeKeysHeld> s_keysHeld{ExeThreadChordHeld};

void ExeThreadSetKeysHeldProc(FExeKeysHeld proc) {
    s_keysHeld.store(proc ? proc : ExeThreadChordHeld);
}

static uint32_t ExeThreadStart(void* param) {
    auto* record = static_cast<CExeThreadRecord*>(param);
    record->threadId.store(Win32ThreadCurrentId());
    ExePerfIncrement(IOPERF_THREADS_STARTED);
    ExePerfIncrement(IOPERF_THREADS_RUNNING);
    uint32_t result = record->proc(record->data);
    {
        std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
        ExeThreadList().erase(record->link);
    }
    delete record;
    ExePerfDecrement(IOPERF_THREADS_RUNNING);
    return result;
}

HExeThread ExeThreadCreate(FExeThreadProc proc, void* data, const char16_t* name) {
    auto* record = new CExeThreadRecord;
    record->proc = proc;
    record->data = data;
    char narrow[16] = {};
    size_t length = 0;
    for (; name && name[length] && length < 15; ++length) {
        record->name[length] = name[length];
        narrow[length] = name[length] < 0x80 ? char(name[length]) : '?';
    }
    record->name[length] = 0;
    // The record is linked before the thread starts, as a suspended thread would be: the thread
    // unlinks and frees it when its procedure returns.
    std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
    std::list<CExeThreadRecord*>& list = ExeThreadList();
    record->link = list.insert(list.end(), record);
    Win32Thread* thread = Win32ThreadStart(ExeThreadStart, record, narrow);
    if (!thread) {
        ExeLog(2, "%s (%u)", __FILE__, 0u);
        ErrAssertFailed("_beginthreadex", __FILE__, __LINE__);
    }
    record->thread = thread;
    return thread;
}

void ExeThreadWaitAndClose(HExeThread thread) {
    Win32ThreadWait(thread, WIN32_WAIT_INFINITE);
    Win32ThreadClose(thread);
}

void ExeThreadEnumerate(FExeThreadVisit proc, void* param) {
    std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
    for (CExeThreadRecord* record : ExeThreadList())
        proc(record->name, record->threadId.load(), param);
}

static std::atomic<FExeDeadlockReport> s_deadlockReport{nullptr};

void ExeThreadSetDeadlockReportProc(FExeDeadlockReport proc) {
    s_deadlockReport.store(proc);
}

// Names every named thread in the log, then has the report stop, dump and resume them. The lock
// stays held throughout, so no listed thread can end (and free its record) meanwhile; the list is
// copied first because nothing may allocate or log once the threads are stopped.
static void ExeReportDeadlock() {
    std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
    std::vector<ErrDeadlockThread> threads;
    for (CExeThreadRecord* record : ExeThreadList()) {
        char narrow[16] = {};
        for (size_t i = 0; i < 15 && record->name[i]; ++i)
            narrow[i] = record->name[i] < 0x80 ? char(record->name[i]) : '?';
        uint64_t threadId = record->threadId.load();
        ExeLog(2, "Thread %s (%llu)", narrow, (unsigned long long)threadId);
        threads.push_back(
            ErrDeadlockThread{record->name, threadId, {}, nullptr, 0, record->thread});
    }
    FExeDeadlockReport report = s_deadlockReport.load();
    (report ? report : ErrReportDeadlock)(threads.data(), uint32_t(threads.size()));
}

static uint32_t ExeWatchdogProc(void*) {
    for (;;) {
        Win32EventWait(s_watchEvent, 5000);
        if (s_watchStop.load())
            return 0;
        std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
        if ((s_watchFlags.load() & EXE_WATCH_KEY_CHECK) && s_keysHeld.load()())
            ExeReportDeadlock();
    }
}

void ExeThreadSetWatchFlags(uint32_t set, uint32_t clear) {
    uint32_t flags = s_watchFlags.load();
    while (!s_watchFlags.compare_exchange_weak(flags, (flags | set) & ~clear)) {
    }
    if (!set || s_watchStarted.exchange(1))
        return;
    std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
    s_watchStop.store(false);
    s_watchEvent = Win32EventCreate(false, false);
    s_watchThread = Win32ThreadStart(ExeWatchdogProc, nullptr, "ExeWatchdog");
    if (!s_watchThread)
        ExeFatal("_beginthreadex %#x", 0u);
    Win32ThreadSetHighestPriority(s_watchThread);
}

uint32_t ExeThreadGetWatchFlags() {
    return s_watchFlags.load();
}

void ExeThreadShutdown(uint32_t ms) {
    Win32Thread* watchdog;
    {
        std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
        watchdog = s_watchThread;
        s_watchThread = nullptr;
    }
    if (watchdog) {
        s_watchStop.store(true);
        Win32EventSet(s_watchEvent);
        bool ended = Win32ThreadWait(watchdog, ms);
        Win32ThreadClose(watchdog);
        if (ended) {
            Win32EventClose(s_watchEvent);
            s_watchEvent = nullptr;
        }
        s_watchStarted.store(0);
    }
    for (uint32_t waited = 0; ExeGetPerfCounter(IOPERF_THREADS_RUNNING) && waited < 10000;
         waited += 10)
        ExeGetApi().sleep(10);
    std::lock_guard<std::recursive_mutex> guard(ExeThreadLock());
    if (!ExeThreadList().empty()) {
        ExeLog(2, "Deadlock on shutdown");
        ExeReportDeadlock();
    }
}
