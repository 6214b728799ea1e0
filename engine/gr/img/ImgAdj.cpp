// Colour adjustment: affine colour matrices and the per-format adjusters that run one over
// every level in 16.16 fixed point. Block formats change only their endpoints (DXTL excepted).
#include <algorithm>
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Recolours mip chains in place with a 3 by 4 matrix in blue, green, red order whose fourth column
// is an offset. Adjusters enter this table as ImgRegisterAdjusters creates them; ImgAdjustColor
// looks one up, turns the float matrix into 16.16 integers and runs the adjuster level by level.
// The ImgColorMatrix functions build the matrix: start from the identity, then append operations
// that act after those already held. Plain pixels go through AdjRun, DXT blocks through their 565
// endpoints or, for DXTL, through decoded pixels.
const ImgAdjuster* s_adjusters[GR_FORMATS];
uint32_t s_adjusterCount;

// Blue, green and red through the fixed-point matrix.
inline void AdjRun(const int32_t* m, uint32_t* bgr) {
    // Each row reads all three inputs, so the results gather here; writing bgr directly would feed
    // the new blue into green.
    uint32_t out[3];
    for (uint32_t r = 0; r < 3; ++r) {
        const int32_t* row = m + 4 * r;
        // A coefficient times 255 can pass 32 bits, hence the 64-bit sum. A factor of 2.0 is
        // 131072, so 200 gives 26214400, which clamps to 0xffffff and shifts down to 255.
        int64_t sum = int64_t(row[0]) * bgr[0] + int64_t(row[1]) * bgr[1] +
                      int64_t(row[2]) * bgr[2] + int64_t(row[3]);
        out[r] = uint32_t(std::clamp<int64_t>(sum, 0, 0xffffff) >> 16);
    }
    std::copy(out, out + 3, bgr);
}

// The top byte passes through, be it alpha or the X of XRGB.
inline uint32_t AdjArgb(const int32_t* m, uint32_t argb) {
    uint32_t bgr[3] = {argb & 0xff, (argb >> 8) & 0xff, (argb >> 16) & 0xff};
    AdjRun(m, bgr);
    return (argb & 0xff000000) | (bgr[2] << 16) | (bgr[1] << 8) | bgr[0];
}

inline uint32_t AdjLuminance(const int32_t* m, uint32_t luminance) {
    uint32_t bgr[3] = {luminance, luminance, luminance};
    AdjRun(m, bgr);
    // The weights sum to 65793, not 65536, and equal channels come back unchanged: 255 * 65793 is
    // 0xffffff, which shifts down to 255.
    return (46649 * bgr[1] + 14443 * bgr[2] + 4701 * bgr[0]) >> 16;
}

using FAdjPixels = void (*)(uint8_t* bits, size_t pixels, const int32_t* m);

class CAdjFn : public ImgAdjuster {
public:
    CAdjFn(uint32_t format, FAdjPixels fn) : ImgAdjuster(format), m_fn(fn) {}
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t* matrix) const override {
        // Rows are taken as tightly packed; widening before the multiply keeps the pixel count
        // from wrapping.
        m_fn(bits, size_t(dims.x) * dims.y, matrix);
    }

private:
    FAdjPixels m_fn;
};

void Adj32(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i)
        ImgStore32(bits + 4 * i, AdjArgb(m, ImgLoad32(bits + 4 * i)));
}

void Adj888(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* p = bits + 3 * i;
        uint32_t bgr[3] = {p[0], p[1], p[2]};
        AdjRun(m, bgr);
        p[0] = uint8_t(bgr[0]), p[1] = uint8_t(bgr[1]), p[2] = uint8_t(bgr[2]);
    }
}

void Adj4444(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t v = ImgLoad16(bits + 2 * i);
        // Fields widen to 8 bits because the matrix offsets are in 8-bit channel units.
        uint32_t bgr[3] = {EQ_UP(8, 4, v & 0xf), EQ_UP(8, 4, (v >> 4) & 0xf),
                           EQ_UP(8, 4, (v >> 8) & 0xf)};
        AdjRun(m, bgr);
        ImgStore16(bits + 2 * i, (v & 0xf000) | (EQ_DN(4, 8, bgr[2]) << 8) |
                                     (EQ_DN(4, 8, bgr[1]) << 4) | EQ_DN(4, 8, bgr[0]));
    }
}

// ARGB 1555 keeps its alpha bit, RGB 555 writes bit 15 as 0.
template <bool KEEP_TOP>
void Adj555(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t v = ImgLoad16(bits + 2 * i);
        uint32_t bgr[3] = {EQ_UP(8, 5, v & 0x1f), EQ_UP(8, 5, (v >> 5) & 0x1f),
                           EQ_UP(8, 5, (v >> 10) & 0x1f)};
        AdjRun(m, bgr);
        ImgStore16(bits + 2 * i, (KEEP_TOP ? v & 0x8000 : 0) | (EQ_DN(5, 8, bgr[2]) << 10) |
                                     (EQ_DN(5, 8, bgr[1]) << 5) | EQ_DN(5, 8, bgr[0]));
    }
}

