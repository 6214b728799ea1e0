// Blitting: the registry, the pass choice, the drivers and the pixel and DXT blitters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// The registered key sets, by destination: {source, flags...}.
struct KeyRow {
    uint32_t dest;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> sources;
};

// Expands the compact rows into (dest, source, flags) keys, so that {1, {{0, {0, 1}}}} would give
// (1, 0, 0) and (1, 0, 1). The table is written out by hand rather than read from the registry, so
// a blitter that is added or dropped has to be changed here too, along with the count of 154.
std::set<std::tuple<uint32_t, uint32_t, uint32_t>> ExpectedBlitterKeys() {
    std::vector<KeyRow> rows = {
        {0,
         {{0, {0, 1}}, {1, {0}},  {2, {0}},  {3, {0}},  {4, {0}},  {5, {0}},  {6, {0}},  {7, {0}},
          {8, {0}},    {9, {0}},  {10, {0}}, {11, {0}}, {12, {0}}, {13, {0}}, {14, {0}}, {15, {0}},
          {16, {0}},   {17, {0}}, {18, {0}}, {19, {0}}, {20, {0}}, {21, {0}}, {22, {0}}}},
        {1, {{0, {0, 1}}, {1, {0, 1}}}},
        {2,
         {{0, {0, 1}},
          {2, {0, 1}},
          {12, {0}},
          {16, {0}},
          {17, {0}},
          {18, {0}},
          {19, {0}},
          {20, {0}}}},
        {3, {{0, {0, 1}}, {3, {0, 1}}, {15, {0}}}},
        {4, {{0, {0, 1}}, {4, {0, 1}}, {13, {0}}}},
        {5, {{0, {0, 1}}, {5, {0, 1}}, {11, {0}}, {15, {0}}, {21, {0}}}},
        {6, {{0, {0, 1}}, {6, {0, 1}}}},
        {7, {{7, {0}}}},
        {8, {{0, {0, 1}}, {8, {0, 1}}}},
        {9, {{0, {0, 1}}, {9, {0, 1}}}},
        {10, {{0, {0, 1}}, {10, {0, 1}}}},
        {11, {{0, {0, 1}}, {11, {0, 1}}, {15, {0}}}},
        {12, {{0, {0, 1}}, {12, {0, 1}}, {15, {0}}}},
        {13, {{0, {0, 1}}, {13, {0, 1}}}},
        {14, {{0, {0}}, {14, {0, 1}}}},
        {15,
         {{0, {0, 1, 2, 3, 4}}, {15, {0, 1, 3, 4}}, {16, {1}}, {17, {0, 1}}, {19, {3}}, {21, {0}}}},
        {16, {{0, {0, 1, 3}}, {16, {0, 1, 3}}}},
        {17,
         {{0, {0, 1, 3, 4}}, {15, {0}}, {16, {1, 3}}, {17, {0, 1, 3, 4}}, {19, {0}}, {20, {4}}}},
        {18, {{0, {0, 1, 3}}, {18, {0, 1, 3}}}},
        {19, {{0, {0, 1, 3, 4}}, {2, {0, 1}}, {15, {0}}, {19, {0, 1, 3, 4, 5}}, {20, {0, 4}}}},
        {20, {{0, {0, 1, 3}}, {20, {0, 1}}}},
        {21, {{0, {0, 1, 3}}, {21, {0, 1}}}},
        {22, {{0, {0}}, {22, {0}}}},
    };
    // A set drops repeated keys, so a key typed twice doesn't raise the count.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
    for (const KeyRow& row : rows)
        for (const auto& [source, flags] : row.sources)
            for (uint32_t f : flags)
                keys.insert({row.dest, source, f});
    return keys;
}

uint8_t* PixelBytes(void* p) {
    return static_cast<uint8_t*>(p);
}

// Runs one registered blitter over a region.
void RunBlitter(const ImgBlitter* blitter, void* dest, uint32_t destPitch, const void* source,
                uint32_t sourcePitch, Coord2u dims, const uint32_t* sourcePalette = nullptr,
                const uint32_t* destPalette = nullptr, const uint8_t* inverse = nullptr) {
    // A failed ASSERT leaves only this helper. The calling test carries on with its output buffer
    // unwritten, so further failures after this one are just its consequence.
    ASSERT_TRUE(blitter);
    blitter->Blt(PixelBytes(dest), destPalette, inverse, destPitch,
                 static_cast<const uint8_t*>(source), sourcePalette, sourcePitch, &dims);
}

