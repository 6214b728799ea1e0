// The text context of each thread, its pool of scratch buffers, and the encoding operations
// that every other subsystem calls.
#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "base/rtl/Prop.h"
#include "engine/text/TextInt.h"

// Scratch buffers kept with their storage from one frame to the next.
static constexpr uint32_t TEXT_SCRATCH_KEEP = 16;

static void* TextContextCreate() {
    return new TextContext;
}

static void TextContextSlotDestroy(void* object) {
    TextContextDestroy(static_cast<TextContext*>(object));
}

// The initializer exists for its side effect: it registers both procedures during static
// initialization.
static const bool s_textSlotRegistered = [] {
    PropRegisterCreateProc(PROP_SLOT_TEXT, TextContextCreate);
    PropRegisterDestroyProc(PROP_SLOT_TEXT, TextContextSlotDestroy);
    return true;
}();

// A thread working in the default property block gets its context on first use.
TextContext* TextContextGet() {
    auto* context = static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT));
    if (!context) {
        context = new TextContext;
        PropSet(PROP_SLOT_TEXT, context);
    }
    return context;
}

// Accepts null. The cache goes first because its teardown still reads the context to release open
// file handles. Deleting both scratch lists ends the life of every scratch string this context
// handed out, even those of the current frame.
void TextContextDestroy(TextContext* context) {
    if (!context)
        return;
    TextCacheDestroy(context);
    for (CTextScratch* scratch : context->m_inUse)
        delete scratch;
    for (CTextScratch* scratch : context->m_free)
        delete scratch;
    delete context;
}

// Swaps in a fresh context, so context pointers and scratch strings obtained earlier dangle
// afterwards.
void TextTestResetContext() {
    TextContextDestroy(static_cast<TextContext*>(PropGet(PROP_SLOT_TEXT)));
    PropSet(PROP_SLOT_TEXT, new TextContext);
}

// Without a table, or for an id at or past strCount, the answer is false and the bit array is not
// read. Id 70, for example, is bit 6 of word 2.
bool TextIsSecured(const TextContext* context, uint32_t stringId) {
    return context->securityBits && stringId < context->strCount &&
           (context->securityBits[stringId / 32] >> (stringId % 32) & 1);
}

// Hands out an empty buffer, a recycled one if there is any. It stays listed in m_inUse until
// TextRecycleBuffers, so no second caller can get it meanwhile. m_freeCount has to match the
// length of m_free, which the asserts check in both branches.
TextBuffer* TextScratchTake(TextContext* context) {
    CTextScratch* scratch;
    if (context->m_free.Count()) {
        ASSERT_TEXT(context->m_freeCount, "m_freeCount");
        scratch = context->m_free.Pop();
        --context->m_freeCount;
    } else {
        ASSERT_TEXT(!context->m_freeCount, "m_freeCount");
        scratch = new CTextScratch;
    }
    context->m_inUse.Add(scratch);
    // A recycled buffer still holds the words of its last use, and the encoder would append to
    // them.
    scratch->words.SetCountLower(0);
    return &scratch->words;
}

void TextRecycleBuffers() {
    TextContext* context = TextContextGet();
    for (CTextScratch* scratch : context->m_inUse)
        context->m_free.Add(scratch);
    // Has to run before m_inUse is emptied, since it takes the number of moved buffers from there.
    context->m_freeCount += context->m_inUse.Count();
    context->m_inUse.SetCountLower(0);
    // Trims what a busy frame left behind: with 12 buffers free and 10 in use, the count reaches
    // 22 and 6 are deleted.
    while (context->m_freeCount > TEXT_SCRATCH_KEEP) {
        delete context->m_free.Pop();
        --context->m_freeCount;
    }
}

void TextSetSecurityBits(uint32_t stringCount, const uint32_t* bits) {
    TextContext* context = TextContextGet();
    // The table belongs to one set of string files; a count of 0 clears it (tests start over).
    ASSERT(!stringCount || !context->strCount || stringCount == context->strCount);
    context->strCount = stringCount;
    // Only the pointer is kept, and TextIsSecured reads through it on each call.
    context->securityBits = bits;
}

uint32_t TextCodedWords(const char16_t* codedString) {
    ASSERT(codedString);
    // TERM_FINAL is the only zero word of a coded string.
    uint32_t words = 0;
    while (codedString[words])
        ++words;
    return words + 1;
}

// Encoding

static const char16_t* TextEncodeV(TextBuffer* buffer, uint32_t stringId, va_list* pairs) {
    // Adds to whatever the buffer already holds, which lets the encode, append and concat
    // functions share it; those that want a new string must pass an empty buffer. Null pairs mean
    // a segment without parameters. The data pointer is fetched only after encoding, because
    // growth can move the storage.
    CEncoder(buffer).EncodeSegment(stringId, pairs);
    return buffer->Ptr();
}

