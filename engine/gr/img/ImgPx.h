// engine/gr/img/ImgPx.h: the per-format pixel rules, to ARGB 8888 and back, as templates so
// that every blitter built from them is specialised for its pair of formats. Only the blitter
// units include it.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/Img.h"
#include "engine/gr/img/ImgInt.h"

// Names the wider formats and lets everything else fall through to 1, so the answer means
// something only for formats whose pixels are whole bytes.
template <uint32_t F>
constexpr uint32_t PxBytes() {
    if constexpr (F == GR_FORMAT_ARGB_8888 || F == GR_FORMAT_XRGB_8888 || F == GR_FORMAT_R_32F)
        return 4;
    else if constexpr (F == GR_FORMAT_RGB_888)
        return 3;
    else if constexpr (F == GR_FORMAT_ARGB_4444 || F == GR_FORMAT_ARGB_1555 ||
                       F == GR_FORMAT_RGB_565 || F == GR_FORMAT_RGB_555 || F == GR_FORMAT_AL_88 ||
                       F == GR_FORMAT_VU_88)
        return 2;
    else
        return 1;
}

// The multiplication copies v into red, green and blue, so 0x40 becomes 0x404040. v has to be at
// most 255, or its upper bits spill into the next channel.
inline uint32_t PxGrey(uint32_t alpha, uint32_t v) {
    return (alpha << 24) | (v * 0x010101);
}

// Each instantiation keeps a single branch. Only P_8 reads the palette, so other formats may be
// given null.
template <uint32_t F>
inline uint32_t PxToArgb(const uint8_t* p, const uint32_t* palette) {
    if constexpr (F == GR_FORMAT_ARGB_8888) {
        return ImgLoad32(p);
    } else if constexpr (F == GR_FORMAT_XRGB_8888) {
        return ImgLoad32(p) | 0xff000000;
    } else if constexpr (F == GR_FORMAT_ARGB_4444) {
        uint32_t v = ImgLoad16(p);
        return ImgArgb(EQ_UP(8, 4, v >> 12), EQ_UP(8, 4, (v >> 8) & 0xf),
                       EQ_UP(8, 4, (v >> 4) & 0xf), EQ_UP(8, 4, v & 0xf));
    } else if constexpr (F == GR_FORMAT_ARGB_1555) {
        uint32_t v = ImgLoad16(p);
        // The one alpha bit becomes 0 or 255, with nothing between.
        return ImgArgb(v & 0x8000 ? 255 : 0, EQ_UP(8, 5, (v >> 10) & 0x1f),
                       EQ_UP(8, 5, (v >> 5) & 0x1f), EQ_UP(8, 5, v & 0x1f));
    } else if constexpr (F == GR_FORMAT_RGB_888) {
        return ImgArgb(255, p[2], p[1], p[0]);
    } else if constexpr (F == GR_FORMAT_RGB_565) {
        return 0xff000000 | Img565To888(ImgLoad16(p));
    } else if constexpr (F == GR_FORMAT_RGB_555) {
        uint32_t v = ImgLoad16(p);
        return ImgArgb(255, EQ_UP(8, 5, (v >> 10) & 0x1f), EQ_UP(8, 5, (v >> 5) & 0x1f),
                       EQ_UP(8, 5, v & 0x1f));
    } else if constexpr (F == GR_FORMAT_R_32F) {
        float f;
        // Copying the bytes means p needs no float alignment.
        MemCopy(&f, p, 4);
        // 0.5 gives 127.5, floored to 127. The mask holds PxGrey's argument to one byte.
        return PxGrey(255, MathFloorToUnsigned(f * 255.0f) & 0xff);
    } else if constexpr (F == GR_FORMAT_AL_88) {
        return PxGrey(p[1], p[0]);
    } else if constexpr (F == GR_FORMAT_AL_44) {
        return PxGrey(EQ_UP(8, 4, p[0] >> 4), EQ_UP(8, 4, p[0] & 0xf));
    } else if constexpr (F == GR_FORMAT_AL_8) {
        return PxGrey(p[0], p[0]);
    } else if constexpr (F == GR_FORMAT_L_8) {
        return PxGrey(255, p[0]);
    } else if constexpr (F == GR_FORMAT_A_8) {
        return (uint32_t(p[0]) << 24) | 0xffffff;
    } else if constexpr (F == GR_FORMAT_P_8) {
        return palette[p[0]];
    } else if constexpr (F == GR_FORMAT_VU_88) {
        // The two bytes are signed, so adding 128 modulo 256 moves zero to mid-range: 0 becomes
        // 128 and 128 wraps to 0. Blue is filled with 255.
        return ImgArgb(255, uint8_t(p[0] + 128), uint8_t(p[1] + 128), 255);
    } else {
        // ARGB_8888 was taken by the first branch, so the condition is false whenever this is
        // reached. Because it depends on F, it stops the build only for a format that has no
        // branch.
        static_assert(F == GR_FORMAT_ARGB_8888, "no pixel rule for this format");
    }
}

