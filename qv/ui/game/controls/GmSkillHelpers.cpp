// The skill windows' shared texts.
#include "qv/ui/game/controls/GmSkillHelpers.h"

#include <cmath>

#include "base/rtl/Assert.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"

namespace {

constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_NUMBER = 4;           // {1: n}
constexpr uint32_t TEXT_NUMBER_RANGE = 859;   // {1: low, 2: high}
constexpr uint32_t SKILL_TEXT_BUFFER_MIN = 64;

// Indexed by the quarter: none, one quarter, one half, three quarters.
constexpr char16_t FRACTION_WCHAR_LUT[4] = {0, u'\u00BC', u'\u00BD', u'\u00BE'};

}   // namespace

const char16_t* SkillFormatSeconds(float seconds) {
    ASSERT_TEXT(seconds >= 0, "value >= 0");
    uint32_t quarters = uint32_t(std::nearbyint(seconds * 4));
    if (seconds > 0 && !quarters)
        quarters = 1;
    const char16_t* whole =
        quarters < 4 ? TextEncode(TEXT_EMPTY)
                     : TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, quarters / 4, 0);
    const char16_t fraction[2] = {FRACTION_WCHAR_LUT[quarters % 4], 0};
    if (!fraction[0])
        return whole;
    return TextConcatParams(whole, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, fraction, 0);
}

const char16_t* GmSkillFormatValueRange(TextBuffer* buffer, uint32_t low, uint32_t high,
                                        uint32_t rank1, uint32_t rank2) {
    ASSERT(buffer);
    buffer->SetCount(SKILL_TEXT_BUFFER_MIN, 0);
    const int32_t value1 = ConstSkillScaleValue(int32_t(rank1), int32_t(low), int32_t(high));
    const int32_t value2 = ConstSkillScaleValue(int32_t(rank2), int32_t(low), int32_t(high));
    const bool scaling = low != high;
    if (scaling)
        TextAppendParams(buffer, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, SKILL_VALUE_SCALING_OPEN,
                         0);
    if (value1 == value2)
        TextAppendParams(buffer, TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, uint32_t(value2), 0);
    else
        TextAppendParams(buffer, TEXT_NUMBER_RANGE, TEXT_PARAM_NUM_FIRST, uint32_t(value1),
                         TEXT_PARAM_NUM_FIRST + 1, uint32_t(value2), 0);
    if (scaling)
        TextAppendParams(buffer, CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST,
                         SKILL_VALUE_SCALING_CLOSE, 0);
    return buffer->Ptr();
}
