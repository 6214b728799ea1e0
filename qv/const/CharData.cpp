// The character rule tables and the skill-point curve: quadratic up to skill point 21, linear
// from 22, the two meeting at 182600.
#include "qv/const/CharData.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"

namespace {

// Where one appearance value sits in the packed word. The eight fields fill all 32 bits without
// overlapping, so widening one means moving others and changes how words already packed are read.
struct CharAppearanceSlot {
    uint32_t slot;
    uint32_t shift;
    uint32_t bits;
};

const CharAppearanceSlot s_appearanceSlot[CHAR_APPEARANCES] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

const uint32_t s_attribPoints[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 0xFFFFFFFF};

const uint32_t s_skillPrice[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                 300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

constexpr uint32_t CHAR_SKILL_LINEAR_FROM = 182600;   // the requirement of skill point 22

const CharAppearanceSlot& CharDataAppearanceSlot(uint32_t slot) {
    ASSERT_TEXT(slot < std::size(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const CharAppearanceSlot& data = s_appearanceSlot[slot];
    // Rows are found by position; the stored slot number only proves that the table still follows
    // the order of the slot enum.
    ASSERT(data.slot == slot);
    return data;
}

}   // namespace

uint32_t CharDataAppearancePack(uint32_t slot, uint32_t value) {
    const CharAppearanceSlot& data = CharDataAppearanceSlot(slot);
    // Bits beyond the field are cut off without a report: 17 in the 4-bit profession field packs
    // as 1.
    return (value & ((1u << data.bits) - 1)) << data.shift;
}

uint32_t CharDataAppearanceGet(uint32_t slot, uint32_t packed) {
    const CharAppearanceSlot& data = CharDataAppearanceSlot(slot);
    return (packed >> data.shift) & ((1u << data.bits) - 1);
}

uint32_t CharDataAttribGetCost(uint32_t rank) {
    ASSERT_TEXT(rank < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    return s_attribPoints[rank];
}

uint32_t CharDataAttribGetRefund(uint32_t rank) {
    ASSERT_TEXT(rank < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    // Lowering gives back what the step up from rank - 1 cost: 20 from rank 12, nothing from rank
    // 0.
    return rank ? s_attribPoints[rank - 1] : 0;
}

uint64_t CharDataExperienceGetSkillRequirement(uint32_t n) {
    if (n <= 21)
        return (300ull * n + 1700) * n;
    return 15000ull * n - 147400;
}

void CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t* low, uint32_t* high) {
    uint32_t skills = 0;
    if (experience >= CHAR_SKILL_LINEAR_FROM) {
        // In 64 bits: experience from the server may lie near the top of its range.
        skills = uint32_t((uint64_t(experience) + 147400) / 15000);
    } else {
        // The quadratic formula for 300n² + 1700n = experience, with the division by 600 left to
        // the integer step below.
        double root = std::sqrt(1200.0 * experience + 2890000.0) - 1700.0;
        skills = MathRoundToUnsigned(float(root)) / 600;
        // Rounding can land one skill point off. Experience 1999 has a root of about 599.74;
        // rounded to 600 it gives 1, but skill point 1 needs 2000, so the count steps back to 0.
        // It cannot drop below 0, whose requirement is 0.
        if (experience < CharDataExperienceGetSkillRequirement(skills))
            --skills;
        else if (experience >= CharDataExperienceGetSkillRequirement(skills + 1))
            ++skills;
    }
    ASSERT(experience >= CharDataExperienceGetSkillRequirement(skills));
    ASSERT(experience < CharDataExperienceGetSkillRequirement(skills + 1));
    *low = uint32_t(CharDataExperienceGetSkillRequirement(skills));
    *high =
        uint32_t(std::min<uint64_t>(CharDataExperienceGetSkillRequirement(skills + 1), 0xFFFFFFFF));
}

uint32_t CharDataSkillGetPrice(uint32_t n) {
    // The last price, 1000, holds for the 21st skill bought and for those after it.
    return s_skillPrice[std::min<uint32_t>(n, std::size(s_skillPrice) - 1)];
}
