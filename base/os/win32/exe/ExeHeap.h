// base/os/win32/exe/ExeHeap.h: the heap client behind the memory front end (base/rtl/Mem.h).
// Any thread. The program's client forwards to the C runtime heap and records no live blocks;
// tests may put another client in its place.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a live-block enumeration writes: the report file is created on the first block only.
struct ExeHeapReport {
    const char* name;    // "MemErr.log" or "MemLeak.log"
    bool messageBoxes;   // the leak report at exit may ask the player; out of memory never
    uint32_t blocks;     // blocks reported so far
};

// An upcall, so a table: the memory front end calls the heap client that the layer above installs.
struct ExeHeapClientOps {
    void* (*alloc)(size_t bytes);
    void (*free)(void* block);
    void* (*realloc)(void* block, size_t bytes);
    // Resizes without moving; the block, or null when it cannot (the block stays as it was).
    void* (*expand)(void* block, size_t bytes);
    size_t (*size)(const void* block);
    // Reports every live block into report (the C runtime client knows none).
    void (*enumerate)(ExeHeapReport* report);
};

// Test hook: null restores the C runtime client. Not while other threads allocate.
void ExeHeapSetClient(const ExeHeapClientOps* ops);

bool ExeHeapIsAbnormalExit();

// The client's exit handler (registered with the C runtime when the client is first used):
// enumerates live blocks into "MemLeak.log" unless the exit is abnormal.
void ExeHeapExitHandler();
