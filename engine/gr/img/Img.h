// engine/gr/img/Img.h: the image library: pixel formats, image memory, blits between formats,
// DXT block coding, mip levels, palettes, scaling, alpha and colour work, and the image files.
// Stateless: any thread, the caller owns the bits for the duration of a call. The converter
// registries are built on first use and read-only afterwards.
#pragma once
#include <array>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/Math.h"

// Pixel formats.
enum : uint32_t {
    GR_FORMAT_ARGB_8888 = 0,
    GR_FORMAT_XRGB_8888 = 1,
    GR_FORMAT_ARGB_4444 = 2,
    GR_FORMAT_ARGB_1555 = 3,
    GR_FORMAT_RGB_888 = 4,
    GR_FORMAT_RGB_565 = 5,
    GR_FORMAT_RGB_555 = 6,
    GR_FORMAT_R_32F = 7,
    GR_FORMAT_AL_88 = 8,
    GR_FORMAT_AL_44 = 9,
    GR_FORMAT_AL_8 = 10,
    GR_FORMAT_L_8 = 11,
    GR_FORMAT_A_8 = 12,
    GR_FORMAT_P_8 = 13,
    GR_FORMAT_VU_88 = 14,
    GR_FORMAT_DXT1 = 15,
    GR_FORMAT_DXT2 = 16,
    GR_FORMAT_DXT3 = 17,
    GR_FORMAT_DXT4 = 18,
    GR_FORMAT_DXT5 = 19,
    GR_FORMAT_DXTA = 20,
    GR_FORMAT_DXTL = 21,
    GR_FORMAT_DXTN = 22,
    GR_FORMATS = 23,   // also "no format"
};

// Classification flags (ImgFmtClassify).
enum : uint32_t {
    IMG_FMT_COMPRESSED = 0x001,
    IMG_FMT_PACKED_COLOR = 0x002,
    IMG_FMT_PACKED_LUMINANCE = 0x004,
    IMG_FMT_PALETTED = 0x008,
    IMG_FMT_COLOR = 0x010,
    IMG_FMT_ALPHA = 0x020,
    IMG_FMT_ALPHA_1BIT = 0x040,
    IMG_FMT_ALPHA_MULTIBIT = 0x080,
    IMG_FMT_LUMINANCE = 0x100,
    IMG_FMT_RED_IN_ALPHA = 0x200,
    IMG_FMT_SIGNED = 0x400,
};

// Blit flags.
enum : uint32_t {
    GR_BLT_BLEND = 0x1,
    GR_BLT_PRESERVE_DEST_ALPHA = 0x2,
    GR_BLT_PRESERVE_DEST_RGB = 0x4,
};

constexpr uint32_t MAX_LEVEL_COUNT = 13;   // entries of a per-level array; a blit covers 12
constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;
constexpr uint32_t IMG_PALETTE_ENTRIES = 256;
constexpr uint32_t IMG_INVERSE_BYTES = 65537;   // RGB 565 codes, then the transparent index
// Image files wider or higher than this are refused by every reader.
constexpr uint32_t IMG_MAX_FILE_DIM = 16384;

struct Coord2u {
    uint32_t x, y;
};
// Channel masks in the order blue, green, red (luminance), alpha.
struct ImgMasks {
    uint32_t blue, green, red, alpha;
};
// x1 and y1 exclusive.
struct ImgRect {
    uint32_t x0, y0, x1, y1;
};

// Pixel formats.
uint32_t ImgFmtClassify(uint32_t format);
uint32_t ImgFmtBitCount(uint32_t format);
uint32_t ImgFmtAlphaBits(uint32_t format);
Coord2u* ImgFmtBlockSize(Coord2u* out, uint32_t format);
const char16_t* ImgFmtName(uint32_t format);
ImgMasks* ImgFmtGetMasks(ImgMasks* out, uint32_t format);
uint32_t ImgFmtFromMasks(const ImgMasks& masks, uint32_t luminance);
uint32_t ImgFmtConvertColor(uint32_t destFormat, uint32_t sourceFormat, uint32_t color);

