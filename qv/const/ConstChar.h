// qv/const/ConstChar.h: hand-kept constants about characters and accounts: how many choices each
// appearance attribute offers and how a choice splits into a race set and an index, the chapter
// each profession belongs to, the texts of professions, conditions, damage types, factions, kinds
// and medals, the model file of each profession and sex, the account feature texts, countries and
// states, and the two rotations that change every week. Any thread; pure functions of their
// arguments or of the clock.
#pragma once
#include <cstdint>

#include "qv/const/Const.h"   // CHAR_PROFESSIONS: professions 0 (none) to 10

// Minutes since 2001-01-01 00:00 UTC at which the first rotation week began, on Monday
// 2001-06-04 at 15:00 UTC, and the length of a week.
constexpr uint32_t CONST_CHAR_WEEK_ORIGIN_MINUTES = 222660;
constexpr uint32_t CONST_CHAR_WEEK_MINUTES = 10080;

// The chapter a profession belongs to; 0 for the professions every chapter offers.
uint32_t ConstCharGetProfessionChapter(uint32_t profession);
// Text ids naming a profession, the caption of its card and its short form.
uint32_t ConstCharGetProfessionNameTextId(uint32_t profession);
uint32_t ConstCharGetProfessionCaptionTextId(uint32_t profession);
uint32_t ConstCharGetProfessionAbbrevTextId(uint32_t profession);

// The model file of a player of a profession (1 to 10) and sex (0 or 1) until appearances are
// composed from their parts; the realm serves these files. 0 for any other pair: both come from
// a server's appearance.
constexpr uint32_t CONST_CHAR_MODEL_FIRST_FILE_ID = 0x68000;
uint32_t ConstCharGetModelFileId(uint32_t profession, uint32_t sex);

// The values of the current week of the two rotations.
uint32_t ConstCharGetWeeklyA();
uint32_t ConstCharGetWeeklyB();

// The text id naming an account feature (feature < 132); 100298 (no text) for the others.
uint32_t ConstAccountGetFeatureTextId(uint32_t feature);

// ---- appearance choices ----

// The choices appearance attribute (CHAR_APPEARANCE_*) offers in a chapter's race set (0 to 2) to
// a profession (1 to 10) and sex; 0 for the profession, race, height and sex attributes.
uint32_t ConstCharGetAppearanceLimit(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex);
// Whether a server's packed appearance can be shown: a profession of 1 to 10, a race set of 0 to
// 2. Writes a log line (severity 2, beginning with operation) for one that cannot.
bool ConstCharIsAppearanceValid(uint32_t packed, const char* operation);

// The creation screen offers the choices of all race sets in one list; a choice v (32 and above
// count as 0) splits into the race set and the index within it. Choices past a profession's sets
// leave *raceSet as the caller passed it, with the index v.
void ConstCharSplitHairColor(uint32_t v, uint32_t profession, uint32_t* raceSet, uint32_t* index);
void ConstCharSplitSkinColor(uint32_t v, uint32_t profession, uint32_t* raceSet, uint32_t* index);
void ConstCharSplitHairStyle(uint32_t v, uint32_t profession, uint32_t sex, uint32_t* raceSet,
                             uint32_t* index);
// The length of that one list.
uint32_t ConstCharGetHairColorCount(uint32_t profession);
uint32_t ConstCharGetSkinColorCount(uint32_t profession);
uint32_t ConstCharGetHairStyleCount(uint32_t profession, uint32_t sex);
// The choice that shows index of a chapter's race set (the reverse of the splits).
uint32_t ConstCharHairColorChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession);
uint32_t ConstCharSkinColorChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession);
uint32_t ConstCharHairStyleChoiceOf(uint32_t index, uint32_t chapter, uint32_t profession,
                                    uint32_t sex);

// ---- texts and codes ----

enum : uint32_t {
    CHAR_CONDITIONS = 9,
    CHAR_DAMAGE_TYPES = 14,
    CHAR_FACTIONS = 4,
    CHAR_KINDS = 12,
    CHAR_MISSION_MEDAL_NONE = 0,
    CHAR_MISSION_MEDALS = 4,
    ACCOUNT_FEATURES = 132,
    CONST_COUNTRIES = 196,
    CONST_STATES = 61,
};
uint32_t ConstCharGetConditionTextId(uint32_t condition);
uint32_t ConstCharGetDamageTextId(uint32_t damageType);
uint32_t ConstCharGetDamageTextId2(uint32_t damageType);
uint32_t ConstCharGetFactionNameTextId(uint32_t faction);
uint32_t ConstCharGetKindTextId(uint32_t kind);
uint32_t ConstCharGetKindSlayingTextId(uint32_t kind);
uint32_t ConstCharGetMedalTextId(uint32_t missionMedal);   // medals 1 to 3
// Four-character kind codes of the non-player kinds the character client sets apart.
bool ConstCharKindIsNon(uint32_t kind);
// 28 + id for the eight character slots (id < 8).
uint32_t ConstCharGetSlotCode(uint32_t id);
// The professions in the creation screen's order: the i-th for i below 8, 0 from 8 on.
uint32_t ConstCharCreateOrder(uint32_t i);

// Countries and states of the store's address forms: a two-letter code and a name text; null and
// CONST_TEXT_NONE from CONST_COUNTRIES (CONST_STATES) on.
const char16_t* ConstCountryGetCode(uint32_t index);
uint32_t ConstCountryGetNameText(uint32_t index);
const char16_t* ConstStateGetCode(uint32_t index);
uint32_t ConstStateGetNameText(uint32_t index);
