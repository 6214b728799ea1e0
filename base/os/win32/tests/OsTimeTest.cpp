/*
 * Checks conversions between packed dates, calendar descriptions and 64-bit file times, which
 * count 100 ns steps from the start of 1601, and also the hour format flags and the tick counter.
 * Packed dates go through a file time into a description and back, so both directions must agree.
 */
#include "base/os/win32/OsTime.h"

#include <gtest/gtest.h>

TEST(OsTime, PackedDatesAndDescriptionsRoundTrip) {
    // The low 16 bits count days from 1 January 1900 and the high 16 bits minutes of the day. Day
    // 36583 is 36524 days to 2000 plus 59, so 29 February; 1439 minutes is 23:59. Weekday 0 is
    // Sunday.
    struct Case {
        uint32_t packed;
        OsTimeDesc want;
    };
    for (const Case& c :
         {Case{0, {1900, 1, 1, 1, 0, 0, 0}}, Case{1 | (90u << 16), {1900, 1, 2, 2, 1, 30, 0}},
          Case{36583 | (1439u << 16), {2000, 2, 29, 2, 23, 59, 0}},
          Case{0xFFFF, {2079, 6, 6, 2, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << "packed=" << c.packed);
        uint64_t fileTime = OsTimeFromDaysMinutes(c.packed);
        OsTimeDesc desc = {};
        OsTimeGetDesc(fileTime, &desc);
        EXPECT_EQ(desc.year, c.want.year);
        EXPECT_EQ(desc.month, c.want.month);
        EXPECT_EQ(desc.day, c.want.day);
        EXPECT_EQ(desc.dayOfWeek, c.want.dayOfWeek);
        EXPECT_EQ(desc.hour, c.want.hour);
        EXPECT_EQ(desc.minute, c.want.minute);
        EXPECT_EQ(desc.second, c.want.second);
        EXPECT_EQ(OsTimeFromDesc(&desc), fileTime);
    }
    // 109207 days lie between 1601 and 1900, times 864000000000 steps a day.
    EXPECT_EQ(OsTimeFromDaysMinutes(0), 94354848000000000ull);
    OsTimeDesc epoch = {1601, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(OsTimeFromDesc(&epoch), 0u);   // the origin itself
    // This day was a Thursday, yet weekday 0 is accepted: the conversion goes by the date alone.
    OsTimeDesc unix = {1970, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(OsTimeFromDesc(&unix), 116444736000000000ull);
}

// Zero is also the valid result for the origin, so a caller can't tell that date from a failure.
TEST(OsTime, DescriptionsOutOfRangeGiveZero) {
    for (OsTimeDesc desc :
         {OsTimeDesc{1900, 2, 29, 0, 0, 0, 0}, OsTimeDesc{2001, 13, 1, 0, 0, 0, 0},
          OsTimeDesc{2001, 4, 31, 0, 0, 0, 0}, OsTimeDesc{1600, 12, 31, 0, 0, 0, 0},
          OsTimeDesc{2001, 1, 1, 0, 24, 0, 0}, OsTimeDesc{2001, 1, 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << desc.year << "-" << desc.month << "-" << desc.day);
        EXPECT_EQ(OsTimeFromDesc(&desc), 0u);
    }
    EXPECT_DEATH(OsTimeGetDesc(0, nullptr), "desc");
}

TEST(OsTime, FormatFlagsFollowTheHourPicture) {
    // A capital H gives 1, and a tt after it adds nothing; with a small h the tt counts.
    struct Case {
        const char16_t* format;
        uint32_t want;
    };
    for (const Case& c : {Case{u"HH:mm:ss", 1}, Case{u"hh:mm:ss tt", 6}, Case{u"h:mm", 0},
                          Case{u"h:mm tt", 2}, Case{u"H:mm tt", 1}}) {
        EXPECT_EQ(OsTimeFormatFlags(c.format), c.want);
    }
}

TEST(OsTime, CounterConvertsWithoutOverflow) {
    uint64_t a = OsTimerGetTicks();
    EXPECT_GE(OsTimerGetTicks(), a);
    uint64_t perSecond = 10000000;   // the counter's fixed rate
    EXPECT_EQ(OsTimerTicksToMs(perSecond * 3), 3000u);
    EXPECT_EQ(OsTimerTicksToUs(perSecond / 2), 500000u);
    // Forty days of ticks: a 64-bit product of ticks and 10^6 would overflow here.
    uint64_t forty = perSecond * 86400 * 40;
    EXPECT_EQ(OsTimerTicksToMs(forty), 86400000ull * 40);
    // Microseconds come back in 32 bits and wrap: 3456000000000 becomes 2846294016. The
    // milliseconds above, 3456000000, still fit.
    EXPECT_EQ(OsTimerTicksToUs(forty), uint32_t(86400000000ull * 40));
}
