// engine/gr/img/GrImage.h: the renderer's image interface: image files read by content and
// written by extension, conversions between pixel formats, scaling and mip levels. Any thread;
// bits handed out belong to the caller (free them with GrImageFree).
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/gr/img/Img.h"

// Decodes an image file held in memory; every output is optional (the palette needs the bits).
// 1 on success; on failure the outputs read null, null, GR_FORMATS, 0 x 0 and 0. A paletted
// image whose palette is not asked for comes out as RGB 888, or ARGB 8888 when its palette has
// alpha.
int GrImageRead(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette,
                uint32_t* format, Coord2u* dims, uint32_t* levels);
int GrImageReadFile(const char16_t* name, uint8_t*** bits, uint32_t** palette, uint32_t* format,
                    Coord2u* dims, uint32_t* levels);
// A DDS cube map into one cube image (six faces).
int GrImageReadCube(uint32_t bytes, const void* data, uint8_t**** faces, uint32_t* format,
                    Coord2u* dims, uint32_t* levels);
// The downloader's expansion of "ATEX" files to full mip chains (ImgAtexExpand).
int GrImageReadAtex(uint32_t bytes, const void* data, TArray<uint8_t>* output, void** state);

// Writes by the name's extension ("atex", "attx", "bmp", "dcx", "dds", "jpg", "pcx", "psd",
// "raw", "rle", "tga"; a name without a dot is the extension itself); 0 when no writer serves it or
// the writer refuses the image.
int GrImageWrite(TArray<uint8_t>* fileData, const char16_t* name, const uint8_t* const* bits,
                 const uint32_t* palette, uint32_t format, Coord2u dims, uint32_t levels);
int GrImageWriteFile(const char16_t* name, const uint8_t* const* bits, const uint32_t* palette,
                     uint32_t format, Coord2u dims, uint32_t levels);

// levels 0: the full chain.
uint8_t** GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, uint32_t** palette);
void GrImageFree(void* bits);
uint32_t GrImageCalcLevelCount(Coord2u dims);

void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                uint32_t sourceFormat, Coord2u dims, uint32_t levels, uint32_t flags);
void GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, uint32_t destFormat,
                    Coord2u destPos, Coord2u destDims, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, uint32_t sourceFormat, const ImgRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t flags);

struct GrImageScaleParams {
    uint8_t* const* destBits;
    const uint32_t* destPalette;
    uint32_t destFormat;
    Coord2u destDims;
    const uint8_t* const* sourceBits;
    const uint32_t* sourcePalette;
    uint32_t sourceFormat;
    Coord2u sourceDims;
    float sharpness;
};
// Rescales level 0.
void GrImageScale(const GrImageScaleParams& params);

struct GrImageMipParams {
    uint8_t* const* bits;
    const uint32_t* palette;
    uint32_t format;
    Coord2u dims;
    uint32_t levelsProvided;
    uint32_t levelsWanted;   // 0 or more than the full chain: the full chain
    float sharpness;
};
void GrImageBuildMipLevels(const GrImageMipParams& params);

// The performance note of a conversion that needed two passes. Notes are not kept.
void GrPerfNoteNoDirectBlitter(const char* file, int line, const char* who, uint32_t destFormat,
                               uint32_t sourceFormat, uint32_t bltFlags);