void Adj565(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i)
        ImgStore16(bits + 2 * i, Img888To565(AdjArgb(m, Img565To888(ImgLoad16(bits + 2 * i)))));
}

// Byte 0 of each pair is the luminance; byte 1, the alpha, is not touched.
void AdjAl88(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i)
        bits[2 * i] = uint8_t(AdjLuminance(m, bits[2 * i]));
}

void AdjAl44(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t v = bits[i];
        bits[i] = uint8_t((v & 0xf0) | EQ_DN(4, 8, AdjLuminance(m, EQ_UP(8, 4, v & 0xf))));
    }
}

void AdjByte(uint8_t* bits, size_t pixels, const int32_t* m) {
    for (size_t i = 0; i < pixels; ++i)
        bits[i] = uint8_t(AdjLuminance(m, bits[i]));
}

// The endpoints of one colour half; fourColour: the half is read in four-colour mode whatever
// the order of its stored endpoints (the halves of DXT2 to DXT5).
void AdjColorHalf(uint8_t* half, const int32_t* m, bool alwaysFourColour) {
    uint32_t c0 = ImgLoad16(half), c1 = ImgLoad16(half + 2);
    uint32_t n0 = Img888To565(AdjArgb(m, Img565To888(c0)));
    uint32_t n1 = Img888To565(AdjArgb(m, Img565To888(c1)));
    uint32_t indices = ImgLoad32(half + 4);
    // The mode must come from the old endpoints: the matrix can reverse their order, and in DXT1
    // that order selects four colours or three plus transparent.
    bool fourColour = alwaysFourColour || c0 > c1;
    if (fourColour) {
        if (n0 == n1) {
            // Equal endpoints put DXT1 into three-colour mode, where index 3 is transparent; index
            // 0 throughout keeps the block opaque.
            indices = 0;
        } else if (n0 < n1) {
            // The larger endpoint must come first again, and each index follows its colour: index
            // byte 0xe4 (3, 2, 1, 0) becomes 0xb1 (2, 3, 0, 1).
            std::swap(n0, n1);
            indices ^= 0x55555555;   // 0 and 1, 2 and 3 exchange
        }
    } else if (n0 > n1) {
        // Three-colour mode needs the first endpoint not above the second. Index 2 is the midpoint
        // and 3 is transparent, so the mask picks just the pairs with a clear high bit: 0xe4
        // becomes 0xe1.
        std::swap(n0, n1);
        indices ^= ~(indices >> 1) & 0x55555555;   // 0 and 1 exchange, 2 and 3 stay
    }
    ImgStore16(half, n0);
    ImgStore16(half + 2, n1);
    ImgStore32(half + 4, indices);
}

class CAdjDxt : public ImgAdjuster {
public:
    using ImgAdjuster::ImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t* matrix) const override {
        // Partial blocks at the edges count as whole ones: 5 by 3 pixels are 2 blocks.
        size_t blocks = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        uint32_t blockBytes = DxtBlockBytes(format);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = bits + b * blockBytes;
            if (format == GR_FORMAT_DXT1) {
                AdjColorHalf(block, matrix, false);
            } else if (format == GR_FORMAT_DXTL) {
                uint32_t pixels[16], words[4], count;
                DxtDecodeBlock(pixels, block, 3, 2);
                for (uint32_t& p : pixels)
                    p = AdjArgb(matrix, p);
                DxtEncodeBlock(words, &count, pixels, 3, 2);
                for (uint32_t w = 0; w < count; ++w)
                    ImgStore32(block + 4 * w, words[w]);
            } else {
                // Bytes 0 to 7 hold the alpha half and stay as they are.
                AdjColorHalf(block + 8, matrix, true);
            }
        }
    }
};

void AdjConcatRaw(const float (*m)[4], ImgColorMatrix* matrix) {
    ImgColorMatrix result;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < 4; ++c) {
            float sum = 0;
            for (uint32_t k = 0; k < 3; ++k)
                sum += m[r][k] * matrix->m[k][c];
            // The implied fourth row is 0, 0, 0, 1, so m's offset enters the fourth column alone.
            // A held offset of 5 under a scale of 3 becomes 15 plus m's own offset.
            result.m[r][c] = sum + (c == 3 ? m[r][3] : 0.0f);
        }
    }
    *matrix = result;
}

}   // namespace

ImgAdjuster::ImgAdjuster(uint32_t format) : format(format) {
    ASSERT(format < GR_FORMATS && !s_adjusters[format]);
    s_adjusters[format] = this;
    ++s_adjusterCount;
}

// Null means an out-of-range format or one without an adjuster.
const ImgAdjuster* ImgAdjFindAdjuster(uint32_t format) {
    ImgInit();
    return format < GR_FORMATS ? s_adjusters[format] : nullptr;
}

uint32_t ImgAdjRegisteredCount() {
    ImgInit();
    return s_adjusterCount;
}

