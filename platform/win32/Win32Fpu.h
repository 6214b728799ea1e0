// platform/win32/Win32Fpu.h: the calling thread's x87 control word. On x86-64 the x87 unit is
// present (long double uses it) and each thread has its own control word, read with fnstcw and
// written with fldcw; elsewhere a per-thread software word stands in, starting at the x87 reset
// value 0x037F.
#pragma once
#include <cstdint>

uint16_t Win32FpuGetControl();
void Win32FpuSetControl(uint16_t control);
