// platform/win32/Win32SysInfo.h: what the system tells about the machine. Any thread.
#pragma once
#include <cstddef>
#include <cstdint>

// Processors the process may run on.
uint32_t Win32GetProcessorCount();

// CPUID of leaf (sub-leaf 0): out = {eax, ebx, ecx, edx}.
void Win32Cpuid(uint32_t leaf, uint32_t out[4]);

// Processor clock in MHz measured against the real clock over about 100 ms (the calling thread
// is busy all along); 0 without a time-stamp counter.
uint32_t Win32MeasureCpuMhz();

// Kernel version (major, minor) from its release text; 0.0 when unknown.
void Win32GetOsVersion(uint32_t* major, uint32_t* minor);

// The host name, cut to fit and terminated; empty when it cannot be read.
[[nodiscard]] bool Win32GetComputerName(char* dest, size_t destBytes);

// The host's IPv4 addresses other than loopback, dotted, separated by one space, cut at whole
// addresses to fit; empty when there are none or they cannot be read.
void Win32GetIpv4Addresses(char* dest, size_t destBytes);
