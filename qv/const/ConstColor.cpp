/*
 * Turns colour ids, packed colours and five-byte records into the five parameters of a
 * ConstColorShift, or into plain colours, text ids and flags, by looking them up in constant
 * tables. Item colours take one of two routes, chosen by ITEM_FLAG_DYE_COLOR: a bit-field decode,
 * or dye records that are mixed as RGB and rebuilt into a record. Mixed and single dyes both end
 * in ColorShiftFromBytes, so they share one scale. The functions keep no state between calls, so
 * they can be called in any order.
 */
#include "qv/const/ConstColor.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "base/services/Color.h"
#include "qv/const/ConstInt.h"

namespace {
struct ConstTeamColor {
    uint32_t color;
    uint32_t light;
    ConstColorShift shift;
    uint32_t textId;
};
}   // namespace

// Rows are in id order, row 0 being id 1. The last row also answers for larger ids, so a row
// appended here becomes the new fallback.
static constexpr ConstTeamColor s_teamColors[] = {
    {0xFF0000FF, 0xFF99CCFF, {0, 1, 3.89f, 0.59f, 1}, 2174},
    {0xFFFF0000, 0xFFFF9999, {0, 1, 0, 1.01f, 1}, 2175},
    {0xFFFFFF00, 0xFFFFFF99, {0, 1, 1.05f, 1.18f, 1.08f}, 2176},
    {0xFF00FFFF, 0xFF99FFFF, {0, 1, 3, 0.73f, 1}, 2177},
    {0xFFFF00FF, 0xFFFF99FF, {0, 1, 4.68f, 0.66f, 1.09f}, 2178},
    {0xFF00FF00, 0xFF99FF99, {0, 1, 1.89f, 0.73f, 1}, 2179},
    {0xFF606060, 0xFFCCCCCC, {0, 1, 0, 0, 1}, 2180},
};

// Servers send ids past the table (the grey of the last entry stands for them); 0 is our callers'
// own mistake.
static const ConstTeamColor& ConstColorTeam(uint32_t colorId) {
    ASSERT_TEXT(colorId, "colorId");
    // Capping before subtracting maps 1 to 7 onto rows 0 to 6, and 9 onto row 6. Id 0 has no row,
    // hence the assertion above.
    return s_teamColors[std::min<uint32_t>(colorId, uint32_t(std::size(s_teamColors))) - 1];
}

void ConstColorGetTeamColor(uint32_t* out, uint32_t colorId) {
    ASSERT(out);
    *out = ConstColorTeam(colorId).color;
}

void ConstColorGetTeamColorLight(uint32_t* out, uint32_t colorId) {
    ASSERT(out);
    *out = ConstColorTeam(colorId).light;
}

const ConstColorShift& ConstColorGetTeamShift(uint32_t colorId) {
    // The reference points into the constant table, so it stays valid for the whole run.
    return ConstColorTeam(colorId).shift;
}

uint32_t ConstColorGetTeamTextId(uint32_t colorId) {
    return ConstColorTeam(colorId).textId;
}

void ColorLookShiftFromBytes(uint8_t hue, uint8_t saturation, uint8_t lightness, float out[3]) {
    // Adding 100 is one full turn. Bytes 0x9C to 0xFF become 0 to 99, while 0x80 to 0x9B stay
    // negative: 0x80 gives -28, still a usable angle.
    const int32_t turns = int8_t(hue) + (hue >= 0x80 ? 100 : 0);
    // The factor is a hundredth of two pi, so 25 becomes about 1.571, a quarter turn.
    out[0] = float(turns) * 0.06283186f;
    // Byte 0 leaves the factor at 1, and -100 (0x9C) brings it to 0.
    out[1] = float(int8_t(saturation)) * 0.01f + 1.0f;
    out[2] = float(int8_t(lightness)) * 0.01f + 1.0f;
}

// ---- guild colours ----

namespace {
struct ConstGuildColor {
    float brightnessMin;
    float brightnessMax;
    float contrast;
    float hue;
    float saturation;
    float lightness;
};
}   // namespace

