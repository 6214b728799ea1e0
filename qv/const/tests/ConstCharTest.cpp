// The hand-kept character constants: appearance choices and their splits into race sets,
// profession tables, text tables and codes, and the weekly rotations.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Time.h"
#include "qv/const/CharData.h"
#include "qv/const/ConstChar.h"

namespace {

// The clock of a property context of the case's own (a context's clock is set once), at a chosen
// minute.
class ConstCharWeekTest : public testing::Test {
protected:
    // Routes time reads to the property context's clock, so each case can choose its own minute;
    // TearDown puts the system clock back for the tests that follow.
    void SetUp() override { TimeUseContextClock(); }
    void TearDown() override {
        TimeUseSystemClock();
        EndContext();
    }
    // Replaces the context instead of moving its clock, since a clock can be set once per context.
    // The minute counts from the start of 2001, and the read-back proves the conversion before a
    // rotation is judged by it.
    void SetMinute(uint32_t minute) {
        EndContext();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        // The clock counts in units of 100 nanoseconds, 600000000 to the minute. The cast keeps
        // the product in 64 bits: minute 13649220 times that factor is far past 32.
        TimeSetContextTime(TIME_REALTIME_2001 + uint64_t(minute) * 600000000ull, 0);
        ASSERT_EQ(TimeGetMinutes(), minute);
    }
    // Detaches the context before destroying it, so the current context never points at a
    // destroyed one. With no context it does nothing, which the first SetMinute relies on.
    void EndContext() {
        if (!m_context)
            return;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        m_context = nullptr;
    }
    PropContext* m_context = nullptr;
};

// Both rotations count whole weeks of 10080 minutes from minute 222660, which is 154 days and 15
// hours after Monday 2001-01-01, so again a Monday at 15:00. The first list repeats after 9 weeks
// and the second after 6.
TEST_F(ConstCharWeekTest, RotationsTurnAtFifteenHundredOnMondays) {
    struct Case {
        const char* when;
        uint32_t minute;
        uint32_t a, b;
    };
    // Minute 13649220 is exactly 1332 weeks after the origin, a multiple of both 9 and 6, so both
    // lists restart there; a minute earlier each shows its last entry. For minute 0 the unsigned
    // difference is 4294744636, or week 426065, which leaves 5 by 9 and 5 by 6. A signed count
    // would pick other entries.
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
    // Professions 0 to 6 belong to chapter 0, 7 and 8 to chapter 2, 9 and 10 to chapter 3. These
    // numbers are not the race sets 0 to 2 that the appearance functions take as their chapter
    // argument.
    const uint32_t chapters[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
    for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ConstCharGetProfessionChapter(p), chapters[p]);
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), CONST_TEXT_NONE);
        // No two professions, and no two of a profession's texts, share an id.
        for (uint32_t q = 0; q < p; ++q) {
            // Comparing with the lower professions covers each pair once.
            EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionNameTextId(q));
            EXPECT_NE(ConstCharGetProfessionAbbrevTextId(p), ConstCharGetProfessionAbbrevTextId(q));
        }
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionCaptionTextId(p));
        EXPECT_NE(ConstCharGetProfessionNameTextId(p), ConstCharGetProfessionAbbrevTextId(p));
    }
}

TEST(ConstCharDeathTest, ProfessionPastTheTablesEndsTheProgram) {
    // CHAR_PROFESSIONS itself is the first value past the tables, so a bound written as <= would
    // be caught.
    EXPECT_DEATH(ConstCharGetProfessionChapter(CHAR_PROFESSIONS), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetProfessionNameTextId(CHAR_PROFESSIONS),
                 "profession < CHAR_PROFESSIONS");
}

// What a split reports: the race set a choice belongs to and the position of the choice inside
// that set.
struct Split {
    uint32_t set, index;
};
constexpr uint32_t UNCHANGED = 77;   // the race set a caller passes, left as it is

// Fills both outputs with values no valid split gives, so the caller can tell a race set left
// alone (77) from one written, and an index never written (99) from a real one.
Split SplitHairColor(uint32_t v, uint32_t profession) {
    Split out = {UNCHANGED, 99};
    ConstCharSplitHairColor(v, profession, &out.set, &out.index);
    return out;
}

