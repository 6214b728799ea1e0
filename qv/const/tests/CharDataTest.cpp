// The character rule tables and the skill-point curve.
#include <gtest/gtest.h>

#include "qv/const/CharData.h"

// Checks the skill-point curve and the character rule tables at their edges. The first two tests
// treat the curve as bands that include their low end and exclude their high one: one probes
// chosen totals, the other takes its probes from the curve's own requirements. The remaining tests
// share no state with them; they pack and read the bit fields of the appearance word and look at
// both ends of the cost and price tables.
TEST(CharData, SkillBoundsOnBothSidesOfTheCurvesMeeting) {
    struct Case {
        uint32_t experience, low, high;
    };
    // From 182600 on the bands are 15000 wide. The last starts at 182600 + 286318 * 15000 =
    // 4294952600; its end, 4294967600, does not fit 32 bits, so high stops at 0xFFFFFFFF.
    for (const Case& c :
         {Case{0, 0, 2000}, Case{1999, 0, 2000}, Case{2000, 2000, 4600},
          Case{182599, 168000, 182600}, Case{182600, 182600, 197600}, Case{197599, 182600, 197600},
          Case{197600, 197600, 212600}, Case{0xFFFFFFFF, 4294952600u, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.experience);
        uint32_t low = 1, high = 1;
        CharDataExperienceGetSkillBounds(c.experience, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(CharData, EveryRequirementStartsItsOwnSkillPoint) {
    for (uint32_t n = 0; n < 40; ++n) {
        uint32_t requirement = uint32_t(CharDataExperienceGetSkillRequirement(n));
        uint32_t low = 0, high = 0;
        CharDataExperienceGetSkillBounds(requirement, &low, &high);
        ASSERT_EQ(low, requirement) << n;
        CharDataExperienceGetSkillBounds(requirement + 1, &low, &high);
        ASSERT_EQ(low, requirement) << n;
        // Requirement 0 has no total below it: 0 - 1 would wrap to 0xFFFFFFFF and land in the last
        // band.
        if (n) {
            CharDataExperienceGetSkillBounds(requirement - 1, &low, &high);
            ASSERT_EQ(high, requirement) << n;
        }
    }
}

TEST(CharData, AppearanceFields) {
    // Slot 5 is four bits wide and starts at bit 1, so 0x1E reads as 15; a 16 has no bit inside
    // the field and packs to 0.
    EXPECT_EQ(CharDataAppearanceGet(5, 0x1E), 15u);
    EXPECT_EQ(CharDataAppearancePack(5, 16), 0u);
    uint32_t packed = 0;
    for (uint32_t slot = 0; slot < CHAR_APPEARANCES; ++slot)
        packed |= CharDataAppearancePack(slot, 0xFFFFFFFF);
    EXPECT_EQ(packed, 0xFFFFFFFFu);   // the eight fields tile the word
    packed = CharDataAppearancePack(CHAR_APPEARANCE_RACE, 2) |
             CharDataAppearancePack(CHAR_APPEARANCE_PROFESSION, 9) |
             CharDataAppearancePack(CHAR_APPEARANCE_SEX, 1);
    // Race 2 gives 0x80000000, profession 9 gives 0x00900000 and sex 1 gives bit 0.
    EXPECT_EQ(packed, 0x80900001u);
    EXPECT_EQ(CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, packed), 9u);
    EXPECT_DEATH(CharDataAppearanceGet(8, 0), "slot < arrsize");
}

TEST(CharData, AttributeCostsAndSkillPrices) {
    EXPECT_EQ(CharDataAttribGetCost(0), 1u);
    // Level 12 is the last the table accepts, and its cost is all ones; level 13 asserts.
    EXPECT_EQ(CharDataAttribGetCost(12), 0xFFFFFFFFu);
    EXPECT_EQ(CharDataAttribGetRefund(0), 0u);
    EXPECT_EQ(CharDataAttribGetRefund(12), 20u);
    EXPECT_DEATH(CharDataAttribGetCost(13), "level < arrsize");
    EXPECT_EQ(CharDataSkillGetPrice(0), 50u);
    EXPECT_EQ(CharDataSkillGetPrice(20), 1000u);
    EXPECT_EQ(CharDataSkillGetPrice(25), 1000u);
}
