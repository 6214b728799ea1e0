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

#define MEMALLOC(bytes, flags) MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEMDUP(source, bytes, flags) MemDup((source), (bytes), (flags), __FILE__, __LINE__)
#define MEMREALLOC(block, bytes, flags) MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)
