/*
 * Copies chat text while replacing with '#' the characters that a territory does not admit. Each
 * character is mapped to a numbered range; that number selects a bit in the territory's mask,
 * except for ideographs, which are judged by their class bits. The caller gets the cleaned,
 * terminated copy even when the result is a refusal.
 */
#include "net/services/GmName.h"

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"

#include <initializer_list>

namespace {

struct ScriptRange {
    char16_t first;
    char16_t last;
};

// Sorted and without overlap, which CharGetScript needs to stop early. The position is also the
// bit number in ChatRules::scripts and is used by SCRIPT_IDEOGRAPH, so a range inserted in the
// middle shifts both.
constexpr ScriptRange s_scripts[] = {
    {0x0000, 0x001F}, {0x0020, 0x007E}, {0x00A1, 0x017F}, {0x0391, 0x045F}, {0x2010, 0x20B5},
    {0x2100, 0x266A}, {0x3000, 0x301F}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x3105, 0x3129},
    {0x3131, 0x318E}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3}, {0xF900, 0xFA6A}, {0xFF01, 0xFF64},
    {0xFF65, 0xFF9F}, {0xFFE0, 0xFFE6},
};

constexpr int SCRIPT_IDEOGRAPH = 11;
constexpr unsigned CHAT_TERRITORIES = 8;   // the last allows everything

constexpr uint32_t Bits(std::initializer_list<int> list) {
    uint32_t mask = 0;
    for (int bit : list)
        mask |= 1u << bit;
    return mask;
}

struct ChatRules {
    uint32_t scripts;
    uint8_t ideographs;   // CJK class bits of which any admits an ideograph
};

constexpr ChatRules s_chatRules[CHAT_TERRITORIES] = {
    {Bits({1, 2, 3, 4}), 0},
    {Bits({1, 2, 4, 5, 6, 10, 12, 13, 14, 16}), 0x01 | 0x02},
    {Bits({1, 2, 3, 4}), 0},
    {Bits({1, 2, 4, 5, 6, 9, 13, 14, 16}), 0x10},
    {Bits({1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16}), 0x04 | 0x08},
    {Bits({1, 2, 4, 6, 13, 14, 16}), 0x40 | 0x80},
    {Bits({1, 2, 4, 6, 13, 14, 16}), 0x40 | 0x80},
    {0xFFFFFFFFu, 0xFF},
};

}   // namespace

int CharGetScript(char16_t ch) {
    int count = int(sizeof(s_scripts) / sizeof(s_scripts[0]));
    for (int i = 0; i < count; ++i) {
        if (ch < s_scripts[i].first)
            return -1;
        if (ch <= s_scripts[i].last)
            return i;
    }
    return -1;
}

int GmChatTextClean(char16_t* dst, const char16_t* src, unsigned maxDstChars, unsigned territory,
                    int unrestricted, uint32_t* failureFlags) {
    ASSERT(dst);
    ASSERT(maxDstChars);
    ASSERT(src);
    ASSERT(failureFlags);
    // Unrestricted text uses the last row; a territory out of range uses row 0, which admits no
    // ideographs.
    const ChatRules& rules = s_chatRules[unrestricted                   ? CHAT_TERRITORIES - 1
                                         : territory < CHAT_TERRITORIES ? territory
                                                                        : 0];
    uint32_t failed = 0;
    unsigned i = 0;
    for (; i < maxDstChars; ++i) {
        char16_t ch = src[i];
        dst[i] = ch;
        if (!ch)
            break;
        int script = CharGetScript(ch);
        // Control characters and those between the ranges, such as U+007F or a surrogate half, are
        // refused even for unrestricted text.
        if (script <= 0) {
            dst[i] = u'#';
            failed |= CHAT_FAIL_CONTROL;
        } else if (script == SCRIPT_IDEOGRAPH ? !(CharGetCjkClass(ch) & rules.ideographs)
                                              : !(rules.scripts & (1u << script))) {
            dst[i] = u'#';
            failed |= CHAT_FAIL_SCRIPT;
        }
    }
    // No terminator was met, so the last copied character gives way to one. With room for 4, "abc"
    // fits and "abcd" comes back as "abc" with the flag set.
    if (i == maxDstChars) {
        dst[maxDstChars - 1] = 0;
        failed |= CHAT_FAIL_TOO_LONG;
    }
    *failureFlags = failed;
    return failed ? CHAT_RESULT_REFUSED : 0;
}
