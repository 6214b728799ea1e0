// Alpha sampling of DXT5 levels and the unpacking of one 7-bit half of the alpha range.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Math.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

namespace {

// Reads one texel's alpha straight from a DXT5 level, and stretches one half of the alpha range to
// full scale in place over a mip chain. The unpackers enter this table, indexed by format and
// half, when ImgRegisterUnpackers creates them, and ImgUnpackAlpha looks one up and runs it level
// by level. Colour data is left as it is.
ImgAlphaUnpacker* s_unpackers[GR_FORMATS][2];
uint32_t s_unpackerCount;

inline uint32_t UnpackAlpha(uint32_t a, uint32_t selector) {
    // A non-zero selector takes the lower half and saturates above it; zero takes the upper half
    // and gives 0 below it. Alpha 100 becomes 200 or 0, alpha 200 becomes 255 or 144.
    if (selector)
        return a >= 128 ? 255 : 2 * a;
    return a >= 128 ? 2 * (a - 128) : 0;
}

class CUnpackArgb : public ImgAlphaUnpacker {
public:
    using ImgAlphaUnpacker::ImgAlphaUnpacker;
    void Unpack(uint8_t* bits, Coord2u dims) const override {
        size_t pixels = size_t(dims.x) * dims.y;
        for (size_t i = 0; i < pixels; ++i)
            bits[4 * i + 3] = uint8_t(UnpackAlpha(bits[4 * i + 3], selector));
    }
};

class CUnpackDxt5 : public ImgAlphaUnpacker {
public:
    using ImgAlphaUnpacker::ImgAlphaUnpacker;
    void Unpack(uint8_t* bits, Coord2u dims) const override {
        size_t blocks = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = bits + 16 * b;
            if (!ImgLoad32(block))
                continue;
            uint32_t pixels[16] = {};
            DxtDecodeAlphaHalf(pixels, block);
            // Texels are mapped one by one because the clamp bends the range: between endpoints
            // 200 and 56 the middle value 128 becomes 255, not the middle of 255 and 112.
            for (uint32_t& p : pixels)
                p = UnpackAlpha(p >> 24, selector) << 24;
            uint32_t half[2];
            DxtEncodeAlphaHalf(half, pixels);
            ImgStore32(block, half[0]);
            ImgStore32(block + 4, half[1]);
        }
    }
};

}   // namespace

ImgAlphaUnpacker::ImgAlphaUnpacker(uint32_t format, uint32_t selector)
    : format(format), selector(selector) {
    ASSERT(format < GR_FORMATS && !s_unpackers[format][selector ? 1 : 0]);
    s_unpackers[format][selector ? 1 : 0] = this;
    ++s_unpackerCount;
}

const ImgAlphaUnpacker* ImgUnpackFindUnpacker(uint32_t format, uint32_t selector) {
    ImgInit();
    return format < GR_FORMATS ? s_unpackers[format][selector ? 1 : 0] : nullptr;
}

uint32_t ImgUnpackRegisteredCount() {
    ImgInit();
    return s_unpackerCount;
}

void ImgRegisterUnpackers() {
    new CUnpackArgb(GR_FORMAT_ARGB_8888, 1);
    new CUnpackArgb(GR_FORMAT_ARGB_8888, 0);
    new CUnpackDxt5(GR_FORMAT_DXT5, 1);
    new CUnpackDxt5(GR_FORMAT_DXT5, 0);
}

uint32_t ImgSampleAlpha(const uint8_t* bits, uint32_t format, Coord2u dims, Vector2 uv) {
    // A failed check reports opaque. A zero dimension must stop here because dims.x - 1 would
    // wrap.
    if (!ASSERT_CHECK_TEXT(bits, "bits") ||
        !ASSERT_CHECK_TEXT(format == GR_FORMAT_DXT5, "format == GR_FORMAT_DXT5") ||
        !ASSERT_CHECK_TEXT(dims.x && dims.y, "dims.x && dims.y") ||
        !ASSERT_CHECK_TEXT(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1,
                           "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1"))
        return 255;
    uint32_t x = MathFloorToUnsigned(uv.x * float(dims.x - 1));
    uint32_t y = MathFloorToUnsigned(uv.y * float(dims.y - 1));
    // Blocks per row round up: in a level 10 wide, texel (9, 5) lies in block 2 + 1 * 3 = 5, at
    // index 5 within it.
    const uint8_t* block = bits + 16 * (size_t(x / 4) + size_t(y / 4) * ((dims.x + 3) / 4));
    uint32_t m = DxtAlphaIndex(block, (y % 4) * 4 + (x % 4));
    uint32_t a0 = block[0], a1 = block[1];
    if (m == 0)
        return a0;
    if (m == 1)
        return a1;
    // This order gives six interpolated steps, the other gives four, with 6 and 7 fixed at 0 and
    // 255. For endpoints 255 and 0, index 2 gives (6 * 255 + 3) / 7 = 219.
    if (a0 > a1)
        return ((m - 1) * a1 + (8 - m) * a0 + 3) / 7;
    if (m == 6)
        return 0;
    if (m == 7)
        return 255;
    return ((m - 1) * a1 + (6 - m) * a0 + 3) / 5;
}

void ImgUnpackAlpha(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    uint32_t selector) {
    const ImgAlphaUnpacker* unpack = ImgUnpackFindUnpacker(format, selector);
    ASSERT(unpack);
    for (uint32_t level = 0; level < levels; ++level) {
        unpack->Unpack(bits[level], dims);
        dims = {std::max(1u, dims.x >> 1), std::max(1u, dims.y >> 1)};
    }
}
