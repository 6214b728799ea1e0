// Pixel formats: the constant description of each format, the precision table and the
// conversion of single colours.
#include "engine/gr/img/Img.h"

#include <array>

#include "base/rtl/Assert.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Describes the pixel formats in one constant table and answers queries from it: flags, sizes,
// names, channel masks and the format that fits given masks. The channel widths drive both the
// masks and ImgFmtConvertColor, which splits a packed colour, widens its channels to 8 bits,
// reconciles colour with luminance and packs the result. A second table, computed at compile time
// from a list of formulas, holds the conversions between channel precisions. Nothing here changes
// at run time.
struct FormatInfo {
    const char16_t* name;
    // Bits per pixel, also for block formats: 4 for DXT1 means 16 * 4 bits, or 8 bytes a block.
    uint32_t bitCount;
    // Kept apart from widths[3], which is 0 for AL 8 and the DXT formats although they carry
    // alpha.
    uint32_t alphaBits;
    uint32_t flags;
    // Listed from the lowest bit upwards; a channel's position is the sum of the widths before it,
    // so the order matters.
    uint8_t widths[4];   // blue, green, red (luminance), alpha
};

// Indexed directly by format number, so the rows must keep the order of the GR_FORMAT_ values.
const FormatInfo s_formats[GR_FORMATS] = {
    {u"ARGB 8888", 32, 8, 0xb2, {8, 8, 8, 8}}, {u"XRGB 8888", 32, 8, 0x12, {8, 8, 8, 0}},
    {u"ARGB 4444", 16, 4, 0xb2, {4, 4, 4, 4}}, {u"ARGB 1555", 16, 1, 0x72, {5, 5, 5, 1}},
    {u"RGB 888", 24, 0, 0x12, {8, 8, 8, 0}},   {u"RGB 565", 16, 0, 0x12, {5, 6, 5, 0}},
    {u"RGB 555", 16, 0, 0x12, {5, 5, 5, 0}},   {u"R 32F", 32, 0, 0x100, {0, 0, 32, 0}},
    {u"AL 88", 16, 8, 0x1a4, {0, 0, 8, 8}},    {u"AL 44", 8, 4, 0x1a4, {0, 0, 4, 4}},
    {u"AL 8", 8, 8, 0x1a4, {0, 0, 8, 0}},      {u"L 8", 8, 0, 0x104, {0, 0, 8, 0}},
    {u"A 8", 8, 8, 0xa2, {0, 0, 0, 8}},        {u"P 8", 8, 1, 0x78, {0, 0, 0, 0}},
    {u"VU 88", 16, 0, 0x400, {0, 0, 0, 0}},    {u"DXT1", 4, 1, 0x71, {0, 0, 0, 0}},
    {u"DXT2", 8, 4, 0xb1, {0, 0, 0, 0}},       {u"DXT3", 8, 4, 0xb1, {0, 0, 0, 0}},
    {u"DXT4", 8, 4, 0xb1, {0, 0, 0, 0}},       {u"DXT5", 8, 4, 0xb1, {0, 0, 0, 0}},
    {u"DXTA", 4, 4, 0xa1, {0, 0, 0, 0}},       {u"DXTL", 8, 0, 0x11, {0, 0, 0, 0}},
    {u"DXTN", 8, 0, 0x201, {0, 0, 0, 0}},
};

