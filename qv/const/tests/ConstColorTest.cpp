// The colour shifts: team colours (ids past the table take the last, grey entry; id 0 is
// refused), guild colours, colour records, hair and skin choices and packed item colours.
#include <gtest/gtest.h>

#include <cstring>

#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/const/ConstChar.h"
#include "qv/const/ConstColor.h"

namespace {

// Ids 8, 9 and 0xFFFFFFFF must give the same five answers as id 7, so an unknown team still gets a
// usable colour. The text ids follow the same clamp: 2173 + id for the rows checked, 2180 from id
// 7 on.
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
        // Brightness 0 and contrast 1 are the neutral values, and they hold for each team checked:
        // teams differ in hue, saturation and lightness.
        EXPECT_FLOAT_EQ(shift.brightness, 0);
        EXPECT_FLOAT_EQ(shift.contrast, 1);
        EXPECT_FLOAT_EQ(shift.hue, c.hue);
        EXPECT_FLOAT_EQ(shift.saturation, c.saturation);
        EXPECT_FLOAT_EQ(shift.lightness, c.lightness);
    }
}

TEST(ConstColorTeamDeathTest, IdZeroIsNoColour) {
    uint32_t color = 0;
    // Id 0 is not clamped like the ids above 7; the caller has to handle it before asking.
    EXPECT_DEATH(ConstColorGetTeamColor(&color, 0), "colorId");
    EXPECT_DEATH(ConstColorGetTeamTextId(0), "colorId");
}

// The three bytes are read as signed. A negative hue gets one turn of 100 added, once: 0xFF is -1
// and becomes 99 hundredths, while 0x80 is -128 and stays negative at -28. Saturation and
// lightness are 1 plus the byte in hundredths, so 0xF6, or -10, gives 0.9. Nothing is clamped:
// 0x80 gives a lightness of -0.28.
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
        // The output order is hue, saturation, lightness; the function has no brightness or
        // contrast to give.
        ColorLookShiftFromBytes(c.hue, c.saturation, c.lightness, out);
        EXPECT_FLOAT_EQ(out[0], c.outHue);
        EXPECT_FLOAT_EQ(out[1], c.outSaturation);
        EXPECT_FLOAT_EQ(out[2], c.outLightness);
    }
}

// Compares field by field within a tolerance, for expected values written as rounded decimals. Use
// ExpectSameShift where two results must come out identical.
void ExpectShift(const ConstColorShift& got, const ConstColorShift& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.brightness, want.brightness, tolerance);
    EXPECT_NEAR(got.contrast, want.contrast, tolerance);
    EXPECT_NEAR(got.hue, want.hue, tolerance);
    EXPECT_NEAR(got.saturation, want.saturation, tolerance);
    EXPECT_NEAR(got.lightness, want.lightness, tolerance);
}

TEST(ConstColorGuild, PacksIntoAByteAndSpreadsBrightnessOverTheColoursRange) {
    // The colour id takes the high four bits and the brightness the low four, so {3, 7} is 0x37.
    EXPECT_EQ(ConstColorPackGuild({3, 7}), 0x37u);
    const ConstColorGuild unpacked = ConstColorUnpackGuild(0xF0);
    EXPECT_EQ(unpacked.colorId, 15u);
    EXPECT_EQ(unpacked.brightness, 0u);
    struct Case {
        uint32_t packed;
        ConstColorShift want;
    };
    // Each colour has its own brightness range, crossed in 15 steps. Colour 0 runs from -0.4 to
    // 0.4, the two ends being 0x00 and 0x0F. Colour 4 starts at -1 and spans 1.1, so 0x45,
    // brightness 5, gives -1 + 1.1 * 5 / 15 = -0.633.
    for (const Case& c :
         {Case{0x00, {-0.4f, 1, 0, 1, 1}}, Case{0x0F, {0.4f, 1, 0, 1, 1}},
          Case{0x45, {-1 + 1.1f / 3, 1, 1.41f, 1, 0.2f}}, Case{0x9F, {0, 1, 3.84f, 0.9f, 0.8f}}}) {
        SCOPED_TRACE(c.packed);
        ConstColorShift shift = {};
        ConstColorGetGuildShiftPacked(c.packed, &shift);
        ExpectShift(shift, c.want);
    }
}

