// Byte helpers, the system memory status and the global allocation operators, which route every
// C++ allocation through the memory front end.
#include <cstring>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "platform/win32/Win32MemStatus.h"

void MemCopy(void* dest, const void* src, size_t bytes) {
    if (bytes)
        memcpy(dest, src, bytes);
}

void MemMove(void* dest, const void* src, size_t bytes) {
    if (bytes)
        memmove(dest, src, bytes);
}

void MemSet(void* dest, int value, size_t bytes) {
    if (bytes)
        memset(dest, value, bytes);
}

void MemZero(void* dest, size_t bytes) {
    if (bytes)
        memset(dest, 0, bytes);
}

int MemCmp(const void* a, const void* b, size_t bytes) {
    int result = bytes ? memcmp(a, b, bytes) : 0;
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void MemCopyDwords(void* dest, const void* src, size_t count) {
    auto* to = static_cast<unsigned char*>(dest);
    const auto* from = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < count; ++i)   // first to last, as callers that overlap forward expect
        memcpy(to + i * 4, from + i * 4, 4);
}

static uint32_t MemMebibytes(uint64_t bytes) {
    uint64_t mib = bytes >> 20;
    return mib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(mib);
}

void MemGetSystemStatus(MemSystemStatus* status) {
    ASSERT(status);
    Win32MemStatus system;
    (void)Win32MemGetStatus(&system);   // all zero when the system cannot tell
    status->totalPhys = MemMebibytes(system.totalPhys);
    status->availPhys = MemMebibytes(system.availPhys);
    status->totalPageFile = MemMebibytes(system.totalPageFile);
    status->availPageFile = MemMebibytes(system.availPageFile);
    status->totalVirtual = MemMebibytes(system.totalVirtual);
    status->availVirtual = MemMebibytes(system.availVirtual);
    status->memoryLoad = system.memoryLoad;
}

void* operator new(size_t bytes) {
    return MemAlloc(bytes, 0, "base/rtl/mem", __LINE__);
}

void* operator new[](size_t bytes) {
    return MemAlloc(bytes, 0, "base/rtl/mem", __LINE__);
}

// The nothrow forms too (the standard library's temporary buffers use them): every form of
// new must come from the same allocator as the deletes above.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    return MemAlloc(bytes, 0, "base/rtl/mem", __LINE__);
}

void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    return MemAlloc(bytes, 0, "base/rtl/mem", __LINE__);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MemFree(block);
}

void operator delete(void* block) noexcept {
    MemFree(block);
}

void operator delete[](void* block) noexcept {
    MemFree(block);
}

void operator delete(void* block, size_t) noexcept {
    MemFree(block);
}

void operator delete[](void* block, size_t) noexcept {
    MemFree(block);
}
