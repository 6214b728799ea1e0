/*
 * Serialises terrain into the Stripped chunk body, one tagged record after another. Heights go
 * block by block: each 4 x 4 group becomes 16 integer coefficients, and the 64 groups of a block
 * share one canonical Huffman table and one bit stream. The other maps are reordered from rows to
 * blocks or packed as short lists. Output is appended as it is made, so after a false return `out`
 * may hold part of a chunk and the caller has to drop it.
 */
#include "tools/map/TrnWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Math.h"
#include "engine/map/services/MsChunk.h"
#include "engine/map/terrain/TrnCodec.h"
#include "engine/map/terrain/TrnShadow.h"

// (s, d, e, f) -> (s - d - e, s - d + e, s + d - f, s + d + f), undone exactly.
static void TrnInverse1d(const double in[4], double out[4]) {
    // For example 10, 12, 20, 26 gives s = 17, d = 6, e = 1, f = 3, and 17 - 6 - 1 is 10 again.
    out[0] = (in[0] + in[1] + in[2] + in[3]) / 4;
    out[1] = (in[2] + in[3] - in[0] - in[1]) / 4;
    out[2] = (in[1] - in[0]) / 2;
    out[3] = (in[3] - in[2]) / 2;
}

// Undoes the transform along the rows, then along the columns, in doubles; rounding only at the
// end keeps the error of the first pass out of the second. Coefficient 0 is the rounded mean of
// the 16 heights.
void TrnHeightCoefficients(const float wanted[16], int32_t coefficients[16]) {
    double t[16];
    for (int r = 0; r < 4; ++r) {
        double row[4] = {wanted[4 * r], wanted[4 * r + 1], wanted[4 * r + 2], wanted[4 * r + 3]};
        TrnInverse1d(row, t + 4 * r);
    }
    for (int k = 0; k < 4; ++k) {
        double column[4] = {t[k], t[4 + k], t[8 + k], t[12 + k]}, c[4];
        TrnInverse1d(column, c);
        for (int i = 0; i < 4; ++i)
            coefficients[4 * i + k] = int32_t(std::lround(c[i]));
    }
}

