/*
 * Checks player-entered names and email addresses and reports what is wrong with them. A name
 * check picks a row of limits and rules by kind of name and by language mode, then makes one pass
 * that copies each character, classifies it and tests whether it may follow the previous one. The
 * classes gathered on the way decide the failure flags afterwards, and refused characters show as
 * '#' in the copy. The other functions expose the same tables to callers, tidy the spacing and
 * case of a name in place, or check an address with a similar marked copy.
 */
#include "net/services/GmName.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"

namespace {

// Character classes of the name engines.
constexpr uint32_t CLS_OTHER = 0x01;
constexpr uint32_t CLS_SPACE = 0x02;
constexpr uint32_t CLS_LOWER = 0x04;
constexpr uint32_t CLS_UPPER = 0x08;
constexpr uint32_t CLS_DIGIT = 0x10;
constexpr uint32_t CLS_HANGUL = 0x20;
constexpr uint32_t CLS_IDEOGRAPH = 0x40;
constexpr uint32_t CLS_KANA = 0x80;
constexpr uint32_t CLS_MIDDLE_DOT = 0x100;
constexpr uint32_t CLS_PROLONGED = 0x200;
constexpr uint32_t CLS_MISPLACED = 0x400;
constexpr uint32_t CLS_LETTER = CLS_LOWER | CLS_UPPER;

enum : unsigned { MODE_CHS, MODE_CHT, MODE_ENGLISH, MODE_JAPANESE, MODE_KOREAN };

constexpr uint32_t EXTRA_SINGLE_WORD = 0x01;
constexpr uint32_t EXTRA_ANY_START = 0x02;
constexpr uint32_t EXTRA_WIDE_ONCE = 0x04;

// The arrays are indexed by the MODE_ values. The bits in rules are tested with the same
// NAME_RULE_FLAG_ constants that are reported as failures. Limits count a wide character as two,
// unless extra holds EXTRA_WIDE_ONCE.
struct NameKind {
    uint32_t rules[NAME_MODES];
    unsigned minChars[NAME_MODES];
    unsigned maxChars[NAME_MODES];
    uint32_t extra;
};

constexpr NameKind s_kinds[NAME_CREATOR_TYPES] = {
    {{0x77, 0x77, 0x3b, 0x77, 0x17}, {4, 3, 3, 4, 3}, {16, 16, 19, 16, 19}, 0},
    {{0x77, 0x77, 0x3b, 0x77, 0x17}, {4, 3, 3, 4, 3}, {16, 16, 31, 16, 31}, 0},
    {{0x73, 0x73, 0x73, 0x73, 0x73},
     {2, 2, 2, 2, 2},
     {4, 4, 4, 4, 4},
     EXTRA_ANY_START | EXTRA_WIDE_ONCE},
};

struct TerritoryModes {
    unsigned modes[2];
    unsigned count;
};

constexpr unsigned TERRITORIES = 7;
// The territory's own mode comes first, and GmNameGetTagModes relies on that by offering only the
// first entry. The 0 that fills a single-mode row equals MODE_CHS, so readers must stop at count.
constexpr TerritoryModes s_nameModes[TERRITORIES] = {
    {{MODE_ENGLISH, 0}, 1},
    {{MODE_KOREAN, MODE_ENGLISH}, 2},
    {{MODE_ENGLISH, 0}, 1},
    {{MODE_CHT, MODE_ENGLISH}, 2},
    {{MODE_JAPANESE, MODE_ENGLISH}, 2},
    {{MODE_CHS, MODE_ENGLISH}, 2},
    {{MODE_CHS, MODE_ENGLISH}, 2},
};

struct NameChar {
    uint32_t cls;
    bool refused;   // the mode never admits it here
    bool wide;
};

// Gives the class of one character in the given mode, whatever stands around it. A refused digit
// or space keeps its own class, so that NameCheck can report it by its own flag instead of as a
// foreign character.
NameChar NameClassify(char16_t ch, unsigned mode, uint32_t rules) {
    if (ch >= u'A' && ch <= u'Z')
        return {CLS_UPPER, false, false};
    if (ch >= u'a' && ch <= u'z')
        return {CLS_LOWER, false, false};
    if (ch == u' ') {
        bool refused = mode == MODE_CHS || mode == MODE_CHT || mode == MODE_JAPANESE ||
                       (rules & NAME_RULE_FLAG_NO_SPACES);
        return {CLS_SPACE, refused, false};
    }
    if (ch >= u'0' && ch <= u'9') {
        bool refused = mode != MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS);
        return {CLS_DIGIT, refused, false};
    }
    switch (mode) {
        case MODE_CHS:
        case MODE_CHT:
        case MODE_JAPANESE: {
            // One class bit is wanted per mode, so a name can refuse an ideograph that the chat
            // rules, which test two bits for such territories, let through.
            uint8_t want = mode == MODE_CHS ? 0x40 : mode == MODE_CHT ? 0x10 : 0x04;
            if (CharGetCjkClass(ch) & want)
                return {CLS_IDEOGRAPH, false, true};
            if (mode != MODE_JAPANESE)
                break;
            if ((ch >= 0x3041 && ch <= 0x3094) || (ch >= 0x30A1 && ch <= 0x30FA))
                return {CLS_KANA, false, true};
            // The middle dot and the prolonged sound mark get classes of their own because
            // NameMayFollow limits what they may come after.
            if (ch == 0x30FB)
                return {CLS_MIDDLE_DOT, false, true};
            if (ch == 0x30FC)
                return {CLS_PROLONGED, false, true};
            break;
        }
        case MODE_KOREAN:
            if (ch >= 0xAC00 && ch <= 0xD7A3)
                return {CLS_HANGUL, false, false};
            break;
        default:
            break;
    }
    return {CLS_OTHER, true, false};
}

