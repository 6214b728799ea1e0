// qv/const/ConstSkill.h: the skill table and its rules: scaling a value with the attribute rank,
// which skills must leave a bar when one is placed, and the exempt skill types. Any thread; the
// table is constant.
#pragma once
#include <cstdint>

#include "qv/const/ConstSealedDeck.h"   // ConstSealedDeckIsDeckMap: skill use on deck maps

enum : uint32_t {
    CONST_SKILLS = 3433,   // also "no skill"
    CONST_SKILL_BAR_SLOTS = 8,
    SKILL_TITLE_NONE = 48,   // the skill class of a skill no title ranks
};

enum : uint32_t {
    SKILL_FLAG_TOOLTIP_VALUE = 0x1,       // the tooltip shows tooltipValue
    SKILL_FLAG_ONE_PER_BAR = 0x4,         // at most one such skill on a bar
    SKILL_FLAG_MANY_SLOTS = 0x10,         // may stand in more than one slot of a bar
    SKILL_FLAG_DESC_PREFIX1 = 0x10000,    // the description is prefixed with text 2481
    SKILL_FLAG_DESC_PREFIX2 = 0x20000,    // ... with text 2482
    SKILL_FLAG_THREE_PER_BAR = 0x80000,   // at most three such skills on a bar
    SKILL_FLAG_USE = 0x800000,            // read by skill use
};

// The flags the skill windows read: the elite skills (the bit of SKILL_FLAG_ONE_PER_BAR), the touch
// and half-range ones (never both).
enum : uint32_t {
    SKILLFLAG_TOUCH = 0x2,
    SKILLFLAG_ELITE = SKILL_FLAG_ONE_PER_BAR,
    SKILLFLAG_HALF_RANGE = 0x8,
};

enum : uint32_t {
    SKILL_CLASS_EXCLUSIVE_A = 5,   // classes 5 and 6 exclude each other on a bar
    SKILL_CLASS_EXCLUSIVE_B = 6,
    SKILL_UPKEEP_ENERGY = 0x20000,   // in upkeep[0]
};

struct ConstSkillData {
    uint32_t id;
    uint32_t value2;
    uint32_t chapter;        // 0 to 5
    uint32_t type;           // 0 to 29
    uint32_t flags;          // SKILL_FLAG_*
    uint32_t bits[4];        // the first: the combo the target must be in (see below)
    uint32_t attackCompat;   // bits 0-7: the weapon kinds the skill works with
    uint8_t profession;      // 0 = none, 1 to 10
    uint8_t attribute;       // row of the attribute table; 51 = none
    uint8_t skillClass;      // SKILL_TITLE_NONE in most rows
    uint8_t unused14;
    uint32_t linkedSkill;      // CONST_SKILLS = none
    uint8_t small[4];          // 0 to 16
    uint8_t tooltipValue;      // 5, 10, 15 or 20; 99 = none
    uint8_t energyIndex;       // into the energy table; energy 0 = none
    uint8_t healthSacrifice;   // percent; 0 = none
    uint8_t unused23;
    uint16_t adrenaline;   // 0 = none; never with an energy cost
    uint16_t unused25;
    float activation;   // seconds; 0 = instant
    float value27;
    uint32_t upkeep[2];   // at rank 0 and rank 15; SKILL_UPKEEP_ENERGY never with a sacrifice
    uint32_t recharge;    // seconds; 0 and 0x7FFFFFFF = none shown
    uint32_t agentView[2];
    uint32_t value33;          // 0 to 7
    uint32_t mainValue[2];     // at rank 0 and rank 15
    uint32_t secondValue[2];   // at rank 0 and rank 15
    float floats[2];
    uint32_t effects[6];   // rows of the effect table; 2077 = none
    uint32_t icon;
    uint32_t altIcon;   // 0 = none
    uint32_t nameTextId;
    uint32_t descTextId;
    uint32_t conciseTextId;
};

const ConstSkillData* ConstSkillGetData(uint32_t skill);
// Bits 0-4: the combo conditions the skill requires of its target (the first of the row's bit
// sets).
inline uint32_t ConstSkillGetComboRequirement(const ConstSkillData& data) {
    return data.bits[0];
}
// The combo state the skill provides, 1 to 3 (else none): the first of the row's small fields.
inline uint32_t ConstSkillGetProvidedComboState(const ConstSkillData& data) {
    return data.small[0];
}
// The kind of agent the skill is used on (0: none; the character client's target types): the
// second of the row's small fields, after the combo state the skill provides.
inline uint32_t ConstSkillGetTargetKind(const ConstSkillData& data) {
    return data.small[1];
}
// The value at an attribute rank between its values at rank 0 and rank 15; never negative.
int32_t ConstSkillScaleValue(int32_t rank, int32_t lo, int32_t hi);
// Bit i set: the skill in slot i must leave the bar before skill goes into slot.
uint32_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot,
                                   const uint32_t bar[CONST_SKILL_BAR_SLOTS]);
uint32_t ConstSkillIsTypeExempt(uint32_t type);
