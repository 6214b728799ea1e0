// Time texts. Numbers that must keep their leading zeros travel as literal texts, the rest as
// number parameters; names of days, months and units as nested coded strings.
#include "qv/const/ConstTime.h"

#include <iterator>

#include "base/os/win32/OsTime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/const/Const.h"

namespace {

// Text ids of the weekday names, in the order of OsTimeDesc's dayOfWeek, 0 to 6.
const uint32_t s_dayStr[7] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// Row 0 is a filler so that months 1 to 12 index the table directly. Month 3 is text 1608 in the
// first form and 1620 in the second.
const uint32_t s_monthStr[13][2] = {
    {CONST_TEXT_NONE, CONST_TEXT_NONE},
    {1606, 1618},
    {1607, 1619},
    {1608, 1620},
    {1609, 1621},
    {1610, 1622},
    {1611, 1623},
    {1612, 1624},
    {1613, 1625},
    {1614, 1626},
    {1615, 1627},
    {1616, 1628},
    {1617, 1629},
};
// Indexed by TimeSpan's unit, so the order has to follow the TIME_UNIT_* values.
const uint32_t s_unitStrs[7] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};

constexpr uint32_t TEXT_MINUTES_SECONDS = 31896;
constexpr uint32_t TEXT_HOURS_MINUTES_SECONDS = 31895;
constexpr uint32_t TEXT_AM = 1632;
constexpr uint32_t TEXT_PM = 1633;

// Month 0 is refused separately because its filler row would pass the bound check. Any nonzero
// column selects the second form.
uint32_t ConstTimeMonthText(uint32_t month, uint32_t column) {
    ASSERT_TEXT(month, "month");
    ASSERT_TEXT(month < std::size(s_monthStr), "month < arrsize(s_monthStr)");
    return s_monthStr[month][column ? 1 : 0];
}

}   // namespace

const char16_t* ConstTimeFormatDate(uint64_t fileTime) {
    OsTimeDesc desc = {};
    OsTimeGetLocalDesc(fileTime, &desc);
    const uint32_t month = ConstTimeMonthText(desc.month, 0);
    ASSERT_TEXT(desc.dayOfWeek < std::size(s_dayStr), "dayOfWeek < arrsize(s_dayStr)");
    // The arguments after the text id are pairs of parameter code and value, closed by 0. Codes 10
    // and 12 carry nested texts, 2 and 4 plain numbers.
    return TextEncodeParams(1631, 10, TextEncode(s_dayStr[desc.dayOfWeek]), 2, desc.day, 12,
                            TextEncode(month), 4, desc.year, 0);
}

const char16_t* ConstTimeFormatDateNumeric(uint64_t fileTime, uint32_t form) {
    OsTimeDesc desc = {};
    OsTimeGetLocalDesc(fileTime, &desc);
    return TextEncodeParams(form ? 1630 : 61774, 2, desc.day, 3, desc.month, 4, desc.year, 0);
}

// The hours get room for every u32 count of seconds: a long stay (1000 hours and more) prints in
// full rather than cut to its first digits.
const char16_t* ConstTimeFormatSeconds(uint32_t seconds) {
    // Minutes and seconds never exceed 59, so two digits and the terminator fit. The largest
    // uint32_t is 1193046 whole hours, seven digits, well within 12. For example, 3725 seconds
    // gives hours 01, minutes 02 and seconds 05.
    char16_t minutes[3], secs[3], hours[12];
    StrPrintf(minutes, std::size(minutes), u"%02u", seconds % 3600 / 60);
    StrPrintf(secs, std::size(secs), u"%02u", seconds % 60);
    if (seconds < 3600)
        return TextEncodeParams(TEXT_MINUTES_SECONDS, 8, minutes, 9, secs, 0);
    StrPrintf(hours, std::size(hours), u"%02u", seconds / 3600);
    return TextEncodeParams(TEXT_HOURS_MINUTES_SECONDS, 7, hours, 8, minutes, 9, secs, 0);
}

const char16_t* ConstTimeFormatElapsedDesc(const TimeSpan& span) {
    ASSERT_TEXT(span.unit < std::size(s_unitStrs),
                "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    return TextEncodeParams(1635, 1, span.count, 10, TextEncode(s_unitStrs[span.unit]), 0);
}

const char16_t* ConstTimeFormatElapsed(uint32_t seconds) {
    TimeSpan span = {};
    TimeGetSpanUnit(seconds, &span);
    return ConstTimeFormatElapsedDesc(span);
}

const char16_t* ConstTimeFormatHoursMinutes(uint32_t seconds) {
    // Seconds left over are dropped, not rounded: 7384 gives 2 hours and 3 minutes. Codes 1 and 10
    // are the hour count and its unit, 2 and 11 those of the minutes.
    return TextEncodeParams(59835, 1, seconds / 3600, 10, TextEncode(s_unitStrs[TIME_UNIT_HOUR]), 2,
                            seconds % 3600 / 60, 11, TextEncode(s_unitStrs[TIME_UNIT_MINUTE]), 0);
}

const char16_t* ConstTimeGetMonthName(uint32_t month, uint32_t column) {
    return TextEncode(ConstTimeMonthText(month, column));
}

const char16_t* ConstTimeFormatTimeOfDay(uint64_t fileTime, uint32_t flags) {
    OsTimeDesc desc = {};
    if (flags & CONST_TIME_UTC)
        OsTimeGetDesc(fileTime, &desc);
    else
        OsTimeGetLocalDesc(fileTime, &desc);
    const bool use24 = flags & CONST_TIME_24_HOUR;
    const bool showAmPm = flags & CONST_TIME_AM_PM;
    // The 24-hour clock takes no am/pm mark. Neither flag is also allowed and gives a 12-hour time
    // without a mark.
    ASSERT_TEXT(!showAmPm || !use24, "!showAmPm || !use24");
    uint32_t hour = desc.hour;
    if (!use24)
        hour = hour % 12 ? hour % 12 : 12;
    char16_t hourText[3], minuteText[3];
    StrPrintf(hourText, std::size(hourText), flags & CONST_TIME_TWO_DIGIT_HOUR ? u"%02u" : u"%u",
              hour);
    StrPrintf(minuteText, std::size(minuteText), u"%02u", desc.minute);
    // Taken from desc.hour, because the folded hour can no longer tell midnight from noon.
    const uint32_t amPm = desc.hour < 12 ? TEXT_AM : TEXT_PM;
    return TextEncodeParams(showAmPm ? 1634 : 100275, 7, hourText, 8, minuteText, 12,
                            TextEncode(amPm), 0);
}
