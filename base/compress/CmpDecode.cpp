// base/compress/CmpDecode.cpp: expanding compressed blocks. Everything read from the block is
// untrusted: table sizes, symbols, lengths, distances and delta offsets are checked before use,
// and a stream that needs bits beyond its last whole word is rejected as cut short.
#include "base/compress/Cmp.h"

#include <array>

#include "base/compress/CmpInt.h"
#include "base/rtl/Log.h"

using namespace ICmp;

constexpr uint32_t CMP_LOG_SEVERITY_CORRUPT = 2;

namespace {
// The decoder's own reader of the same stream as CCmpBitReader: a refill tops the rack up to a
// full 64 bits at any bit position, from the three words that hold them, so that a match's
// length code, extra bits, distance code and distance bits mostly come from one refill where a
// word at a time guarantees only 33 bits. Past the last whole word it supplies zero bits, and a
// stream whose decoding consumed any of them was cut short.
class CCmpWideReader : public CmpBitRack {
public:
    CCmpWideReader(const uint8_t* data, size_t bytes) : m_data(data), m_words(bytes / 4) { Fill(); }
    // At least 33 bits ready afterwards, as CCmpBitReader::Refill.
    void Refill() {
        if (m_bits <= 32) [[unlikely]]
            Fill();
    }
    bool PassedEnd() const { return m_pos - m_bits > uint64_t(m_words) * 32; }

    // Stream bits taken so far. The fast loop reads the stream's words itself from there, and
    // Seek hands the position back.
    uint64_t Consumed() const { return m_pos - m_bits; }
    const uint8_t* Data() const { return m_data; }
    size_t Words() const { return m_words; }
    // The 64 stream bits from bit `at`, top-aligned; the word of `at` and the two after it must
    // lie in the stream.
    uint64_t Window(uint64_t at) const {
        const uint8_t* word = m_data + size_t(at >> 5) * 4;
        uint32_t shift = uint32_t(at & 31);
        uint64_t pair;
        std::memcpy(&pair, word, 8);
        uint32_t low;
        std::memcpy(&low, word + 8, 4);
        return std::rotl(pair, 32) << shift | uint64_t(low) >> (32 - shift);
    }
    void Seek(uint64_t at) {
        m_pos = at;
        m_rack = 0;
        m_bits = 0;
        Fill();
    }

private:
    uint32_t Word(size_t index) const {
        uint32_t word = 0;
        if (index < m_words)
            std::memcpy(&word, m_data + index * 4, 4);
        return word;
    }
    void Fill() {
        uint64_t window;
        if ((m_pos >> 5) + 3 <= m_words) [[likely]] {
            window = Window(m_pos);
        } else {
            size_t index = size_t(m_pos >> 5);
            uint32_t shift = uint32_t(m_pos & 31);
            uint64_t high = uint64_t(Word(index)) << 32 | Word(index + 1);
            window = high << shift | uint64_t(Word(index + 2)) >> (32 - shift);
        }
        m_rack |= window >> m_bits;
        m_pos += 64 - m_bits;
        m_bits = 64;
    }

    const uint8_t* m_data;
    size_t m_words;       // whole words of the stream
    uint64_t m_pos = 0;   // stream bit of the first bit not in the rack
};
}   // namespace

template <typename READER, typename TABLE>
bool ICmp::CmpReadTable(READER& reader, uint32_t alphabet, TABLE& table,
                        const typename TABLE::CFastFill* fast) {
    reader.Refill();
    uint32_t symbols = reader.Read(16);
    if (symbols > alphabet)
        return false;
    const CCmpDecodeTable& pairs = CmpPairTable();
    uint8_t lengths[MAX_TABLE_SYMBOLS] = {};
    uint32_t count[MAX_CODE_BITS + 1] = {};   // symbols of each length, counted by runs
    bool present = false;
    // Lengths go out from the highest symbol down; with 2 or more symbols, length 0 means "no
    // code".
    for (uint32_t remaining = symbols; remaining;) {
        reader.Refill();
        uint32_t pair = pairs.Decode(reader);   // the pair code is complete: every pattern decodes
        uint32_t run = (pair >> 5) + 1;
        uint32_t bits = pair & 31;
        if (run > remaining)
            return false;
        if (bits || symbols < 2) {
            for (uint32_t i = 0; i < run; ++i)
                lengths[remaining - 1 - i] = uint8_t(bits);
            count[bits] += run;
            present = true;
        }
        remaining -= run;
        if (reader.PassedEnd())
            return false;
    }
    if (!symbols)
        table.BuildSingle(0, fast);
    else if (!present)
        table.BuildSingle(symbols - 1, fast);
    else if (symbols == 1 && !lengths[0])
        table.BuildSingle(0, fast);
    else if (!table.BuildCounted(lengths, symbols, count, fast))
        return false;
    return !reader.PassedEnd();
}