// Bit-depth changes: EQ_UP(d, s, a) widens the s-bit value a to d bits, EQ_DN(d, s, a) narrows.
extern const std::array<uint32_t, 1104> g_imgPrecTable;
enum : uint32_t {
    IMG_PREC_UP_5_4 = 0,
    IMG_PREC_UP_6_4 = 16,
    IMG_PREC_UP_8_4 = 32,
    IMG_PREC_DN_4_5 = 48,
    IMG_PREC_UP_6_5 = 80,
    IMG_PREC_UP_8_5 = 112,
    IMG_PREC_DN_4_6 = 144,
    IMG_PREC_DN_5_6 = 208,
    IMG_PREC_UP_8_6 = 272,
    IMG_PREC_DN_4_8 = 336,
    IMG_PREC_DN_5_8 = 592,
    IMG_PREC_DN_6_8 = 848,
};
#define EQ_UP(d, s, a) g_imgPrecTable[IMG_PREC_UP_##d##_##s + (a)]
#define EQ_DN(d, s, a) g_imgPrecTable[IMG_PREC_DN_##d##_##s + (a)]

// DXT block codec. alphaEnc: 0 none (encoder only), 1 DXT1 transparency, 2 explicit, 3
// interpolated; colorMode: 0 plain, 1 premultiplied, 2 luminance scale, 3 no colour half.
void DxtEncodeBlock(uint32_t* words, uint32_t* wordCount, uint32_t* pixels, uint32_t alphaEnc,
                    uint32_t colorMode);
void DxtDecodeBlock(uint32_t* pixels, const void* block, uint32_t alphaEnc, uint32_t colorMode);
void DxtEncodeSolidColor(uint32_t* half, uint32_t color, bool dxt1);
void DxtEncodeSolidAlpha(uint32_t* half, uint32_t alpha);
// The interpolated alpha half of 16 pixels' alpha bytes, and back into the alpha bytes.
void DxtEncodeAlphaHalf(uint32_t* half, const uint32_t* pixels);
void DxtDecodeAlphaHalf(uint32_t* pixels, const void* half);
// Codec parameters of a block format.
void DxtFormatParams(uint32_t format, uint32_t* alphaEnc, uint32_t* colorMode);

// Image memory: one block, returned as its level-pointer table; free it with MemFree.
uint32_t ImgCalcLevelCount(Coord2u dims);
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
uint32_t ImgCalcFormatLevelSize(uint32_t format, Coord2u dims, uint32_t level);
uint64_t ImgCalcImageSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);
void ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                      uint32_t levelSlots, bool palette, size_t* tableBytes, size_t* paletteBytes,
                      size_t* levelBytes);
void ImgMemSetLevelPointers(uint8_t** table, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                            uint32_t levels, uint32_t levelSlots, size_t offset);
uint8_t** ImgMemAllocBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                          uint32_t** palette);
uint8_t** ImgMemAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette);
uint8_t*** ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);
uint8_t*** ImgMemAllocCube(uint32_t format, Coord2u dims, uint32_t levels);
uint8_t** ImgMemResizeBits(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims,
                           uint32_t levels);
uint8_t** ImgMemResize(uint8_t** block, uint32_t format, Coord2u dims, uint32_t levels);
bool ImgMemValidate(uint8_t* const* block, uint32_t format, Coord2u dims, uint32_t levels,
                    const uint32_t* palette);
bool ImgMemValidateCubeBits(uint8_t** const* block, uint32_t bitCount, Coord2u blockSize,
                            Coord2u dims, uint32_t levels);
bool ImgMemValidateCube(uint8_t** const* block, uint32_t format, Coord2u dims, uint32_t levels);

// Blits. Level arrays hold one pointer (and one pitch, null arrays computed) per level; passes
// (optional) receives 1 for one blitter, 2 for two passes through ARGB 8888.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
            const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, uint32_t sourceFormat, const uint32_t* sourcePitches,
            Coord2u dims, uint32_t levels, uint32_t bltFlags, uint32_t* passes);
void ImgBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t* destPitches,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const ImgRect& sourceRect, Coord2u sourceDims,
                const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags,
                uint32_t* passes);
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t* pitches);

// Mip levels: fills levels levelsProvided .. levelsRequested - 1 from the last one given.
void ImgMipBuild(uint8_t* const* bits, uint32_t format, Coord2u dims, const uint32_t* pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested);

// Palettes: the inverse palette maps an RGB 565 code to the nearest index (IMG_INVERSE_BYTES).
uint8_t* ImgPalCreateInverse(const uint32_t* palette);
void ImgPalDestroyInverse(uint8_t* inverse);
bool ImgPalHasAlpha(const uint32_t* palette);

// Cubic resampling of ARGB 8888 images; edges wrap.
void ImgScale(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims,
              float sharpness);

// Alpha sampling (DXT5 levels) and unpacking of a 7-bit half of the alpha range (selector 1:
// the lower half, 0: the upper half).
uint32_t ImgSampleAlpha(const uint8_t* bits, uint32_t format, Coord2u dims, Vector2 uv);
void ImgUnpackAlpha(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    uint32_t selector);