// Runs a one-level 4 x 4 blit purely to read back the pass count; the pixel results are thrown
// away.
uint32_t Passes(uint32_t dest, uint32_t source, uint32_t flags, const uint32_t* destPalette,
                const uint32_t* sourcePalette) {
    // Sixteen words are 64 bytes, enough for 4 x 4 pixels at four bytes each, and more than the
    // single block a DXT format needs.
    std::vector<uint32_t> destPixels(16), sourcePixels(16);
    uint8_t* destLevels[1] = {PixelBytes(destPixels.data())};
    const uint8_t* sourceLevels[1] = {PixelBytes(sourcePixels.data())};
    uint32_t passes = 0;
    ImgBlt(destLevels, destPalette, dest, nullptr, sourceLevels, sourcePalette, source, nullptr,
           {4, 4}, 1, flags, &passes);
    return passes;
}

}   // namespace

// Compares presence in both directions for every format pair, so an unexpected blitter fails as
// surely as an absent one.
TEST(ImgBltRegistry, HoldsExactlyTheListedKeys) {
    auto expected = ExpectedBlitterKeys();
    // Checks the table itself first, so that a typing slip in it isn't mistaken for a registry
    // error.
    EXPECT_EQ(expected.size(), 154u);
    EXPECT_EQ(ImgBltRegisteredCount(), 154u);
    for (uint32_t d = 0; d < GR_FORMATS; ++d)
        for (uint32_t s = 0; s < GR_FORMATS; ++s)
            for (uint32_t f = 0; f < 8; ++f) {
                // The table uses flags up to 5. Going on to 7 proves that lookups for 6 and 7 find
                // nothing.
                const ImgBlitter* blitter = ImgBltFindBlitter(d, s, f);
                EXPECT_EQ(blitter != nullptr, expected.count({d, s, f}) == 1)
                    << d << " <- " << s << " flags " << f;
                if (blitter) {
                    // The blitter found has to carry the key it was looked up by, which catches a
                    // lookup that lands on another entry.
                    EXPECT_TRUE(blitter->destFormat == d && blitter->sourceFormat == s &&
                                blitter->bltFlags == f);
                }
            }
    EXPECT_EQ(ImgAdjRegisteredCount(), 17u);
    EXPECT_EQ(ImgUnpackRegisteredCount(), 4u);
}

// A pair with a usable direct blitter takes one pass, and other pairs take two. Direction matters:
// DXT3 from DXT5 is direct, while DXT5 from DXT3 is not. Between two P_8 images an index can be
// copied only if both palettes agree, so differing palettes cost a second pass, except when
// blending.
TEST(ImgBlt, ChoosesOneOrTwoPasses) {
    // The palettes differ in contents as well as in address, so the cases don't depend on which of
    // the two is compared.
    std::vector<uint32_t> paletteA(256, 0xff000000), paletteB(256, 0xffffffff);
    struct Case {
        uint32_t dest, source, flags;
        bool samePalette;
        uint32_t passes;
    };
    for (const Case& c : {Case{GR_FORMAT_P_8, GR_FORMAT_P_8, 0, false, 2},
                          Case{GR_FORMAT_P_8, GR_FORMAT_P_8, 0, true, 1},
                          Case{GR_FORMAT_P_8, GR_FORMAT_P_8, GR_BLT_BLEND, false, 1},
                          Case{GR_FORMAT_RGB_565, GR_FORMAT_ARGB_4444, 0, true, 2},
                          Case{GR_FORMAT_DXT5, GR_FORMAT_DXT3, 0, true, 2},
                          Case{GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, true, 1}}) {
        SCOPED_TRACE(testing::Message() << c.dest << " <- " << c.source);
        const uint32_t* destPalette = c.dest == GR_FORMAT_P_8 ? paletteA.data() : nullptr;
        const uint32_t* sourcePalette = c.source == GR_FORMAT_P_8
                                            ? (c.samePalette ? paletteA.data() : paletteB.data())
                                            : nullptr;
        EXPECT_EQ(Passes(c.dest, c.source, c.flags, destPalette, sourcePalette), c.passes);
    }
}

// A 4096 x 4096 image has 13 levels down to 1 x 1, and that count already has to fail the
// assertion.
TEST(ImgBlt, TooManyLevelsIsACallerError) {
    // The level pointers stay null, because the assertion is expected to end the process before a
    // pixel is read.
    uint8_t* levels[13] = {};
    const uint8_t* sources[13] = {};
    EXPECT_DEATH(ImgBlt(levels, nullptr, 0, nullptr, sources, nullptr, 0, nullptr, {4096, 4096}, 13,
                        0, nullptr),
                 "levels < MAX_LEVEL_COUNT");
}

