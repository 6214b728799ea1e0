#include "qv/const/ConstColor.h"

#include <algorithm>
#include <iterator>

#include "base/rtl/Assert.h"

namespace {
struct ConstTeamColor {
    uint32_t color;
    uint32_t light;
    ConstColorShift shift;
    uint32_t textId;
};
}   // namespace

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
    return ConstColorTeam(colorId).shift;
}

uint32_t ConstColorGetTeamTextId(uint32_t colorId) {
    return ConstColorTeam(colorId).textId;
}

void ConstColorHslAdjust(uint8_t hue, uint8_t saturation, uint8_t lightness, float out[3]) {
    const int32_t turns = int8_t(hue) + (hue >= 0x80 ? 100 : 0);
    out[0] = float(turns) * 0.06283186f;
    out[1] = float(int8_t(saturation)) * 0.01f + 1.0f;
    out[2] = float(int8_t(lightness)) * 0.01f + 1.0f;
}
