// engine/text/TextFixupTable.h: the constant table of text fix-ups. A bracketed word in a text
// ("[sep]", "[plur]") is identified by StrHashI of the word, the text's language and the word's
// position; the row found tells the coded-text code the fix-up's type and whose rules apply. Any
// thread.
#pragma once
#include <cstdint>

constexpr uint32_t LANGUAGES = 18;   // one past the last language number: a row for every language

enum : uint32_t {
    FIXUP_TYPE_BREAK = 0,
    FIXUP_TYPE_ESCAPE = 1,
    FIXUP_TYPE_GENDER = 2,
    FIXUP_TYPE_PLURAL = 3,
    FIXUP_TYPE_TAG = 4,
    FIXUP_TYPE_ARTICLE = 5,
    FIXUP_TYPE_PARTICLE = 6,
};

// The fixup of "sep": a digit separator chosen by the language.
constexpr uint32_t FIXUP_ESCAPE_AUTO_DIGIT_SEPARATOR = 0x782D2CF2;

// Where a fix-up stands.
enum : uint32_t {
    FIXUP_POSITION_WORD_END = 0,     // directly after word characters
    FIXUP_POSITION_WORD_START = 1,   // at the start, after a space, punctuation, a tag or an escape
    FIXUP_POSITION_ANY = 2,
};

struct FixupData {
    uint32_t language;   // 0 to 5, or LANGUAGES for every language
    uint32_t type;       // 0 to 6
    uint32_t fixup;      // StrHashI of the fix-up word
    uint32_t position;   // FIXUP_POSITION_*
};

// The first row of that fixup whose language and position match; LANGUAGES and
// FIXUP_POSITION_ANY match on either side. Null when none does.
const FixupData* FixupDataFind(uint32_t fixup, uint32_t language, uint32_t position);
