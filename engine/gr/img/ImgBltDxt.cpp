// DXT blitters: decoding the block formats to pixels, transcoding between block formats
// where one half can be copied or derived, replacing one half of a destination block, and
// encoding and blending into blocks. Blends settle entirely opaque or transparent source
// blocks without the codec, which keeps untouched destination blocks bit-exact.
#include <algorithm>
#include <cstring>

#include "base/rtl/Assert.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"
#include "engine/gr/img/ImgPx.h"

namespace {

constexpr uint32_t BLT_BLOCK_PIXELS = 16;

// Rounds up, so a partial block at the edge counts as a whole one: 10 pixels take 3 blocks.
inline uint32_t BlocksAcross(const Coord2u* dims) {
    return (dims->x + 3) / 4;
}
inline uint32_t BlocksDown(const Coord2u* dims) {
    return (dims->y + 3) / 4;
}

// A count of 2 fills an 8 byte half or a whole DXT1 block; 4 fills a 16 byte block.
void StoreWords(uint8_t* block, const uint32_t* words, uint32_t count) {
    for (uint32_t w = 0; w < count; ++w)
        ImgStore32(block + 4 * w, words[w]);
}

// Whole-block tests of a source block by its alpha coding.
bool DxtColorOpaque(const uint8_t* colorHalf) {
    // The order of the stored 565 values is what counts; equal endpoints select the three-colour
    // mode.
    return ImgLoad16(colorHalf + 2) < ImgLoad16(colorHalf);
}
// Needs the three-colour mode and the two-bit index 3 in all 16 places, which makes the index word
// all ones.
bool DxtColorAllTransparent(const uint8_t* colorHalf) {
    return !DxtColorOpaque(colorHalf) && ImgLoad32(colorHalf + 4) == 0xffffffff;
}
// Recognises two spellings of full alpha: index 0 throughout with a first endpoint of 255, or
// index 7 throughout in the mode where the first endpoint is not above the second and index 7 is a
// fixed 255. Other spellings return false, so false does not prove that the block has
// transparency.
bool DxtInterpolatedAll255(const uint8_t* half) {
    uint64_t indices = ImgLoad32(half + 2) | (uint64_t(ImgLoad16(half + 6)) << 32);
    return (half[0] == 255 && indices == 0) || (half[1] >= half[0] && indices == 0xffffffffffff);
}
// The constant is the three-bit index 1 repeated 16 times (0x249 is 001 001 001 001), so the first
// case is a second endpoint of zero used everywhere; the other is index 0 with a first endpoint of
// zero. As above, false is not proof of the opposite.
bool DxtInterpolatedAllZero(const uint8_t* half) {
    uint64_t indices = ImgLoad32(half + 2) | (uint64_t(ImgLoad16(half + 6)) << 32);
    return (half[1] == 0 && indices == 0x249249249249) || (half[0] == 0 && indices == 0);
}
// The format decides where alpha lives: in the endpoint order for DXT1, in 64 bits of explicit
// nibbles for DXT2 and DXT3, and otherwise in an interpolated half at the start of the block.
bool DxtBlockOpaque(const uint8_t* block, uint32_t format) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return DxtColorOpaque(block);
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return ImgLoad32(block) == 0xffffffff && ImgLoad32(block + 4) == 0xffffffff;
        default:
            return DxtInterpolatedAll255(block);
    }
}
bool DxtBlockTransparent(const uint8_t* block, uint32_t format) {
    switch (format) {
        case GR_FORMAT_DXT1:
            return DxtColorAllTransparent(block);
        case GR_FORMAT_DXT2:
        case GR_FORMAT_DXT3:
            return !ImgLoad32(block) && !ImgLoad32(block + 4);
        default:
            return DxtInterpolatedAllZero(block);
    }
}

// ---- Decoding to pixels.

