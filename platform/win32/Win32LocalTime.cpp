// Local time over localtime_r, the time format over nl_langinfo, the counter over
// CLOCK_MONOTONIC in 100-ns ticks.
#include "platform/win32/Win32LocalTime.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <string>

// 100-ns units between 1601-01-01 and 1970-01-01.
static constexpr uint64_t WIN32_UNIX_EPOCH = 116444736000000000ull;
static constexpr uint64_t WIN32_TICKS_PER_SECOND = 10000000ull;

bool Win32FileTimeToLocal(uint64_t utc, uint64_t* local) {
    if (utc < WIN32_UNIX_EPOCH) {
        *local = utc;   // before 1970 the C library knows no zone rules: keep UTC
        return true;
    }
    time_t seconds = time_t((utc - WIN32_UNIX_EPOCH) / WIN32_TICKS_PER_SECOND);
    struct tm parts;
    if (!localtime_r(&seconds, &parts))
        return false;
    *local = uint64_t(int64_t(utc) + int64_t(parts.tm_gmtoff) * int64_t(WIN32_TICKS_PER_SECOND));
    return true;
}

void Win32GetTimeFormatText(char16_t* dest, uint32_t destChars) {
    if (!destChars)
        return;
    const char* format = nl_langinfo(T_FMT);
    const char* ampm = nl_langinfo(T_FMT_AMPM);
    std::u16string out;
    // A locale whose 12-hour clock is its own time format writes %I or %r in T_FMT.
    if (format && (strstr(format, "%r") || strstr(format, "%I")) && ampm && ampm[0])
        format = ampm;
    for (const char* s = format ? format : ""; *s; ++s) {
        if (*s != '%' || !s[1]) {
            out.push_back(char16_t(uint8_t(*s)));
            continue;
        }
        switch (*++s) {
            case 'H':
                out += u"HH";
                break;
            case 'I':
                out += u"hh";
                break;
            case 'M':
                out += u"mm";
                break;
            case 'S':
                out += u"ss";
                break;
            case 'p':
                out += u"tt";
                break;
            case 'T':
                out += u"HH:mm:ss";
                break;
            case 'R':
                out += u"HH:mm";
                break;
            default:
                break;
        }
    }
    if (out.empty())
        out = u"HH:mm:ss";
    size_t chars = out.size() < destChars - 1 ? out.size() : destChars - 1;
    memcpy(dest, out.data(), chars * sizeof(char16_t));
    dest[chars] = 0;
}

bool Win32QueryPerformanceCounter(uint64_t* ticks) {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *ticks = uint64_t(now.tv_sec) * WIN32_TICKS_PER_SECOND + uint64_t(now.tv_nsec) / 100;
    return true;
}

uint64_t Win32QueryPerformanceFrequency() {
    return WIN32_TICKS_PER_SECOND;
}
