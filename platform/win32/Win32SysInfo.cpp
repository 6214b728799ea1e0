/*
 * Answers questions about the machine and its user through Linux calls and hands the results back
 * in the forms Windows callers expect. Most functions stand alone and keep no state, so each call
 * asks the system afresh. The language id and the dialling code share one parser of the locale
 * variables and differ in what they make of its result. The text getters write into the caller's
 * buffer, cut to fit and terminated, and leave a buffer of size 0 untouched.
 */
#include "platform/win32/Win32SysInfo.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <x86gprintrin.h>   // __rdtsc, without the vector instruction sets' headers

#include <iterator>
#include <string>

#include "platform/win32/Win32Fs.h"

// The affinity mask comes first because it can hold fewer processors than are online. The online
// count serves when the mask cannot be read, with 1 as its floor.
uint32_t Win32GetProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return uint32_t(CPU_COUNT(&set));
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? uint32_t(count) : 1;
}

void Win32Cpuid(uint32_t leaf, uint32_t out[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

static uint64_t Win32MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

// Leaf 0 gives the highest leaf in eax, so leaf 1 is asked for only if it exists; bit 4 of its edx
// reports the time-stamp counter.
uint32_t Win32MeasureCpuMhz() {
    uint32_t regs[4];
    Win32Cpuid(0, regs);
    if (regs[0] < 1)
        return 0;
    Win32Cpuid(1, regs);
    if (!(regs[3] & (1u << 4)))
        return 0;
    // Clock first, counter second, here and at the end: the delay between the two reads falls on
    // both sides and largely cancels out.
    uint64_t startNs = Win32MonotonicNs();
    uint64_t startTsc = __rdtsc();
    uint64_t nowNs;
    do
        nowNs = Win32MonotonicNs();
    while (nowNs - startNs < 100000000ull);
    // 300,000,000 ticks in 100,000,000 ns give 300,000,000 * 1000 / 100,000,000 = 3000 MHz; adding
    // half the divisor first rounds to the nearest.
    uint64_t ticks = __rdtsc() - startTsc;
    // ticks per microsecond, rounded.
    return uint32_t((ticks * 1000 + (nowNs - startNs) / 2) / (nowNs - startNs));
}

void Win32GetOsVersion(uint32_t* major, uint32_t* minor) {
    *major = *minor = 0;
    utsname name;
    if (uname(&name) != 0)
        return;
    unsigned a = 0, b = 0;
    // "6.8.0-45-generic" gives 6 and 8. One number alone is enough, and minor then stays 0.
    if (sscanf(name.release, "%u.%u", &a, &b) >= 1) {
        *major = a;
        *minor = b;
    }
}

bool Win32GetComputerName(char* dest, size_t destBytes) {
    if (!destBytes)
        return false;
    // The zeroed array and the size less one keep the name terminated even if the call cuts it.
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        dest[0] = 0;
        return false;
    }
    size_t bytes = strnlen(name, destBytes - 1);
    memcpy(dest, name, bytes);
    dest[bytes] = 0;
    return true;
}

void Win32GetIpv4Addresses(char* dest, size_t destBytes) {
    if (!destBytes)
        return;
    dest[0] = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    size_t used = 0;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must precede the
        // family test.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char dotted[INET_ADDRSTRLEN];
        if (!inet_ntop(AF_INET, &address, dotted, sizeof(dotted)))
            continue;
        size_t bytes = strlen(dotted) + (used ? 1 : 0);
        if (used + bytes + 1 > destBytes)
            break;
        if (used)
            dest[used++] = ' ';
        // Copies the terminator too, so the text is complete after each round; the next round's
        // space overwrites it.
        memcpy(dest + used, dotted, strlen(dotted) + 1);
        used += strlen(dotted);
    }
    freeifaddrs(list);
}

namespace {

struct CWin32Locale {
    char language[4] = {};   // lower case, "en"
    char country[3] = {};    // upper case, "US"; empty when the locale names none
};

}   // namespace

// "ll[l][_CC][.codeset][@modifier]"; anything else counts as the default locale.
static CWin32Locale Win32ReadLocale() {
    CWin32Locale locale;
    const char* text = getenv("LC_ALL");
    // An empty LC_ALL counts as unset.
    if (!text || !*text)
        text = getenv("LANG");
    if (!text || !*text || !strcmp(text, "C") || !strncmp(text, "C.", 2) ||
        !strcmp(text, "POSIX")) {
        memcpy(locale.language, "en", 3);
        memcpy(locale.country, "US", 3);
        return locale;
    }
    size_t letters = 0;
    while (letters < 3 && text[letters] >= 'a' && text[letters] <= 'z')
        ++letters;
    // Both codes stay empty here, unlike the "en" and "US" given for "C": the language lookup then
    // falls back to ENGLISH_US, while the country lookup returns 0.
    if (letters < 2 ||
        (text[letters] && text[letters] != '_' && text[letters] != '.' && text[letters] != '@'))
        return locale;
    memcpy(locale.language, text, letters);
    // The tests run left to right and stop at the terminator, so short text is not read past its
    // end.
    if (text[letters] == '_' && text[letters + 1] >= 'A' && text[letters + 1] <= 'Z' &&
        text[letters + 2] >= 'A' && text[letters + 2] <= 'Z') {
        locale.country[0] = text[letters + 1];
        locale.country[1] = text[letters + 2];
    }
    return locale;
}

