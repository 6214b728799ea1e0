// The lock stands for the named mutex: it is dropped by the system when its holder ends, so a
// copy that ended without releasing it never blocks the next start ("abandoned").
#include "base/os/win32/OsInstance.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Instance.h"

static constexpr uint64_t OS_INSTANCE_WAIT_MS = 60000;
static constexpr uint32_t OS_INSTANCE_STEP_MS = 250;

// The held lock, process-wide: taken once at start-up.
static std::mutex s_instanceLock;
static Win32InstanceLock* s_instanceHeld;

int OsSingleInstance(const char16_t* title, int* timedOut) {
    ASSERT(title);
    ASSERT(timedOut);
    *timedOut = 0;
    char16_t name[256];
    StrPrintf(name, 256, u"TM-Mutex-Window-%s", title);

    std::lock_guard<std::mutex> hold(s_instanceLock);
    uint64_t start = Win32ClockGetMs();
    for (;;) {
        Win32InstanceLock* lock = nullptr;
        Win32InstanceOwner owner;
        switch (Win32InstanceTryLock(name, title, &lock, &owner)) {
            case EWin32InstanceResult::Acquired:
                if (s_instanceHeld)
                    Win32InstanceUnlock(s_instanceHeld);
                s_instanceHeld = lock;
                return 0;
            case EWin32InstanceResult::Failed:
                LogMsg(2, "CreateMutexA() failed with GetLastError() %x", Win32GetLastError());
                *timedOut = 1;
                return 1;
            case EWin32InstanceResult::HeldByOther:
                // The holder writes its record right after locking; until it has, it is still
                // starting, as a first copy whose window does not exist yet.
                if (owner.pid && !StrCmp(owner.text, title)) {
                    LogMsgW(2, u"Another copy (process %u) is running \"%s\"", owner.pid,
                            owner.text);
                    return 1;
                }
                break;
        }
        if (Win32ClockGetMs() - start >= OS_INSTANCE_WAIT_MS)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(OS_INSTANCE_STEP_MS));
    }
    *timedOut = 1;
    return 1;
}

void OsSingleInstanceRelease() {
    std::lock_guard<std::mutex> hold(s_instanceLock);
    Win32InstanceUnlock(s_instanceHeld);
    s_instanceHeld = nullptr;
}
