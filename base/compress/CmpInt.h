// base/compress/CmpInt.h: what the coder and the decoder of compressed blocks share: the symbol
// alphabets, the length and distance code tables, the fixed code of the code-length pairs and the
// word-packed bit reader and writer. Only base/compress and its tests include it.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/compress/CmpBits.h"
#include "base/rtl/Assert.h"

namespace ICmp {

// Words are read and written with memcpy in the host's order, which must be the format's.
static_assert(std::endian::native == std::endian::little);

constexpr uint32_t BLOCK_SYMBOLS = 4096;    // a Huffman block holds (g + 1) x this many symbols
constexpr uint32_t BLOCK_GROUPS_MAX = 16;   // g is a 4-bit field
constexpr uint32_t WINDOW_BYTES = 32768;
constexpr uint32_t MAX_LENGTH = 258;         // longest window match
constexpr uint32_t MAX_LENGTH_DELTA = 261;   // longest delta match

constexpr uint32_t LITERALS = 256;
constexpr uint32_t LENGTH_CODES = 29;
constexpr uint32_t MATCH_BASE_WINDOW = LITERALS;   // table A: 256 + length code
constexpr uint32_t MATCH_BASE_DELTA = MATCH_BASE_WINDOW + LENGTH_CODES;      // 285 + length code
constexpr uint32_t LITLEN_SYMBOLS_DICTIONARY = MATCH_BASE_DELTA;             // 285
constexpr uint32_t LITLEN_SYMBOLS_DELTA = MATCH_BASE_DELTA + LENGTH_CODES;   // 314
constexpr uint32_t DIST_SYMBOLS = 32;     // table B may cover 32 symbols...
constexpr uint32_t DIST_CODES = 30;       // ...but only these occur (distances up to 32768)
constexpr uint32_t DELTA_SYMBOLS = 124;   // 62 magnitude codes x sign
constexpr uint32_t MAGNITUDE_CODES = DELTA_SYMBOLS / 2;
constexpr uint32_t MAX_TABLE_SYMBOLS = LITLEN_SYMBOLS_DELTA;
constexpr uint32_t MAX_CODE_BITS = 31;
constexpr uint32_t PAIR_SYMBOLS = 256;   // code-length pair: run x 32 + length
constexpr uint32_t PAIR_RUN_MAX = 8;

// Length index (match length minus the minimum) -> length code, and each code's base and extra
// bits. Index 255 has its own code without extra bits.
inline constexpr uint8_t s_extraBitsLength[LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t s_baseLength[LENGTH_CODES] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  10,
                                                        12, 14, 16, 20,  24,  28,  32,  40,  48, 56,
                                                        64, 80, 96, 112, 128, 160, 192, 224, 255};
inline constexpr std::array<uint8_t, 256> s_codeLength = [] {
    std::array<uint8_t, 256> table{};
    for (uint32_t code = 0; code < LENGTH_CODES; ++code)
        for (uint32_t i = 0; i < (1u << s_extraBitsLength[code]); ++i)
            table[s_baseLength[code] + i] = uint8_t(code);
    return table;
}();

// Distance and delta magnitude codes: below 4 the value itself, then two codes per power of two.
constexpr uint32_t CmpDistanceExtraBits(uint32_t code) {
    return code < 4 ? 0 : code / 2 - 1;
}
constexpr uint32_t CmpDistanceBase(uint32_t code) {
    return code < 4 ? code : (2 + (code & 1)) << (code / 2 - 1);
}
inline constexpr std::array<uint8_t, MAGNITUDE_CODES> s_extraBitsDistance = [] {
    std::array<uint8_t, MAGNITUDE_CODES> table{};
    for (uint32_t code = 0; code < MAGNITUDE_CODES; ++code)
        table[code] = uint8_t(CmpDistanceExtraBits(code));
    return table;
}();
inline constexpr std::array<uint32_t, MAGNITUDE_CODES> s_baseDistance = [] {
    std::array<uint32_t, MAGNITUDE_CODES> table{};
    for (uint32_t code = 0; code < MAGNITUDE_CODES; ++code)
        table[code] = CmpDistanceBase(code);
    return table;
}();
inline constexpr std::array<uint8_t, DELTA_SYMBOLS> s_extraBitsDistanceDelta = [] {
    std::array<uint8_t, DELTA_SYMBOLS> table{};
    for (uint32_t code = 0; code < DELTA_SYMBOLS; ++code)
        table[code] = uint8_t(CmpDistanceExtraBits(code >> 1));
    return table;
}();
static_assert(s_baseDistance[29] + (1u << s_extraBitsDistance[29]) - 1 == WINDOW_BYTES - 1);
static_assert(s_baseDistance[61] + (1u << s_extraBitsDistance[61]) - 1 == 0x7fffffff);

// The magnitude code of a distance minus 1 or of the size of a delta value.
inline uint32_t CmpDistanceCode(uint32_t value) {
    if (value < 4)
        return value;
    uint32_t high = uint32_t(std::bit_width(value)) - 1;
    return 2 * high + ((value >> (high - 1)) & 1);
}
// Delta values that are 0 or negative take the odd codes.
inline uint32_t CmpDeltaCode(int32_t value) {
    return value > 0 ? 2 * CmpDistanceCode(uint32_t(value))
                     : 2 * CmpDistanceCode(uint32_t(-int64_t(value))) + 1;
}

inline bool CmpOverlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    if (!aBytes || !bBytes)
        return false;
    auto aStart = uintptr_t(a);
    auto bStart = uintptr_t(b);
    return aStart < bStart + bBytes && bStart < aStart + aBytes;
}

