// qv/const/ConstTime.h: dates, clock times and durations as coded texts: a string id of the
// string files with the parts as parameters, so that each language orders and words them itself.
// Results are the calling thread's text scratch: copy or hand them on at once. Any thread.
#pragma once
#include <cstdint>

#include "base/rtl/Time.h"

// Local date: weekday, day, month name, year.
const char16_t* ConstTimeFormatDate(uint64_t fileTime);
// Local date as numbers, in one of two forms (form != 0: the other form).
const char16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, uint32_t form);
// Minutes and seconds below an hour, else hours, minutes and seconds; two digits each at least.
const char16_t* ConstTimeFormatSeconds(uint32_t seconds);
// A count of a time unit (TIME_UNIT_*) with the unit's name.
const char16_t* ConstTimeFormatElapsedDesc(const TimeSpan& span);
// seconds in the largest unit that fits.
const char16_t* ConstTimeFormatElapsed(uint32_t seconds);
// Whole hours and remaining whole minutes, with the units' names.
const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds);
// The name of month 1 to 12; column != 0: its other form.
const char16_t* ConstTimeGetMonthName(uint32_t month, uint32_t column);

// ConstTimeFormatTimeOfDay flags; the first three are OS_TIME_FORMAT_* of the user's format.
enum : uint32_t {
    CONST_TIME_24_HOUR = 1,
    CONST_TIME_AM_PM = 2,   // not with CONST_TIME_24_HOUR
    CONST_TIME_TWO_DIGIT_HOUR = 4,
    CONST_TIME_UTC = 8,   // else local time
};
const char16_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags);