TEST(ImgPixelBlitters, ConvertByTheTables) {
    // With a single pixel there is no second row, so the pitch of 64 has no influence on the
    // result.
    auto convert = [](uint32_t dest, uint32_t source, const void* in, void* out) {
        RunBlitter(ImgBltFindBlitter(dest, source, 0), out, 64, in, 64, {1, 1});
    };
    uint32_t argb = ImgArgb(128, 255, 128, 64);
    uint16_t nibbles = 0;
    convert(GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888, &argb, &nibbles);
    // Alpha 128 becomes 8, red 255 becomes 15, green 128 becomes 8 and blue 64 becomes 4, packed
    // from the top nibble down.
    EXPECT_EQ(nibbles, 0x8f84);
    uint32_t back = 0;
    convert(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_4444, &nibbles, &back);
    // Each nibble widens by a factor of 17: 8 gives 136 and 4 gives 68. The round trip therefore
    // doesn't restore 128 and 64.
    EXPECT_EQ(back, ImgArgb(136, 255, 136, 68));

    // As signed bytes these are 0 and -128, the middle and the bottom of the range, which land on
    // 128 and 0.
    const uint8_t vu[2] = {0, 128};
    convert(GR_FORMAT_ARGB_8888, GR_FORMAT_VU_88, vu, &back);
    EXPECT_EQ(back, ImgArgb(255, 128, 0, 255));

    uint16_t rgb565 = 0x8410;   // red 16, green 32, blue 16
    convert(GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, &rgb565, &back);
    // Red and blue widen from 16 of 31 to 132, green from 32 of 63 to 130, so a mid grey comes
    // back slightly uneven.
    EXPECT_EQ(back, ImgArgb(255, 132, 130, 132));

    // The two values on either side of the point where the single alpha bit switches.
    for (uint32_t alpha : {127u, 128u}) {
        uint32_t pixel = ImgArgb(alpha, 10, 20, 30);
        uint16_t out = 0;
        convert(GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_8888, &pixel, &out);
        EXPECT_EQ(bool(out & 0x8000), alpha >= 128);
    }
    const uint8_t byte = 64;
    struct Case {
        uint32_t format;
        uint32_t want;
    };
    // The same byte, 64, is read as alpha and grey together, as opaque grey, and as the alpha of
    // white.
    for (const Case& c : {Case{GR_FORMAT_AL_8, 0x40404040}, Case{GR_FORMAT_L_8, 0xff404040},
                          Case{GR_FORMAT_A_8, 0x40ffffff}}) {
        convert(GR_FORMAT_ARGB_8888, c.format, &byte, &back);
        EXPECT_EQ(back, c.want);
    }
}

TEST(ImgPixelBlitters, BlendsNeverOverflowAndKeepTheLargerAlpha) {
    const ImgBlitter* blend = ImgBltFindBlitter(GR_FORMAT_ARGB_8888, GR_FORMAT_ARGB_8888, 1);
    // Steps of 17 give sixteen alphas from 0 to 255, evenly spaced like the 4-bit blend levels.
    // White over white has to stay white at each: a pair of table entries summing above 255 would
    // carry into the next channel, and one summing below would darken the result.
    for (uint32_t alpha = 0; alpha < 256; alpha += 17) {
        uint32_t source = ImgArgb(alpha, 255, 255, 255), dest = 0xffffffff;
        RunBlitter(blend, &dest, 4, &source, 4, {1, 1});
        EXPECT_EQ(dest, 0xffffffffu);
    }
    // Source alpha 0 leaves the destination's colour alone, and the larger alpha, 200, stays.
    uint32_t source = ImgArgb(0, 1, 2, 3), dest = ImgArgb(200, 40, 50, 60);
    RunBlitter(blend, &dest, 4, &source, 4, {1, 1});
    EXPECT_EQ(dest, ImgArgb(200, 40, 50, 60));
    // Source alpha 255 replaces the colour completely, and 255 now wins over 200.
    source = ImgArgb(255, 1, 2, 3);
    RunBlitter(blend, &dest, 4, &source, 4, {1, 1});
    EXPECT_EQ(dest, ImgArgb(255, 1, 2, 3));
}

