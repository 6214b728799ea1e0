// The DXT block codec: one 4 x 4 block of ARGB pixels to a block of any of the eight block
// formats and back, the solid-colour and solid-alpha blocks, and the palettes the blitters
// share. The encoder seeds two endpoints along the main axis of the block's colours in a
// luma/chroma space and refines them one field step at a time.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/rtl/Assert.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Turns 4 x 4 blocks of ARGB pixels into DXT words and back. A block is described by two numbers:
// alphaEnc says how alpha is stored, and colorMode says how colour relates to alpha;
// DxtFormatParams gives the pair for a format. DxtEncodeBlock writes the alpha half first, reads
// it back, and adapts the colours to the alpha that a decoder will see before it encodes them.
// Both directions build their colour and alpha palettes with the same rounding. The order of the
// two endpoints selects the palette mode, so code that swaps or adjusts endpoints must keep that
// order.
constexpr uint32_t PIXELS = 16;

struct Ycc {
    int32_t y, cb, cr;   // 16.16
};

// All three results lie in 0 to 0xffffff. The luma weights add up to 65793, so white gives 255 *
// 65793 = 0xffffff, and 0x7fff80 shifts chroma so that it is never negative and greys sit near the
// middle.
inline Ycc DxtToYcc(uint32_t argb) {
    int32_t b = int32_t(argb & 0xff);
    int32_t g = int32_t((argb >> 8) & 0xff);
    int32_t r = int32_t((argb >> 16) & 0xff);
    return {0x128c * b + 0xb7cd * g + 0x36a8 * r, 0x8081 * b - 0x1d74 * r - 0x630c * g + 0x7fff80,
            0x8081 * r - 0x74b9 * g - 0xbc7 * b + 0x7fff80};
}

// Fractions are cut off, not rounded.
inline uint32_t DxtClampChannel(double value) {
    if (value <= 0)
        return 0;
    if (value >= 255)
        return 255;
    return uint32_t(value);
}

// The four (or three) colours of a pair of 5:6:5 endpoints, ARGB with alpha 0.
void DxtBuildPalette(uint32_t* palette, uint32_t c0, uint32_t c1) {
    uint32_t e0 = Img565To888(c0);
    uint32_t e1 = Img565To888(c1);
    palette[0] = e0;
    palette[1] = e1;
    uint32_t p2 = 0, p3 = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        uint32_t a = (e0 >> shift) & 0xff;
        uint32_t b = (e1 >> shift) & 0xff;
        // The packed codes are compared, not the colours. With the first larger there are two
        // blends at one and two thirds: 255 and 0 give 170 and 85. Otherwise entries 2 and 3 both
        // hold the midpoint, 128 for the same pair.
        if (c0 > c1) {
            p2 |= ((2 * a + b + 1) / 3) << shift;
            p3 |= ((a + 2 * b + 1) / 3) << shift;
        } else {
            uint32_t mid = (a + b + 1) / 2;
            p2 |= mid << shift;
            p3 |= mid << shift;
        }
    }
    palette[2] = p2;
    palette[3] = p3;
}

// Moves one 5- or 6-bit field by one unit and leaves the others alone. The field wraps, so blue 31
// plus 1 becomes 0 without carrying into green.
uint32_t DxtWrapField(uint32_t color, uint32_t unit, uint32_t mask, bool up) {
    uint32_t field = up ? (color & mask) + unit : (color & mask) - unit;
    return (color & ~mask) | (field & mask);
}

