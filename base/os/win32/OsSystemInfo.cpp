#include "base/os/win32/OsSystemInfo.h"

#include <cstring>

#include "base/rtl/Str.h"
#include "platform/win32/Win32MemStatus.h"
#include "platform/win32/Win32SysInfo.h"

struct IOsSoundInfo {
    char text[24];
    char text2[16];
    uint32_t value;
};

static IOsSoundInfo s_sound;

void OsGetCpuInfo(uint16_t* features, char vendor[12], uint16_t* signature) {
    *features = 0;
    *signature = 0;
    memset(vendor, 0, 12);
    uint32_t regs[4];
    Win32Cpuid(0, regs);
    uint32_t highest = regs[0];
    memcpy(vendor, &regs[1], 4);       // EBX, EDX, ECX spell the vendor
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
    if (highest < 1)
        return;
    Win32Cpuid(1, regs);
    *signature = uint16_t(regs[0] & 0xFFF);
    uint32_t ecx = regs[2];
    uint32_t edx = regs[3];
    uint16_t bits = 0;
    Win32Cpuid(0x80000000u, regs);
    if (!memcmp(vendor, "AuthenticAMD", 12) && regs[0] >= 0x80000001u) {
        Win32Cpuid(0x80000001u, regs);
        if (regs[3] & (1u << 31))
            bits |= OS_CPU_AMD_3DNOW;
    }
    struct Feature { uint32_t reg, bit; uint16_t flag; };
    static const Feature s_features[] = {
        {3, 15, OS_CPU_CMOV}, {2, 7, OS_CPU_EST}, {3, 28, OS_CPU_HTT}, {3, 23, OS_CPU_MMX},
        {3, 18, OS_CPU_PSN},  {3, 25, OS_CPU_SSE},     {3, 26, OS_CPU_SSE2}, {2, 0, OS_CPU_SSE3},
        {3, 4, OS_CPU_TSC},
    };
    for (const Feature& feature : s_features) {
        uint32_t value = feature.reg == 3 ? edx : ecx;
        if (value & (1u << feature.bit))
            bits |= feature.flag;
    }
    *features = bits;
}

void OsGetSystemInfoBrief(OsSystemInfo* info) {
    memset(info, 0, sizeof(*info));
    info->version = 3;
    info->size = sizeof(OsSystemInfo);
    info->processors = uint8_t(Win32GetProcessorCount());
    OsGetCpuInfo(&info->cpuFeatures, info->cpuVendor, &info->cpuSignature);
    uint32_t major, minor;
    Win32GetOsVersion(&major, &minor);
    info->osMajor = uint8_t(major);
    info->osMinor = uint8_t(minor);
}

void OsGetSystemInfo(OsSystemInfo* info) {
    OsGetSystemInfoBrief(info);
    if (info->cpuFeatures & OS_CPU_TSC) {
        uint32_t mhz = Win32MeasureCpuMhz();
        info->cpuMhz = uint16_t(mhz > 0xFFFF ? 0xFFFF : mhz);
    }
    Win32MemStatus status;
    if (Win32MemGetStatus(&status)) {
        uint64_t mb = (status.totalPhys + 0x80000) >> 20;
        info->memoryMb = uint16_t(mb > 0xFFFF ? 0xFFFF : mb);
    }
    // No connection-state query, optical-drive list or display-adapter probe exists here: their
    // fields stay 0 and the flags say the first two could not be asked.
    info->flags = OS_SYSINFO_NO_CONNECTION_STATE | OS_SYSINFO_NO_OPTICAL_LIST;
    memcpy(info->sound, s_sound.text, sizeof(info->sound));
    memcpy(info->sound2, s_sound.text2, sizeof(info->sound2));
    info->soundValue = s_sound.value;
}

void OsSetSoundInfo(const char* text, const char* text2, uint32_t a, uint32_t b, uint32_t c) {
    memset(&s_sound, 0, sizeof(s_sound));
    StrCopyA(s_sound.text, text ? text : "", sizeof(s_sound.text));
    StrCopyA(s_sound.text2, text2 ? text2 : "", sizeof(s_sound.text2));
    s_sound.value = c | ((a | b << 12) << 4);
}
