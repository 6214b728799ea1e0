/*
 * Asks malloc_usable_size, whose answer can exceed the size originally requested.
 */
#include "platform/win32/Win32Heap.h"

#include <malloc.h>

size_t Win32HeapBlockSize(const void* block) {
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}