// Encodes the colour half of 16 pixels; pixels with alpha below threshold take index 3.
void DxtEncodeColorHalf(uint32_t* words, const uint32_t* pixels, uint32_t threshold) {
    bool selected[PIXELS];
    uint32_t count = 0;
    for (uint32_t i = 0; i < PIXELS; ++i) {
        selected[i] = (pixels[i] >> 24) >= threshold;
        count += selected[i];
    }
    // No pixel is opaque enough. The first code is made the smaller, which selects the mode where
    // index 3 is transparent, and all indices are set to 3.
    if (!count) {
        uint32_t value = Img888To565(pixels[0]);
        uint32_t c0 = value, c1 = value;
        if (value == 0)
            c1 = 1;
        else
            c0 = value - 1;
        words[0] = c0 | (c1 << 16);
        words[1] = 0xffffffff;
        return;
    }
    bool transparent = count < PIXELS;

    Ycc ycc[PIXELS];
    int32_t minimum[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
    int32_t maximum[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (uint32_t i = 0; i < PIXELS; ++i) {
        ycc[i] = DxtToYcc(pixels[i]);
        if (!selected[i])
            continue;
        const int32_t values[3] = {ycc[i].y, ycc[i].cb, ycc[i].cr};
        for (uint32_t c = 0; c < 3; ++c) {
            minimum[c] = std::min(minimum[c], values[c]);
            maximum[c] = std::max(maximum[c], values[c]);
        }
    }
    int64_t range[3];
    // Luma is the axis unless a chroma range is more than twice as wide. With ranges 10, 25 and 30
    // the last one is chosen, as it is above 20 and also above 25.
    for (uint32_t c = 0; c < 3; ++c)
        range[c] = int64_t(maximum[c]) - minimum[c];
    uint32_t axis = 0;
    if (range[1] > 2 * range[0])
        axis = 1;
    if (range[2] > 2 * range[0] && range[2] > range[1])
        axis = 2;

    // Least-squares fit of the other two components against the axis.
    double mean[3] = {};
    for (uint32_t i = 0; i < PIXELS; ++i) {
        if (!selected[i])
            continue;
        mean[0] += ycc[i].y;
        mean[1] += ycc[i].cb;
        mean[2] += ycc[i].cr;
    }
    // Cannot divide by zero, as blocks without a selected pixel returned above.
    for (double& m : mean)
        m /= count;
    double ends[2][3];
    ends[0][axis] = minimum[axis];
    ends[1][axis] = maximum[axis];
    for (uint32_t c = 0; c < 3; ++c) {
        if (c == axis)
            continue;
        double numerator = 0, denominator = 0;
        for (uint32_t i = 0; i < PIXELS; ++i) {
            if (!selected[i])
                continue;
            const int32_t values[3] = {ycc[i].y, ycc[i].cb, ycc[i].cr};
            double d = values[axis] - mean[axis];
            numerator += d * values[c];
            denominator += d * d;
        }
        // If the axis hardly varies, or the fitted slope is extreme, slope stays 0 and both ends
        // take the mean of this component.
        double slope = 0;
        if (denominator >= 1) {
            slope = numerator / denominator;
            if (std::fabs(slope) > 100)
                slope = 0;
        }
        for (uint32_t e = 0; e < 2; ++e) {
            double value = slope * ends[e][axis] + mean[c] - slope * mean[axis];
            ends[e][c] = std::clamp(std::floor(value), 0.0, 4294967295.0);
        }
    }
    uint32_t code[2];
    // The low end is rounded down and the high end up, so the pair spans the colours: a red of 100
    // gives code 12 at the low end and 13 at the high end.
    for (uint32_t e = 0; e < 2; ++e) {
        double y = ends[e][0] / 65536.0;
        double cb = ends[e][1] / 65536.0 - 128;
        double cr = ends[e][2] / 65536.0 - 128;
        uint32_t r = DxtClampChannel(y + 1.5748 * cr);
        uint32_t g = DxtClampChannel(y - 0.1873 * cb - 0.4683 * cr);
        uint32_t b = DxtClampChannel(y + 1.8556 * cb);
        if (e == 0)
            code[e] = ((r * 31 / 255) << 11) | ((g * 63 / 255) << 5) | (b * 31 / 255);
        else
            code[e] = (((r * 31 + 254) / 255) << 11) | (((g * 63 + 254) / 255) << 5) |
                      ((b * 31 + 254) / 255);
    }
    // Equal codes are skipped by the search below, so the pair is separated by one blue step, in
    // the direction that cannot carry into green.
    if (code[0] == code[1]) {
        if ((code[1] & 0x1f) == 31)
            code[0] = (code[0] - 1) & 0xffff;
        else
            code[1] += 1;
    }
    // Keeps the mode: first code not larger when the block has transparent pixels, not smaller
    // when it is fully opaque. This must be repeated after every change to a pair.
    auto order = [transparent](uint32_t* pair) {
        if (transparent ? pair[0] > pair[1] : pair[0] < pair[1])
            std::swap(pair[0], pair[1]);
    };
    order(code);

    uint64_t bestError = UINT64_MAX;
    uint32_t best[2] = {code[0], code[1]};
    uint32_t bestIndices = 0;
    int64_t bestSums[3] = {};
    uint32_t candidate[2] = {code[0], code[1]};
    uint32_t entries = transparent ? 3 : 4;
    // Steps 0 to 5 try the blue, green and red fields in turn: step / 2 is the channel and step &
    // 1 the endpoint.
    uint32_t step = 0;
    for (;;) {
        if (candidate[0] != candidate[1]) {
            uint32_t palette[4];
            DxtBuildPalette(palette, candidate[0], candidate[1]);
            Ycc paletteYcc[4];
            for (uint32_t k = 0; k < 4; ++k)
                paletteYcc[k] = DxtToYcc(palette[k]);
            uint64_t error = 0;
            uint32_t indices = 0;
            int64_t sums[3] = {};
            for (uint32_t i = 0; i < PIXELS; ++i) {
                uint32_t index = 3;
                if (selected[i]) {
                    uint32_t bestDistance = UINT32_MAX;
                    for (uint32_t k = 0; k < entries; ++k) {
                        // Luma counts double. The sum is at most 4 * 0xffffff, so it fits in 32
                        // bits.
                        uint32_t distance = 2 * uint32_t(std::abs(ycc[i].y - paletteYcc[k].y)) +
                                            uint32_t(std::abs(ycc[i].cb - paletteYcc[k].cb)) +
                                            uint32_t(std::abs(ycc[i].cr - paletteYcc[k].cr));
                        if (distance < bestDistance) {
                            bestDistance = distance;
                            index = k;
                        }
                    }
                    error += bestDistance;
                    // Sums pixel minus palette for each channel. A positive sum means the palette
                    // is too dark, and the next trial moves that channel up.
                    for (uint32_t c = 0; c < 3; ++c)
                        sums[c] += int64_t((pixels[i] >> (8 * c)) & 0xff) -
                                   int64_t((palette[index] >> (8 * c)) & 0xff);
                }
                indices |= index << (2 * i);
            }
            if (error < bestError) {
                bestError = error;
                best[0] = candidate[0];
                best[1] = candidate[1];
                bestIndices = indices;
                std::copy(sums, sums + 3, bestSums);
                // Good enough: the average weighted distance per selected pixel is below 8 levels,
                // which is a luma error of 4.
                if (error < uint64_t(count) << 19)
                    break;
                // step was already advanced after the trial was set up, so going back repeats the
                // move that helped. A trial that does not help leaves step ahead, and the next
                // move starts again from the best pair. Since the error must fall strictly each
                // time, the search ends.
                if (step > 0)
                    --step;
            }
        }
        // All six moves from the best pair have failed. This comes after the evaluation so that
        // the sixth move is measured too.
        if (step / 2 == 3)
            break;
        static const uint32_t units[3] = {0x1, 0x20, 0x800};
        static const uint32_t masks[3] = {0x1f, 0x7e0, 0xf800};
        uint32_t channel = step / 2;
        candidate[0] = best[0];
        candidate[1] = best[1];
        candidate[step & 1] = DxtWrapField(candidate[step & 1], units[channel], masks[channel],
                                           bestSums[channel] >= 1);
        order(candidate);
        ++step;
    }
    ASSERT_TEXT((best[0] > best[1]) == (!transparent),
                "(endpoint[0] > endpoint[1]) == (!transparent)");
    words[0] = best[0] | (best[1] << 16);
    words[1] = bestIndices;
}

// Four bits of alpha per pixel, eight pixels to a word: pixel 9 goes to the second word at bit 4.
void DxtEncodeExplicitHalf(uint32_t* half, const uint32_t* pixels) {
    half[0] = half[1] = 0;
    for (uint32_t i = 0; i < PIXELS; ++i) {
        uint32_t nibble = ImgAlphaLevel(pixels[i] >> 24);
        half[i >> 3] |= nibble << (4 * (i & 7));
    }
}

}   // namespace

void DxtAlphaPalette(uint32_t* alphas, const uint8_t* alphaHalf) {
    uint32_t a0 = alphaHalf[0];
    uint32_t a1 = alphaHalf[1];
    alphas[0] = a0;
    alphas[1] = a1;
    // A larger first alpha gives six blends between the ends: 255 and 0 give 219 as the first.
    // Otherwise there are four blends, and indices 6 and 7 are exactly 0 and 255.
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            alphas[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            alphas[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

// Only DXT1 uses index 3 as transparent, when the first code is not larger. Other formats keep it
// opaque here and take alpha from their own half.
void DxtColorPalette(uint32_t* palette, const uint8_t* colorHalf, bool dxt1) {
    uint32_t c0 = ImgLoad16(colorHalf);
    uint32_t c1 = ImgLoad16(colorHalf + 2);
    DxtBuildPalette(palette, c0, c1);
    for (uint32_t k = 0; k < 4; ++k)
        palette[k] |= 0xff000000;
    if (dxt1 && c0 <= c1)
        palette[3] &= 0xffffff;
}

void DxtEncodeAlphaHalf(uint32_t* half, const uint32_t* pixels) {
    // lo and hi cover all alphas; smallest leaves out 0 and largest leaves out 255, because the
    // six-value mode stores those two exactly.
    uint32_t lo = 255, hi = 0, smallest = 255, largest = 0;
    bool anyZero = false, anyFull = false, anyMiddle = false;
    for (uint32_t i = 0; i < PIXELS; ++i) {
        uint32_t a = pixels[i] >> 24;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
        anyZero |= a == 0;
        anyFull |= a == 255;
        if (a) {
            smallest = std::min(smallest, a);
        }
        if (a < 255) {
            largest = std::max(largest, a);
            anyMiddle |= a != 0;
        }
    }
    if (anyZero)
        lo = 0;
    if (anyFull)
        hi = 255;
    uint64_t indices = 0;
    uint32_t a0, a1;
    // Compares the step size of the two modes, hi - lo over 7 against largest - smallest over 5.
    // Alphas of 0 and 100 to 200 give 1000 against 700, so the mode with exact 0 and 255 is taken.
    // The first test also guarantees hi > lo, so span is not zero.
    if (largest > smallest && (hi - lo) * 5 <= (largest - smallest) * 7) {
        static const uint32_t remap[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        a0 = hi;
        a1 = lo;
        uint32_t span = hi - lo;
        for (uint32_t i = 0; i < PIXELS; ++i) {
            uint32_t a = pixels[i] >> 24;
            // Rounds to the nearest of seven steps from lo. With lo 0 and hi 140, alpha 65 gives
            // 75 * 7 / 140 = 3, which maps to index 5 and decodes as 60.
            uint32_t q = ((a - lo + span / 14) * 7) / span;
            ASSERT_TEXT(q < std::size(remap), "index < arrsize(remapTable)");
            indices |= uint64_t(remap[q]) << (3 * i);
        }
    } else {
        static const uint32_t remap[6] = {0, 2, 3, 4, 5, 1};
        // Keeps a0 below a1, which selects this mode and makes span at least 1, even when the
        // alphas are all equal or all 0 or 255.
        a0 = std::min(smallest, 254u);
        a1 = std::max(a0 + 1, largest);
        uint32_t span = a1 - a0;
        for (uint32_t i = 0; i < PIXELS; ++i) {
            uint32_t a = pixels[i] >> 24;
            uint32_t index;
            if (a == 0) {
                index = 6;
            } else if (a == 255) {
                index = 7;
            } else {
                uint32_t q = ((a - a0 + span / 10) * 5) / span;
                ASSERT_TEXT(q <= 5, "index <= 5");
                index = remap[q];
            }
            indices |= uint64_t(index) << (3 * i);
        }
    }
    (void)anyMiddle;
    // The two ends take the first two bytes and the 48 index bits the other six: 16 in the first
    // word, 32 in the second.
    half[0] = a0 | (a1 << 8) | uint32_t(indices << 16);
    half[1] = uint32_t(indices >> 16);
}

// Replaces alpha and keeps the low 24 bits, so the colours must be in pixels before the call.
void DxtDecodeAlphaHalf(uint32_t* pixels, const void* half) {
    const uint8_t* bytes = static_cast<const uint8_t*>(half);
    uint32_t alphas[8];
    DxtAlphaPalette(alphas, bytes);
    for (uint32_t& a : alphas)
        a <<= 24;
    uint64_t indices = ImgLoad32(bytes + 2) | (uint64_t(ImgLoad16(bytes + 6)) << 32);
    for (uint32_t i = 0; i < PIXELS; ++i, indices >>= 3)
        pixels[i] = (pixels[i] & 0xffffff) | alphas[indices & 7];
}

// Writes 2 words for DXT1 or for alpha alone, otherwise 4, and reports the count. The pixels array
// is used as working space and does not keep its input.
void DxtEncodeBlock(uint32_t* words, uint32_t* wordCount, uint32_t* pixels, uint32_t alphaEnc,
                    uint32_t colorMode) {
    // The largest channel replaces alpha. The colours are later scaled up by it, and
    // DxtDecodeBlock multiplies them back down.
    if (colorMode == 2) {
        for (uint32_t i = 0; i < PIXELS; ++i) {
            uint32_t p = pixels[i];
            uint32_t m = std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff});
            pixels[i] = (p & 0xffffff) | (m << 24);
        }
    }
    uint32_t count = 0;
    if (alphaEnc == 2) {
        DxtEncodeExplicitHalf(words, pixels);
        count = 2;
    } else if (alphaEnc == 3) {
        DxtEncodeAlphaHalf(words, pixels);
        count = 2;
    }
    if (colorMode != 3) {
        // Puts the stored alpha in place of the exact one, so that the colour scaling below
        // matches what decoding will apply.
        if (alphaEnc == 2) {
            for (uint32_t i = 0; i < PIXELS; ++i) {
                uint32_t nibble = (words[i >> 3] >> (4 * (i & 7))) & 0xf;
                pixels[i] = (pixels[i] & 0xffffff) | g_alphaExpandTable[nibble];
            }
        } else if (alphaEnc == 3) {
            uint8_t half[8];
            ImgStore32(half, words[0]);
            ImgStore32(half + 4, words[1]);
            DxtDecodeAlphaHalf(pixels, half);
        }
        if (colorMode == 1 || colorMode == 2) {
            for (uint32_t i = 0; i < PIXELS; ++i) {
                uint32_t a = pixels[i] >> 24;
                uint32_t result = pixels[i] & 0xff000000;
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    uint32_t c = (pixels[i] >> shift) & 0xff;
                    // Mode 1 multiplies by alpha: 200 at alpha 128 becomes 100. Mode 2 divides by
                    // it: 100 at alpha 200 becomes 128, and decoding gives (128 * 200 + 128) / 255
                    // = 100. Alpha 0 yields 0 instead of a division by zero.
                    if (colorMode == 1)
                        c = (c * a + 128) / 255;
                    else
                        c = a ? std::min(255u, (c * 255 + a / 2) / a) : 0;
                    result |= c << shift;
                }
                pixels[i] = result;
            }
        }
        // DXT1 keeps its alpha in the colour indices, so pixels below 128 become transparent. A
        // threshold of 0 selects every pixel and leaves the half in four-colour mode.
        DxtEncodeColorHalf(words + count, pixels, alphaEnc == 1 ? 128 : 0);
        count += 2;
    }
    *wordCount = count;
}

void DxtDecodeBlock(uint32_t* pixels, const void* block, uint32_t alphaEnc, uint32_t colorMode) {
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    if (alphaEnc < 1 || alphaEnc > 3)
        ASSERT_NO_CASE(alphaEnc);
    // The colour half comes second in 16-byte blocks and alone in DXT1.
    const uint8_t* colorHalf = alphaEnc == 1 ? bytes : bytes + 8;
    if (colorMode != 3) {
        uint32_t palette[4];
        DxtColorPalette(palette, colorHalf, alphaEnc == 1);
        uint32_t indices = ImgLoad32(colorHalf + 4);
        for (uint32_t i = 0; i < PIXELS; ++i, indices >>= 2)
            pixels[i] = palette[indices & 3];
    } else {
        for (uint32_t i = 0; i < PIXELS; ++i)
            pixels[i] = 0xff000000;
    }
    // Alpha must follow the colours, as the loop above overwrote whole pixels, and must come
    // before the scaling below, which depends on it.
    if (alphaEnc == 2) {
        uint64_t nibbles = ImgLoad32(bytes) | (uint64_t(ImgLoad32(bytes + 4)) << 32);
        for (uint32_t i = 0; i < PIXELS; ++i, nibbles >>= 4)
            pixels[i] = (pixels[i] & 0xffffff) | g_alphaExpandTable[nibbles & 0xf];
    } else if (alphaEnc == 3) {
        DxtDecodeAlphaHalf(pixels, bytes);
    }
    if (colorMode == 1 || colorMode == 2) {
        for (uint32_t i = 0; i < PIXELS; ++i) {
            uint32_t a = pixels[i] >> 24;
            // The colour cannot be recovered at alpha 0, so the pixel stays as stored and the
            // division is avoided.
            if (colorMode == 1 && !a)
                continue;
            // In mode 2 alpha served only as the scale, so the result is opaque.
            uint32_t result = colorMode == 2 ? 0xff000000 : pixels[i] & 0xff000000;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                uint32_t c = (pixels[i] >> shift) & 0xff;
                c = colorMode == 1 ? std::min(255u, (c * 255 + a / 2) / a) : (c * a + 128) / 255;
                result |= c << shift;
            }
            pixels[i] = result;
        }
    }
}

// Encodes one colour for a whole block without a search. Each channel picks neighbouring codes
// whose blend lies near the wanted value; as all pixels share one index, the three positions are
// then averaged into p.
void DxtEncodeSolidColor(uint32_t* half, uint32_t color, bool dxt1) {
    // Per channel (blue, green, red): the pair of codes and the position in twelfths.
    uint32_t first[3], second[3], twelfths[3], lower[3];
    for (uint32_t c = 0; c < 3; ++c) {
        uint32_t v = (color >> (8 * c)) & 0xff;
        bool green = c == 1;
        uint32_t lo = green ? (v - (v >> 6)) >> 2 : (v - (v >> 5)) >> 3;
        uint32_t maxCode = green ? 63 : 31;
        uint32_t e0 = green ? EQ_UP(8, 6, lo) : EQ_UP(8, 5, lo);
        uint32_t t = 0;
        if (lo < maxCode) {
            uint32_t e1 = green ? EQ_UP(8, 6, lo + 1) : EQ_UP(8, 5, lo + 1);
            t = (v - e0) * 12 / (e1 - e0);
        }
        lower[c] = lo;
        twelfths[c] = t;
        // Near either code both endpoints take that code. Between them, the first endpoint gets
        // the nearer code, so the position measured from the first never passes 6.
        if (t < 2) {
            first[c] = lo, second[c] = lo;
        } else if (t <= 5) {
            first[c] = lo, second[c] = lo + 1;
        } else if (t <= 9) {
            first[c] = lo + 1, second[c] = lo;
        } else {
            first[c] = lo + 1, second[c] = lo + 1;
        }
    }
    uint32_t e1 = (first[2] << 11) | (first[1] << 5) | first[0];
    uint32_t e2 = (second[2] << 11) | (second[1] << 5) | second[0];
    uint32_t n = 0, sum = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        if (first[c] == second[c])
            continue;
        ++n;
        sum += first[c] == lower[c] ? twelfths[c] : 12 - twelfths[c];
    }
    // Averages only the channels whose codes differ; the others come out the same at any index.
    uint32_t p = n ? (sum + n / 2) / n : 0;
    // Near the middle DXT1 can use the exact midpoint entry. Equal endpoints also fit there, as
    // their midpoint is the same colour.
    bool threeColor = dxt1 && (p == 5 || p == 6 || n == 0);
    // The other formats need two different codes. One is moved by a step, and p points at the one
    // left unchanged. White gives 0xfffe and 0xffff with p = 12; the swap below makes p 0, so
    // index 0 is pure white.
    if (n == 0 && !threeColor) {
        if (e2 == 0xffff) {
            e1 -= 1;
            p = 12;
        } else {
            e2 += 1;
            p = 0;
        }
    }
    uint32_t c0 = e1, c1 = e2;
    // Swapping the codes to select the mode reverses the direction, so the position is mirrored as
    // well.
    if (threeColor ? c0 > c1 : c0 <= c1) {
        std::swap(c0, c1);
        p = 12 - p;
    }
    uint32_t index;
    if (threeColor)
        index = 2;
    else if (p < 2)
        index = 0;
    else if (p <= 5)
        index = 2;
    else if (p <= 9)
        index = 3;
    else
        index = 1;
    half[0] = c0 | (c1 << 16);
    // Repeats the 2-bit index for all 16 pixels.
    half[1] = index * 0x55555555;
}

