// qv/const/ConstColor.h: the team colours: the ARGB colours, light colours, colour shifts and name
// texts of the seven team colour ids. Any thread: the table is constant.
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
// Three signed colour bytes as adjustment parameters: the hue in hundredths of a turn (a byte of
// 0x80 and above is taken 100 higher, so that -1 is 99), saturation and lightness in hundredths
// above 1. out: hue (radians), saturation, lightness.
void ConstColorHslAdjust(uint8_t hue, uint8_t saturation, uint8_t lightness, float out[3]);
