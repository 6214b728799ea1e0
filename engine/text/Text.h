// engine/text/Text.h: coded strings, the word format in which every server and interface text
// travels, and the operations that build them. Everything runs on the calling thread's text
// context; scratch results stay valid until that thread's next TextRecycleBuffers (once a frame).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// Words of a coded string. Below WORD_VALUE_BASE: control words and text characters; from it up,
// value digits (base 0x7F00, most significant first, WORD_BIT_MORE on all but the last) and
// parameter words (WORD_VALUE_BASE + code, codes 1-15).
enum : char16_t {
    TERM_FINAL = 0,           // end of the whole coded string, always its last word
    TERM_INTERMEDIATE = 1,    // end of a literal run or of a nested coded string
    CONCAT_CODED = 2,         // a further coded segment follows
    CONCAT_LITERAL = 3,       // a literal segment follows, up to TERM_INTERMEDIATE
    STRING_CHAR_FIRST = 10,   // the smallest text character (line feed is one, 0-9 are not)
    WORD_VALUE_BASE = 0x100,
    WORD_BIT_MORE = 0x8000,
};

// Parameter codes of the pairs: 1-6 and 13-15 take a uint32_t, 7-9 a NUL-terminated text
// (escaped by the encoder, not by the caller), 10-12 a coded string. A code of 0 ends the pairs.
enum : uint32_t {
    TEXT_PARAM_NUM_FIRST = 1,
    TEXT_PARAM_STR_FIRST = 7,
    TEXT_PARAM_CODED_FIRST = 10,
    TEXT_PARAM_RESOLVE_FIRST = 13,
    TEXT_PARAM_LAST = 15,
};

using TextBuffer = TArray<char16_t>;

const char16_t* TextEncode(uint32_t stringId);
const char16_t* TextEncodeParams(uint32_t stringId, ...);
// The caller's array is emptied and receives the coded string; returns its data.
const char16_t* TextEncodeToBuffer(TextBuffer* buffer, uint32_t stringId);
const char16_t* TextEncodeParamsToBuffer(TextBuffer* buffer, uint32_t stringId, ...);
// The first string id of codedString (and its key), with new parameters; its own are dropped.
const char16_t* TextEncodeCodedParams(const char16_t* codedString, ...);
// Appends a segment to the caller's array (empty, or holding a coded string).
const char16_t* TextAppend(TextBuffer* buffer, uint32_t stringId);
const char16_t* TextAppendParams(TextBuffer* buffer, uint32_t stringId, ...);
const char16_t* TextAppendCoded(TextBuffer* buffer, const char16_t* codedString);
// A new scratch string: a copy of existing (which may be "") with a segment added.
const char16_t* TextConcat(const char16_t* existing, uint32_t stringId);
const char16_t* TextConcatParams(const char16_t* existing, uint32_t stringId, ...);
const char16_t* TextConcatCoded(const char16_t* existing, const char16_t* codedString);
// Text from outside (a server) that will become a literal parameter: drops in place the
// characters below STRING_CHAR_FIRST, which a literal cannot hold (the encoder asserts on them),
// and logs once (severity 2, naming the operation) when it dropped any. Returns how many.
uint32_t TextCleanLiteral(char16_t* text, const char* operation);
// Every scratch buffer of the thread becomes free again; at most 16 keep their storage.
void TextRecycleBuffers();

// Turns each numeric parameter whose code lies in [firstCode, lastCode] into text: the coded
// string the callback returns becomes a nested parameter, null an empty literal one. Never fails:
// a result that does not validate becomes string id 0. Returns a scratch string.
using FTextResolveParam = const char16_t* (*)(uint32_t value);
const char16_t* TextResolveParams(const char16_t* codedString, uint32_t firstCode,
                                  uint32_t lastCode, FTextResolveParam callback);

// Words of a coded string, its TERM_FINAL included.
uint32_t TextCodedWords(const char16_t* codedString);

// Sets the number of strings and the bit array of their secured ids (one bit per string id, bit
// id % 32 of word id / 32). The array is the caller's and must outlive the thread's text use.
void TextSetSecurityBits(uint32_t stringCount, const uint32_t* bits);

// Decoding: a coded string becomes display text in the current language, once every string
// file it needs is in memory. The result function runs on this thread, inside TextDecode when
// everything is cached, else inside a later TextUpdate; the text is valid only during the call.
// The pair (function, param) identifies the request for TextDecodeCancel.
using FTextDecodeResult = void (*)(uintptr_t param, const char16_t* text);
struct TextDecodeRequest;
TextDecodeRequest* TextDecode(const char16_t* codedString, FTextDecodeResult resultFunc,
                              uintptr_t param);
// Every live request of this pair is forgotten; one still waiting for strings finishes silently.
void TextDecodeCancel(FTextDecodeResult resultFunc, uintptr_t param);
// True when untrusted text starts with a string id and is well formed, its coded strings nested
// no deeper than TEXT_NESTING_MAX; never asserts.
constexpr uint32_t TEXT_NESTING_MAX = 64;
bool TextValidateCoded(const char16_t* codedString);

// Languages (LANGUAGES, 18, is the fix-up table's count): 0 English, 1 Korean, 2 French,
// 3 German, 4 Italian, 5 Spanish, 6 Traditional Chinese, 7 Simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian; 11 to 16 have no string files, 17 has files and no rules of its own.
uint32_t TextGetLanguage();
// For decodes started from now on.
void TextSetLanguage(uint32_t language);
// 1 selects the feminine variants of speaker-dependent texts, for decodes started from now on.
void TextSetGender(uint32_t gender);

// String files: the download function asks for one archive file id; the cache only polls the
// file afterwards. stringsPerFile is 1024 for the shipped files.
using FTextDownload = void (*)(uint32_t fileId);
void TextSetDownloadFunc(FTextDownload downloadFunc, uint32_t stringsPerFile);
// The pseudo paths of a language's string files; file k holds ids k * stringsPerFile on. Once
// per language, after TextSetDownloadFunc. The paths are copied.
void TextSetLanguageFiles(uint32_t language, uint32_t count, const char16_t* const* fileTable);
// Once a frame, before TextRecycleBuffers: expiry, file polls and delivery of loaded strings;
// result functions run inside it.
void TextUpdate(uint32_t elapsedMs);
