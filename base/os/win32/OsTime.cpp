// Time conversions. The calendar arithmetic is the proleptic Gregorian calendar on days since
// 1601-01-01, the origin of file times.
#include "base/os/win32/OsTime.h"

#include "base/rtl/Assert.h"
#include "platform/win32/Win32LocalTime.h"

static constexpr uint64_t OS_TIME_TICKS_PER_SECOND = 10000000ull;
static constexpr uint64_t OS_TIME_TICKS_PER_DAY = 864000000000ull;
// 1900-01-01 00:00 UTC as a file time.
static constexpr uint64_t OS_TIME_1900 = 94354848000000000ull;
// The last year the system's conversions accept.
static constexpr uint32_t OS_TIME_MAX_YEAR = 30827;

// Minutes are added without a range check, so 1440 or more run on into the following days. For
// example 0x003C0001 is day 1 and minute 60, which gives 1900-01-02 01:00.
uint64_t OsTimeFromDaysMinutes(uint32_t packed) {
    uint64_t days = packed & 0xFFFF;
    uint64_t minutes = packed >> 16;
    return days * OS_TIME_TICKS_PER_DAY + minutes * 600000000ull + OS_TIME_1900;
}

// Days from 1601-01-01 to the first of the month (a proleptic count with March-based years).
static int64_t OsTimeDaysFromCivil(int64_t year, uint32_t month, uint32_t day) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a year.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    uint32_t yoe = uint32_t(year - era * 400);
    // Months are numbered from March = 0, and (153 * m + 2) / 5 gives the days before month m. For
    // 1601-01-02 the year is now 1600, so era is 4, yoe 0 and doy 306 + 1 = 307; 584388 + 307 -
    // 584694 is 1.
    uint32_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t daysFrom0000 = era * 146097 + int64_t(doe);
    // 0000-03-01 based count to 1601-01-01 based count.
    return daysFrom0000 - 584694;
}

static void OsTimeCivilFromDays(int64_t days, OsTimeDesc* desc) {
    int64_t z = days + 584694;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    uint32_t doe = uint32_t(z - era * 146097);
    // The corrections take out the leap days already passed, so that dividing by 365 yields 0 to
    // 399; the last term keeps the era's final day, 146096, in year 399.
    uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 0 arrives here with yoe 0 and doy 306: mp is 10, so the day is 1, the month 1, and the
    // year 1600 goes up by one to 1601.
    uint32_t mp = (5 * doy + 2) / 153;
    desc->day = doy - (153 * mp + 2) / 5 + 1;
    desc->month = mp < 10 ? mp + 3 : mp - 9;
    desc->year = uint32_t(int64_t(yoe) + era * 400 + (desc->month <= 2));
    desc->dayOfWeek = uint32_t((days + 1) % 7);   // 1601-01-01 was a Monday
}

void OsTimeGetDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    uint64_t days = fileTime / OS_TIME_TICKS_PER_DAY;
    uint64_t seconds = fileTime % OS_TIME_TICKS_PER_DAY / OS_TIME_TICKS_PER_SECOND;
    OsTimeCivilFromDays(int64_t(days), desc);
    desc->hour = uint32_t(seconds / 3600);
    desc->minute = uint32_t(seconds / 60 % 60);
    desc->second = uint32_t(seconds % 60);
}

void OsTimeGetLocalDesc(uint64_t fileTime, OsTimeDesc* desc) {
    ASSERT(desc);
    uint64_t local = fileTime;
    if (!Win32FileTimeToLocal(fileTime, &local))
        local = fileTime;
    OsTimeGetDesc(local, desc);
}

uint64_t OsTimeFromDesc(const OsTimeDesc* desc) {
    static const uint8_t s_monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month test comes before the table lookup, which would otherwise read outside
    // s_monthDays. The lower bound on the year keeps the day count from going negative.
    if (desc->year < 1601 || desc->year > OS_TIME_MAX_YEAR || desc->month < 1 || desc->month > 12 ||
        desc->day < 1 || desc->day > s_monthDays[desc->month - 1] || desc->hour > 23 ||
        desc->minute > 59 || desc->second > 59)
        return 0;
    bool leap = (desc->year % 4 == 0 && desc->year % 100 != 0) || desc->year % 400 == 0;
    if (desc->month == 2 && desc->day == 29 && !leap)
        return 0;
    int64_t days = OsTimeDaysFromCivil(desc->year, desc->month, desc->day);
    uint64_t seconds = uint64_t(desc->hour) * 3600 + desc->minute * 60 + desc->second;
    return uint64_t(days) * OS_TIME_TICKS_PER_DAY + seconds * OS_TIME_TICKS_PER_SECOND;
}

uint32_t OsTimeFormatFlags(const char16_t* format) {
    uint32_t flags = 0;
    bool hasH = false;
    bool hasT = false;
    for (const char16_t* s = format; *s; ++s) {
        // Only the lower-case pair: "HH" is the 24-hour clock, told by the 'H' below.
        if (s[0] == u'h' && s[1] == u'h')
            flags = OS_TIME_FORMAT_HH;
        hasH |= *s == u'H';
        hasT |= *s == u't';
    }
    // At most one clock bit joins the "hh" bit: "hh:mm tt" gives 4 + 2 = 6, "HH:mm" gives 1.
    if (hasH)
        flags += OS_TIME_FORMAT_24_HOUR;
    else if (hasT)
        flags += OS_TIME_FORMAT_AM_PM;
    return flags;
}

uint32_t OsTimeGetLocaleFormat() {
    char16_t format[80];
    Win32GetTimeFormatText(format, 80);
    return OsTimeFormatFlags(format);
}

uint64_t OsTimerGetTicks() {
    uint64_t ticks = 0;
    bool result = Win32QueryPerformanceCounter(&ticks);
    ASSERT(result);
    return ticks;
}

// The products are taken in 128 bits: a counter read after weeks of uptime would overflow 64.
uint32_t OsTimerTicksToUs(uint64_t ticks) {
    // The result keeps the low 32 bits, so it wraps about every 71.6 minutes; longer spans need
    // OsTimerTicksToMs.
    unsigned __int128 us = (unsigned __int128)ticks * 1000000u / Win32QueryPerformanceFrequency();
    return uint32_t(us);
}

uint64_t OsTimerTicksToMs(uint64_t ticks) {
    unsigned __int128 ms = (unsigned __int128)ticks * 1000u / Win32QueryPerformanceFrequency();
    return uint64_t(ms);
}