// Covers both ends of the inverse palette: how ImgPalCreateInverse picks an index, and how the P_8
// blitter uses it. The table is computed from the palette as it stands at the call, so each
// palette change below needs a new one, and each one is destroyed before the next is made.
TEST(ImgPixelBlitters, PalettedTargetsUseTheInversePalette) {
    std::vector<uint32_t> palette(256, 0xff000000);
    palette[0] = 0;   // the transparent entry
    palette[7] = 0xffff0000;
    palette[9] = 0xff00ff00;
    uint8_t* inverse = ImgPalCreateInverse(palette.data());
    // The slot after the 65536 colours holds the transparent index, here entry 0, whose alpha is
    // the lowest.
    EXPECT_EQ(inverse[65536], 0);
    // 0xf800 is full red in 565 and 0x07e0 is full green, which entries 7 and 9 match exactly.
    EXPECT_EQ(inverse[0xf800], 7);
    EXPECT_EQ(inverse[0x07e0], 9);
    // The last pixel is the same red with alpha 127, one below the threshold of 128, so it has to
    // give the transparent index 0 and not 7.
    const uint32_t pixels[3] = {0xffff0000, 0xff00ff00, 0x7fff0000};
    uint8_t out[3] = {};
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_P_8, GR_FORMAT_ARGB_8888, 0), out, 3, pixels, 12, {3, 1},
               nullptr, palette.data(), inverse);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(out[2], 0);
    ImgPalDestroyInverse(inverse);

    // Identical entries: the lower index wins. No entry opaque enough: the transparent index.
    palette[3] = 0xff00ff00;
    // Entries 3 and 9 are now the same green.
    inverse = ImgPalCreateInverse(palette.data());
    EXPECT_EQ(inverse[0x07e0], 3);
    ImgPalDestroyInverse(inverse);
    // Alpha 64 is too low for an entry to count as a colour match. Entry 5 has the lowest alpha,
    // 16, so it becomes the transparent index, and an arbitrary colour such as 0x1234 maps to it
    // as well.
    std::vector<uint32_t> clear(256, 0x40ffffff);
    clear[5] = 0x10ffffff;
    inverse = ImgPalCreateInverse(clear.data());
    EXPECT_EQ(inverse[0x1234], 5);
    EXPECT_EQ(inverse[65536], 5);
    ImgPalDestroyInverse(inverse);
}

// A direct blitter is a shortcut for going through ARGB 8888, so its output has to be byte for
// byte what the two separate passes give. Otherwise the image would depend on which route a blit
// happened to take.
TEST(ImgBlt, DirectPairsEqualTheirTwoPasses) {
    std::vector<uint32_t> palette(256);
    // Entries below 100 are opaque and the others use their own index as alpha, so the palette has
    // alphas on both sides of the threshold of 128.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = ImgArgb(i < 100 ? 255 : i, i * 7 & 0xff, i * 13 & 0xff, i * 29 & 0xff);
    // 8 x 8 sources of every format with varied bytes (blocks made by the encoder).
    std::vector<uint32_t> argb(64);
    // 255 - i * 3 falls no lower than 66 at i = 63, so the unsigned arithmetic doesn't wrap.
    for (uint32_t i = 0; i < 64; ++i)
        argb[i] = ImgArgb((i * 37) & 0xff, (i * 11) & 0xff, 255 - i * 3, (i * 5) & 0xff);
    for (uint32_t d = 0; d < GR_FORMATS; ++d)
        for (uint32_t s = 0; s < GR_FORMATS; ++s) {
            const ImgBlitter* direct = ImgBltFindBlitter(d, s, 0);
            // Pairs with ARGB 8888 on one side are themselves one of the two passes, so there is
            // nothing to compare them with.
            if (!direct || d == s || d == GR_FORMAT_ARGB_8888 || s == GR_FORMAT_ARGB_8888 ||
                d >= GR_FORMAT_DXT1)   // transcoders derive halves instead
                continue;
            SCOPED_TRACE(testing::Message() << d << " <- " << s);
            // The source: ARGB pixels converted into the source format.
            uint32_t sourcePitch = ImgFmtBitCount(s) * 8 * (s >= GR_FORMAT_DXT1 ? 4 : 1) / 8;
            // A block format's pitch spans four pixel rows: at 4 bits per pixel it is 4 * 8 * 4 /
            // 8 = 16 bytes, or two blocks of 8. Eight times the pitch is then more than the two
            // block rows need.
            std::vector<uint8_t> source(sourcePitch * 8 + 64);
            // These one-byte formats get raw bytes up to 189. For P_8 the route from ARGB would
            // need an inverse palette, and these indices reach both the opaque and the translucent
            // entries.
            if (s == GR_FORMAT_P_8 || s == GR_FORMAT_L_8 || s == GR_FORMAT_A_8) {
                for (uint32_t i = 0; i < 64; ++i)
                    source[i] = uint8_t(i * 3);
            } else {
                RunBlitter(ImgBltFindBlitter(s, GR_FORMAT_ARGB_8888, 0), source.data(), sourcePitch,
                           argb.data(), 32, {8, 8});
            }
            uint32_t destPitch = ImgFmtBitCount(d) * 8 * (d >= GR_FORMAT_DXT1 ? 4 : 1) / 8;
            // Both buffers start with the same filler, so a write past the region by only one of
            // the routes also shows up as a difference.
            std::vector<uint8_t> one(destPitch * 8 + 64, 0x5a), two(destPitch * 8 + 64, 0x5a);
            std::vector<uint32_t> middle(64);
            RunBlitter(direct, one.data(), destPitch, source.data(), sourcePitch, {8, 8},
                       palette.data());
            // The palette goes to the first pass only, because the second starts from plain ARGB
            // pixels.
            RunBlitter(ImgBltFindBlitter(GR_FORMAT_ARGB_8888, s, 0), middle.data(), 32,
                       source.data(), sourcePitch, {8, 8}, palette.data());
            RunBlitter(ImgBltFindBlitter(d, GR_FORMAT_ARGB_8888, 0), two.data(), destPitch,
                       middle.data(), 32, {8, 8});
            EXPECT_EQ(one, two);
        }
}