// Both ends are the same and every index is 0, which reads the first end in either palette mode.
void DxtEncodeSolidAlpha(uint32_t* half, uint32_t alpha) {
    ASSERT(alpha <= 0xff);
    half[0] = alpha | (alpha << 8);
    half[1] = 0;
}

// Alpha storage 1 lies in the colour indices, 2 is four bits per pixel, 3 is interpolated. Colour
// mode 0 is plain, 1 is multiplied by alpha, 2 is scaled by the largest channel, 3 has no colour
// half. The rows must follow the order of the formats and agree with DxtDecodeFormatBlock.
void DxtFormatParams(uint32_t format, uint32_t* alphaEnc, uint32_t* colorMode) {
    static const uint8_t params[8][2] = {{1, 0}, {2, 1}, {2, 0}, {3, 1},
                                         {3, 0}, {3, 3}, {3, 2}, {3, 0}};
    ASSERT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    *alphaEnc = params[format - GR_FORMAT_DXT1][0];
    *colorMode = params[format - GR_FORMAT_DXT1][1];
}

void DxtDecodeFormatBlock(uint32_t* pixels, const uint8_t* block, uint32_t format) {
    switch (format) {
        case GR_FORMAT_DXT1:
            DxtDecodeBlock(pixels, block, 1, 0);
            break;
        case GR_FORMAT_DXT2:
            DxtDecodeBlock(pixels, block, 2, 1);
            break;
        case GR_FORMAT_DXT3:
            DxtDecodeBlock(pixels, block, 2, 0);
            break;
        case GR_FORMAT_DXT4:
            DxtDecodeBlock(pixels, block, 3, 1);
            break;
        case GR_FORMAT_DXT5:
            DxtDecodeBlock(pixels, block, 3, 0);
            break;
        // Alpha only, in an 8-byte block. It is decoded directly to get white pixels, since colour
        // mode 3 of DxtDecodeBlock would give black.
        case GR_FORMAT_DXTA:
            for (uint32_t i = 0; i < PIXELS; ++i)
                pixels[i] = 0xffffff;
            DxtDecodeAlphaHalf(pixels, block);
            break;
        case GR_FORMAT_DXTL:
            DxtDecodeBlock(pixels, block, 3, 2);
            break;
        // The block is laid out like DXT5, but its alpha holds the red component. Red is taken
        // from there, green and blue are kept, the stored red is dropped and the result is opaque.
        case GR_FORMAT_DXTN: {
            DxtDecodeBlock(pixels, block, 3, 0);
            for (uint32_t i = 0; i < PIXELS; ++i)
                pixels[i] = 0xff000000 | ((pixels[i] >> 24) << 16) | (pixels[i] & 0xffff);
            break;
        }
        default:
            ASSERT_NO_CASE(format);
    }
}
