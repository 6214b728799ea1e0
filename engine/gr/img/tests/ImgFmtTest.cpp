// Pixel formats, the DXT codec, image memory and mip levels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

// Pins the image layer to worked-out values: format classification and conversion, the DXT block
// codec, the memory layout of level chains and cubes, and mip building. Encoder output is words,
// which go through ImgStore32 to become block bytes. The memory tests expect one allocation to
// hold level table, optional palette and pixels, so a single MemFree releases it. The mip tests
// fill level 0 first, since ImgMipBuild derives the lower levels from it.
TEST(ImgFmt, ClassifiesAndConvertsSingleColours) {
    EXPECT_TRUE(ImgFmtClassify(GR_FORMAT_DXTL) & IMG_FMT_COLOR);
    EXPECT_FALSE(ImgFmtClassify(GR_FORMAT_DXTL) & IMG_FMT_ALPHA);
    EXPECT_FALSE(ImgFmtClassify(GR_FORMAT_A_8) & IMG_FMT_COLOR);
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_R_32F), uint32_t(IMG_FMT_LUMINANCE));
    Coord2u block;
    EXPECT_EQ(ImgFmtBlockSize(&block, GR_FORMAT_DXTA)->x, 4u);
    EXPECT_EQ(ImgFmtBlockSize(&block, GR_FORMAT_P_8)->y, 1u);
    EXPECT_EQ(std::u16string(ImgFmtName(GR_FORMAT_ARGB_1555)), u"ARGB 1555");

    // The destination format comes first. Alpha 0x80 sets the one alpha bit and red 255 becomes
    // 31, giving 0x8000 | 31 << 10 = 0xFC00. The luminance below matches a plain mean, 255 / 3 =
    // 0x55.
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, 0x80FF0000), 0xFC00u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_L_8, GR_FORMAT_ARGB_8888, 0x80FF0000), 0x55u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_AL_88, GR_FORMAT_ARGB_8888, 0x80FF0000), 0x8055u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB_8888, GR_FORMAT_XRGB_8888, 0x12345678),
              0xFF345678u);
    EXPECT_EQ(ImgFmtConvertColor(GR_FORMAT_ARGB_8888, GR_FORMAT_A_8, 0x40), 0x40FFFFFFu);
}

