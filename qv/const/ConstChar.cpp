// qv/const/ConstChar.cpp: the hand-kept character constants.
#include "qv/const/ConstChar.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Time.h"

namespace {

const uint32_t s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

// {name, card caption} per profession, and the short forms. The ids are a block of our own; the
// string files give them their wording.
const uint32_t s_charProfession[CHAR_PROFESSIONS][2] = {
    {98000, 98011}, {98001, 98012}, {98002, 98013}, {98003, 98014}, {98004, 98015}, {98005, 98016},
    {98006, 98017}, {98007, 98018}, {98008, 98019}, {98009, 98020}, {98010, 98021},
};
const uint32_t s_charProfessionAbbrev[CHAR_PROFESSIONS] = {
    98022, 98023, 98024, 98025, 98026, 98027, 98028, 98029, 98030, 98031, 98032,
};

const uint32_t s_weeklyA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const uint32_t s_weeklyB[] = {28, 9, 14, 92, 6, 30};

// Whole weeks since the rotations began. Unsigned on purpose: a clock set before the origin
// wraps to a large week number rather than a negative one, as it always did.
uint32_t ConstCharGetWeek() {
    return (TimeGetMinutes() - CONST_CHAR_WEEK_ORIGIN_MINUTES) / CONST_CHAR_WEEK_MINUTES;
}

}   // namespace

uint32_t ConstCharGetModelFileId(uint32_t profession, uint32_t sex) {
    if (profession == 0 || profession >= CHAR_PROFESSIONS || sex > 1)
        return 0;
    return CONST_CHAR_MODEL_FIRST_FILE_ID + (profession - 1) * 2 + sex;
}

uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    ASSERT_TEXT(profession < std::size(s_profChapter), "profession < CHAR_PROFESSIONS");
    return s_profChapter[profession];
}

uint32_t ConstCharGetProfessionNameTextId(uint32_t profession) {
    ASSERT_TEXT(profession < std::size(s_charProfession), "profession < CHAR_PROFESSIONS");
    return s_charProfession[profession][0];
}

uint32_t ConstCharGetProfessionCaptionTextId(uint32_t profession) {
    ASSERT_TEXT(profession < std::size(s_charProfession), "profession < CHAR_PROFESSIONS");
    return s_charProfession[profession][1];
}

uint32_t ConstCharGetProfessionAbbrevTextId(uint32_t profession) {
    ASSERT_TEXT(profession < std::size(s_charProfessionAbbrev), "profession < CHAR_PROFESSIONS");
    return s_charProfessionAbbrev[profession];
}

uint32_t ConstCharGetWeeklyA() {
    return s_weeklyA[ConstCharGetWeek() % std::size(s_weeklyA)];
}

uint32_t ConstCharGetWeeklyB() {
    return s_weeklyB[ConstCharGetWeek() % std::size(s_weeklyB)];
}

uint32_t ConstAccountGetFeatureTextId(uint32_t feature) {
    ASSERT_TEXT(feature < 132, "feature < ACCOUNT_FEATURES");
    switch (feature) {
        case 1:
            return 2073;
        case 2:
        case 44:
            return 2074;
        case 3:
        case 45:
            return 2075;
        case 4:
            return 2077;
        case 5:
            return 2076;
        case 36:
            return 78987;
        default:
            return 100298;
    }
}
