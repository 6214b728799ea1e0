// Pixel blitters: copies of equal formats, conversions between ARGB 8888 and every pixel
// format, three further direct pairs and the blends into pixel formats. Every rule is written
// once per format (PxToArgb, PxFromArgb); the blitters are those rules instantiated per pair.
#include <algorithm>
#include <array>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"
#include "engine/gr/img/ImgPx.h"

namespace {

// Row alpha holds value * alpha / 15, rounded, for a 4-bit alpha level. Only rows 0 to 7 are
// computed; row 15 - alpha is the remainder, so two opposite rows add up to exactly value.
// Rounding both rows on their own would break that: for value 1, levels 7 and 8 give (7 + 8) / 15
// = 1 and (8 + 8) / 15 = 1, a sum of 2, while the remainder makes row 8 hold 0. Row 0 is all zero,
// so row 15 returns value unchanged.
constexpr std::array<std::array<uint32_t, 256>, 16> ImgMakeBlendTable() {
    std::array<std::array<uint32_t, 256>, 16> table{};
    for (uint32_t alpha = 0; alpha < 8; ++alpha)
        for (uint32_t value = 0; value < 256; ++value) {
            table[alpha][value] = (value * alpha + 8) / 15;
            table[15 - alpha][value] = value - table[alpha][value];
        }
    return table;
}

}   // namespace

// constinit makes the compiler build the table, so it is ready before any dynamic initializer
// runs.
constinit const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable = ImgMakeBlendTable();

