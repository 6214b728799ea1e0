// The memory front end over the C runtime heap. Blocks carry no header of ours.
#include "base/rtl/Mem.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/os/win32/exe/ExeHeap.h"
#include "base/rtl/Assert.h"
#include "platform/win32/Win32Heap.h"
#include "platform/win32/Win32Thread.h"

static void* ExeHeapCrtAlloc(size_t bytes) {
    return malloc(bytes);
}

static void ExeHeapCrtFree(void* block) {
    free(block);
}

static void* ExeHeapCrtRealloc(void* block, size_t bytes) {
    return realloc(block, bytes);
}

// The runtime has no in-place resize: a block may only use the slack it already has.
static void* ExeHeapCrtExpand(void* block, size_t bytes) {
    return Win32HeapBlockSize(block) >= bytes ? block : nullptr;
}

static size_t ExeHeapCrtSize(const void* block) {
    return Win32HeapBlockSize(block);
}

static void ExeHeapCrtEnumerate(ExeHeapReport*) {}

static const ExeHeapClientOps s_crtClient = {ExeHeapCrtAlloc,  ExeHeapCrtFree, ExeHeapCrtRealloc,
                                             ExeHeapCrtExpand, ExeHeapCrtSize, ExeHeapCrtEnumerate};

struct IExeHeapState {
    std::atomic<const ExeHeapClientOps*> client{&s_crtClient};
    std::atomic<uint32_t> abnormalExit{0};
    // 0 until the first out-of-memory report starts; only that thread writes the report.
    std::atomic<uint32_t> outOfMemoryGuard{0};
};

// Built on first use, which may come from another unit's static initialiser.
static IExeHeapState& ExeHeap() {
    static IExeHeapState* s_state = [] {
        static IExeHeapState state;
        atexit(ExeHeapExitHandler);
        return &state;
    }();
    return *s_state;
}

static const ExeHeapClientOps& ExeHeapClient() {
    return *ExeHeap().client.load(std::memory_order_acquire);
}

void ExeHeapSetClient(const ExeHeapClientOps* ops) {
    ExeHeap().client.store(ops ? ops : &s_crtClient, std::memory_order_release);
}

bool ExeHeapIsAbnormalExit() {
    return ExeHeap().abnormalExit.load() != 0;
}

void MemSetAbnormalExit() {
    ExeHeap().abnormalExit.store(1);
}

void ExeHeapExitHandler() {
    if (ExeHeapIsAbnormalExit())
        return;
    ExeHeapReport report = {"MemLeak.log", true, 0};
    ExeHeapClient().enumerate(&report);
}

[[noreturn]] static void MemOutOfMemory(const char* file, int line) {
    if (ExeHeap().outOfMemoryGuard.exchange(1)) {
        // Another thread is writing the report and will end the process: this one stops here
        // for good (unwinding it could run code that allocates again).
        for (;;)
            Win32Sleep(1000);
    }
    ExeHeapReport report = {"MemErr.log", false, 0};
    ExeHeapClient().enumerate(&report);
    ErrAssertFailed("Out of memory", file, line);
}

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    void* block = ExeHeapClient().alloc(bytes);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        memset(block, 0, bytes);
    return block;
}

void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line) {
    void* block = MemAlloc(bytes, flags, file, line);
    memcpy(block, source, bytes);
    return block;
}

void MemFree(void* block) {
    if (block)
        ExeHeapClient().free(block);
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    if (flags & MEM_FLAG_INPLACE)
        return ExeHeapClient().expand(block, bytes);
    void* moved = ExeHeapClient().realloc(block, bytes);
    if (!moved)
        MemOutOfMemory(file, line);
    return moved;
}

size_t MemSize(const void* block) {
    return ExeHeapClient().size(block);
}