// Only P_8 reads inverse; other formats may be given null.
template <uint32_t F>
inline void PxFromArgb(uint8_t* p, uint32_t argb, const uint8_t* inverse) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    if constexpr (F == GR_FORMAT_ARGB_8888 || F == GR_FORMAT_XRGB_8888) {
        ImgStore32(p, argb);
    } else if constexpr (F == GR_FORMAT_ARGB_4444) {
        ImgStore16(p, (EQ_DN(4, 8, a) << 12) | (EQ_DN(4, 8, r) << 8) | (EQ_DN(4, 8, g) << 4) |
                          EQ_DN(4, 8, b));
    } else if constexpr (F == GR_FORMAT_ARGB_1555) {
        // a >> 7 sets the alpha bit from 128 upwards; 127 gives 0.
        ImgStore16(
            p, ((a >> 7) << 15) | (EQ_DN(5, 8, r) << 10) | (EQ_DN(5, 8, g) << 5) | EQ_DN(5, 8, b));
    } else if constexpr (F == GR_FORMAT_RGB_888) {
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
    } else if constexpr (F == GR_FORMAT_RGB_565) {
        ImgStore16(p, Img888To565(argb));
    } else if constexpr (F == GR_FORMAT_RGB_555) {
        ImgStore16(p, (EQ_DN(5, 8, r) << 10) | (EQ_DN(5, 8, g) << 5) | EQ_DN(5, 8, b));
    } else if constexpr (F == GR_FORMAT_AL_88) {
        ImgStore16(p, (a << 8) | ImgLuminance(argb));
    } else if constexpr (F == GR_FORMAT_AL_44) {
        p[0] = uint8_t((EQ_DN(4, 8, a) << 4) | EQ_DN(4, 8, ImgLuminance(argb)));
    } else if constexpr (F == GR_FORMAT_AL_8 || F == GR_FORMAT_L_8) {
        p[0] = uint8_t(ImgLuminance(argb));
    } else if constexpr (F == GR_FORMAT_A_8) {
        p[0] = uint8_t(a);
    } else if constexpr (F == GR_FORMAT_P_8) {
        // inverse needs 65537 entries: one index per 565 colour, then the transparent index at
        // 65536, which pixels with alpha below 128 take.
        p[0] = a >= 128 ? inverse[Img888To565(argb)] : inverse[65536];
    } else if constexpr (F == GR_FORMAT_VU_88) {
        // Undoes the 128 bias of PxToArgb, modulo 256. Blue and alpha are dropped.
        p[0] = uint8_t(r - 128);
        p[1] = uint8_t(g - 128);
    } else {
        static_assert(F == GR_FORMAT_ARGB_8888, "no pixel rule for this format");
    }
}

// The colour channels of s over d at the 4-bit alpha level: T[level][s] + T[15 - level][d].
inline uint32_t PxBlendChannels(uint32_t s, uint32_t d, uint32_t level) {
    // level must be 0 to 15. 15 - level is unsigned, so a larger level would index far outside the
    // table.
    const uint32_t* ts = g_alphaBlendTable[level].data();
    const uint32_t* td = g_alphaBlendTable[15 - level].data();
    uint32_t result = 0;
    // Stops before bits 24 to 31, which leaves alpha 0 for the caller to fill in. The two table
    // values must not sum above 255, or the carry would corrupt the next channel.
    for (uint32_t shift = 0; shift < 24; shift += 8)
        result |= (ts[(s >> shift) & 0xff] + td[(d >> shift) & 0xff]) << shift;
    return result;
}
