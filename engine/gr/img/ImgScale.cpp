// Image scaling: cubic convolution over ARGB 8888 with wrapping edges and alpha-weighted
// colour. The weights of every destination column and row are computed once per call.
#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <vector>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/img/Img.h"

namespace {

float B2(float t, float s) {
    return (2 - s) * t * t * t - (3 - s) * t * t + 1;
}

float B3(float t, float s) {
    return -s * t * t * t + 2 * s * t * t - s * t;
}

// The four source indices and weights of each destination position along one axis.
struct ScaleTap {
    uint32_t index[4];
    float weight[4];
};

std::vector<ScaleTap> ImgScaleTaps(uint32_t destSize, uint32_t sourceSize, float sharpness,
                                   bool halving) {
    std::vector<ScaleTap> taps(destSize);
    float b12 = 0.5f + sharpness / 8, b03 = -sharpness / 8;
    if (halving) {
        // The closed forms and the kernel round differently in single precision: they agree to
        // a few units in the last place, not bit for bit, for most sharpness values.
        float tolerance = 1e-6f * (1 + std::fabs(sharpness));
        ASSERT_TEXT(std::fabs(b12 - B2(0.5f, sharpness)) <= tolerance,
                    "b12 == B2(0.5f, sharpness)");
        ASSERT_TEXT(std::fabs(b03 - B3(0.5f, sharpness)) <= tolerance,
                    "b03 == B3(0.5f, sharpness)");
    }
    for (uint32_t d = 0; d < destSize; ++d) {
        ScaleTap& tap = taps[d];
        int64_t first;
        if (halving) {
            first = int64_t(2 * d) - 1;
            tap.weight[0] = b03, tap.weight[1] = b12, tap.weight[2] = b12, tap.weight[3] = b03;
        } else {
            float position = (float(d) + 0.5f) * float(sourceSize) / float(destSize) - 0.5f;
            float whole = MathFloor(position);
            float t = position - whole;
            first = int64_t(whole) - 1;
            tap.weight[0] = B3(t, sharpness);
            tap.weight[1] = B2(t, sharpness);
            tap.weight[2] = B2(1 - t, sharpness);
            tap.weight[3] = B3(1 - t, sharpness);
        }
        for (uint32_t k = 0; k < 4; ++k) {
            int64_t i = (first + k) % int64_t(sourceSize);
            tap.index[k] = uint32_t(i < 0 ? i + sourceSize : i);
        }
    }
    return taps;
}

// The per-channel range of the colours of the taps that carry alpha and weight, one row of
// four taps at a time. A partly transparent result has at least one such tap.
void ImgScaleVisibleRange(const uint32_t* source, uint32_t sourceWidth, const ScaleTap& row,
                          const ScaleTap& column, float low[3], float high[3]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i weightless =
        _mm_castps_si128(_mm_cmpeq_ps(_mm_loadu_ps(column.weight), _mm_setzero_ps()));
    __m128i lo = _mm_set1_epi32(-1), hi = zero;
    for (uint32_t j = 0; j < 4; ++j) {
        if (row.weight[j] == 0)
            continue;
        const uint32_t* line = source + size_t(row.index[j]) * sourceWidth;
        __m128i p = _mm_setr_epi32(int(line[column.index[0]]), int(line[column.index[1]]),
                                   int(line[column.index[2]]), int(line[column.index[3]]));
        __m128i unseen = _mm_or_si128(_mm_cmpeq_epi32(_mm_srli_epi32(p, 24), zero), weightless);
        lo = _mm_min_epu8(lo, _mm_or_si128(p, unseen));
        hi = _mm_max_epu8(hi, _mm_andnot_si128(unseen, p));
    }
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
    uint32_t l = uint32_t(_mm_cvtsi128_si32(lo)), h = uint32_t(_mm_cvtsi128_si32(hi));
    for (uint32_t c = 0; c < 3; ++c) {
        low[c] = float((l >> (8 * c)) & 0xff);
        high[c] = float((h >> (8 * c)) & 0xff);
    }
}

float Clamp255(float v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}   // namespace

void ImgScale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims,
              float sharpness) {
    bool halving = std::has_single_bit(destDims.x) && std::has_single_bit(destDims.y) &&
                   sourceDims.x == 2 * destDims.x && sourceDims.y == 2 * destDims.y;
    std::vector<ScaleTap> columns = ImgScaleTaps(destDims.x, sourceDims.x, sharpness, halving);
    std::vector<ScaleTap> rows = ImgScaleTaps(destDims.y, sourceDims.y, sharpness, halving);
    for (uint32_t y = 0; y < destDims.y; ++y) {
        const ScaleTap& row = rows[y];
        for (uint32_t x = 0; x < destDims.x; ++x) {
            const ScaleTap& column = columns[x];
            float alpha = 0, plain[3] = {}, weighted[3] = {};
            for (uint32_t j = 0; j < 4; ++j) {
                const uint32_t* line = source + size_t(row.index[j]) * sourceDims.x;
                for (uint32_t i = 0; i < 4; ++i) {
                    float w = row.weight[j] * column.weight[i];
                    uint32_t p = line[column.index[i]];
                    float a = float(p >> 24);
                    alpha += w * a;
                    for (uint32_t c = 0; c < 3; ++c) {
                        float v = float((p >> (8 * c)) & 0xff);
                        plain[c] += w * v;
                        weighted[c] += w * a * v;
                    }
                }
            }
            alpha = Clamp255(alpha);
            uint32_t roundedAlpha = MathRoundToUnsigned(alpha);
            uint32_t result = roundedAlpha << 24;
            bool partial = roundedAlpha != 0 && roundedAlpha != 255;
            float low[3] = {}, high[3] = {};
            if (partial)
                ImgScaleVisibleRange(source, sourceDims.x, row, column, low, high);
            for (uint32_t c = 0; c < 3; ++c) {
                // Negative lobes can nearly cancel the alpha, which makes the quotient
                // ill-conditioned. A partly transparent result keeps to the colours it came from,
                // or to the plainly filtered colour where sharpening overshoots them.
                float v = partial ? std::clamp(weighted[c] / alpha, std::min(low[c], plain[c]),
                                               std::max(high[c], plain[c]))
                                  : plain[c];
                result |= MathRoundToUnsigned(Clamp255(v)) << (8 * c);
            }
            dest[size_t(y) * destDims.x + x] = result;
        }
    }
}