TEST(ImgFmt, FormatFromMasksTakesTheFirstMatch) {
    struct Case {
        ImgMasks masks;
        uint32_t luminance;
        uint32_t format;
    };
    // The masks run from blue up: RGB 565 has 0x1f, 0x7e0 and 0xf800. A luminance mask sits in
    // third place, and the alpha mask tells AL 8 from L 8. Masks that fit nothing give GR_FORMATS.
    for (const Case& c :
         {Case{{0xff, 0xff00, 0xff0000, 0}, 0, GR_FORMAT_XRGB_8888},
          Case{{0, 0, 0xff, 0xff}, 1, GR_FORMAT_AL_8}, Case{{0, 0, 0xff, 0}, 1, GR_FORMAT_L_8},
          Case{{0x1f, 0x7e0, 0xf800, 0}, 0, GR_FORMAT_RGB_565},
          Case{{0, 0, 0, 0}, 0, GR_FORMATS}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(ImgFmtFromMasks(c.masks, c.luminance), c.format);
    }
}

TEST(DxtCodec, EncoderEdgeCases) {
    // Every alpha below 128: all indices 3, the first pixel's colour in the endpoints.
    uint32_t pixels[16];
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i * 0x0f0f0f) | 0x10000000;
    pixels[0] = 0x00ff0000;
    uint32_t words[4], count;
    DxtEncodeBlock(words, &count, pixels, 1, 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(words[1], 0xffffffffu);
    // Red is 0xf800 in 565. The first endpoint is one less, 0xf7ff, because only c0 <= c1 selects
    // the three-colour mode in which index 3 means transparent.
    EXPECT_EQ(words[0] >> 16, 0xf800u);
    EXPECT_EQ(words[0] & 0xffff, 0xf7ffu);

    // Alphas only 0 or 255: six-value mode, every index 6 or 7.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = (i & 1 ? 0xff000000 : 0) | 0x336699;
    DxtEncodeBlock(words, &count, pixels, 3, 0);
    ASSERT_EQ(count, 4u);
    // Alpha endpoints with a0 <= a1 select the mode where indices 6 and 7 stand for exactly 0 and
    // 255, whatever the endpoints are.
    EXPECT_LE(words[0] & 0xff, (words[0] >> 8) & 0xff);
    // The 48 index bits follow the two endpoint bytes: 16 in the top of words[0], then 32 in
    // words[1], 3 bits per pixel.
    uint64_t indices = (uint64_t(words[1]) << 16) | (words[0] >> 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ((indices >> (3 * i)) & 7, i & 1 ? 7u : 6u);

    // Solid white in the DXT1 variant: three-colour mode, index 2.
    uint32_t half[2];
    DxtEncodeSolidColor(half, 0xffffffff, true);
    // Equal endpoints also mean three-colour mode; index 2 is their midpoint, so white again, and
    // binary 10 sixteen times is 0xaaaaaaaa.
    EXPECT_EQ(half[0], 0xffffffffu);
    EXPECT_EQ(half[1], 0xaaaaaaaau);
}

TEST(DxtCodec, ThreeColourIndexThreeIsTheMidColourTransparent) {
    uint8_t block[8];
    ImgStore16(block, 0x001f);       // blue
    ImgStore16(block + 2, 0xf800);   // red: c0 <= c1, three-colour mode
    ImgStore32(block + 4, 0xffffffff);
    uint32_t pixels[16];
    DxtDecodeBlock(pixels, block, 1, 0);
    // Index 3 keeps the midpoint of red and blue, 255 / 2 rounded up to 0x80, instead of turning
    // black; only alpha becomes 0.
    EXPECT_EQ(pixels[0], 0x00800080u);
}

TEST(DxtCodec, RoundTripsStayCloseForEveryFormat) {
    uint32_t source[16];
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = ImgArgb(255 - i * 9, 40 + i * 3, 200 - i * 3, 90 + i);
    for (uint32_t format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        SCOPED_TRACE(format);
        uint32_t alphaEnc, colorMode;
        DxtFormatParams(format, &alphaEnc, &colorMode);
        uint32_t pixels[16], words[4], count;
        std::memcpy(pixels, source, sizeof(pixels));
        DxtEncodeBlock(words, &count, pixels, alphaEnc, colorMode);
        uint8_t block[16];
        for (uint32_t w = 0; w < count; ++w)
            ImgStore32(block + 4 * w, words[w]);
        uint32_t decoded[16];
        DxtDecodeBlock(decoded, block, alphaEnc, colorMode);
        // DXT3 stores alpha in 4 bits, in steps of 17, so even the nearest value can be 8 off; 12
        // also leaves room for 565 endpoints and few blends.
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t shift = 0; shift < 32; shift += 8)
                EXPECT_NEAR(int((decoded[i] >> shift) & 0xff), int((source[i] >> shift) & 0xff),
                            12);
    }
}

TEST(ImgMem, LevelCountsSizesAndSlots) {
    EXPECT_EQ(ImgCalcLevelCount({256, 64}), 9u);
    EXPECT_EQ(ImgCalcLevelCount({1, 1}), 1u);
    // The count rounds instead of cutting down: 384 is 1.5 times 256 and gets a tenth level, 320
    // is 1.25 times and does not.
    EXPECT_EQ(ImgCalcLevelCount({384, 1}), 10u);
    EXPECT_EQ(ImgCalcLevelCount({320, 1}), 9u);
    EXPECT_EQ(ImgCalcLevelCount({6, 1}), 4u);

    uint8_t** dxt = ImgMemAlloc(GR_FORMAT_DXT1, {256, 256}, 0, nullptr);
    const uint32_t sizes[] = {32768, 8192, 2048, 512, 128, 32, 8, 8, 8};
    for (uint32_t level = 0; level < 9; ++level) {
        EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, level), sizes[level]);
        EXPECT_TRUE(dxt[level]);
    }
    EXPECT_FALSE(dxt[9]);
    EXPECT_EQ(dxt[8] - reinterpret_cast<uint8_t*>(dxt), ptrdiff_t(14 * sizeof(void*)));
    EXPECT_TRUE(ImgMemValidate(dxt, GR_FORMAT_DXT1, {256, 256}, 0, nullptr));
    dxt[10] = dxt[0];   // a non-null entry after the last level
    EXPECT_FALSE(ImgMemValidate(dxt, GR_FORMAT_DXT1, {256, 256}, 0, nullptr));
    MemFree(dxt);

    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    uint8_t** one = ImgMemAlloc(GR_FORMAT_ARGB_8888, {1, 1}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(one[0] - reinterpret_cast<uint8_t*>(one), ptrdiff_t(12 * sizeof(void*)));
    MemFree(one);

    uint8_t** p8 = ImgMemAlloc(GR_FORMAT_P_8, {4, 4}, 0, &palette);
    uint8_t* base = reinterpret_cast<uint8_t*>(p8);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(palette), base + 12 * sizeof(void*));
    // The palette takes 256 entries of 4 bytes. Levels follow smallest first, and the 1 x 1 level
    // fills 4 bytes for its single one, so the 2 x 2 level starts 4 further on.
    EXPECT_EQ(p8[2], base + 12 * sizeof(void*) + 1024);
    EXPECT_EQ(p8[1], p8[2] + 4);
    EXPECT_EQ(p8[0], p8[1] + 4);
    EXPECT_TRUE(ImgMemValidate(p8, GR_FORMAT_P_8, {4, 4}, 0, palette));
    MemFree(p8);
}