// A level can be copied only while source and destination offsets both stay whole texels, or share
// the same fraction, after halving; here the levels that fail this are filtered from the level
// above. Each source level has its own blue value, so a result shows which level it came from.
TEST(ImgBltRect, KeepsLevelsExactWhileInPhase) {
    // Source levels filled with one opaque colour each; the destination starts transparent.
    auto fill = [](uint8_t** bits, Coord2u dims, uint32_t levels, bool byLevel) {
        // With byLevel the blue values are 0x10, 0x20, 0x30 and 0x40 for levels 0 to 3. Without
        // it, all pixels are transparent black.
        for (uint32_t level = 0; level < levels; ++level) {
            // Each side halves per level but never drops below one texel.
            uint32_t count = std::max(1u, dims.x >> level) * std::max(1u, dims.y >> level);
            auto* pixels = reinterpret_cast<uint32_t*>(bits[level]);
            for (uint32_t i = 0; i < count; ++i)
                pixels[i] = byLevel ? 0xff000000 | (0x10 * (level + 1)) : 0;
        }
    };
    auto at = [](uint8_t** bits, uint32_t level, uint32_t width, uint32_t x, uint32_t y) {
        return reinterpret_cast<uint32_t*>(bits[level])[y * std::max(1u, width >> level) + x];
    };
    uint8_t** source = ImgMemAlloc(GR_FORMAT_ARGB_8888, {64, 64}, 4, nullptr);
    uint8_t** dest = ImgMemAlloc(GR_FORMAT_ARGB_8888, {64, 64}, 4, nullptr);
    fill(source, {64, 64}, 4, true);
    fill(dest, {64, 64}, 4, false);
    uint32_t passes = 0;
    // The 8 x 8 square at (4, 4) covers texels 4 to 11 on level 0, 2 to 5 on level 1 and 1 to 2 on
    // level 2. On level 3 it would start at 0.5.
    ImgBltRect(dest, nullptr, 0, {4, 4}, {64, 64}, nullptr, source, nullptr, 0, {4, 4, 12, 12},
               {64, 64}, nullptr, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(at(dest, 0, 64, 4, 4), 0xff000010u);
    EXPECT_EQ(at(dest, 0, 64, 11, 11), 0xff000010u);
    // The first texel past the square on each side has to stay transparent, so the right and
    // bottom edges are exclusive.
    EXPECT_EQ(at(dest, 0, 64, 12, 12), 0u);
    EXPECT_EQ(at(dest, 1, 64, 2, 2), 0xff000020u);
    EXPECT_EQ(at(dest, 1, 64, 5, 5), 0xff000020u);
    EXPECT_EQ(at(dest, 1, 64, 6, 5), 0u);
    EXPECT_EQ(at(dest, 2, 64, 1, 1), 0xff000030u);
    EXPECT_EQ(at(dest, 2, 64, 2, 2), 0xff000030u);
    // Level 3 is rebuilt from level 2: one opaque texel of four in each 2 x 2.
    EXPECT_EQ(at(dest, 3, 64, 0, 0), 0x3f000030u);
    // Alpha is 255 / 4, cut down to 63 or 0x3f. The blue stays 0x30 instead of falling to a
    // quarter, so the transparent texels carry no weight in the colour.
    EXPECT_EQ(at(dest, 3, 64, 1, 1), 0x3f000030u);

    // Source at x 2, destination at x 4: level 1 in phase, level 2 (0.5 against 1) not.
    fill(dest, {64, 64}, 4, false);
    ImgBltRect(dest, nullptr, 0, {4, 0}, {64, 64}, nullptr, source, nullptr, 0, {2, 0, 10, 8},
               {64, 64}, nullptr, 4, 0, &passes);
    EXPECT_EQ(at(dest, 1, 64, 2, 0), 0xff000020u);
    // This texel covers level 1 texels 2 and 3 in rows 0 and 1, all of them copied, so their
    // average is still 0x20. A copy from source level 2 would have given 0x30.
    EXPECT_EQ(at(dest, 2, 64, 1, 0), 0xff000020u);   // filtered from level 1, not copied
    MemFree(source);
    MemFree(dest);
}

TEST(ImgBltRect, AZeroWidthRectangleIsReported) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB_8888, {8, 8}, 1, nullptr);
    // The destination starts at x 8 in an image 8 wide, so no column of the 4-wide rectangle lies
    // inside it. The pattern only asks that the message contains "level".
    EXPECT_DEATH(ImgBltRect(bits, nullptr, 0, {8, 0}, {8, 8}, nullptr, bits, nullptr, 0,
                            {0, 0, 4, 4}, {8, 8}, nullptr, 1, 0, nullptr),
                 "level");
    MemFree(bits);
}