TEST(ConstCharSplit, ChoicesSplitIntoRaceSetAndIndex) {
    struct Case {
        uint32_t v, profession, set, index;
    };
    // The same choice falls differently by profession: 9 is index 6 of set 1 for profession 2 but
    // index 1 of set 2 for profession 1. Choice 30 lies past profession 1's list, so the set stays
    // as passed and the index is the choice itself. For professions 7 and 10 the index equals the
    // choice and the set is fixed, 1 and 2.
    for (const Case& c :
         {Case{9, 2, 1, 6}, Case{9, 1, 2, 1}, Case{30, 1, UNCHANGED, 30}, Case{7, 1, 0, 7},
          Case{11, 4, 1, 8}, Case{13, 6, 1, 7}, Case{3, 7, 1, 3}, Case{3, 10, 2, 3},
          // 32 and above count as 0.
          Case{32, 2, 0, 0}, Case{0xFFFFFFFF, 9, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.profession);
        const Split got = SplitHairColor(c.v, c.profession);
        EXPECT_EQ(got.set, c.set);
        EXPECT_EQ(got.index, c.index);
    }
    // Hair style shows the same rule for a choice past its list: 26 comes back as the index and
    // the set is not written.
    Split style = {UNCHANGED, 0};
    ConstCharSplitHairStyle(26, 1, 0, &style.set, &style.index);
    EXPECT_EQ(style.set, UNCHANGED);
    EXPECT_EQ(style.index, 26u);
    Split skin = {UNCHANGED, 0};
    ConstCharSplitSkinColor(13, 1, &skin.set, &skin.index);
    EXPECT_EQ(skin.set, 1u);
    EXPECT_EQ(skin.index, 6u);
}

// Over each profession's whole list of choices, every choice lands on an index its race set
// offers, and the reverse mapping leads back to the same choice; every index of a set has a
// choice in the list that shows it: its own, or one of another set showing the same colour or
// style (profession 5's set-2 skin colour 7 is set 1's first).
TEST(ConstCharSplit, EveryChoiceRoundTripsThroughTheReverseMapping) {
    enum { HAIR_COLOR, SKIN_COLOR, HAIR_STYLE };
    // Indexed by kind, so its order must match the enum above.
    const uint32_t appearances[3] = {CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_SKIN_COLOR,
                                     CHAR_APPEARANCE_HAIR_STYLE};
    for (uint32_t kind : {HAIR_COLOR, SKIN_COLOR, HAIR_STYLE}) {
        for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            for (uint32_t sex = 0; sex < 2; ++sex) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << kind << " profession " << profession << " sex " << sex);
                // One call shape for the three kinds, so the checks below need not know which is
                // tested; sex matters to hair style alone.
                auto split = [&](uint32_t v) {
                    Split out = {UNCHANGED, 99};
                    if (kind == HAIR_COLOR)
                        ConstCharSplitHairColor(v, profession, &out.set, &out.index);
                    else if (kind == SKIN_COLOR)
                        ConstCharSplitSkinColor(v, profession, &out.set, &out.index);
                    else
                        ConstCharSplitHairStyle(v, profession, sex, &out.set, &out.index);
                    return out;
                };
                // The reverse of split. The chapter here is a race set, 0 to 2, the same number
                // split writes to set.
                auto choiceOf = [&](uint32_t index, uint32_t chapter) {
                    if (kind == HAIR_COLOR)
                        return ConstCharHairColorChoiceOf(index, chapter, profession);
                    if (kind == SKIN_COLOR)
                        return ConstCharSkinColorChoiceOf(index, chapter, profession);
                    return ConstCharHairStyleChoiceOf(index, chapter, profession, sex);
                };
                const uint32_t count = kind == HAIR_COLOR ? ConstCharGetHairColorCount(profession)
                                       : kind == SKIN_COLOR
                                           ? ConstCharGetSkinColorCount(profession)
                                           : ConstCharGetHairStyleCount(profession, sex);
                // Sizes of the three race sets for this kind, profession and sex. A set of size 0
                // simply gives the index loop below nothing to visit.
                uint32_t limits[3];
                for (uint32_t chapter = 0; chapter < 3; ++chapter)
                    limits[chapter] =
                        ConstCharGetAppearanceLimit(appearances[kind], chapter, profession, sex);
                for (uint32_t v = 0; v < count; ++v) {
                    const Split got = split(v);
                    // Must come before the next check, which uses the set as an index into limits;
                    // an untouched 77 would read far outside the array.
                    ASSERT_LT(got.set, 3u) << "choice " << v;
                    ASSERT_LT(got.index, limits[got.set]) << "choice " << v;
                    EXPECT_EQ(choiceOf(got.index, got.set), v) << "choice " << v;
                }
                // Past the list the choice is left to the caller's race set (the colours of the
                // later professions belong to their one set whatever the choice).
                if (count < 32 && (kind == HAIR_STYLE || profession <= 6)) {
                    // The guard on 32 is needed because a split counts 32 and above as 0: with a
                    // full list of 32, split(count) would land in the set of choice 0 instead of
                    // leaving the set alone.
                    EXPECT_EQ(split(count).set, UNCHANGED);
                }
                // The opposite direction: starts from each place in each race set and asks for the
                // choice that shows it, which must exist in the profession's list.
                for (uint32_t chapter = 0; chapter < 3; ++chapter) {
                    for (uint32_t index = 0; index < limits[chapter]; ++index) {
                        const uint32_t v = choiceOf(index, chapter);
                        ASSERT_LT(v, count) << "chapter " << chapter << " index " << index;
                        const Split back = split(v);
                        // When the choice splits back into the same set the index must match
                        // exactly. When it leads to another set, that set must be 0, or the choice
                        // must be 6, which covers a set-2 entry shown by set 1's first.
                        EXPECT_TRUE(back.set == chapter ? back.index == index
                                                        : back.set == 0 || v == 6)
                            << "chapter " << chapter << " index " << index;
                    }
                }
            }
        }
    }
}