// The blocks with straight colour, decoded with everything about the format known: the same
// palette rules as the codec's decoder, the hot path of textures handed to the device.
template <uint32_t S>
inline void DecodeStraight(uint32_t* pixels, const uint8_t* block) {
    // Formats with a separate alpha half store it in the first 8 bytes, so their colour half
    // starts at byte 8.
    const uint8_t* colorHalf = S == GR_FORMAT_DXT1 ? block : block + 8;
    uint32_t c0 = ImgLoad16(colorHalf), c1 = ImgLoad16(colorHalf + 2);
    uint32_t e0 = Img565To888(c0), e1 = Img565To888(c1);
    uint32_t palette[4] = {e0, e1, 0, 0};
    // Interpolates each channel on its own with rounding. For 255 and 0 the four-colour mode gives
    // 511 / 3 = 170 and 256 / 3 = 85, and the three-colour mode gives 256 / 2 = 128.
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t a = (e0 >> shift) & 0xff, b = (e1 >> shift) & 0xff;
        if (c0 > c1) {
            palette[2] |= ((2 * a + b + 1) / 3) << shift;
            palette[3] |= ((a + 2 * b + 1) / 3) << shift;
        } else {
            palette[2] |= ((a + b + 1) / 2) << shift;
        }
    }
    // In the three-colour mode index 3 repeats the midpoint colour instead of black, so a
    // transparent DXT1 pixel still carries a colour close to its neighbours.
    if (c0 <= c1)
        palette[3] = palette[2];
    uint32_t indices = ImgLoad32(colorHalf + 4);
    if constexpr (S == GR_FORMAT_DXT1) {
        // Alpha is set once in the palette rather than per pixel; index 3 loses it again in the
        // three-colour mode.
        for (uint32_t k = 0; k < 4; ++k)
            palette[k] |= 0xff000000;
        if (c0 <= c1)
            palette[3] &= 0xffffff;
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i, indices >>= 2)
            pixels[i] = palette[indices & 3];
    } else if constexpr (S == GR_FORMAT_DXT3) {
        // One nibble a pixel, lowest first. The palette's top byte is still zero here, so the
        // table's value can simply be ORed in.
        uint64_t nibbles = ImgLoad32(block) | (uint64_t(ImgLoad32(block + 4)) << 32);
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i, indices >>= 2, nibbles >>= 4)
            pixels[i] = palette[indices & 3] | g_alphaExpandTable[nibbles & 0xf];
    } else {
        uint32_t alphas[8];
        DxtAlphaPalette(alphas, block);
        // The 16 three-bit indices fill the 48 bits after the two endpoint bytes.
        uint64_t alphaIndices = ImgLoad32(block + 2) | (uint64_t(ImgLoad16(block + 6)) << 32);
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i, indices >>= 2, alphaIndices >>= 3)
            pixels[i] = palette[indices & 3] | (alphas[alphaIndices & 7] << 24);
    }
}

// Decodes whole blocks but writes just the pixels inside dims, so the destination needs no padding
// to a multiple of four. The source pitch steps over rows of blocks, while the destination pitch
// steps over rows of pixels.
template <uint32_t D, uint32_t S>
void BltDecode(uint8_t* destBits, const uint32_t*, const uint8_t* destInverse, uint32_t destPitch,
               const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
               const Coord2u* dims) {
    constexpr uint32_t blockBytes = S == GR_FORMAT_DXT1 || S == GR_FORMAT_DXTA ? 8 : 16;
    for (uint32_t by = 0; by < BlocksDown(dims); ++by) {
        const uint8_t* block = sourceBits + size_t(by) * sourcePitch;
        // A height of 10 gives 4, 4 and then 2 rows.
        uint32_t rows = std::min(4u, dims->y - 4 * by);
        for (uint32_t bx = 0; bx < BlocksAcross(dims); ++bx, block += blockBytes) {
            uint32_t pixels[BLT_BLOCK_PIXELS];
            // Chosen at compile time: three formats have the inlined decoder, and the rest go
            // through the general codec.
            if constexpr (S == GR_FORMAT_DXT1 || S == GR_FORMAT_DXT3 || S == GR_FORMAT_DXT5)
                DecodeStraight<S>(pixels, block);
            else
                DxtDecodeFormatBlock(pixels, block, S);
            uint32_t columns = std::min(4u, dims->x - 4 * bx);
            for (uint32_t y = 0; y < rows; ++y) {
                uint8_t* out =
                    destBits + size_t(4 * by + y) * destPitch + size_t(4 * bx) * PxBytes<D>();
                // The decoded words are already in the destination's layout, so a row is copied as
                // it is and the per-pixel conversion is skipped.
                if constexpr (D == GR_FORMAT_ARGB_8888) {
                    std::memcpy(out, pixels + 4 * y, 4 * columns);
                    continue;
                }
                for (uint32_t x = 0; x < columns; ++x)
                    PxFromArgb<D>(out + x * PxBytes<D>(), pixels[4 * y + x], destInverse);
            }
        }
    }
}

// ---- Transcoding and half replacement, block by block.

template <uint32_t DEST_BYTES, uint32_t SOURCE_BYTES, void (*BLOCK)(uint8_t*, const uint8_t*)>
void BltBlocks(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
               const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
               const Coord2u* dims) {
    for (uint32_t by = 0; by < BlocksDown(dims); ++by) {
        uint8_t* dest = destBits + size_t(by) * destPitch;
        const uint8_t* source = sourceBits + size_t(by) * sourcePitch;
        for (uint32_t bx = 0; bx < BlocksAcross(dims); ++bx)
            BLOCK(dest + bx * DEST_BYTES, source + bx * SOURCE_BYTES);
    }
}