static constexpr ConstGuildColor s_guildColors[COLOR_COUNT_GUILD] = {
    {-0.4f, 0.4f, 1, 0, 1, 1},
    {-0.1f, 0.3f, 1, 0.6f, 1, 1},
    {-0.15f, 0.3f, 1, 0.73f, 0.8f, 0.7f},
    {-0.1f, 0.7f, 1, 0.96f, 1, 0.5f},
    {-1, 0.1f, 1, 1.41f, 1, 0.2f},
    {-0.1f, 0.3f, 1, 1.8f, 0.6f, 1},
    {0.1f, 0.5f, 1, 0.9f, 1, 1},
    {-0.1f, 0.35f, 1, 2.78f, 0.8f, 0.8f},
    {-0.3f, 0.3f, 1, 4.16f, 1, 1},
    {-0.5f, 0, 1, 3.84f, 0.9f, 0.8f},
    {-0.1f, 0.6f, 1, 3.42f, 1, 1},
    {-0.3f, 0.3f, 1, 5.32f, 0.8f, 0.4f},
    {-0.1f, 0.5f, 1, 4.83f, 0.8f, 0.69f},
    {-0.4f, 0.7f, 1, 5.55f, 1, 0.15f},
    {-0.05f, 0.5f, 1, 5.9f, 0.8f, 0.6f},
    {-0.2f, 0.6f, 1, 0, 0, 1},
};

static void ConstColorCheckGuild(ConstColorGuild colorGuild) {
    ASSERT_TEXT(colorGuild.colorId < COLOR_COUNT_GUILD, "colorGuild.colorId < COLOR_COUNT_GUILD");
    ASSERT_TEXT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS,
                "colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS");
}

uint32_t ConstColorPackGuild(ConstColorGuild colorGuild) {
    ConstColorCheckGuild(colorGuild);
    // Id 3 with brightness 5 packs to 53. The largest pair, 15 and 15, gives 255, so the result
    // fits a byte.
    return colorGuild.colorId * COLOR_COUNT_GUILD_BRIGHTNESS + colorGuild.brightness;
}

ConstColorGuild ConstColorUnpackGuild(uint32_t packed) {
    // This bound keeps the quotient below 16, so the unpacked id passes ConstColorCheckGuild.
    ASSERT_TEXT(packed < 256, "packed < 256");
    return {packed / COLOR_COUNT_GUILD_BRIGHTNESS, packed % COLOR_COUNT_GUILD_BRIGHTNESS};
}

