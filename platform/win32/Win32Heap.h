// platform/win32/Win32Heap.h: size queries on C runtime heap blocks. Any thread.
#pragma once
#include <cstddef>

// Usable bytes of a block from malloc/realloc (0 for null).
size_t Win32HeapBlockSize(const void* block);