// The colour half is copied bit for bit, since DecodeStraight reads it by the same endpoint rule
// in both formats. Transparency moves from index 3 into the explicit nibbles: pixel 9, for
// example, sets bits 4 to 7 of the second word unless its index is 3.
void Dxt3FromDxt1(uint8_t* dest, const uint8_t* source) {
    MemCopy(dest + 8, source, 8);
    uint32_t half[2] = {0xffffffff, 0xffffffff};
    if (!DxtColorOpaque(source)) {
        half[0] = half[1] = 0;
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i)
            if (DxtColorIndex(source, i) != 3)
                half[i >> 3] |= 0xfu << (4 * (i & 7));
    }
    StoreWords(dest, half, 2);
}

void Dxt5FromDxt1(uint8_t* dest, const uint8_t* source) {
    MemCopy(dest + 8, source, 8);
    // As an interpolated half, all ones means both endpoints 255 and index 7 throughout, the
    // second spelling DxtInterpolatedAll255 accepts.
    uint32_t half[2] = {0xffffffff, 0xffffffff};
    if (!DxtColorOpaque(source)) {
        uint32_t pixels[BLT_BLOCK_PIXELS];
        // The alpha encoder takes its values from the top byte of pixels, so a block with nothing
        // but alpha is enough.
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i)
            pixels[i] = DxtColorIndex(source, i) == 3 ? 0 : 0xff000000;
        DxtEncodeAlphaHalf(half, pixels);
    }
    StoreWords(dest, half, 2);
}

// Entirely opaque and entirely transparent blocks avoid the codec; a mixture has to be decoded and
// encoded again, because DXT1 ties transparency to the colour indices.
void Dxt1FromDxt3(uint8_t* dest, const uint8_t* source) {
    uint32_t a0 = ImgLoad32(source), a1 = ImgLoad32(source + 4);
    if (a0 == 0xffffffff && a1 == 0xffffffff) {
        MemCopy(dest, source + 8, 8);
        return;
    }
    if (!a0 && !a1) {
        // Equal endpoints select the three-colour mode, where index 3 in every place is
        // transparent. Using the source's first endpoint keeps a colour from the block rather than
        // inventing one.
        uint32_t c0 = ImgLoad16(source + 8);
        ImgStore16(dest, c0);
        ImgStore16(dest + 2, c0);
        ImgStore32(dest + 4, 0xffffffff);
        return;
    }
    uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
    DxtDecodeBlock(pixels, source, 2, 0);
    DxtEncodeBlock(words, &count, pixels, 1, 0);
    ASSERT_TEXT(count == 2, "resultCount == 2");
    StoreWords(dest, words, 2);
}

// An explicit alpha half holding the alpha levels of an interpolated one.
void Dxt3AlphaFromDxta(uint8_t* dest, const uint8_t* source) {
    uint32_t alphas[8];
    DxtAlphaPalette(alphas, source);
    // Must start at zero, since the loop only ORs nibbles in.
    uint32_t half[2] = {};
    for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i)
        half[i >> 3] |= ImgAlphaLevel(alphas[DxtAlphaIndex(source, i)]) << (4 * (i & 7));
    StoreWords(dest, half, 2);
}

void Dxt3FromDxt5(uint8_t* dest, const uint8_t* source) {
    MemCopy(dest + 8, source + 8, 8);
    Dxt3AlphaFromDxta(dest, source);
}

// The result carries the source's scale in its colours, as DXT1 has no other place for it. A scale
// of 255 changes nothing, so the colour half is copied.
void Dxt1FromDxtl(uint8_t* dest, const uint8_t* source) {
    if (DxtInterpolatedAll255(source)) {
        MemCopy(dest, source + 8, 8);
        return;
    }
    if (DxtInterpolatedAllZero(source)) {
        // A scale of zero makes the block black but not transparent: endpoints 1 and 0 select the
        // four-colour mode, and 0x55555555 picks index 1, the zero endpoint, for each pixel.
        ImgStore16(dest, 1);
        ImgStore16(dest + 2, 0);
        ImgStore32(dest + 4, 0x55555555);
        return;
    }
    uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
    DxtDecodeBlock(pixels, source, 3, 0);   // the scale stays in the alpha byte
    DxtEncodeBlock(words, &count, pixels, 0, 1);
    ASSERT_TEXT(count == 2, "resultCount == 2");
    StoreWords(dest, words, 2);
}

