// base/os/win32/OsTime.h: conversions between file times (100-ns units since 1601-01-01 UTC),
// packed day-and-minute dates and broken-down time descriptions, the user's time format and the
// high-resolution counter. Any thread.
#pragma once
#include <cstdint>

struct OsTimeDesc {
    uint32_t year;
    uint32_t month;       // 1..12
    uint32_t day;         // 1..31
    uint32_t dayOfWeek;   // 0 = Sunday
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};
static_assert(sizeof(OsTimeDesc) == 28);

// OsTimeGetLocaleFormat bits.
enum : uint32_t {
    OS_TIME_FORMAT_24_HOUR = 1,   // 'H'
    OS_TIME_FORMAT_AM_PM = 2,     // 't' without 'H'
    OS_TIME_FORMAT_HH = 4,        // "hh": 12-hour clock with a leading zero
};

// packed: low 16 bits days since 1900-01-01, high 16 bits minutes into that day.
uint64_t OsTimeFromDaysMinutes(uint32_t packed);
void OsTimeGetDesc(uint64_t fileTime, OsTimeDesc* desc);
void OsTimeGetLocalDesc(uint64_t fileTime, OsTimeDesc* desc);
// Day of week ignored; 0 when a field is out of range.
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);
uint32_t OsTimeGetLocaleFormat();
// The bits of one format text (OsTimeGetLocaleFormat reads the user's).
uint32_t OsTimeFormatFlags(const char16_t* format);

uint64_t OsTimerGetTicks();
uint32_t OsTimerTicksToUs(uint64_t ticks);
uint64_t OsTimerTicksToMs(uint64_t ticks);
