// Text images: bands and pages, colour ramps, glyph converters and the quads of the bands.
#include "engine/gr/fnt/FontText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"

// Rounds up to a power of two: 0 and 1 give 1, 33 gives 64. The value must not exceed 2^31, since
// the result would then wrap to 0 and the loop would never end.
static uint32_t FontPow2(uint32_t value) {
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Rounds down: 32 and 63 both give 5. 0 gives 0, the same as 1.
static uint32_t FontLog2(uint32_t value) {
    uint32_t result = 0;
    while (value >>= 1)
        ++result;
    return result;
}

// ---- Bands and pages ----

void FontBandsInit(FontBands* bands, float height, const Vector3& position, const RectF& clip,
                   Coord2u size) {
    bands->m_bandDims = {4, 4};
    // The rectangle stays empty when the size or height is not positive, or when the clip leaves
    // nothing of the text.
    bands->m_rect = {0, 0, 0, 0};
    double w = size.x, h = size.y;
    // The on-screen width of the text, derived from its height and the texel aspect ratio: 200 x
    // 20 texels at height 10 are 100 wide. The zero-size test keeps h out of the division.
    double d = size.x && size.y ? double(height) * w / h : 0.0;
    if (d > 0.0 && height > 0.0f) {
        // Clip coordinates have y upward; text rows count down from the top.
        double x0 = 0.0, y0 = 0.0, x1 = w, y1 = h;
        // Each edge is rounded outwards, so a texel that is only partly visible is kept. With 200
        // texels shown 100 wide, a clip starting 25 inside the text gives x0 = 50.
        if (position.x < clip.x0)
            x0 = std::floor((double(clip.x0) - position.x) * w / d);
        if (position.x + d > clip.x1)
            x1 = std::ceil(w * std::max(0.0, double(clip.x1) - position.x) / d);
        // The lower clip edge cuts the last rows and so moves y1; the upper clip edge cuts the
        // first rows and moves y0.
        if (position.y < clip.y0)
            y1 = h - std::floor((double(clip.y0) - position.y) * h / height);
        if (position.y + height > clip.y1)
            y0 = std::floor((double(position.y) + height - clip.y1) * h / height);
        x0 = std::clamp(x0, 0.0, w);
        x1 = std::clamp(x1, 0.0, w);
        y0 = std::clamp(y0, 0.0, h);
        y1 = std::clamp(y1, 0.0, h);
        if (x0 < x1 && y0 < y1)
            bands->m_rect = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    }
    const FontRect& rect = bands->m_rect;
    // The two extra columns are the margins on either side of the text: 100 visible texels need
    // 102 and get a band of 128. Wider text is capped at 256 and split into several bands. The
    // height asks for one extra row, so 20 rows give 32.
    bands->m_bandDims.x =
        std::max(4u, FontPow2(std::min(uint32_t(rect.x1 - rect.x0 + 2), FONT_MAX_BAND_CX)));
    bands->m_bandDims.y =
        std::max(4u, FontPow2(std::min(uint32_t(rect.y1 - rect.y0 + 1), FONT_MAX_CY)));
    // Sized for a whole band; the last band may be narrower and then uses only the front of the
    // image.
    bands->m_image.assign(size_t(bands->m_bandDims.x) * bands->m_bandDims.y, 0);
}

uint32_t FontBandsGetBand(const FontBands* bands, uint32_t i, Coord2u* outDims, FontRect* outRect,
                          int32_t* outNextClipLeft) {
    // Each output may be null, but at least one must be asked for.
    ASSERT_TEXT(outDims || outRect || outNextClipLeft, "bandDims || bandClip || nextClipLeft");
    const FontRect& rect = bands->m_rect;
    int64_t bandWidth = bands->m_bandDims.x;
    // x is the first column after the band's left margin column. Bands advance by one less than
    // their width, because the last column of a band is repeated as the first of the next.
    int64_t x = rect.x0 + int64_t(i) * (bandWidth - 1);
    if (x > rect.x1)
        return 0;
    Coord2u dims = bands->m_bandDims;
    int64_t right;
    // A band that is filled completely keeps the full width; otherwise it ends one margin column
    // after the text and shrinks to the next power of two. For text columns 0 to 300 and 256-wide
    // bands, band 0 covers [-1, 255), and band 1 has x = 255, covers [254, 301) and needs 47
    // columns, so it is 64 wide.
    if (bandWidth + x - 3 < rect.x1) {
        right = x + bandWidth - 1;
    } else {
        right = int64_t(rect.x1) + 1;
        dims.x = std::max(4u, FontPow2(uint32_t(rect.x1 - x + 2)));
    }
    if (outDims)
        *outDims = dims;
    if (outRect)
        *outRect = {int32_t(x - 1), rect.y0, int32_t(right), rect.y1};
    // The last column of this band, which is also where the next band's rectangle starts: 254 in a
    // band covering [-1, 255).
    if (outNextClipLeft)
        *outNextClipLeft = int32_t(right - 1);
    return 1;
}

// Band heights are powers of two from 4 to 256, so a page holds a whole number of them: 8 bands of
// 32 rows, or 64 of 4.
static uint32_t FontBandsPerPage(const FontBands* bands) {
    return std::max(1u, FONT_MAX_CY / bands->m_bandDims.y);
}

// Bands are stacked downwards from the page's top left corner. With 8 bands of 32 rows per page,
// band 9 goes to page 1 at row 32.
void FontBandsGetBandPos(const FontBands* bands, uint32_t i, uint32_t* outPage, Coord2u* outPos) {
    uint32_t perPage = FontBandsPerPage(bands);
    *outPage = i / perPage;
    *outPos = {0, (i % perPage) * bands->m_bandDims.y};
}

uint32_t FontBandsGetPages(const FontBands* bands, Coord2u* outFull, Coord2u* outLast) {
    uint32_t perPage = FontBandsPerPage(bands);
    uint32_t bandHeight = bands->m_bandDims.y;
    ASSERT_TEXT(perPage * bandHeight == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    uint32_t w = uint32_t(bands->m_rect.x1 - bands->m_rect.x0);
    // Must agree with FontBandsGetBand, where a band exists as long as i * 255 <= w. Thus 254
    // columns need one band, 255 need two, and an empty rectangle still counts as one.
    uint32_t count = (w + 255) / 255;
    uint32_t pages = (perPage + count - 1) / perPage;
    // The bands on the last page, from 1 to perPage: 10 bands at 8 per page give 2 pages with 2
    // bands on the last.
    uint32_t onLast = (perPage + count - 1) % perPage + 1;
    // The columns used by the last band, margins included; 300 text columns leave 300 % 255 + 2 =
    // 47, the same width that FontBandsGetBand derives. It only matters when that band is alone on
    // its page, as a page with two or more bands holds a full-width one.
    uint32_t lastWidth = w + 2 > FONT_MAX_BAND_CX ? (w + 255) % 255 + 2 : w + 2;
    Coord2u last;
    if (onLast >= 2)
        last = {FONT_MAX_BAND_CX, std::max(4u, FontPow2(onLast * bandHeight))};
    else
        last = {std::max({4u, bandHeight, FontPow2(lastWidth)}), bandHeight};
    // Keeps the page's sides within 1 : 8.
    while (FontLog2(last.x) > FontLog2(last.y) + 3)
        last.y *= 2;
    *outLast = last;
    *outFull = pages > 1 ? Coord2u{FONT_MAX_BAND_CX, FONT_MAX_CY} : last;
    return pages;
}

// Only the first dims.x * dims.y bytes are cleared, and rows are dims.x apart, not m_bandDims.x.
// The returned memory belongs to the bands and is reused by the next call.
uint8_t* FontBandsClear(FontBands* bands, Coord2u dims) {
    ASSERT(size_t(dims.x) * dims.y <= bands->m_image.size());
    std::fill_n(bands->m_image.begin(), size_t(dims.x) * dims.y, uint8_t(0));
    return bands->m_image.data();
}

// ---- Colour ramps ----

namespace {

struct CFontRamp {
    uint32_t m_format;
    uint32_t m_color;
    uint16_t m_lowLevels;
    uint16_t m_highLevels;
    uint32_t m_ramp[FONT_RAMP_ROWS * 256];
    // Calls of FontRampAge(0) since the ramp was last handed out by FontRampGet.
    uint32_t m_age;
};

// Ramps by format + the sum of the bytes of colour and levels. Rendering thread.
struct CFontRamps {
    // A multimap because different ramps can share a key: swapping two bytes of a colour leaves
    // the sum unchanged. A lookup therefore has to compare the full parameters.
    std::unordered_multimap<uint32_t, std::unique_ptr<CFontRamp>> m_cache;
    // Null stands for FontRampPackDefault.
    FFontRampPacker m_packer = nullptr;
};

}   // namespace

static uint32_t FontRampPackDefault(uint32_t format, uint32_t argb) {
    return ImgFmtConvertColor(format, GR_FORMAT_ARGB_8888, argb);
}

static CFontRamps& FontRamps() {
    static CFontRamps* s_ramps = new CFontRamps;   // lives as long as the process
    return *s_ramps;
}

// Null selects the default packer. The result is never null, so it can be passed back later to
// restore the previous state. Ramps already cached keep the pixels of the packer they were built
// with until they are freed, for instance by FontRampAge(1).
FFontRampPacker FontRampSetPacker(FFontRampPacker packer) {
    FFontRampPacker previous = FontRamps().m_packer;
    FontRamps().m_packer = packer;
    return previous ? previous : FontRampPackDefault;
}

static uint32_t FontRampKey(uint32_t format, uint32_t color, uint16_t low, uint16_t high) {
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        sum += (color >> shift) & 0xff;
    sum += (low & 0xff) + (low >> 8) + (high & 0xff) + (high >> 8);
    return format + sum;
}

static void FontRampBuild(CFontRamp* ramp, FFontRampPacker pack) {
    // The four thresholds on the coverage scale: alpha rises between t0 and t1, the colour goes
    // from dark to the given one between t1 and t2, and from there to bright between t2 and t3.
    const int32_t t0 = ramp->m_lowLevels & 0xff, t1 = ramp->m_lowLevels >> 8;
    const int32_t t2 = ramp->m_highLevels & 0xff, t3 = ramp->m_highLevels >> 8;
    const uint32_t color = ramp->m_color;
    const int32_t alphaMax = int32_t(color >> 24);
    int32_t given[3], dark[3], bright[3];   // blue, green, red
    for (int c = 0; c < 3; ++c) {
        given[c] = int32_t((color >> (8 * c)) & 0xff);
        // A colour level of 0 leaves no coverage in the dark colour but the clear one.
        dark[c] = t2 ? given[c] * std::min(t1, t2) / t2 : 0;
    }
    const int32_t b = given[0], g = given[1], r = given[2];
    // Each channel is raised to 5/3 of itself plus a third of the larger of the other two, capped
    // at 255. Red 90, green 30, blue 0 become 160, 80 and 30. The result is never below the given
    // value, so the interpolation in channelOf stays within 0 to 255 and cannot spill into a
    // neighbouring channel when packed.
    bright[0] = std::min(255, (std::max(r, g) + 5 * b) / 3);
    bright[1] = std::min(255, (std::max(r, b) + 5 * g) / 3);
    bright[2] = std::min(255, (std::max(g, b) + 5 * r) / 3);

    // The division is reached only with t0 < v < t1, so its divisor is positive; if t1 is not
    // above t0, alpha simply steps from 0 to full after t0. With t0 = 0, t1 = 128 and full alpha
    // 255, coverage 64 gives 127.
    auto alphaOf = [&](int32_t v) {
        if (v <= t0)
            return 0;
        if (v < t1)
            return (v - t0) * alphaMax / (t1 - t0);
        return alphaMax;
    };
    // The order of the tests matters: it ensures t3 > t2 in the first division and t2 > t1 in the
    // second, so equal or reversed levels become steps instead of dividing by zero.
    auto channelOf = [&](int32_t v, int c) {
        if (v > t2 && v < t3)
            return given[c] + (bright[c] - given[c]) * (v - t2) / (t3 - t2);
        if (v > t2)
            return bright[c];
        if (v > t1)
            return dark[c] + (given[c] - dark[c]) * (v - t1) / (t2 - t1);
        return dark[c];
    };
    uint32_t rgb[256];
    int32_t alpha[256];
    for (int32_t v = 0; v < 256; ++v) {
        alpha[v] = alphaOf(v);
        rgb[v] = uint32_t(channelOf(v, 0)) | uint32_t(channelOf(v, 1)) << 8 |
                 uint32_t(channelOf(v, 2)) << 16;
        ramp->m_ramp[FONT_RAMP_NORMAL + v] =
            pack(ramp->m_format, uint32_t(alpha[v]) << 24 | rgb[v]);
    }
    for (uint32_t k = 0; k < 16; ++k) {
        // The alpha of the black effect is taken from the same curve as the glyph's, at coverage
        // 16 * k. For k = 0 it is 0, because coverage 0 is never above t0.
        int32_t effect = alphaOf(int32_t(16 * k));
        for (uint32_t v = 0; v < 256; ++v) {
            int32_t a = alpha[v];
            int32_t black = (255 - effect) * (255 - a) / 255;   // what shows through of the black
            int32_t cover = 255 - black;
            uint32_t argb;
            // Nothing is covered here, so cover is 0 and must not be divided by. The colour is
            // kept with alpha 0, which matches row 0.
            if (black == 255) {
                argb = rgb[v];
            } else {
                // Glyph colour over black, with the combined alpha divided back out. For alpha 128
                // over a full effect, black is 0 and cover 255, so a channel of 200 becomes 200 *
                // 128 / 255 = 100.
                argb = uint32_t(cover) << 24;
                for (int c = 0; c < 3; ++c)
                    argb |= uint32_t(int32_t((rgb[v] >> (8 * c)) & 0xff) * a / cover) << (8 * c);
            }
            uint32_t index = v + 256 * k;
            ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] = pack(ramp->m_format, argb);
            // Without an effect, cover equals the glyph's alpha and the channel is multiplied and
            // divided by the same number, so the first blended row must repeat the normal one.
            ASSERT_TEXT(k || (ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] ==
                              ramp->m_ramp[index + FONT_RAMP_NORMAL]),
                        "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == "
                        "m_ramp[index + FONT_RAMP_NORMAL])");
        }
    }
}

