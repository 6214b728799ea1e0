// The walks of coded strings: validation, leaf ids, keys, substitution of decoded segments,
// template expansion and the resolving of numeric parameters. Every public walk records the
// string it walks, so that a malformed one can be dumped before the program ends.
#include <cstdio>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/text/TextInt.h"

namespace {

// One public walk: sets the context's debug record on entry, clears it on exit.
class CWalk {
public:
    CWalk(const char16_t* data, const char16_t* term, bool asserting, bool record = true)
        : m_context(TextContextGet()), m_asserting(asserting), m_record(record) {
        if (!record)
            return;
        ASSERT_TEXT(!m_context->parserDebugDataStart, "!context->parserDebugDataStart");
        ASSERT_TEXT(!m_context->parserDebugDataTerm, "!context->parserDebugDataTerm");
        ASSERT(data);
        ASSERT(term);
        m_context->parserDebugDataStart = data;
        m_context->parserDebugDataTerm = term;
    }
    ~CWalk() {
        if (!m_record)
            return;
        ASSERT_TEXT(m_context->parserDebugDataStart, "context->parserDebugDataStart");
        ASSERT_TEXT(m_context->parserDebugDataTerm, "context->parserDebugDataTerm");
        m_context->parserDebugDataStart = nullptr;
        m_context->parserDebugDataTerm = nullptr;
        m_context->parserDebugStringId = 0;
        m_context->parserDebugTemplate = nullptr;
    }
    CWalk(const CWalk&) = delete;
    CWalk& operator=(const CWalk&) = delete;

    bool Asserting() const { return m_asserting; }
    void SetSubstitution(uint32_t stringId, const char16_t* templ) {
        m_context->parserDebugStringId = stringId;
        m_context->parserDebugTemplate = templ;
    }
    // A failed condition: in asserting mode the dump and the assertion end the program.
    void Fail(const char* text, int line) const {
        if (!m_asserting)
            return;
        if (m_record)
            Dump();
        ErrAssertFailed(text, __FILE__, line);
    }

private:
    static void DumpWords(const char16_t* data, const char16_t* term) {
        char line[8 * 5 + 1];
        uint32_t inLine = 0;
        for (; data < term; ++data) {
            snprintf(line + inLine * 5, sizeof line - inLine * 5, "%04x ", unsigned(*data));
            if (++inLine == 8) {
                LogMsg(2, "%s", line);
                inLine = 0;
            }
        }
        if (inLine)
            LogMsg(2, "%s", line);
        LogMsg(2, "%s", "");
    }
    void Dump() const {
        LogMsg(2, "Text parser data string:");
        DumpWords(m_context->parserDebugDataStart, m_context->parserDebugDataTerm);
        if (const char16_t* templ = m_context->parserDebugTemplate) {
            LogMsg(2, "Text parser substitute string %u:", m_context->parserDebugStringId);
            const char16_t* end = templ;
            while (*end)
                ++end;
            DumpWords(templ, end);
        }
    }

