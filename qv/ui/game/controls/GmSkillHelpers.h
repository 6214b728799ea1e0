// qv/ui/game/controls/GmSkillHelpers.h: texts the skill windows share: a time in whole and quarter
// seconds, and a value of a skill's description at two ranks. Coded texts (engine/text/Text.h);
// the scratch results last until the thread's next text recycle. Game view thread.
#pragma once
#include <cstdint>

#include "engine/text/Text.h"

// The markup around a value that grows with its attribute.
inline constexpr char16_t SKILL_VALUE_SCALING_OPEN[] = u"<c=#8fff8f>";
inline constexpr char16_t SKILL_VALUE_SCALING_CLOSE[] = u"</c>";

// seconds >= 0 ("value >= 0") rounded to quarters, ties to even; a positive time is at least one
// quarter. The whole seconds (none below one) followed by the quarter's fraction character.
const char16_t* SkillFormatSeconds(float seconds);
// The value between low (rank 0) and high (rank 15) at the two ranks into the emptied buffer:
// one number when both ranks give the same, else both; wrapped in the scaling markup whenever
// low and high differ. Returns the buffer's data.
const char16_t* GmSkillFormatValueRange(TextBuffer* buffer, uint32_t low, uint32_t high,
                                        uint32_t rank1, uint32_t rank2);
