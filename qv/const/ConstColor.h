// qv/const/ConstColor.h: where the colour shifts of textures come from: the seven team colours,
// guild colours packed into a byte, five-byte colour records (hair and skin choices, dye swatches)
// and packed item colours, including mixing several dyes into one shift. Any thread: the tables
// are constant.
#pragma once
#include <cstdint>

// Team colour ids run from 1 to 7; COLOR_IDS stands for none where a bar or prop keeps one.
constexpr uint32_t COLOR_IDS = 8;

// The five parameters of the renderer's colour adjustment; identity {0, 1, 0, 1, 1}.
struct ConstColorShift {
    float brightness;
    float contrast;
    float hue;   // radians
    float saturation;
    float lightness;
};

// Id 0 asserts ("colorId"); ids above 7 give id 7's entry.
void ConstColorGetTeamColor(uint32_t* out, uint32_t colorId);
void ConstColorGetTeamColorLight(uint32_t* out, uint32_t colorId);
const ConstColorShift& ConstColorGetTeamShift(uint32_t colorId);
uint32_t ConstColorGetTeamTextId(uint32_t colorId);
// Three signed colour bytes of a character's look as adjustment parameters: the hue in hundredths
// of a turn (a byte of 0x80 and above is taken 100 higher, so that -1 is 99), saturation and
// lightness in hundredths above 1. out: hue (radians), saturation, lightness.
void ColorLookShiftFromBytes(uint8_t hue, uint8_t saturation, uint8_t lightness, float out[3]);

// Guild colours: a colour id and a brightness step, packed into a byte as colorId * 16 +
// brightness.
constexpr uint32_t COLOR_COUNT_GUILD = 16;
constexpr uint32_t COLOR_COUNT_GUILD_BRIGHTNESS = 16;
struct ConstColorGuild {
    uint32_t colorId;
    uint32_t brightness;
};
uint32_t ConstColorPackGuild(ConstColorGuild colorGuild);
ConstColorGuild ConstColorUnpackGuild(uint32_t packed);   // packed < 256
void ConstColorGetGuildShift(ConstColorGuild colorGuild, ConstColorShift* result);
void ConstColorGetGuildShiftPacked(uint32_t packed, ConstColorShift* result);

// A five-byte colour record {brightness, contrast, hue, saturation, lightness}, each a byte.
constexpr uint32_t COLOR_RECORD_BYTES = 5;
void ColorShiftFromBytes(const uint8_t record[COLOR_RECORD_BYTES], ConstColorShift* out);
// The swatch colour the record shows, stored blue, green, red.
void ColorRecordToRgb(const uint8_t record[COLOR_RECORD_BYTES], uint8_t out[3]);

// The hair and skin colour records a race (0 to 3) and profession (0 to 10) offer to a sex, in
// choice order; count receives how many. The flags word of a record by its index in the sex's
// list (bit 0: the creation screen offers it).
constexpr uint32_t COLOR_HAIR_RECORDS = 243;
constexpr uint32_t COLOR_SKIN_RECORDS = 161;
const uint8_t (*ConstColorHairGetChoices(uint32_t race, uint32_t sex, uint32_t profession,
                                         uint32_t* count))[COLOR_RECORD_BYTES];
const uint8_t (*ConstColorSkinGetChoices(uint32_t race, uint32_t sex, uint32_t profession,
                                         uint32_t* count))[COLOR_RECORD_BYTES];
uint32_t ConstColorHairGetFlags(uint32_t index);
uint32_t ConstColorSkinGetFlags(uint32_t index);

// Packed item colours. With the item flag ITEM_FLAG_DYE_COLOR the packed colour holds up to eight
// 4-bit dyes, lowest nibble first (0 none, 1 to 13 a dye, 14 and 15 ignored); without it, a
// 16-bit plain shift (brightness bits 14-15, contrast 12-13, hue 7-11, saturation 2-6, lightness
// 0-1), whose identity is ITEM_COLOR_PLAIN_IDENTITY.
constexpr uint32_t ITEM_COLOR_IDENTITY = 0;
constexpr uint32_t ITEM_COLOR_PLAIN_IDENTITY = 57400;
constexpr uint32_t ITEM_FLAG_DYE_COLOR = 0x20000000;
constexpr uint32_t ITEM_COLOR_MIX_MAX = 4;   // dyes mixed; later ones are ignored
bool ConstItemColorIsIdentity(uint32_t packed, uint32_t itemFlags);
// A material above 49 is taken as material 1.
void ConstItemColorGetShift(uint32_t packed, uint32_t itemFlags, uint32_t material,
                            ConstColorShift* out);
// packed must not be ITEM_COLOR_IDENTITY. A colour whose nibbles hold no dye gives the identity.
void ConstItemColorMixDyes(uint32_t packed, uint32_t material, ConstColorShift* shift);
