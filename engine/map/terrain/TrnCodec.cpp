/*
 * Unpacks a grid of heights from a bit stream, and also packs bits into a buffer and reorders
 * samples between chunk blocks and plain rows. TrnHeightDecode passes one reader through all the
 * blocks in stream order; each block brings its own parameters and Huffman table, then 64 cells of
 * 4 by 4 coefficients that a transform turns into heights. The reader keeps the next 32 bits in a
 * window, backed by a lookahead word, and zeros fill the window past the data's end. The decoding
 * steps therefore check for exhaustion themselves. The decoded grid is in block order.
 */
#include "engine/map/terrain/TrnCodec.h"

#include <cstring>

#include "base/rtl/Bytes.h"

// The next up to four bytes at *next, big-endian from the top; *next moves past them.
static uint32_t TrnLoadWord(uint32_t* bitCount, const uint8_t** next, const uint8_t* end) {
    const uint8_t* bytes = *next;
    size_t left = size_t(end - bytes);
    if (left >= 4) {
        *next += 4;
        *bitCount = 32;
        return BytesGetBe32(bytes);
    }
    // A short tail still sits at the top of the word, with zeros below: the bytes AB CD give
    // 0xABCD0000 and 16 bits. At the end of the data both results are 0.
    uint32_t word = 0;
    for (size_t i = 0; i < left; ++i)
        word |= uint32_t(bytes[i]) << (24 - 8 * i);
    *next = end;
    *bitCount = uint32_t(8 * left);
    return word;
}

// Loads the window at once, since peeking reads from it; the lookahead stays empty until the first
// skip.
void TrnBitReaderInit(TrnBitReader* reader, const void* bytes, uint32_t byteCount) {
    reader->start = static_cast<const uint8_t*>(bytes);
    reader->end = reader->start + byteCount;
    reader->next = reader->start;
    reader->window = TrnLoadWord(&reader->valid, &reader->next, reader->end);
    reader->lookahead = 0;
    reader->lookCount = 0;
}

// Moves the window on by 1 to 31 bits and tops it up from below. Skipping 5 bits right after the
// start fetches a second word: its top 5 bits complete the window, the other 27 wait in the
// lookahead, and 59 real bits are left, split as 32 and 27.
void TrnBitReaderSkipRefill(TrnBitReader* reader, uint32_t bitCount) {
    // A count of 0 would shift the lookahead by 32, which is undefined.
    if (!bitCount)
        return;
    uint32_t real = reader->valid + reader->lookCount;
    // Skipping more than is left stops at 0 instead of wrapping round.
    uint32_t left = real > bitCount ? real - bitCount : 0;
    reader->window = (reader->window << bitCount) | (reader->lookahead >> (32 - bitCount));
    if (reader->lookCount >= bitCount) {
        reader->lookahead <<= bitCount;
        reader->lookCount -= bitCount;
    } else {
        // The window still lacks `missing` low bits: the next word supplies them, and what it
        // has beyond them waits in the lookahead.
        uint32_t missing = bitCount - reader->lookCount;
        uint32_t fetched;
        uint32_t word = TrnLoadWord(&fetched, &reader->next, reader->end);
        reader->window |= word >> (32 - missing);
        reader->lookahead = word << missing;
        left += fetched;
    }
    // Counting from the bits really left (not by taking n off valid) keeps a refill near the end
    // from claiming more, or fewer, bits than the data holds.
    reader->valid = left < 32 ? left : 32;
    reader->lookCount = left - reader->valid;
}

uint32_t TrnBitReaderRead(TrnBitReader* reader, uint32_t bitCount) {
    uint32_t value = reader->Peek(bitCount);
    TrnBitReaderSkip(reader, bitCount);
    return value;
}

// Bits fetched less bits still held. After the first 5 bits are skipped, 8 bytes are fetched and
// 32 + 27 bits held: 64 - 59 = 5.
uint64_t TrnBitReaderBitsConsumed(const TrnBitReader& reader) {
    return uint64_t(reader.next - reader.start) * 8 - reader.valid - reader.lookCount;
}

uint32_t TrnBitReaderBytesConsumed(const TrnBitReader& reader) {
    return uint32_t((TrnBitReaderBitsConsumed(reader) + 7) / 8);
}

// The data ends on a byte boundary, so the bits left modulo 8 are the distance to the next one:
// with 59 left, 3 more are skipped and 8 are consumed.
void TrnBitReaderAlign(TrnBitReader* reader) {
    if (reader->valid)
        TrnBitReaderSkip(reader, (reader->valid + reader->lookCount) % 8);
}