// Code lengths of at most TRN_HUFF_MAX_LENGTH for the used symbols (frequency > 0).
static void TrnHuffmanLengths(std::vector<uint32_t> frequencies, std::vector<uint32_t>* lengths) {
    // The counts are a private copy, because a tree that comes out too deep is rebuilt from
    // flattened ones.
    size_t n = frequencies.size();
    for (;;) {
        lengths->assign(n, 0);
        std::vector<uint32_t> used;
        for (size_t i = 0; i < n; ++i)
            if (frequencies[i])
                used.push_back(uint32_t(i));
        // A lone symbol would be its own root at depth 0; it still needs a code of one bit.
        if (used.size() == 1) {
            (*lengths)[used[0]] = 1;
            return;
        }
        // Nodes: leaves 0..n-1, inner nodes after; parents give each leaf its depth.
        std::vector<uint32_t> parent(2 * n, 0);
        using Item = std::pair<uint64_t, uint32_t>;
        // Smallest count first; equal counts fall back to the node number, so the same input
        // builds the same tree.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        for (uint32_t s : used)
            queue.push({frequencies[s], s});
        uint32_t next = uint32_t(n);
        while (queue.size() > 1) {
            Item a = queue.top();
            queue.pop();
            Item b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        // The last inner node made is the root, and a leaf's code length is its number of steps up
        // to it.
        uint32_t root = next - 1, longest = 0;
        for (uint32_t s : used) {
            uint32_t depth = 0;
            for (uint32_t node = s; node != root; node = parent[node])
                ++depth;
            (*lengths)[s] = depth;
            longest = std::max(longest, depth);
        }
        if (longest <= TRN_HUFF_MAX_LENGTH)
            return;
        // The + 1 keeps a used symbol in the tree: 960 becomes 481, then 241, while 1 stays 1.
        // Repeated, the counts settle at 1 or 2, which makes the tree nearly balanced.
        for (uint32_t& f : frequencies)
            f = f ? f / 2 + 1 : 0;   // flatter counts give a shallower tree
    }
}

// Works in two passes over the block: the first gathers ranges and symbol counts, the second
// writes with the widths and codes they led to. Both must sort a coefficient into symbol or escape
// by the same test. Coefficient 0 of each group skips the Huffman code and is stored as an offset
// from the block's minimum.
bool TrnHeightEncodeBlock(const int32_t coefficients[64][16], TArray<uint8_t>* out) {
    int32_t dcMin = INT32_MAX, dcMax = INT32_MIN, escMin = INT32_MAX, escMax = INT32_MIN;
    std::vector<uint32_t> frequencies(TRN_HUFF_SYMBOLS, 0);
    for (int cell = 0; cell < 64; ++cell) {
        dcMin = std::min(dcMin, coefficients[cell][0]);
        dcMax = std::max(dcMax, coefficients[cell][0]);
        for (int k = 1; k < 16; ++k) {
            int32_t c = coefficients[cell][k];
            // Values from -512 to 510 map to symbols 0 to 1022; others are sent as the escape
            // symbol followed by an offset from the smallest escaped value.
            if (c >= -512 && c <= 510) {
                ++frequencies[uint32_t(c + 512)];
            } else {
                ++frequencies[TRN_HUFF_ESCAPE];
                escMin = std::min(escMin, c);
                escMax = std::max(escMax, c);
            }
        }
    }
    // Without escapes the limits still hold their starting values, which the range check below
    // would reject.
    if (escMin > escMax)
        escMin = escMax = 0;
    // Taken in 64 bits, since the difference of two int32_t values can overflow 32.
    int64_t dcRange = int64_t(dcMax) - dcMin, escRange = int64_t(escMax) - escMin;
    // Only the minimum and the span have to fit 16 bits: values from 30000 to 90000 pass, with a
    // span of 60000. On failure nothing of this block has been appended.
    if (dcMin < INT16_MIN || dcMin > INT16_MAX || escMin < INT16_MIN || escMin > INT16_MAX ||
        dcRange > 0xFFFF || escRange > 0xFFFF)
        return false;
    uint32_t dcWidth = MathHighBitPos(uint32_t(dcRange)) + 1;
    uint32_t escWidth = MathHighBitPos(uint32_t(escRange)) + 1;

    std::vector<uint32_t> lengths;
    TrnHuffmanLengths(frequencies, &lengths);
    // Canonical order: by length, then by symbol; codes count up within a length and double
    // from one length to the next, as the decoder assigns them.
    std::vector<uint32_t> order;
    for (uint32_t s = 0; s < TRN_HUFF_SYMBOLS; ++s)
        if (lengths[s])
            order.push_back(s);
    // The stable sort keeps equal lengths in symbol order, which the canonical code depends on.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return lengths[a] < lengths[b]; });
    uint32_t counts[TRN_HUFF_MAX_LENGTH + 1] = {};
    for (uint32_t s : order)
        ++counts[lengths[s]];
    std::vector<uint32_t> codes(TRN_HUFF_SYMBOLS, 0);
    uint32_t code = 0;
    size_t index = 0;
    // With one code of length 1, one of length 2 and two of length 3, the codes are 0, 10, 110 and
    // 111.
    for (uint32_t length = 1; length <= TRN_HUFF_MAX_LENGTH; ++length) {
        for (uint32_t k = 0; k < counts[length]; ++k)
            codes[order[index++]] = code++;
        code <<= 1;
    }
    // The literal end covers lengths 1 to 18 and has to follow TRN_HUFF_MAX_LENGTH if that
    // changes.
    uint32_t countWidth = MathHighBitPos(*std::max_element(counts + 1, counts + 19)) + 1;

    // Header 5 bytes, table at most 1 + 18 * 32 / 8 + 1024 * 10 / 8 bytes, sub-blocks at most
    // 64 x (16 + 15 x (18 + 16)) bits: one generous buffer, trimmed to what was written.
    std::vector<uint8_t> buffer(8192);
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, buffer.data(), uint32_t(buffer.size()));
    // Widths are stored less one, so that 1 to 16 fits in 4 bits.
    TrnBitWriterWrite(&writer, 16, uint16_t(dcMin));
    TrnBitWriterWrite(&writer, 4, dcWidth - 1);
    TrnBitWriterWrite(&writer, 16, uint16_t(escMin));
    TrnBitWriterWrite(&writer, 4, escWidth - 1);
    TrnBitWriterWrite(&writer, TRN_HUFF_COUNT_WIDTH_BITS, countWidth - 1);
    for (uint32_t length = 1; length <= TRN_HUFF_MAX_LENGTH; ++length)
        TrnBitWriterWrite(&writer, countWidth, counts[length]);
    // The symbols go out in code order; with the counts per length that is enough to rebuild the
    // codes, so no code or length is stored per symbol.
    for (uint32_t s : order)
        TrnBitWriterWrite(&writer, TRN_HUFF_SYMBOL_BITS, s);
    for (int cell = 0; cell < 64; ++cell) {
        TrnBitWriterWrite(&writer, dcWidth, uint32_t(coefficients[cell][0] - dcMin));
        for (int k = 1; k < 16; ++k) {
            int32_t c = coefficients[cell][k];
            uint32_t symbol = c >= -512 && c <= 510 ? uint32_t(c + 512) : TRN_HUFF_ESCAPE;
            TrnBitWriterWrite(&writer, lengths[symbol], codes[symbol]);
            if (symbol == TRN_HUFF_ESCAPE)
                TrnBitWriterWrite(&writer, escWidth, uint32_t(c - escMin));
        }
    }
    TrnBitWriterFlush(&writer);
    out->Append(buffer.data(), uint32_t(writer.next - buffer.data()));
    return true;
}

