/*
 * Decides how far arrays grow, resizes and copies their blocks, and implements the bit array on
 * top. A size change that needs more room takes its capacity from ArrayCalcGrowth and its block
 * from ArrayRealloc; plain elements then go through ArrayCopyDisjoint if the block moved. The bit
 * operations treat words past the count as zero, so writers extend the array with GrowWords first
 * and drop zero words at the end through Trim.
 */
#include "base/rtl/Array.h"

// An empty array, or a request of at least both twice the capacity and one step, gets exactly
// `wanted`. With step 64, capacity 10 and wanted 11 give 20, capacity 100 and wanted 101 give 164.
uint32_t ArrayCalcGrowth(uint32_t wanted, uint32_t capacity, uint32_t* step) {
    ASSERT(*step);
    if (!capacity)
        return wanted;
    uint64_t twice = uint64_t(capacity) * 2;
    if (wanted >= (twice > *step ? twice : *step))
        return wanted;
    if (wanted < *step)
        return uint32_t(wanted > twice ? wanted : twice);
    // One step is not enough, so round up to a multiple of the step: capacity 200, wanted 300,
    // step 64 gives 320.
    if (uint64_t(capacity) + *step <= wanted) {
        uint64_t rounded = (uint64_t(wanted) + *step - 1) / *step * *step;
        ASSERT(rounded <= UINT32_MAX);
        return uint32_t(rounded);
    }
    // Large arrays grow by whole steps; doubling the step every sixteen steps keeps the number
    // of moves logarithmic in the long run.
    if (uint64_t(wanted) >= uint64_t(*step) * 16 && *step <= UINT32_MAX / 2)
        *step *= 2;
    uint64_t grown = uint64_t(capacity) + *step;
    ASSERT(grown <= UINT32_MAX);
    return uint32_t(grown);
}

void* ArrayRealloc(void* storage, size_t bytes) {
    if (!bytes)
        return nullptr;
    // When the block cannot be resized in place, the old one stays allocated, because the caller
    // still has to move its elements out.
    if (storage && MemRealloc(storage, bytes, MEM_FLAG_INPLACE, "base/rtl/array", 0))
        return storage;
    return MemAlloc(bytes, 0, "base/rtl/array", 0);
}

void ArrayCopyDisjoint(void* destBlock, const void* sourceBlock, size_t count) {
    const uint8_t* dest = static_cast<const uint8_t*>(destBlock);
    const uint8_t* source = static_cast<const uint8_t*>(sourceBlock);
    ASSERT((dest + count <= source) || (source + count <= dest));
    if (count)
        memcpy(destBlock, sourceBlock, count);
}

void CBitArray::GrowWords(uint32_t words) {
    uint32_t old = m_count;
    if (words <= old)
        return;
    // SetCount leaves new plain elements uninitialised, hence the memset; `data` is read
    // afterwards because the block may have moved.
    SetCount(words, words);
    memset(data + old, 0, size_t(words - old) * sizeof(uint32_t));
}

uint32_t CBitArray::BitTest(uint32_t bit) const {
    uint32_t word = bit / 32;
    if (word >= m_count)
        return 0;
    return (data[word] >> (bit % 32)) & 1;
}

// Returns the whole updated word, not the bit's earlier state.
uint32_t CBitArray::BitSet(uint32_t bit) {
    uint32_t word = bit / 32;
    GrowWords(word + 1);
    data[word] |= 1u << (bit % 32);
    return data[word];
}

void CBitArray::BitClear(uint32_t bit) {
    uint32_t word = bit / 32;
    if (word >= m_count)
        return;
    data[word] &= ~(1u << (bit % 32));
    // Clearing a bit in an inner word cannot create a trailing zero word, so just the last word
    // needs the check.
    if (!data[word] && word + 1 == m_count)
        Trim(m_count);
}

void CBitArray::SetBytes(const void* bytes, uint32_t byteCount) {
    uint32_t words = uint32_t((uint64_t(byteCount) * 8 + 31) / 32);
    if (m_count < words) {
        uint32_t old = m_count;
        SetCount(words, words);
        SetCapacity(words, words);
        memset(data + old, 0, size_t(words - old) * sizeof(uint32_t));
    }
    ASSERT(Bytes() >= byteCount);
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    for (uint32_t k = 0; k < byteCount; ++k) {
        uint32_t shift = (k % 4) * 8;
        data[k / 4] = (data[k / 4] & ~(0xffu << shift)) | (uint32_t(source[k]) << shift);
    }
    // The rest of the last word held older bits that are not part of these bytes.
    if (byteCount % 4)
        data[words - 1] &= 0xffffffffu >> (32 - (byteCount % 4) * 8);
    // Words beyond the new bytes are dropped too, so a byte count of 0 empties the array.
    Trim(words);
}

void CBitArray::Or(const CBitArray& other) {
    GrowWords(other.m_count);
    for (uint32_t i = 0; i < other.m_count; ++i)
        data[i] |= other.data[i];
    Trim(m_count);
}

int64_t CBitArray::FindSet(uint32_t wordIndex, uint32_t mask) const {
    for (uint32_t i = wordIndex; i < m_count; ++i) {
        // The zero test must come first, since __builtin_ctz is undefined for 0.
        uint32_t word = data[i] & (i == wordIndex ? mask : 0xffffffffu);
        if (word)
            return int64_t(i) * 32 + __builtin_ctz(word);
    }
    return -1;
}

// Searches stored words only: -1 can come back although BitTest reads bits past the end as 0.
int64_t CBitArray::FindClear(uint32_t wordIndex, uint32_t mask) const {
    for (uint32_t i = wordIndex; i < m_count; ++i) {
        uint32_t word = ~data[i] & (i == wordIndex ? mask : 0xffffffffu);
        if (word)
            return int64_t(i) * 32 + __builtin_ctz(word);
    }
    return -1;
}

static void BitArrayStoreWord(uint32_t* word, uint32_t shift, uint32_t count, uint32_t value) {
    ASSERT(count <= 8 * sizeof(unsigned));
    // A shift by 32 is undefined, so a full word gets its own mask.
    uint32_t mask = (count == 32 ? 0xffffffffu : ((1u << count) - 1)) << shift;
    *word = (*word & ~mask) | ((value << shift) & mask);
}

void CBitArray::SetBits(uint32_t firstBit, uint32_t bitCount, uint32_t value) {
    uint32_t count = bitCount;
    ASSERT(count >= 1 && count <= 32);
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    uint64_t lastBit = uint64_t(firstBit) + count - 1;
    ASSERT(lastBit <= UINT32_MAX);
    uint32_t firstWord = firstBit / 32;
    uint32_t lastWord = uint32_t(lastBit / 32);
    GrowWords(lastWord + 1);
    uint32_t shift = firstBit % 32;
    // The part that fits the first word: 8 bits of 0xAB at bit 28 put 0xB in bits 28 to 31 and 0xA
    // in bits 32 to 35.
    uint32_t low = 32 - shift < count ? 32 - shift : count;
    BitArrayStoreWord(&data[firstWord], shift, low, value);
    if (lastWord != firstWord)
        BitArrayStoreWord(&data[lastWord], 0, count - low, value >> low);
    if (lastWord + 1 == m_count)
        Trim(m_count);
}

void CBitArray::Trim(uint32_t count) {
    ASSERT(count <= this->m_count);
    while (count && !data[count - 1])
        --count;
    // Only the count drops; the capacity stays for later growth.
    m_count = count;
}
