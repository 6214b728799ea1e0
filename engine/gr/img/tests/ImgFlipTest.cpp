// Image flips: pixels and blocks land where the mirror puts them, block indices move bit-exact,
// and odd levels go through the ARGB 8888 scratch image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Checks in-place image flips against a simple pixel mirror. FlipImage owns a level chain filled
// with seeded pseudo-random bytes, so a run repeats exactly. A test decodes levels to ARGB 8888,
// mirrors that copy to get the expected picture, calls ImgFlip and decodes again; where bits must
// survive, it compares raw level bytes instead. Expectations have to be taken before the flip,
// because ImgFlip overwrites its input. In the loops over flips, bit 0 asks for a horizontal flip
// and bit 1 for a vertical one.
struct FlipImage {
    uint8_t** bits;
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
    FlipImage(uint32_t f, Coord2u d, uint32_t l, uint32_t seed) : format(f), dims(d), levels(l) {
        bits = ImgMemAlloc(format, dims, levels, nullptr);
        std::mt19937 random(seed);
        for (uint32_t level = 0; level < levels; ++level)
            for (uint32_t i = 0; i < Size(level); ++i)
                bits[level][i] = uint8_t(random());
    }
    ~FlipImage() { MemFree(bits); }
    FlipImage(const FlipImage&) = delete;
    FlipImage& operator=(const FlipImage&) = delete;
    uint32_t Size(uint32_t level) const { return ImgCalcFormatLevelSize(format, dims, level); }
    Coord2u Dims(uint32_t level) const {
        return {std::max(1u, dims.x >> level), std::max(1u, dims.y >> level)};
    }
    std::vector<uint8_t> Level(uint32_t level) const {
        return std::vector<uint8_t>(bits[level], bits[level] + Size(level));
    }
    // A level decoded to ARGB 8888.
    std::vector<uint32_t> Decoded(uint32_t level) const {
        Coord2u d = Dims(level);
        std::vector<uint32_t> argb(size_t(d.x) * d.y);
        uint8_t* dest[1] = {reinterpret_cast<uint8_t*>(argb.data())};
        // bits + level makes the wanted level look like level 0 of a one-level source, so d must
        // be that level's size and not the top's.
        ImgBlt(dest, nullptr, GR_FORMAT_ARGB_8888, nullptr, bits + level, nullptr, format, nullptr,
               d, 1, 0, nullptr);
        return argb;
    }
};

std::vector<uint32_t> Mirror(const std::vector<uint32_t>& argb, Coord2u d, bool x, bool y) {
    std::vector<uint32_t> out(argb.size());
    // In a row 5 wide, column 1 goes to 5 - 1 - 1 = 3 and column 2 stays. The output needs its own
    // buffer, since writing in place would overwrite pixels not yet read.
    for (uint32_t j = 0; j < d.y; ++j)
        for (uint32_t i = 0; i < d.x; ++i)
            out[size_t(y ? d.y - 1 - j : j) * d.x + (x ? d.x - 1 - i : i)] =
                argb[size_t(j) * d.x + i];
    return out;
}

}   // namespace

TEST(ImgFlip, RegistersEveryKindAndDirection) {
    // Eight kinds times three directions (horizontal, vertical, both) make 24; the fourth
    // combination, no flip, has no flipper and must look up as null.
    EXPECT_EQ(ImgFlipRegisteredCount(), 24u);
    for (uint32_t kind : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 32u}) {
        EXPECT_FALSE(ImgFlipFindFlipper(kind, false, false));
        for (uint32_t flips = 1; flips < 4; ++flips) {
            const ImgFlipper* flipper = ImgFlipFindFlipper(kind, flips & 1, flips & 2);
            ASSERT_TRUE(flipper);
            EXPECT_EQ(flipper->kind, kind);
        }
    }
}

TEST(ImgFlip, PixelsOfEveryWidthLandAtTheirMirror) {
    for (uint32_t format :
         {GR_FORMAT_L_8, GR_FORMAT_RGB_565, GR_FORMAT_RGB_888, GR_FORMAT_ARGB_8888}) {
        // Odd sides have a middle row or column that must stay, and 5 x 1 and 1 x 6 each have a
        // direction in which a flip changes nothing.
        for (Coord2u dims : {Coord2u{3, 3}, Coord2u{4, 5}, Coord2u{5, 1}, Coord2u{1, 6}}) {
            for (uint32_t flips = 0; flips < 4; ++flips) {
                SCOPED_TRACE(testing::Message()
                             << format << " " << dims.x << "x" << dims.y << " flags " << flips);
                FlipImage image(format, dims, ImgCalcLevelCount(dims), format + flips);
                std::vector<std::vector<uint32_t>> want;
                for (uint32_t level = 0; level < image.levels; ++level)
                    want.push_back(
                        Mirror(image.Decoded(level), image.Dims(level), flips & 1, flips & 2));
                ImgFlip(image.bits, format, dims.x, dims.y, image.levels, flips & 1, flips & 2);
                for (uint32_t level = 0; level < image.levels; ++level)
                    EXPECT_EQ(image.Decoded(level), want[level]) << "level " << level;
            }
        }
    }
}

