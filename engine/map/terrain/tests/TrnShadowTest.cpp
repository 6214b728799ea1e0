/*
 * Checks the run-length coding of one-bit shadow images in both directions. Row builds a row from
 * runs, Encode turns rows into bytes, and the tests compare those bytes or decode them back. A row
 * is coded as run lengths that alternate between clear and set, beginning with clear. A byte of
 * 255 adds 254 and continues the same run, so 272 clear bits are 255, 18. The runs of a row have
 * to add up to exactly its width.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/map/terrain/TrnShadow.h"

namespace {
// One row of 272 bits from a pattern of (bit, run) pairs.
std::vector<uint8_t> Row(std::initializer_list<std::pair<int, uint32_t>> runs) {
    // The leftmost pixel is a byte's highest bit: x = 9 is bit 0x40 of byte 1. The runs must total
    // one full row.
    std::vector<uint8_t> row(SHADOW_IMAGE_STRIDE, 0);
    uint32_t x = 0;
    for (auto [bit, run] : runs)
        for (uint32_t i = 0; i < run; ++i, ++x)
            if (bit)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
    EXPECT_EQ(x, SHADOW_IMAGE_BITS);
    return row;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& rows, uint32_t rowCount) {
    // The longest code of a row is 273 bytes, for alternating bits that start set, so 300 per row
    // cannot cut it short.
    std::vector<uint8_t> out(rowCount * 300);
    uint32_t count = 0;
    EXPECT_TRUE(ShadowEncode(rows.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, rowCount,
                             uint32_t(out.size()), out.data(), &count));
    out.resize(count);
    return out;
}
}   // namespace

TEST(ShadowEncode, RunsOfARow) {
    std::vector<uint8_t> alternating(SHADOW_IMAGE_STRIDE, 0xAA);
    std::vector<uint8_t> alternatingCode(1, 0);
    alternatingCode.resize(273, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> code;
    };
    // A row that starts set begins with a clear run of 0. A run of 254 fits one byte, while 255
    // needs two: 255, 1.
    const Case cases[] = {
        {"clear", Row({{0, 272}}), {255, 18}},
        {"set", Row({{1, 272}}), {0, 255, 18}},
        {"1010", alternating, alternatingCode},
        {"254", Row({{0, 254}, {1, 18}}), {254, 18}},
        {"255", Row({{0, 255}, {1, 17}}), {255, 1, 17}},
        {"268", Row({{1, 4}, {0, 268}}), {0, 4, 255, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Encode(c.row, 1), c.code);
        // The filler shows that decoding writes clear bits too.
        std::vector<uint8_t> back(SHADOW_IMAGE_STRIDE, 0x5A);
        ASSERT_TRUE(ShadowDecode(uint32_t(c.code.size()), c.code.data(), back.data(),
                                 SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, 1));
        EXPECT_EQ(back, c.row);
    }
    // A run of 508 bits needs two rows' worth of width: 255 254 across one row is 508 > 272.
    const uint8_t longRun[] = {255, 254};
    std::vector<uint8_t> image(SHADOW_IMAGE_STRIDE * 2);
    EXPECT_FALSE(ShadowDecode(2, longRun, image.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, 1));
}

TEST(ShadowDecode, RefusesRowsThatDoNotAddUp) {
    std::vector<uint8_t> image(SHADOW_IMAGE_BYTES);
    // 254 + 19 = 273, one bit too many.
    const uint8_t overshoot[] = {255, 19};
    // The second row stops inside a continued run.
    const uint8_t shortData[] = {255, 18, 255};
    EXPECT_FALSE(
        ShadowDecode(2, overshoot, image.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, 1));
    EXPECT_FALSE(
        ShadowDecode(3, shortData, image.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, 2));
    const uint8_t exact[] = {255, 18, 255, 18};
    EXPECT_TRUE(ShadowDecode(4, exact, image.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE, 2));
}

TEST(ShadowEncode, RoundTripOfARandomImage) {
    std::mt19937 random(12);
    std::vector<uint8_t> image(SHADOW_IMAGE_BYTES);
    // About three bytes in four are 0, which mixes long runs with short ones.
    for (uint8_t& b : image)
        b = random() % 4 ? 0 : uint8_t(random());
    std::vector<uint8_t> code = Encode(image, SHADOW_IMAGE_BITS);
    std::vector<uint8_t> back(SHADOW_IMAGE_BYTES, 0xFF);
    ASSERT_TRUE(ShadowDecode(uint32_t(code.size()), code.data(), back.data(), SHADOW_IMAGE_BITS,
                             SHADOW_IMAGE_STRIDE, SHADOW_IMAGE_BITS));
    EXPECT_EQ(back, image);
    // A short output keeps what fits and says how much that was.
    std::vector<uint8_t> small(10);
    uint32_t count = 0;
    EXPECT_TRUE(ShadowEncode(image.data(), SHADOW_IMAGE_BITS, SHADOW_IMAGE_STRIDE,
                             SHADOW_IMAGE_BITS, 10, small.data(), &count));
    EXPECT_EQ(count, 10u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), code.begin()));
}
