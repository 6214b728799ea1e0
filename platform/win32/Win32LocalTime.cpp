// Local time over localtime_r, the time format over nl_langinfo, the counter over
// CLOCK_MONOTONIC in 100-ns ticks.
#include "platform/win32/Win32LocalTime.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>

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

// Writes straight into dest (the clock asks every second: nothing is taken from the heap).
void Win32GetTimeFormatText(char16_t* dest, uint32_t destChars) {
    if (!destChars)
        return;
    const char* format = nl_langinfo(T_FMT);
    const char* ampm = nl_langinfo(T_FMT_AMPM);
    // total counts the whole picture, written counts what fits before the terminator.
    size_t total = 0, written = 0;
    auto append = [&](const char16_t* text) {
        for (; *text; ++text, ++total)
            if (written < destChars - 1)
                dest[written++] = *text;
    };
    // A locale whose 12-hour clock is its own time format writes %I or %r in T_FMT.
    if (format && (strstr(format, "%r") || strstr(format, "%I")) && ampm && ampm[0])
        format = ampm;
    for (const char* s = format ? format : ""; *s; ++s) {
        if (*s != '%' || !s[1]) {
            const char16_t unit[2] = {char16_t(uint8_t(*s)), 0};
            append(unit);
            continue;
        }
        switch (*++s) {
            case 'H':
                append(u"HH");
                break;
            case 'I':
                append(u"hh");
                break;
            case 'M':
                append(u"mm");
                break;
            case 'S':
                append(u"ss");
                break;
            case 'p':
                append(u"tt");
                break;
            case 'T':
                append(u"HH:mm:ss");
                break;
            case 'R':
                append(u"HH:mm");
                break;
            default:
                break;
        }
    }
    if (!total)
        append(u"HH:mm:ss");
    dest[written] = 0;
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
