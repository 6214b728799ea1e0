// base/compress/Cmp.h: compressed blocks. CmpCompress codes a block of bytes, as a delta against
// an older version of the same data when one is given; CmpDecompress expands it again. Any
// thread; only the coder's table memory is kept between calls (per thread), never anything that
// could change an output. A block records no sizes: the caller keeps the compressed and the
// uncompressed size beside it, and equal sizes mean a stored copy.
#pragma once
#include <cstdint>

// The method is the top nibble of a coded block's first word; the nibbles after it give the
// shortest window match and, for the delta method, the shortest delta match, each minus 1.
enum : uint32_t {
    CMP_METHOD_DICTIONARY = 0,   // repeats from the last 32 KiB of the output
    CMP_METHOD_DELTA = 1,        // also copies from the old version of the data
};
constexpr uint32_t CMP_METHOD_SHIFT = 28;
constexpr uint32_t CMP_MIN_LENGTH = 3;         // shortest window match
constexpr uint32_t CMP_MIN_LENGTH_DELTA = 6;   // shortest delta match
// The first 8 (dictionary) or 12 (delta) bits of every coded block.
constexpr uint32_t CMP_HEADER_DICTIONARY = (CMP_METHOD_DICTIONARY << 4) | (CMP_MIN_LENGTH - 1);
constexpr uint32_t CMP_HEADER_DELTA =
    (CMP_METHOD_DELTA << 8) | ((CMP_MIN_LENGTH - 1) << 4) | (CMP_MIN_LENGTH_DELTA - 1);

// Codes sourceBytes bytes into outputData, which has room for sourceBytes bytes. oldSourceData
// (null and 0 for none) is the previous version of the data; the delta method is used when the
// two sizes lie within a factor of two of each other. *outputBytes receives the coded size (at
// most sourceBytes - 4) or sourceBytes for a stored copy. flags must be 0; the output must not
// overlap the source or the old data.
void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 uint32_t flags);

// Expands a block into exactly outputBytes bytes; oldSourceData must be the same old data that
// the block was coded against. False on corrupt or truncated data (a block longer than its output
// included), logged as "CmpDecompress(): corrupt data"; the output then holds whatever was decoded
// before the fault. The output must not overlap either input.
[[nodiscard]] bool CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                                 uint32_t compressedBytes, const void* oldSourceData,
                                 uint32_t oldSourceBytes);

// The method nibble of a coded (not stored) block; CMP_METHOD_DICTIONARY when it is under 4 bytes.
uint32_t CmpGetMethod(const void* compressedData, uint32_t compressedBytes);
