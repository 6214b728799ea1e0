// Compressed blocks are combined at their stored precision (red and blue 0..31, green 0..63) and
// refitted along one luminance key, so a chunk's colour texture is composed without a full
// decode and encode.
#include "engine/map/terrain/TrnDxt.h"

#include <cstring>

#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"

namespace {
// Colour blocks are unpacked to sixteen 5-6-5 texels, blended or averaged as integers, and packed
// again by Fit into two end points and 2-bit indices. Merging first looks for a layer whose
// colours can be copied unchanged and blends only where alphas make it necessary. Light blocks
// take a separate path, from byte values straight to 3-bit alpha indices. The static tables serve
// both the fit and the light blocks, so TrnDxtFitTablesInit must run before the first blend,
// shrink or light block.
struct Rgb {
    uint32_t r, g, b;
};

uint32_t s_scale[TRN_DXT_KEY_RANGE];
uint32_t s_bias[TRN_DXT_KEY_RANGE];
uint32_t s_lightRecip[256];
bool s_ready;

uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void Write16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

Rgb Unpack(uint32_t c) {
    return {c >> 11 & 31, c >> 5 & 63, c & 31};
}

uint32_t Pack(const Rgb& c) {
    return c.r << 11 | c.g << 5 | c.b;
}

// The four-colour palette of a colour block, whatever the order of its end points.
void Palette(const uint8_t* block, Rgb palette[4]) {
    Rgb c0 = Unpack(Read16(block)), c1 = Unpack(Read16(block + 2));
    palette[0] = c0;
    palette[1] = c1;
    // Adding 1 before the division rounds to the nearest value: ends of 31 and 0 give 21 and 10
    // between them.
    palette[2] = {(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3};
    palette[3] = {(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3};
}

void Decode(const uint8_t* block, Rgb texels[16]) {
    Rgb palette[4];
    Palette(block, palette);
    uint32_t indices = BytesGetLe32(block + 4);
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = palette[indices >> (2 * i) & 3];
}

uint32_t Key(const Rgb& c) {
    return c.b + 5 * c.g + 3 * c.r;
}

// The texels with the smallest and largest key become the end points unchanged. The others are
// placed by key alone, so their own hue is not looked at.
void Fit(const Rgb texels[16], uint8_t* out) {
    uint32_t low = 0, high = 0;
    uint32_t keys[16];
    for (uint32_t i = 0; i < 16; ++i) {
        keys[i] = Key(texels[i]);
        if (keys[i] < keys[low])
            low = i;
        if (keys[i] >= keys[high])
            high = i;
    }
    uint32_t keyLow = keys[low], d = keys[high] - keyLow;
    if (keyLow >= TRN_DXT_KEY_RANGE || d >= TRN_DXT_KEY_RANGE)
        keyLow = d = 0;
    // Maps a step from low to high onto the block's index order, where 0 and 1 are the ends and 2
    // and 3 lie between. With d = 30 the scale is 6553 and the bias 5, so a key 10 above the low
    // end gives 15 * 6553 >> 16 = 1, stored as index 2.
    static const uint32_t stepIndex[4] = {0, 2, 3, 1};
    uint32_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        // 32-bit product: for ranges of 1 to 6 the scale does not fit a signed 16-bit lane, and
        // the wide product still runs from the low end (0) towards the high end.
        uint32_t step = ((keys[i] - keyLow + s_bias[d]) * s_scale[d]) >> 16;
        indices |= stepIndex[step < 3 ? step : 3] << (2 * i);
    }
    uint32_t c0 = Pack(texels[low]), c1 = Pack(texels[high]);
    // DXT1 has four colours only while the first end point is the larger number. Swapping the ends
    // needs index 0 exchanged with 1 and 2 with 3, which flipping each low bit does. Equal ends
    // imply equal keys, so then only index 0 occurs.
    if (c0 < c1) {
        uint32_t t = c0;
        c0 = c1;
        c1 = t;
        indices ^= 0x55555555;
    }
    Write16(out, c0);
    Write16(out + 2, c1);
    for (uint32_t k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(indices >> (8 * k));
}

bool AlphaIs(const uint8_t* layer, uint8_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        if (layer[i] != value)
            return false;
    return true;
}
}   // namespace

void TrnDxtFitTablesInit() {
    s_scale[0] = 1;
    s_bias[0] = 32768;
    for (uint32_t d = 1; d < TRN_DXT_KEY_RANGE; ++d) {
        // Three steps over the range d in 16.16 fixed point, capped at 65535; the bias is worth
        // about half a step once scaled.
        uint32_t scale = 196608 / d;
        s_scale[d] = scale < 65535 ? scale : 65535;
        s_bias[d] = 32768 / s_scale[d];
    }
    s_lightRecip[0] = 0;
    for (uint32_t k = 1; k < 256; ++k)
        s_lightRecip[k] = 0x70000 / k;
    s_ready = true;
}

void TrnDxtBlendLayers(const uint8_t* const* first, const uint8_t* const* end, uint8_t* out) {
    ASSERT_TEXT(s_ready, "s_ready");
    Rgb texels[16];
    Decode(*first + 8, texels);
    for (const uint8_t* const* layer = first + 1; layer < end; ++layer) {
        // A fully transparent layer would leave the texels as they are, so its colours are not
        // even decoded.
        if (AlphaIs(*layer, 0))
            continue;
        Rgb colours[16];
        Decode(*layer + 8, colours);
        for (uint32_t i = 0; i < 16; ++i) {
            // The 4-bit alpha, even texels in the low half of a byte, widened to 0..255: 8 becomes
            // 136.
            uint32_t a = 17 * ((*layer)[i >> 1] >> (4 * (i & 1)) & 15);
            Rgb& t = texels[i];
            const Rgb& c = colours[i];
            // Multiplying by 258 and shifting by 16 stands in for a division by 255. Full alpha
            // gives exactly the layer's value, since 63 * 255 * 258 >> 16 is 63, so no field can
            // outgrow its bits.
            t.r = ((c.r * a + t.r * (255 - a)) * 258) >> 16;
            t.g = ((c.g * a + t.g * (255 - a)) * 258) >> 16;
            t.b = ((c.b * a + t.b * (255 - a)) * 258) >> 16;
        }
    }
    Fit(texels, out);
}

// The topmost opaque layer hides what is below it, and transparent layers above it add nothing. If
// that leaves one layer, its colour block is copied without a refit; otherwise the blend starts at
// the lowest layer still visible.
void TrnDxtMergeLayers(const uint8_t* const layers[3], uint8_t* out) {
    const uint8_t* result = nullptr;
    if (AlphaIs(layers[2], 0xFF)) {
        result = layers[2];
    } else if (AlphaIs(layers[2], 0)) {
        if (AlphaIs(layers[1], 0xFF))
            result = layers[1];
        else if (AlphaIs(layers[1], 0))
            result = layers[0];
        else
            TrnDxtBlendLayers(layers, layers + 2, out);
    } else if (AlphaIs(layers[1], 0xFF)) {
        TrnDxtBlendLayers(layers + 1, layers + 3, out);
    } else {
        TrnDxtBlendLayers(layers, layers + 3, out);
    }
    if (result)
        memcpy(out, result + 8, 8);
}

void TrnDxtDownsample(const uint8_t* blocks, uint32_t blocksPerRow, uint8_t* out) {
    ASSERT_TEXT(s_ready, "s_ready");
    Rgb texels[16];
    for (uint32_t q = 0; q < 4; ++q) {
        Rgb source[16];
        Decode(blocks + 8 * ((q >> 1) * blocksPerRow + (q & 1)), source);
        for (uint32_t gy = 0; gy < 2; ++gy)
            for (uint32_t gx = 0; gx < 2; ++gx) {
                const Rgb* s = source + 8 * gy + 2 * gx;
                // Bit 0 of q selects the right half and bit 1 the lower half. For q = 3, gy = 1,
                // gx = 0, source texels 8, 9, 12 and 13 become texel 14.
                Rgb& t = texels[4 * (2 * (q >> 1) + gy) + 2 * (q & 1) + gx];
                t.r = (s[0].r + s[1].r + s[4].r + s[5].r) >> 2;
                t.g = (s[0].g + s[1].g + s[4].g + s[5].g) >> 2;
                t.b = (s[0].b + s[1].b + s[4].b + s[5].b) >> 2;
            }
    }
    Fit(texels, out);
}

void TrnDxtEncodeLightBlock(const uint8_t values[16], uint16_t colour565, uint8_t* out) {
    ASSERT_TEXT(s_ready, "s_ready");
    uint32_t lo = 255, hi = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    out[0] = uint8_t(255 - lo);
    out[1] = uint8_t(255 - hi);
    // The darkest value has the largest alpha and takes index 0, the brightest index 1, and 2 to 7
    // run between. For lo = 100 and hi = 170, the value 130 lands on step 3, index 4, which
    // decodes to 125 = 255 - 130.
    static const uint32_t order[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    // Zero for a flat block, so each texel gets index 0 and the exact value.
    const uint32_t recip = s_lightRecip[hi - lo];
    // Two halves of eight 3-bit indices, 24 bits each.
    for (uint32_t half = 0; half < 2; ++half) {
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 8; ++i)
            bits |= order[((values[8 * half + i] - lo) * recip + 0x8000) >> 16] << (3 * i);
        out[2 + 3 * half] = uint8_t(bits);
        out[3 + 3 * half] = uint8_t(bits >> 8);
        out[4 + 3 * half] = uint8_t(bits >> 16);
    }
    Write16(out + 8, colour565);
    Write16(out + 10, colour565);
    memset(out + 12, 0, 4);
}
