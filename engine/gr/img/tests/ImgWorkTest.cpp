// Scaling, alpha sampling and unpacking, and colour adjustment.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// A DXT5 block with the given endpoints and one index for every texel but texel 0.
void Dxt5Block(uint8_t* block, uint32_t a0, uint32_t a1, uint64_t indices) {
    std::memset(block, 0, 16);
    block[0] = uint8_t(a0);
    block[1] = uint8_t(a1);
    for (uint32_t b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(indices >> (8 * b));
}

}   // namespace

TEST(ImgScale, HalvingWrapsAndWeighsByAlpha) {
    // 2 x 2 to 1 x 1: every tap wraps onto the four pixels, so the result is their mean.
    const uint32_t source[4] = {0xff000000, 0xff0000ff, 0xff0000ff, 0xff000000};
    uint32_t dest = 0;
    ImgScale(&dest, {1, 1}, source, {2, 2}, 1.0f);
    EXPECT_EQ(dest, 0xff000080u);

    // Opaque stays opaque; transparent stays transparent with plainly filtered colour.
    std::vector<uint32_t> opaque(64), clear(64), out(16);
    for (uint32_t i = 0; i < 64; ++i) {
        opaque[i] = 0xff000000 | (i * 0x030507);
        clear[i] = i * 0x030507;
    }
    ImgScale(out.data(), {4, 4}, opaque.data(), {8, 8}, 1.0f);
    for (uint32_t v : out)
        EXPECT_EQ(v >> 24, 255u);
    ImgScale(out.data(), {4, 4}, clear.data(), {8, 8}, 1.0f);
    for (uint32_t v : out)
        EXPECT_EQ(v >> 24, 0u);
}

// The halving path's constant weights hold for every sharpness, not only those whose closed
// forms round like the kernel: a flat opaque image halves to itself.
TEST(ImgScale, HalvingTakesEverySharpnessFromZeroToTwo) {
    std::vector<uint32_t> flat(16, 0xff4080c0), out(4);
    ErrAssertSetRecordMode(true);
    for (uint32_t step = 0; step <= 200; ++step) {
        float sharpness = float(step) / 100.0f;
        SCOPED_TRACE(sharpness);
        ImgScale(out.data(), {2, 2}, flat.data(), {4, 4}, sharpness);
        for (uint32_t v : out)
            EXPECT_EQ(v, 0xff4080c0u);
    }
    EXPECT_EQ(ErrAssertRecordedCount(), 0u);
    ErrAssertSetRecordMode(false);
}

TEST(ImgScale, ZeroSharpnessNeverOvershoots) {
    const uint32_t source[4] = {0xff101010, 0xfff0f0f0, 0xff101010, 0xfff0f0f0};
    std::vector<uint32_t> out(7);
    ImgScale(out.data(), {7, 1}, source, {4, 1}, 0.0f);
    for (uint32_t v : out) {
        EXPECT_GE(v & 0xff, 0x10u);
        EXPECT_LE(v & 0xff, 0xf0u);
    }
}