void ImgRegisterAdjusters() {
    // The table keeps the pointers. A second run would find its slots taken and assert.
    new CAdjFn(GR_FORMAT_ARGB_8888, Adj32);
    new CAdjFn(GR_FORMAT_XRGB_8888, Adj32);
    new CAdjFn(GR_FORMAT_ARGB_4444, Adj4444);
    new CAdjFn(GR_FORMAT_ARGB_1555, Adj555<true>);
    new CAdjFn(GR_FORMAT_RGB_888, Adj888);
    new CAdjFn(GR_FORMAT_RGB_565, Adj565);
    new CAdjFn(GR_FORMAT_RGB_555, Adj555<false>);
    new CAdjFn(GR_FORMAT_AL_88, AdjAl88);
    new CAdjFn(GR_FORMAT_AL_44, AdjAl44);
    new CAdjFn(GR_FORMAT_AL_8, AdjByte);
    new CAdjFn(GR_FORMAT_L_8, AdjByte);
    for (uint32_t format : {GR_FORMAT_DXT1, GR_FORMAT_DXT2, GR_FORMAT_DXT3, GR_FORMAT_DXT4,
                            GR_FORMAT_DXT5, GR_FORMAT_DXTL})
        new CAdjDxt(format);
}

void ImgColorMatrixIdentity(ImgColorMatrix* matrix) {
    *matrix = {};
    for (uint32_t i = 0; i < 3; ++i)
        matrix->m[i][i] = 1;
}

// m takes effect after what matrix already holds, so call order matters. Both may be the same
// object, as the product is complete before it is stored.
void ImgColorMatrixConcat(const ImgColorMatrix& m, ImgColorMatrix* matrix) {
    AdjConcatRaw(m.m, matrix);
}

void ImgColorMatrixChannelBrightness(float blue, float green, float red, float contrast,
                                     ImgColorMatrix* matrix) {
    const float brightness[3] = {blue, green, red};
    ImgColorMatrix m = {};
    for (uint32_t r = 0; r < 3; ++r) {
        m.m[r][r] = contrast;
        // Rearranged, a channel v becomes contrast * (v - 128) + 128 + 256 * brightness, so
        // contrast pivots on 128, and brightness 0 with contrast 1 changes nothing.
        m.m[r][3] = (2 * brightness[r] + 1 - contrast) * 128;
    }
    ImgColorMatrixConcat(m, matrix);
}

void ImgColorMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* matrix) {
    ImgColorMatrixChannelBrightness(brightness, brightness, brightness, contrast, matrix);
}

void ImgColorMatrixScale(float blue, float green, float red, ImgColorMatrix* matrix) {
    ImgColorMatrix m = {};
    m.m[0][0] = blue;
    m.m[1][1] = green;
    m.m[2][2] = red;
    ImgColorMatrixConcat(m, matrix);
}

void ImgColorMatrixHueSaturation(float hue, float saturation, float lightness,
                                 ImgColorMatrix* matrix) {
    // The rows are orthonormal, two chroma axes and the grey axis (d, d, d), so the transpose in
    // back is the inverse.
    const float a = 0.70710677f, b = 0.40824829f, c = 0.81649658f, d = 0.57735026f;
    const float rotate[3][3] = {{a, 0, -a}, {-b, c, -b}, {d, d, d}};
    ImgColorMatrix toGrey = {}, back = {}, chroma = {};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 3; ++k) {
            toGrey.m[r][k] = rotate[r][k];
            back.m[r][k] = rotate[k][r];
        }
    float sine = std::sin(hue), cosine = std::cos(hue);
    // Hue, in radians, turns the chroma plane and saturation scales it; lightness scales the grey
    // axis. With saturation 0 and lightness 1, channels 30, 60 and 90 all become their mean, 60.
    chroma.m[0][0] = saturation * cosine;
    chroma.m[0][1] = saturation * sine;
    chroma.m[1][0] = -saturation * sine;
    chroma.m[1][1] = saturation * cosine;
    chroma.m[2][2] = lightness;
    ImgColorMatrixConcat(toGrey, matrix);
    ImgColorMatrixConcat(chroma, matrix);
    ImgColorMatrixConcat(back, matrix);
}

void ImgAdjustColor(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    const ImgColorMatrix* matrix) {
    ASSERT(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE));
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levels);
    ASSERT(matrix);
    const ImgAdjuster* adj = ImgAdjFindAdjuster(format);
    ASSERT(adj);
    // Entries must stay under 32768 in magnitude to fit 16.16. The conversion truncates; 1.5
    // becomes 98304.
    int32_t fixed[12];
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            fixed[4 * r + c] = int32_t(matrix->m[r][c] * 65536.0f);
    for (uint32_t level = 0; level < levels; ++level) {
        adj->Adjust(bits[level], dims, fixed);
        // Each side halves but stops at 1: 8 by 2, 4 by 1, 2 by 1.
        dims = {std::max(1u, dims.x >> 1), std::max(1u, dims.y >> 1)};
    }
}