    TextContext* m_context;
    bool m_asserting;
    bool m_record;   // false for a walk that calls out while it runs
};

#define WALK_CHECK(walk, expr, text)     \
    do {                                 \
        if (!(expr)) {                   \
            (walk).Fail(text, __LINE__); \
            return nullptr;              \
        }                                \
    } while (0)

// A value: digits while WORD_BIT_MORE is set, then the last one. Wraps past 64 bits, which only
// damaged data reaches; callers check the range they need.
const char16_t* ReadValue(const CWalk& walk, const char16_t* data, const char16_t* term,
                          uint64_t* value) {
    uint64_t acc = 0;
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        char16_t word = *data;
        WALK_CHECK(walk, TextIsValueWord(word), "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        ++data;
        if (!(word & WORD_BIT_MORE)) {
            acc += uint64_t(word) - WORD_VALUE_BASE;
            break;
        }
        acc = (acc + (word & ~WORD_BIT_MORE) - WORD_VALUE_BASE) * 0x7F00;
    }
    if (value)
        *value = acc;
    return data;
}

// Text words up to and past TERM_INTERMEDIATE.
const char16_t* SkipText(const CWalk& walk, const char16_t* data, const char16_t* term) {
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        char16_t word = *data++;
        if (word == TERM_INTERMEDIATE)
            return data;
        WALK_CHECK(walk, word >= STRING_CHAR_FIRST,
                   "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    }
}

// A segment's id and optional key; data is at the id (past any CONCAT_CODED).
const char16_t* ReadReference(const CWalk& walk, const char16_t* data, const char16_t* term,
                              uint64_t* id, uint64_t* key) {
    data = ReadValue(walk, data, term, id);
    if (!data)
        return nullptr;
    if (key)
        *key = 0;
    if (data < term && (*data & WORD_BIT_MORE)) {
        data = ReadValue(walk, data, term, key);
        if (!data)
            return nullptr;
        WALK_CHECK(walk, data <= term, "data <= term");
    }
    return data;
}

const char16_t* ValidateString(const CWalk& walk, const char16_t* data, const char16_t* term,
                               uint32_t depth = 0);

// One parameter, data at its word; depth is that of the string it belongs to.
const char16_t* ValidateParam(const CWalk& walk, const char16_t* data, const char16_t* term,
                              uint32_t depth = 0) {
    char16_t word = *data;
    if (TextIsParamSegment(word))
        return ValidateString(walk, data + 1, term, depth + 1);
    WALK_CHECK(walk, TextIsParam(word), "IsParam(data)");
    WALK_CHECK(walk, !TextIsParamSegment(word), "!IsParamSegment(data)");
    if (TextIsParamLiteral(word))
        return SkipText(walk, data + 1, term);
    WALK_CHECK(walk, TextIsParamNumeric(word), "IsParamNumeric(data)");
    return ReadValue(walk, data + 1, term, nullptr);
}

// Segments up to TERM_FINAL (which must be the last word) or TERM_INTERMEDIATE (which must not).
// depth counts the nested parameters around the string.
const char16_t* ValidateString(const CWalk& walk, const char16_t* data, const char16_t* term,
                               uint32_t depth) {
    // Every walk recurses once per nesting level: untrusted text nested deeper is refused before
    // it reaches one. The client's own strings, checked in asserting mode, nest a few levels.
    if (!walk.Asserting() && depth > TEXT_NESTING_MAX)
        return nullptr;
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        char16_t word = *data;
        if (word == TERM_INTERMEDIATE) {
            WALK_CHECK(walk, data + 1 < term, "data + 1 < term");
            return data + 1;
        }
        if (word == TERM_FINAL) {
            WALK_CHECK(walk, data + 1 == term, "data + 1 == term");
            return data + 1;
        }
        if (word == CONCAT_LITERAL) {
            data = SkipText(walk, data + 1, term);
            if (!data)
                return nullptr;
            continue;
        }
        if (word == CONCAT_CODED)
            ++data;
        data = ReadReference(walk, data, term, nullptr, nullptr);
        if (!data)
            return nullptr;
        for (;;) {
            WALK_CHECK(walk, data < term, "data < term");
            if (*data <= CONCAT_LITERAL)
                break;
            data = ValidateParam(walk, data, term, depth);
            if (!data)
                return nullptr;
        }
    }
}

// The walks below run over strings that validated; a fault is asserted as in validation. They
// share one shape: segments up to the end word, each coded segment a reference and parameters.
// The visitor takes Literal(start, end) for a literal segment (CONCAT_LITERAL up to past its
// TERM_INTERMEDIATE), Segment(start, params, id, key) for a coded segment (start at its
// CONCAT_CODED, if any), which walks the parameters and returns the position after them, and
// End(word) for the word that ends the walk.
template <typename TVisitor>
const char16_t* WalkString(const CWalk& walk, const char16_t* data, const char16_t* term,
                           TVisitor& visitor) {
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        char16_t word = *data;
        if (word == TERM_INTERMEDIATE || word == TERM_FINAL) {
            visitor.End(word);
            return data + 1;
        }
        if (word == CONCAT_LITERAL) {
            const char16_t* end = SkipText(walk, data + 1, term);
            if (!end)
                return nullptr;
            visitor.Literal(data, end);
            data = end;
            continue;
        }
        const char16_t* segment = data;
        if (word == CONCAT_CODED)
            ++data;
        uint64_t id = 0;
        uint64_t key = 0;
        const char16_t* params = ReadReference(walk, data, term, &id, &key);
        if (!params)
            return nullptr;
        data = visitor.Segment(segment, params, id, key);
        if (!data)
            return nullptr;
    }
}

