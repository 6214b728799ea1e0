// qv/const/ConstChar.h: hand-kept constants about characters: the chapter each profession belongs
// to, the texts that name a profession, the model file of each profession and sex, and the two
// rotations that change every week. Any
// thread; pure functions of their arguments or of the clock.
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
