/*
 * Reads and writes the x87 control word with single inline instructions through a memory operand,
 * or keeps a plain thread_local value on other processors.
 */
#include "platform/win32/Win32Fpu.h"

#if defined(__x86_64__) || defined(__i386__)

uint16_t Win32FpuGetControl() {
    uint16_t control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    return control;
}

void Win32FpuSetControl(uint16_t control) {
    __asm__ __volatile__("fldcw %0" : : "m"(control));
}

#else

static thread_local uint16_t t_control = 0x037F;

uint16_t Win32FpuGetControl() {
    return t_control;
}

void Win32FpuSetControl(uint16_t control) {
    t_control = control;
}

#endif