void Dxt5FromDxta(uint8_t* dest, const uint8_t* source) {
    MemCopy(dest, source, 8);
    // The missing colour becomes white. The first endpoint, 0xffff, is kept above the second so
    // that the block stays in the four-colour mode, and zero indices pick it everywhere.
    ImgStore16(dest + 8, 0xffff);
    ImgStore16(dest + 10, 0xfffe);
    ImgStore32(dest + 12, 0);
}

// Replaces the first half of a 16 byte destination and leaves its colour half as it was. A DXTA
// source works as well, its 8 byte block being an alpha half by itself.
void AlphaHalfFromBlock(uint8_t* dest, const uint8_t* source) {
    MemCopy(dest, source, 8);
}

// DXT1 keeping its colours and taking the source's transparency.
void Dxt1TransparencyFromDxt1(uint8_t* dest, const uint8_t* source) {
    // When both blocks are entirely transparent or both are in the four-colour mode, they already
    // agree and the destination keeps its exact bits.
    bool sourceClear = DxtColorAllTransparent(source);
    bool destClear = DxtColorAllTransparent(dest);
    if ((sourceClear && destClear) || (DxtColorOpaque(source) && DxtColorOpaque(dest)))
        return;
    uint32_t c0 = ImgLoad16(dest), c1 = ImgLoad16(dest + 2);
    uint32_t indices = 0;
    bool sourceOpaque = DxtColorOpaque(source);
    for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i)
        if (!sourceOpaque && DxtColorIndex(source, i) == 3)
            indices |= 3u << (2 * i);
    // The smaller endpoint goes first because index 3 is transparent only in the three-colour
    // mode.
    ImgStore16(dest, std::min(c0, c1));
    ImgStore16(dest + 2, std::max(c0, c1));
    ImgStore32(dest + 4, indices);
}

// ---- Encoding from pixels.

// Gathers a block from a pixel region; pixels outside it repeat the previous one.
template <uint32_t S>
void GatherBlock(uint32_t* pixels, const uint8_t* source, uint32_t sourcePitch, uint32_t columns,
                 uint32_t rows) {
    // Repeating a real pixel keeps foreign colours out of the encoder's endpoint choice: a row
    // holding A and B becomes A B B B. The initial zero is never used, since callers pass at least
    // one row and one column and pixel 0 comes first.
    uint32_t previous = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            if (x < columns && y < rows)
                previous =
                    PxToArgb<S>(source + size_t(y) * sourcePitch + x * PxBytes<S>(), nullptr);
            pixels[4 * y + x] = previous;
        }
}

// Walks the blocks of a pixel source; fn(destBlock, pixelsAt, columns, rows).
template <uint32_t S, typename F>
void ForPixelBlocks(uint8_t* destBits, uint32_t destPitch, uint32_t destBlockBytes,
                    const uint8_t* sourceBits, uint32_t sourcePitch, const Coord2u* dims, F fn) {
    for (uint32_t by = 0; by < BlocksDown(dims); ++by) {
        uint32_t rows = std::min(4u, dims->y - 4 * by);
        for (uint32_t bx = 0; bx < BlocksAcross(dims); ++bx) {
            uint32_t columns = std::min(4u, dims->x - 4 * bx);
            const uint8_t* source =
                sourceBits + size_t(4 * by) * sourcePitch + size_t(4 * bx) * PxBytes<S>();
            fn(destBits + size_t(by) * destPitch + size_t(bx) * destBlockBytes, source, columns,
               rows);
        }
    }
}

// Gathers 16 pixels, encodes them with the parameters of D and stores as many words as the encoder
// reports, so one body serves 8 and 16 byte formats.
template <uint32_t D, uint32_t S>
void BltEncode(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
               const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
               const Coord2u* dims) {
    uint32_t alphaEnc, colorMode;
    DxtFormatParams(D, &alphaEnc, &colorMode);
    ForPixelBlocks<S>(destBits, destPitch, DxtBlockBytes(D), sourceBits, sourcePitch, dims,
                      [&](uint8_t* block, const uint8_t* source, uint32_t columns, uint32_t rows) {
                          uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
                          GatherBlock<S>(pixels, source, sourcePitch, columns, rows);
                          if constexpr (D == GR_FORMAT_DXTN) {
                              // Moves red into the alpha byte, sets red to 0x80 and keeps green
                              // and blue: 0xff204060 becomes 0x20804060. The source's own alpha is
                              // dropped.
                              for (uint32_t& p : pixels)
                                  p = ((p << 8) & 0xff000000) | 0x800000 | (p & 0xffff);
                          }
                          DxtEncodeBlock(words, &count, pixels, alphaEnc, colorMode);
                          StoreWords(block, words, count);
                      });
}

