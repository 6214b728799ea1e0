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

// The user's locale as a Windows language id (primary language in bits 0-9, sublanguage above),
// read from LC_ALL, else LANG ("zh_TW.UTF-8" -> Chinese, Taiwan). Unset, "C", "POSIX" or a
// language without an id here: English (United States).
uint32_t Win32GetUserLangId();

// The user locale's country as its international dialling code (1 United States, 2 Canada, 82
// Korea ...); 0 when the locale names no country known here.
uint32_t Win32GetUserCountryCode();

// The ANSI code page: the narrow text of this program is always code page 1252.
uint32_t Win32GetAnsiCodePage();

// The logon name of the process's user, cut to fit and terminated; empty and false when it
// cannot be read.
[[nodiscard]] bool Win32GetUserName(char* dest, size_t destBytes);

// 16 random bytes shaped as a version-4 GUID; false (and zeroes) when no random source answers.
[[nodiscard]] bool Win32CreateGuid(uint8_t out[16]);

// Read and write access for everyone on a Windows-form path (the stand-in of a null access
// list); false when the path does not map or the mode cannot be changed.
[[nodiscard]] bool Win32SetFileOpenAccess(const char16_t* path);