// Code lengths of the fixed code of the code-length pairs, by run (row) and length (column).
inline constexpr uint8_t s_pairCodeBits[PAIR_RUN_MAX][32] = {
    {4,  10, 10, 7,  6,  6,  5,  4,  3,  3,  3,  4,  4,  7,  11, 15,
     15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6,  16, 13, 9,  8,  7,  7,  7,  6,  5,  5,  6,  6,  10, 13, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6,  16, 16, 10, 10, 10, 9,  8,  7,  7,  6,  8,  8,  11, 14, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9,  16, 16, 9,  11, 10, 10, 9,  9,  8,  8,  11, 11, 14, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 12, 11, 11, 12, 10, 9,  9,  10, 11, 13, 15, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9,  16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {5,  16, 16, 16, 13, 11, 13, 12, 9,  10, 15, 16, 14, 16, 16, 16,
     16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
};
// The pair code must fill its code space exactly, or some bit patterns would decode to nothing.
static_assert([] {
    uint64_t space = 0;
    for (const auto& row : s_pairCodeBits)
        for (uint8_t bits : row)
            space += uint64_t(1) << (16 - bits);
    return space == uint64_t(1) << 16;
}());

// One symbol's code: `bitCount` bits of `value`, written most significant bit first.
struct CmpCode {
    uint32_t bitCount;
    uint32_t value;
};
// Canonical codes from lengths: the shortest, lowest-numbered symbol gets all one bits. Lengths
// of 0 get no code. False when the lengths ask for more codes than fit.
[[nodiscard]] bool CmpAssignCodes(const uint8_t* lengths, uint32_t symbols, CmpCode* codes);
const CmpCode* CmpPairCodes();   // PAIR_SYMBOLS entries, built once

// The word-packed bit coder is public (base/compress/CmpBits.h); the texture files share it.
using CCmpBitReader = ::CmpBitReader;
class CCmpBitWriter : public ::CmpBitWriter {
public:
    using CmpBitWriter::CmpBitWriter;
    using CmpBitWriter::Write;
    void Write(const CmpCode& code) { Write(code.value, code.bitCount); }
};

// Decoding table of one Huffman code. Codes of up to BITS bits resolve with one slot read; longer
// ones search a list with one entry per length. Slots hold symbol << 8 | bit count. The
// literal/length table takes more primary bits than the distance table: together with the
// window they stay within the first-level cache.
constexpr uint32_t PRIMARY_BITS = 10;         // literal/length and the other tables
constexpr uint32_t PRIMARY_BITS_DIST = 9;     // window distances
constexpr uint32_t SLOT_LONG = 0xff;          // bit count of a slot that needs the long-code search
constexpr uint32_t SYMBOL_INVALID = 0xffff;   // no code matches: above every alphabet

struct CmpLongCode {
    uint32_t code;       // the lowest code of this length, shifted to the top of 32 bits
    uint32_t position;   // index of that code's symbol in m_longSymbols
    uint32_t bits;
};

template <uint32_t BITS>
class CCmpDecodeTableBits {
public:
    // lengths: N entries of 0 to 31, 0 = no code. False when the code space overflows.
    [[nodiscard]] bool Build(const uint8_t* lengths, uint32_t symbols) {
        return Build(lengths, symbols, nullptr);
    }
    // One symbol with the empty code: decoding reads no bits.
    void BuildSingle(uint32_t symbol) { BuildSingle(symbol, nullptr); }

    // As above, and fills a caller's table of 1 << BITS entries in the same pass, indexed like the
    // slots: entryOf[symbol] | bit count for each short code, `longEntry` for every slot that
    // needs the long-code search. A caller whose own table would otherwise take a second pass
    // over the slots saves that pass.
    struct CFastFill {
        uint32_t* entries;
        const uint32_t* entryOf;
        uint32_t longEntry;
    };
    [[nodiscard]] bool Build(const uint8_t* lengths, uint32_t symbols, const CFastFill* fast);
    // As Build, given count[bits], the number of symbols of each code length from 1 to
    // MAX_CODE_BITS (count[0] is not read), as the reader of a table gathers them by runs.
    [[nodiscard]] bool BuildCounted(const uint8_t* lengths, uint32_t symbols, const uint32_t* count,
                                    const CFastFill* fast);
    void BuildSingle(uint32_t symbol, const CFastFill* fast);

    // The reader has been refilled. Returns SYMBOL_INVALID, reading nothing, for a bit pattern
    // that no code of the table starts.
    template <typename READER>
    uint32_t Decode(READER& reader) const {
        uint32_t peek = reader.Peek32();
        uint32_t slot = m_slots[peek >> (32 - BITS)];
        uint32_t bits = slot & 0xff;
        if (bits == SLOT_LONG) [[unlikely]]
            slot = DecodeLong(peek);
        reader.Skip(slot & 0xff);
        return slot >> 8;
    }

    // The primary slot of the next bits, for a caller that decodes a second short code without a
    // refill (any BITS bits are valid after one); SLOT_LONG in its bit count otherwise.
    template <typename READER>
    uint32_t PrimarySlot(const READER& reader) const {
        return m_slots[reader.Peek32() >> (32 - BITS)];
    }

    // The primary slot of index i (the next BITS bits), for tables derived from this one.
    uint32_t SlotAt(uint32_t index) const { return m_slots[index]; }

private:
    // A slot for a code longer than BITS: symbol << 8 | bit count, or SYMBOL_INVALID with no
    // bits. Takes no reader, so that the caller's reader can stay in registers.
    uint32_t DecodeLong(uint32_t peek) const;

    uint32_t m_slots[1u << BITS];
    uint32_t m_longCount = 0;
    uint32_t m_longSymbolCount = 0;
    CmpLongCode m_long[MAX_CODE_BITS - BITS];
    uint16_t m_longSymbols[MAX_TABLE_SYMBOLS];
};
using CCmpDecodeTable = CCmpDecodeTableBits<PRIMARY_BITS>;
using CCmpDistTable = CCmpDecodeTableBits<PRIMARY_BITS_DIST>;

const CCmpDecodeTable& CmpPairTable();   // built once

// Reads one table of code-length pairs into `table` (and the caller's table of `fast`, when
// given). False on corrupt data: more symbols than the alphabet, a run below symbol 0, more codes
// than the code space holds, or bits past the end.
template <typename READER, typename TABLE>
[[nodiscard]] bool CmpReadTable(READER& reader, uint32_t alphabet, TABLE& table,
                                const typename TABLE::CFastFill* fast = nullptr);

// Builds the code of one table from symbol frequencies and writes the table. codes receives
// `symbols` entries; unused symbols, and a lone used one (the empty code), get bitCount 0.
// Returns N, the number of symbols the table covers (up to the highest used one).
uint32_t CmpHuffBuildAndWrite(CCmpBitWriter& writer, const uint32_t* freq, uint32_t symbols,
                              CmpCode* codes);

// Moves the calling thread's coder table base forward (see CmpEncode.cpp), so that tests reach
// the point where it wraps without coding 4 GiB first.
void CmpScratchMoveBase(uint32_t base);

}   // namespace ICmp
