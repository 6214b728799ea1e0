// The hand-kept character constants: profession tables and the weekly rotations.
#include <gtest/gtest.h>

#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "qv/const/ConstChar.h"

namespace {

// The clock of a property context of the case's own (a context's clock is set once), at a chosen
// minute.
class ConstCharWeekTest : public testing::Test {
protected:
    void SetUp() override { TimeUseContextClock(); }
    void TearDown() override {
        TimeUseSystemClock();
        EndContext();
    }
    void SetMinute(uint32_t minute) {
        EndContext();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContextTime(TIME_REALTIME_2001 + uint64_t(minute) * 600000000ull, 0);
        ASSERT_EQ(TimeGetMinutes(), minute);
    }
    void EndContext() {
        if (!m_context)
            return;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        m_context = nullptr;
    }
    PropContext* m_context = nullptr;
};

TEST_F(ConstCharWeekTest, RotationsTurnAtFifteenHundredOnMondays) {
    struct Case {
        const char* when;
        uint32_t minute;
        uint32_t a, b;
    };
    const Case cases[] = {
        {"first week begins", 222660, 12, 28},
        {"last minute of the first week", 222660 + 10079, 12, 28},
        {"second week", 222660 + 10080, 130, 9},
        {"week 6: the short rotation wraps", 222660 + 6 * 10080, 23, 28},
        {"week 9: the long rotation wraps", 222660 + 9 * 10080, 12, 92},
        {"Monday 2026-12-14 14:59 UTC", 13649219, 128, 30},
        {"Monday 2026-12-14 15:00 UTC", 13649220, 12, 28},
        // Before the origin the week number wraps around as an unsigned count.
        {"2001-01-01 00:00 UTC", 0, 129, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        SetMinute(c.minute);
        EXPECT_EQ(ConstCharGetWeeklyA(), c.a);
        EXPECT_EQ(ConstCharGetWeeklyB(), c.b);
    }
}

TEST(ConstChar, ProfessionTablesCoverEveryProfession) {
    const uint32_t chapters[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapters[p]);
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), CONST_TEXT_NONE);
        // No two professions, and no two of a profession's texts, share an id.
        for (uint32_t q = 0; q < p; ++q) {
            EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionNameTextId(q));
            EXPECT_NE(ConstCharGetProfessionAbbrevTextId(p), ConstCharGetProfessionAbbrevTextId(q));
        }
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionCaptionTextId(p));
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionAbbrevTextId(p));
    }
}

TEST(ConstCharDeathTest, ProfessionPastTheTablesEndsTheProgram) {
    EXPECT_DEATH(ConstCharGetProfessionChapter(CHAR_PROFESSIONS), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetProfessionNameTextId(CHAR_PROFESSIONS),
                 "profession < CHAR_PROFESSIONS");
}

}   // namespace
