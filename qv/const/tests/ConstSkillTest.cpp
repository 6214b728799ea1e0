// The skill table's rules: rank scaling, bar conflicts and exempt types.
#include <gtest/gtest.h>

#include "qv/const/ConstSkill.h"

TEST(ConstSkill, ScaleValueRoundsThenClampsAtZero) {
    struct Case {
        int32_t rank, lo, hi, want;
    };
    for (const Case& c : {Case{0, 10, 50, 10}, Case{15, 10, 50, 50}, Case{12, 0, 1, 1},
                          Case{1, -40, 0, 0}, Case{7, 0, 15, 7}, Case{3, 20, 5, 17}}) {
        SCOPED_TRACE(testing::Message() << c.rank << " " << c.lo << " " << c.hi);
        EXPECT_EQ(ConstSkillScaleValue(c.rank, c.lo, c.hi), c.want);
    }
}

TEST(ConstSkill, BarConflicts) {
    // Rows: 0 empty; 10, 11 one per bar; 12 many slots; 13 plain; 20-24 three per bar; 30, 32
    // class 5; 31 class 6.
    struct Case {
        const char* what;
        uint32_t bar[8];
        // Bit n of the mask stands for bar slot n, so 0x09 names slots 0 and 3. The slot the skill
        // goes into is not reported, as its old skill is replaced anyway.
        uint32_t skill, slot, mask;
    };
    // In the three-per-bar case, slots 1, 3, 5 and 7 are taken. Reporting 0x0A, slots 1 and 3,
    // leaves two that make three with the new skill, so the lowest slots give way first.
    const Case cases[] = {
        {"same skill twice", {13, 0, 0, 13, 0, 0, 0, 0}, 13, 5, 0x09},
        {"many slots", {12, 0, 0, 12, 0, 0, 0, 0}, 12, 5, 0},
        {"one per bar", {0, 0, 10, 0, 0, 0, 0, 0}, 11, 4, 0x04},
        {"one per bar, into its slot", {0, 0, 10, 0, 0, 0, 0, 0}, 11, 2, 0},
        {"three per bar", {0, 20, 0, 21, 0, 22, 0, 23}, 24, 0, 0x0A},
        {"three per bar, two others", {0, 0, 0, 21, 0, 22, 0, 0}, 24, 0, 0},
        {"class 5 onto 6", {0, 0, 0, 0, 31, 0, 0, 0}, 30, 0, 0x10},
        {"class 6 onto 5", {30, 0, 0, 0, 32, 0, 0, 0}, 31, 7, 0x11},
        {"class 5 onto 5", {0, 0, 0, 0, 32, 0, 0, 0}, 30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConstSkillGetBarConflicts(c.skill, c.slot, c.bar), c.mask);
    }
    const uint32_t bad[8] = {0, 0, 0, CONST_SKILLS, 0, 0, 0, 0};
    EXPECT_DEATH(ConstSkillGetBarConflicts(13, 0, bad), "hotkeySkills\\[hotkey\\]");
    // The bar still holds the bad id in slot 3, yet the message is about the skill: the skill is
    // checked before the bar is read.
    EXPECT_DEATH(ConstSkillGetBarConflicts(CONST_SKILLS, 0, bad), "skill < arrsize");
}

TEST(ConstSkill, RowsKeepTheirInvariants) {
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillData* row = ConstSkillGetData(skill);
        // Lookup is by position, so a row whose id differs from its index would hand out another
        // skill's data.
        ASSERT_EQ(row->id, skill);
        ASSERT_FALSE(row->energyIndex && row->adrenaline) << skill;
        ASSERT_FALSE((row->upkeep[0] & SKILL_UPKEEP_ENERGY) && row->healthSacrifice) << skill;
    }
    EXPECT_DEATH(ConstSkillGetData(CONST_SKILLS), "index < arrsize\\(s_skill\\)");
}

TEST(ConstSkill, ExemptTypes) {
    // The 30 types are those a skill row may have; ConstContent holds the type column to at most
    // 29.
    for (uint32_t type = 0; type < 30; ++type)
        EXPECT_EQ(ConstSkillIsTypeExempt(type), type == 3 || type == 15 || type == 16 || type == 20)
            << type;
}
