// base/os/win32/OsSystemInfo.h: what the client reports about the machine: the system-information
// record sent to the authentication server and printed by the crash report, and the small
// queries about the user and the machine (language, code page, country, names, GUIDs, file
// versions). Any thread; the sound texts are set once by the sound system's start-up and read
// without a lock.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint16_t {
    OS_CPU_AMD_3DNOW = 0x1,
    OS_CPU_CMOV = 0x2,
    OS_CPU_EST = 0x4,   // leaf 1 ECX bit 7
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
    uint8_t version;   // 3
    uint8_t zero0;
    uint16_t size;   // 92
    uint8_t processors;
    uint8_t zero1;
    uint16_t cpuFeatures;   // OS_CPU_*
    uint16_t cpuMhz;
    uint16_t cpuSignature;   // bits 0-3 stepping, 4-7 model, 8-11 family
    char cpuVendor[12];      // not NUL-terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;
    uint32_t flags;   // OS_SYSINFO_*
    uint32_t displayDeviceId;
    uint32_t displayDriverBuild;
    uint32_t displayVendorId;
    uint16_t videoMemoryMb;
    uint16_t directXLevel;
    char sound[24];   // NUL-padded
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

// Languages of OsGetUserLanguage.
enum : uint32_t {
    OS_LANGUAGE_ENGLISH = 0,
    OS_LANGUAGE_KOREAN = 1,
    OS_LANGUAGE_FRENCH = 2,
    OS_LANGUAGE_GERMAN = 3,
    OS_LANGUAGE_ITALIAN = 4,
    OS_LANGUAGE_SPANISH = 5,
    OS_LANGUAGE_CHINESE_TRADITIONAL = 6,
    OS_LANGUAGE_CHINESE_SIMPLIFIED = 7,
    OS_LANGUAGE_JAPANESE = 8,
    OS_LANGUAGE_POLISH = 9,
    OS_LANGUAGE_RUSSIAN = 10,
};

// The language of the user's default locale (OS_LANGUAGE_*).
uint32_t OsGetUserLanguage();
// The same mapping from a Windows language id (primary language in bits 0-9, sublanguage above).
uint32_t OsLanguageFromLangId(uint32_t langId);
// The ANSI code page as an id: 1252 -> 1, 949 -> 2, 950 -> 3, 936 -> 4, 932 -> 5, 1250 -> 6,
// 1251 -> 7, any other -> 0.
uint32_t OsGetCodePageId();
// From the user locale's country: 0 for North America, 1 for Korea, -1 for any other.
int32_t OsGetUserCountry();
// The computer name and the user's logon name, cut to chars - 1 units and terminated; empty when
// they cannot be read.
void OsGetComputerName(unsigned chars, char16_t* dest);
void OsGetUserName(unsigned chars, char16_t* dest);
// A new GUID; 0 with out zeroed when none can be made.
[[nodiscard]] int OsCreateGuid(uint8_t out[16]);

// The fixed file version {most significant dword, least significant dword} of a file's version
// resource; {0, 0} when it has none. No file here carries one.
void OsGetFileVersion(const char* path, uint32_t out[2]);
// 1 when the version's major word is a and the version is at least a.b.c.d; 0 for another major.
int OsFileVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// The record's DirectX level code from the file versions of the three graphics libraries
// ({0, 0} for a library that is absent).
uint16_t OsGetDirectXLevel(const uint32_t d3d9[2], const uint32_t d3d8[2], const uint32_t ddraw[2]);
// 1 when an optical drive could be asked (isDvd: one of them reads DVDs); 1 when the connection
// state could be asked (isModem: it goes through a modem). The device-setup and internet
// libraries these ask are absent here, so both answer 0.
[[nodiscard]] int OsHasDvdDrive(uint32_t* isDvd);
[[nodiscard]] int OsIsModemConnection(uint32_t* isModem);
// Opens the file's access to everyone.
void OsFileSetOpenAccess(const char16_t* path);