template bool ICmp::CmpReadTable(CCmpBitReader&, uint32_t, CCmpDecodeTable&,
                                 const CCmpDecodeTable::CFastFill*);
template bool ICmp::CmpReadTable(CCmpWideReader&, uint32_t, CCmpDecodeTable&,
                                 const CCmpDecodeTable::CFastFill*);
template bool ICmp::CmpReadTable(CCmpWideReader&, uint32_t, CCmpDistTable&,
                                 const CCmpDistTable::CFastFill*);

// Copies a match from `back` bytes behind out; a short distance repeats the last bytes, so the
// copy runs forward. Where the slack before the end allows the overshoot, whole words go at a
// time: 16 or 8 bytes when the source stays behind what is written, a broadcast byte at distance
// 1, and at distances 2 to 7 one word per step of `back` bytes, of which only those first `back`
// bytes need to be right (the rest are written again by the next step).
template <size_t WORD>
static inline void CmpCopyWords(uint8_t* out, const uint8_t* from, uint32_t length) {
    uint32_t i = 0;
    do {
        uint8_t word[WORD];
        std::memcpy(word, from + i, WORD);
        std::memcpy(out + i, word, WORD);
        i += WORD;
    } while (i < length);
}

// The copy where at least length + 16 bytes of room are left.
static inline void CmpCopyMatchWithSlack(uint8_t* out, size_t back, uint32_t length) {
    const uint8_t* from = out - back;
    if (back >= 16) [[likely]] {
        CmpCopyWords<16>(out, from, length);
    } else if (back >= 8) {
        CmpCopyWords<8>(out, from, length);
    } else if (back == 1) {
        uint64_t word = out[-1] * 0x0101010101010101ull;
        for (uint32_t i = 0; i < length; i += 8)
            std::memcpy(out + i, &word, 8);
    } else {
        for (uint32_t i = 0; i < length; i += uint32_t(back)) {
            uint64_t word;
            std::memcpy(&word, out + i - back, 8);
            std::memcpy(out + i, &word, 8);
        }
    }
}

