// qv/const/ConstChar.cpp: the hand-kept character constants.
#include "qv/const/ConstChar.h"

#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Time.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"

namespace {

// Values here are 0, 2 and 3, not the race sets 0 to 2 that the appearance tables below are
// indexed by: professions 7 and 8 have chapter 2 here but race set 1 there.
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

// One entry per week, starting over at the end. The lists have 9 and 6 entries, so the same pair
// of entries comes round again after 18 weeks. Adding or removing an entry shifts which one the
// current week picks.
const uint32_t s_weeklyA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const uint32_t s_weeklyB[] = {28, 9, 14, 92, 6, 30};

// Whole weeks since the rotations began. Unsigned on purpose: a clock set before the origin
// wraps to a large week number rather than a negative one, as it always did.
uint32_t ConstCharGetWeek() {
    return (TimeGetMinutes() - CONST_CHAR_WEEK_ORIGIN_MINUTES) / CONST_CHAR_WEEK_MINUTES;
}

}   // namespace

uint32_t ConstCharGetModelFileId(uint32_t profession, uint32_t sex) {
    // Profession 0 and values out of range give 0 instead of asserting, unlike the text lookups
    // below.
    if (profession == 0 || profession >= CHAR_PROFESSIONS || sex > 1)
        return 0;
    // Two consecutive files per profession, sex 0 first: profession 3 with sex 1 is the first id +
    // 5, and profession 10 with sex 1 the last, at + 19.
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

// The week number is taken modulo the list length, so even a wrapped week number picks a valid
// entry.
uint32_t ConstCharGetWeeklyA() {
    return s_weeklyA[ConstCharGetWeek() % std::size(s_weeklyA)];
}

uint32_t ConstCharGetWeeklyB() {
    return s_weeklyB[ConstCharGetWeek() % std::size(s_weeklyB)];
}

// Features 2 and 44 share a text, as do 3 and 45. A valid feature without a text gives
// CONST_TEXT_NONE, which is one past the last string id, so callers must test for it before
// looking the text up.
uint32_t ConstAccountGetFeatureTextId(uint32_t feature) {
    ASSERT_TEXT(feature < ACCOUNT_FEATURES, "accountFeature < ACCOUNT_FEATURES");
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
            return CONST_TEXT_NONE;
    }
}

// ---- appearance choices ----