void ConstColorGetGuildShift(ConstColorGuild colorGuild, ConstColorShift* result) {
    ASSERT_TEXT(result, "result");
    ConstColorCheckGuild(colorGuild);
    const ConstGuildColor& color = s_guildColors[colorGuild.colorId];
    // Dividing by 15, not 16, lets the last step reach brightnessMax exactly. Id 3 at brightness 5
    // is a third of the way from -0.1 to 0.7, about 0.167.
    const float step = float(colorGuild.brightness) / float(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
    result->brightness = color.brightnessMin + step * (color.brightnessMax - color.brightnessMin);
    result->contrast = color.contrast;
    result->hue = color.hue;
    result->saturation = color.saturation;
    result->lightness = color.lightness;
}

void ConstColorGetGuildShiftPacked(uint32_t packed, ConstColorShift* result) {
    ConstColorGetGuildShift(ConstColorUnpackGuild(packed), result);
}

// ---- colour records ----

void ColorShiftFromBytes(const uint8_t record[COLOR_RECORD_BYTES], ConstColorShift* out) {
    ASSERT(out);
    // Each byte has its own neutral value: {128, 64, 0, 64, 128} decodes to the identity {0, 1, 0,
    // 1, 1}. Code that builds records must use the same scales.
    out->brightness = float(int32_t(record[0]) - 128) / 255.0f;
    out->contrast = float(record[1]) * 4.0f / 256.0f;
    out->hue = float(record[2]) * 2.0f * 3.14159265f / 256.0f;
    out->saturation = float(record[3]) * 4.0f / 256.0f;
    out->lightness = float(record[4]) * 2.0f / 256.0f;
}

static uint8_t ColorChannelToByte(float channel) {
    // The clamp comes before the narrowing, since a value such as 256 would otherwise wrap to 0.
    return uint8_t(std::clamp(MathRoundToInt(channel * 255.0f), 0, 255));
}

void ColorRecordToRgb(const uint8_t record[COLOR_RECORD_BYTES], uint8_t out[3]) {
    float red = 0, green = 0, blue = 0;
    // Brightness and contrast play no part here. Saturation is full from byte 64 on, and lightness
    // is squeezed into 0.25 to 0.75, so no record shows as pure black or white.
    ColorHslToRgb(float(record[2]) / 255.0f, std::min(float(record[3]) / 64.0f, 1.0f),
                  float(record[4]) / 510.0f + 0.25f, &red, &green, &blue);
    out[0] = ColorChannelToByte(blue);
    out[1] = ColorChannelToByte(green);
    out[2] = ColorChannelToByte(red);
}

// ---- hair and skin colour choices ----

static const uint8_t (*ConstColorChoices(const ConstColorChoiceList& list, uint32_t race,
                                         uint32_t sex, uint32_t profession,
                                         uint32_t* count))[COLOR_RECORD_BYTES] {
    ASSERT_TEXT(race < std::size(list.info), "race < arrsize(s_colorInfo)");
    ASSERT_TEXT(profession < std::size(list.info[0]), "profession < arrsize(s_colorInfo[0])");
    ASSERT_TEXT(sex <= 1, "sex <= 1");
    ASSERT(count);
    // One range serves both sexes; sex only picks the list that first indexes. The caller may read
    // just count records from the returned pointer.
    const ConstColorInfo& info = list.info[race][profession];
    *count = info.count;
    return &list.records[sex][info.first];
}

const uint8_t (*ConstColorHairGetChoices(uint32_t race, uint32_t sex, uint32_t profession,
                                         uint32_t* count))[COLOR_RECORD_BYTES] {
    return ConstColorChoices(s_colorHair, race, sex, profession, count);
}

const uint8_t (*ConstColorSkinGetChoices(uint32_t race, uint32_t sex, uint32_t profession,
                                         uint32_t* count))[COLOR_RECORD_BYTES] {
    return ConstColorChoices(s_colorSkin, race, sex, profession, count);
}

uint32_t ConstColorHairGetFlags(uint32_t index) {
    // The index counts from the start of the sex's whole list, as first does, not from the pointer
    // ConstColorHairGetChoices returns. Both sexes share the flags.
    ASSERT_TEXT(index < COLOR_HAIR_RECORDS, "index < arrsize(s_flags)");
    return s_colorHair.flags[index];
}

uint32_t ConstColorSkinGetFlags(uint32_t index) {
    ASSERT_TEXT(index < COLOR_SKIN_RECORDS, "index < arrsize(s_flags)");
    return s_colorSkin.flags[index];
}

// ---- item colours ----

namespace {
// One field of the plain form: its place and width, and the range it decodes to.
struct ConstItemColorField {
    uint32_t shift;
    uint32_t width;
    float min;
    float max;
    constexpr float Decode(uint32_t packed) const {
        // The same number is mask and divisor, so a field of zeros gives min and a field of ones
        // gives max. Contrast has 3 steps, and field value 2 gives 0.5 + 2 * 0.25 = 1.
        const uint32_t steps = (1u << width) - 1;
        return min + float((packed >> shift) & steps) * ((max - min) / float(steps));
    }
};
}   // namespace

// The five fields fill bits 0 to 15 without overlapping. ITEM_COLOR_PLAIN_IDENTITY holds 3, 2, 0,
// 14 and 0 in them, which decode to brightness 0, contrast 1, hue 0, saturation about 1 and
// lightness 1.
static constexpr ConstItemColorField s_plainBrightness = {14, 2, -0.25f, 0};
static constexpr ConstItemColorField s_plainContrast = {12, 2, 0.5f, 1.25f};
static constexpr ConstItemColorField s_plainHue = {7, 5, 0, 6.2832f};
static constexpr ConstItemColorField s_plainSaturation = {2, 5, 0, 2.2143f};
static constexpr ConstItemColorField s_plainLightness = {0, 2, 1, 1.3f};

bool ConstItemColorIsIdentity(uint32_t packed, uint32_t itemFlags) {
    // The flag must be tested first because the same number means different things: 0 is undyed in
    // dye form, but in plain form it decodes to brightness -0.25, contrast 0.5 and no saturation.
    if (itemFlags & ITEM_FLAG_DYE_COLOR)
        return packed == ITEM_COLOR_IDENTITY;
    return packed == ITEM_COLOR_PLAIN_IDENTITY;
}

void ConstItemColorGetShift(uint32_t packed, uint32_t itemFlags, uint32_t material,
                            ConstColorShift* out) {
    ASSERT(out);
    if (itemFlags & ITEM_FLAG_DYE_COLOR) {
        // Undyed has to be caught here, as ConstItemColorMixDyes asserts against it.
        if (packed == ITEM_COLOR_IDENTITY)
            *out = {0, 1, 0, 1, 1};   // undyed
        else
            ConstItemColorMixDyes(packed, material, out);
        return;
    }
    out->brightness = s_plainBrightness.Decode(packed);
    out->contrast = s_plainContrast.Decode(packed);
    out->hue = s_plainHue.Decode(packed);
    out->saturation = s_plainSaturation.Decode(packed);
    out->lightness = s_plainLightness.Decode(packed);
}

// Server items carry the colour; the nibbles past the dyes (14 and 15) and a fifth dye are theirs
// to send, so they are passed over rather than trusted.
void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ConstColorShift* shift) {
    if (material >= ITEM_MATERIALS)
        material = 1;
    ASSERT_TEXT(packed != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERT_TEXT(shift, "shift");
    // A lone dye in the lowest nibble uses its record unchanged. The same dye in a higher nibble,
    // such as 0x50, goes through the mixing below.
    if (packed < ITEM_COLORS) {
        ColorShiftFromBytes(s_itemColorMaterial[material][packed].bytes, shift);
        return;
    }
    uint8_t colors[ITEM_COLOR_MIX_MAX][3];
    uint32_t colorCount = 0;
    uint32_t sum0 = 0, sum1 = 0;
    // Skipped nibbles don't use up one of the four places: 0x30E5 mixes dyes 5 and 3. A repeated
    // dye counts each time, so 0x355 weighs 5 twice in the sums.
    for (uint32_t rest = packed; rest && colorCount < ITEM_COLOR_MIX_MAX; rest >>= 4) {
        const uint32_t dye = rest & 0xF;
        if (dye == 0 || dye >= ITEM_COLORS)
            continue;
        const uint8_t* record = s_itemColorMaterial[material][dye].bytes;
        ColorRecordToRgb(record, colors[colorCount++]);
        // Brightness and contrast are averaged as record bytes, because ColorRecordToRgb drops
        // them.
        sum0 += record[0];
        sum1 += record[1];
    }
    // Reached by values such as 0xE; returning here also avoids dividing by zero below.
    if (!colorCount) {
        *shift = {0, 1, 0, 1, 1};
        return;
    }
    uint8_t average[3];
    // Hue is averaged through RGB because it is circular: the plain mean of hue bytes 250 and 6
    // would be 128, on the opposite side of the circle.
    ColorAverage(colorCount, &colors[0][0], average);
    float hue = 0, saturation = 0, lightness = 0;
    // The bytes are stored blue, green, red, so red is read from index 2.
    ColorRgbToHsl(float(average[2]) / 255.0f, float(average[1]) / 255.0f,
                  float(average[0]) / 255.0f, &hue, &saturation, &lightness);
    // Contrast gains 10, about 0.16 once decoded, and saturation gains 0.1 before scaling. The
    // quarter matches a record's saturation scale, where 64 means 1: full saturation gives byte
    // 70, decoded as about 1.09.
    const uint8_t record[COLOR_RECORD_BYTES] = {
        uint8_t(sum0 / colorCount),
        uint8_t(10 + sum1 / colorCount),
        uint8_t(std::clamp(MathRoundToInt(hue * 255.0f), 0, 255)),
        uint8_t(std::clamp(MathRoundToInt((saturation + 0.1f) * 255.0f * 0.25f), 0, 255)),
        uint8_t(std::clamp(MathRoundToInt(lightness * 255.0f), 0, 255)),
    };
    ColorShiftFromBytes(record, shift);
}