// Whether a character of class cls may follow one of class prev.
bool NameMayFollow(uint32_t cls, uint32_t prev, unsigned mode, uint32_t extra) {
    bool anyStart = (extra & EXTRA_ANY_START) != 0;
    uint32_t script = mode == MODE_KOREAN     ? CLS_HANGUL
                      : mode == MODE_JAPANESE ? (CLS_IDEOGRAPH | CLS_KANA)
                      : mode == MODE_ENGLISH  ? 0
                                              : CLS_IDEOGRAPH;
    switch (cls) {
        case CLS_UPPER:
            // A capital begins a word, so inside one it is misplaced: "JoHn" becomes "Jo#n". Kinds
            // with EXTRA_ANY_START also take it after letters and the mode's own script.
            return (prev & (CLS_OTHER | CLS_SPACE)) || (anyStart && (prev & (CLS_LETTER | script)));
        case CLS_LOWER: {
            // A small letter cannot begin a word, because CLS_SPACE is absent here. CLS_OTHER is
            // present so that one bad character does not also condemn the next: "J@hn" becomes
            // "J#hn".
            uint32_t after = CLS_OTHER | CLS_LETTER | script;
            if (mode == MODE_KOREAN)
                after |= CLS_DIGIT;
            return (prev & after) != 0;
        }
        case CLS_SPACE:
            return prev != CLS_SPACE;
        case CLS_MIDDLE_DOT:
            // Neither a space nor another dot is in this set, so a dot cannot open a name or be
            // doubled.
            return (prev & (CLS_LETTER | CLS_DIGIT | CLS_IDEOGRAPH | CLS_KANA)) != 0;
        case CLS_PROLONGED:
            return (prev & (CLS_IDEOGRAPH | CLS_KANA)) != 0;
        default:
            return true;   // script characters, Korean digits, others (refused anyway)
    }
}

// Classes a passing name may hold in each mode.
uint32_t NameAcceptedMask(unsigned mode) {
    switch (mode) {
        case MODE_ENGLISH:
            return CLS_LETTER | CLS_SPACE;
        case MODE_KOREAN:
            return CLS_LETTER | CLS_SPACE | CLS_DIGIT | CLS_HANGUL;
        case MODE_JAPANESE:
            return CLS_LETTER | CLS_IDEOGRAPH | CLS_KANA | CLS_MIDDLE_DOT | CLS_PROLONGED;
        default:
            return CLS_LETTER | CLS_IDEOGRAPH;
    }
}