const uint32_t* FontRampGet(uint32_t format, uint32_t color, uint16_t lowLevels,
                            uint16_t highLevels) {
    CFontRamps& ramps = FontRamps();
    uint32_t key = FontRampKey(format, color, lowLevels, highLevels);
    auto [first, last] = ramps.m_cache.equal_range(key);
    // Entries under one key may belong to other parameters, so all four are compared. A hit resets
    // the age, which is what keeps a ramp in use alive.
    for (auto it = first; it != last; ++it) {
        CFontRamp* ramp = it->second.get();
        if (ramp->m_format == format && ramp->m_color == color && ramp->m_lowLevels == lowLevels &&
            ramp->m_highLevels == highLevels) {
            ramp->m_age = 0;
            return ramp->m_ramp;
        }
    }
    auto ramp = std::make_unique<CFontRamp>();
    ramp->m_format = format;
    ramp->m_color = color;
    ramp->m_lowLevels = lowLevels;
    ramp->m_highLevels = highLevels;
    ramp->m_age = 0;
    FontRampBuild(ramp.get(), ramps.m_packer ? ramps.m_packer : FontRampPackDefault);
    // The map owns the ramp through a pointer, so adding further ramps does not move the pixels
    // returned earlier.
    return ramps.m_cache.emplace(key, std::move(ramp))->second->m_ramp;
}

