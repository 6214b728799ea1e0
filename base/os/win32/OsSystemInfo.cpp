/*
 * Collects processor, memory, system and sound facts into one fixed-size record, and translates
 * Windows language, code page, country and version numbers into the program's own small codes. The
 * full record is built on top of the brief one, which clears every field first, so whatever cannot
 * be learned later stays 0 or is marked by a flag. The sound fields come from static state that
 * has to be filled before the record is built, or they go out as zeros.
 */
#include "base/os/win32/OsSystemInfo.h"

#include <cstring>

#include "base/os/win32/OsStr.h"
#include "base/rtl/Str.h"
#include "platform/win32/Win32MemStatus.h"
#include "platform/win32/Win32SysInfo.h"

// The two arrays have the sizes of the record's sound and sound2 fields, because OsGetSystemInfo
// copies them whole by the record's sizes. Change both sides together.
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
    // Leaf 0 returns the highest standard leaf in EAX. When leaf 1 is not available, the vendor is
    // kept and the features and signature stay 0.
    uint32_t highest = regs[0];
    memcpy(vendor, &regs[1], 4);   // EBX, EDX, ECX spell the vendor
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
    if (highest < 1)
        return;
    Win32Cpuid(1, regs);
    *signature = uint16_t(regs[0] & 0xFFF);
    // Copied out because the extended queries below overwrite regs before the feature table is
    // tested.
    uint32_t ecx = regs[2];
    uint32_t edx = regs[3];
    uint16_t bits = 0;
    // This leaf returns the highest extended leaf in EAX, so 0x80000001 is asked only where it
    // exists. Bit 31 of its EDX is read as 3DNow! for AMD processors alone.
    Win32Cpuid(0x80000000u, regs);
    if (!memcmp(vendor, "AuthenticAMD", 12) && regs[0] >= 0x80000001u) {
        Win32Cpuid(0x80000001u, regs);
        if (regs[3] & (1u << 31))
            bits |= OS_CPU_AMD_3DNOW;
    }
    struct Feature {
        // reg is an index into the EAX, EBX, ECX, EDX order of regs: 2 is ECX, 3 is EDX. So {3,
        // 25} tests EDX bit 25 for SSE.
        uint32_t reg, bit;
        uint16_t flag;
    };
    static const Feature s_features[] = {
        {3, 15, OS_CPU_CMOV}, {2, 7, OS_CPU_EST},  {3, 28, OS_CPU_HTT},
        {3, 23, OS_CPU_MMX},  {3, 18, OS_CPU_PSN}, {3, 25, OS_CPU_SSE},
        {3, 26, OS_CPU_SSE2}, {2, 0, OS_CPU_SSE3}, {3, 4, OS_CPU_TSC},
    };
    for (const Feature& feature : s_features) {
        uint32_t value = feature.reg == 3 ? edx : ecx;
        if (value & (1u << feature.bit))
            bits |= feature.flag;
    }
    *features = bits;
}

void OsGetSystemInfoBrief(OsSystemInfo* info) {
    // Has to come first: OsGetSystemInfo and the code below fill only some fields and rely on the
    // rest being 0.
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
    // The clock is measured only on processors with a time-stamp counter; otherwise cpuMhz stays
    // 0.
    if (info->cpuFeatures & OS_CPU_TSC) {
        uint32_t mhz = Win32MeasureCpuMhz();
        // Held at the field's maximum, since a plain cast would wrap: 70000 would become 4464.
        info->cpuMhz = uint16_t(mhz > 0xFFFF ? 0xFFFF : mhz);
    }
    Win32MemStatus status;
    if (Win32MemGetStatus(&status)) {
        // Adding half a megabyte rounds to the nearest one, so 1 GB less 300 KB still gives 1024.
        // From 65536 MB up, the field holds 65535.
        uint64_t mb = (status.totalPhys + 0x80000) >> 20;
        info->memoryMb = uint16_t(mb > 0xFFFF ? 0xFFFF : mb);
    }
    uint32_t isModem = 0;
    // A failed query sets its own flag, which keeps "unknown" apart from "no modem"; the DVD query
    // below works the same way.
    if (!OsIsModemConnection(&isModem))
        info->flags |= OS_SYSINFO_NO_CONNECTION_STATE;
    else if (isModem)
        info->flags |= OS_SYSINFO_MODEM;
    uint32_t isDvd = 0;
    if (!OsHasDvdDrive(&isDvd))
        info->flags |= OS_SYSINFO_NO_OPTICAL_LIST;
    else if (isDvd)
        info->flags |= OS_SYSINFO_DVD;
    // No display-adapter library exists here: the adapter and video-memory fields stay 0, and
    // the DirectX level follows from the graphics libraries' file versions (none: 0).
    uint32_t d3d9[2], d3d8[2], ddraw[2];
    OsGetFileVersion("d3d9.dll", d3d9);
    OsGetFileVersion("d3d8.dll", d3d8);
    OsGetFileVersion("ddraw.dll", ddraw);
    info->directXLevel = OsGetDirectXLevel(d3d9, d3d8, ddraw);
    memcpy(info->sound, s_sound.text, sizeof(info->sound));
    memcpy(info->sound2, s_sound.text2, sizeof(info->sound2));
    info->soundValue = s_sound.value;
}