// Layout: 8 bits of count, 3 bits of width, then the entries at that width. Entries below 128 need
// at most 7 bits, which is what the 3-bit field and the buffer size rely on.
void TrnWritePackedList(uint32_t count, const uint8_t* entries, TArray<uint8_t>* out) {
    ASSERT(count < 256);
    if (!count) {
        out->Add(0);
        return;
    }
    uint8_t widest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(entries[i] < 128);
        // The OR has the same highest bit as the largest entry, which is all the width needs: 5, 9
        // and 2 give 15, so 4 bits each.
        widest |= entries[i];
    }
    uint32_t width = MathHighBitPos(widest) + 1;
    uint8_t bytes[256 * 7 / 8 + 3];
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, bytes, sizeof(bytes));
    TrnBitWriterWrite(&writer, 8, count);
    TrnBitWriterWrite(&writer, 3, width);
    for (uint32_t i = 0; i < count; ++i)
        TrnBitWriterWrite(&writer, width, entries[i]);
    TrnBitWriterFlush(&writer);
    out->Append(bytes, uint32_t(writer.next - bytes));
}

// With `coefficients` given, `heights` is not read. `decoded` comes from running the codec's
// transform on the rounded coefficients, so it can differ slightly from the wanted heights. A
// block that cannot be coded ends the work with the earlier blocks already in `out`.
bool TrnWriteHeights(uint32_t dimsX, uint32_t dimsY, const float* heights,
                     const int32_t* coefficients, TArray<uint8_t>* out, TArray<float>* decoded) {
    ASSERT(dimsX % CHUNK_SIZE == 0 && dimsY % CHUNK_SIZE == 0);
    if (decoded)
        decoded->SetCount(dimsX * dimsY);
    for (uint32_t by = 0; by < dimsY / CHUNK_SIZE; ++by)
        for (uint32_t bx = 0; bx < dimsX / CHUNK_SIZE; ++bx) {
            int32_t block[64][16];
            for (uint32_t cell = 0; cell < 64; ++cell) {
                // Group 13 is column 5, row 1 of its block, so it starts 20 cells across and 4
                // down.
                uint32_t x0 = bx * CHUNK_SIZE + cell % 8 * 4, y0 = by * CHUNK_SIZE + cell / 8 * 4;
                if (coefficients) {
                    size_t index = (size_t(by) * (dimsX / CHUNK_SIZE) + bx) * 64 + cell;
                    memcpy(block[cell], coefficients + index * 16, sizeof(block[cell]));
                } else {
                    float wanted[16];
                    for (uint32_t i = 0; i < 16; ++i)
                        wanted[i] = heights[size_t(y0 + i / 4) * dimsX + x0 + i % 4];
                    TrnHeightCoefficients(wanted, block[cell]);
                }
                if (!decoded)
                    continue;
                int32_t samples[16];
                TrnHeightTransform(block[cell], samples);
                for (uint32_t i = 0; i < 16; ++i)
                    (*decoded)[(y0 + i / 4) * dimsX + x0 + i % 4] = float(samples[i]);
            }
            if (!TrnHeightEncodeBlock(block, out))
                return false;
        }
    return true;
}

static void TrnWriteRecord(uint32_t tag, TArray<uint8_t>* out) {
    MsChunkWriteRecord(MAP_STAGE_STRIP, tag, 0, nullptr, out);
}

static void TrnAppendBlockMajor(uint32_t dimsX, uint32_t dimsY, const uint8_t* rowMajor,
                                uint32_t bytesPerSample, TArray<uint8_t>* out) {
    uint32_t bytes = dimsX * dimsY * bytesPerSample;
    uint8_t* dest = out->Grow(bytes);
    if (rowMajor)
        TrnRowMajorToBlockMajor({dimsX, dimsY}, bytesPerSample, rowMajor, dest);
    else
        memset(dest, 0, bytes);
}