// Ramps live while they are used within this many frames: building one touches 17 x 256 entries.
constexpr uint32_t FONT_RAMP_MAX_AGE = 6001;

void FontRampAge(uint32_t freeAll) {
    auto& cache = FontRamps().m_cache;
    if (freeAll) {
        cache.clear();
        return;
    }
    // erase already yields the following entry, so the iterator is advanced only when the ramp
    // stays.
    for (auto it = cache.begin(); it != cache.end();) {
        if (++it->second->m_age >= FONT_RAMP_MAX_AGE)
            it = cache.erase(it);
        else
            ++it;
    }
}

uint32_t FontRampCount() {
    return uint32_t(FontRamps().m_cache.size());
}

// ---- Converters ----

namespace {

// Turns a band's coverage into packed texels: the ramp row and coverage of each texel come from
// the effect, the entry's low bytes are written.
class FontConverter {
public:
    FontConverter(uint32_t bytesPerPixel, uint32_t effects)
        : m_bytesPerPixel(bytesPerPixel), m_effects(effects) {}
    virtual ~FontConverter() = default;
    // destPitch counts texels, not bytes, while coverage rows lie exactly dims.x bytes apart. The
    // ramp must be packed in a format of m_bytesPerPixel bytes.
    virtual void Convert(uint8_t* dest, uint32_t destPitch, const uint8_t* coverage, Coord2u dims,
                         const uint32_t* ramp) const = 0;

