// engine/text/TextFile.h: the entries of a language's string files, as the text cache reads
// them and the string-file writer makes them. A file is the entries of its consecutive string
// ids, one after another, no header; every number little-endian. Any thread; no state.
#pragma once
#include <cstdint>

#include "engine/text/Text.h"

// One entry: this header (its bytes field counts the header too), then bytes - 6 bytes of data:
// UTF-16 text when base is 0 and bits 16 with an even data size, else a bit stream (least
// significant bit first) of codes bits wide: 0 ends the text, 1 to 31 are the characters of
// g_textEntryChars, from 32 up base + code - 32. An entry of 6 bytes is an empty string.
struct StringHeader {
    uint16_t bytes;
    uint16_t base;
    uint8_t bits;
    uint8_t reserved;
};
static_assert(sizeof(StringHeader) == 6, "the entry header as it lies in the file");

constexpr uint32_t TEXT_STRINGS_PER_FILE = 1024;   // what the shipped string files hold
constexpr uint32_t TEXT_ENTRY_CODE_FIRST_BASED = 32;

// The characters of codes 1 to 31 (index 0 is unused).
extern const char16_t g_textEntryChars[TEXT_ENTRY_CODE_FIRST_BASED];

// The size of the entry at offset, or 0 when it is invalid file data: fewer than 6 bytes left,
// a bytes field below 6 or past the end, or a width of 0 or above 16 bits.
uint32_t TextEntryCheck(const uint8_t* data, uint32_t bytes, uint32_t offset);

// The template of a checked entry, NUL-terminated, into text. A key other than 0 deciphers the
// data first (RC4 under the key's 8 little-endian bytes folded to 20); scratch receives the
// deciphered bytes.
void TextEntryDecode(const uint8_t* entry, uint64_t key, TArray<uint8_t>* scratch,
                     TextBuffer* text);