// DXT3 and DXT5 keeping their colour half: only the alpha half is written.
template <uint32_t D>
void BltEncodeAlphaOnly(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
                        const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
                        const Coord2u* dims) {
    uint32_t alphaEnc, colorMode;
    DxtFormatParams(D, &alphaEnc, &colorMode);
    ForPixelBlocks<GR_FORMAT_ARGB_8888>(
        destBits, destPitch, 16, sourceBits, sourcePitch, dims,
        [&](uint8_t* block, const uint8_t* source, uint32_t columns, uint32_t rows) {
            uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
            GatherBlock<GR_FORMAT_ARGB_8888>(pixels, source, sourcePitch, columns, rows);
            DxtEncodeBlock(words, &count, pixels, alphaEnc, colorMode);
            // A 16 byte result is what makes the first two words the alpha half.
            ASSERT_TEXT(count == 4, "resultCount == 4");
            StoreWords(block, words, 2);
        });
}

// DXT1 keeping its alpha (PRESERVE_ALPHA) or its colour (PRESERVE_RGB) from ARGB 8888.
template <uint32_t FLAGS>
void BltDxt1Merge(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
                  const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
                  const Coord2u* dims) {
    ForPixelBlocks<GR_FORMAT_ARGB_8888>(
        destBits, destPitch, 8, sourceBits, sourcePitch, dims,
        [&](uint8_t* block, const uint8_t* source, uint32_t columns, uint32_t rows) {
            uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
            DxtDecodeBlock(pixels, block, 1, 0);
            uint32_t previous = 0;
            for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i) {
                uint32_t x = i % 4, y = i / 4;
                if (x < columns && y < rows) {
                    uint32_t s = ImgLoad32(source + size_t(y) * sourcePitch + 4 * x);
                    // Keeping the colour, source 0x80112233 over 0xff445566 gives 0x80445566;
                    // keeping the alpha gives 0xff112233.
                    previous = FLAGS == GR_BLT_PRESERVE_DEST_RGB
                                   ? (s & 0xff000000) | (pixels[i] & 0xffffff)
                                   : (pixels[i] & 0xff000000) | (s & 0xffffff);
                }
                // Outside the region the last merged pixel is repeated, so the old content there
                // does not influence the encoder.
                pixels[i] = previous;
            }
            DxtEncodeBlock(words, &count, pixels, 1, 0);
            ASSERT_TEXT(count == 2, "resultCount == 2");
            StoreWords(block, words, 2);
        });
}

// Reads the destination block back, mixes in the pixels inside dims and encodes the result. Pixels
// outside dims keep their decoded value, unlike in the plain encoders, which fill them. Each block
// goes through the codec, even under a fully transparent source.
template <uint32_t D, uint32_t S, uint32_t FLAGS>
void BltBlendPixels(uint8_t* destBits, const uint32_t*, const uint8_t*, uint32_t destPitch,
                    const uint8_t* sourceBits, const uint32_t*, uint32_t sourcePitch,
                    const Coord2u* dims) {
    uint32_t alphaEnc, colorMode;
    DxtFormatParams(D, &alphaEnc, &colorMode);
    ForPixelBlocks<S>(destBits, destPitch, DxtBlockBytes(D), sourceBits, sourcePitch, dims,
                      [&](uint8_t* block, const uint8_t* source, uint32_t columns, uint32_t rows) {
                          uint32_t pixels[BLT_BLOCK_PIXELS], words[4], count;
                          DxtDecodeBlock(pixels, block, alphaEnc, colorMode);
                          for (uint32_t y = 0; y < rows; ++y)
                              for (uint32_t x = 0; x < columns; ++x) {
                                  uint32_t s = PxToArgb<S>(
                                      source + size_t(y) * sourcePitch + x * PxBytes<S>(), nullptr);
                                  uint32_t& d = pixels[4 * y + x];
                                  // Without the preserve flag the larger alpha wins, so blending
                                  // never lowers the destination's alpha: 0x40 over 0xc0 leaves
                                  // 0xc0.
                                  uint32_t alpha = FLAGS & GR_BLT_PRESERVE_DEST_ALPHA
                                                       ? d >> 24
                                                       : std::max(s >> 24, d >> 24);
                                  d = (alpha << 24) | PxBlendChannels(s, d, ImgAlphaLevel(s >> 24));
                              }
                          DxtEncodeBlock(words, &count, pixels, alphaEnc, colorMode);
                          StoreWords(block, words, count);
                      });
}

// ---- Blending between DXT blocks.