    uint32_t m_bytesPerPixel;
    uint32_t m_effects;
};

// The coverage texels around (x, y), clipped to the band.
struct CFontCoverage {
    const uint8_t* bits;
    Coord2u dims;

    uint32_t At(uint32_t x, uint32_t y) const { return bits[size_t(y) * dims.x + x]; }
    // Sums the square of 2 * radius + 1 texels a side; what lies outside the band counts as 0.
    // Both dims must be at least 1, or dims - 1 would wrap.
    uint32_t Sum(uint32_t x, uint32_t y, uint32_t radius) const {
        uint32_t sum = 0;
        uint32_t y0 = y >= radius ? y - radius : 0, y1 = std::min(dims.y - 1, y + radius);
        uint32_t x0 = x >= radius ? x - radius : 0, x1 = std::min(dims.x - 1, x + radius);
        for (uint32_t row = y0; row <= y1; ++row)
            for (uint32_t column = x0; column <= x1; ++column)
                sum += At(column, row);
        return sum;
    }
};

// Effect: the ramp entry index (row x 256 + coverage) of a texel.
struct CFontPlain {
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) { return c.At(x, y); }
};
struct CFontBold {
    // Widens strokes by one texel to the right by taking the stronger of the texel and its left
    // neighbour; column 0 has no such neighbour.
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        return std::max(c.At(x, y), x ? c.At(x - 1, y) : 0u);
    }
};
struct CFontInvert {
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        return 255 - c.At(x, y);
    }
};
struct CFontOutline {
    // The 3 x 3 sum selects the strength of the black: 100 gives row 1 + 100 / 32 = 4. Sums below
    // 2 use the plain row, and 512 or more are held at row 16, the last one of the ramp.
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        uint32_t sum = c.Sum(x, y, 1);
        uint32_t row = sum >= 512 ? 16 : sum >= 2 ? 1 + sum / 32 : 0;
        return row * 256 + c.At(x, y);
    }
};
struct CFontShadowDownRight {
    // The shadow falls down and to the right, so its strength comes from the texel up and to the
    // left. Coverage 200 there gives row 1 + 200 / 16 = 13; coverage 0 selects the plain row, and
    // 255 reaches row 16.
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        uint32_t black = x && y ? c.At(x - 1, y - 1) : 0;
        return (black ? 1 + black / 16 : 0) * 256 + c.At(x, y);
    }
};
struct CFontShadowUpLeft {
    // The opposite direction: the texel down and to the right casts the shadow, so the last row
    // and column receive none.
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        uint32_t black = x + 1 < c.dims.x && y + 1 < c.dims.y ? c.At(x + 1, y + 1) : 0;
        return (black ? 1 + black / 16 : 0) * 256 + c.At(x, y);
    }
};
struct CFontGlow {
    // Works like the outline but over 5 x 5 texels: a sum of 600 gives row 1 + 600 / 192 = 4. Sums
    // below 12 stay plain, and from 3072 on the row is held at 16.
    static uint32_t Index(const CFontCoverage& c, uint32_t x, uint32_t y) {
        uint32_t sum = c.Sum(x, y, 2);
        uint32_t row = sum / 12 >= 256 ? 16 : sum / 12 ? 1 + sum / 192 : 0;
        return row * 256 + c.At(x, y);
    }
};