// Halving a 4 x 4 tile whose inner 2 x 2 (the centre taps of destination pixel 0, 0) differs
// from the ring around it. At sharpness 1 the ring's negative weights nearly cancel the alpha,
// and the alpha-weighted colour must still come from the colours that were there.
TEST(ImgScale, PartlyTransparentColourKeepsToItsSources) {
    struct Case {
        const char* name;
        uint32_t inner, ring;
        float sharpness;
        uint32_t want;
    };
    const Case cases[] = {
        // Alpha 1.875 out of 93 and 255: the quotient alone lands far outside the greys. The
        // result is the plainly filtered colour, as sharpening overshoots the two greys.
        {"grey cancelling alpha", 0x5d85817b, 0xff8a8680, 1.0f, 0x02827e78},
        {"grey cancelling alpha, ring darker", 0x5d85817b, 0xff7f7b75, 1.0f, 0x0288847e},
        {"opaque", 0xff85817b, 0xff8a8680, 1.0f, 0xff827e78},
        {"transparent", 0x0085817b, 0x008a8680, 1.0f, 0x00827e78},
        {"partial, no cancellation", 0x8085817b, 0x808a8680, 0.5f, 0x8084807a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> tile(16, c.ring), out(4);
        for (uint32_t i : {0u, 1u, 4u, 5u})
            tile[i] = c.inner;
        ImgScale(out.data(), {2, 2}, tile.data(), {4, 4}, c.sharpness);
        EXPECT_EQ(out[0], c.want) << std::hex << out[0];
    }
}

TEST(ImgAlpha, SamplesDxt5Texels) {
    // Six-value block: indices 2 to 5 in texels 0 to 3, 6 and 7 in texels 4 and 5.
    uint8_t level[32];
    Dxt5Block(level, 0, 255, 2 | 3 << 3 | 4 << 6 | 5 << 9 | 6 << 12 | 7 << 15);
    Dxt5Block(level + 16, 255, 0, 2);
    const uint32_t want[] = {51, 102, 153, 204};
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {x / 7.0f + 0.001f, 0}), want[x]);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {0, 1 / 3.0f + 0.01f}), 0u);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {1 / 7.0f + 0.001f, 0.34f}), 255u);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {0.58f, 0}), 219u);   // x 4
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {0.5f, 0}), 204u);    // x 3

    // A 2 x 8 level: y >= 4 reads the second block.
    uint8_t tall[32];
    Dxt5Block(tall, 10, 10, 0);
    Dxt5Block(tall + 16, 90, 90, 0);
    EXPECT_EQ(ImgSampleAlpha(tall, GR_FORMAT_DXT5, {2, 8}, {1, 1}), 90u);

    ErrAssertSetRecordMode(true);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT3, {8, 4}, {0, 0}), 255u);
    EXPECT_EQ(ImgSampleAlpha(level, GR_FORMAT_DXT5, {8, 4}, {1.5f, 0}), 255u);
    EXPECT_EQ(ErrAssertRecordedCount(), 2u);
    EXPECT_STREQ(ErrAssertLastRecorded(), "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1");
    ErrAssertSetRecordMode(false);
}

TEST(ImgAlpha, UnpacksEitherHalf) {
    struct Case {
        uint32_t selector, in, out;
    };
    for (const Case& c : {Case{1, 127, 254}, Case{1, 128, 255}, Case{0, 128, 0}, Case{0, 255, 254},
                          Case{0, 127, 0}}) {
        uint32_t pixel = (c.in << 24) | 0x123456;
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(&pixel)};
        ImgUnpackAlpha(levels, GR_FORMAT_ARGB_8888, {1, 1}, 1, c.selector);
        EXPECT_EQ(pixel, (c.out << 24) | 0x123456);
    }
    // A DXT5 block whose endpoints and first indices are 0 stays as it is; others re-encode.
    uint8_t blocks[32];
    Dxt5Block(blocks, 0, 0, uint64_t(7) << 40);
    Dxt5Block(blocks + 16, 100, 100, 0);
    uint8_t keep[16];
    std::memcpy(keep, blocks, 16);
    uint8_t* levels[1] = {blocks};
    ImgUnpackAlpha(levels, GR_FORMAT_DXT5, {8, 4}, 1, 1);
    EXPECT_EQ(std::memcmp(blocks, keep, 16), 0);
    uint32_t pixels[16] = {};
    DxtDecodeAlphaHalf(pixels, blocks + 16);
    EXPECT_EQ(pixels[0] >> 24, 200u);
}

