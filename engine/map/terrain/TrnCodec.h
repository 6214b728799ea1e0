// engine/map/terrain/TrnCodec.h: the Terrain chunk's signature and record tags, the terrain's bit
// store (read most significant bit first), the height codec of downloaded terrain data with its
// canonical Huffman decoder, and the layout helpers between block-major and row-major sample
// arrays. Any thread; no shared state: each reader, writer, table and decoder belongs to its
// caller.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

constexpr uint32_t CHUNK_SIZE = 32;   // cells along one side of a block

// The Terrain chunk: its signature and version (a 32-bit word when Bloated, a byte when
// Stripped), the tags of its records and the size of the shine record.
constexpr uint32_t TRN_SIGNATURE = 0x87821134;
constexpr uint32_t TRN_VERSION = 17;
constexpr uint32_t TRN_SHINY_BYTES = 17;
enum : uint32_t {
    TRN_TAG_HEADER = 0,
    TRN_TAG_HEIGHTS = 1,
    TRN_TAG_TILE_IDS = 2,
    TRN_TAG_QUARTER_MAP = 3,
    TRN_TAG_SHINY = 3,
    TRN_TAG_TILE_TYPES = 4,
    TRN_TAG_TILE_VALUES = 5,
    TRN_TAG_SHADOWS = 7,
    TRN_TAG_INTENSITIES = 9,
    TRN_TAG_END = 255,
};
// The header's light elevation byte in radians: steps of 90 pi / 45720.
inline float TrnElevationFromByte(uint32_t byte) {
    return float(double(byte) * 282.74334716796875 / 45720.0);
}
constexpr uint32_t TRN_HUFF_SYMBOLS = 1024;
constexpr uint32_t TRN_HUFF_MAX_LENGTH = 18;
constexpr uint32_t TRN_HUFF_ESCAPE = 1023;
constexpr uint32_t TRN_HUFF_SYMBOL_BITS = 10;
constexpr uint32_t TRN_HUFF_COUNT_WIDTH_BITS = 8;

struct TrnDims {
    uint32_t x, y;
};

// Bits past the end read as 0. valid + m_lookCount is always the number of real bits not yet
// consumed (as far as they fit in the two registers).
struct TrnBitReader {
    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* next;   // the next byte not yet taken into the registers
    uint32_t window;       // the next 32 bits, the next bit in bit 31
    uint32_t valid;        // real bits in the window
    uint32_t lookahead;    // fetched bits behind the window, left-aligned
    uint32_t lookCount;

    uint32_t Peek(uint32_t bitCount) const {
        ASSERT_TEXT(bitCount, "bitCount");
        return window >> (32 - bitCount);
    }
    bool Exhausted() const { return valid == 0; }
};

void TrnBitReaderInit(TrnBitReader* reader, const void* bytes, uint32_t byteCount);
// The refill of a skip that the lookahead cannot serve alone.
void TrnBitReaderSkipRefill(TrnBitReader* reader, uint32_t bitCount);
inline void TrnBitReaderSkip(TrnBitReader* reader, uint32_t bitCount) {
    ASSERT_TEXT(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    // Bits in the lookahead mean a full window (valid < 32 only once the data is used up), so the
    // window stays full and only the lookahead shrinks.
    if (bitCount && reader->lookCount >= bitCount) {
        reader->window = (reader->window << bitCount) | (reader->lookahead >> (32 - bitCount));
        reader->lookahead <<= bitCount;
        reader->lookCount -= bitCount;
    } else {
        TrnBitReaderSkipRefill(reader, bitCount);
    }
}
// Peeks and skips a field of 1 to 31 bits.
uint32_t TrnBitReaderRead(TrnBitReader* reader, uint32_t bitCount);
uint64_t TrnBitReaderBitsConsumed(const TrnBitReader& reader);
// A partly read byte counts as read.
uint32_t TrnBitReaderBytesConsumed(const TrnBitReader& reader);
// Moves on to the next byte boundary (nothing once the data is used up).
void TrnBitReaderAlign(TrnBitReader* reader);

// Stores into a fixed byte range; bytes past the limit are dropped.
struct TrnBitWriter {
    uint8_t* next;
    uint8_t* limit;
    uint32_t accumulator;   // filled from bit 31 down
    uint32_t free;          // empty low bits of the accumulator, 32 when empty
};

void TrnBitWriterInit(TrnBitWriter* writer, void* bytes, uint32_t byteCount);
void TrnBitWriterWrite(TrnBitWriter* writer, uint32_t bitCount, uint32_t value);
// Stores the pending bits; a partly filled last byte has zero low bits.
void TrnBitWriterFlush(TrnBitWriter* writer);

struct TrnHuffmanTable {
    uint32_t count[TRN_HUFF_MAX_LENGTH + 1];   // codes per length; count[0] is 0
    uint32_t total;
    uint16_t symbols[TRN_HUFF_SYMBOLS];   // in order of increasing length, stored order within
};

struct TrnHuffmanDecoder {
    const TrnHuffmanTable* table;
    struct Entry {
        uint16_t symbol;
        uint8_t length;   // 0: no code of at most 8 bits starts with this byte
    } firstByte[256];
    uint32_t firstIndex[TRN_HUFF_MAX_LENGTH + 1];
    uint32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
    int32_t lastCode[TRN_HUFF_MAX_LENGTH + 1];   // -1: no code of that length
};

// False for a table that the data cannot hold or that is not a prefix code: a count width of 32
// or more, more codes than the lengths leave room for, more than 1024 symbols, or symbols that
// run past the data.
[[nodiscard]] bool TrnHuffmanTableRead(TrnHuffmanTable* table, TrnBitReader* reader,
                                       uint32_t countWidthBits);
void TrnHuffmanDecoderBuild(TrnHuffmanDecoder* decoder, const TrnHuffmanTable* table);
// A bit pattern of no code decodes as symbol 0.
uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder* decoder, TrnBitReader* reader);

struct TrnCodeParams {
    int32_t base;
    uint32_t width;   // 1..16
};

// One coded block of 32 x 32 heights, row-major into `block`.
[[nodiscard]] bool TrnHeightDecodeBlock(TrnBitReader* reader, float* block);
// One 4 x 4 sub-block into `out` with the block's row stride of 32 samples.
[[nodiscard]] bool TrnHeightDecodeCell(TrnBitReader* reader, const TrnCodeParams& dc,
                                       const TrnCodeParams& escape,
                                       const TrnHuffmanDecoder* decoder, float* out);
// The coefficients' integer transform, shared with the encoder: 16 coefficients in, 16 samples
// out, both row-major 4 x 4.
void TrnHeightTransform(const int32_t coefficients[16], int32_t samples[16]);
// Decodes the whole stream at *cursor, appends dims.x x dims.y floats (block-major) to `out` and
// moves the cursor past the stream; false (the array's content then undefined) on bad data.
[[nodiscard]] bool TrnHeightDecode(TrnDims dims, const uint8_t** cursor, const uint8_t* end,
                                   TArray<uint8_t>* out);

// Per-vertex arrays of dims.x x dims.y samples of `sampleBytes` each, between block-major order
// (blocks row by row, each block's 32 rows in turn) and row-major order.
void TrnBlockMajorToRowMajor(TrnDims dims, uint32_t sampleBytes, const void* source,
                             void* destination);
void TrnRowMajorToBlockMajor(TrnDims dims, uint32_t sampleBytes, const void* source,
                             void* destination);
