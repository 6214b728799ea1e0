// Time texts: the coded strings of durations, clock times and dates.
#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/OsTime.h"
#include "engine/text/Text.h"
#include "qv/const/ConstTime.h"

namespace {

// Copies the coded text into a string, so that == compares the characters and not two pointers.
std::u16string TimeCoded(const char16_t* coded) {
    return coded;
}

// Builds the time with the seconds at 0. The result counts as UTC, so tests that expect these same
// hours must ask for UTC when formatting.
uint64_t FileTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    OsTimeDesc desc = {year, month, day, 0, hour, minute, 0};
    return OsTimeFromDesc(&desc);
}

// Below one hour a separate text without an hours parameter is used, marked here by null hours.
// The largest input, 4294967295, is 1193046 hours with 1695 seconds left, which is 28 minutes and
// 15 seconds; no days are split off.
TEST(ConstTimeSeconds, TwoDigitPartsAndHoursInFull) {
    struct Case {
        uint32_t seconds;
        const char16_t *hours, *minutes, *secs;
    };
    for (const Case& c :
         {Case{0, nullptr, u"00", u"00"}, Case{59, nullptr, u"00", u"59"},
          Case{3599, nullptr, u"59", u"59"}, Case{3600, u"01", u"00", u"00"},
          Case{360000, u"100", u"00", u"00"},
          // Long stays print every digit of their hours.
          Case{3600000 + 61, u"1000", u"01", u"01"}, Case{0xFFFFFFFF, u"1193046", u"28", u"15"}}) {
        SCOPED_TRACE(c.seconds);
        const std::u16string want =
            c.hours ? TimeCoded(TextEncodeParams(31895, 7, c.hours, 8, c.minutes, 9, c.secs, 0))
                    : TimeCoded(TextEncodeParams(31896, 8, c.minutes, 9, c.secs, 0));
        EXPECT_EQ(TimeCoded(ConstTimeFormatSeconds(c.seconds)), want);
    }
}

// On the twelve-hour clock hour 0 shows as 12 and hour 13 as 1, with a leading zero just when the
// flag asks for it. Minutes have two digits throughout. The am/pm word, 1632 before noon and 1633
// from 12 on, is passed as parameter 12 even when the chosen text is the one without am/pm.
TEST(ConstTimeOfDay, TwelveAndTwentyFourHourClocks) {
    struct Case {
        uint32_t hour, minute, flags;
        uint32_t textId;
        const char16_t *hourText, *minuteText;
        uint32_t amPm;
    };
    for (const Case& c :
         {Case{12, 5, CONST_TIME_AM_PM, 1634, u"12", u"05", 1633},
          Case{0, 30, CONST_TIME_AM_PM, 1634, u"12", u"30", 1632},
          Case{0, 30, CONST_TIME_24_HOUR | CONST_TIME_TWO_DIGIT_HOUR, 100275, u"00", u"30", 1632},
          Case{13, 7, 0, 100275, u"1", u"07", 1633},
          Case{13, 7, CONST_TIME_TWO_DIGIT_HOUR, 100275, u"01", u"07", 1633},
          Case{23, 59, CONST_TIME_24_HOUR, 100275, u"23", u"59", 1633}}) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " flags " << c.flags);
        // CONST_TIME_UTC keeps the time zone of the machine out of the expected hours.
        const std::u16string got = ConstTimeFormatTimeOfDay(
            FileTime(2026, 12, 14, c.hour, c.minute), c.flags | CONST_TIME_UTC);
        EXPECT_EQ(got, TimeCoded(TextEncodeParams(c.textId, 7, c.hourText, 8, c.minuteText, 12,
                                                  TextEncode(c.amPm), 0)));
    }
}

TEST(ConstTimeOfDayDeathTest, AmPmOnATwentyFourHourClockIsTheCallersMistake) {
    // The value 3 sets the am/pm and the 24-hour flag together, which the assertion forbids.
    EXPECT_DEATH(ConstTimeFormatTimeOfDay(FileTime(2026, 1, 1, 0, 0), 3),
                 "!showAmPm \\|\\| !use24");
}

// The elapsed form gives one number and one unit: 7200 seconds become 2 with the hours text, and
// 59 stay seconds. The hours and minutes form drops leftover seconds without rounding, so 3599
// gives 0 and 59, and 90061 gives 25 hours and 1 minute with no days.
TEST(ConstTimeSpans, ElapsedAndHoursMinutesNameTheirUnits) {
    EXPECT_EQ(TimeCoded(ConstTimeFormatElapsed(7200)),
              TimeCoded(TextEncodeParams(1635, 1, 2u, 10, TextEncode(1638), 0)));
    EXPECT_EQ(TimeCoded(ConstTimeFormatElapsed(59)),
              TimeCoded(TextEncodeParams(1635, 1, 59u, 10, TextEncode(1636), 0)));
    EXPECT_EQ(TimeCoded(ConstTimeFormatHoursMinutes(3599)),
              TimeCoded(TextEncodeParams(59835, 1, 0u, 10, TextEncode(1638), 2, 59u, 11,
                                         TextEncode(1637), 0)));
    EXPECT_EQ(TimeCoded(ConstTimeFormatHoursMinutes(90061)),
              TimeCoded(TextEncodeParams(59835, 1, 25u, 10, TextEncode(1638), 2, 1u, 11,
                                         TextEncode(1637), 0)));
}

// Midday, so that the local date is the UTC date in any zone within eleven hours.
TEST(ConstTimeDate, WeekdayDayMonthAndYear) {
    const uint64_t monday = FileTime(2026, 12, 14, 12, 0);
    EXPECT_EQ(TimeCoded(ConstTimeFormatDate(monday)),
              TimeCoded(TextEncodeParams(1631, 10, TextEncode(1593), 2, 14u, 12, TextEncode(1617),
                                         4, 2026u, 0)));
    // The second argument picks between two texts that receive the same day, month and year
    // parameters, so the order of the parts is left to the text.
    EXPECT_EQ(TimeCoded(ConstTimeFormatDateNumeric(monday, 0)),
              TimeCoded(TextEncodeParams(61774, 2, 14u, 3, 12u, 4, 2026u, 0)));
    EXPECT_EQ(TimeCoded(ConstTimeFormatDateNumeric(monday, 1)),
              TimeCoded(TextEncodeParams(1630, 2, 14u, 3, 12u, 4, 2026u, 0)));
    // Months count from 1, and the second argument selects one of two sets of names. December in
    // the first set is 1606 + 11 = 1617, the id the full date above uses; the second set ends at
    // 1629.
    EXPECT_EQ(TimeCoded(ConstTimeGetMonthName(1, 0)), TimeCoded(TextEncode(1606)));
    EXPECT_EQ(TimeCoded(ConstTimeGetMonthName(12, 1)), TimeCoded(TextEncode(1629)));
}

// Month 0 needs its own check because the table starts at January, and 13 is the first month past
// the end. The unit given directly to the elapsed form is checked against its table in the same
// way.
TEST(ConstTimeDeathTest, MonthsAndUnitsOutsideTheTables) {
    EXPECT_DEATH(ConstTimeGetMonthName(0, 0), "month");
    EXPECT_DEATH(ConstTimeGetMonthName(13, 0), "month < arrsize\\(s_monthStr\\)");
    EXPECT_DEATH(ConstTimeFormatElapsedDesc({7, 1}),
                 "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)");
}

}   // namespace