// A 6 x 6 region ends in the middle of its right and bottom blocks, so the decoder has to cut
// those blocks off instead of writing all 16 of their pixels.
TEST(DxtBlitters, DecodeWritesOnlyTheRegion) {
    // Two by two blocks of 8 bytes cover 8 x 8 pixels.
    uint8_t blocks[4 * 8];
    for (uint32_t b = 0; b < 4; ++b) {
        // The first endpoint is red and the second blue. All indices are 0, so every pixel takes
        // the first.
        ImgStore16(blocks + 8 * b, 0xf800);
        ImgStore16(blocks + 8 * b + 2, 0x001f);
        ImgStore32(blocks + 8 * b + 4, 0);
    }
    std::vector<uint32_t> out(64, 0x12345678);
    // The output pitch is 8 pixels of 4 bytes, and the source pitch is one row of two blocks.
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT1, 0), out.data(), 32, blocks,
               16, {6, 6});
    uint32_t written = 0;
    for (uint32_t v : out)
        written += v != 0x12345678;
    // 6 x 6 pixels; the other 28 of the 64 keep the filler value.
    EXPECT_EQ(written, 36u);
    EXPECT_EQ(out[0], 0xffff0000u);
}

TEST(DxtBlitters, PremultipliedAndChannelFormats) {
    // DXT2 with nibble 8 (alpha 136) and a stored green of 100 decodes to 188.
    uint8_t dxt2[16] = {};
    // Eight bytes hold sixteen alpha nibbles, one for each pixel of the block.
    for (uint32_t i = 0; i < 8; ++i)
        dxt2[i] = 0x88;
    // The 6-bit greens 25 and 24 widen to 101 and 97, the endpoints of the interpolation below.
    ImgStore16(dxt2 + 8, 25 << 5);
    ImgStore16(dxt2 + 10, 24 << 5);
    ImgStore32(dxt2 + 12, 0xaaaaaaaa);   // index 2: (2 x 101 + 97 + 1) / 3 = 100
    uint32_t pixels[16];
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_ARGB_8888, GR_FORMAT_DXT2, 0), pixels, 16, dxt2, 16,
               {4, 4});
    // Decoding divides the premultiplied colour by its alpha: 100 * 255 / 136 = 187.5, rounded to
    // 188.
    EXPECT_EQ((pixels[0] >> 8) & 0xff, 188u);
    EXPECT_EQ(pixels[0] >> 24, 136u);

    // DXTN keeps red in the alpha half.
    std::vector<uint32_t> red(16, ImgArgb(255, 200, 40, 90));
    uint8_t dxtn[16];
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_DXTN, GR_FORMAT_ARGB_8888, 0), dxtn, 16, red.data(), 16,
               {4, 4});
    uint32_t alphas[8];
    DxtAlphaPalette(alphas, dxtn);
    // The alpha half has 8-bit endpoints, so a flat red of 200 is kept exactly, which 5 bits of
    // colour could not do.
    EXPECT_EQ(alphas[DxtAlphaIndex(dxtn, 0)], 200u);
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_ARGB_8888, GR_FORMAT_DXTN, 0), pixels, 16, dxtn, 16,
               {4, 4});
    // The top 16 bits are alpha and red: opaque, with 0xc8 = 200 back in the red channel.
    EXPECT_EQ(pixels[0] >> 16, 0xffc8u);

    // A DXT2 pixel stored 130 at level 8 over white: 130 + T[7][255] = 249.
    uint8_t source[16] = {};
    for (uint32_t i = 0; i < 8; ++i)
        source[i] = 0x88;
    ImgStore16(source + 8, 32 << 5);   // green 130, equal endpoints
    ImgStore16(source + 10, 32 << 5);
    uint8_t dest[16];
    // The destination is opaque white: all alpha nibbles are 15, and both colour endpoints are
    // 0xffff.
    for (uint32_t i = 0; i < 8; ++i)
        dest[i] = 0xff;
    ImgStore16(dest + 8, 0xffff);
    ImgStore16(dest + 10, 0xffff);
    ImgStore32(dest + 12, 0);
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND), dest, 16, source,
               16, {4, 4});
    DxtDecodeBlock(pixels, dest, 2, 0);
    // The source colour already includes its alpha, so only the destination is scaled, by 15 - 8 =
    // 7 levels: 255 * 7 / 15 = 119. Green is 130 + 119 and blue 0 + 119. The tolerance of 4 allows
    // for storing the result in 565 endpoints again.
    EXPECT_NEAR(int((pixels[0] >> 8) & 0xff), 249, 4);
    EXPECT_NEAR(int(pixels[0] & 0xff), 119, 4);
}