static void CmpCopyMatch(uint8_t* out, const uint8_t* end, size_t back, uint32_t length) {
    const uint8_t* from = out - back;
    size_t room = size_t(end - out);
    if (room >= size_t(length) + 16) {
        CmpCopyMatchWithSlack(out, back, length);
    } else if (back >= 8 && room >= size_t(length) + 8) {
        CmpCopyWords<8>(out, from, length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            out[i] = from[i];
    }
}

// The fast loop's tables, filled beside a block's decoding tables. A literal/length entry holds one
// or two literals (two when both codes fit in the primary bits) or a window or delta match with
// its length base and extra bit count, so that one load tells all a symbol needs; a distance entry
// holds the distance's base and extra bit count. Bits 0-7 give the code bits; FAST_SLOW sends the
// symbol to the general path (long codes, codes that lead nowhere).
constexpr uint32_t FAST_MATCH = 0x80000000u;
constexpr uint32_t FAST_DELTA = 0x40000000u;   // with FAST_MATCH: a delta match
constexpr uint32_t FAST_SLOW = FAST_MATCH | 0xff;
constexpr uint32_t FAST_SLOW_BITS = 0xff;
// Blocks whose output has less room than this left keep one literal per entry: the pass that
// pairs literals would cost more than it saves.
constexpr size_t FAST_PAIRS_MIN_OUTPUT = 8192;
// Room the fast loop keeps before the end of the output: the two bytes a literal entry stores. A
// window match also needs its length and the overshoot of its copy, checked with each match.
constexpr size_t FAST_OUT_MARGIN = 2;
constexpr size_t FAST_COPY_SLACK = 16;
// Symbols one step of the fast loop may take: a literal entry of two literals.
constexpr uint32_t FAST_STEP_SYMBOLS = 2;

// Distance entries by distance code, without the code's bits.
static constexpr std::array<uint32_t, DIST_SYMBOLS> s_fastDistOf = [] {
    std::array<uint32_t, DIST_SYMBOLS> table{};
    for (uint32_t code = 0; code < DIST_SYMBOLS; ++code)
        table[code] = code >= DIST_CODES
                          ? FAST_SLOW_BITS
                          : (CmpDistanceBase(code) + 1) << 16 | CmpDistanceExtraBits(code) << 8;
    return table;
}();

namespace {
struct CmpTables {
    CCmpDecodeTable litLen;
    CCmpDistTable dist;
    CCmpDecodeTable delta;
    uint32_t fastLitLen[1u << PRIMARY_BITS];
    uint32_t fastDist[1u << PRIMARY_BITS_DIST];
    uint32_t litLenOf[LITLEN_SYMBOLS_DELTA];   // literal/length entries by symbol, without bits

    // The block's match length bases are fixed for a whole call.
    void SetLengthBases(uint32_t lengthBase, uint32_t deltaLengthBase) {
        for (uint32_t symbol = 0; symbol < LITERALS; ++symbol)
            litLenOf[symbol] = 1u << 24 | symbol << 8;
        for (uint32_t code = 0; code < LENGTH_CODES; ++code) {
            uint32_t lengthBits = uint32_t(s_extraBitsLength[code]) << 8;
            litLenOf[MATCH_BASE_WINDOW + code] =
                FAST_MATCH | (s_baseLength[code] + lengthBase) << 16 | lengthBits;
            litLenOf[MATCH_BASE_DELTA + code] =
                deltaLengthBase ? FAST_MATCH | FAST_DELTA |
                                      (s_baseLength[code] + deltaLengthBase) << 16 | lengthBits
                                : FAST_SLOW;
        }
    }
    CCmpDecodeTable::CFastFill LitLenFill() { return {fastLitLen, litLenOf, FAST_SLOW}; }
    CCmpDistTable::CFastFill DistFill() { return {fastDist, s_fastDistOf.data(), FAST_SLOW_BITS}; }

    // Turns each literal entry whose next code is also a literal's, wholly within the index's
    // bits, into an entry of both.
    void PairLiterals() {
        constexpr uint32_t MASK = (1u << PRIMARY_BITS) - 1;
        for (uint32_t i = 0; i <= MASK; ++i) {
            uint32_t entry = fastLitLen[i];
            if (entry & FAST_MATCH)
                continue;
            uint32_t bits = entry & 0xff;
            uint32_t next = litLen.SlotAt((i << bits) & MASK);
            uint32_t nextBits = next & 0xff;
            if (nextBits != SLOT_LONG && (next >> 8) < LITERALS && bits + nextBits <= PRIMARY_BITS)
                fastLitLen[i] = 2u << 24 | (next >> 8) << 16 | (entry & 0xff00) | (bits + nextBits);
        }
    }
};
}   // namespace

// The fast loop's reader. A refill ORs in the two words from `next` below the bits held and moves
// on by the whole words that fit (one while 31 bits or fewer are held, else none), with no branch
// and no condition, so that the symbols' lookups wait on nothing but the bits before them. The
// bits below the count held are the stream's own, so the next refill ORs in the same values over
// them. 32 to 63 bits are held after each refill.
namespace {
struct CmpFastBits {
    uint64_t rack;         // top-aligned; below the bits held, the stream's next bits or zeros
    uint32_t bits;         // bits held, below 64
    const uint8_t* next;   // the first word not yet counted in `bits`

    void Refill() {
        uint64_t pair;
        std::memcpy(&pair, next, 8);
        rack |= std::rotl(pair, 32) >> bits;
        uint32_t words = (63 - bits) >> 5;
        next += words * 4;
        bits += words * 32;
    }
    uint32_t Top(uint32_t count) const { return uint32_t(rack >> (64 - count)); }
    void Skip(uint32_t count) {
        rack <<= count;
        bits -= count;
    }
    uint32_t Read(uint32_t count) {   // 0 to 31 bits
        uint32_t value = uint32_t((rack >> 1) >> (63 - count));
        Skip(count);
        return value;
    }
};
}   // namespace

// Where the delta method stands in the old data (see CmpDecodeBlocks).
struct CmpDeltaState {
    const uint8_t* old;
    uint32_t oldBytes;
    int64_t near;
    int64_t oldPos = 0;
    int64_t lastDelta = 0;
};

// Decodes literals, window matches and delta matches while the output, the symbol budget and the
// stream leave room for a whole step without checks. Stops at the first symbol it leaves to the
// general path; *again turns false once the stream or the output is too close to its end for
// another call to get anywhere. False on corrupt data (a distance before the start of the
// output, a delta range outside the old data).
template <bool DELTA>
static inline bool CmpDecodeFast(CCmpWideReader& in, const CmpTables& tables, uint8_t* start,
                                 uint8_t*& outRef, uint8_t* end, uint32_t& budgetRef,
                                 CmpDeltaState& delta, bool* again) {
    uint8_t* out = outRef;
    uint32_t budget = budgetRef;
    int64_t oldPos = delta.oldPos;
    // The rack starts with the bits up to the next word boundary but one (33 to 63 of them, or
    // 32 at a boundary). Each refill reads two words at `next` and moves on by one at most: the
    // one before the loop and the three of a step at most stay within the stream's words.
    const uint64_t at = in.Consumed();
    const size_t words = in.Words();
    if (words < 5 || (at >> 5) > words - 4) {
        *again = false;
        return true;
    }
    const uint8_t* data = in.Data();
    const uint8_t* const last = data + (words - 5) * 4;
    CmpFastBits reader;
    reader.bits = (at & 31) ? 64 - uint32_t(at & 31) : 32;
    reader.rack = in.Window(at);
    reader.next = data + ((at + reader.bits) >> 5) * 4;
    const uint32_t* fastLitLen = tables.fastLitLen;
    const uint32_t* fastDist = tables.fastDist;
    bool valid = true;
    // Each step holds the next symbol's entry. A lookup reads only bits already held (a refill
    // leaves 32 or more, and a literal takes 10 at most, a window match's length 15 and its
    // distance 22), so that it does not wait for the refill beside it.
    reader.Refill();
    uint32_t entry = fastLitLen[reader.Top(PRIMARY_BITS)];
    while (budget > FAST_STEP_SYMBOLS && size_t(end - out) >= FAST_OUT_MARGIN &&
           reader.next <= last) {
        if (!(entry & FAST_MATCH)) {
            uint16_t pair = uint16_t(entry >> 8);
            std::memcpy(out, &pair, 2);
            uint32_t count = entry >> 24;
            out += count;
            budget -= count;
            if (DELTA)
                oldPos += count;
            reader.Skip(entry & 0xff);
            entry = fastLitLen[reader.Top(PRIMARY_BITS)];
            reader.Refill();
            continue;
        }
        if ((entry & 0xff) == FAST_SLOW_BITS)
            break;
        if (DELTA && (entry & FAST_DELTA)) {
            // The code and the length bits, the magnitude code, a refill, its bits (29 at most).
            // A long or unknown magnitude code goes to the general path.
            // So does a match longer than the room left, which the general path rejects.
            CmpFastBits before = reader;
            reader.Skip(entry & 0xff);
            uint32_t length = ((entry >> 16) & 0x3fff) + reader.Read((entry >> 8) & 0xff);
            uint32_t slot = tables.delta.SlotAt(reader.Top(PRIMARY_BITS));
            reader.Refill();
            uint32_t deltaCode = slot >> 8;
            if ((slot & 0xff) == SLOT_LONG || deltaCode >= DELTA_SYMBOLS ||
                length > size_t(end - out)) {
                reader = before;
                break;
            }
            reader.Skip(slot & 0xff);
            reader.Refill();
            uint32_t magnitude = deltaCode >> 1;
            int64_t value = s_baseDistance[magnitude] + reader.Read(s_extraBitsDistance[magnitude]);
            int64_t offset = oldPos + ((deltaCode & 1) ? -value : value);
            if (offset < 0 || offset > int64_t(delta.oldBytes) ||
                length > delta.oldBytes - uint64_t(offset)) {
                valid = false;
                break;
            }
            reader.Refill();
            entry = fastLitLen[reader.Top(PRIMARY_BITS)];
            std::memcpy(out, delta.old + offset, length);
            out += length;
            --budget;
            int64_t moved = offset - delta.lastDelta;
            oldPos =
                (moved > delta.near || moved < -delta.near) ? oldPos + length : offset + length;
            delta.lastDelta = offset;
            continue;
        }
        // A window match: the code and the length bits (15 at most), the distance code, a refill,
        // then the distance code's and extra bits (22 at most). A distance the fast table leaves
        // to the general path restores the reader to the match's start, and so does a match
        // whose copy would overshoot the end of the output.
        CmpFastBits before = reader;
        reader.Skip(entry & 0xff);
        uint32_t length = ((entry >> 16) & 0x3fff) + reader.Read((entry >> 8) & 0xff);
        uint32_t dist = fastDist[reader.Top(PRIMARY_BITS_DIST)];
        reader.Refill();
        if ((dist & 0xff) == FAST_SLOW_BITS || size_t(end - out) < length + FAST_COPY_SLACK) {
            reader = before;
            break;
        }
        reader.Skip(dist & 0xff);
        size_t back = (dist >> 16) + reader.Read((dist >> 8) & 0xff);
        if (back > size_t(out - start)) {
            valid = false;
            break;
        }
        entry = fastLitLen[reader.Top(PRIMARY_BITS)];
        reader.Refill();
        CmpCopyMatchWithSlack(out, back, length);
        out += length;
        --budget;
        if (DELTA)
            oldPos += length;
    }
    *again = reader.next <= last && size_t(end - out) >= FAST_OUT_MARGIN;
    in.Seek(uint64_t(reader.next - data) * 8 - reader.bits);
    outRef = out;
    budgetRef = budget;
    delta.oldPos = oldPos;
    return valid;
}

// The delta method also tracks where in the old data the output is expected to continue: the old
// position grows with every byte written, and a delta match close to the previous one (within the
// minimum delta length + 256 bytes) moves it to the end of the copied range.
template <bool DELTA>
static bool CmpDecodeBlocks(CCmpWideReader& reader, CmpTables& tables, uint8_t* out,
                            uint32_t outBytes, const uint8_t* old, uint32_t oldBytes) {
    reader.Refill();
    const uint32_t lengthBase = reader.Read(4) + 1;
    const uint32_t deltaLengthBase = DELTA ? reader.Read(4) + 1 : 0;
    uint8_t* const start = out;
    uint8_t* const end = out + outBytes;
    CmpDeltaState delta{old, oldBytes, int64_t(deltaLengthBase) - 1 + 256};
    tables.SetLengthBases(lengthBase, deltaLengthBase);
    const CCmpDecodeTable::CFastFill litLenFill = tables.LitLenFill();
    const CCmpDistTable::CFastFill distFill = tables.DistFill();
    while (out < end) {
        if (!CmpReadTable(reader, DELTA ? LITLEN_SYMBOLS_DELTA : LITLEN_SYMBOLS_DICTIONARY,
                          tables.litLen, &litLenFill) ||
            !CmpReadTable(reader, DIST_SYMBOLS, tables.dist, &distFill) ||
            (DELTA && !CmpReadTable(reader, DELTA_SYMBOLS, tables.delta)))
            return false;
        reader.Refill();
        uint32_t budget = (reader.Read(4) + 1) * BLOCK_SYMBOLS;
        if (reader.PassedEnd())
            return false;
        // A copy of the reader that nothing else can reach, so that its state stays in registers
        // across the stores of the output.
        CCmpWideReader in = reader;
        if (size_t(end - out) >= FAST_PAIRS_MIN_OUTPUT)
            tables.PairLiterals();
        bool fast = true;
        for (; budget && out < end; --budget) {
            if (fast) {
                if (!CmpDecodeFast<DELTA>(in, tables, start, out, end, budget, delta, &fast))
                    return false;
                if (!budget || out == end)
                    break;
            }
            in.Refill();
            uint32_t symbol = tables.litLen.Decode(in);
            if (symbol < LITERALS) {
                *out++ = uint8_t(symbol);
                if (DELTA)
                    ++delta.oldPos;
                // One refill leaves at least 33 bits: up to two more literals of short codes may
                // follow without another, while the codes before leave all of the next one there
                // (a slot read partly from missing bits counts only if its code fits in the bits
                // that are there; the long-code mark never does).
                for (uint32_t more = 0; more < 2; ++more) {
                    uint32_t slot = tables.litLen.PrimarySlot(in);
                    if (slot >= (LITERALS << 8) || (slot & 0xff) > in.Bits() || budget == 1 ||
                        out == end)
                        break;
                    in.Skip(slot & 0xff);
                    *out++ = uint8_t(slot >> 8);
                    if (DELTA)
                        ++delta.oldPos;
                    --budget;
                }
                continue;
            }
            uint32_t code = symbol - MATCH_BASE_WINDOW;
            bool isDelta = false;
            if (code >= LENGTH_CODES) {
                code -= LENGTH_CODES;
                if (!DELTA || code >= LENGTH_CODES)
                    return false;   // above the alphabet, or no code matched
                isDelta = true;
            }
            // One refill here leaves the whole rack: enough for the length's extra bits, a
            // short distance code and the distance's extra bits together.
            in.Refill();
            uint32_t length = s_baseLength[code] + in.Read(s_extraBitsLength[code]) +
                              (isDelta ? deltaLengthBase : lengthBase);
            if (length > size_t(end - out))
                return false;
            if (!isDelta) {
                uint32_t slot = tables.dist.PrimarySlot(in);
                uint32_t distCode;
                if ((slot & 0xff) != SLOT_LONG && in.Bits() >= PRIMARY_BITS_DIST) {
                    in.Skip(slot & 0xff);
                    distCode = slot >> 8;
                } else {
                    in.Refill();
                    distCode = tables.dist.Decode(in);
                }
                if (distCode >= DIST_CODES)
                    return false;
                if (in.Bits() < s_extraBitsDistance[distCode])
                    in.Refill();
                size_t distance = s_baseDistance[distCode] + in.Read(s_extraBitsDistance[distCode]);
                if (distance >= size_t(out - start))
                    return false;
                CmpCopyMatch(out, end, distance + 1, length);
                out += length;
                if (DELTA)
                    delta.oldPos += length;
                continue;
            }
            in.Refill();
            uint32_t deltaCode = tables.delta.Decode(in);
            if (deltaCode >= DELTA_SYMBOLS)
                return false;
            in.Refill();
            uint32_t magnitude = deltaCode >> 1;
            int64_t value = s_baseDistance[magnitude] + in.Read(s_extraBitsDistance[magnitude]);
            int64_t offset = delta.oldPos + ((deltaCode & 1) ? -value : value);
            if (offset < 0 || offset > int64_t(oldBytes) || length > oldBytes - uint64_t(offset))
                return false;
            std::memcpy(out, old + offset, length);
            out += length;
            int64_t moved = offset - delta.lastDelta;
            delta.oldPos = (moved > delta.near || moved < -delta.near) ? delta.oldPos + length
                                                                       : offset + length;
            delta.lastDelta = offset;
        }
        reader = in;
        if (reader.PassedEnd())
            return false;
    }
    return true;
}

bool CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                   uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes) {
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!CmpOverlaps(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(!CmpOverlaps(outputData, outputBytes, oldSourceData, oldSourceBytes));
    // Both sizes come from files or the wire; a block never codes to more than its output.
    if (compressedBytes > outputBytes) {
        LogMsg(CMP_LOG_SEVERITY_CORRUPT, "CmpDecompress(): corrupt data");
        return false;
    }
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            std::memcpy(outputData, compressedData, outputBytes);
        return true;
    }

    CCmpWideReader reader(static_cast<const uint8_t*>(compressedData), compressedBytes);
    uint32_t method = reader.Read(4);
    auto* out = static_cast<uint8_t*>(outputData);
    auto* old = static_cast<const uint8_t*>(oldSourceData);
    CmpTables tables;
    bool decoded = false;
    if (method == CMP_METHOD_DICTIONARY)
        decoded = CmpDecodeBlocks<false>(reader, tables, out, outputBytes, old, oldSourceBytes);
    else if (method == CMP_METHOD_DELTA)
        decoded = CmpDecodeBlocks<true>(reader, tables, out, outputBytes, old, oldSourceBytes);
    if (!decoded) {
        LogMsg(CMP_LOG_SEVERITY_CORRUPT, "CmpDecompress(): corrupt data");
        return false;
    }
    return true;
}

uint32_t CmpGetMethod(const void* compressedData, uint32_t compressedBytes) {
    if (compressedBytes < 4)
        return CMP_METHOD_DICTIONARY;
    uint32_t word;
    std::memcpy(&word, compressedData, 4);
    return word >> CMP_METHOD_SHIFT;
}
