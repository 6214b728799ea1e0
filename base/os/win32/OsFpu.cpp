/*
 * Reads and changes the precision bits of the calling thread's x87 control word; the setter
 * returns the previous bits for a later restore.
 */
#include "base/os/win32/OsFpu.h"

#include "platform/win32/Win32Fpu.h"

uint32_t OsFpuGetPrecision() {
    return Win32FpuGetControl() & OS_FPU_PRECISION_MASK;
}

uint32_t OsFpuSetPrecision(uint32_t precision) {
    uint16_t control = Win32FpuGetControl();
    uint32_t previous = control & OS_FPU_PRECISION_MASK;
    precision &= OS_FPU_PRECISION_MASK;
    if (precision != previous)
        Win32FpuSetControl((uint16_t)((control & ~OS_FPU_PRECISION_MASK) | precision));
    return previous;
}