const char16_t* TextEncode(uint32_t stringId) {
    return TextEncodeV(TextScratchTake(TextContextGet()), stringId, nullptr);
}

const char16_t* TextEncodeParams(uint32_t stringId, ...) {
    va_list pairs;
    va_start(pairs, stringId);
    const char16_t* result = TextEncodeV(TextScratchTake(TextContextGet()), stringId, &pairs);
    va_end(pairs);
    return result;
}

const char16_t* TextEncodeToBuffer(TextBuffer* buffer, uint32_t stringId) {
    ASSERT(buffer);
    // Without this the new segment would be added behind the old contents, as TextAppend does on
    // purpose.
    buffer->SetCountLower(0);
    return TextEncodeV(buffer, stringId, nullptr);
}

const char16_t* TextEncodeParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    buffer->SetCountLower(0);
    va_list pairs;
    va_start(pairs, stringId);
    const char16_t* result = TextEncodeV(buffer, stringId, &pairs);
    va_end(pairs);
    return result;
}

const char16_t* TextEncodeCodedParams(const char16_t* codedString, ...) {
    // codedString may itself be a scratch string of this frame, since a buffer in use is not
    // handed out again.
    TextBuffer* buffer = TextScratchTake(TextContextGet());
    va_list pairs;
    va_start(pairs, codedString);
    CEncoder(buffer).EncodeCodedParams(codedString, &pairs);
    va_end(pairs);
    return buffer->Ptr();
}

// Pointers returned by earlier calls on the same array can go stale here, because the array may
// grow; use the newest result.
const char16_t* TextAppend(TextBuffer* buffer, uint32_t stringId) {
    ASSERT(buffer);
    return TextEncodeV(buffer, stringId, nullptr);
}

const char16_t* TextAppendParams(TextBuffer* buffer, uint32_t stringId, ...) {
    ASSERT(buffer);
    va_list pairs;
    va_start(pairs, stringId);
    const char16_t* result = TextEncodeV(buffer, stringId, &pairs);
    va_end(pairs);
    return result;
}

const char16_t* TextAppendCoded(TextBuffer* buffer, const char16_t* codedString) {
    ASSERT(buffer);
    CEncoder(buffer).AppendCoded(codedString);
    return buffer->Ptr();
}

// A new scratch buffer holding a copy of existing, its TERM_FINAL included.
static TextBuffer* TextScratchCopy(const char16_t* existing) {
    ASSERT_TEXT(existing, "codedString");
    // One past the TERM_FINAL. For "" that is existing + 1, so the copy holds the terminator
    // alone.
    const char16_t* term = existing + TextCodedWords(existing);
    // Validation has to consume exactly the words that the scan for the first zero counted;
    // stopping anywhere else means the string is malformed, and a segment must not be added to it.
    ASSERT_TEXT(CParser::Validate(existing, term, true) == term,
                "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
    TextBuffer* buffer = TextScratchTake(TextContextGet());
    buffer->Append(existing, uint32_t(term - existing));
    return buffer;
}

const char16_t* TextConcat(const char16_t* existing, uint32_t stringId) {
    return TextEncodeV(TextScratchCopy(existing), stringId, nullptr);
}

const char16_t* TextConcatParams(const char16_t* existing, uint32_t stringId, ...) {
    TextBuffer* buffer = TextScratchCopy(existing);
    va_list pairs;
    va_start(pairs, stringId);
    const char16_t* result = TextEncodeV(buffer, stringId, &pairs);
    va_end(pairs);
    return result;
}

const char16_t* TextConcatCoded(const char16_t* existing, const char16_t* codedString) {
    // The segment goes into the copy, so existing keeps its contents and can be used for further
    // concatenations.
    TextBuffer* buffer = TextScratchCopy(existing);
    CEncoder(buffer).AppendCoded(codedString);
    return buffer->Ptr();
}

// Compacts the text in one pass with two pointers. kept never gets ahead of at, so no character is
// overwritten before it has been read, and the result always fits the caller's storage.
uint32_t TextCleanLiteral(char16_t* text, const char* operation) {
    ASSERT(text);
    char16_t* kept = text;
    const char16_t* at = text;
    for (; *at; ++at) {
        if (*at >= STRING_CHAR_FIRST)
            *kept++ = *at;
    }
    *kept = 0;
    // Both pointers now stand on a terminator, at on the old one and kept on the new one, so their
    // distance is the number of dropped characters. For the words 'A', 3, 'B', 0 that is 3 - 2 =
    // 1.
    const uint32_t dropped = uint32_t(at - kept);
    if (dropped)
        LogMsg(2, "%s: %u control characters dropped from a text", operation, dropped);
    return dropped;
}
