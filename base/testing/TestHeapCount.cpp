/*
 * Puts malloc-backed functions in front of the heap and counts, in one process-wide atomic, the
 * calls that ask for or resize a block. Counters share that total and the one client setting, so
 * only one may live at a time.
 */
#include "base/testing/TestHeapCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "base/os/win32/exe/ExeHeap.h"

namespace {

std::atomic<uint64_t> s_blocks{0};

void* CountingAlloc(size_t bytes) {
    ++s_blocks;
    return malloc(bytes);
}

void* CountingRealloc(void* block, size_t bytes) {
    ++s_blocks;
    return realloc(block, bytes);
}

// Never moves the block: it succeeds only when malloc's own slack already covers the request, and
// is not counted.
void* CountingExpand(void* block, size_t bytes) {
    return malloc_usable_size(block) >= bytes ? block : nullptr;
}

size_t CountingSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

void CountingEnumerate(ExeHeapReport*) {}

const ExeHeapClientOps s_counting = {CountingAlloc,  free,         CountingRealloc,
                                     CountingExpand, CountingSize, CountingEnumerate};

}   // namespace

CTestHeapCounter::CTestHeapCounter() {
    s_blocks = 0;
    ExeHeapSetClient(&s_counting);
}

CTestHeapCounter::~CTestHeapCounter() {
    ExeHeapSetClient(nullptr);
}

uint64_t CTestHeapCounter::Count() const {
    return s_blocks.load();
}

void CTestHeapCounter::Reset() {
    s_blocks = 0;
}
