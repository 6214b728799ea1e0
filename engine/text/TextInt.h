// engine/text/TextInt.h: the text context and the walkers of coded strings, private to the text
// unit. One context per thread (property slot 6); nothing here takes a lock.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/File.h"
#include "engine/text/TextFixupTable.h"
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

// Spans of the fix-up pass.
enum : uint32_t {
    SPAN_TYPE_FIXUP = 0,       // '[' to the next ']'
    SPAN_TYPE_MARKUP = 1,      // '<' to the next '>'
    SPAN_TYPE_WORD = 2,        // digits, ASCII letters, everything from 0xC0 up
    SPAN_TYPE_SEPARATOR = 3,   // every other character, and escapes
};
struct TextSpan {
    uint32_t start;
    uint32_t last;   // inclusive
    uint32_t spanType;
    const FixupData* fixupData;   // the matched row of a fix-up span
};

// A decode in progress. Owned by the context and reused; it waits while m_pendingCount > 0.
struct TextDecodeRequest {
    FTextDecodeResult resultFunc = nullptr;   // null once cancelled
    uintptr_t param = 0;
    bool inTable = false;   // in the live table, findable by TextDecodeCancel
    bool invalid = false;   // a damaged template reached it: it ends with ""
    uint32_t current = 0;   // which buffer holds the coded string now
    TextBuffer m_buffer[2] = {TextBuffer(128), TextBuffer(128)};
    uint32_t language = 0;
    uint32_t gender = 0;
    uint32_t m_pendingCount = 0;   // strings awaited, plus one while a step runs
};

// A string somebody asked for, or read with its file.
struct TextCachedString {
    uint32_t stringId = 0;
    uint32_t language = 0;
    std::vector<TextDecodeRequest*> m_pendingArray;   // answered last added first
    std::vector<uint8_t> entry;                       // header and data, once read
    bool hasEntry = false;
    uint32_t lastUse = 0;   // the cache's clock
    std::list<TextCachedString*>::iterator lruLink;
    bool ready = false;   // in the ready list
    std::list<TextCachedString*>::iterator readyLink;
};

struct TextFileRecord {
    bool downloadRequested = false;
    uint32_t waited = 0;   // ms since the last read
    std::u16string path;
    HFile file = nullptr;
    uint32_t language = 0;
    uint32_t firstId = 0;
    uint32_t endId = 0;
    bool loading = false;   // in the loading list
    std::list<TextFileRecord*>::iterator loadingLink;
};

struct TextCache {
    FTextDownload m_downloadFunc = nullptr;
    std::list<TextCachedString*> m_ready;
    // Keyed by (language, string id); m_lru holds them all, least recently used first.
    std::unordered_map<uint64_t, std::unique_ptr<TextCachedString>> m_strings;
    std::list<TextCachedString*> m_lru;
    std::vector<std::unique_ptr<TextFileRecord>> m_fileArray[LANGUAGES];
    std::list<TextFileRecord*> m_loading;
    uint32_t m_stringsPerFile = 0;
    uint32_t m_clock = 0;   // ms summed from TextUpdate
};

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

    TextCache cache;
    TArray<uint8_t> entryBytes{256};      // one entry's data, deciphered when keyed
    TArray<uint32_t> decodeIdArray{64};   // ids the parser collected for the current step
    TextBuffer templ{128};                // one decoded template
    std::vector<std::unique_ptr<TextDecodeRequest>> m_requests;   // every request made
    std::vector<TextDecodeRequest*> m_freeRequests;
    std::unordered_multimap<uintptr_t, TextDecodeRequest*> m_liveRequests;   // func ^ param
    std::vector<TextSpan> m_spanArray;   // the fix-up pass's, empty between passes
    uint32_t gender = 0;
    uint32_t language = 0;
};

TextContext* TextContextGet();
void TextContextDestroy(TextContext* context);
TextBuffer* TextScratchTake(TextContext* context);
bool TextIsSecured(const TextContext* context, uint32_t stringId);

// The cache (TextCache.cpp): a decode request asks for (language, string id); the update expires,
// polls files and delivers. TextCacheFiles is the number of string ids a language's files hold.
void TextCacheRequest(TextContext* context, uint32_t language, uint32_t stringId,
                      TextDecodeRequest* request);
void TextCacheUpdate(TextContext* context, uint32_t elapsedMs);
uint32_t TextCacheStringCount(const TextContext* context, uint32_t language);
void TextCacheDestroy(TextContext* context);
// The cache's answer to a request waiting for stringId (TextDecode.cpp).
void TextDecodeAnswer(TextContext* context, TextDecodeRequest* request, uint32_t stringId,
                      const uint8_t* entry);
// A fresh context for the calling thread: every request, string and file registration is gone.
void TextTestResetContext();
// Strings in the cache now.
uint32_t TextTestCachedStrings();

// The fix-up pass: the literal segments of source become display text in dest, NUL-terminated.
void TextFixUp(TextBuffer* dest, const char16_t* source, uint32_t language, uint32_t gender);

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
    // Copies the string, each reference whose id does not fit 32 bits, whose key does not fit 64
    // bits or whose id stringCount does not reach (ids at or above it) made string id 0 without a
    // key. Returns the number of references replaced.
    static uint32_t RefuseReferences(const char16_t* data, const char16_t* term,
                                     uint32_t stringCount, TextBuffer* dest);
};
