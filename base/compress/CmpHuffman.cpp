// base/compress/CmpHuffman.cpp: canonical Huffman codes of compressed blocks: building a
// length-limited code from symbol frequencies, writing it as a table of code-length pairs, and
// the decoding tables that read it back.
#include <algorithm>

#include "base/compress/CmpInt.h"

namespace ICmp {

// Deepest a Huffman tree over one block's frequencies can get before the length limit applies.
constexpr uint32_t MAX_POSSIBLE_BITS = 48;

// Running value of the canonical rule: each length doubles it plus one, then each code of that
// length takes it and lowers it by one. The first code of each length, or false on overflow.
static bool CmpFirstCodes(const uint32_t count[MAX_CODE_BITS + 1],
                          uint32_t first[MAX_CODE_BITS + 1]) {
    int64_t code = 0;
    for (uint32_t bits = 1; bits <= MAX_CODE_BITS; ++bits) {
        code = 2 * code + 1;
        first[bits] = uint32_t(code);
        code -= count[bits];
        if (code < -1)
            return false;   // more codes of this length than the space left holds
    }
    return true;
}

bool CmpAssignCodes(const uint8_t* lengths, uint32_t symbols, CmpCode* codes) {
    uint32_t count[MAX_CODE_BITS + 1] = {};
    for (uint32_t s = 0; s < symbols; ++s) {
        ASSERT(lengths[s] <= MAX_CODE_BITS);
        ++count[lengths[s]];
    }
    uint32_t next[MAX_CODE_BITS + 1];
    if (!CmpFirstCodes(count, next))
        return false;
    for (uint32_t s = 0; s < symbols; ++s) {
        uint32_t bits = lengths[s];
        codes[s] = {bits, bits ? next[bits]-- : 0};
    }
    return true;
}

const CmpCode* CmpPairCodes() {
    static const std::array<CmpCode, PAIR_SYMBOLS> s_codes = [] {
        std::array<CmpCode, PAIR_SYMBOLS> codes{};
        bool valid = CmpAssignCodes(&s_pairCodeBits[0][0], PAIR_SYMBOLS, codes.data());
        ASSERT(valid);
        return codes;
    }();
    return s_codes.data();
}

const CCmpDecodeTable& CmpPairTable() {
    static const CCmpDecodeTable* s_table = [] {
        static CCmpDecodeTable table;
        bool valid = table.Build(&s_pairCodeBits[0][0], PAIR_SYMBOLS);
        ASSERT(valid);
        return &table;
    }();
    return *s_table;
}

template <uint32_t BITS>
void CCmpDecodeTableBits<BITS>::BuildSingle(uint32_t symbol, const CFastFill* fast) {
    ASSERT(symbol < MAX_TABLE_SYMBOLS);
    std::fill(std::begin(m_slots), std::end(m_slots), symbol << 8);
    if (fast)
        std::fill(fast->entries, fast->entries + (1u << BITS), fast->entryOf[symbol]);
    m_longCount = 0;
    m_longSymbolCount = 0;
}

// Fills `span` slots from `slot` with `value`; most spans of a primary table are one or two.
static inline void CmpFillSpan(uint32_t* slot, uint32_t span, uint32_t value) {
    if (span <= 2) {
        slot[0] = value;
        slot[span - 1] = value;
    } else {
        std::fill(slot, slot + span, value);
    }
}

template <uint32_t BITS>
bool CCmpDecodeTableBits<BITS>::Build(const uint8_t* lengths, uint32_t symbols,
                                      const CFastFill* fast) {
    ASSERT(symbols <= MAX_TABLE_SYMBOLS);
    // Four counters per length, so that runs of equal lengths do not wait on one another.
    uint32_t counts[4][MAX_CODE_BITS + 1] = {};
    uint32_t s = 0;
    for (; s + 4 <= symbols; s += 4) {
        ++counts[0][lengths[s]];
        ++counts[1][lengths[s + 1]];
        ++counts[2][lengths[s + 2]];
        ++counts[3][lengths[s + 3]];
    }
    for (; s < symbols; ++s)
        ++counts[0][lengths[s]];
    uint32_t count[MAX_CODE_BITS + 1];
    for (uint32_t bits = 0; bits <= MAX_CODE_BITS; ++bits)
        count[bits] = counts[0][bits] + counts[1][bits] + counts[2][bits] + counts[3][bits];
    return BuildCounted(lengths, symbols, count, fast);
}

template <uint32_t BITS>
bool CCmpDecodeTableBits<BITS>::BuildCounted(const uint8_t* lengths, uint32_t symbols,
                                             const uint32_t* lengthCount, const CFastFill* fast) {
    ASSERT(symbols <= MAX_TABLE_SYMBOLS);
    uint32_t count[MAX_CODE_BITS + 1];
    std::copy(lengthCount, lengthCount + MAX_CODE_BITS + 1, count);
    count[0] = 0;
    uint32_t next[MAX_CODE_BITS + 1];
    if (!CmpFirstCodes(count, next))
        return false;

    // Long codes: symbols grouped by length, increasing symbol order inside each group. Codes fall
    // as symbols rise, so each group's lowest code belongs to its last symbol.
    uint32_t groupStart[MAX_CODE_BITS + 1] = {};
    m_longCount = 0;
    m_longSymbolCount = 0;
    for (uint32_t bits = BITS + 1; bits <= MAX_CODE_BITS; ++bits) {
        if (!count[bits])
            continue;
        groupStart[bits] = m_longSymbolCount;
        m_longSymbolCount += count[bits];
        uint32_t lowest = next[bits] - (count[bits] - 1);
        m_long[m_longCount++] = {lowest << (32 - bits), m_longSymbolCount - 1, bits};
    }

    // Codes fill the code space from its top down, shortest first: the short codes cover the
    // slots from `shortFloor` up, and only the slots below it (long codes' prefixes, and code
    // space the table leaves free) take the long-code mark. Each slot is written once.
    uint32_t shortFloor = 1u << BITS;
    for (uint32_t bits = 1; bits <= BITS; ++bits)
        shortFloor -= count[bits] << (BITS - bits);
    std::fill(m_slots, m_slots + shortFloor, (SYMBOL_INVALID << 8) | SLOT_LONG);
    if (fast)
        std::fill(fast->entries, fast->entries + shortFloor, fast->longEntry);
    for (uint32_t symbol = 0; symbol < symbols; ++symbol) {
        uint32_t bits = lengths[symbol];
        if (!bits)
            continue;
        uint32_t code = next[bits]--;
        if (bits > BITS) {
            m_longSymbols[groupStart[bits]++] = uint16_t(symbol);
            continue;
        }
        uint32_t index = code << (BITS - bits);
        uint32_t span = 1u << (BITS - bits);
        CmpFillSpan(m_slots + index, span, (symbol << 8) | bits);
        if (fast)
            CmpFillSpan(fast->entries + index, span, fast->entryOf[symbol] | bits);
    }
    return true;
}

template <uint32_t BITS>
uint32_t CCmpDecodeTableBits<BITS>::DecodeLong(uint32_t peek) const {
    // Lengths rise and their code ranges fall; the first range whose floor the bits reach holds
    // them. Bits below every range lie in code space that the table leaves free.
    for (uint32_t i = 0; i < m_longCount; ++i) {
        const CmpLongCode& entry = m_long[i];
        if (peek < entry.code)
            continue;
        uint32_t index = entry.position - ((peek - entry.code) >> (32 - entry.bits));
        if (index >= m_longSymbolCount)
            return SYMBOL_INVALID << 8;
        return uint32_t(m_longSymbols[index]) << 8 | entry.bits;
    }
    return SYMBOL_INVALID << 8;
}

template class CCmpDecodeTableBits<PRIMARY_BITS>;
template class CCmpDecodeTableBits<PRIMARY_BITS_DIST>;

// Huffman tree over the used symbols, built in one node list: leaves join in increasing
// frequency, and a parent joins when its two children, the oldest nodes not yet combined, weigh
// less than the next leaf. Gives the number of leaves at each depth.
static void CmpHuffDepths(const uint32_t* freq, const uint16_t* byFreq, uint32_t used,
                          uint32_t groupCount[MAX_POSSIBLE_BITS + 1]) {
    uint32_t weight[2 * MAX_TABLE_SYMBOLS];
    uint32_t parent[2 * MAX_TABLE_SYMBOLS];
    uint32_t depth[2 * MAX_TABLE_SYMBOLS];
    bool leaf[2 * MAX_TABLE_SYMBOLS];
    uint32_t nodes = 0;
    uint32_t nextLeaf = 0;   // leaves come from the end of byFreq (the smallest frequency first)
    uint32_t oldest = 0;     // the nodes before it are combined
    auto appendLeaf = [&] {
        weight[nodes] = freq[byFreq[used - 1 - nextLeaf++]];
        leaf[nodes++] = true;
    };
    appendLeaf();
    appendLeaf();
    while (nodes < 2 * used - 1) {
        if (nodes - oldest >= 2 && (nextLeaf == used || weight[oldest] + weight[oldest + 1] <
                                                            freq[byFreq[used - 1 - nextLeaf]])) {
            weight[nodes] = weight[oldest] + weight[oldest + 1];
            parent[oldest] = parent[oldest + 1] = nodes;
            leaf[nodes++] = false;
            oldest += 2;
        } else {
            appendLeaf();
        }
    }
    depth[nodes - 1] = 0;
    for (uint32_t i = nodes - 1; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
        if (leaf[i]) {
            ASSERT(depth[i] <= MAX_POSSIBLE_BITS);
            ++groupCount[depth[i]];
        }
    }
}

// Moves leaves deeper than MAX_CODE_BITS up, keeping the code complete: two leaves at depth i
// become one at i - 1 and their former sibling pairs up with a leaf from a shallower depth j.
static void CmpHuffLimit(uint32_t groupCount[MAX_POSSIBLE_BITS + 1]) {
    for (uint32_t i = MAX_POSSIBLE_BITS; i > MAX_CODE_BITS; --i) {
        while (groupCount[i]) {
            uint32_t j = i - 2;
            while (!groupCount[j])
                --j;
            groupCount[i] -= 2;
            groupCount[i - 1] += 1;
            groupCount[j + 1] += 2;
            groupCount[j] -= 1;
        }
    }
    ASSERT(!groupCount[0]);
}

static void CmpHuffWriteTable(CCmpBitWriter& writer, const uint8_t* lengths, uint32_t symbols) {
    const CmpCode* pairCodes = CmpPairCodes();
    writer.Write(symbols, 16);
    for (uint32_t s = symbols; s > 0;) {
        uint32_t bits = lengths[s - 1];
        uint32_t run = 1;
        while (run < PAIR_RUN_MAX && run < s && lengths[s - 1 - run] == bits)
            ++run;
        writer.Write(pairCodes[(run - 1) * 32 + bits]);
        s -= run;
    }
}

uint32_t CmpHuffBuildAndWrite(CCmpBitWriter& writer, const uint32_t* freq, uint32_t symbols,
                              CmpCode* codes) {
    ASSERT(symbols <= MAX_TABLE_SYMBOLS);
    uint32_t used = 0;
    uint32_t present = 0;
    uint16_t byFreq[MAX_TABLE_SYMBOLS];
    for (uint32_t s = 0; s < symbols; ++s) {
        codes[s] = {0, 0};
        if (freq[s]) {
            present = s + 1;
            byFreq[used++] = uint16_t(s);
        }
    }
    uint8_t lengths[MAX_TABLE_SYMBOLS] = {};
    if (used >= 2) {
        // Most frequent first, ties by symbol: the order in which the shortest lengths go out.
        // (A total order, so an unstable sort gives it without a stable sort's buffer.)
        std::sort(byFreq, byFreq + used, [freq](uint16_t a, uint16_t b) {
            return freq[a] > freq[b] || (freq[a] == freq[b] && a < b);
        });
        uint32_t groupCount[MAX_POSSIBLE_BITS + 1] = {};
        CmpHuffDepths(freq, byFreq, used, groupCount);
        CmpHuffLimit(groupCount);
        uint32_t index = 0;
        for (uint32_t bits = 1; bits <= MAX_CODE_BITS; ++bits)
            for (uint32_t i = 0; i < groupCount[bits]; ++i)
                lengths[byFreq[index++]] = uint8_t(bits);
        ASSERT(index == used);
        bool valid = CmpAssignCodes(lengths, present, codes);
        ASSERT(valid);
    }
    // With fewer than two used symbols every length is 0: the decoder then gives the highest
    // symbol the empty code, and that is the used one.
    CmpHuffWriteTable(writer, lengths, present);
    return present;
}

}   // namespace ICmp