TEST(DxtBlitters, TranscodersCopyHalvesWhereTheyCan) {
    // DXT1 <- DXT3 of an all-15 alpha block copies the colour half bit for bit.
    uint8_t dxt3[16];
    std::memset(dxt3, 0xff, 8);
    // The low half is stored first, so the endpoints are 0xabcd and 0x1234. The first being
    // larger, DXT1 reads the block as four colours, just as DXT3 does, and the bits can be reused
    // as they are.
    ImgStore32(dxt3 + 8, 0x1234abcd);
    ImgStore32(dxt3 + 12, 0x9876fedc);
    uint8_t dxt1[8];
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0), dxt1, 8, dxt3, 16, {4, 4});
    EXPECT_EQ(std::memcmp(dxt1, dxt3 + 8, 8), 0);

    // DXT3 <- DXT1 of a three-colour block without index 3: an all-15 alpha half.
    ImgStore16(dxt1, 0x0010);
    // The first endpoint is not larger than the second, which selects the three-colour mode, where
    // index 3 means transparent.
    ImgStore16(dxt1 + 2, 0x0020);
    // 0x66 is the bit pairs 01 10 01 10, so only indices 1 and 2 occur and no pixel is
    // transparent.
    ImgStore32(dxt1 + 4, 0x66666666);
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0), dxt3, 16, dxt1, 8, {4, 4});
    // Eight bytes of 0xff are sixteen nibbles of 15, fully opaque.
    EXPECT_EQ(ImgLoad32(dxt3), 0xffffffffu);
    EXPECT_EQ(ImgLoad32(dxt3 + 4), 0xffffffffu);

    // DXT1 over DXT1: a four-colour source is copied, an all-transparent one changes nothing.
    uint8_t dest[8] = {1, 2, 3, 4, 5, 6, 7, 8}, keep[8];
    std::memcpy(keep, dest, 8);
    uint8_t clear[8];
    // Three-colour mode again, now with every index 3, so there isn't a visible pixel in the
    // block.
    ImgStore16(clear, 0x0001);
    ImgStore16(clear + 2, 0x0002);
    ImgStore32(clear + 4, 0xffffffff);
    const ImgBlitter* blend = ImgBltFindBlitter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND);
    RunBlitter(blend, dest, 8, clear, 8, {4, 4});
    EXPECT_EQ(std::memcmp(dest, keep, 8), 0);
    uint8_t opaque[8];
    // 0xf800 is above 0x001f, so this is a four-colour block. 0x1b uses all four indices, and here
    // index 3 is a colour and not transparency, so the block is opaque throughout and replaces the
    // destination bit for bit.
    ImgStore16(opaque, 0xf800);
    ImgStore16(opaque + 2, 0x001f);
    ImgStore32(opaque + 4, 0x1b1b1b1b);
    RunBlitter(blend, dest, 8, opaque, 8, {4, 4});
    EXPECT_EQ(std::memcmp(dest, opaque, 8), 0);
}