TEST(ImgFlip, WholeBlocksMoveBitExact) {
    for (uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_DXT5, GR_FORMAT_DXTA,
                            GR_FORMAT_DXT2, GR_FORMAT_DXTL}) {
        for (uint32_t flips = 1; flips < 4; ++flips) {
            SCOPED_TRACE(testing::Message() << format << " flags " << flips);
            // 12 x 8: a middle block column stays in place but is mirrored inside.
            FlipImage image(format, {12, 8}, 1, format * 4 + flips);
            std::vector<uint32_t> want = Mirror(image.Decoded(0), {12, 8}, flips & 1, flips & 2);
            std::vector<uint8_t> before = image.Level(0);
            ImgFlip(image.bits, format, 12, 8, 1, flips & 1, flips & 2);
            EXPECT_EQ(image.Decoded(0), want);
            // Flipping back restores every byte.
            ImgFlip(image.bits, format, 12, 8, 1, flips & 1, flips & 2);
            // Raw bytes are compared because a re-encoded block could decode to the same picture
            // and still differ in its endpoints or indices.
            EXPECT_EQ(image.Level(0), before);
        }
    }
    // 4 x 4 DXT1 vertically: same endpoints, the index word's bytes reversed.
    FlipImage one(GR_FORMAT_DXT1, {4, 4}, 1, 5);
    std::vector<uint8_t> block = one.Level(0);
    ImgFlip(one.bits, GR_FORMAT_DXT1, 4, 4, 1, false, true);
    // Bytes 0 to 3 hold the two 565 endpoints. Each of bytes 4 to 7 holds one row of four 2-bit
    // indices, so reversing them turns the rows over and keeps the order inside a row.
    const std::vector<uint8_t> want = {block[0], block[1], block[2], block[3],
                                       block[7], block[6], block[5], block[4]};
    EXPECT_EQ(one.Level(0), want);
}

TEST(ImgFlip, SmallLevelsFlipInsideTheirBlock) {
    // 16 x 8 DXT1 vertically: 16 x 8 and 8 x 4 by blocks; 4 x 2 exchanges its index rows 0 and
    // 1 only; 2 x 1 and 1 x 1 stay as they are.
    FlipImage chain(GR_FORMAT_DXT1, {16, 8}, 5, 6);
    std::vector<uint32_t> level1 = Mirror(chain.Decoded(1), {8, 4}, false, true);
    std::vector<uint8_t> level2 = chain.Level(2), level3 = chain.Level(3), level4 = chain.Level(4);
    ImgFlip(chain.bits, GR_FORMAT_DXT1, 16, 8, 5, false, true);
    EXPECT_EQ(chain.Decoded(1), level1);
    // Index bytes 4 and 5 are rows 0 and 1. A 4 x 2 level has no pixels in rows 2 and 3, so
    // reversing all four bytes would bring padding into view.
    std::swap(level2[4], level2[5]);
    EXPECT_EQ(chain.Level(2), level2);
    EXPECT_EQ(chain.Level(3), level3);
    EXPECT_EQ(chain.Level(4), level4);

    // A 2 x 2 DXT5 level horizontally: alpha endpoints stay; the alpha indices of (0, 0) and
    // (1, 0), and of (0, 1) and (1, 1), exchange; the fields outside 2 x 2 stay.
    FlipImage small(GR_FORMAT_DXT5, {2, 2}, 1, 7);
    std::vector<uint8_t> before = small.Level(0);
    ImgFlip(small.bits, GR_FORMAT_DXT5, 2, 2, 1, true, false);
    std::vector<uint8_t> after = small.Level(0);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    for (uint32_t pixel = 0; pixel < 16; ++pixel) {
        uint32_t x = pixel & 3, y = pixel >> 2;
        // from is the pixel whose index should now stand at pixel: for (0, 1), pixel 4, it is 4 *
        // 1 + (1 - 0) = 5, while pixel 2 keeps its own.
        uint32_t from = x < 2 && y < 2 ? 4 * y + (1 - x) : pixel;
        EXPECT_EQ(DxtAlphaIndex(after.data(), pixel), DxtAlphaIndex(before.data(), from));
        EXPECT_EQ(DxtColorIndex(after.data() + 8, pixel), DxtColorIndex(before.data() + 8, from));
    }
}

TEST(ImgFlip, OddLevelsGoThroughTheScratchImage) {
    // 24 x 24 DXT3 horizontally: 24 and 12 by blocks; 6 x 6, 3 x 3 and 1 x 1 re-encoded from
    // a mirrored ARGB copy.
    FlipImage image(GR_FORMAT_DXT3, {24, 24}, 5, 8);
    std::vector<std::vector<uint32_t>> exact = {Mirror(image.Decoded(0), {24, 24}, true, false),
                                                Mirror(image.Decoded(1), {12, 12}, true, false)};
    // Re-encoding can lose detail, so the mirrored pixels themselves cannot be the expectation.
    // The test encodes the same mirrored copy through ImgBlt and asks for identical bytes.
    std::vector<std::vector<uint8_t>> reencoded;
    for (uint32_t level = 2; level < 5; ++level) {
        Coord2u d = image.Dims(level);
        std::vector<uint32_t> argb = Mirror(image.Decoded(level), d, true, false);
        std::vector<uint8_t> bytes(image.Size(level));
        uint8_t* dest[1] = {bytes.data()};
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb.data())};
        ImgBlt(dest, nullptr, GR_FORMAT_DXT3, nullptr, source, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, d, 1, 0, nullptr);
        reencoded.push_back(bytes);
    }
    ImgFlip(image.bits, GR_FORMAT_DXT3, 24, 24, 5, true, false);
    EXPECT_EQ(image.Decoded(0), exact[0]);
    EXPECT_EQ(image.Decoded(1), exact[1]);
    // The 1 x 1 level must match a re-encode too, unlike the 1 x 1 level of the 16 x 8 DXT1 chain,
    // which must keep its bytes.
    for (uint32_t level = 2; level < 5; ++level)
        EXPECT_EQ(image.Level(level), reencoded[level - 2]) << "level " << level;

    // No direction: nothing changes.
    std::vector<uint8_t> before = image.Level(0);
    ImgFlip(image.bits, GR_FORMAT_DXT3, 24, 24, 5, false, false);
    EXPECT_EQ(image.Level(0), before);
}