template <uint32_t Bytes, typename Effect>
class CFontConverterOf : public FontConverter {
public:
    explicit CFontConverterOf(uint32_t effects) : FontConverter(Bytes, effects) {}
    void Convert(uint8_t* dest, uint32_t destPitch, const uint8_t* coverage, Coord2u dims,
                 const uint32_t* ramp) const override {
        CFontCoverage source{coverage, dims};
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* out = dest + size_t(y) * destPitch * Bytes;
            for (uint32_t x = 0; x < dims.x; ++x, out += Bytes) {
                // Effects read neighbouring coverage texels, so dest must not overlap the coverage
                // image.
                uint32_t entry = ramp[Effect::Index(source, x, y)];
                // The lowest byte of the entry is written first, whatever the byte order of the
                // machine.
                for (uint32_t i = 0; i < Bytes; ++i)
                    out[i] = uint8_t(entry >> (8 * i));
            }
        }
    }
};

// Distinct for pixel sizes 1, 2 and 4: the low two bits become 1, 2 or 0, and size 4 flips the
// lowest effect bit without causing a clash. Bold (0x1) at 2 bytes gives 4 ^ 2 = 6.
uint32_t FontConverterKey(uint32_t effects, uint32_t bytesPerPixel) {
    return (effects << 2) ^ bytesPerPixel;
}

