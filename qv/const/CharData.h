// qv/const/CharData.h: the character rules the client shares with the server's view of a
// character: packed appearance fields, attribute point costs, skill points by experience and
// skill prices. Any thread; pure functions over constant tables.
#pragma once
#include <cstdint>

enum : uint32_t {
    CHAR_APPEARANCES = 8,
};

// Appearance slots.
enum : uint32_t {
    CHAR_APPEARANCE_FACE,
    CHAR_APPEARANCE_HAIR_COLOR,
    CHAR_APPEARANCE_HAIR_STYLE,
    CHAR_APPEARANCE_PROFESSION,
    CHAR_APPEARANCE_RACE,
    CHAR_APPEARANCE_HEIGHT,
    CHAR_APPEARANCE_SEX,
    CHAR_APPEARANCE_SKIN_COLOR,
};

// The value's low bits in the slot's place; a packed appearance ors the eight together.
uint32_t CharDataAppearancePack(uint32_t slot, uint32_t value);
uint32_t CharDataAppearanceGet(uint32_t slot, uint32_t packed);
// Points to raise an attribute from rank (0 to 12; 12 cannot be raised: 0xFFFFFFFF), and the
// points lowering it from rank gives back.
uint32_t CharDataAttribGetCost(uint32_t rank);
uint32_t CharDataAttribGetRefund(uint32_t rank);
// The experience at which skill point n is reached.
uint64_t CharDataExperienceGetSkillRequirement(uint32_t n);
// The requirements of the skill point the experience has reached and of the next; a
// requirement above 0xFFFFFFFF reads 0xFFFFFFFF.
void CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t* low, uint32_t* high);
// The price of the skill after n bought ones.
uint32_t CharDataSkillGetPrice(uint32_t n);