TEST(ConstColorGuildDeathTest, ValuesPastTheTablesEndTheProgram) {
    // 16 is the first value that needs a fifth bit; packed, it would spill into the neighbouring
    // field or out of the byte.
    EXPECT_DEATH(ConstColorPackGuild({16, 0}), "colorGuild.colorId < COLOR_COUNT_GUILD");
    EXPECT_DEATH(ConstColorPackGuild({0, 16}), "colorGuild.brightness");
    EXPECT_DEATH(ConstColorUnpackGuild(256), "packed < 256");
    EXPECT_DEATH(ConstColorGetGuildShift({1, 1}, nullptr), "result");
}

TEST(ConstColorRecord, BytesBecomeAShiftAndASwatch) {
    // The five bytes are brightness, contrast, hue, saturation and lightness. Brightness is (b -
    // 128) / 255, contrast and saturation are b / 64, lightness is b / 128, and hue 128 is half a
    // turn. This record is therefore neutral except for its hue.
    const uint8_t middle[5] = {128, 64, 128, 64, 128};
    ConstColorShift shift = {};
    ColorShiftFromBytes(middle, &shift);
    ExpectShift(shift, {0, 1, 3.14159265f, 1, 1});
    // The lower ends, with contrast at its largest: brightness reaches -128 / 255, and contrast
    // 255 / 64 is just under 4.
    const uint8_t dark[5] = {0, 255, 0, 0, 0};
    ColorShiftFromBytes(dark, &shift);
    ExpectShift(shift, {-128.0f / 255, 255.0f / 64, 0, 0, 0});

    struct Case {
        uint8_t record[5];
        uint8_t bgr[3];
    };
    // Saturation 0 is grey at lightness b4 / 510 + 0.25; hue 0 at full saturation is red, which
    // the swatch stores last.
    for (const Case& c :
         {Case{{0, 0, 0, 0, 255}, {191, 191, 191}}, Case{{0, 0, 0, 200, 0}, {0, 0, 128}},
          Case{{0, 0, 85, 64, 0}, {0, 128, 0}}}) {
        // In the grey case 255 / 510 + 0.25 is 0.75, and 0.75 of 255 is 191. Lightness byte 0
        // leaves 0.25, where a full colour peaks at half strength, 128. Hue 85, a third of 255, is
        // green and fills the middle byte.
        SCOPED_TRACE(int(c.record[2]));
        uint8_t bgr[3] = {};
        ColorRecordToRgb(c.record, bgr);
        EXPECT_EQ(bgr[0], c.bgr[0]);
        EXPECT_EQ(bgr[1], c.bgr[1]);
        EXPECT_EQ(bgr[2], c.bgr[2]);
    }
}

// Each race set offers a profession as many hair and skin colours as the character constants
// count, one run after another in each sex's list.
TEST(ConstColorChoices, EveryRaceSetOffersItsChoiceCount) {
    // Totals over the lists of sex 0, compared at the end with the record constants, which
    // therefore count one sex's list and not both.
    uint32_t hairTotal = 0, skinTotal = 0;
    for (uint32_t race = 0; race < 3; ++race) {
        for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            SCOPED_TRACE(testing::Message() << race << "/" << profession);
            for (uint32_t sex = 0; sex < 2; ++sex) {
                // 99 is no expected count, so a call that failed to write its output would not
                // pass.
                uint32_t hair = 99, skin = 99;
                const auto* hairRecords = ConstColorHairGetChoices(race, sex, profession, &hair);
                ConstColorSkinGetChoices(race, sex, profession, &skin);
                EXPECT_EQ(hair, ConstCharGetAppearanceLimit(CHAR_APPEARANCE_HAIR_COLOR, race,
                                                            profession, sex));
                EXPECT_EQ(skin, ConstCharGetAppearanceLimit(CHAR_APPEARANCE_SKIN_COLOR, race,
                                                            profession, sex));
                if (sex == 0) {
                    hairTotal += hair;
                    skinTotal += skin;
                } else if (hair) {
                    // The two sexes' lists differ.
                    uint32_t count = 0;
                    const auto* other = ConstColorHairGetChoices(race, 0, profession, &count);
                    // A set with no hair colours is left out above, since comparing zero bytes
                    // would report the lists as equal.
                    EXPECT_NE(memcmp(hairRecords, other, hair * COLOR_RECORD_BYTES), 0);
                }
            }
        }
    }
    uint32_t count = 0;
    // Race 3 is a further set outside the loop, asked for with profession 0. The comma operator
    // finishes the call, which writes count, before count is read as the value to add.
    hairTotal += (ConstColorHairGetChoices(3, 0, 0, &count), count);
    skinTotal += (ConstColorSkinGetChoices(3, 0, 0, &count), count);
    EXPECT_EQ(hairTotal, COLOR_HAIR_RECORDS);
    EXPECT_EQ(skinTotal, COLOR_SKIN_RECORDS);
    // The last valid index; the death test below takes the one after it.
    EXPECT_LE(ConstColorHairGetFlags(COLOR_HAIR_RECORDS - 1), 1u);
}