// Fills dst with a marked copy of src and reports the failures. dst must not overlap src, because
// src is read again after '#' has been written to dst. An empty failure mask means the name
// passed; on failure dst is still terminated and can be shown to the user.
void NameCheck(const NameKind& kind, char16_t* dst, const char16_t* src, unsigned cchMaxDst,
               unsigned nameMode, uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    ASSERT(failedRuleFlags);
    ASSERT(vacantEnglishCount);
    ASSERT((unsigned)nameMode < NAME_MODES);
    const uint32_t rules = kind.rules[nameMode];
    const unsigned minChars = kind.minChars[nameMode];
    const unsigned maxValidChars = kind.maxChars[nameMode];
    const uint32_t extra = kind.extra;
    ASSERT(1 < cchMaxDst);
    ASSERT(1 < maxValidChars);
    // These checks tie the table rows to the mode: the later steps take it for granted that a row
    // carries the rule bits of its language.
    switch (nameMode) {
        case MODE_ENGLISH:
            ASSERT((rules & NAME_RULE_FLAGS_ENGLISH_FORCE) == NAME_RULE_FLAGS_ENGLISH_FORCE);
            break;
        case MODE_KOREAN:
            ASSERT(rules & (NAME_RULE_FLAG_MAXIMUM_CHARS | NAME_RULE_FLAG_MINIMUM_CHARS |
                            NAME_RULE_FLAG_NO_FOREIGN_CHARS));
            break;
        default:
            ASSERT((rules & NAME_RULE_FLAGS_CHS_FORCE) == NAME_RULE_FLAGS_CHS_FORCE);
            break;
    }

    // Units left for the player to type: one goes per character and a second for a wide one,
    // stopping at 0 instead of wrapping below it.
    unsigned vacant = maxValidChars;
    uint32_t failed = 0;
    uint32_t allFlags = 0;
    // Starting as if after a space demands a capital first and refuses a leading space, so "john"
    // becomes "#ohn". Kinds that may start with anything begin after CLS_OTHER instead.
    uint32_t prev = (extra & EXTRA_ANY_START) ? CLS_OTHER : CLS_SPACE;
    unsigned chars = 0;
    unsigned wideChars = 0;
    bool terminated = false;
    for (; chars < cchMaxDst; ++chars) {
        char16_t ch = src[chars];
        dst[chars] = ch;
        if (!ch) {
            terminated = true;
            break;
        }
        NameChar info = NameClassify(ch, nameMode, rules);
        uint32_t cls = info.cls;
        if (info.refused) {
            dst[chars] = u'#';
        } else if (!NameMayFollow(cls, prev, nameMode, extra)) {
            dst[chars] = u'#';
            allFlags |= CLS_MISPLACED;
        }
        if (vacant)
            --vacant;
        if (info.wide) {
            ++wideChars;
            if (vacant)
                --vacant;
        }
        // An English digit lets a word go on as after an unknown character.
        prev = (nameMode == MODE_ENGLISH && cls == CLS_DIGIT) ? CLS_OTHER : cls;
        allFlags |= cls;
    }
    *vacantEnglishCount = vacant;

    // Eight ideographs count as 16 and just fill a Chinese character name; in a tag each counts as
    // one.
    unsigned length = chars + ((extra & EXTRA_WIDE_ONCE) ? 0 : wideChars);
    if (!terminated)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;   // no terminator within the buffer
    if (length < minChars)
        failed |= NAME_RULE_FLAG_MINIMUM_CHARS;
    // Leaving here keeps chars - 1 below from wrapping. An empty name has also failed the minimum,
    // since every row asks for at least 2.
    if (!chars) {
        failed |= nameMode == MODE_ENGLISH ? NAME_RULE_FLAG_WORDS : NAME_RULE_FLAG_NATIVE_CHARS;
        *failedRuleFlags = failed;
        return;
    }
    if (length > maxValidChars)
        failed |= NAME_RULE_FLAG_MAXIMUM_CHARS;
    // Refused digits and spaces do not count as foreign; the checks that follow give them their
    // own flags.
    if (allFlags & (CLS_OTHER | CLS_MISPLACED))
        failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
    if ((allFlags & CLS_DIGIT) && (nameMode != MODE_KOREAN || (rules & NAME_RULE_FLAG_NO_DIGITS)))
        failed |= NAME_RULE_FLAG_NO_DIGITS;

    // Only a terminated name has a last character of its own to judge.
    char16_t* last = terminated ? &dst[chars - 1] : nullptr;
    // Taken from src, because the copy may already show '#' in this place.
    const char16_t lastSrc = terminated ? src[chars - 1] : 0;
    switch (nameMode) {
        case MODE_ENGLISH:
        case MODE_KOREAN:
            if (rules & NAME_RULE_FLAG_NO_SPACES) {
                if (allFlags & CLS_SPACE)
                    failed |= NAME_RULE_FLAG_NO_SPACES;
            } else {
                // The main pass accepts a single space without knowing whether a word follows, so
                // a trailing one is caught here: "John " becomes "John#".
                if (last && lastSrc == u' ') {
                    *last = u'#';
                    failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
                }
                // A space is the sign of a second word, so an English name of one word fails.
                if (nameMode == MODE_ENGLISH && !(allFlags & CLS_SPACE) &&
                    !(extra & EXTRA_SINGLE_WORD))
                    failed |= NAME_RULE_FLAG_WORDS;
            }
            if (nameMode == MODE_KOREAN && (rules & NAME_RULE_FLAG_NATIVE_CHARS) &&
                !(allFlags & CLS_HANGUL))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            break;
        case MODE_JAPANESE:
            // A middle dot must join two parts, so it may not end the name either.
            if (last && (lastSrc == 0x30FB || lastSrc == u' ')) {
                *last = u'#';
                failed |= NAME_RULE_FLAG_NO_FOREIGN_CHARS;
            }
            // The tests below are shared by the three modes with ideographs.
            [[fallthrough]];
        default:
            if (allFlags & CLS_SPACE)
                failed |= NAME_RULE_FLAG_NO_SPACES;
            if ((rules & NAME_RULE_FLAG_NATIVE_CHARS) && !(allFlags & (CLS_IDEOGRAPH | CLS_KANA)))
                failed |= NAME_RULE_FLAG_NATIVE_CHARS;
            break;
    }

    if (!failed) {
        // Cross-checks the tables: a name without failures holds at least one accepted class and
        // no other. A class newly admitted by NameClassify must be added to NameAcceptedMask too,
        // or this stops.
        const uint32_t mask = NameAcceptedMask(nameMode);
        ASSERT(!(allFlags & ~mask));
        ASSERT(allFlags & mask);
    }

    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS) {
        // An unterminated copy has filled the buffer, so its last character gives way to the
        // terminator; a terminated one keeps its length.
        unsigned cut = chars < cchMaxDst - 1 ? chars : cchMaxDst - 1;
        dst[cut] = 0;
        unsigned used = 0;
        for (unsigned i = 0; i < cut; ++i) {
            // Counts again from src, whose characters still have their real widths, and marks
            // those past the limit. With a limit of 16, the ninth ideograph brings the count to 18
            // and becomes '#'; so does an ideograph after 15 letters, at 17.
            NameChar info = NameClassify(src[i], nameMode, rules);
            used += (info.wide && !(extra & EXTRA_WIDE_ONCE)) ? 2 : 1;
            if (used > maxValidChars)
                dst[i] = u'#';
        }
    }
    *failedRuleFlags = failed;
}

