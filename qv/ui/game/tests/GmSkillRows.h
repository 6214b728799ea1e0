// qv/ui/game/tests/GmSkillRows.h: the skill windows' tests pick their skills from the constant
// table by what a test needs of a row.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "qv/const/ConstSkill.h"

// The first skill of the table whose row passes the test (a failure and skill 1 without one).
inline uint32_t FindSkill(const std::function<bool(const ConstSkillData&)>& test) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (test(*ConstSkillGetData(skill)))
            return skill;
    ADD_FAILURE() << "no such skill";
    return 1;
}