namespace {

// Colours are weighted by a level taken from the source alpha alone. The resulting alpha is the
// larger of the two, not a mix: 0x40 over 0x80 stays 0x80. The OR yields that maximum only while
// PxBlendChannels leaves the top byte clear.
inline uint32_t PxBlend(uint32_t s, uint32_t d) {
    uint32_t sa = s >> 24, da = d >> 24;
    return (std::max(sa, da) << 24) | PxBlendChannels(s, d, ImgAlphaLevel(sa));
}

// Walks a region pixel by pixel: fn(destPixel, sourcePixel).
template <uint32_t DEST_BYTES, uint32_t SOURCE_BYTES, typename F>
inline void ForEachPixel(uint8_t* destBits, uint32_t destPitch, const uint8_t* sourceBits,
                         uint32_t sourcePitch, const Coord2u* dims, F fn) {
    // Pitches are in bytes and may exceed the row width. Widening y to size_t before the
    // multiplication keeps the offset of a large image from wrapping at 32 bits. A zero width or
    // height makes no call to fn.
    for (uint32_t y = 0; y < dims->y; ++y) {
        uint8_t* d = destBits + size_t(y) * destPitch;
        const uint8_t* s = sourceBits + size_t(y) * sourcePitch;
        for (uint32_t x = 0; x < dims->x; ++x)
            fn(d + x * DEST_BYTES, s + x * SOURCE_BYTES);
    }
}

// Each pixel passes through ARGB 8888, so a pair needs no rule of its own. The destination palette
// stays unnamed because old destination pixels are never read; the parameter remains so that the
// signature matches the other blitters.
template <uint32_t D, uint32_t S>
void BltConvert(uint8_t* destBits, const uint32_t*, const uint8_t* destInverse, uint32_t destPitch,
                const uint8_t* sourceBits, const uint32_t* sourcePalette, uint32_t sourcePitch,
                const Coord2u* dims) {
    ForEachPixel<PxBytes<D>(), PxBytes<S>()>(
        destBits, destPitch, sourceBits, sourcePitch, dims, [&](uint8_t* d, const uint8_t* s) {
            PxFromArgb<D>(d, PxToArgb<S>(s, sourcePalette), destInverse);
        });
}

// Unlike BltConvert this reads the destination, so a palettized one needs both tables: destPalette
// to expand the old pixel and destInverse to store the blended colour.
template <uint32_t D, uint32_t S>
void BltBlend(uint8_t* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
              uint32_t destPitch, const uint8_t* sourceBits, const uint32_t* sourcePalette,
              uint32_t sourcePitch, const Coord2u* dims) {
    ForEachPixel<PxBytes<D>(), PxBytes<S>()>(
        destBits, destPitch, sourceBits, sourcePitch, dims, [&](uint8_t* d, const uint8_t* s) {
            PxFromArgb<D>(d, PxBlend(PxToArgb<S>(s, sourcePalette), PxToArgb<D>(d, destPalette)),
                          destInverse);
        });
}

// One bit of alpha leaves nothing to mix: a source pixel either replaces the destination or leaves
// it untouched, with no detour through ARGB 8888.
void BltBlend1555(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
                  const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
                  const Coord2u* dims) {
    ForEachPixel<2, 2>(destBits, destPitch, sourceBits, sourcePitch, dims,
                       [](uint8_t* d, const uint8_t* s) {
                           // The pixel is stored low byte first, so its alpha, bit 15, is the top
                           // bit of s[1]. Bytes 00 fc are copied, ff 7f are skipped.
                           if (s[1] & 0x80) {
                               d[0] = s[0];
                               d[1] = s[1];
                           }
                       });
}

// Picks one of the two colours instead of mixing them. The alpha comes from the source palette
// entry: 128 and above takes the source, 127 and below keeps the destination colour.
void BltBlendP8(uint8_t* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                uint32_t destPitch, const uint8_t* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourcePitch, const Coord2u* dims) {
    ForEachPixel<1, 1>(destBits, destPitch, sourceBits, sourcePitch, dims,
                       [&](uint8_t* d, const uint8_t* s) {
                           uint32_t source = sourcePalette[s[0]];
                           uint32_t chosen = (source >> 24) >= 128 ? source : destPalette[d[0]];
                           // A kept colour is also written back through the inverse table, so the
                           // stored index is the one PxFromArgb finds for that colour, which need
                           // not be the old d[0].
                           PxFromArgb<GR_FORMAT_P_8>(d, chosen, destInverse);
                       });
}

// Copies rows of rowBytes bytes; blockRows: rows count in blocks of 4 pixel rows.
template <uint32_t BITS, bool BLOCKS>
void BltCopy(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
             const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
             const Coord2u* dims) {
    size_t rowBytes;
    uint32_t rows;
    if constexpr (BLOCKS) {
        // Partial blocks count as whole ones. Four rows of BITS bits are BITS / 2 bytes per pixel
        // column, so a 5 by 5 image at 4 bits has 8 * 4 / 2 = 16 bytes per block row, two 8-byte
        // blocks, and (5 + 3) / 4 = 2 block rows. The pitches must then step by block rows as
        // well.
        rowBytes = size_t((dims->x + 3) & ~3u) * BITS / 2;   // BITS 4 or 8 per pixel, 4 rows
        rows = (dims->y + 3) / 4;
    } else {
        rowBytes = size_t(dims->x) * BITS / 8;
        rows = dims->y;
    }
    // One copy is possible only if neither side has padding. Otherwise rows are copied singly,
    // which leaves the destination's padding bytes as they were.
    if (destPitch == rowBytes && sourcePitch == rowBytes) {
        MemCopy(destBits, sourceBits, rowBytes * rows);
        return;
    }
    for (uint32_t row = 0; row < rows; ++row)
        MemCopy(destBits + size_t(row) * destPitch, sourceBits + size_t(row) * sourcePitch,
                rowBytes);
}

// Chooses the copy by storage size alone, as equal formats need no decoding. An 8-byte block
// spread over 16 pixels is 4 bits per pixel; other block sizes are treated as 8 bits.
FImgBlt CopyFor(uint32_t format) {
    if (ImgFmtClassify(format) & IMG_FMT_COMPRESSED)
        return DxtBlockBytes(format) == 8 ? BltCopy<4, true> : BltCopy<8, true>;
    switch (ImgFmtBitCount(format)) {
        case 32:
            return BltCopy<32, false>;
        case 24:
            return BltCopy<24, false>;
        case 16:
            return BltCopy<16, false>;
        default:
            return BltCopy<8, false>;
    }
}

// ImgBltRegister takes the destination format first, then the source. The blend goes only from
// ARGB 8888 into F, never the other way. Because the test is a plain if, BltBlend is instantiated
// even when blend is false, so F needs working PxToArgb and PxFromArgb rules in any case.
template <uint32_t F>
void RegisterArgbPair(bool blend) {
    ImgBltRegister(GR_FORMAT_ARGB_8888, F, 0, BltConvert<GR_FORMAT_ARGB_8888, F>);
    ImgBltRegister(F, GR_FORMAT_ARGB_8888, 0, BltConvert<F, GR_FORMAT_ARGB_8888>);
    if (blend)
        ImgBltRegister(F, GR_FORMAT_ARGB_8888, GR_BLT_BLEND, BltBlend<F, GR_FORMAT_ARGB_8888>);
}

}   // namespace

// Widens a 4-bit alpha to 8 bits, already shifted into the top byte, by repeating the digit: 8
// becomes 0x88 and 15 becomes 0xff, so full opacity stays full.
constinit const uint32_t g_alphaExpandTable[16] = {
    0x00000000, 0x11000000, 0x22000000, 0x33000000, 0x44000000, 0x55000000, 0x66000000, 0x77000000,
    0x88000000, 0x99000000, 0xaa000000, 0xbb000000, 0xcc000000, 0xdd000000, 0xee000000, 0xff000000,
};

