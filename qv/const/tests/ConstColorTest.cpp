// The team colours: ids past the table take the last (grey) entry, id 0 is refused.
#include <gtest/gtest.h>

#include "qv/const/ConstColor.h"

namespace {

TEST(ConstColorTeam, IdsPastSevenTakeTheGreyOfSeven) {
    struct Case {
        uint32_t id, color, light, textId;
        float hue, saturation, lightness;
    };
    for (const Case& c : {Case{1, 0xFF0000FF, 0xFF99CCFF, 2174, 3.89f, 0.59f, 1},
                          Case{3, 0xFFFFFF00, 0xFFFFFF99, 2176, 1.05f, 1.18f, 1.08f},
                          Case{7, 0xFF606060, 0xFFCCCCCC, 2180, 0, 0, 1},
                          Case{8, 0xFF606060, 0xFFCCCCCC, 2180, 0, 0, 1},
                          Case{9, 0xFF606060, 0xFFCCCCCC, 2180, 0, 0, 1},
                          Case{0xFFFFFFFF, 0xFF606060, 0xFFCCCCCC, 2180, 0, 0, 1}}) {
        SCOPED_TRACE(c.id);
        uint32_t color = 0, light = 0;
        ConstColorGetTeamColor(&color, c.id);
        ConstColorGetTeamColorLight(&light, c.id);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(light, c.light);
        EXPECT_EQ(ConstColorGetTeamTextId(c.id), c.textId);
        const ConstColorShift& shift = ConstColorGetTeamShift(c.id);
        EXPECT_FLOAT_EQ(shift.brightness, 0);
        EXPECT_FLOAT_EQ(shift.contrast, 1);
        EXPECT_FLOAT_EQ(shift.hue, c.hue);
        EXPECT_FLOAT_EQ(shift.saturation, c.saturation);
        EXPECT_FLOAT_EQ(shift.lightness, c.lightness);
    }
}

TEST(ConstColorTeamDeathTest, IdZeroIsNoColour) {
    uint32_t color = 0;
    EXPECT_DEATH(ConstColorGetTeamColor(&color, 0), "colorId");
    EXPECT_DEATH(ConstColorGetTeamTextId(0), "colorId");
}

TEST(ConstColorHsl, HueWrapsInHundredthsOfATurnSaturationAndLightnessAroundOne) {
    struct Case {
        uint8_t hue, saturation, lightness;
        float outHue, outSaturation, outLightness;
    };
    for (const Case& c : {Case{0, 0, 0, 0, 1, 1}, Case{25, 10, 0xF6, 1.5707965f, 1.1f, 0.9f},
                          Case{0xFF, 0x7F, 0x80, 99 * 0.06283186f, 2.27f, -0.28f},
                          Case{0x80, 0, 0, -28 * 0.06283186f, 1, 1}}) {
        SCOPED_TRACE(c.hue);
        float out[3];
        ConstColorHslAdjust(c.hue, c.saturation, c.lightness, out);
        EXPECT_FLOAT_EQ(out[0], c.outHue);
        EXPECT_FLOAT_EQ(out[1], c.outSaturation);
        EXPECT_FLOAT_EQ(out[2], c.outLightness);
    }
}

}   // namespace