bool CharIsAsciiLetterOrDigit(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
}

bool CharIsNameSpace(char16_t ch) {
    return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

}   // namespace

void GmNameCheckCharacter(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                          uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    NameCheck(s_kinds[0], dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GmNameCheckGuild(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                      uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    NameCheck(s_kinds[1], dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

void GmNameCheckTag(char16_t* dst, const char16_t* src, unsigned cchMaxDst, unsigned nameMode,
                    uint32_t* failedRuleFlags, unsigned* vacantEnglishCount) {
    NameCheck(s_kinds[2], dst, src, cchMaxDst, nameMode, failedRuleFlags, vacantEnglishCount);
}

uint32_t GmNameGetRules(unsigned nameMode) {
    // Reads the character row, whose rule values are the same as the guild row's. An unknown mode
    // gives 0.
    return nameMode < NAME_MODES ? s_kinds[0].rules[nameMode] : 0;
}

uint32_t GmNameGetTagRules(unsigned) {
    // The tag row holds this value for every mode, so the mode is not needed; the two must be
    // changed together.
    return 0x73;
}

static void NameGetLimits(const NameKind& kind, unsigned nameMode, unsigned* cchMin,
                          unsigned* cchMax) {
    ASSERT(cchMin);
    ASSERT(cchMax);
    // An unknown mode yields 0 for both limits instead of reading past the arrays.
    bool known = nameMode < NAME_MODES;
    *cchMin = known ? kind.minChars[nameMode] : 0;
    *cchMax = known ? kind.maxChars[nameMode] : 0;
}

void GmNameGetCharacterLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    NameGetLimits(s_kinds[0], nameMode, cchMin, cchMax);
}

void GmNameGetGuildLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    NameGetLimits(s_kinds[1], nameMode, cchMin, cchMax);
}

void GmNameGetTagLimits(unsigned nameMode, unsigned* cchMin, unsigned* cchMax) {
    NameGetLimits(s_kinds[2], nameMode, cchMin, cchMax);
}

// The result points into a constant table, so it stays valid and is not to be freed. A territory
// out of range gets the English-only row 0.
const unsigned* GmNameGetModes(unsigned territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    const TerritoryModes& entry = s_nameModes[territory < TERRITORIES ? territory : 0];
    *nameModeCount = entry.count;
    return entry.modes;
}

const unsigned* GmNameGetTagModes(unsigned territory, unsigned* nameModeCount) {
    ASSERT(nameModeCount);
    *nameModeCount = 1;
    return s_nameModes[territory < TERRITORIES ? territory : 0].modes;
}

// Rewrites a name in place with single spaces between words and none at the ends, each word
// starting with a capital and going on in small letters: "  jOHN   sMITH " becomes "John Smith".
// Writing never overtakes reading, since every space put out stands for at least one already
// skipped. Only ASCII letters change case.
int GmNameNormalize(char16_t* name) {
    ASSERT(name);
    char16_t* out = name;
    const char16_t* in = name;
    unsigned nonSpace = 0;
    while (*in) {
        while (CharIsNameSpace(*in))
            ++in;
        // Trailing white space ends here, before a separator is written for a word that does not
        // come.
        if (!*in)
            break;
        if (out != name)
            *out++ = u' ';
        // Belongs to the word's first character of whatever kind, so a letter after a leading
        // apostrophe is made small.
        bool first = true;
        for (; *in && !CharIsNameSpace(*in); ++in, ++nonSpace) {
            char16_t ch = *in;
            if (first && ch >= u'a' && ch <= u'z')
                ch = char16_t(ch - 0x20);
            else if (!first && ch >= u'A' && ch <= u'Z')
                ch = char16_t(ch + 0x20);
            *out++ = ch;
            first = false;
        }
    }
    *out = 0;
    // Only characters outside white space count, so a blank name or a single letter is incomplete.
    return nonSpace < 2 ? NAME_RESULT_INCOMPLETE : 0;
}

// Capitals are refused here; GmNameCheckEmail lowers them before it asks, and other callers must
// do the same.
int ValidateEmailChar(char16_t ch, uint32_t flags) {
    if (ch == u'+' || ch == u'-' || ch == u'.' || ch == u'@' || ch == u'_')
        return 1;
    if ((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z'))
        return 1;
    if ((flags & EMAIL_FLAG_ESCAPES) && (ch == u';' || ch == u'\\'))
        return 1;
    return 0;
}

int GmNameIsEmailChar(char16_t ch, uint32_t flags) {
    return ValidateEmailChar(ch, flags);
}

// Copies the address in lower case with '#' for refused characters, while tracking which required
// literals have been met. A missing literal is reported before a bad character: "a!b" gives "a#b"
// and the incomplete result. A missing terminator within cchMaxDst overrides both.
int GmNameCheckEmail(char16_t* dst, const char16_t* src, unsigned cchMaxDst, uint32_t flags) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(cchMaxDst);
    // Literals that must appear in order between runs of characters.
    static const char16_t s_withDot[] = u"@.";
    static const char16_t s_noDot[] = u"@";
    const char16_t* literal = (flags & EMAIL_FLAG_NO_DOMAIN_DOT) ? s_noDot : s_withDot;
    int result = 0;
    bool sawAt = false;
    char16_t prev = 0;
    for (unsigned i = 0; i < cchMaxDst; ++i) {
        char16_t ch = src[i];
        if (ch >= u'A' && ch <= u'Z')
            ch = char16_t(ch + 0x20);
        dst[i] = ch;
        // literal points at its own terminator once everything required has been seen.
        if (!ch)
            return *literal ? NAME_RESULT_INCOMPLETE : result;
        // The escaped form stands for the at sign.
        char16_t meaning = ((flags & EMAIL_FLAG_ESCAPES) && ch == u'\\') ? u'@' : ch;
        if (meaning == *literal) {
            // An address that opens with the at sign has nothing before it.
            if (i == 0 && !result)
                result = NAME_RESULT_INCOMPLETE;
            ++literal;
        }
        // The bound is tested first so that src is not read beyond cchMaxDst characters.
        bool isLast = i + 1 >= cchMaxDst || src[i + 1] == 0;
        // Besides characters outside the set, this refuses a last character that is not a letter
        // or digit, a plus or second at sign after the first at sign, and a dot or at sign
        // directly after either, as in "a..b" or "a@.b".
        bool refused = !ValidateEmailChar(ch, flags) || (isLast && !CharIsAsciiLetterOrDigit(ch)) ||
                       (meaning == u'+' && sawAt) || (meaning == u'@' && sawAt) ||
                       ((meaning == u'.' || meaning == u'@') && (prev == u'.' || prev == u'@'));
        if (refused) {
            dst[i] = u'#';
            result = NAME_RESULT_INVALID_CHAR;
        }
        if (meaning == u'@')
            sawAt = true;
        // Keeps the meaning, so an escaped at sign followed by a dot is refused like a plain one.
        prev = meaning;
    }
    dst[cchMaxDst - 1] = 0;
    return NAME_RESULT_TOO_LONG;
}
