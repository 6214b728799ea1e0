/*
 * Checks colour averaging and the conversion between RGB and HSL against worked values. Averages
 * are compared exactly, conversions within a small tolerance, and each HSL result is fed back to
 * recover the RGB it came from. The per-channel helper is also called directly with hues outside 0
 * to 1.
 */
#include "base/services/Color.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ColorAverage, RoundsUpPerChannel) {
    struct Case {
        std::vector<uint8_t> rgb;
        uint8_t want[3];
    };
    // In the last case red sums to 256, and 256 / 3 = 85.33 gives 86; green is 255 / 3 = 85 and
    // blue 303 / 3 = 101, both exact.
    const Case cases[] = {
        {{0, 0, 0, 1, 1, 1}, {1, 1, 1}},
        {{10, 20, 255}, {10, 20, 255}},
        {{0, 255, 100, 255, 0, 101, 1, 0, 102}, {86, 85, 101}},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {};
        ColorAverage(uint32_t(c.rgb.size() / 3), c.rgb.data(), out);
        EXPECT_EQ(out[0], c.want[0]);
        EXPECT_EQ(out[1], c.want[1]);
        EXPECT_EQ(out[2], c.want[2]);
    }
}

TEST(ColorHsl, ConvertsBothWaysWithinRounding) {
    struct Case {
        float r, g, b;
        float h, s, l;
    };
    // In the last case the channels span 0.25 to 0.75. Red is largest and blue exceeds green, so
    // the hue is (0.25 - 0.5) / 0.5 = -0.5 sixths, which wraps to 5.5 / 6 = 0.916667.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 0.5f},
        {0, 1, 0, 0.333333f, 1, 0.5f},
        {0, 0, 1, 0.666666f, 1, 0.5f},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},   // grey: no hue, no saturation
        {1, 1, 1, 0, 0, 1},
        {0.75f, 0.25f, 0.5f, 0.916667f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        float h, s, l;
        ColorRgbToHsl(c.r, c.g, c.b, &h, &s, &l);
        EXPECT_NEAR(h, c.h, 1e-5f);
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(l, c.l, 1e-5f);
        float r, g, b;
        ColorHslToRgb(h, s, l, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-5f);
        EXPECT_NEAR(g, c.g, 1e-5f);
        EXPECT_NEAR(b, c.b, 1e-5f);
    }
}

TEST(ColorHsl, ChannelIsClampedAndHueWraps) {
    // On the rising part the result is p + (q - p) x 6 x hue, here 6 x 0.1.
    EXPECT_FLOAT_EQ(IColorHueToRgb(0.0f, 1.0f, -0.9f), 0.6f);    // -0.9 wraps to 0.1
    EXPECT_FLOAT_EQ(IColorHueToRgb(0.0f, 1.0f, 1.4f), 1.0f);     // 1.4 wraps to 0.4: q
    EXPECT_FLOAT_EQ(IColorHueToRgb(0.25f, 1.0f, 1.7f), 0.25f);   // 0.7: p
    EXPECT_FLOAT_EQ(IColorHueToRgb(-0.5f, 2.0f, 0.3f), 1.0f);    // q above 1 is clamped
}