TEST(ImgAdjust, ContrastAndBrightness) {
    ImgColorMatrix matrix;
    ImgColorMatrixIdentity(&matrix);
    ImgColorMatrixBrightnessContrast(0, 2, &matrix);
    uint32_t pixel = ImgArgb(0x33, 64, 128, 200);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(&pixel)};
    ImgAdjustColor(levels, GR_FORMAT_ARGB_8888, {1, 1}, 1, &matrix);
    EXPECT_EQ(pixel, ImgArgb(0x33, 0, 128, 255));

    ImgColorMatrixIdentity(&matrix);
    ImgColorMatrixBrightnessContrast(0.5f, 1, &matrix);
    pixel = ImgArgb(0x44, 10, 20, 30);
    ImgAdjustColor(levels, GR_FORMAT_ARGB_8888, {1, 1}, 1, &matrix);
    EXPECT_EQ(pixel, ImgArgb(0x44, 138, 148, 158));

    // The hue rotation in single precision loses one level on white.
    ImgColorMatrixIdentity(&matrix);
    ImgColorMatrixHueSaturation(0, 1, 1, &matrix);
    pixel = 0xffffffff;
    ImgAdjustColor(levels, GR_FORMAT_ARGB_8888, {1, 1}, 1, &matrix);
    EXPECT_EQ(pixel, 0xfffefefeu);

    // AL 8: the byte is luminance and alpha at once, so brightening raises alpha too.
    ImgColorMatrixIdentity(&matrix);
    ImgColorMatrixBrightnessContrast(0.25f, 1, &matrix);
    uint8_t al8 = 100;
    uint8_t* byteLevels[1] = {&al8};
    ImgAdjustColor(byteLevels, GR_FORMAT_AL_8, {1, 1}, 1, &matrix);
    EXPECT_EQ(al8, 164);
}

TEST(ImgAdjust, Dxt1EndpointSwapFlipsLowIndexBits) {
    // Inverting the colours reverses the endpoint order of a four-colour block.
    ImgColorMatrix invert = {{{-1, 0, 0, 255}, {0, -1, 0, 255}, {0, 0, -1, 255}}};
    uint8_t block[8];
    ImgStore16(block, 0xf800);       // red
    ImgStore16(block + 2, 0x0010);   // dark blue
    ImgStore32(block + 4, 0xe4e4e4e4);
    uint8_t* levels[1] = {block};
    ImgAdjustColor(levels, GR_FORMAT_DXT1, {4, 4}, 1, &invert);
    EXPECT_GT(ImgLoad16(block), ImgLoad16(block + 2));
    EXPECT_EQ(ImgLoad32(block + 4), 0xe4e4e4e4u ^ 0x55555555u);
    uint32_t pixels[16];
    DxtDecodeBlock(pixels, block, 1, 0);
    EXPECT_EQ(pixels[0] & 0xffffff, 0x00ffffu);   // was red

    // A transparent texel of a three-colour block stays transparent.
    ImgStore16(block, 0x0010);
    ImgStore16(block + 2, 0xf800);
    ImgStore32(block + 4, 0xffffff00);
    ImgAdjustColor(levels, GR_FORMAT_DXT1, {4, 4}, 1, &invert);
    DxtDecodeBlock(pixels, block, 1, 0);
    EXPECT_EQ(pixels[15] >> 24, 0u);
    EXPECT_EQ(pixels[0] >> 24, 255u);
}

TEST(ImgAdjust, WalksEveryLevel) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_RGB_565, {8, 2}, 4, nullptr);
    for (uint32_t level = 0; level < 4; ++level)
        std::memset(bits[level], 0, ImgCalcFormatLevelSize(GR_FORMAT_RGB_565, {8, 2}, level));
    ImgColorMatrix matrix;
    ImgColorMatrixIdentity(&matrix);
    ImgColorMatrixBrightnessContrast(1, 1, &matrix);
    ImgAdjustColor(bits, GR_FORMAT_RGB_565, {8, 2}, 4, &matrix);
    EXPECT_EQ(ImgLoad16(bits[0] + 2 * 15), 0xffffu);
    EXPECT_EQ(ImgLoad16(bits[1] + 2 * 3), 0xffffu);
    EXPECT_EQ(ImgLoad16(bits[3]), 0xffffu);
    MemFree(bits);
}