uint32_t Win32GetUserLangId() {
    struct Language {
        const char* code;
        uint32_t primary;
    };
    static const Language s_languages[] = {
        {"en", 9},  {"ca", 3},  {"es", 10}, {"eu", 45}, {"gl", 86}, {"zh", 4},
        {"de", 7},  {"fr", 12}, {"it", 16}, {"ja", 17}, {"ko", 18}, {"pl", 21},
        {"ru", 25}, {"cs", 5},  {"nl", 19}, {"pt", 22}, {"sv", 29}, {"tr", 31},
        {"hu", 14}, {"da", 6},  {"fi", 11}, {"nb", 20}, {"el", 8},
    };
    // The index is the sublanguage number, so the order matters: "zh_TW" gives 4 | 1 << 10 = 1028,
    // "zh_HK" gives 4 | 3 << 10 = 3076.
    static const char* const s_chineseRegions[] = {"", "TW", "CN", "HK", "SG", "MO"};
    static constexpr uint32_t ENGLISH_US = 9 | 1 << 10;
    CWin32Locale locale = Win32ReadLocale();
    for (const Language& language : s_languages) {
        if (strcmp(locale.language, language.code))
            continue;
        uint32_t sub = 1;   // the language's main country
        if (language.primary == 4) {
            sub = 2;   // Chinese without a known region: the simplified script
            for (uint32_t i = 1; i < std::size(s_chineseRegions); ++i) {
                if (!strcmp(locale.country, s_chineseRegions[i]))
                    sub = i;
            }
        }
        return language.primary | sub << 10;
    }
    return ENGLISH_US;
}

// Looks at the country alone: "de_CH" gives 41 whatever the language. An empty country matches no
// entry.
uint32_t Win32GetUserCountryCode() {
    struct Country {
        const char* code;
        uint32_t dial;
    };
    static const Country s_countries[] = {
        {"US", 1},  {"CA", 2},  {"KR", 82}, {"GB", 44}, {"DE", 49}, {"FR", 33},  {"IT", 39},
        {"ES", 34}, {"PL", 48}, {"RU", 7},  {"JP", 81}, {"CN", 86}, {"TW", 886}, {"HK", 852},
        {"NL", 31}, {"BE", 32}, {"CH", 41}, {"AT", 43}, {"SE", 46}, {"AU", 61},  {"BR", 55},
    };
    CWin32Locale locale = Win32ReadLocale();
    for (const Country& country : s_countries) {
        if (!strcmp(locale.country, country.code))
            return country.dial;
    }
    return 0;
}

uint32_t Win32GetAnsiCodePage() {
    return 1252;
}

bool Win32GetUserName(char* dest, size_t destBytes) {
    if (!destBytes)
        return false;
    dest[0] = 0;
    const char* name = nullptr;
    // Holds the text that found->pw_name points to, so it must live until the copy below.
    char buffer[1024];
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry returns 0 with found null, hence both tests; USER is then the
    // fallback.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found)
        name = found->pw_name;
    if (!name || !*name)
        name = getenv("USER");
    if (!name || !*name)
        return false;
    size_t bytes = strnlen(name, destBytes - 1);
    memcpy(dest, name, bytes);
    dest[bytes] = 0;
    return true;
}

bool Win32CreateGuid(uint8_t out[16]) {
    size_t have = 0;
    // getrandom may deliver fewer bytes than asked, so the loop continues where it stopped. A
    // failure also wipes the bytes already received.
    while (have < 16) {
        ssize_t got = getrandom(out + have, 16 - have, 0);
        if (got <= 0) {
            memset(out, 0, 16);
            return false;
        }
        have += size_t(got);
    }
    // The third group is stored low byte first, so its high nibble lies in byte 7: 0xA7 becomes
    // 0x47.
    out[7] = uint8_t((out[7] & 0x0F) | 0x40);   // version 4 in the third group's high nibble
    out[8] = uint8_t((out[8] & 0x3F) | 0x80);   // the standard variant
    return true;
}

bool Win32SetFileOpenAccess(const char16_t* path) {
    std::string posix;
    if (!path || !Win32PathToPosix(path, &posix))
        return false;
    // chmod ignores the umask and replaces the permission bits as a whole, so execute bits are
    // cleared too.
    return chmod(posix.c_str(), 0666) == 0;
}