TEST(ConstColorChoicesDeathTest, RaceProfessionAndIndexAreBounded) {
    uint32_t count = 0;
    // Race 3 is still valid, as the totals above show, so 4 is the first one refused.
    EXPECT_DEATH(ConstColorHairGetChoices(4, 0, 1, &count), "race < arrsize\\(s_colorInfo\\)");
    EXPECT_DEATH(ConstColorSkinGetChoices(0, 0, 11, &count), "profession < arrsize");
    EXPECT_DEATH(ConstColorHairGetFlags(COLOR_HAIR_RECORDS), "index < arrsize\\(s_flags\\)");
    EXPECT_DEATH(ConstColorSkinGetFlags(COLOR_SKIN_RECORDS), "index < arrsize\\(s_flags\\)");
}

// Reads a packed colour in its dye form, one dye per four bits. The flag chooses the form: without
// it the same word would be decoded as the plain bit fields.
ConstColorShift DyeShift(uint32_t packed, uint32_t material) {
    ConstColorShift shift = {};
    ConstItemColorGetShift(packed, ITEM_FLAG_DYE_COLOR, material, &shift);
    return shift;
}

// Demands the same bits, so even 0 and -0 count as different. That suits two packed words that
// must lead to the very same calculation.
void ExpectSameShift(const ConstColorShift& got, const ConstColorShift& want) {
    EXPECT_EQ(memcmp(&got, &want, sizeof(got)), 0)
        << got.brightness << " " << got.contrast << " " << got.hue << " " << got.saturation << " "
        << got.lightness;
}

TEST(ConstItemColor, OneDyeIsItsRecordAndSeveralMix) {
    for (uint32_t material : {0u, 7u, 49u}) {
        SCOPED_TRACE(material);
        const uint8_t* one = ConstItemGetColorMaterial(material, 1)->bytes;
        const uint8_t* two = ConstItemGetColorMaterial(material, 2)->bytes;
        ConstColorShift record = {};
        ColorShiftFromBytes(one, &record);
        // A single dye skips the mixing: its record becomes the shift directly, without the 10
        // added to contrast.
        ExpectSameShift(DyeShift(0x1, material), record);

        // Two dyes: brightness and contrast from the records' averages (contrast raised by 10),
        // the colour from the average swatch; order and empty nibbles change nothing.
        const ConstColorShift mixed = DyeShift(0x21, material);
        // The average is a whole-number division, so bytes 3 and 4 average to 3; only then is 128
        // taken off.
        EXPECT_FLOAT_EQ(mixed.brightness, float(int32_t((one[0] + two[0]) / 2) - 128) / 255);
        // The cast keeps the sum in a byte, so an average of 250 would wrap to 4, not reach 260.
        EXPECT_FLOAT_EQ(mixed.contrast, float(uint8_t(10 + (one[1] + two[1]) / 2)) * 4 / 256);
        ExpectSameShift(DyeShift(0x12, material), mixed);
        ExpectSameShift(DyeShift(0x2001, material), mixed);
        // A dye mixed with itself keeps its brightness; its contrast still gains the 10.
        const ConstColorShift twice = DyeShift(0x11, material);
        EXPECT_FLOAT_EQ(twice.brightness, record.brightness);
        EXPECT_FLOAT_EQ(twice.contrast, float(uint8_t(one[1] + 10)) * 4 / 256);
    }
    // A material past the table dyes as material 1.
    ExpectSameShift(DyeShift(0x21, 50), DyeShift(0x21, 1));
}

