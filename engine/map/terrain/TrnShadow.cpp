/*
 * Packs rows of a 1-bit image into run lengths and unpacks them again. The runs of a row alternate
 * between clear and shadowed, starting with clear, and add up to the row's width, so rows need no
 * separator. A byte below 255 ends its run and flips the colour; 255 stands for 254 pixels of a
 * run that goes on. Encoder and decoder must agree on the row width, as the data does not hold it.
 */
#include "engine/map/terrain/TrnShadow.h"

#include "base/rtl/Assert.h"
#include "engine/map/terrain/TrnCodec.h"

namespace {
struct CRunOutput {
    uint8_t* bytes;
    uint32_t capacity;
    uint32_t count;

    void Put(uint8_t value) {
        if (count < capacity)
            bytes[count++] = value;
    }
    void PutRun(uint32_t run) {
        ASSERT_TEXT(run, "run");
        // A run of 600 becomes 255, 255, 92. A run of exactly 254 stays one byte, so the closing
        // byte is always 1 to 254.
        for (; run > 254; run -= 254)
            Put(255);
        Put(uint8_t(run));
    }
};
}   // namespace

static uint32_t ShadowBit(const uint8_t* row, uint32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

bool ShadowEncode(const uint8_t* source, uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                  uint32_t capacity, uint8_t* output, uint32_t* count) {
    CRunOutput out{output, capacity, 0};
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source + size_t(r) * stride;
        if (!bitsPerRow)
            continue;
        uint32_t value = ShadowBit(row, 0);
        if (value)
            out.Put(0);   // every row starts with a run of clear pixels, here an empty one
        uint32_t run = 0;
        for (uint32_t x = 0; x < bitsPerRow; ++x) {
            uint32_t bit = ShadowBit(row, x);
            if (bit != value) {
                out.PutRun(run);
                value = bit;
                run = 0;
            }
            ++run;
        }
        out.PutRun(run);
    }
    *count = out.count;
    return true;
}

bool ShadowDecode(uint32_t byteCount, const uint8_t* bytes, uint8_t* destination,
                  uint32_t bitsPerRow, uint32_t stride, uint32_t rows) {
    const uint8_t* end = bytes + byteCount;
    for (uint32_t r = 0; r < rows; ++r) {
        TrnBitWriter writer;
        TrnBitWriterInit(&writer, destination + size_t(r) * stride, stride);
        uint32_t value = 0;
        uint32_t sum = 0;
        while (bytes < end && sum < bitsPerRow) {
            uint32_t v = *bytes++;
            uint32_t k = v == 255 ? 254 : v;
            sum += k;
            // Pieces stop at 31 bits because shifting a 32-bit one by 32 is undefined. A zero byte
            // writes nothing and only flips the colour.
            for (uint32_t left = k; left;) {
                uint32_t piece = left < 31 ? left : 31;
                TrnBitWriterWrite(&writer, piece, value ? (1u << piece) - 1 : 0);
                left -= piece;
            }
            if (v != 255)
                value ^= 1;
        }
        TrnBitWriterFlush(&writer);
        if (sum != bitsPerRow)
            return false;
    }
    return true;
}
