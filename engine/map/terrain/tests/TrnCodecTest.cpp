/*
 * Tests the terrain height codec from its lowest layer up: bit reader, Huffman tables, height
 * blocks, then the block and row sample layouts. The lower tests compare against bits and codes
 * worked out by hand or by a slow model. The codec tests push seeded random coefficients through
 * the real encoder and expect TrnHeightTransform of the same coefficients back, so a failing run
 * can be repeated. Malformed tables and shortened streams have to be reported as failures, while a
 * plain read past the end gives zeros.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/map/terrain/TrnCodec.h"
#include "tools/map/TrnWriter.h"

TEST(TrnBitReader, ReadsFieldsMostSignificantBitFirst) {
    // 0xA5 is 1010 0101, so two reads of four bits give 10 and then 5, and 0x0F read whole gives
    // 15.
    const uint8_t bytes[] = {0xA5, 0x0F};
    TrnBitReader reader;
    TrnBitReaderInit(&reader, bytes, 2);
    EXPECT_EQ(reader.valid, 16u);
    EXPECT_EQ(TrnBitReaderRead(&reader, 4), 10u);
    EXPECT_EQ(TrnBitReaderRead(&reader, 4), 5u);
    EXPECT_EQ(TrnBitReaderRead(&reader, 8), 15u);
    EXPECT_TRUE(reader.Exhausted());
    EXPECT_EQ(TrnBitReaderRead(&reader, 12), 0u);   // past the end: zeros
    EXPECT_EQ(TrnBitReaderBytesConsumed(reader), 2u);
}

// The real bits left must always be valid + lookahead: a reader that only took n off valid would
// call a stream exhausted while it still had data behind the window (or the reverse).
TEST(TrnBitReader, ValidAndLookaheadCountTheRealBitsLeft) {
    std::mt19937 random(7);
    // The sizes sit around multiples of four bytes, plus an empty stream. Steps average about 15
    // bits, so 200 of them take some 3000 bits and run well past even the 512 bits of the largest
    // stream.
    for (uint32_t size : {0u, 1u, 3u, 4u, 5u, 9u, 64u}) {
        std::vector<uint8_t> data(size);
        for (uint8_t& b : data)
            b = uint8_t(random());
        TrnBitReader reader;
        TrnBitReaderInit(&reader, data.data(), size);
        uint64_t consumed = 0;
        for (int step = 0; step < 200; ++step) {
            uint32_t n = random() % 32;
            // A step of 0 bits skips the peek but still goes through Skip, which must then leave
            // the counts unchanged.
            if (n) {
                uint64_t expected = 0;   // the next n bits of the stream, zeros past the end
                for (uint32_t i = 0; i < n; ++i) {
                    uint64_t bit = consumed + i;
                    expected = expected << 1 |
                               (bit < 8ull * size ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0);
                }
                ASSERT_EQ(reader.Peek(n), expected) << "size " << size << " at " << consumed;
            }
            TrnBitReaderSkip(&reader, n);
            consumed += n;
            // Of the bits fetched into the registers, those not consumed; real bits only.
            uint64_t fetched = uint64_t(reader.next - reader.start) * 8;
            // Both differences are unsigned and consumed keeps growing past the end of the data,
            // so they are clamped at 0 instead of wrapping.
            uint64_t held = fetched > consumed ? fetched - consumed : 0;
            uint64_t left = 8ull * size > consumed ? 8ull * size - consumed : 0;
            ASSERT_EQ(reader.valid + reader.lookCount, held) << "size " << size;
            // The window is filled first: with 40 bits held, valid is 32 and lookCount the other
            // 8.
            ASSERT_EQ(reader.valid, held < 32 ? held : 32);
            ASSERT_EQ(reader.Exhausted(), left == 0);
        }
    }
}

TEST(TrnHuffman, CanonicalCodesAndFirstByteTable) {
    TrnHuffmanTable table{};
    // count is indexed by code length and symbols lists the symbols in code order, giving 0, 10,
    // 110 and 111. These fill the code space exactly (1/2 + 1/4 + 2/8), so each of the 256 first
    // bytes resolves to a symbol.
    table.count[1] = 1;
    table.count[2] = 1;
    table.count[3] = 2;
    table.total = 4;
    const uint16_t symbols[] = {7, 300, 512, 1023};
    memcpy(table.symbols, symbols, sizeof(symbols));
    TrnHuffmanDecoder decoder;
    TrnHuffmanDecoderBuild(&decoder, &table);
    for (uint32_t b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const TrnHuffmanDecoder::Entry& e = decoder.firstByte[b];
        if (b < 0x80)
            EXPECT_TRUE(e.symbol == 7 && e.length == 1);
        else if (b < 0xC0)
            EXPECT_TRUE(e.symbol == 300 && e.length == 2);
        else if (b < 0xE0)
            EXPECT_TRUE(e.symbol == 512 && e.length == 3);
        else
            EXPECT_TRUE(e.symbol == 1023 && e.length == 3);
    }
    // 0 10 110 111 0 -> the four symbols and the first again.
    const uint8_t stream[] = {0b01011011, 0b10000000};
    TrnBitReader reader;
    TrnBitReaderInit(&reader, stream, 2);
    // The fourth code, 111, straddles the bytes: two of its bits end the first byte and the third
    // opens the second.
    for (uint32_t want : {7u, 300u, 512u, 1023u, 7u})
        EXPECT_EQ(TrnHuffmanDecode(&decoder, &reader), want);
}

TEST(TrnHuffman, LongCodesAndUnknownPatterns) {
    // One code of length 1 (0) and one of length 12 (1000 0000 0000); the rest of the space is
    // unused, so 1111... is no code and decodes as symbol 0.
    TrnHuffmanTable table{};
    table.count[1] = 1;
    table.count[12] = 1;
    table.total = 2;
    table.symbols[0] = 5;
    // Twelve bits are more than the one byte that indexes firstByte, so symbol 900 cannot be told
    // from that byte alone.
    table.symbols[1] = 900;
    TrnHuffmanDecoder decoder;
    TrnHuffmanDecoderBuild(&decoder, &table);
    const uint8_t stream[] = {0x80, 0x0F, 0xFF, 0xFF};   // 1000 0000 0000, then 1111...
    TrnBitReader reader;
    TrnBitReaderInit(&reader, stream, 4);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &reader), 900u);
    EXPECT_EQ(TrnHuffmanDecode(&decoder, &reader), 0u);
}

namespace {
// A code table as it is stored: the count width field, 18 counts, then the symbols.
std::vector<uint8_t> TableBytes(uint32_t countWidthField, const std::vector<uint32_t>& counts,
                                uint32_t symbolCount) {
    std::vector<uint8_t> bytes(4096);
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, bytes.data(), uint32_t(bytes.size()));
    TrnBitWriterWrite(&writer, 8, countWidthField);
    // A field of 31 means a width of 32, but the counts are written with at most 31 bits. The
    // stored field keeps its value, which is what the refusal case needs.
    uint32_t width = countWidthField + 1 < 32 ? countWidthField + 1 : 31;
    for (uint32_t l = 0; l < 18; ++l)
        TrnBitWriterWrite(&writer, width, l < counts.size() ? counts[l] : 0);
    for (uint32_t i = 0; i < symbolCount; ++i)
        TrnBitWriterWrite(&writer, 10, i % 1024);
    TrnBitWriterFlush(&writer);
    // Cut to what was written, so that the reader meets the end of the data there and not the
    // zeros left in the buffer.
    bytes.resize(size_t(writer.next - bytes.data()));
    return bytes;
}
}   // namespace

// Tables the data cannot hold are refused before any code is built from them.
TEST(TrnHuffman, TableReadRefusesTablesThatAreNotPrefixCodes) {
    // counts[l] is the number of codes of length l + 1, and symbols is how many are really
    // written. In the last case the counts promise four symbols, which takes 8 + 18 * 4 + 4 * 10 =
    // 120 bits, but only 110 are written.
    struct Case {
        const char* what;
        uint32_t widthField;
        std::vector<uint32_t> counts;
        uint32_t symbols;
        bool ok;
    };
    std::vector<uint32_t> wide(18, 0);
    wide[17] = 1025;   // fits length 18's room, but more symbols than there are
    const Case cases[] = {
        {"fits", 3, {1, 1, 2}, 4, true},
        {"count width 32", 31, {1, 1}, 2, false},
        {"over-subscribed", 3, {2, 1}, 3, false},
        {"three codes of one bit", 3, {3}, 3, false},
        {"total above 1024", 10, wide, 1025, false},
        {"symbols past the data", 3, {1, 1, 2}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = TableBytes(c.widthField, c.counts, c.symbols);
        TrnBitReader reader;
        TrnBitReaderInit(&reader, bytes.data(), uint32_t(bytes.size()));
        TrnHuffmanTable table;
        EXPECT_EQ(TrnHuffmanTableRead(&table, &reader, 8), c.ok);
    }
}

TEST(TrnHeightCodec, TransformOfSingleCoefficients) {
    int32_t c[16] = {100}, out[16];
    TrnHeightTransform(c, out);
    for (int32_t v : out)
        EXPECT_EQ(v, 100);
    int32_t d[16] = {};
    // Coefficient 4 alone lowers the upper two rows of the 4 x 4 cell by one and raises the lower
    // two, so the cell's mean stays put.
    d[4] = 1;
    TrnHeightTransform(d, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], i < 8 ? -1 : 1) << i;
}

namespace {
using CodecBlock = int32_t[64][16];

// escapes is a percentage: at 0 the coefficients after the first stay within spread, at 100 they
// all come from the large range. The first coefficient of a cell is large in either case.
void RandomBlock(std::mt19937& random, int32_t spread, int32_t escapes, CodecBlock* block) {
    std::uniform_int_distribution<int32_t> small(-spread, spread);
    std::uniform_int_distribution<int32_t> large(-20000, 20000);
    for (auto& cell : *block) {
        cell[0] = large(random);
        for (int k = 1; k < 16; ++k)
            cell[k] = int32_t(random() % 100) < escapes ? large(random) : small(random);
    }
}
}   // namespace

// Random coefficient blocks through the encoder and back: every sample is the transform of its
// coefficients, and each block ends on a byte boundary where the next one starts.
TEST(TrnHeightCodec, RoundTripOfRandomCoefficientBlocks) {
    std::mt19937 random(38);
    const uint32_t blocks = 6;
    std::vector<CodecBlock> coefficients(blocks);
    TArray<uint8_t> stream;
    // Entry b of both arrays shapes block b: block 0 has zeros after each first coefficient, block
    // 4 only large values.
    const int32_t spreads[blocks] = {0, 3, 40, 511, 200, 5};
    const int32_t escapes[blocks] = {0, 0, 5, 0, 100, 30};
    for (uint32_t b = 0; b < blocks; ++b) {
        RandomBlock(random, spreads[b], escapes[b], &coefficients[b]);
        ASSERT_TRUE(TrnHeightEncodeBlock(coefficients[b], &stream));
    }
    stream.Add(0xEE);   // what follows the stream stays unread
    const uint8_t* cursor = stream.Ptr();
    TArray<uint8_t> out;
    ASSERT_TRUE(TrnHeightDecode({CHUNK_SIZE * 3, CHUNK_SIZE * 2}, &cursor,
                                stream.Ptr() + stream.Count(), &out));
    EXPECT_EQ(cursor, stream.Ptr() + stream.Count() - 1);
    ASSERT_EQ(out.Count(), blocks * 4096);
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t cell = 0; cell < 64; ++cell) {
            int32_t want[16];
            TrnHeightTransform(coefficients[b][cell], want);
            for (uint32_t i = 0; i < 16; ++i) {
                // Cells run row by row, eight across, and so do the samples inside a cell. Cell
                // 10, sample 5 is x = 2 * 4 + 1 = 9, y = 1 * 4 + 1 = 5, which is float 5 * 32 + 9
                // = 169 of the block.
                uint32_t x = cell % 8 * 4 + i % 4, y = cell / 8 * 4 + i / 4;
                float got;
                memcpy(&got, out.Ptr() + (b * 1024 + y * 32 + x) * 4, 4);
                ASSERT_EQ(got, float(want[i])) << "block " << b << " cell " << cell;
            }
        }
}

TEST(TrnHeightCodec, TruncatedStreamFailsTheDecode) {
    std::mt19937 random(3);
    CodecBlock block;
    RandomBlock(random, 100, 10, &block);
    TArray<uint8_t> stream;
    ASSERT_TRUE(TrnHeightEncodeBlock(block, &stream));
    // Only the end pointer moves; the rest of the stream is still in memory behind it. A decoder
    // that ignored the end would succeed and fail this test.
    for (uint32_t keep : {0u, 5u, 40u, stream.Count() / 2}) {
        const uint8_t* cursor = stream.Ptr();
        TArray<uint8_t> out;
        EXPECT_FALSE(TrnHeightDecode({32, 32}, &cursor, stream.Ptr() + keep, &out)) << keep;
    }
}

TEST(TrnHeightCodec, CoefficientsAreTheExactInverse) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        int32_t c[16], samples[16], back[16];
        // The cast comes before the subtraction so that it is done in signed arithmetic, giving
        // -2000 to 2000.
        for (int32_t& v : c)
            v = int32_t(random() % 4001) - 2000;
        TrnHeightTransform(c, samples);
        float wanted[16];
        for (int i = 0; i < 16; ++i)
            wanted[i] = float(samples[i]);
        TrnHeightCoefficients(wanted, back);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(back[i], c[i]);
    }
}

TEST(TrnLayout, BlockMajorAndRowMajorAreInverse) {
    // Two blocks wide and three high: unequal sides expose a swap of width and height. The 6144
    // values fit 16 bits, so each sample is distinct.
    TrnDims dims{64, 96};
    std::vector<uint16_t> rowMajor(64 * 96), blockMajor(64 * 96), back(64 * 96);
    for (uint32_t i = 0; i < rowMajor.size(); ++i)
        rowMajor[i] = uint16_t(i);
    TrnRowMajorToBlockMajor(dims, 2, rowMajor.data(), blockMajor.data());
    // Block (1, 2) starts at block index 2 * 2 + 1; its row 3 holds row 67, columns 32..63.
    EXPECT_EQ(blockMajor[5 * 1024 + 3 * 32], 67 * 64 + 32);
    TrnBlockMajorToRowMajor(dims, 2, blockMajor.data(), back.data());
    EXPECT_EQ(back, rowMajor);
}
