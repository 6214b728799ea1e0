/*
 * Averages packed RGB bytes and converts colours between RGB and HSL as floats from 0 to 1, with
 * hue as a fraction of a full turn. Going to RGB, lightness and saturation become a low and a high
 * bound, and one helper places each channel between them from a hue shifted by a third.
 */
#include "base/services/Color.h"

#include <algorithm>

#include "base/rtl/Assert.h"

// The stored tables were made with these decimal values, not exact thirds.
static constexpr float COLOR_THIRD = 0.333333f;
static constexpr float COLOR_TWO_THIRDS = 0.666666f;

void ColorAverage(uint32_t count, const uint8_t* rgb, uint8_t out[3]) {
    ASSERT(count >= 1);
    for (uint32_t channel = 0; channel < 3; ++channel) {
        // Summing the distances from 255 and flooring rounds the average up.
        uint32_t sum = 0;
        // For 10 and 11 the distances 245 and 244 sum to 489, halved to 244, giving 11.
        for (uint32_t i = 0; i < count; ++i)
            sum += 255u - rgb[i * 3 + channel];
        out[channel] = uint8_t(255u - sum / count);
    }
}

float IColorHueToRgb(float p, float q, float t) {
    // One correction suffices because a hue from 0 to 1 is shifted by at most a third.
    if (t < 0.0f)
        t += 1.0f;
    else if (t > 1.0f)
        t -= 1.0f;
    float result;
    if (6.0f * t < 1.0f)
        result = p + (q - p) * 6.0f * t;
    else if (2.0f * t < 1.0f)
        result = q;
    else if (3.0f * t < 2.0f)
        result = p + (q - p) * (COLOR_TWO_THIRDS - t) * 6.0f;
    else
        result = p;
    // The shortened two thirds can make the falling slope dip just below p, hence the clamp.
    return std::clamp(result, 0.0f, 1.0f);
}

void ColorHslToRgb(float hue, float saturation, float lightness, float* red, float* green,
                   float* blue) {
    if (saturation == 0.0f) {
        *red = *green = *blue = lightness;
        return;
    }
    float q = lightness < 0.5f ? lightness * (1.0f + saturation)
                               : lightness + saturation - lightness * saturation;
    float p = 2.0f * lightness - q;
    *red = IColorHueToRgb(p, q, hue + COLOR_THIRD);
    *green = IColorHueToRgb(p, q, hue);
    *blue = IColorHueToRgb(p, q, hue - COLOR_THIRD);
}

void ColorRgbToHsl(float red, float green, float blue, float* hue, float* saturation,
                   float* lightness) {
    float max = std::max({red, green, blue});
    float min = std::min({red, green, blue});
    *lightness = (max + min) / 2.0f;
    // Greys leave here, before the divisions by d, which would be 0.
    if (max == min) {
        *hue = *saturation = 0.0f;
        return;
    }
    float d = max - min;
    *saturation = *lightness < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    // Each term runs from 1/2 for the largest channel to 2/3 for the smallest, so pure green gives
    // 1/3 + 2/3 - 2/3.
    float dr = ((max - red) / 6.0f + d / 2.0f) / d;
    float dg = ((max - green) / 6.0f + d / 2.0f) / d;
    float db = ((max - blue) / 6.0f + d / 2.0f) / d;
    float h;
    if (red == max)
        h = db - dg;
    else if (green == max)
        h = COLOR_THIRD + dr - db;
    else
        h = COLOR_TWO_THIRDS + dg - dr;
    // Red with more blue than green comes out negative: (1, 0, 0.5) gives about -0.083, wrapped to
    // 0.917.
    if (h < 0.0f)
        h += 1.0f;
    else if (h > 1.0f)
        h -= 1.0f;
    *hue = h;
}
