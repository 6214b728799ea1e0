// engine/text/TextInt.h: the text context and the walkers of coded strings, private to the text
// unit. One context per thread (property slot 6); nothing here takes a lock.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "engine/text/Text.h"

// A scratch buffer of the pool: its words live until the thread's next TextRecycleBuffers.
struct CTextScratch {
    TextBuffer words{128};
};

// Coded-string word tests.
inline bool TextIsValueWord(char16_t word) {
    return (word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE;
}
inline bool TextIsParam(char16_t word) {
    return word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + 15;
}
inline bool TextIsParamSegment(char16_t word) {
    return word >= WORD_VALUE_BASE + 10 && word <= WORD_VALUE_BASE + 12;
}
inline bool TextIsParamLiteral(char16_t word) {
    return word >= WORD_VALUE_BASE + 7 && word <= WORD_VALUE_BASE + 9;
}
inline bool TextIsParamNumeric(char16_t word) {
    return (word >= WORD_VALUE_BASE + 1 && word <= WORD_VALUE_BASE + 6) ||
           (word >= WORD_VALUE_BASE + 13 && word <= WORD_VALUE_BASE + 15);
}

struct TextContext {
    // Secured string ids: set once at start-up.
    uint32_t strCount = 0;
    const uint32_t* securityBits = nullptr;

    // The scratch pool: buffers handed out this frame, and free ones keeping their storage.
    TArray<CTextScratch*> m_inUse;
    TArray<CTextScratch*> m_free;   // the head of the free list is the array's top
    uint32_t m_freeCount = 0;

    // The coded string of the running public walk, and the substitution in progress: dumped to
    // the log when a walk fails in asserting mode.
    const char16_t* parserDebugDataStart = nullptr;
    const char16_t* parserDebugDataTerm = nullptr;
    uint32_t parserDebugStringId = 0;
    const char16_t* parserDebugTemplate = nullptr;
};

TextContext* TextContextGet();
void TextContextDestroy(TextContext* context);
TextBuffer* TextScratchTake(TextContext* context);
bool TextIsSecured(const TextContext* context, uint32_t stringId);

// Builds one coded string in a buffer; each public operation is one short-lived encoder.
class CEncoder {
public:
    explicit CEncoder(TextBuffer* buffer) : m_buffer(buffer) {}
    // A coded segment: the id (id 0 in place of a secured one), then the pairs.
    void EncodeSegment(uint32_t stringId, va_list* pairs);
    // The segments of a whole coded string, unchanged.
    void AppendCoded(const char16_t* codedString);
    // The first string id of codedString and its key, then the pairs.
    void EncodeCodedParams(const char16_t* codedString, va_list* pairs);

private:
    void Begin();
    void AppendValue(uint64_t value);
    const char16_t* CopyValue(const char16_t* data);
    void AppendPairs(va_list* pairs);
    void Finish();

    TextBuffer* m_buffer;
};

// Walks of coded strings. Asserting mode dumps the string to the log and ends the program on a
// malformed one; checking mode returns null (or false).
class CParser {
public:
    // The position after the string's last word, or null (checking mode) when it is malformed.
    static const char16_t* Validate(const char16_t* data, const char16_t* term, bool asserting);
    // Appends the string id of every leaf segment, depth first; duplicates are kept.
    static void CollectLeafIds(const char16_t* data, const char16_t* term, TArray<uint32_t>* ids);
    // The key of the last reference to stringId (0 when it has none, or there is none).
    static uint64_t FindKey(const char16_t* data, const char16_t* term, uint32_t stringId);
    // Copies the string, each leaf segment of stringId replaced by its template's expansion;
    // appends the ids of segments that thereby became leaves.
    static void Substitute(const char16_t* data, const char16_t* term, uint32_t stringId,
                           const char16_t* templ, TextBuffer* dest, TArray<uint32_t>* ids);
    // Writes templ with its placeholders filled from the parameters starting at params (the
    // words after a segment's id and key); returns the position of the word ending the segment.
    static const char16_t* ExpandTemplate(const char16_t* params, const char16_t* term,
                                          const char16_t* templ, TextBuffer* dest);
};