// Restates the formulas of both tables independently of how they were built, including the rule
// that opposite rows sum to value. A change to either table has to be made here too.
void ImgCheckBlendTables() {
    for (uint32_t alpha = 0; alpha < 8; ++alpha)
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf);
            ASSERT_TEXT(
                g_alphaBlendTable[0xf - alpha][value] == value - g_alphaBlendTable[alpha][value],
                "g_alphaBlendTable[0xf - alpha][value] == value - "
                "g_alphaBlendTable[alpha][value]");
        }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT(g_alphaExpandTable[alpha] == 0x11000000 * alpha);
}

void ImgRegisterPixelBlitters() {
    // Copies of equal formats.
    for (uint32_t format = 0; format < GR_FORMATS; ++format)
        ImgBltRegister(format, format, 0, CopyFor(format));
    // For these formats a blend onto the same format is a plain copy: the source overwrites the
    // destination, which is not read.
    for (uint32_t format : {GR_FORMAT_RGB_888, GR_FORMAT_RGB_565, GR_FORMAT_RGB_555, GR_FORMAT_L_8,
                            GR_FORMAT_VU_88, GR_FORMAT_DXTA, GR_FORMAT_DXTL})
        ImgBltRegister(format, format, GR_BLT_BLEND, CopyFor(format));

    // ARGB 8888 and every pixel format, both ways, with the blends from ARGB 8888.
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888>);
    // XRGB 8888 is registered by hand because RegisterArgbPair would install BltBlend for XRGB
    // 8888 itself, while its blend has to be the ARGB 8888 one.
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0,
                   BltConvert<GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888>);
    ImgBltRegister(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, 0,
                   BltConvert<GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888>);
    // XRGB 8888 blends on the whole 32-bit pixel, its top byte acting as alpha.
    ImgBltRegister(GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888>);
    // Here too the ARGB 8888 instantiation reads the source's top byte as alpha, and the
    // destination's top byte ends up as the larger of the two.
    ImgBltRegister(GR_FORMAT_XRGB_8888, GR_FORMAT_XRGB_8888, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888>);
    RegisterArgbPair<GR_FORMAT_ARGB_4444>(true);
    RegisterArgbPair<GR_FORMAT_ARGB_1555>(true);
    RegisterArgbPair<GR_FORMAT_RGB_888>(true);
    RegisterArgbPair<GR_FORMAT_RGB_565>(true);
    RegisterArgbPair<GR_FORMAT_RGB_555>(true);
    // Only the direction into ARGB 8888 is registered, with no way back and no blend, so
    // RegisterArgbPair does not fit.
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F, 0,
                   BltConvert<GR_FORMAT_ARGB_8888, GR_FORMAT_R_32F>);
    RegisterArgbPair<GR_FORMAT_AL_88>(true);
    RegisterArgbPair<GR_FORMAT_AL_44>(true);
    RegisterArgbPair<GR_FORMAT_AL_8>(true);
    RegisterArgbPair<GR_FORMAT_L_8>(true);
    RegisterArgbPair<GR_FORMAT_A_8>(true);
    RegisterArgbPair<GR_FORMAT_P_8>(true);
    // Converts both ways, but gets no blend from ARGB 8888.
    RegisterArgbPair<GR_FORMAT_VU_88>(false);

    // Further direct pairs; each equals its two steps through ARGB 8888.
    ImgBltRegister(GR_FORMAT_RGB_888, GR_FORMAT_P_8, 0,
                   BltConvert<GR_FORMAT_RGB_888, GR_FORMAT_P_8>);
    ImgBltRegister(GR_FORMAT_RGB_565, GR_FORMAT_L_8, 0,
                   BltConvert<GR_FORMAT_RGB_565, GR_FORMAT_L_8>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_A_8, 0,
                   BltConvert<GR_FORMAT_ARGB_4444, GR_FORMAT_A_8>);

    // Blends between equal pixel formats.
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_4444>);
    ImgBltRegister(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_1555, GR_BLT_BLEND, BltBlend1555);
    ImgBltRegister(GR_FORMAT_AL_88, GR_FORMAT_AL_88, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_AL_88, GR_FORMAT_AL_88>);
    ImgBltRegister(GR_FORMAT_AL_44, GR_FORMAT_AL_44, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_AL_44, GR_FORMAT_AL_44>);
    ImgBltRegister(GR_FORMAT_AL_8, GR_FORMAT_AL_8, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_AL_8, GR_FORMAT_AL_8>);
    ImgBltRegister(GR_FORMAT_A_8, GR_FORMAT_A_8, GR_BLT_BLEND,
                   BltBlend<GR_FORMAT_A_8, GR_FORMAT_A_8>);
    // Differs from the ARGB 8888 to P 8 blend registered above, which mixes the colours before
    // looking up an index; this one only chooses between them.
    ImgBltRegister(GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, BltBlendP8);
}