// The 16 pixels of a block by the palette rules, colour left as stored; the alpha level of
// each pixel (explicit nibbles as they are) in levels when asked.
void DecodeStored(uint32_t* pixels, uint32_t* levels, const uint8_t* block, uint32_t format) {
    uint32_t alphaEnc, colorMode;
    DxtFormatParams(format, &alphaEnc, &colorMode);
    // Passing 0 instead of the format's colour mode is what keeps premultiplied colours from being
    // divided; BlendDxtBlock relies on that when it adds them unscaled.
    DxtDecodeBlock(pixels, block, alphaEnc, 0);
    if (levels)
        for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i)
            levels[i] = alphaEnc == 2 ? DxtExplicitAlpha(block, i) : ImgAlphaLevel(pixels[i] >> 24);
}

// Adds the three colour channels separately and leaves the top byte zero. The clamp stops a carry
// into the next channel: 0xf0 + 0x20 gives 0xff, not 0x110.
inline uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        result |= std::min(255u, ((a >> shift) & 0xff) + ((b >> shift) & 0xff)) << shift;
    return result;
}

// First come the cases that need no codec, then the general mixture. FLAGS selects one of three
// modes: plain blend, blend keeping the destination's alpha, or blend keeping its colour.
template <uint32_t D, uint32_t S, uint32_t FLAGS>
void BlendDxtBlock(uint8_t* dest, const uint8_t* source) {
    constexpr bool destWide = D != GR_FORMAT_DXT1;
    constexpr bool premultipliedSource = S == GR_FORMAT_DXT2 || S == GR_FORMAT_DXT4;
    if (DxtBlockOpaque(source, S)) {
        if constexpr (FLAGS == GR_BLT_BLEND) {
            // At full alpha premultiplied and straight colours are the same, so an opaque DXT2
            // block can be copied into DXT3 unchanged.
            if constexpr (D == S || (D == GR_FORMAT_DXT3 && S == GR_FORMAT_DXT2)) {
                MemCopy(dest, source, destWide ? 16 : 8);
                return;
            } else if constexpr (D == GR_FORMAT_DXT1) {
                MemCopy(dest, source + 8, 8);
                return;
            }
        } else if constexpr (FLAGS == (GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA)) {
            if constexpr (destWide) {
                MemCopy(dest + 8, source + 8, 8);
                return;
            } else if constexpr (S == GR_FORMAT_DXT5) {
                // Copying the colour half replaces the destination's indices, and with them its
                // transparency, so this is done only when the destination is in the four-colour
                // mode. Otherwise the pixels are mixed one by one below.
                if (DxtColorOpaque(dest)) {
                    MemCopy(dest, source + 8, 8);
                    return;
                }
            }
        } else {
            MemCopy(dest, source, 8);   // keeping the destination colour: the alpha half
            return;
        }
    }
    // Returning here is more than a saving: decoding and encoding again could change the
    // destination's bits although the blend has no effect.
    if (DxtBlockTransparent(source, S))
        return;

    uint32_t alphaEnc, colorMode;
    DxtFormatParams(D, &alphaEnc, &colorMode);
    uint32_t d[BLT_BLOCK_PIXELS], s[BLT_BLOCK_PIXELS], levels[BLT_BLOCK_PIXELS];
    DxtDecodeBlock(d, dest, alphaEnc, colorMode);   // premultiplied destinations divided
    DecodeStored(s, levels, source, S);
    for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i) {
        uint32_t alpha;
        uint32_t colour;
        if constexpr (FLAGS == (GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB)) {
            // Only alpha changes in this mode; the colour goes back into the encoder as it was
            // decoded.
            colour = d[i] & 0xffffff;
            alpha = std::max(s[i] >> 24, d[i] >> 24);
        } else {
            uint32_t e = levels[i];
            // A premultiplied source is already scaled by its alpha, so scaling it again would
            // darken it. A straight one is scaled here by blending against black, and the
            // destination gets the remaining weight.
            uint32_t a = premultipliedSource ? s[i] & 0xffffff : PxBlendChannels(s[i], 0, e);
            uint32_t b = PxBlendChannels(0, d[i], e);
            // Saturation is needed because a stored premultiplied colour may exceed what its alpha
            // allows, and the sum could then pass 255.
            colour = SaturatingAdd(a, b);
            alpha =
                FLAGS & GR_BLT_PRESERVE_DEST_ALPHA ? d[i] >> 24 : std::max(s[i] >> 24, d[i] >> 24);
        }
        d[i] = (alpha << 24) | colour;
    }
    uint32_t words[4], count;
    DxtEncodeBlock(words, &count, d, alphaEnc, colorMode);
    StoreWords(dest, words, count);
}

