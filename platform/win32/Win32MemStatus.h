// platform/win32/Win32MemStatus.h: the system's memory figures. Any thread.
#pragma once
#include <cstdint>

struct Win32MemStatus {
    uint64_t totalPhys, availPhys;           // bytes
    uint64_t totalPageFile, availPageFile;   // RAM plus swap, as the commit limit is counted
    uint64_t totalVirtual, availVirtual;     // address space of the process
    uint32_t memoryLoad;                     // percent of physical memory in use
};

// Fills *out; false (all zero) when the system cannot be asked.
bool Win32MemGetStatus(Win32MemStatus* out);