// Colour adjustment by an affine matrix over blue, green, red (column 3 the constant).
struct ImgColorMatrix {
    float m[3][4];
};
void ImgColorMatrixIdentity(ImgColorMatrix* matrix);
void ImgColorMatrixConcat(const ImgColorMatrix& m, ImgColorMatrix* matrix);
void ImgColorMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* matrix);
void ImgColorMatrixChannelBrightness(float blue, float green, float red, float contrast,
                                     ImgColorMatrix* matrix);
void ImgColorMatrixScale(float blue, float green, float red, ImgColorMatrix* matrix);
void ImgColorMatrixHueSaturation(float hue, float saturation, float lightness,
                                 ImgColorMatrix* matrix);
void ImgAdjustColor(uint8_t* const* bits, uint32_t format, Coord2u dims, uint32_t levels,
                    const ImgColorMatrix* matrix);

// Image files. Identification checks everything the reader relies on; a reader is called only
// on identified data with buffers of the identified layout.
constexpr uint32_t ATEX_MAGIC = 0x58455441;   // "ATEX"
constexpr uint32_t ATTX_MAGIC = 0x58545441;   // "ATTX"
// Which coded passes a level record of those files holds.
enum : uint32_t {
    ATEX_LEVEL_TRANSPARENT = 0x01,
    ATEX_LEVEL_ALPHA4 = 0x02,
    ATEX_LEVEL_ALPHA8 = 0x04,
    ATEX_LEVEL_COLOR = 0x08,
    ATEX_LEVEL_TERRAIN = 0x10,
    ATEX_LEVEL_FLAGS = 0x20,   // flags are below this
};
[[nodiscard]] bool ImgAtexIdentify(const void* data, uint32_t bytes, uint32_t* format,
                                   Coord2u* dims, uint32_t* levels);
uint32_t ImgAtexRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                     uint32_t levels, uint8_t* const* bits, uint32_t* palette);
[[nodiscard]] bool ImgAtexEncode(const uint8_t* const* bits, uint32_t format, Coord2u dims,
                                 uint32_t levels, uint32_t magic, TArray<uint8_t>* output);
// One step per call with a state pointer (call again until *state is null); all at once without.
int ImgAtexExpand(uint32_t bytes, const void* data, TArray<uint8_t>* output, void** state);

[[nodiscard]] bool ImgBmpIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels);
uint32_t ImgBmpRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);

// Texture kind of a DDS file: 0 plain, 1 volume, 2 cube map.
[[nodiscard]] bool ImgDdsIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels, uint32_t* kind);
uint32_t ImgDdsRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);
void ImgDdsReadCube(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t** const* faces);

[[nodiscard]] bool ImgPcxIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels);
uint32_t ImgPcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);
// A DCX file carries a mip chain: page n is level n.
[[nodiscard]] bool ImgDcxIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels);
uint32_t ImgDcxRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);
[[nodiscard]] bool ImgPsdIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels);
uint32_t ImgPsdRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);
[[nodiscard]] bool ImgTgaIdentify(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                                  uint32_t* levels);
uint32_t ImgTgaRead(const void* data, uint32_t bytes, uint32_t format, Coord2u dims,
                    uint32_t levels, uint8_t* const* bits, uint32_t* palette);

// The writers chosen by file extension; each appends one file to output. False for an image
// the file kind cannot hold.
using FImgWriter = bool (*)(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                            Coord2u dims, uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteAtex(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                  Coord2u dims, uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteAttx(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                  Coord2u dims, uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteBmp(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteRle(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteDds(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteDcx(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWritePcx(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWritePsd(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteTga(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
bool ImgWriteRaw(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                 uint32_t levels, TArray<uint8_t>* output);
// XRGB 8888, one level, through the system's JPEG encoder at quality 95; false when that is
// missing or refuses the image.
bool ImgWriteJpeg(const uint8_t* const* bits, const uint32_t* palette, uint32_t format,
                  Coord2u dims, uint32_t levels, TArray<uint8_t>* output);

// Mirrors every level in place: flipX horizontally, flipY vertically, both for a half turn.
// Block formats move whole blocks and their indices (bit-exact) while the flipped dimension
// holds whole blocks; smaller levels flip inside their block, others go through ARGB 8888.
void ImgFlip(uint8_t* const* bits, uint32_t format, uint32_t width, uint32_t height,
             uint32_t levels, bool flipX, bool flipY);
