// base/os/win32/OsFpu.h: the x87 precision control, which the message pump keeps stable around
// window procedures and the renderer sets for its own work. Per thread (each thread has its own
// control word).
#pragma once
#include <cstdint>

constexpr uint32_t OS_FPU_PRECISION_MASK = 0x300;
enum : uint32_t {
    OS_FPU_PRECISION_24 = 0x000,
    OS_FPU_PRECISION_53 = 0x200,
    OS_FPU_PRECISION_64 = 0x300,
};

// The precision bits (mask 0x300) of the control word.
uint32_t OsFpuGetPrecision();
// Sets the precision bits when they differ, keeping every other bit; returns the previous bits.
uint32_t OsFpuSetPrecision(uint32_t precision);
