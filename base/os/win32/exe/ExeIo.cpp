// The operating-system operations table and the executive's process set-up. The table is the
// seam between the public calls and one implementation of them (exe/w9x over the kernel
// stand-in); it is filled before main and never changes afterwards.
#include "base/os/win32/exe/ExeInt.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"

static thread_local uint32_t t_failWaitCall;

void ExeSetFailWaitCall(uint32_t value) {
    t_failWaitCall = value;
}

uint32_t ExeGetFailWaitCall() {
    return t_failWaitCall;
}

void ExeAssertCanWait() {
    if (t_failWaitCall)
        ErrAssertFailed("AssertCanWait", __FILE__, __LINE__);
}

static void ExeNotImplemented() {
    ErrAssertFailed("Not implemented", __FILE__, __LINE__);
}

static void ExeSocketSetNotifyProc() {
    ErrAssertFailed("SocketSetNotifyProc", __FILE__, __LINE__);
}

static void ExeNoOp() {}

static uint32_t ExeConstantOne() {
    return 1;
}

static uint32_t ExeConstantZero() {
    return 0;
}

static void* ExeAllocBuffer(uint32_t bytes) {
    return MEMALLOC(bytes, 0);
}

static void ExeFreeBuffer(void* block) {
    MemFree(block);
}

// The workers first: a task still queued may be about to write to a socket. The lookup thread
// is a named thread too, so it must be gone before the named threads are checked.
static void ExeDestroy(uint32_t ms) {
    W9xDestroy(ms);
    W9xSocketStop(ms);
    ExeAddrLookupStop(ms);
}

static void ExeFillApi(ExeApi* api) {
    ASSERT(!api->initialize);
    *api = ExeApi{
        W9xSignalShutdown,
        W9xWaitShutdown,
        W9xInitialize,
        ExeDestroy,
        W9xSleep,
        ExeNotImplemented,
        ExeAllocBuffer,
        ExeFreeBuffer,
        W9xFileOpen,
        W9xFileCreate,
        W9xFileClose,
        W9xFileRead,
        W9xFileWrite,
        W9xFileFlush,
        ExeConstantOne,
        W9xWaitTask,
        W9xFileBarrier,
        W9xFileSetTime,
        W9xSocketConnect,
        W9xSocketCancelConnects,
        W9xSocketWrite,
        W9xSocketWriteNotify,
        W9xSocketShutdown,
        W9xSocketDelete,
        ExeSocketSetNotifyProc,
        ExeNoOp,
        W9xSocketSetDelay,
        ExeConstantZero,
        ExeNoOp,
        ExeNoOp,
    };
}

// Construct-on-first-use: a unit initialiser elsewhere may reach the table before this unit's
// own set-up object has run.
const ExeApi& ExeGetApi() {
    static const ExeApi api = [] {
        ExeApi filled{};
        ExeFillApi(&filled);
        return filled;
    }();
    return api;
}

namespace {
// The executive's process set-up: the table is in place before main. The per-thread "must not
// block" flag needs no allocation here (thread_local), and the socket and lookup threads start
// on first use.
struct CExeIoSetup {
    CExeIoSetup() { (void)ExeGetApi(); }
} s_exeIoSetup;
}   // namespace
