// Images. Input: u8 kind, then for kind 0 one of the download windows' embedded pictures,
// {u16 width, u16 height, compressed DXT1 blocks}, unpacked block by block as the windows draw
// them when the record decodes; for any other kind an image file of any kind the image library
// reads by content, read with and without its palette.
#include <cstdint>
#include <vector>

#include "engine/gr/img/GrImage.h"
#include "fuzz/FuzzUtil.h"
#include "qv/download/DnCtl.h"

// Every level of an image the library read is touched whole.
static void FuzzImageFile(const uint8_t* data, size_t size, bool withPalette) {
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    if (!GrImageRead(uint32_t(size), data, &bits, withPalette ? &palette : nullptr, &format, &dims,
                     &levels))
        return;
    volatile uint32_t sum = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t bytes = ImgCalcFormatLevelSize(format, dims, level);
        for (uint32_t i = 0; i < bytes; i += 61)
            sum = sum + bits[level][i];
        if (bytes)
            sum = sum + bits[level][bytes - 1];
    }
    GrImageFree(bits);
}

extern "C" int QV_FUZZ_ENTRY(image)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzInput in(data, size);
    if (in.U8()) {
        std::vector<uint8_t> file = in.Rest();
        if (file.size() <= UINT32_MAX) {
            FuzzImageFile(file.data(), file.size(), true);
            FuzzImageFile(file.data(), file.size(), false);
        }
        return 0;
    }
    uint32_t width = in.U16();
    uint32_t height = in.U16();
    std::vector<uint8_t> compressed = in.Rest();
    // The record's block size as the embedded table states it (within reason for a picture).
    uint32_t bytes = (width / 4) * (height / 4) * 8;
    DnImage image;
    if (!DnImageDecode(width, height, compressed.empty() ? nullptr : compressed.data(),
                       uint32_t(compressed.size()), bytes, &image))
        return 0;
    uint32_t texels[16];
    for (uint32_t at = 0; at + 8 <= image.bytes; at += 8)
        DnDxt1DecodeBlock(image.blocks + at, texels);
    DnImageFree(&image);
    return 0;
}