TEST(ImgMem, ResizingTheTopKeepsTheOtherLevelsInPlace) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr);
    for (uint32_t level = 0; level < 3; ++level)
        std::memset(bits[level], int(0x10 + level), ImgCalcFormatLevelSize(0, {4, 4}, level));
    uint8_t* base = reinterpret_cast<uint8_t*>(bits);
    ptrdiff_t offsets[3];
    for (uint32_t level = 0; level < 3; ++level)
        offsets[level] = bits[level] - base;
    // The largest level lies at the end of the block, so adding one leaves the others at their
    // offsets and old level n becomes n + 1. Offsets are compared, not addresses, because the call
    // may return another block.
    bits = ImgMemResize(bits, GR_FORMAT_ARGB_8888, {8, 8}, 0);
    base = reinterpret_cast<uint8_t*>(bits);
    ASSERT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {8, 8}, 0, nullptr));
    for (uint32_t level = 0; level < 3; ++level) {
        EXPECT_EQ(bits[level + 1] - base, offsets[level]);
        EXPECT_EQ(bits[level + 1][0], 0x10 + level);
    }
    bits = ImgMemResize(bits, GR_FORMAT_ARGB_8888, {4, 4}, 0);
    base = reinterpret_cast<uint8_t*>(bits);
    EXPECT_TRUE(ImgMemValidate(bits, GR_FORMAT_ARGB_8888, {4, 4}, 0, nullptr));
    for (uint32_t level = 0; level < 3; ++level) {
        EXPECT_EQ(bits[level][0], 0x10 + level);
        EXPECT_EQ(bits[level] - base, offsets[level]);
    }
    MemFree(bits);

    uint8_t*** cube = ImgMemAllocCube(GR_FORMAT_DXT5, {16, 16}, 0);
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_DXT5, {16, 16}, 0));
    MemFree(cube);
    // A full ARGB 8888 chain ends in a 4-byte level: every face's level table still lies on a
    // pointer boundary.
    cube = ImgMemAllocCube(GR_FORMAT_ARGB_8888, {8, 8}, 0);
    EXPECT_TRUE(ImgMemValidateCube(cube, GR_FORMAT_ARGB_8888, {8, 8}, 0));
    // One face's pixels take 256 + 64 + 16 + 4 = 340 bytes, no multiple of 8, so with 8-byte
    // pointers the next table needs padding before it.
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cube[face]) % alignof(uint8_t*), 0u) << face;
        cube[face][3][0] = uint8_t(face);
    }
    MemFree(cube);
}