// DXT1 over DXT1 is a choice per pixel, not a mixture.
template <uint32_t FLAGS>
void BlendDxt1Block(uint8_t* dest, const uint8_t* source) {
    if (FLAGS == GR_BLT_BLEND && DxtColorOpaque(source)) {
        MemCopy(dest, source, 8);
        return;
    }
    if (DxtColorAllTransparent(source))
        return;
    uint32_t d[BLT_BLOCK_PIXELS], s[BLT_BLOCK_PIXELS];
    DxtDecodeBlock(d, dest, 1, 0);
    DxtDecodeBlock(s, source, 1, 0);
    for (uint32_t i = 0; i < BLT_BLOCK_PIXELS; ++i) {
        // Transparency is read from the mode and the index, the same test the other DXT1 functions
        // here use.
        bool sourceClear = !DxtColorOpaque(source) && DxtColorIndex(source, i) == 3;
        if (sourceClear)
            continue;
        d[i] = FLAGS == GR_BLT_BLEND ? s[i] : (d[i] & 0xff000000) | (s[i] & 0xffffff);
    }
    uint32_t words[4], count;
    DxtEncodeBlock(words, &count, d, 1, 0);
    StoreWords(dest, words, 2);
}

// Sends DXT1 over DXT1 to the per-pixel choice and other pairs to the mixture. The byte sizes
// passed to BltBlocks must match the formats, since they set the step from block to block.
template <uint32_t D, uint32_t S, uint32_t FLAGS>
void RegisterDxtBlend() {
    constexpr uint32_t destBytes = D == GR_FORMAT_DXT1 ? 8 : 16;
    constexpr uint32_t sourceBytes = S == GR_FORMAT_DXT1 ? 8 : 16;
    if constexpr (D == GR_FORMAT_DXT1 && S == GR_FORMAT_DXT1)
        ImgBltRegister(D, S, FLAGS, BltBlocks<8, 8, BlendDxt1Block<FLAGS>>);
    else
        ImgBltRegister(D, S, FLAGS, BltBlocks<destBytes, sourceBytes, BlendDxtBlock<D, S, FLAGS>>);
}

template <uint32_t D>
void RegisterEncoder() {
    ImgBltRegister(D, GR_FORMAT_ARGB_8888, 0, BltEncode<D, GR_FORMAT_ARGB_8888>);
}

// Registers the plain and the alpha-keeping blend. Having ARGB 8888 as source, they can also be
// the second pass for source formats without a direct blend.
template <uint32_t D>
void RegisterPixelBlends() {
    ImgBltRegister(D, GR_FORMAT_ARGB_8888, GR_BLT_BLEND,
                   BltBlendPixels<D, GR_FORMAT_ARGB_8888, GR_BLT_BLEND>);
    ImgBltRegister(
        D, GR_FORMAT_ARGB_8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
        BltBlendPixels<D, GR_FORMAT_ARGB_8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA>);
}

}   // namespace

// The ARGB 8888 entries matter most: they are the first pass for conversions out of DXT that have
// no direct blitter.
void ImgRegisterDxtDecoders() {
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT2, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXT2>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT3, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXT3>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT4, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXT4>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT5, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXT5>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTA, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXTA>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTL, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXTL>);
    ImgBltRegister(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN, 0,
                   BltDecode<GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN>);

    // Direct routes to common pixel formats, which avoid the intermediate image.
    ImgBltRegister(GR_FORMAT_RGB_565, GR_FORMAT_DXT1, 0,
                   BltDecode<GR_FORMAT_RGB_565, GR_FORMAT_DXT1>);
    ImgBltRegister(GR_FORMAT_L_8, GR_FORMAT_DXT1, 0, BltDecode<GR_FORMAT_L_8, GR_FORMAT_DXT1>);
    ImgBltRegister(GR_FORMAT_A_8, GR_FORMAT_DXT1, 0, BltDecode<GR_FORMAT_A_8, GR_FORMAT_DXT1>);
    ImgBltRegister(GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1, 0,
                   BltDecode<GR_FORMAT_ARGB_1555, GR_FORMAT_DXT1>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2, 0,
                   BltDecode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT2>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3, 0,
                   BltDecode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT3>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4, 0,
                   BltDecode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT4>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5, 0,
                   BltDecode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXT5>);
    ImgBltRegister(GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA, 0,
                   BltDecode<GR_FORMAT_ARGB_4444, GR_FORMAT_DXTA>);
    ImgBltRegister(GR_FORMAT_RGB_565, GR_FORMAT_DXTL, 0,
                   BltDecode<GR_FORMAT_RGB_565, GR_FORMAT_DXTL>);

    // Block to block conversions. The two numbers are the destination and source block sizes in
    // bytes and must agree with what the named function reads and writes.
    ImgBltRegister(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, BltBlocks<16, 8, Dxt3FromDxt1>);
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, BltBlocks<16, 8, Dxt5FromDxt1>);
    ImgBltRegister(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0, BltBlocks<8, 16, Dxt1FromDxt3>);
    ImgBltRegister(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, BltBlocks<16, 16, Dxt3FromDxt5>);
    ImgBltRegister(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0, BltBlocks<8, 16, Dxt1FromDxtl>);
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, BltBlocks<16, 8, Dxt5FromDxta>);

    // Replacement of the alpha half under the preserve flag; no blending is involved.
    ImgBltRegister(GR_FORMAT_DXT3, GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB,
                   BltBlocks<16, 16, AlphaHalfFromBlock>);
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB,
                   BltBlocks<16, 16, AlphaHalfFromBlock>);
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB,
                   BltBlocks<16, 8, AlphaHalfFromBlock>);
    ImgBltRegister(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB,
                   BltBlocks<16, 8, Dxt3AlphaFromDxta>);
    ImgBltRegister(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB,
                   BltBlocks<8, 8, Dxt1TransparencyFromDxt1>);
}

