// tools/strings/StringGen.h: the string-file writer. Makes a language's string files from the
// project's own source table (or any list of texts): entries in their smallest form, entries
// keyed under a 64-bit key, the secured-id table, and damaged entries for tests. Not part of the
// client. Any thread; no state beyond the constant source table.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One text of a language's files.
struct StringGenText {
    uint32_t id;
    std::u16string text;
    uint64_t key = 0;   // 0: stored in the clear; else enciphered, and its id secured
};

// Damaged entries, for tests of the reader.
enum EStringGenDamage : uint32_t {
    STRING_GEN_WIDTH_ZERO,   // a code width of 0 bits
    STRING_GEN_WIDTH_17,     // a code width above 16 bits
    STRING_GEN_SIZE_ZERO,    // a size field below the header's own
    STRING_GEN_PAST_END,     // a size field past the end of the file
};

// One entry: UTF-16, or the codes of the smallest width (with a base for the characters outside
// the table) when that is shorter; enciphered when key is not 0.
std::vector<uint8_t> StringGenEntry(const std::u16string& text, uint64_t key = 0);
// File `file` of a language: the entries of ids file * 1024 to file * 1024 + 1023, an empty
// 6-byte entry where texts has none.
std::vector<uint8_t> StringGenFile(uint32_t file, const std::vector<StringGenText>& texts,
                                   const std::map<uint32_t, EStringGenDamage>& damaged = {});
// The bit array of TextSetSecurityBits: one bit per id below stringCount, set for keyed texts.
std::vector<uint32_t> StringGenSecurityBits(uint32_t stringCount,
                                            const std::vector<StringGenText>& texts);

// A marker name whose case-insensitive hash is `hash`: the prefix, a few lower-case letters and
// one last character from 0x100 up, found by search. Empty when the search fails.
std::u16string StringGenFindName(uint32_t hash, const std::u16string& prefix);

// The project's texts, English overlaid with the language's own; the markers {she} and {notshe}
// in the source become the speaker-gender tags ("[" + name + "]").
constexpr uint32_t STRING_GEN_FILES = 99;   // files of each language
std::vector<StringGenText> StringGenLanguageTexts(uint32_t language);
// The speaker-gender tag names: the one that forces the feminine variants, the one that forbids.
const std::u16string& StringGenSpeakerFeminine();
const std::u16string& StringGenSpeakerNotFeminine();

// Ids of the source table's texts that the interface and the tests name.
enum : uint32_t {
    STRING_ID_INVALID = 0,      // stands in for a refused reference
    STRING_ID_EMPTY = 1,        // an empty line, where a text must be given
    STRING_ID_LINE_BREAK = 2,   // between the lines of a text put together
    STRING_ID_YES = 3,
    STRING_ID_NO = 4,
    STRING_ID_LEVEL = 1234,       // "Level %num1%"
    STRING_ID_GOLD = 1235,        // "%num1% gold piece[s]"
    STRING_ID_PICKED_UP = 1236,   // "You picked up [an] %str1%."
    STRING_ID_SPEAKER = 1501,     // a speaker-dependent greeting
    STRING_ID_SECRET = 1500,      // keyed: only the servers can name it
    STRING_ID_FAR = 50000,        // a text far from the first file
};
// What screens append to a line about a character of either sex: the speaker tags alone.
enum : uint32_t {
    STRING_ID_MARKER_FEMININE = 10,
    STRING_ID_MARKER_NOT_FEMININE = 11,
};
constexpr uint64_t STRING_GEN_SECRET_KEY = 0x5155454C56414E45ull;

// Blocks of ids the constant tables hold: the name of key code k is KEY_NAME_FIRST + k, of game
// command c (128 and up) KEY_COMMAND_FIRST + c - 128 and its key bindings page text
// KEY_BINDING_FIRST + c - 128; the codes of a numbered group share their first code's text.
enum : uint32_t {
    STRING_ID_KEY_NAME_FIRST = 90100,
    STRING_ID_KEY_COMMAND_FIRST = 90300,
    STRING_ID_KEY_BINDING_FIRST = 90500,
};
// Texts of the constant tables (keys, times, colours, character constants), in English.
std::vector<StringGenText> StringGenConstTexts();
// The in-game store's texts and its products' names and descriptions, in English.
std::vector<StringGenText> StringGenStoreTexts();
