// The skill table's rules: rank scaling and the conflicts of a skill placed on a bar.
#include "qv/const/ConstSkill.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "qv/const/ConstInt.h"

static_assert(std::size(s_skill) == CONST_SKILLS);

const ConstSkillData* ConstSkillGetData(uint32_t skill) {
    ASSERT_TEXT(skill < std::size(s_skill), "index < arrsize(s_skill)");
    return &s_skill[skill];
}

int32_t ConstSkillScaleValue(int32_t rank, int32_t lo, int32_t hi) {
    // The difference times the rank wraps as 32-bit integers do; the quotient is a 32-bit float
    // so the rounding matches the server's.
    int32_t difference = int32_t(uint32_t(hi - lo) * uint32_t(rank));
    float quotient = float(difference) / 15.0f;
    int32_t value = MathRoundToInt(quotient) + lo;
    return value < 0 ? 0 : value;
}

uint32_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot,
                                   const uint32_t bar[CONST_SKILL_BAR_SLOTS]) {
    ASSERT_TEXT(skill < std::size(s_skill), "skill < arrsize(s_skill)");
    const ConstSkillData& placed = s_skill[skill];
    uint32_t mask = 0;
    uint32_t limited = 0;   // skills limited to three per bar, counted from slot 7 down
    for (uint32_t i = CONST_SKILL_BAR_SLOTS; i-- > 0;) {
        ASSERT_TEXT(bar[i] < std::size(s_skill), "hotkeySkills[hotkey] < arrsize(s_skill)");
        const ConstSkillData& other = s_skill[bar[i]];
        if (bar[i] == skill && !(placed.flags & SKILL_FLAG_MANY_SLOTS)) {
            mask |= 1u << i;
            continue;
        }
        uint32_t both = placed.flags & other.flags;
        if ((both & SKILL_FLAG_ONE_PER_BAR) && i != slot) {
            mask |= 1u << i;
        } else if ((both & SKILL_FLAG_THREE_PER_BAR) && i != slot) {
            if (++limited >= 3)
                mask |= 1u << i;
        } else if ((placed.skillClass == SKILL_CLASS_EXCLUSIVE_A &&
                    other.skillClass == SKILL_CLASS_EXCLUSIVE_B) ||
                   (placed.skillClass == SKILL_CLASS_EXCLUSIVE_B &&
                    other.skillClass == SKILL_CLASS_EXCLUSIVE_A)) {
            mask |= 1u << i;
        }
    }
    return mask;
}

uint32_t ConstSkillIsTypeExempt(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}
