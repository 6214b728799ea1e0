// engine/gr/img/ImgInt.h: what the units of the image library share: the converter classes and
// their registries, the blend tables and small pixel helpers. Only engine/gr/img and its tests
// include it. The registries are filled once, on the first call that needs one (ImgInit), and
// only read afterwards.
#pragma once
#include <array>
#include <cstdint>

#include "base/rtl/Bytes.h"
#include "engine/gr/img/Img.h"

// Runs the table checks and fills every registry; cheap after the first call. Any thread.
void ImgInit();

// A blitter converts one level's region; registered under (destFormat, sourceFormat, bltFlags).
class ImgBlitter {
public:
    ImgBlitter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags);
    virtual ~ImgBlitter() = default;
    virtual void Blt(uint8_t* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                     uint32_t destPitch, const uint8_t* sourceBits, const uint32_t* sourcePalette,
                     uint32_t sourcePitch, const Coord2u* dims) const = 0;

    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t bltFlags;
};
using FImgBlt = void (*)(uint8_t* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                         uint32_t destPitch, const uint8_t* sourceBits,
                         const uint32_t* sourcePalette, uint32_t sourcePitch, const Coord2u* dims);
// Registers a blitter object that runs fn; several entries may share one routine.
void ImgBltRegister(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags, FImgBlt fn);
const ImgBlitter* ImgBltFindBlitter(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags);
void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const ImgBlitter** passOne, const ImgBlitter** passTwo);
uint32_t ImgBltRegisteredCount();

// Mip filters: three reductions by 2 (both dimensions, width only, height only). Pitches of 0
// mean the packed default.
class ImgMipFilter {
public:
    explicit ImgMipFilter(uint32_t format);
    virtual ~ImgMipFilter() = default;
    virtual void ShrinkBoth(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims,
                            const uint8_t* source, uint32_t sourcePitch) const = 0;
    virtual void ShrinkX(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims,
                         const uint8_t* source, uint32_t sourcePitch) const = 0;
    virtual void ShrinkY(uint8_t* dest, uint32_t destPitch, const Coord2u& destDims,
                         const uint8_t* source, uint32_t sourcePitch) const = 0;
    uint32_t format;
};
const ImgMipFilter* ImgMipFindFilter(uint32_t format);
uint32_t ImgMipRegisteredCount();

// Colour adjusters work on one level with the 16.16 matrix.
class ImgAdjuster {
public:
    explicit ImgAdjuster(uint32_t format);
    virtual ~ImgAdjuster() = default;
    virtual void Adjust(uint8_t* bits, Coord2u dims, const int32_t* matrix) const = 0;
    uint32_t format;
};
const ImgAdjuster* ImgAdjFindAdjuster(uint32_t format);
uint32_t ImgAdjRegisteredCount();

class ImgAlphaUnpacker {
public:
    ImgAlphaUnpacker(uint32_t format, uint32_t selector);
    virtual ~ImgAlphaUnpacker() = default;
    virtual void Unpack(uint8_t* bits, Coord2u dims) const = 0;
    uint32_t format;
    uint32_t selector;
};
const ImgAlphaUnpacker* ImgUnpackFindUnpacker(uint32_t format, uint32_t selector);
uint32_t ImgUnpackRegisteredCount();

// A flipper mirrors one level in place; registered under (kind, flipX, flipY), the kind being the
// bit count of an uncompressed format or the DXT kind (0 DXT1; 1 DXT2, DXT3; 2 DXT4, DXT5,
// DXTL; 3 DXTA). Pitch is the bytes of a pixel row, or of a block row.
class ImgFlipper {
public:
    ImgFlipper(uint32_t kind, bool flipX, bool flipY, bool registered);
    virtual ~ImgFlipper() = default;
    virtual void Flip(uint8_t* bits, Coord2u dims, uint32_t pitch) const = 0;
    uint32_t kind;
    bool flipX;
    bool flipY;
    uint32_t hash;
};
const ImgFlipper* ImgFlipFindFlipper(uint32_t kind, bool flipX, bool flipY);
uint32_t ImgFlipRegisteredCount();

// Tests only: unloads the imaging library the JPEG writer uses and has the next JPEG write load
// the one at path (a path where none lies: the library is missing). Call with no write running.
void ImgJpegResetLibrary(const char16_t* path);

// The registrations of each unit, run by ImgInit in this order.
void ImgRegisterPixelBlitters();
void ImgRegisterDxtDecoders();
void ImgRegisterDxtEncoders();
void ImgRegisterMipFilters();
void ImgRegisterAdjusters();
void ImgRegisterUnpackers();
void ImgRegisterFlippers();
// The table checks, run by ImgInit before any registration.
void ImgCheckPrecTable();
void ImgCheckBlendTables();

