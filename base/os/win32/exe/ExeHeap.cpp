// The memory front end over the C runtime heap. Blocks carry no header of ours.
#include "base/rtl/Mem.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "base/rtl/Assert.h"

[[noreturn]] static void MemOutOfMemory(const char* file, int line) {
    ErrAssertFailed("Out of memory", file, line);
}

void* MemAlloc(size_t bytes, uint32_t flags, const char* file, int line) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    void* block = malloc(bytes);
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
    free(block);
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* file, int line) {
    if (bytes >= MAX_ALLOC)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    if (flags & MEM_FLAG_INPLACE)
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    void* moved = realloc(block, bytes);
    if (!moved)
        MemOutOfMemory(file, line);
    return moved;
}

size_t MemSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}