// Packed colours come with server items: nibbles past the dyes and dyes past the fourth are
// passed over, and a colour with no dye left is the identity.
TEST(ConstItemColor, NibblesFourteenFifteenAndAFifthDyeAreIgnored) {
    // Dyes are taken from the lowest four bits upward. In 0x2F1 the F between two dyes is skipped
    // without ending the scan, and in 0x54321 the 5 is the fifth dye and is dropped.
    ExpectSameShift(DyeShift(0xE21, 3), DyeShift(0x21, 3));
    ExpectSameShift(DyeShift(0x2F1, 3), DyeShift(0x21, 3));
    ExpectSameShift(DyeShift(0x54321, 3), DyeShift(0x4321, 3));
    ExpectSameShift(DyeShift(0x87654321, 3), DyeShift(0x4321, 3));
    // Each of these words is nonzero yet holds no dye, so a test against the identity word alone
    // would not catch them.
    for (uint32_t packed : {0xEu, 0xFu, 0xFEu, 0xF0F0u}) {
        SCOPED_TRACE(packed);
        ExpectShift(DyeShift(packed, 3), {0, 1, 0, 1, 1});
    }
    ExpectShift(DyeShift(ITEM_COLOR_IDENTITY, 3), {0, 1, 0, 1, 1});
}

TEST(ConstItemColor, PlainFormDecodesItsBitFields) {
    struct Case {
        uint32_t packed;
        ConstColorShift want;
    };
    // One step of hue is a 31st of a turn. 0x0081 sets two bits: hue moves one step and lightness
    // goes from 1 to 1.1, while the other three stay as they are for 0. With the bits all set
    // lightness is 1.3, three such steps.
    for (const Case& c :
         {Case{ITEM_COLOR_PLAIN_IDENTITY, {0, 1, 0, 1, 1}}, Case{0, {-0.25f, 0.5f, 0, 0, 1}},
          Case{0xFFFF, {0, 1.25f, 6.2832f, 2.2143f, 1.3f}},
          // Bits above the 16 are not the colour's.
          Case{0xFFFF0000 | 0x0081, {-0.25f, 0.5f, 6.2832f / 31, 0, 1.1f}}}) {
        SCOPED_TRACE(c.packed);
        ConstColorShift shift = {};
        ConstItemColorGetShift(c.packed, 0, 0, &shift);
        // The wider tolerance fits expected values written to four decimals, such as 2.2143.
        ExpectShift(shift, c.want, 2e-4f);
    }
    // Which word means no change depends on the flag: 0 is the identity of the dye form but
    // darkens as a plain colour, and the plain identity word is not one when read as dyes.
    EXPECT_TRUE(ConstItemColorIsIdentity(ITEM_COLOR_PLAIN_IDENTITY, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYE_COLOR));
    EXPECT_FALSE(ConstItemColorIsIdentity(ITEM_COLOR_PLAIN_IDENTITY, ITEM_FLAG_DYE_COLOR));
}

TEST(ConstItemColorDeathTest, MixingNoColourIsTheCallersMistake) {
    ConstColorShift shift = {};
    // ConstItemColorGetShift accepts this word and gives the neutral shift; the mixer asserts on
    // it, so a direct caller has to test for it first.
    EXPECT_DEATH(ConstItemColorMixDyes(ITEM_COLOR_IDENTITY, 0, &shift),
                 "packed != ITEM_COLOR_IDENTITY");
    EXPECT_DEATH(ConstItemColorMixDyes(0x21, 0, nullptr), "shift");
}

}   // namespace