TEST(ImgMip, AlphaWeightingKeepsTransparentColourOut) {
    uint32_t source[4] = {0xff0000ff, 0xff0000ff, 0xff0000ff, 0x00ff0000};
    uint32_t dest = 0;
    uint8_t* levels[2] = {reinterpret_cast<uint8_t*>(source), reinterpret_cast<uint8_t*>(&dest)};
    ImgMipBuild(levels, GR_FORMAT_ARGB_8888, {2, 2}, nullptr, 1, 2);
    // Alpha is the plain mean, 3 * 255 / 4 = 191 = 0xbf. Colour is weighted by alpha, so the
    // transparent red adds nothing and blue stays 0xff.
    EXPECT_EQ(dest, 0xbf0000ffu);

    uint16_t mixed[4] = {0x8000 | (31 << 10), 0x8000, 0, 0};   // two opaque, two transparent
    uint16_t out = 0;
    uint8_t* levels1555[2] = {reinterpret_cast<uint8_t*>(mixed), reinterpret_cast<uint8_t*>(&out)};
    ImgMipBuild(levels1555, GR_FORMAT_ARGB_1555, {2, 2}, nullptr, 1, 2);
    // Two opaque pixels of four are enough to set the alpha bit, and the colour is the mean of
    // those two: 31 / 2 = 15.
    EXPECT_EQ(out, 0x8000 | (15 << 10));
    mixed[1] = 0;
    ImgMipBuild(levels1555, GR_FORMAT_ARGB_1555, {2, 2}, nullptr, 1, 2);
    // One opaque pixel of four leaves the alpha bit clear, yet the colour still comes from that
    // pixel alone.
    EXPECT_EQ(out, 31 << 10);
}

TEST(ImgMip, ChainOfEightByTwoShrinksBothThenWidth) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_L_8, {8, 2}, 0, nullptr);
    const uint8_t top[16] = {0, 4, 8, 12, 16, 20, 24, 28, 4, 8, 12, 16, 20, 24, 28, 32};
    std::memcpy(bits[0], top, 16);
    ImgMipBuild(bits, GR_FORMAT_L_8, {8, 2}, nullptr, 1, 4);
    // The first value is (0 + 4 + 4 + 8) / 4 = 4. From here the height is 1, so later levels
    // average pairs: (4 + 12) / 2 = 8.
    const uint8_t level1[4] = {4, 12, 20, 28};   // 2 x 2 means
    EXPECT_EQ(std::memcmp(bits[1], level1, 4), 0);
    EXPECT_EQ(bits[2][0], 8);
    EXPECT_EQ(bits[2][1], 24);
    EXPECT_EQ(bits[3][0], 16);
    MemFree(bits);
}

TEST(ImgMip, DxtLevelsComeFromDecodedBlocks) {
    // A 4 x 4 DXT5 level of one colour and alpha gives a 2 x 2 level of the same.
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT5, {4, 4}, 0, nullptr);
    uint32_t pixels[16];
    for (uint32_t& p : pixels)
        p = 0x80336699;
    uint32_t words[4], count;
    DxtEncodeBlock(words, &count, pixels, 3, 0);
    for (uint32_t w = 0; w < 4; ++w)
        ImgStore32(bits[0] + 4 * w, words[w]);
    ImgMipBuild(bits, GR_FORMAT_DXT5, {4, 4}, nullptr, 1, 3);
    uint32_t top[16], small[16];
    DxtDecodeBlock(top, bits[0], 3, 0);
    DxtDecodeBlock(small, bits[2], 3, 0);
    // bits[2] is the 1 x 1 level, still a whole 16-byte block. It is compared with the decoded
    // top, not with 0x80336699, since encoding may already have shifted that colour.
    EXPECT_EQ(small[0], top[0]);
    MemFree(bits);
}

TEST(ImgRegistry, HoldsEveryConverter) {
    EXPECT_EQ(ImgMipRegisteredCount(), 19u);
    for (uint32_t format : {GR_FORMAT_R_32F, GR_FORMAT_P_8, GR_FORMAT_VU_88, GR_FORMAT_DXTN})
        EXPECT_EQ(ImgMipFindFilter(format), nullptr);
}