// The converters by (effects, bytes per pixel); complete before the first text is drawn and
// read-only afterwards.
struct CFontConverters {
    CFontConverters() {
        // The converters are static because the table stores plain pointers to them. Bold,
        // outline, the up-left shadow and glow exist for 2-byte pixels only.
        static const CFontConverterOf<1, CFontPlain> s_plain1(0);
        static const CFontConverterOf<2, CFontPlain> s_plain2(0);
        static const CFontConverterOf<4, CFontPlain> s_plain4(0);
        static const CFontConverterOf<2, CFontBold> s_bold2(0x1);
        static const CFontConverterOf<1, CFontInvert> s_invert1(0x4);
        static const CFontConverterOf<2, CFontInvert> s_invert2(0x4);
        static const CFontConverterOf<4, CFontInvert> s_invert4(0x4);
        static const CFontConverterOf<2, CFontOutline> s_outline2(0x8);
        static const CFontConverterOf<1, CFontShadowDownRight> s_shadow1(0x10);
        static const CFontConverterOf<2, CFontShadowDownRight> s_shadow2(0x10);
        static const CFontConverterOf<4, CFontShadowDownRight> s_shadow4(0x10);
        static const CFontConverterOf<2, CFontShadowUpLeft> s_shadowUp2(0x20);
        static const CFontConverterOf<2, CFontGlow> s_glow2(0x40);
        const FontConverter* const all[] = {
            &s_plain1,   &s_plain2,  &s_plain4,  &s_bold2,   &s_invert1,   &s_invert2, &s_invert4,
            &s_outline2, &s_shadow1, &s_shadow2, &s_shadow4, &s_shadowUp2, &s_glow2};
        for (const FontConverter* conv : all)
            m_table.emplace(FontConverterKey(conv->m_effects, conv->m_bytesPerPixel), conv);
    }
    const FontConverter* Find(uint32_t effects, uint32_t bytesPerPixel) const {
        auto found = m_table.find(FontConverterKey(effects, bytesPerPixel));
        return found == m_table.end() ? nullptr : found->second;
    }
    std::unordered_map<uint32_t, const FontConverter*> m_table;
};

}   // namespace

// Covers the effect bits that the table has converters for; bit 0x2 is dropped, so it neither
// changes the choice nor triggers the fallback.
constexpr uint32_t FONT_EFFECT_MASK = 0x7D;