// Bits fill the accumulator from the top, and free counts the unused low bits.
void TrnBitWriterInit(TrnBitWriter* writer, void* bytes, uint32_t byteCount) {
    writer->next = static_cast<uint8_t*>(bytes);
    writer->limit = writer->next + byteCount;
    writer->accumulator = 0;
    writer->free = 32;
}

// Writes the high byte first, the order in which the reader loads words. Bytes past the limit are
// dropped without an error, and the accumulator is emptied either way.
static void TrnBitWriterStore(TrnBitWriter* writer) {
    for (int shift = 24; shift >= 0 && writer->next < writer->limit; shift -= 8)
        *writer->next++ = uint8_t(writer->accumulator >> shift);
    writer->accumulator = 0;
    writer->free = 32;
}

void TrnBitWriterWrite(TrnBitWriter* writer, uint32_t bitCount, uint32_t value) {
    ASSERT_TEXT(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
    ASSERT_TEXT(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
    if (!bitCount)
        return;
    // A value that fills the word exactly goes on to the store below, so free never rests at 0
    // between writes.
    if (bitCount < writer->free) {
        writer->accumulator |= value << (writer->free - bitCount);
        writer->free -= bitCount;
        return;
    }
    // The value is split across two words: with 4 bits free and 10 to write, its top 4 finish this
    // word and the low 6 start the next, leaving 26 free.
    uint32_t rest = bitCount - writer->free;
    writer->accumulator |= value >> rest;
    TrnBitWriterStore(writer);
    // With nothing left over, the shift by 32 - rest would be 32, which is undefined.
    if (rest) {
        writer->accumulator = value << (32 - rest);
        writer->free = 32 - rest;
    }
}

// Writes just the bytes that hold bits, the last one padded with zeros: 11 pending bits make 2
// bytes. It ends the stream, because free can finish above 32 (21 becomes 37), so the writer needs
// TrnBitWriterInit before further use.
void TrnBitWriterFlush(TrnBitWriter* writer) {
    while (writer->free < 32 && writer->next < writer->limit) {
        *writer->next++ = uint8_t(writer->accumulator >> 24);
        writer->accumulator <<= 8;
        writer->free += 8;
    }
}

// Reads the width of the counts, one count for each code length, then the symbols in code order.
// Each part is checked before the next relies on it, and a false return leaves the table partly
// filled.
bool TrnHuffmanTableRead(TrnHuffmanTable* table, TrnBitReader* reader, uint32_t countWidthBits) {
    uint32_t width = TrnBitReaderRead(reader, countWidthBits) + 1;
    if (width >= 32)
        return false;   // wider than the reader's fields: not a table this format can carry
    table->count[0] = 0;
    uint64_t total = 0;
    for (uint32_t length = 1; length <= TRN_HUFF_MAX_LENGTH; ++length) {
        table->count[length] = TrnBitReaderRead(reader, width);
        total += table->count[length];
    }
    // The total is checked before the symbol loop, which writes that many entries.
    if (reader->Exhausted() || total > TRN_HUFF_SYMBOLS)
        return false;
    // Codes that do not fit their lengths would run the code values (and the first-byte table)
    // past their ranges.
    uint64_t code = 0;
    // Walks the code values as TrnHuffmanDecoderBuild does. Counts of 1, 1 and 2 for lengths 1 to
    // 3 start at codes 0, 2 and 6 and fill length 3 exactly; a third code of that length would be
    // refused. Sets that leave codes unused pass.
    for (uint32_t length = 1; length <= TRN_HUFF_MAX_LENGTH; ++length) {
        if (table->count[length] > (uint64_t(1) << length) - code)
            return false;
        code = (code + table->count[length]) << 1;
    }
    table->total = uint32_t(total);
    for (uint32_t i = 0; i < table->total; ++i) {
        // Counts real bits, so that a cut-off table fails instead of taking zeros as symbols.
        if (reader->valid + reader->lookCount < TRN_HUFF_SYMBOL_BITS)
            return false;
        table->symbols[i] = uint16_t(TrnBitReaderRead(reader, TRN_HUFF_SYMBOL_BITS));
    }
    return true;
}

// Gives out codes in order of length, and within a length in table order. The decoder keeps a
// pointer to the table, which must outlive it, and expects counts that passed TrnHuffmanTableRead.
void TrnHuffmanDecoderBuild(TrnHuffmanDecoder* decoder, const TrnHuffmanTable* table) {
    decoder->table = table;
    memset(decoder->firstByte, 0, sizeof(decoder->firstByte));
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= TRN_HUFF_MAX_LENGTH; ++length) {
        uint32_t count = table->count[length];
        decoder->firstIndex[length] = index;
        decoder->firstCode[length] = code;
        // -1 marks a length without codes.
        decoder->lastCode[length] = count ? int32_t(code + count - 1) : -1;
        for (uint32_t k = 0; k < count; ++k, ++code, ++index) {
            if (length > 8)
                continue;
            // A short code owns every byte that begins with it: code 6 of length 3 fills entries
            // 192 to 223. Entries left at length 0 send the decoder to its search of longer codes.
            uint32_t span = 1u << (8 - length);
            for (uint32_t b = code * span; b < (code + 1) * span; ++b)
                decoder->firstByte[b] = {table->symbols[index], uint8_t(length)};
        }
        code <<= 1;
    }
}

// Codes of up to 8 bits are found with one lookup on the window's top byte; longer ones are
// searched for by length.
uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder* decoder, TrnBitReader* reader) {
    uint32_t byte = reader->window >> 24;
    const TrnHuffmanDecoder::Entry& entry = decoder->firstByte[byte];
    if (entry.length) {
        TrnBitReaderSkip(reader, entry.length);
        return entry.symbol;
    }
    // A longer code: the window holds all of its bits (zeros past the data's end), so its length
    // is found there and the bits are taken once.
    for (uint32_t length = 9; length <= TRN_HUFF_MAX_LENGTH; ++length) {
        uint32_t value = reader->window >> (32 - length);
        int32_t last = decoder->lastCode[length];
        // The test against -1 has to come first: as an unsigned number it would be the largest
        // value and let an empty length match.
        if (last != -1 && value <= uint32_t(last) && value >= decoder->firstCode[length]) {
            TrnBitReaderSkip(reader, length);
            return decoder->table
                ->symbols[decoder->firstIndex[length] + value - decoder->firstCode[length]];
        }
    }
    // No code matches these bits. Skipping the longest length still moves the reader on, so the
    // caller's exhaustion check is reached in the end.
    TrnBitReaderSkip(reader, TRN_HUFF_MAX_LENGTH);
    return 0;
}