struct PrecSection {
    uint32_t first, count;
    uint32_t (*formula)(uint32_t v);
};
// Widening repeats the top bits below the value, so full scale stays full: 15 becomes 31 in 5
// bits. Narrowing subtracts a small share before rounding so that the top cannot overflow: for 8
// to 4 bits, 255 gives (255 - 15 + 8) >> 4 = 15, where 255 + 8 alone would give 16. The counts add
// up to 1104, the table size.
constexpr PrecSection s_precSections[] = {
    {IMG_PREC_UP_5_4, 16, [](uint32_t v) { return (v << 1) | (v >> 3); }},
    {IMG_PREC_UP_6_4, 16, [](uint32_t v) { return (v << 2) | (v >> 2); }},
    {IMG_PREC_UP_8_4, 16, [](uint32_t v) { return v * 17; }},
    {IMG_PREC_DN_4_5, 32, [](uint32_t v) { return (v - (v >> 4) + 1) >> 1; }},
    {IMG_PREC_UP_6_5, 32, [](uint32_t v) { return (v << 1) | (v >> 4); }},
    {IMG_PREC_UP_8_5, 32, [](uint32_t v) { return (v << 3) | (v >> 2); }},
    {IMG_PREC_DN_4_6, 64, [](uint32_t v) { return (v - (v >> 4) + 2) >> 2; }},
    {IMG_PREC_DN_5_6, 64, [](uint32_t v) { return (v - (v >> 5) + 1) >> 1; }},
    {IMG_PREC_UP_8_6, 64, [](uint32_t v) { return (v << 2) | (v >> 4); }},
    {IMG_PREC_DN_4_8, 256, [](uint32_t v) { return (v - (v >> 4) + 8) >> 4; }},
    {IMG_PREC_DN_5_8, 256, [](uint32_t v) { return (v - (v >> 5) + 4) >> 3; }},
    {IMG_PREC_DN_6_8, 256, [](uint32_t v) { return (v - (v >> 6) + 2) >> 2; }},
};

// Runs at compile time for g_imgPrecTable, so a section reaching past the end of the array fails
// the build.
constexpr std::array<uint32_t, 1104> ImgMakePrecTable() {
    std::array<uint32_t, 1104> table{};
    for (const PrecSection& section : s_precSections)
        for (uint32_t v = 0; v < section.count; ++v)
            table[section.first + v] = section.formula(v);
    return table;
}

// A missing channel reads as 255, which makes colours without alpha opaque. Widths without a case,
// such as 8, pass the low byte through.
uint32_t ImgWiden(uint32_t width, uint32_t value) {
    switch (width) {
        case 0:
            return 255;
        case 1:
            return value ? 255 : 0;
        case 4:
            return EQ_UP(8, 4, value);
        case 5:
            return EQ_UP(8, 5, value);
        case 6:
            return EQ_UP(8, 6, value);
        default:
            return value & 0xff;
    }
}

// Expects an 8-bit value. A missing channel yields 0 and so adds no bits to the packed result; a
// 1-bit channel is set from 128 upwards.
uint32_t ImgNarrow(uint32_t width, uint32_t value) {
    switch (width) {
        case 0:
            return 0;
        case 1:
            return value >> 7;
        case 4:
            return EQ_DN(4, 8, value);
        case 5:
            return EQ_DN(5, 8, value);
        case 6:
            return EQ_DN(6, 8, value);
        default:
            return value;
    }
}

}   // namespace

constinit const std::array<uint32_t, 1104> g_imgPrecTable = ImgMakePrecTable();

// Catches sections that overlap, which the build accepts: the later one would overwrite entries of
// the earlier.
void ImgCheckPrecTable() {
    for (const PrecSection& section : s_precSections)
        for (uint32_t v = 0; v < section.count; ++v)
            ASSERT_TEXT(g_imgPrecTable[section.first + v] == section.formula(v),
                        "g_imgPrecTable[entry] == formula(value)");
}

uint32_t ImgFmtClassify(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].flags;
}

uint32_t ImgFmtBitCount(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].bitCount;
}

uint32_t ImgFmtAlphaBits(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].alphaBits;
}

// Reporting 1 x 1 for uncompressed formats lets callers use the same rounding arithmetic for both
// sorts, as ImgFlip does for its pitch.
Coord2u* ImgFmtBlockSize(Coord2u* out, uint32_t format) {
    bool block = ImgFmtClassify(format) & IMG_FMT_COMPRESSED;
    *out = block ? Coord2u{DXT_BLOCK_CX, DXT_BLOCK_CY} : Coord2u{1, 1};
    return out;
}

const char16_t* ImgFmtName(uint32_t format) {
    ASSERT(format < GR_FORMATS);
    return s_formats[format].name;
}

