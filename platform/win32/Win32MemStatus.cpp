/*
 * Fills a Win32MemStatus from sysinfo and the process's address-space limit.
 */
#include "platform/win32/Win32MemStatus.h"

#include <cstring>
#include <sys/resource.h>
#include <sys/sysinfo.h>

bool Win32MemGetStatus(Win32MemStatus* out) {
    memset(out, 0, sizeof(*out));
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return false;
    // sysinfo counts in blocks of mem_unit bytes; zero is taken as plain bytes.
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    out->totalPhys = info.totalram * unit;
    out->availPhys = (info.freeram + info.bufferram) * unit;
    out->totalPageFile = (info.totalram + info.totalswap) * unit;
    out->availPageFile = (info.freeram + info.bufferram + info.freeswap) * unit;
    // The user half of the 48-bit address space, unless a limit is set.
    out->totalVirtual = 1ull << 47;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        out->totalVirtual = limit.rlim_cur;
    out->availVirtual = out->totalVirtual;
    // With 16 GiB in total and 4 GiB available the load is 100 - 25 = 75; a zero total would
    // divide by zero, so the load then stays 0.
    if (out->totalPhys)
        out->memoryLoad = static_cast<uint32_t>(100 - out->availPhys * 100 / out->totalPhys);
    return true;
}
