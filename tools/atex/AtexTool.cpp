// The texture-file maker behind the atex tool.
#include "tools/atex/AtexTool.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"

std::vector<uint32_t> AtexToolPattern(Coord2u dims, uint32_t seed, bool alpha) {
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            uint32_t r = (x * 255 / std::max(1u, dims.x - 1) + seed * 37) & 0xff;
            uint32_t g = (y * 255 / std::max(1u, dims.y - 1) + seed * 71) & 0xff;
            uint32_t b = ((x / 8 + y / 8 + seed) & 1) ? 200 : 40;
            bool border = x < dims.x / 8 || y < dims.y / 8;
            uint32_t a = alpha && border ? 0 : 255;
            pixels[size_t(y) * dims.x + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return pixels;
}

bool AtexToolEncode(const uint32_t* argb, Coord2u dims, uint32_t format, uint32_t levels,
                    uint32_t magic, TArray<uint8_t>* out) {
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || !dims.x ||
        !dims.y || dims.x >= 65536 || dims.y >= 65536)
        return false;
    // The reader takes levels while either dimension shifted by the count is not zero, one
    // fewer than the image library's chain for sizes rounded up: a record past those is dead.
    uint32_t full = MathHighBitPos(std::max(dims.x, dims.y)) + 1;
    if (!levels || levels > full)
        levels = full;
    uint8_t** bits = GrImageAlloc(format, dims, levels, nullptr);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb)};
    GrImageBlt(bits, nullptr, format, source, nullptr, GR_FORMAT_ARGB_8888, dims, 1, 0);
    GrImageBuildMipLevels({bits, nullptr, format, dims, 1, levels, 1.0f});
    bool written = ImgAtexEncode(bits, format, dims, levels, magic, out);
    GrImageFree(bits);
    return written;
}

bool AtexToolConvert(const void* data, uint32_t bytes, uint32_t format, uint32_t levels,
                     uint32_t magic, TArray<uint8_t>* out) {
    uint8_t** bits = nullptr;
    uint32_t sourceFormat = GR_FORMATS, sourceLevels = 0;
    Coord2u dims = {};
    if (!GrImageRead(bytes, data, &bits, nullptr, &sourceFormat, &dims, &sourceLevels))
        return false;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, sourceFormat, dims, 1, 0);
    bool written = AtexToolEncode(reinterpret_cast<const uint32_t*>(argb[0]), dims, format, levels,
                                  magic, out);
    GrImageFree(argb);
    GrImageFree(bits);
    return written;
}

uint32_t AtexToolFormatByName(const char* name) {
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        const char16_t* display = ImgFmtName(format);
        size_t i = 0;
        while (display[i] && name[i] && display[i] == char16_t(uint8_t(name[i])))
            ++i;
        if (!display[i] && !name[i])
            return format;
    }
    return GR_FORMATS;
}
