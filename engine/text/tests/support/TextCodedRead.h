// engine/text/tests/support/TextCodedRead.h: a coded string read back as its structure, for
// tests that check what a module composed rather than the words it took. A segment reads as its
// string id with its parameters in brackets, "id[code=value,...]": a number as its value, a
// literal in quotes, a nested coded string read the same way; "~key" follows a keyed id, and " + "
// joins concatenated segments. The string must be well formed (TextValidateCoded).
#pragma once
#include <cstdint>
#include <string>

#include "engine/text/Text.h"

namespace TextCodedReadInt {

inline uint64_t ReadValue(const char16_t*& p) {
    uint64_t value = 0;
    for (;;) {
        const char16_t word = *p++;
        value = value * 0x7F00 + ((word & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(word & WORD_BIT_MORE))
            return value;
    }
}

inline std::string ReadLiteral(const char16_t*& p) {
    std::string text = "'";
    for (; *p != TERM_INTERMEDIATE; ++p) {
        if (*p == u'\\')
            ++p;
        text += *p < 0x80 ? char(*p) : '?';
    }
    ++p;
    return text + "'";
}

// Reads up to the end of the string (TERM_FINAL) or of a nested one (TERM_INTERMEDIATE).
inline std::string ReadString(const char16_t*& p) {
    std::string out;
    while (*p != TERM_FINAL && *p != TERM_INTERMEDIATE) {
        if (!out.empty())
            out += " + ";
        if (*p == CONCAT_CODED)
            ++p;
        if (*p == CONCAT_LITERAL) {
            ++p;
            out += ReadLiteral(p);
            continue;
        }
        out += std::to_string(ReadValue(p));
        if (*p & WORD_BIT_MORE)
            out += "~" + std::to_string(ReadValue(p));
        std::string params;
        while (*p > WORD_VALUE_BASE && *p <= uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_LAST) {
            const uint32_t code = *p++ - WORD_VALUE_BASE;
            params += (params.empty() ? "" : ",") + std::to_string(code) + "=";
            if (code >= TEXT_PARAM_CODED_FIRST && code < TEXT_PARAM_RESOLVE_FIRST) {
                params += ReadString(p);
                ++p;   // its TERM_INTERMEDIATE
            } else if (code >= TEXT_PARAM_STR_FIRST && code < TEXT_PARAM_CODED_FIRST) {
                params += ReadLiteral(p);
            } else {
                params += std::to_string(ReadValue(p));
            }
        }
        if (!params.empty())
            out += "[" + params + "]";
    }
    return out;
}

}   // namespace TextCodedReadInt

// The structure of a coded string; "" for null or an empty one.
inline std::string TextCodedRead(const char16_t* coded) {
    if (!coded)
        return "";
    return TextCodedReadInt::ReadString(coded);
}
