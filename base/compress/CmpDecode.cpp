// base/compress/CmpDecode.cpp: expanding compressed blocks. Everything read from the block is
// untrusted: table sizes, symbols, lengths, distances and delta offsets are checked before use,
// and a stream that needs bits beyond its last whole word is rejected as cut short.
#include "base/compress/Cmp.h"

#include "base/compress/CmpInt.h"
#include "base/rtl/Log.h"

using namespace ICmp;

constexpr uint32_t CMP_LOG_SEVERITY_CORRUPT = 2;

bool ICmp::CmpReadTable(CCmpBitReader& reader, uint32_t alphabet, CCmpDecodeTable& table) {
    reader.Refill();
    uint32_t symbols = reader.Read(16);
    if (symbols > alphabet)
        return false;
    const CCmpDecodeTable& pairs = CmpPairTable();
    uint8_t lengths[MAX_TABLE_SYMBOLS] = {};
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
            present = true;
        }
        remaining -= run;
        if (reader.PassedEnd())
            return false;
    }
    if (!symbols)
        table.BuildSingle(0);
    else if (!present)
        table.BuildSingle(symbols - 1);
    else if (symbols == 1 && !lengths[0])
        table.BuildSingle(0);
    else if (!table.Build(lengths, symbols))
        return false;
    return !reader.PassedEnd();
}

// Copies a match from `back` bytes behind out; a short distance repeats the last bytes, so the
// copy runs forward. Chunks of 8 are used only while the source stays behind what is written and
// the slack before the end allows the overshoot.
static inline void CmpCopyMatch(uint8_t* out, const uint8_t* end, size_t back, uint32_t length) {
    const uint8_t* from = out - back;
    if (back >= 8 && size_t(end - out) >= size_t(length) + 8) {
        for (uint32_t i = 0; i < length; i += 8)
            std::memcpy(out + i, from + i, 8);
    } else if (back == 1) {
        std::memset(out, out[-1], length);
    } else {
        for (uint32_t i = 0; i < length; ++i)
            out[i] = from[i];
    }
}

namespace {
struct CmpTables {
    CCmpDecodeTable litLen;
    CCmpDecodeTable dist;
    CCmpDecodeTable delta;
};
}   // namespace

// The delta method also tracks where in the old data the output is expected to continue: the old
// position grows with every byte written, and a delta match close to the previous one (within the
// minimum delta length + 256 bytes) moves it to the end of the copied range.
template <bool DELTA>
static bool CmpDecodeBlocks(CCmpBitReader& reader, CmpTables& tables, uint8_t* out,
                            uint32_t outBytes, const uint8_t* old, uint32_t oldBytes) {
    reader.Refill();
    const uint32_t lengthBase = reader.Read(4) + 1;
    const uint32_t deltaLengthBase = DELTA ? reader.Read(4) + 1 : 0;
    const int64_t deltaNear = int64_t(deltaLengthBase) - 1 + 256;
    uint8_t* const start = out;
    uint8_t* const end = out + outBytes;
    int64_t oldPos = 0;
    int64_t lastDelta = 0;
    while (out < end) {
        if (!CmpReadTable(reader, DELTA ? LITLEN_SYMBOLS_DELTA : LITLEN_SYMBOLS_DICTIONARY,
                          tables.litLen) ||
            !CmpReadTable(reader, DIST_SYMBOLS, tables.dist) ||
            (DELTA && !CmpReadTable(reader, DELTA_SYMBOLS, tables.delta)))
            return false;
        reader.Refill();
        uint32_t budget = (reader.Read(4) + 1) * BLOCK_SYMBOLS;
        if (reader.PassedEnd())
            return false;
        for (; budget && out < end; --budget) {
            reader.Refill();
            uint32_t symbol = tables.litLen.Decode(reader);
            if (symbol < LITERALS) {
                *out++ = uint8_t(symbol);
                if (DELTA)
                    ++oldPos;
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
            reader.Refill();
            uint32_t length = s_baseLength[code] + reader.Read(s_extraBitsLength[code]) +
                              (isDelta ? deltaLengthBase : lengthBase);
            if (length > size_t(end - out))
                return false;
            reader.Refill();
            if (!isDelta) {
                uint32_t distCode = tables.dist.Decode(reader);
                if (distCode >= DIST_CODES)
                    return false;
                reader.Refill();
                size_t distance =
                    s_baseDistance[distCode] + reader.Read(s_extraBitsDistance[distCode]);
                if (distance >= size_t(out - start))
                    return false;
                CmpCopyMatch(out, end, distance + 1, length);
                out += length;
                if (DELTA)
                    oldPos += length;
                continue;
            }
            uint32_t deltaCode = tables.delta.Decode(reader);
            if (deltaCode >= DELTA_SYMBOLS)
                return false;
            reader.Refill();
            uint32_t magnitude = deltaCode >> 1;
            int64_t value = s_baseDistance[magnitude] + reader.Read(s_extraBitsDistance[magnitude]);
            int64_t offset = oldPos + ((deltaCode & 1) ? -value : value);
            if (offset < 0 || offset > int64_t(oldBytes) || length > oldBytes - uint64_t(offset))
                return false;
            std::memcpy(out, old + offset, length);
            out += length;
            int64_t moved = offset - lastDelta;
            oldPos = (moved > deltaNear || moved < -deltaNear) ? oldPos + length : offset + length;
            lastDelta = offset;
        }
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

    CCmpBitReader reader(static_cast<const uint8_t*>(compressedData), compressedBytes);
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
