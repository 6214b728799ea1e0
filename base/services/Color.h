// base/services/Color.h: averaging RGB byte triples and converting between RGB and HSL, every
// component a float in 0 to 1. Any thread; no state.
#pragma once
#include <cstdint>

// count byte triples (r, g, b, r, g, b ...) in, their average rounded up out; count >= 1.
void ColorAverage(uint32_t count, const uint8_t* rgb, uint8_t out[3]);
void ColorHslToRgb(float hue, float saturation, float lightness, float* red, float* green,
                   float* blue);
void ColorRgbToHsl(float red, float green, float blue, float* hue, float* saturation,
                   float* lightness);
// One channel of the HSL to RGB conversion, clamped to 0 to 1.
float IColorHueToRgb(float p, float q, float t);
