/*
 * Fills a height grid in two passes. The first sums a ridge, a valley and four octaves of value
 * noise into an elevation per cell and tracks the extremes. The second stretches that span onto
 * the asked heights, so the extremes land on `highest` and `lowest`. The noise depends on seed and
 * position alone, so no generator state passes from cell to cell.
 */
#include "tools/map/TrnNoise.h"

#include <cmath>

// Lattice values from an integer hash, so that no table has to be kept per seed.
static float TrnLattice(uint32_t seed, int32_t x, int32_t y) {
    uint32_t h = seed * 0x9E3779B9u ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(y) * 0xC2B2AE35u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Flattens the weight at both ends, so that neighbouring lattice squares meet without a crease:
// 0.25 gives 0.0625 * 2.5 = 0.15625.
static float TrnSmooth(float t) {
    return t * t * (3 - 2 * t);
}

static float TrnValueNoise(uint32_t seed, float x, float y) {
    float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = int32_t(fx), iy = int32_t(fy);
    float tx = TrnSmooth(x - fx), ty = TrnSmooth(y - fy);
    float a = TrnLattice(seed, ix, iy), b = TrnLattice(seed, ix + 1, iy);
    float c = TrnLattice(seed, ix, iy + 1), d = TrnLattice(seed, ix + 1, iy + 1);
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

void TrnNoiseHeights(uint32_t seed, uint32_t dimsX, uint32_t dimsY, float highest, float lowest,
                     TArray<float>* out) {
    out->SetCount(dimsX * dimsY);
    float minimum = INFINITY, maximum = -INFINITY;
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            float u = float(x) / float(dimsX), v = float(y) / float(dimsY);
            // Elevation 0..1 (1 the highest): a ridge along a diagonal band, a valley across it,
            // and four octaves of noise at cell scales of 64 down to 8.
            float ridge = std::exp(-std::pow((u - 0.6f * v - 0.2f) / 0.07f, 2.0f));
            float valley = std::exp(-std::pow((v - 0.7f) / 0.06f, 2.0f));
            float noise = 0, amplitude = 0.5f, scale = 1.0f / 64;
            for (int octave = 0; octave < 4; ++octave, amplitude *= 0.5f, scale *= 2)
                noise +=
                    amplitude * TrnValueNoise(seed + octave, float(x) * scale, float(y) * scale);
            float e = 0.55f * ridge - 0.45f * valley + 0.45f * noise;
            (*out)[y * dimsX + x] = e;
            minimum = e < minimum ? e : minimum;
            maximum = e > maximum ? e : maximum;
        }
    // A map of equal elevations divides by 1, not 0, and comes out at `lowest` throughout. As z
    // grows downwards, highest - lowest is negative and the greatest elevation gets the smallest
    // z.
    float range = maximum > minimum ? maximum - minimum : 1;
    for (float& h : *out)
        h = lowest + (h - minimum) / range * (highest - lowest);
}