ImgMasks* ImgFmtGetMasks(ImgMasks* out, uint32_t format) {
    ASSERT(format < GR_FORMATS);
    // Luminance and alpha share one byte here, which widths cannot express because they place
    // channels one after another.
    if (format == GR_FORMAT_AL_8) {
        *out = {0, 0, 0xff, 0xff};
        return out;
    }
    if (format == GR_FORMAT_VU_88) {
        *out = {0, 0xff00, 0xff, 0};
        return out;
    }
    uint32_t masks[4] = {};
    uint32_t position = 0;
    for (uint32_t channel = 0; channel < 4; ++channel) {
        uint32_t width = s_formats[format].widths[channel];
        // Shifting a 32-bit value by 32 is undefined, so the 32-bit channel of R 32F gets no mask.
        // For RGB 565 the masks come out as 0x1f, 0x7e0 and 0xf800.
        if (width && width < 32)
            masks[channel] = ((1u << width) - 1) << position;
        position += width;
    }
    *out = {masks[0], masks[1], masks[2], masks[3]};
    return out;
}

// Returns the first format in table order whose four masks all match, or GR_FORMATS if none does.
// XRGB 8888 and RGB 888 have equal masks and flags, so the earlier XRGB 8888 wins.
uint32_t ImgFmtFromMasks(const ImgMasks& masks, uint32_t luminance) {
    uint32_t wanted = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (!(s_formats[format].flags & wanted))
            continue;
        ImgMasks candidate;
        ImgFmtGetMasks(&candidate, format);
        if (candidate.blue == masks.blue && candidate.green == masks.green &&
            candidate.red == masks.red && candidate.alpha == masks.alpha)
            return format;
    }
    return GR_FORMATS;
}

// Both formats must be packed ones. For example, 0xf800 from RGB 565 to ARGB 8888 splits into blue
// 0, green 0 and red 31, widens to red 255 with alpha 255 for the missing channel, and packs to
// 0xffff0000.
uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t color) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(sourceFormat < GR_FORMATS);
    constexpr uint32_t packed = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;
    ASSERT_TEXT(s_formats[destFormat].flags & packed,
                "s_flags[destFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");
    ASSERT_TEXT(s_formats[sourceFormat].flags & packed,
                "s_flags[sourceFormat] & (IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE)");

    uint32_t channels[4];   // blue, green, red, alpha
    uint32_t position = 0;
    for (uint32_t channel = 0; channel < 4; ++channel) {
        uint32_t width = s_formats[sourceFormat].widths[channel];
        uint32_t value = width ? (color >> position) & ((1u << width) - 1) : 0;
        channels[channel] = ImgWiden(width, value);
        position += width;
    }
    // The width of 0 has just set alpha to 255; the shared byte replaces it.
    if (sourceFormat == GR_FORMAT_AL_8)
        channels[3] = channels[2];

    bool sourceLuminance = s_formats[sourceFormat].flags & IMG_FMT_PACKED_LUMINANCE;
    bool destLuminance = s_formats[destFormat].flags & IMG_FMT_PACKED_LUMINANCE;
    if (sourceLuminance && !destLuminance) {
        // Luminance sits in the red slot; blue and green hold only the 255 of missing channels
        // until they are overwritten here.
        channels[0] = channels[1] = channels[2];
    } else if (!sourceLuminance && destLuminance) {
        // A plain average, unlike the weighted ImgLuminance: pure red gives 255 / 3 = 85.
        uint32_t luminance = (channels[0] + channels[1] + channels[2]) / 3;
        channels[0] = channels[1] = channels[2] = luminance;
    }

    // The single byte takes the luminance, and the source's own alpha is dropped.
    if (destFormat == GR_FORMAT_AL_8)
        return channels[2];
    uint32_t result = 0;
    position = 0;
    for (uint32_t channel = 0; channel < 4; ++channel) {
        uint32_t width = s_formats[destFormat].widths[channel];
        result |= ImgNarrow(width, channels[channel]) << position;
        position += width;
    }
    return result;
}