// Blending: g_alphaBlendTable[a][v] is v weighted by the 4-bit alpha level a, so that
// T[a][v] + T[15 - a][v] == v. g_alphaExpandTable widens a 4-bit alpha into the alpha byte.
extern const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable;
extern const uint32_t g_alphaExpandTable[16];

inline uint32_t ImgAlphaLevel(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}
// Luminance of an ARGB value; the weights add up to 0x10101, so grey keeps its value.
inline uint32_t ImgLuminance(uint32_t argb) {
    return (((argb >> 16) & 0xff) * 14443 + ((argb >> 8) & 0xff) * 46649 + (argb & 0xff) * 4701) >>
           16;
}
inline uint32_t ImgArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}
// RGB 565 widened to 8 bits per channel, alpha 0.
inline uint32_t Img565To888(uint32_t c) {
    return (EQ_UP(8, 5, c >> 11) << 16) | (EQ_UP(8, 6, (c >> 5) & 0x3f) << 8) |
           EQ_UP(8, 5, c & 0x1f);
}
inline uint32_t Img888To565(uint32_t argb) {
    return (EQ_DN(5, 8, (argb >> 16) & 0xff) << 11) | (EQ_DN(6, 8, (argb >> 8) & 0xff) << 5) |
           EQ_DN(5, 8, argb & 0xff);
}
inline uint32_t ImgLoad32(const uint8_t* p) {
    return BytesGetLe32(p);
}
inline uint32_t ImgLoad16(const uint8_t* p) {
    return BytesGetLe16(p);
}
inline void ImgStore32(uint8_t* p, uint32_t v) {
    BytesPutLe32(p, v);
}
inline void ImgStore16(uint8_t* p, uint32_t v) {
    BytesPutLe16(p, v);
}

// DXT block helpers shared by the blitters, filters and files.
// The four colours of a colour half (ARGB; entry 3 of a three-colour DXT1 block alpha 0 when
// dxt1, else every entry alpha 255).
void DxtColorPalette(uint32_t* palette, const uint8_t* colorHalf, bool dxt1);
// The eight alphas of an interpolated alpha half.
void DxtAlphaPalette(uint32_t* alphas, const uint8_t* alphaHalf);
inline uint32_t DxtColorIndex(const uint8_t* colorHalf, uint32_t pixel) {
    return (ImgLoad32(colorHalf + 4) >> (2 * pixel)) & 3;
}
inline uint32_t DxtAlphaIndex(const uint8_t* alphaHalf, uint32_t pixel) {
    uint32_t group =
        pixel < 8 ? ImgLoad32(alphaHalf + 2) & 0xffffff : ImgLoad32(alphaHalf + 4) >> 8;
    return (group >> (3 * (pixel & 7))) & 7;
}
inline uint32_t DxtExplicitAlpha(const uint8_t* alphaHalf, uint32_t pixel) {
    return (alphaHalf[pixel >> 1] >> ((pixel & 1) * 4)) & 0xf;
}
// The FourCCs of the block formats DXT1 to DXTN, in format order, as the files store them.
inline constexpr uint32_t g_imgDxtFourCc[8] = {0x31545844, 0x32545844, 0x33545844, 0x34545844,
                                               0x35545844, 0x41545844, 0x4c545844, 0x4e545844};
// The block format of a FourCC, or GR_FORMATS.
inline uint32_t ImgFmtFromDxtFourCc(uint32_t fourCc) {
    for (uint32_t i = 0; i < 8; ++i)
        if (g_imgDxtFourCc[i] == fourCc)
            return GR_FORMAT_DXT1 + i;
    return GR_FORMATS;
}
// Block bytes of a block format (8 or 16).
inline uint32_t DxtBlockBytes(uint32_t format) {
    return ImgFmtBitCount(format) * 2;
}
// Decodes a whole block of a format into 16 ARGB pixels by the palette rules of the blitters
// (DXTA white, DXTL scaled, DXTN red from the alpha half, premultiplied formats divided).
void DxtDecodeFormatBlock(uint32_t* pixels, const uint8_t* block, uint32_t format);
// Gathers one 4 x 4 block of ARGB pixels from a pixel region: pixels outside w x h repeat the
// one gathered before them.
void ImgGatherBlock(uint32_t* pixels, const uint8_t* source, uint32_t sourcePitch, uint32_t w,
                    uint32_t h, uint32_t bytesPerPixel);