void FontConvert(uint8_t* const* destLevels, Coord2u destPos, uint32_t destWidth,
                 const uint8_t* const* coverageLevels, Coord2u bandDims, uint32_t levels,
                 uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel) {
    // Built on the first call and shared by all later ones.
    static const CFontConverters s_converters;
    ASSERT(destWidth >= bandDims.x);
    uint32_t wanted = effects & FONT_EFFECT_MASK;
    const FontConverter* conv = s_converters.Find(wanted, bytesPerPixel);
    // Combined effects, or an effect not available at this pixel size, are drawn plain. The
    // fallback itself exists for 1, 2 and 4 bytes only, so other sizes end in the assertion.
    if (!conv) {
        LogMsg(2, "FontConvert(): No converter available for effects 0x%x", wanted);
        conv = s_converters.Find(0, bytesPerPixel);
    }
    ASSERT(conv);
    for (uint32_t level = 0; level < levels; ++level) {
        // Position, pitch and dims are halved per level, with sizes held at 1 or more. For destPos
        // (0, 32), width 256 and 2 bytes per pixel, level 2 has pitch 64 and starts at row 8,
        // which is byte 2 * 8 * 64 = 1024.
        uint32_t pitch = std::max(1u, destWidth >> level);
        uint8_t* dest =
            destLevels[level] +
            size_t(bytesPerPixel) * ((destPos.y >> level) * size_t(pitch) + (destPos.x >> level));
        Coord2u dims = {std::max(1u, bandDims.x >> level), std::max(1u, bandDims.y >> level)};
        conv->Convert(dest, pitch, coverageLevels[level], dims, ramp);
    }
}

// ---- Quads ----

void FontGeoBuild(float height, const Vector3& position, const RectF& clip, Coord2u size,
                  const FontBands* bands, uint32_t bandCount, std::vector<FontVertex>* vertices,
                  std::vector<uint16_t>* indices, std::vector<uint32_t>* pageVertexEnds) {
    Coord2u fullDims, lastDims;
    uint32_t pages = FontBandsGetPages(bands, &fullDims, &lastDims);
    vertices->assign(size_t(bandCount) * 4, FontVertex{});
    indices->assign(size_t(bandCount) * 6, 0);
    pageVertexEnds->assign(size_t(pages) + 1, 0);
    // The quads start at the lower left corner of the visible part, since FontBandsInit has
    // already removed the texels outside the clip.
    float x = std::max(position.x, clip.x0);
    float y = std::max(position.y, clip.y0);
    float z = position.z;
    // On-screen units per text texel, used for both directions.
    float scale = size.y ? height / float(size.y) : 0.0f;
    uint32_t lastPage = 0, onPage = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        FontRect rect;
        bool exists = FontBandsGetBand(bands, i, nullptr, &rect, nullptr);
        // bandCount must not exceed the bands that exist, because rect is filled in only for
        // those.
        ASSERT(exists);
        uint32_t page;
        Coord2u pos;
        FontBandsGetBandPos(bands, i, &page, &pos);
        ASSERT(page >= lastPage);
        ASSERT(page < pages);
        if (page != lastPage)
            onPage = 0;
        lastPage = page;
        // Texture coordinates are relative to the page's own size, and the last page may be
        // smaller than the full ones.
        Coord2u dims = page + 1 == pages ? lastDims : fullDims;
        float bw = float(rect.x1 - rect.x0), bh = float(rect.y1 - rect.y0);
        // One column less than the band holds, because its last column is shown again as the first
        // of the next band; x advances by the same amount, so the quads join without a gap.
        float qw = scale * (bw - 1.0f), qh = scale * bh;
        float u0 = float(pos.x) / float(dims.x), u1 = (float(pos.x) + bw) / float(dims.x);
        float v0 = float(pos.y) / float(dims.y), v1 = (float(pos.y) + bh) / float(dims.y);
        FontVertex* quad = &(*vertices)[size_t(i) * 4];
        // The top edge (y + qh) takes v0, because text rows count downwards while y points up.
        quad[0] = {x, y + qh, z, u0, v0};
        quad[1] = {x + qw, y + qh, z, u1, v0};
        quad[2] = {x, y, z, u0, v1};
        quad[3] = {x + qw, y, z, u1, v1};
        // Counting restarts on each page, so 16 bits are ample: at most 64 bands fit on a page,
        // which makes 256 vertices.
        uint16_t l = uint16_t(4 * onPage);
        uint16_t* out = &(*indices)[size_t(i) * 6];
        // Two triangles that share the edge between vertices 1 and 2.
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k)
            out[k] = uint16_t(l + order[k]);
        (*pageVertexEnds)[page + 1] = 4 * (i + 1);
        // Each band overwrites its page's end, so the last one on the page decides, and page p
        // owns the vertices from entry p up to entry p + 1. Ten bands at 8 per page give 0, 32,
        // 40.
        ++onPage;
        x += qw;
    }
}