// Blocks are always 4 x 4, so a smaller region has to be padded before encoding. The checkerboard
// corners make it visible which pixel was repeated.
TEST(DxtBlitters, EncoderRepeatsPixelsOutsideTheRegion) {
    // A 2 x 2 region: columns 2, 3 repeat column 1; rows 2, 3 repeat the last pixel of row 1.
    const uint32_t pixels[4] = {0xff000000, 0xffffffff, 0xffffffff, 0xff000000};
    // One DXT1 block takes 8 bytes. The source pitch of 8 is two pixels.
    uint8_t block[8];
    RunBlitter(ImgBltFindBlitter(GR_FORMAT_DXT1, GR_FORMAT_ARGB_8888, 0), block, 8, pixels, 8,
               {2, 2});
    uint32_t decoded[16];
    DxtDecodeBlock(decoded, block, 1, 0);
    EXPECT_EQ(decoded[2], decoded[1]);
    EXPECT_EQ(decoded[3], decoded[1]);
    // Positions are row * 4 + column. Position 8 lies under the white pixel 4, yet it has to match
    // the black pixel 5, the last one of row 1.
    EXPECT_EQ(decoded[8], decoded[5]);
    EXPECT_EQ(decoded[15], decoded[5]);
    EXPECT_EQ(decoded[5] & 0xffffff, 0u);
}

TEST(ImgBltRect, BlockDestinationsRebuildWhatIsOutOfPhase) {
    // An 8 x 8 opaque red square into a transparent 16 x 16 DXT5 texture at (4, 4).
    uint8_t** dest = ImgMemAlloc(GR_FORMAT_DXT5, {16, 16}, 3, nullptr);
    // An all-zero DXT5 block decodes with alpha 0, so the texture starts out transparent.
    for (uint32_t level = 0; level < 3; ++level)
        std::memset(dest[level], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT5, {16, 16}, level));
    uint8_t** source = ImgMemAlloc(GR_FORMAT_ARGB_8888, {8, 8}, 3, nullptr);
    for (uint32_t level = 0; level < 3; ++level) {
        auto* pixels = reinterpret_cast<uint32_t*>(source[level]);
        // The levels have 64, 16 and 4 texels.
        for (uint32_t i = 0; i < (64u >> (2 * level)); ++i)
            pixels[i] = 0xffff0000;
    }
    uint32_t passes = 0;
    // At (4, 4) the square falls on whole 4 x 4 blocks on level 0. On level 1 it starts at (2, 2),
    // inside a block, so that level can't be written block by block from the source.
    ImgBltRect(dest, nullptr, GR_FORMAT_DXT5, {4, 4}, {16, 16}, nullptr, source, nullptr,
               GR_FORMAT_ARGB_8888, {0, 0, 8, 8}, {8, 8}, nullptr, 3, 0, &passes);
    EXPECT_EQ(passes, 1u);
    uint32_t pixels[16];
    // DXT5 blocks take 16 bytes and level 0 has four per row, so block (1, 1) is the sixth, at
    // byte 80.
    DxtDecodeBlock(pixels, dest[0] + 16 * (1 * 4 + 1), 3, 0);   // block (1, 1): inside
    EXPECT_EQ(pixels[0], 0xffff0000u);
    DxtDecodeBlock(pixels, dest[0], 3, 0);   // block (0, 0): untouched
    EXPECT_EQ(pixels[0] >> 24, 0u);
    // Level 1 (8 x 8) is rebuilt from level 0: its centre is red and opaque, its corner clear.
    DxtDecodeBlock(pixels, dest[1], 3, 0);
    // On level 1 the square covers texels 2 to 5 each way, so position 2 * 4 + 2 is its first
    // corner inside this block.
    EXPECT_EQ(pixels[10], 0xffff0000u);   // texel (2, 2)
    EXPECT_EQ(pixels[0] >> 24, 0u);
    MemFree(dest);
    MemFree(source);
}