void OsSetSoundInfo(const char* text, const char* text2, uint32_t a, uint32_t b, uint32_t c) {
    // Clears the remains of an earlier, longer text, as the arrays are later copied into the
    // record in full, past their terminators.
    memset(&s_sound, 0, sizeof(s_sound));
    StrCopyA(s_sound.text, text ? text : "", sizeof(s_sound.text));
    StrCopyA(s_sound.text2, text2 ? text2 : "", sizeof(s_sound.text2));
    // Packs c from bit 0, a from bit 4 and b from bit 16: a = 1, b = 2, c = 3 gives 0x20013. The
    // parts stay apart only while c is below 16 and a below 4096.
    s_sound.value = c | ((a | b << 12) << 4);
}

uint32_t OsLanguageFromLangId(uint32_t langId) {
    // The low ten bits are the primary language and the rest the sublanguage: 0x0804 splits into 4
    // and 2, which gives Simplified Chinese.
    uint32_t primary = langId & 0x3FF;
    uint32_t sub = langId >> 10;
    switch (primary) {
        case 3:    // Catalan
        case 10:   // Spanish
        case 45:   // Basque
        case 86:   // Galician
            return OS_LANGUAGE_SPANISH;
        case 4:   // Chinese: the script follows the region
            if (sub == 2 || sub == 4)
                return OS_LANGUAGE_CHINESE_SIMPLIFIED;
            if (sub == 1 || sub == 3 || sub == 5)
                return OS_LANGUAGE_CHINESE_TRADITIONAL;
            return OS_LANGUAGE_ENGLISH;
        case 7:
            return OS_LANGUAGE_GERMAN;
        case 12:
            return OS_LANGUAGE_FRENCH;
        case 16:
            return OS_LANGUAGE_ITALIAN;
        case 17:
            return OS_LANGUAGE_JAPANESE;
        case 18:
            return OS_LANGUAGE_KOREAN;
        case 21:
            return OS_LANGUAGE_POLISH;
        case 25:
            return OS_LANGUAGE_RUSSIAN;
        default:
            return OS_LANGUAGE_ENGLISH;
    }
}

uint32_t OsGetUserLanguage() {
    return OsLanguageFromLangId(Win32GetUserLangId());
}

uint32_t OsGetCodePageId() {
    switch (Win32GetAnsiCodePage()) {
        case 1252:
            return 1;
        case 949:
            return 2;
        case 950:
            return 3;
        case 936:
            return 4;
        case 932:
            return 5;
        case 1250:
            return 6;
        case 1251:
            return 7;
        default:
            return 0;
    }
}

int32_t OsGetUserCountry() {
    switch (Win32GetUserCountryCode()) {
        case 1:
        case 2:
            return 0;
        case 82:
            return 1;
        default:
            return -1;
    }
}

void OsGetComputerName(unsigned chars, char16_t* dest) {
    // With no room, dest is left untouched; a zero size would also turn OsAnsiToWide into a mere
    // length count.
    if (!chars)
        return;
    char name[16];   // the system's limit, terminator included
    if (!Win32GetComputerName(name, sizeof(name)))
        name[0] = 0;
    OsAnsiToWide(dest, name, chars);
}

void OsGetUserName(unsigned chars, char16_t* dest) {
    if (!chars)
        return;
    // Windows logon names run to 256 characters, plus the terminator.
    char name[257];
    if (!Win32GetUserName(name, sizeof(name)))
        name[0] = 0;
    OsAnsiToWide(dest, name, chars);
}

int OsCreateGuid(uint8_t out[16]) {
    return Win32CreateGuid(out) ? 1 : 0;
}

void OsGetFileVersion(const char* path, uint32_t out[2]) {
    // Version resources belong to Windows program files, and none is read here.
    out[0] = out[1] = 0;
}

int OsFileVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c,
                         uint32_t d) {
    // Another major fails even when it is newer, which is why OsGetDirectXLevel asks about the 4.x
    // and 5.x lines separately.
    if ((version[0] >> 16) != a)
        return 0;
    // Packed like the version's first dword, 4.8 being 0x00040008. A different minor settles the
    // answer here; the last two parts count only on a tie.
    uint32_t wantHigh = a << 16 | (b & 0xFFFF);
    if (version[0] != wantHigh)
        return version[0] > wantHigh ? 1 : 0;
    return version[1] >= (c << 16 | (d & 0xFFFF)) ? 1 : 0;
}

uint16_t OsGetDirectXLevel(const uint32_t d3d9[2], const uint32_t d3d8[2],
                           const uint32_t ddraw[2]) {
    if (d3d9[0] || d3d9[1])
        return 0x9020;
    if (OsFileVersionAtLeast(d3d8, 4, 8, 1, 901) || OsFileVersionAtLeast(d3d8, 5, 1, 2600, 901))
        return 0x8161;
    if (OsFileVersionAtLeast(d3d8, 4, 8, 1, 881) || OsFileVersionAtLeast(d3d8, 5, 1, 2600, 881))
        return 0x8120;
    if (OsFileVersionAtLeast(ddraw, 4, 8, 0, 400) || OsFileVersionAtLeast(ddraw, 5, 1, 2258, 400))
        return 0x8020;
    return 0;
}

int OsHasDvdDrive(uint32_t* isDvd) {
    *isDvd = 0;
    return 0;
}

int OsIsModemConnection(uint32_t* isModem) {
    *isModem = 0;
    return 0;
}

void OsFileSetOpenAccess(const char16_t* path) {
    // Nothing to tell the caller: a file that keeps its access is still usable by its owner.
    (void)Win32SetFileOpenAccess(path);
}