bool TrnWriteStripped(const TrnStrippedTerrain& t, TArray<uint8_t>* out, TArray<float>* decoded) {
    // The limits come from the fields below: block counts less one and the elevation take a byte
    // each, the view radius shares its byte with 0x80, and the packed lists count up to 255.
    if (!t.dimsX || !t.dimsY || t.dimsX % CHUNK_SIZE || t.dimsY % CHUNK_SIZE ||
        t.dimsX / CHUNK_SIZE > 256 || t.dimsY / CHUNK_SIZE > 255 || t.viewRadius >= 64 ||
        t.tileCount > 255 || t.elevation > 255)
        return false;
    uint32_t blocksX = t.dimsX / CHUNK_SIZE, blocksY = t.dimsY / CHUNK_SIZE;
    BytesPutLe32(out->Grow(4), TRN_SIGNATURE);
    out->Add(uint8_t(TRN_VERSION));
    TrnWriteRecord(TRN_TAG_HEADER, out);
    // A map of 64 x 96 cells with radius 8 has 2 x 3 blocks and gives 0x01026088.
    BytesPutLe32(out->Grow(4),
                 t.viewRadius | 0x80 | 96 << 8 | (blocksY - 1) << 16 | (blocksX - 1) << 24);
    out->Add(uint8_t(t.elevation));
    BytesPutLe16(out->Grow(2), t.colour);
    out->Add(t.ambient);
    out->Add(t.diffuse);

    TrnWriteRecord(TRN_TAG_HEIGHTS, out);
    if (!TrnWriteHeights(t.dimsX, t.dimsY, t.heights, t.coefficients, out, decoded))
        return false;

    TrnWriteRecord(TRN_TAG_TILE_IDS, out);
    TrnAppendBlockMajor(t.dimsX, t.dimsY, t.tileIds, 1, out);
    TrnWriteRecord(TRN_TAG_TILE_TYPES, out);
    TrnWritePackedList(t.tileCount, t.tileTypes, out);
    TrnWriteRecord(TRN_TAG_TILE_VALUES, out);
    TrnWritePackedList(t.tileCount, t.tileValues, out);
    // The quarter map keeps 2 bits per cell: a block's 32 rows are 8 bytes each.
    TrnWriteRecord(TRN_TAG_QUARTER_MAP, out);
    // Four cells share a byte. In a map 64 cells wide, row 3 of block (1, 2) starts at byte (64 +
    // 3) * 16 + 8 = 1080.
    uint32_t rowBytes = t.dimsX / 4;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx)
            for (uint32_t row = 0; row < CHUNK_SIZE; ++row) {
                uint8_t* dest = out->Grow(CHUNK_SIZE / 4);
                if (t.quarterMap)
                    memcpy(dest, t.quarterMap + size_t(by * CHUNK_SIZE + row) * rowBytes + bx * 8,
                           CHUNK_SIZE / 4);
                else
                    memset(dest, 0, CHUNK_SIZE / 4);
            }

    // `shadowMasks` must be set whenever `shadowImages` is; it is read without a check of its own.
    if (t.shadowImages) {
        TrnWriteRecord(TRN_TAG_SHADOWS, out);
        // One buffer serves all blocks, and its size is the limit handed to the encoder; a false
        // from the encoder fails the whole chunk.
        std::vector<uint8_t> encoded(SHADOW_IMAGE_BITS * (SHADOW_IMAGE_BITS + 1));
        for (uint32_t block = 0; block < blocksX * blocksY; ++block) {
            uint32_t count = 0;
            if (!ShadowEncode(t.shadowImages + size_t(block) * SHADOW_IMAGE_BYTES,
                              SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, SHADOW_IMAGE_BITS,
                              uint32_t(encoded.size()), encoded.data(), &count))
                return false;
            // The coded image varies in size, so its byte count precedes it; the mask after it has
            // a fixed size and needs none.
            BytesPutLe32(out->Grow(4), count);
            out->Append(encoded.data(), count);
            out->Append(t.shadowMasks + size_t(block) * SHADOW_MASK_BYTES, SHADOW_MASK_BYTES);
        }
    }
    if (t.shiny) {
        TrnWriteRecord(TRN_TAG_SHINY, out);
        out->Append(t.shiny, TRN_SHINY_BYTES);
    }
    TrnWriteRecord(TRN_TAG_END, out);
    return true;
}