// Rebuilds 4 by 4 samples, first down the columns, then along the rows. In each group of four the
// first value is the mean, the second separates the two pairs, and the third and fourth separate
// the members of each pair: 10, 2, 1, 3 becomes 7, 9, 9, 15. If c[0] alone is nonzero, the 16
// samples all equal it.
void TrnHeightTransform(const int32_t c[16], int32_t out[16]) {
    int32_t t[16];
    for (int k = 0; k < 4; ++k) {
        t[0 + k] = c[k] - c[4 + k] - c[8 + k];
        t[4 + k] = c[k] - c[4 + k] + c[8 + k];
        t[8 + k] = c[k] + c[4 + k] - c[12 + k];
        t[12 + k] = c[k] + c[4 + k] + c[12 + k];
    }
    for (int r = 0; r < 4; ++r) {
        const int32_t* row = t + 4 * r;
        out[4 * r + 0] = row[0] - row[1] - row[2];
        out[4 * r + 1] = row[0] - row[1] + row[2];
        out[4 * r + 2] = row[0] + row[1] - row[3];
        out[4 * r + 3] = row[0] + row[1] + row[3];
    }
}

// The first coefficient is a raw field on top of a base; the other 15 are Huffman symbols. Nothing
// is written to out unless all 16 were read.
bool TrnHeightDecodeCell(TrnBitReader* reader, const TrnCodeParams& dc, const TrnCodeParams& escape,
                         const TrnHuffmanDecoder* decoder, float* out) {
    int32_t c[16];
    if (reader->Exhausted())
        return false;
    c[0] = dc.base + int32_t(TrnBitReaderRead(reader, dc.width));
    for (int k = 1; k < 16; ++k) {
        if (reader->Exhausted())
            return false;
        uint32_t symbol = TrnHuffmanDecode(decoder, reader);
        // Symbols are stored with 512 added, so 515 means 3. The escape symbol announces a value
        // kept as a raw field with its own base and width.
        c[k] = symbol == TRN_HUFF_ESCAPE
                   ? escape.base + int32_t(TrnBitReaderRead(reader, escape.width))
                   : int32_t(symbol) - 512;
    }
    int32_t samples[16];
    TrnHeightTransform(c, samples);
    // The cell is part of a larger block, so its rows lie CHUNK_SIZE floats apart.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i)
            out[r * CHUNK_SIZE + i] = float(samples[4 * r + i]);
    return true;
}

static int32_t TrnSignExtend16(uint32_t value) {
    return int32_t(int16_t(uint16_t(value)));
}