// The flagless encoders from ARGB 8888 double as the second pass for conversions into DXT.
void ImgRegisterDxtEncoders() {
    RegisterEncoder<GR_FORMAT_DXT1>();
    RegisterEncoder<GR_FORMAT_DXT2>();
    RegisterEncoder<GR_FORMAT_DXT3>();
    RegisterEncoder<GR_FORMAT_DXT4>();
    RegisterEncoder<GR_FORMAT_DXT5>();
    RegisterEncoder<GR_FORMAT_DXTA>();
    RegisterEncoder<GR_FORMAT_DXTL>();
    RegisterEncoder<GR_FORMAT_DXTN>();
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, 0,
                   BltEncode<GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444>);

    // These keys carry a preserve flag and take ARGB 8888, so ImgBltFindPasses can end with them
    // for a source that has no direct route, passing the flag to the second pass.
    ImgBltRegister(GR_FORMAT_DXT3, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                   BltEncodeAlphaOnly<GR_FORMAT_DXT3>);
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                   BltEncodeAlphaOnly<GR_FORMAT_DXT5>);
    ImgBltRegister(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_RGB,
                   BltDxt1Merge<GR_BLT_PRESERVE_DEST_RGB>);
    ImgBltRegister(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, GR_BLT_PRESERVE_DEST_ALPHA,
                   BltDxt1Merge<GR_BLT_PRESERVE_DEST_ALPHA>);

    RegisterPixelBlends<GR_FORMAT_DXT1>();
    RegisterPixelBlends<GR_FORMAT_DXT2>();
    RegisterPixelBlends<GR_FORMAT_DXT3>();
    RegisterPixelBlends<GR_FORMAT_DXT4>();
    RegisterPixelBlends<GR_FORMAT_DXT5>();
    RegisterPixelBlends<GR_FORMAT_DXTA>();
    RegisterPixelBlends<GR_FORMAT_DXTL>();
    ImgBltRegister(GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, GR_BLT_BLEND,
                   BltBlendPixels<GR_FORMAT_DXT5, GR_FORMAT_ARGB_4444, GR_BLT_BLEND>);

    constexpr uint32_t blend = GR_BLT_BLEND;
    constexpr uint32_t keepAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
    constexpr uint32_t keepColour = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
    // Pairs left out still work when both passes exist: a plain blend of DXT1 over DXT5 decodes to
    // ARGB 8888 and then uses the pixel blend, at the cost of the whole-block shortcuts.
    RegisterDxtBlend<GR_FORMAT_DXT1, GR_FORMAT_DXT1, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT2, GR_FORMAT_DXT2, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT3, GR_FORMAT_DXT3, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT4, GR_FORMAT_DXT4, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT5, GR_FORMAT_DXT5, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT3, GR_FORMAT_DXT2, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT1, GR_FORMAT_DXT2, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT1, GR_FORMAT_DXT3, blend>();
    RegisterDxtBlend<GR_FORMAT_DXT1, GR_FORMAT_DXT1, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT2, GR_FORMAT_DXT2, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT3, GR_FORMAT_DXT3, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT4, GR_FORMAT_DXT4, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT5, GR_FORMAT_DXT5, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT3, GR_FORMAT_DXT2, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT1, GR_FORMAT_DXT5, keepAlpha>();
    RegisterDxtBlend<GR_FORMAT_DXT5, GR_FORMAT_DXT5, keepColour>();
}