TEST(ConstCharAppearance, LimitsOfTheAttributesWithoutChoicesAreZero) {
    EXPECT_EQ(ConstCharGetAppearanceLimit(CHAR_APPEARANCE_FACE, 0, 1, 1), 16u);
    EXPECT_EQ(ConstCharGetAppearanceLimit(CHAR_APPEARANCE_HAIR_STYLE, 2, 9, 1), 13u);
    // Appearances 3 to 6 give 0 instead of asserting, so a caller may ask for the limit of any
    // appearance below CHAR_APPEARANCES.
    for (uint32_t appearance = 3; appearance <= 6; ++appearance)
        EXPECT_EQ(ConstCharGetAppearanceLimit(appearance, 1, 4, 0), 0u) << appearance;
}

TEST(ConstCharAppearanceDeathTest, ArgumentsOutOfRangeEndTheProgram) {
    // Each call spoils one argument and keeps the others valid, so the assertion that fires
    // belongs to that argument. Profession 0 is refused here, although the chapter and text tables
    // accept it.
    EXPECT_DEATH(ConstCharGetAppearanceLimit(CHAR_APPEARANCES, 0, 1, 0),
                 "appearance < CHAR_APPEARANCES");
    EXPECT_DEATH(ConstCharGetAppearanceLimit(0, 3, 1, 0), "chapter < 3");
    EXPECT_DEATH(ConstCharGetAppearanceLimit(0, 0, 0, 0), "profession");
    EXPECT_DEATH(ConstCharGetAppearanceLimit(0, 0, 11, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_DEATH(ConstCharGetAppearanceLimit(0, 0, 1, 2), "sex <= 1");
    EXPECT_DEATH(ConstCharGetHairColorCount(0), "profession");
}

// A server's appearance with no profession, one past the ten or the fourth race set is refused
// with a log line, not shown and not asserted on.
TEST(ConstCharAppearance, OutOfRangeServerAppearancesAreRefusedWithALog) {
    // The profession field holds four bits and the race field two, so 15 and 3 are the largest
    // values a word can carry.
    auto pack = [](uint32_t profession, uint32_t race) {
        return CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
               CharDataAppearancePack(CHAR_APPEARANCE_RACE, race) |
               CharDataAppearancePack(CHAR_APPEARANCE_HAIR_COLOR, 3);
    };
    // The reader is created before the calls so that it receives the lines they log.
    LogQueueReader* log = LogQueueCreate(0);
    EXPECT_TRUE(ConstCharIsAppearanceValid(pack(1, 0), "Test"));
    EXPECT_TRUE(ConstCharIsAppearanceValid(pack(10, 2), "Test"));
    uint32_t severity = LOG_TYPE_NONE;
    // A null read means the queue is empty: the two valid appearances logged nothing.
    EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
    // No profession, the first one past the ten, the largest the field can hold, and the fourth
    // race set with a valid profession.
    for (const auto& [profession, race] :
         {std::pair{0u, 0u}, std::pair{11u, 1u}, std::pair{15u, 0u}, std::pair{3u, 3u}}) {
        SCOPED_TRACE(testing::Message() << profession << " " << race);
        EXPECT_FALSE(ConstCharIsAppearanceValid(pack(profession, race), "CpsTest"));
        // Takes out the line of this refusal, so the next case starts reading at its own.
        const char16_t* line = LogQueueRead(log, &severity);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(severity, 2u);
        // rfind with position 0 can match at the start alone, so this checks that the line begins
        // with the caller's name.
        EXPECT_EQ(std::u16string(line).rfind(u"CpsTest", 0), 0u);
    }
    LogQueueDestroy(log);
}

TEST(ConstChar, CodesAndTextTables) {
    // The three codes differ in their last byte: 0x63 and 0x6E are accepted, 0x64 is not.
    EXPECT_TRUE(ConstCharKindIsNon(0x6E6F6E63));
    EXPECT_TRUE(ConstCharKindIsNon(0x6E6F6E6E));
    EXPECT_FALSE(ConstCharKindIsNon(0x6E6F6E64));
    // Slot codes run on from 28, so slot 7, the last one allowed, gives 35.
    EXPECT_EQ(ConstCharGetSlotCode(0), 28u);
    EXPECT_EQ(ConstCharGetSlotCode(7), 35u);
    // Positions 1 to 7 give the next number up, position 0 gives 9, and positions 8 and 9 give 0.
    const uint32_t order[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (uint32_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(ConstCharCreateOrder(i), order[i]) << i;
    EXPECT_EQ(std::u16string(ConstCountryGetCode(0)), u"AF");
    EXPECT_EQ(std::u16string(ConstCountryGetCode(CONST_COUNTRIES - 1)), u"ZW");
    // Past its end the country table answers with null or CONST_TEXT_NONE, and the state codes
    // with null, so callers must test the result; the tables in the next test assert instead.
    EXPECT_EQ(ConstCountryGetCode(CONST_COUNTRIES), nullptr);
    EXPECT_EQ(ConstCountryGetNameText(CONST_COUNTRIES), CONST_TEXT_NONE);
    EXPECT_EQ(std::u16string(ConstStateGetCode(CONST_STATES - 1)), u"Ot");
    EXPECT_EQ(ConstStateGetCode(CONST_STATES), nullptr);
    EXPECT_NE(ConstCharGetDamageTextId(13), ConstCharGetDamageTextId2(13));
    EXPECT_NE(ConstCharGetKindTextId(0), ConstCharGetKindSlayingTextId(0));
}

TEST(ConstCharDeathTest, TextTablesAssertTheirBounds) {
    // The pattern is a regular expression, so the parentheses of the assertion text have to be
    // escaped.
    EXPECT_DEATH(ConstCharGetConditionTextId(CHAR_CONDITIONS),
                 "condition < arrsize\\(s_charCondition\\)");
    // The value that stands for no medal has no text; a caller must rule it out before asking.
    EXPECT_DEATH(ConstCharGetMedalTextId(CHAR_MISSION_MEDAL_NONE),
                 "missionMedal != CHAR_MISSION_MEDAL_NONE");
    EXPECT_DEATH(ConstCharGetSlotCode(8), "id < 8");
    EXPECT_DEATH(ConstAccountGetFeatureTextId(ACCOUNT_FEATURES),
                 "accountFeature < ACCOUNT_FEATURES");
}

}   // namespace