// Each parameter from data on goes to onParam(start), which returns the position after it;
// returns the position of the word that ends the segment.
template <typename FParam>
const char16_t* WalkParams(const CWalk& walk, const char16_t* data, const char16_t* term,
                           FParam onParam) {
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        if (*data <= CONCAT_LITERAL)
            return data;
        data = onParam(data);
        if (!data)
            return nullptr;
    }
}

// Leaf ids: *enclosingLeaf is cleared when a coded segment sits inside the enclosing one.
struct CCollectVisitor {
    const CWalk& walk;
    const char16_t* term;
    TArray<uint32_t>* ids;
    bool* enclosingLeaf;

    void Literal(const char16_t*, const char16_t*) {}
    void End(char16_t) {}
    const char16_t* Segment(const char16_t*, const char16_t* params, uint64_t id, uint64_t) {
        if (enclosingLeaf)
            *enclosingLeaf = false;
        bool leaf = true;
        const char16_t* end = WalkParams(walk, params, term, [&](const char16_t* param) {
            if (!TextIsParamSegment(*param))
                return ValidateParam(walk, param, term);
            CCollectVisitor nested{walk, term, ids, &leaf};
            return WalkString(walk, param + 1, term, nested);
        });
        if (end && leaf)
            ids->Add(uint32_t(id));
        return end;
    }
};

const char16_t* CollectString(const CWalk& walk, const char16_t* data, const char16_t* term,
                              TArray<uint32_t>* ids, bool* enclosingLeaf) {
    CCollectVisitor visitor{walk, term, ids, enclosingLeaf};
    return WalkString(walk, data, term, visitor);
}

// The key of the last reference to stringId, nested ones included.
struct CFindKeyVisitor {
    const CWalk& walk;
    const char16_t* term;
    uint32_t stringId;
    uint64_t* key;

    void Literal(const char16_t*, const char16_t*) {}
    void End(char16_t) {}
    const char16_t* Segment(const char16_t*, const char16_t* params, uint64_t id,
                            uint64_t segmentKey) {
        if (id == stringId)
            *key = segmentKey;
        return WalkParams(walk, params, term, [&](const char16_t* param) {
            return TextIsParamSegment(*param) ? WalkString(walk, param + 1, term, *this)
                                              : ValidateParam(walk, param, term);
        });
    }
};

void AppendChars(TextBuffer* dest, const char* text) {
    while (*text)
        dest->Add(char16_t(*text++));
}

// Decimal digits with "[sep]" between groups of three, then the plural marker.
void WriteNumber(TextBuffer* dest, uint64_t value) {
    char digits[24];
    int count = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    for (int i = 0; i < count; ++i) {
        dest->Add(char16_t(digits[i]));
        int after = count - 1 - i;
        if (after && after % 3 == 0)
            AppendChars(dest, "[sep]");
    }
    AppendChars(dest, value == 1 ? "[sing]" : "[plur]");
}

// The text words of a literal run, as stored, up to TERM_INTERMEDIATE.
const char16_t* WriteText(const CWalk& walk, const char16_t* data, const char16_t* term,
                          TextBuffer* dest) {
    const char16_t* end = SkipText(walk, data, term);
    if (end)
        dest->Append(data, uint32_t(end - 1 - data));
    return end;
}