// The two bases are signed 16-bit values and the widths run from 1 to 16. These fields take 40
// bits, so a block that starts on a byte boundary has its table on one too.
bool TrnHeightDecodeBlock(TrnBitReader* reader, float* block) {
    TrnCodeParams dc, escape;
    dc.base = TrnSignExtend16(TrnBitReaderRead(reader, 16));
    dc.width = TrnBitReaderRead(reader, 4) + 1;
    escape.base = TrnSignExtend16(TrnBitReaderRead(reader, 16));
    escape.width = TrnBitReaderRead(reader, 4) + 1;
    TrnBitReaderAlign(reader);
    TrnHuffmanTable table;
    if (!TrnHuffmanTableRead(&table, reader, TRN_HUFF_COUNT_WIDTH_BITS))
        return false;
    TrnHuffmanDecoder decoder;
    TrnHuffmanDecoderBuild(&decoder, &table);
    // Cells come row by row, 8 by 8 of them: the cell at by = 1, bx = 2 starts at float 4 * 32 + 8
    // = 136.
    for (uint32_t by = 0; by < 8; ++by)
        for (uint32_t bx = 0; bx < 8; ++bx)
            if (!TrnHeightDecodeCell(reader, dc, escape, &decoder,
                                     block + 4 * by * CHUNK_SIZE + 4 * bx))
                return false;
    // The next block starts on a whole byte.
    TrnBitReaderAlign(reader);
    return true;
}

// Adds the decoded blocks to the end of out, in block order. The cursor moves when the whole grid
// was decoded; after a failure in a block it stays put, but out has already grown.
bool TrnHeightDecode(TrnDims dims, const uint8_t** cursor, const uint8_t* end,
                     TArray<uint8_t>* out) {
    ASSERT_TEXT(dims.x % CHUNK_SIZE == 0, "dims.x % CHUNK_SIZE == 0");
    ASSERT_TEXT(dims.y % CHUNK_SIZE == 0, "dims.y % CHUNK_SIZE == 0");
    uint32_t blocks = (dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    constexpr uint32_t BLOCK_BYTES = CHUNK_SIZE * CHUNK_SIZE * sizeof(float);
    // Each of a block's 1024 coefficients starts with a real bit, so a stream shorter than 128
    // bytes a block cannot hold the grid: refused before the output grows for it.
    if (size_t(end - *cursor) < size_t(blocks) * 128)
        return false;
    uint8_t* dest = out->Grow(blocks * BLOCK_BYTES);
    TrnBitReader reader;
    TrnBitReaderInit(&reader, *cursor, uint32_t(end - *cursor));
    float block[CHUNK_SIZE * CHUNK_SIZE];
    for (uint32_t i = 0; i < blocks; ++i) {
        if (!TrnHeightDecodeBlock(&reader, block))
            return false;
        // The array's bytes need not be float-aligned: the block goes over in one copy.
        memcpy(dest + size_t(i) * BLOCK_BYTES, block, BLOCK_BYTES);
    }
    TrnBitReaderAlign(&reader);
    *cursor += TrnBitReaderBytesConsumed(reader);
    return true;
}

// Walks the blocks in stored order, so the block side simply runs forward while the row side is
// computed. In a grid 64 samples wide with 4-byte samples, row 1 of block 1 is at byte (64 + 32) *
// 4 = 384 in row order and 33 * 128 = 4224 in block order. The two buffers must not overlap, and
// dimensions should be multiples of CHUNK_SIZE, as a remainder is not copied.
static void TrnLayoutCopy(TrnDims dims, uint32_t sampleBytes, const uint8_t* source,
                          uint8_t* destination, bool toRowMajor) {
    size_t rowBytes = size_t(CHUNK_SIZE) * sampleBytes;
    size_t blockOffset = 0;
    for (uint32_t by = 0; by < dims.y / CHUNK_SIZE; ++by)
        for (uint32_t bx = 0; bx < dims.x / CHUNK_SIZE; ++bx)
            for (uint32_t row = 0; row < CHUNK_SIZE; ++row, blockOffset += rowBytes) {
                size_t rowMajor =
                    (size_t(by * CHUNK_SIZE + row) * dims.x + bx * CHUNK_SIZE) * sampleBytes;
                if (toRowMajor)
                    memcpy(destination + rowMajor, source + blockOffset, rowBytes);
                else
                    memcpy(destination + blockOffset, source + rowMajor, rowBytes);
            }
}

void TrnBlockMajorToRowMajor(TrnDims dims, uint32_t sampleBytes, const void* source,
                             void* destination) {
    TrnLayoutCopy(dims, sampleBytes, static_cast<const uint8_t*>(source),
                  static_cast<uint8_t*>(destination), true);
}

void TrnRowMajorToBlockMajor(TrnDims dims, uint32_t sampleBytes, const void* source,
                             void* destination) {
    TrnLayoutCopy(dims, sampleBytes, static_cast<const uint8_t*>(source),
                  static_cast<uint8_t*>(destination), false);
}
