// base/rtl/Mem.h: the memory front end every unit allocates through. Any thread.
// Blocks are the C runtime's own (no header); running out of memory ends the program.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t MAX_ALLOC = 0x7fffffff;

enum : uint32_t {
    MEM_FLAG_INPLACE = 1,   // reallocation: grow or shrink in place only, else fail with null
    MEM_FLAG_ZERO = 2,      // fresh allocation: zero the new block
};

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line);
void* MemDup(const void* source, size_t bytes, uint32_t flags, const char* file, int line);
void MemFree(void* block);
void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line);
size_t MemSize(const void* block);

// Fatal paths (crash reports, deadlock, disk full) mark the exit abnormal so that the heap
// client's exit handler writes no leak report.
void MemSetAbnormalExit();

#define MEMALLOC(bytes, flags) MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEMDUP(source, bytes, flags) MemDup((source), (bytes), (flags), __FILE__, __LINE__)
#define MEMREALLOC(block, bytes, flags) MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)

// Byte helpers and the system's memory figures. Any thread; no state.
struct MemSystemStatus {   // mebibytes (bytes >> 20) unless noted
    uint32_t totalPhys, availPhys;
    uint32_t totalPageFile, availPageFile;
    uint32_t totalVirtual, availVirtual;
    uint32_t memoryLoad;   // percent
};

void MemCopy(void* dest, const void* src, size_t bytes);   // areas must not overlap
void MemMove(void* dest, const void* src, size_t bytes);
void MemSet(void* dest, int value, size_t bytes);
void MemZero(void* dest, size_t bytes);
int MemCmp(const void* a, const void* b, size_t bytes);   // -1, 0, 1 by the first byte, unsigned
void MemCopyDwords(void* dest, const void* src, size_t count);
void MemGetSystemStatus(MemSystemStatus* status);
