// base/rtl/Space.h: scratch buffers from one process-wide pool. Any thread. Buffers of up to
// 65536 bytes go back to a spare list on release and serve later requests of that size or less,
// so code that borrows scratch space every frame stops allocating once it has warmed up.
#pragma once
#include <cstddef>

// bytes > 0; never fails.
void* SpaceAlloc(size_t bytes, bool zero);
// Null is allowed; a pointer that SpaceAlloc did not return (or one given back twice) asserts.
void SpaceFree(void* buffer);
