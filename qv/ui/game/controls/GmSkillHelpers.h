// qv/ui/game/controls/GmSkillHelpers.h: texts the skill windows share: a skill's description with
// its values at two ranks, its type line and attribute, a time in whole and quarter seconds. Coded
// texts (engine/text/Text.h); the scratch results last until the thread's next text recycle. Game
// view thread.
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

constexpr uint32_t SKILL_TEXT_NONE = 1;      // no type line, no attribute
constexpr uint32_t SKILL_TEXT_UNKNOWN = 3;   // a type no text describes (logged)

// Skill (nonzero): its type line, its description (concise or full) with its values between the
// two ranks, and the attribute or title it is ranked by.
const char16_t* GmSkillDescribe(uint32_t skill, uint32_t rank1, uint32_t rank2, bool concise);
// At the ranks 0 to 12 (attribute skills) or 0 to 15 (title skills), or at one rank; concise as
// the player's preference.
const char16_t* SkillGetDescriptionRange(uint32_t skill);
const char16_t* SkillGetDescriptionAtRank(uint32_t skill, uint32_t rank);
// The text id of skill's type line; plain leaves out its elite, touch and half-range words.
uint32_t GmSkillGetTypeTextId(uint32_t skill, bool plain);
// The same for a row of the table (skill names it in the log).
struct ConstSkillData;
uint32_t GmSkillGetTypeTextIdOf(const ConstSkillData& row, uint32_t skill, bool plain);
const char16_t* SkillGetTypeName(uint32_t skill);
// The attribute's name; the empty text for skills of no attribute.
const char16_t* SkillGetAttributeName(uint32_t skill);
float SkillGetActivationTime(uint32_t skill);

// The rank 0..15 at which agent uses skill (both nonzero): the agent's attribute, or for a title
// skill the player's tier of that title (heroes and other agents hold no titles).
uint32_t SkillGetRankForAgent(uint32_t skill, uint32_t agent);
// 1 when skill may be used on the current map: the map's own bans, the sealed deck on its maps,
// else the chapters the account has (skill 0 counts as available).
uint32_t SkillIsUsableHere(uint32_t skill);
