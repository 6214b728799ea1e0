// base/os/win32/OsSystemInfo.h: what the client reports about the machine: the system-information
// record sent to the authentication server and printed by the crash report. Any thread; the
// sound texts are set once by the sound system's start-up and read without a lock.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint16_t {
    OS_CPU_AMD_3DNOW = 0x1,
    OS_CPU_CMOV = 0x2,
    OS_CPU_EST = 0x4,     // leaf 1 ECX bit 7
    OS_CPU_HTT = 0x8,
    OS_CPU_MMX = 0x10,
    OS_CPU_PSN = 0x20,
    OS_CPU_SSE = 0x40,
    OS_CPU_SSE2 = 0x80,
    OS_CPU_SSE3 = 0x100,
    OS_CPU_TSC = 0x200,
};

enum : uint32_t {
    OS_SYSINFO_MODEM = 0x1,
    OS_SYSINFO_NO_CONNECTION_STATE = 0x2,
    OS_SYSINFO_DVD = 0x4,
    OS_SYSINFO_NO_OPTICAL_LIST = 0x8,
};

// The record as it goes on the wire (little-endian, this exact layout).
struct OsSystemInfo {
    uint8_t version;            // 3
    uint8_t zero0;
    uint16_t size;              // 92
    uint8_t processors;
    uint8_t zero1;
    uint16_t cpuFeatures;       // OS_CPU_*
    uint16_t cpuMhz;
    uint16_t cpuSignature;      // bits 0-3 stepping, 4-7 model, 8-11 family
    char cpuVendor[12];         // not NUL-terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;
    uint32_t flags;             // OS_SYSINFO_*
    uint32_t displayDeviceId;
    uint32_t displayDriverBuild;
    uint32_t displayVendorId;
    uint16_t videoMemoryMb;
    uint16_t directXLevel;
    char sound[24];             // NUL-padded
    char sound2[16];
    uint32_t soundValue;
};
static_assert(sizeof(OsSystemInfo) == 92, "wire record");
static_assert(offsetof(OsSystemInfo, cpuVendor) == 12 && offsetof(OsSystemInfo, flags) == 28 &&
                  offsetof(OsSystemInfo, videoMemoryMb) == 44 &&
                  offsetof(OsSystemInfo, sound) == 48 && offsetof(OsSystemInfo, soundValue) == 88,
              "wire record offsets");

// Fills the whole record; blocks the calling thread about 100 ms to measure the processor clock.
void OsGetSystemInfo(OsSystemInfo* info);
// The processor part alone, without the clock measurement.
void OsGetCpuInfo(uint16_t* features, char vendor[12], uint16_t* signature);
// The parts the crash report prints: processors, processor and system version, nothing slow.
void OsGetSystemInfoBrief(OsSystemInfo* info);
void OsSetSoundInfo(const char* text, const char* text2, uint32_t a, uint32_t b, uint32_t c);