namespace {

// Choices by appearance (face, hair colour, hair style, skin colour), race set, sex and profession
// 1 to 10.
const uint8_t s_appearanceLimit[4][3][2][10] = {
    {{{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
     {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}}},
    {{{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
     {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
     {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}},
    {{{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
     {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
     {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}}},
    {{{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
     {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}},
};

// The row of s_appearanceLimit of an appearance attribute; attributes without choices have none.
constexpr int32_t s_appearanceRow[CHAR_APPEARANCES] = {0, 1, 2, -1, -1, -1, -1, 3};
// First index of s_appearanceLimit. The order must match the row numbers in s_appearanceRow.
enum : uint32_t { LIMIT_FACE, LIMIT_HAIR_COLOR, LIMIT_HAIR_STYLE, LIMIT_SKIN_COLOR };

// The hair style field is 6 bits wide and can hold up to 63, while the longest list, the hair
// styles of profession 4 with sex 1, ends at choice 31.
constexpr uint32_t CHAR_CHOICE_LIMIT = 32;   // choices from here on count as 0

// Totals over the race sets a profession can choose from. They must agree with the ranges the
// split functions accept: profession 2 has 7 colours of set 0, 4 of set 1 and 16 of set 2, which
// makes 27.
const uint8_t s_hairColorCount[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
// Profession 1 has 8 of set 0, six of set 1 and 8 of set 2, so 22. Profession 5 takes only 7 of
// set 2: 6 + 5 + 7 = 18.
const uint8_t s_skinColorCount[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
// By sex, then profession. The total can be less than the sum of the limits, since styles that map
// back to an earlier choice are not counted again: profession 1 with sex 0 has limits 9, 9 and 9
// but 26 choices.
const uint8_t s_hairStyleCount[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                         {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};

// Set-1 indexes of the hair colour choices that follow chapter 0's, by profession.
const uint8_t s_hairColorSet1P2[] = {0, 1, 6, 7};
// Choices 5 to 7 of profession 3. Each of these tables is the reverse of the s_hairColorChoice1
// table of the same profession, so the two must be changed together.
const uint8_t s_hairColorSet1P3[] = {0, 1, 3};
const uint8_t s_hairColorSet1P4[] = {8};
const uint8_t s_hairColorSet1P5[] = {0, 2, 3, 5, 6, 7};
const uint8_t s_hairColorSet1P6[] = {0, 4, 5, 7};
// Chapter-1 indexes to choices; set indexes a profession does not offer map back to one of its
// chapter-0 choices.
const uint8_t s_hairColorChoice1P1[] = {5, 2, 0, 6, 3, 1, 4, 7};
// Read by set-1 index: 0, 1, 6 and 7 lead to the added choices 7 to 10, while 2 to 5 lead to the
// set-0 choices 4, 0, 2 and 3.
const uint8_t s_hairColorChoice1P2[] = {7, 8, 4, 0, 2, 3, 9, 10};
const uint8_t s_hairColorChoice1P3[] = {5, 6, 3, 7, 1};
const uint8_t s_hairColorChoice1P4[] = {3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9};
const uint8_t s_hairColorChoice1P5[] = {8, 7, 9, 10, 5, 11, 12, 13};
const uint8_t s_hairColorChoice1P6[] = {10, 0, 4, 2, 11, 12, 1, 13, 6, 5};
// The first choice of race set 2's hair colours, by profession 1 to 6.
const uint8_t s_hairColorSet2First[6] = {8, 11, 8, 12, 14, 14};
// Hair style sets of the professions and sexes with an order of their own.
const uint8_t s_hairStyleSet2P1Sex0[] = {0, 2, 3, 4, 5, 6, 7, 8};
// Choices 10 to 18. Index 6 is left out because ConstCharHairStyleChoiceOf maps it to choice 4.
const uint8_t s_hairStyleSet1P3Sex1[] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
// Choices 19 to 25. Index 3 is left out, as it too maps to choice 4.
const uint8_t s_hairStyleSet2P3Sex1[] = {0, 1, 2, 4, 5, 6, 7};

// Profession 0 is refused as well, because the appearance tables start at profession 1 and are
// read at profession - 1.
void ConstCharCheckProfession(uint32_t profession) {
    ASSERT_TEXT(profession, "profession");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// Does no checks of its own; callers have validated the arguments. The colour functions pass sex 0
// for either sex, which works because the colour rows of the table are the same for both.
uint32_t ConstCharLimit(uint32_t row, uint32_t chapter, uint32_t profession, uint32_t sex) {
    return s_appearanceLimit[row][chapter][sex][profession - 1];
}

template <size_t N>
uint32_t ConstCharAt(const uint8_t (&table)[N], uint32_t index) {
    // The tables differ in length by profession: profession 3 has 5 entries, so index 5 asserts
    // there but is valid for profession 4, which has 11.
    ASSERT_TEXT(index < N, "index < arrsize(table)");
    return table[index];
}

void ConstCharSet(uint32_t* raceSet, uint32_t* index, uint32_t set, uint32_t value) {
    *raceSet = set;
    *index = value;
}

}   // namespace

// The chapter is a race set, 0 to 2. The result is 0 for appearances without choices, such as
// height, and for a race set the profession does not belong to, such as set 0 for profession 7.
uint32_t ConstCharGetAppearanceLimit(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex) {
    ASSERT_TEXT(appearance < CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES");
    ASSERT_TEXT(chapter < 3, "chapter < 3");
    ConstCharCheckProfession(profession);
    ASSERT_TEXT(sex <= 1, "sex <= 1");
    const int32_t row = s_appearanceRow[appearance];
    return row < 0 ? 0 : ConstCharLimit(uint32_t(row), chapter, profession, sex);
}

bool ConstCharIsAppearanceValid(uint32_t packed, const char* operation) {
    const uint32_t profession = CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, packed);
    const uint32_t race = CharDataAppearanceGet(CHAR_APPEARANCE_RACE, packed);
    // The packed fields can hold professions up to 15 and race 3, which the functions here assert
    // on. Checking a word first turns that into a logged refusal. The face, hair and skin values
    // are not checked.
    if (profession == 0 || profession >= CHAR_PROFESSIONS || race >= 3) {
        LogMsg(2, "%s: appearance 0x%08X refused (profession %u, race %u)", operation, packed,
               profession, race);
        return false;
    }
    return true;
}

// Turns a choice number into the race set that owns the colour and the index within that set.
// Choices run through set 0, then the added colours of set 1, then set 2. For profession 2, choice
// 3 is set 0 index 3, choice 9 is set 1 index 6 and choice 11 is set 2 index 0. *raceSet is
// written only when a range matches, so for a choice past the last one it keeps the caller's
// value.
void ConstCharSplitHairColor(uint32_t v, uint32_t profession, uint32_t* raceSet, uint32_t* index) {
    ConstCharCheckProfession(profession);
    ASSERT(raceSet && index);
    if (v >= CHAR_CHOICE_LIMIT)
        v = 0;
    // Professions 7 to 10 have a limit of 0 in set 0, so they pass on to the branch for a single
    // race set below.
    if (v < ConstCharLimit(LIMIT_HAIR_COLOR, 0, profession, 0)) {
        ConstCharSet(raceSet, index, 0, v);
        return;
    }
    *index = v;
    // These professions belong to one race set only, so the choice is already the index in it.
    if (profession >= 7) {
        *raceSet = profession <= 8 ? 1 : 2;
        return;
    }
    const uint8_t* set1 = nullptr;
    uint32_t set1First = 0, set1Count = 0;
    switch (profession) {
        case 2:
            set1 = s_hairColorSet1P2, set1First = 7, set1Count = 4;
            break;
        case 3:
            set1 = s_hairColorSet1P3, set1First = 5, set1Count = 3;
            break;
        case 4:
            set1 = s_hairColorSet1P4, set1First = 11, set1Count = 1;
            break;
        case 5:
            set1 = s_hairColorSet1P5, set1First = 8, set1Count = 6;
            break;
        case 6:
            set1 = s_hairColorSet1P6, set1First = 10, set1Count = 4;
            break;
        // Profession 1 adds nothing from set 1: its eight set-1 colours all map back to set-0
        // choices, so set 2 starts right at choice 8.
        default:
            break;
    }
    if (set1 && v >= set1First && v < set1First + set1Count) {
        ConstCharSet(raceSet, index, 1, set1[v - set1First]);
        return;
    }
    const uint32_t set2 = s_hairColorSet2First[profession - 1];
    // The first comparison keeps the unsigned subtraction from wrapping. Set 2 has 16 hair
    // colours, so for profession 2 it covers choices 11 to 26.
    if (v >= set2 && v - set2 < ConstCharLimit(LIMIT_HAIR_COLOR, 2, profession, 0))
        ConstCharSet(raceSet, index, 2, v - set2);
}

// Same contract as ConstCharSplitHairColor, but the ranges are computed instead of read from
// tables. For profession 1, choices 0 to 7 are set 0, 8 to 12 are set 1 indexes 0 to 4, 13 is set
// 1 index 6, and 14 to 21 are set 2.
void ConstCharSplitSkinColor(uint32_t v, uint32_t profession, uint32_t* raceSet, uint32_t* index) {
    ConstCharCheckProfession(profession);
    ASSERT(raceSet && index);
    if (v >= CHAR_CHOICE_LIMIT)
        v = 0;
    const uint32_t c = ConstCharLimit(LIMIT_SKIN_COLOR, 0, profession, 0);
    if (v < c) {
        ConstCharSet(raceSet, index, 0, v);
        return;
    }
    *index = v;
    if (profession >= 7) {
        *raceSet = profession <= 8 ? 1 : 2;
        return;
    }
    // Set 1's first five follow chapter 0's choices; professions 1 and 2 offer its index 6 next.
    if (v < c + 5) {
        ConstCharSet(raceSet, index, 1, v - c);
        return;
    }
    // First choice after set 1's five. For professions 1 and 2 that place is taken by index 6,
    // which moves the start of set 2 up by one.
    uint32_t set2 = c + 5;
    if (profession <= 2) {
        if (v == set2) {
            ConstCharSet(raceSet, index, 1, 6);
            return;
        }
        ++set2;
    }
    // Profession 5 stops at index 6 because ConstCharSkinColorChoiceOf maps its index 7 to choice
    // 6.
    if (v - set2 < (profession == 5 ? 7u : 8u))
        ConstCharSet(raceSet, index, 2, v - set2);
}

// Styles also depend on sex. Most professions simply line up the three sets one after another;
// profession 1 with sex 0 and profession 3 have branches of their own, because some of their
// styles map back to earlier choices and leave gaps. As with the colours, *raceSet stays untouched
// when no range matches.
void ConstCharSplitHairStyle(uint32_t v, uint32_t profession, uint32_t sex, uint32_t* raceSet,
                             uint32_t* index) {
    ConstCharCheckProfession(profession);
    ASSERT_TEXT(sex <= 1, "sex <= 1");
    ASSERT(raceSet && index);
    if (v >= CHAR_CHOICE_LIMIT)
        v = 0;
    const uint32_t c0 = ConstCharLimit(LIMIT_HAIR_STYLE, 0, profession, sex);
    const uint32_t c1 = ConstCharLimit(LIMIT_HAIR_STYLE, 1, profession, sex);
    const uint32_t c2 = ConstCharLimit(LIMIT_HAIR_STYLE, 2, profession, sex);
    if (v < c0) {
        ConstCharSet(raceSet, index, 0, v);
        return;
    }
    *index = v;
    if (profession == 1 && sex == 0) {
        // With limits of 9 and 9, choices 9 to 17 are set 1. The eight that follow go through a
        // table that skips set 2's index 1.
        if (v < c0 + c1)
            ConstCharSet(raceSet, index, 1, v - c0);
        else if (v >= 18 && v <= 25)
            ConstCharSet(raceSet, index, 2, s_hairStyleSet2P1Sex0[v - 18]);
    } else if (profession == 3 && sex == 0) {
        // Index 0 of both sets maps back to choice 0, so each range starts at index 1: choice 12
        // is set 1 index 1 and choice 19 is set 2 index 1.
        if (v >= 12 && v <= 18)
            ConstCharSet(raceSet, index, 1, v - 11);
        else if (v >= 19 && v <= 27)
            ConstCharSet(raceSet, index, 2, v - 18);
    } else if (profession == 3) {
        // Each set has one gap in the middle, so a plain offset will not do: choice 15 is index 5
        // of set 1, but choice 16 is index 7.
        if (v >= 10 && v <= 18)
            ConstCharSet(raceSet, index, 1, s_hairStyleSet1P3Sex1[v - 10]);
        else if (v >= 19 && v <= 25)
            ConstCharSet(raceSet, index, 2, s_hairStyleSet2P3Sex1[v - 19]);
    } else if (v < c0 + c1) {
        // Also serves professions 7 to 10. Professions 7 and 8 have no set-0 styles, so their
        // choices start at set 1; for 9 and 10 the set-1 limit is 0 too and the choices fall
        // through to set 2.
        ConstCharSet(raceSet, index, 1, v - c0);
    } else if (v < c0 + c1 + c2) {
        ConstCharSet(raceSet, index, 2, v - c0 - c1);
    }
}

uint32_t ConstCharGetHairColorCount(uint32_t profession) {
    ConstCharCheckProfession(profession);
    return s_hairColorCount[profession - 1];
}

uint32_t ConstCharGetSkinColorCount(uint32_t profession) {
    ConstCharCheckProfession(profession);
    return s_skinColorCount[profession - 1];
}

uint32_t ConstCharGetHairStyleCount(uint32_t profession, uint32_t sex) {
    ConstCharCheckProfession(profession);
    ASSERT_TEXT(sex <= 1, "sex <= 1");
    return s_hairStyleCount[sex][profession - 1];
}

// The way back from ConstCharSplitHairColor: race set and index to choice number. Splitting the
// result gives the same pair again only for colours the profession offers in that set. For
// profession 2, set 1 index 6 gives 9 and splits back, but index 2 gives 4, which splits to set 0
// index 4.
uint32_t ConstCharHairColorChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession) {
    ASSERT_TEXT(chapter < 3, "chapter < 3");
    ConstCharCheckProfession(profession);
    if (chapter == 0 || profession >= 7)
        return index;
    // Set 2 is kept whole and in order, so an offset is enough: index 0 is choice 11 for
    // profession 2. The index is not checked against the limit here.
    if (chapter == 2)
        return index + s_hairColorSet2First[profession - 1];
    switch (profession) {
        case 1:
            return ConstCharAt(s_hairColorChoice1P1, index);
        case 2:
            return ConstCharAt(s_hairColorChoice1P2, index);
        case 3:
            return ConstCharAt(s_hairColorChoice1P3, index);
        case 4:
            return ConstCharAt(s_hairColorChoice1P4, index);
        case 5:
            return ConstCharAt(s_hairColorChoice1P5, index);
        // Only profession 6 reaches this, since 7 and above returned earlier.
        default:
            return ConstCharAt(s_hairColorChoice1P6, index);
    }
}

// The way back from ConstCharSplitSkinColor, with the same offsets, so a change to one must be
// made in the other.
uint32_t ConstCharSkinColorChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession) {
    ASSERT_TEXT(chapter < 3, "chapter < 3");
    ConstCharCheckProfession(profession);
    if (chapter == 0 || profession >= 7)
        return index;
    const uint32_t c = ConstCharLimit(LIMIT_SKIN_COLOR, 0, profession, 0);
    const bool sixthFollows = profession <= 2;   // set 1's index 6 right after its first five
    if (chapter == 1) {
        if (index == 5)
            return 0;   // one of chapter 0's colours
        // Index 5 has no choice of its own, so for professions 1 and 2 index 6 moves down one
        // place: for profession 1 it is 6 + 8 - 1 = 13.
        return index < 5 ? index + c : index + c - (sixthFollows ? 1 : 0);
    }
    // Profession 5 does not list this colour separately; choice 6 is its first set-1 colour.
    if (profession == 5 && index == 7)
        return 6;
    // Skips set 0, set 1's five and, for professions 1 and 2, the extra sixth: set 2 index 0 is
    // choice 14 for profession 1 and 12 for profession 3.
    return index + c + 5 + (sixthFollows ? 1 : 0);
}

// The way back from ConstCharSplitHairStyle; its special cases must mirror the branches there. No
// early return for professions 7 to 10 is needed, because the limits of the sets before their own
// are 0 and add nothing.
uint32_t ConstCharHairStyleChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession,
                                    uint32_t sex) {
    ASSERT_TEXT(chapter < 3, "chapter < 3");
    ConstCharCheckProfession(profession);
    ASSERT_TEXT(sex <= 1, "sex <= 1");
    if (chapter == 0)
        return index;
    const uint32_t c0 = ConstCharLimit(LIMIT_HAIR_STYLE, 0, profession, sex);
    const uint32_t c1 = ConstCharLimit(LIMIT_HAIR_STYLE, 1, profession, sex);
    // Index 1 shares choice 0, so the later ones close the gap: 0 gives 18, 2 gives 19 and 8 gives
    // 25.
    if (profession == 1 && sex == 0 && chapter == 2)
        return index == 0 ? 18 : index == 1 ? 0 : index + 17;
    // Index 0 of either set shares choice 0. Index 1 gives 12 in set 1 and 19 in set 2.
    if (profession == 3 && sex == 0)
        return index == 0 ? 0 : index + (chapter == 1 ? 11 : 18);
    if (profession == 3) {
        // Around the shared index 6, set 1 runs 5 to 15, 6 to 4 and 7 to 16. Set 2 does the same
        // around index 3: 2 gives 21, 3 gives 4 and 4 gives 22.
        if (chapter == 1)
            return index <= 5 ? index + 10 : index == 6 ? 4 : index + 9;
        return index <= 2 ? index + 19 : index == 3 ? 4 : index + 18;
    }
    return index + c0 + (chapter == 2 ? c1 : 0);
}

// ---- texts and codes ----

namespace {

// The ids are a block of our own; the string files give them their wording.
constexpr uint32_t TEXT_CONDITION_FIRST = 98040;
// Each text id is its block's first id plus the index, so a block may not grow into the next one.
// There is room for 20 damage types here, but only 10 conditions before it and 10 factions further
// on.
constexpr uint32_t TEXT_DAMAGE_FIRST = 98050;
constexpr uint32_t TEXT_DAMAGE2_FIRST = 98070;
constexpr uint32_t TEXT_FACTION_FIRST = 98090;
constexpr uint32_t TEXT_KIND_FIRST = 98100;
constexpr uint32_t TEXT_KIND_SLAYING_FIRST = 98120;
constexpr uint32_t TEXT_MEDAL_FIRST = 98140;
// 200 ids are free before the state names begin.
constexpr uint32_t TEXT_COUNTRY_FIRST = 98200;
constexpr uint32_t TEXT_STATE_FIRST = 98400;

// The position is the country's index and also selects its name text, so entries must not be
// reordered or inserted without moving the names. Some codes, such as AN and LC, occur twice, so a
// code does not lead back to a single index.
const char16_t* const s_countryCode[CONST_COUNTRIES] = {
    u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY", u"BE", u"BA", u"BR", u"BG", u"CA",
    u"CL", u"CN", u"CO", u"CR", u"HR", u"CY", u"CZ", u"DK", u"EC", u"EG", u"SV", u"EE", u"FO",
    u"FI", u"FR", u"DE", u"GI", u"GR", u"GL", u"HK", u"HU", u"IS", u"IN", u"ID", u"IE", u"IL",
    u"IT", u"JP", u"JO", u"KP", u"KR", u"LV", u"LB", u"LI", u"LT", u"LU", u"MK", u"MY", u"MT",
    u"MX", u"MD", u"MC", u"MA", u"NL", u"NZ", u"NO", u"PK", u"PE", u"PH", u"PL", u"PT", u"PR",
    u"RO", u"RU", u"SM", u"SA", u"RS", u"SG", u"SK", u"SI", u"ZA", u"ES", u"SE", u"CH", u"TW",
    u"TH", u"TR", u"UM", u"UA", u"AE", u"GB", u"US", u"VA", u"VE", u"ME", u"AO", u"AG", u"AM",
    u"AW", u"AZ", u"BS", u"BH", u"BD", u"BB", u"BZ", u"BJ", u"BM", u"BO", u"BW", u"BN", u"BF",
    u"BI", u"KH", u"CM", u"CV", u"KY", u"TD", u"CG", u"CU", u"DJ", u"DM", u"DO", u"ET", u"FK",
    u"FJ", u"GF", u"PF", u"GA", u"GM", u"GH", u"GD", u"GP", u"GT", u"GN", u"GY", u"HT", u"AN",
    u"HN", u"IR", u"IQ", u"CI", u"JM", u"KZ", u"KE", u"KW", u"KG", u"LA", u"LS", u"LY", u"MO",
    u"MG", u"MW", u"MV", u"MQ", u"MR", u"MU", u"YT", u"MN", u"MZ", u"MM", u"NA", u"NP", u"AN",
    u"NC", u"NI", u"NE", u"NG", u"OM", u"PA", u"PG", u"PY", u"QA", u"RW", u"LC", u"SV", u"SN",
    u"SC", u"SK", u"SO", u"LK", u"KN", u"LC", u"VC", u"SD", u"SR", u"PF", u"TJ", u"TZ", u"AU",
    u"TG", u"TO", u"TT", u"TN", u"TM", u"TV", u"UG", u"UY", u"UZ", u"VU", u"VN", u"YE", u"ZM",
    u"ZW",
};
// As with the countries, the position ties the code to its name text.
const char16_t* const s_stateCode[CONST_STATES] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL", u"GA",
    u"GU", u"HI", u"ID", u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP", u"MD", u"MA",
    u"MI", u"MN", u"MS", u"MO", u"MT", u"NE", u"NV", u"NH", u"NJ", u"NM", u"NY", u"NC", u"ND",
    u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN", u"TX", u"UT", u"VT", u"VI",
    u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP", u"Ot",
};

const uint32_t s_createOrder[8] = {9, 2, 3, 4, 5, 6, 7, 8};

}   // namespace

uint32_t ConstCharGetConditionTextId(uint32_t condition) {
    ASSERT_TEXT(condition < CHAR_CONDITIONS, "condition < arrsize(s_charCondition)");
    return TEXT_CONDITION_FIRST + condition;
}

uint32_t ConstCharGetDamageTextId(uint32_t damageType) {
    ASSERT_TEXT(damageType < CHAR_DAMAGE_TYPES, "damageType < arrsize(s_charDamage)");
    return TEXT_DAMAGE_FIRST + damageType;
}

uint32_t ConstCharGetDamageTextId2(uint32_t damageType) {
    ASSERT_TEXT(damageType < CHAR_DAMAGE_TYPES, "damageType < arrsize(s_charDamage)");
    return TEXT_DAMAGE2_FIRST + damageType;
}

uint32_t ConstCharGetFactionNameTextId(uint32_t faction) {
    ASSERT_TEXT(faction < CHAR_FACTIONS, "faction < arrsize(s_charFaction)");
    return TEXT_FACTION_FIRST + faction;
}

uint32_t ConstCharGetKindTextId(uint32_t kind) {
    ASSERT_TEXT(kind < CHAR_KINDS, "kind < arrsize(s_charKind)");
    return TEXT_KIND_FIRST + kind;
}

uint32_t ConstCharGetKindSlayingTextId(uint32_t kind) {
    ASSERT_TEXT(kind < CHAR_KINDS, "kind < arrsize(s_charKindSlaying)");
    return TEXT_KIND_SLAYING_FIRST + kind;
}

uint32_t ConstCharGetMedalTextId(uint32_t missionMedal) {
    // The "none" medal has no text, so callers must rule it out before asking.
    ASSERT_TEXT(missionMedal != CHAR_MISSION_MEDAL_NONE, "missionMedal != CHAR_MISSION_MEDAL_NONE");
    ASSERT_TEXT(missionMedal < CHAR_MISSION_MEDALS, "missionMedal < arrsize(s_charMissionMedal)");
    return TEXT_MEDAL_FIRST + missionMedal;
}

// Compares the whole 32-bit value and accepts anything, unlike the kind functions above, which
// assert an index below CHAR_KINDS.
bool ConstCharKindIsNon(uint32_t kind) {
    return kind == 0x6E6F6E63 || kind == 0x6E6F6E6E;
}

uint32_t ConstCharGetSlotCode(uint32_t id) {
    ASSERT_TEXT(id < 8, "id < 8");
    // Ids 0 to 7 become codes 28 to 35.
    return 28 + id;
}

uint32_t ConstCharCreateOrder(uint32_t i) {
    // Position 0 gives 9, positions 1 to 7 give 2 to 8, and anything past the end gives 0, so a
    // caller can count up until 0 comes back.
    return i < std::size(s_createOrder) ? s_createOrder[i] : 0;
}

// Null past the end instead of an assert; the name lookup answers the same case with
// CONST_TEXT_NONE. The state functions below behave alike.
const char16_t* ConstCountryGetCode(uint32_t index) {
    return index < CONST_COUNTRIES ? s_countryCode[index] : nullptr;
}

uint32_t ConstCountryGetNameText(uint32_t index) {
    return index < CONST_COUNTRIES ? TEXT_COUNTRY_FIRST + index : CONST_TEXT_NONE;
}

const char16_t* ConstStateGetCode(uint32_t index) {
    return index < CONST_STATES ? s_stateCode[index] : nullptr;
}

uint32_t ConstStateGetNameText(uint32_t index) {
    return index < CONST_STATES ? TEXT_STATE_FIRST + index : CONST_TEXT_NONE;
}