// The parameter answering a placeholder name (5 characters after the '%'), or null.
const char16_t* FindParam(const CWalk& walk, const char16_t* params, const char16_t* term,
                          const char16_t* name) {
    char lower[5];
    for (int i = 0; i < 5; ++i) {
        char16_t c = name[i];
        lower[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    uint32_t code;
    if (!memcmp(lower, "num", 3) && lower[3] >= '1' && lower[3] <= '6' && lower[4] == '%')
        code = uint32_t(lower[3] - '0');
    else if (!memcmp(lower, "str", 3) && lower[3] >= '1' && lower[3] <= '3' && lower[4] == '%')
        code = uint32_t(lower[3] - '1') + TEXT_PARAM_STR_FIRST;
    else
        return nullptr;
    const char16_t* data = params;
    while (data<term&& * data> CONCAT_LITERAL) {
        uint32_t paramCode = *data - WORD_VALUE_BASE;
        if (paramCode == code || (code >= TEXT_PARAM_STR_FIRST && paramCode == code + 3))
            return data;
        data = ValidateParam(walk, data, term);
        if (!data)
            return nullptr;
    }
    return nullptr;
}

const char16_t* WriteParam(const CWalk& walk, const char16_t* data, const char16_t* term,
                           TextBuffer* dest) {
    char16_t word = *data++;
    if (TextIsParamNumeric(word)) {
        uint64_t value = 0;
        data = ReadValue(walk, data, term, &value);
        if (data)
            WriteNumber(dest, value);
        return data;
    }
    if (TextIsParamLiteral(word))
        return WriteText(walk, data, term, dest);
    // A nested parameter of literal segments only: their texts one after another.
    for (;;) {
        WALK_CHECK(walk, data < term, "data < term");
        if (*data == TERM_INTERMEDIATE)
            return data + 1;
        WALK_CHECK(walk, *data == CONCAT_LITERAL, "*data == CONCAT_LITERAL");
        data = WriteText(walk, data + 1, term, dest);
        if (!data)
            return nullptr;
    }
}

const char16_t* Expand(const CWalk& walk, const char16_t* params, const char16_t* term,
                       const char16_t* templ, TextBuffer* dest) {
    const char16_t* t = templ;
    while (*t) {
        if (*t != '%') {
            dest->Add(*t++);
            continue;
        }
        if (t[1] == '%') {
            dest->Add(u'%');
            t += 2;
            continue;
        }
        const char16_t* close = t + 1;
        while (*close && *close != '%')
            ++close;
        if (!*close)
            break;   // an unterminated placeholder writes nothing, nor does what follows it
        // The first five characters after the '%' name it, the closing '%' among them.
        if (close - t >= 5) {
            const char16_t* param = FindParam(walk, params, term, t + 1);
            if (param && !WriteParam(walk, param, term, dest))
                return nullptr;
        }
        t = close + 1;
    }
    // The rest of the parameters is skipped, its form checked.
    return WalkParams(walk, params, term,
                      [&](const char16_t* param) { return ValidateParam(walk, param, term); });
}

struct CSubstPair {
    bool allLiteral = true;
    bool substituted = false;
};

// Copies the string to dest; a leaf segment of stringId becomes a literal segment holding the
// template's expansion.
struct CSubstituteVisitor {
    const CWalk& walk;
    const char16_t* term;
    uint32_t stringId;
    const char16_t* templ;
    TextBuffer* dest;
    TArray<uint32_t>* ids;
    CSubstPair* enclosing;

    void Literal(const char16_t* start, const char16_t* end) {
        dest->Append(start, uint32_t(end - start));
    }
    void End(char16_t word) { dest->Add(word); }
    const char16_t* Segment(const char16_t* segment, const char16_t* params, uint64_t id,
                            uint64_t) {
        if (id == stringId && IsLeaf(params)) {
            dest->Add(CONCAT_LITERAL);
            const char16_t* end = Expand(walk, params, term, templ, dest);
            dest->Add(TERM_INTERMEDIATE);
            if (enclosing)
                enclosing->substituted = true;
            return end;
        }
        if (enclosing)
            enclosing->allLiteral = false;
        dest->Append(segment, uint32_t(params - segment));
        CSubstPair nested;
        bool hasNested = false;
        const char16_t* end = WalkParams(walk, params, term, [&](const char16_t* param) {
            if (TextIsParamSegment(*param)) {
                hasNested = true;
                dest->Add(*param);
                CSubstituteVisitor inner{walk, term, stringId, templ, dest, ids, &nested};
                return WalkString(walk, param + 1, term, inner);
            }
            const char16_t* after = ValidateParam(walk, param, term);
            if (after)
                dest->Append(param, uint32_t(after - param));
            return after;
        });
        if (end && hasNested && nested.allLiteral && nested.substituted)
            ids->Add(uint32_t(id));   // it has just become a leaf
        return end;
    }
    // A leaf only when its nested parameters hold no coded segment.
    bool IsLeaf(const char16_t* params) const {
        TArray<uint32_t> nestedIds;
        WalkParams(walk, params, term, [&](const char16_t* param) {
            return TextIsParamSegment(*param)
                       ? CollectString(walk, param + 1, term, &nestedIds, nullptr)
                       : ValidateParam(walk, param, term);
        });
        return !nestedIds.Count();
    }
};

// Whether the value at data fits in `bits` bits; reading wraps past 64 bits, so this re-reads.
bool ValueFits(const char16_t* data, unsigned bits) {
    uint64_t acc = 0;
    for (;; ++data) {
        uint64_t digit = uint64_t(*data & ~WORD_BIT_MORE) - WORD_VALUE_BASE;
        if (__builtin_add_overflow(acc, digit, &acc))
            return false;
        if (!(*data & WORD_BIT_MORE))
            break;
        if (__builtin_mul_overflow(acc, uint64_t(0x7F00), &acc))
            return false;
    }
    return bits >= 64 || acc >> bits == 0;
}

// Copies the string; a reference the client cannot hold becomes string id 0.
struct CRefuseVisitor {
    const CWalk& walk;
    const char16_t* term;
    uint32_t stringCount;
    TextBuffer* dest;
    uint32_t* refused;

    void Literal(const char16_t* start, const char16_t* end) {
        dest->Append(start, uint32_t(end - start));
    }
    void End(char16_t word) { dest->Add(word); }
    const char16_t* Segment(const char16_t* segment, const char16_t* params, uint64_t id,
                            uint64_t) {
        const char16_t* idWords = segment + (*segment == CONCAT_CODED);
        const char16_t* keyWords = idWords;
        while (*keyWords & WORD_BIT_MORE)
            ++keyWords;
        ++keyWords;
        bool fits = ValueFits(idWords, 32) && id < stringCount &&
                    (keyWords == params || ValueFits(keyWords, 64));
        if (fits) {
            dest->Append(segment, uint32_t(params - segment));
        } else {
            LogMsg(2, "Text: String reference %llu refused; decoded as string id 0",
                   static_cast<unsigned long long>(id));
            ++*refused;
            if (*segment == CONCAT_CODED)
                dest->Add(CONCAT_CODED);
            dest->Add(WORD_VALUE_BASE);
        }
        return WalkParams(walk, params, term, [&](const char16_t* param) {
            if (TextIsParamSegment(*param)) {
                dest->Add(*param);
                return WalkString(walk, param + 1, term, *this);
            }
            const char16_t* after = ValidateParam(walk, param, term);
            if (after)
                dest->Append(param, uint32_t(after - param));
            return after;
        });
    }
};

}   // namespace

const char16_t* CParser::Validate(const char16_t* data, const char16_t* term, bool asserting) {
    CWalk walk(data, term, asserting);
    return ValidateString(walk, data, term);
}

void CParser::CollectLeafIds(const char16_t* data, const char16_t* term, TArray<uint32_t>* ids) {
    CWalk walk(data, term, true);
    CollectString(walk, data, term, ids, nullptr);
}

uint64_t CParser::FindKey(const char16_t* data, const char16_t* term, uint32_t stringId) {
    CWalk walk(data, term, true);
    uint64_t key = 0;
    CFindKeyVisitor visitor{walk, term, stringId, &key};
    WalkString(walk, data, term, visitor);
    return key;
}

void CParser::Substitute(const char16_t* data, const char16_t* term, uint32_t stringId,
                         const char16_t* templ, TextBuffer* dest, TArray<uint32_t>* ids) {
    CWalk walk(data, term, true);
    walk.SetSubstitution(stringId, templ);
    CSubstituteVisitor visitor{walk, term, stringId, templ, dest, ids, nullptr};
    WalkString(walk, data, term, visitor);
}

const char16_t* CParser::ExpandTemplate(const char16_t* params, const char16_t* term,
                                        const char16_t* templ, TextBuffer* dest) {
    CWalk walk(params, term, true);
    return Expand(walk, params, term, templ, dest);
}

uint32_t CParser::RefuseReferences(const char16_t* data, const char16_t* term, uint32_t stringCount,
                                   TextBuffer* dest) {
    CWalk walk(data, term, true);
    uint32_t refused = 0;
    CRefuseVisitor visitor{walk, term, stringCount, dest, &refused};
    WalkString(walk, data, term, visitor);
    return refused;
}

// Resolving numeric parameters

namespace {

struct CResolve {
    uint32_t first;
    uint32_t last;
    FTextResolveParam callback;
};

// Copies the string to dest, each numeric parameter in the range turned into a name.
struct CResolveVisitor {
    const CWalk& walk;
    const char16_t* term;
    const CResolve& resolve;
    TextBuffer* dest;

    void Literal(const char16_t* start, const char16_t* end) {
        dest->Append(start, uint32_t(end - start));
    }
    void End(char16_t word) { dest->Add(word); }
    const char16_t* Segment(const char16_t* segment, const char16_t* params, uint64_t, uint64_t) {
        dest->Append(segment, uint32_t(params - segment));
        return WalkParams(walk, params, term, [&](const char16_t* param) -> const char16_t* {
            char16_t word = *param;
            uint32_t code = word - WORD_VALUE_BASE;
            if (TextIsParamSegment(word)) {
                dest->Add(word);
                return WalkString(walk, param + 1, term, *this);
            }
            if (!TextIsParamNumeric(word) || code < resolve.first || code > resolve.last) {
                const char16_t* after = ValidateParam(walk, param, term);
                if (after)
                    dest->Append(param, uint32_t(after - param));
                return after;
            }
            uint64_t value = 0;
            const char16_t* after = ReadValue(walk, param + 1, term, &value);
            if (!after)
                return nullptr;
            const char16_t* coded = resolve.callback(uint32_t(value));
            uint32_t offset = code - resolve.first;
            if (coded) {
                dest->Add(char16_t(uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_CODED_FIRST + offset));
                dest->Append(coded, TextCodedWords(coded) - 1);
            } else {
                dest->Add(char16_t(uint32_t(WORD_VALUE_BASE) + TEXT_PARAM_STR_FIRST + offset));
            }
            dest->Add(TERM_INTERMEDIATE);
            return after;
        });
    }
};

}   // namespace

const char16_t* TextResolveParams(const char16_t* codedString, uint32_t firstCode,
                                  uint32_t lastCode, FTextResolveParam callback) {
    ASSERT(codedString);
    ASSERT(callback);
    ASSERT(firstCode <= lastCode);
    TextBuffer* buffer = TextScratchTake(TextContextGet());
    const char16_t* term = codedString + TextCodedWords(codedString);
    CParser::Validate(codedString, term, true);
    {
        // The callback encodes names, which walks strings of its own: this walk is not recorded.
        CWalk walk(codedString, term, true, false);
        CResolve resolve{firstCode, lastCode, callback};
        CResolveVisitor visitor{walk, term, resolve, buffer};
        WalkString(walk, codedString, term, visitor);
    }
    if (CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
        buffer->SetCountLower(0);
        return TextEncodeToBuffer(buffer, 0);
    }
    return buffer->Ptr();
}
