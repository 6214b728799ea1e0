#include "platform/win32/Win32SysInfo.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>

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

uint32_t Win32MeasureCpuMhz() {
    uint32_t regs[4];
    Win32Cpuid(0, regs);
    if (regs[0] < 1)
        return 0;
    Win32Cpuid(1, regs);
    if (!(regs[3] & (1u << 4)))
        return 0;
    uint64_t startNs = Win32MonotonicNs();
    uint64_t startTsc = __rdtsc();
    uint64_t nowNs;
    do
        nowNs = Win32MonotonicNs();
    while (nowNs - startNs < 100000000ull);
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
    if (sscanf(name.release, "%u.%u", &a, &b) >= 1) {
        *major = a;
        *minor = b;
    }
}

bool Win32GetComputerName(char* dest, size_t destBytes) {
    if (!destBytes)
        return false;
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
        memcpy(dest + used, dotted, strlen(dotted) + 1);
        used += strlen(dotted);
    }
    freeifaddrs(list);
}
