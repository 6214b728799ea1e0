// The texture-file maker behind the atex tool.
#include "tools/atex/AtexTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/Math.h"
#include "base/rtl/Mem.h"
#include "engine/gr/img/GrImage.h"

std::vector<uint32_t> AtexToolPattern(Coord2u dims, uint32_t seed, bool alpha) {
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            // The ramp runs from 0 at the left to 255 at the right before the seed shifts it,
            // wrapping at 256. The max keeps a one-texel side from dividing by zero.
            uint32_t r = (x * 255 / std::max(1u, dims.x - 1) + seed * 37) & 0xff;
            uint32_t g = (y * 255 / std::max(1u, dims.y - 1) + seed * 71) & 0xff;
            uint32_t b = ((x / 8 + y / 8 + seed) & 1) ? 200 : 40;
            // The left and top eighths become transparent when alpha is asked for; a side under 8
            // texels has no such border, as the division gives 0.
            bool border = x < dims.x / 8 || y < dims.y / 8;
            uint32_t a = alpha && border ? 0 : 255;
            pixels[size_t(y) * dims.x + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    return pixels;
}

bool AtexToolEncode(const uint32_t* argb, Coord2u dims, uint32_t format, uint32_t levels,
                    uint32_t magic, TArray<uint8_t>* out) {
    // The range test comes first, so that an unknown format, such as the GR_FORMATS that a failed
    // name lookup returns, is refused before it is classified.
    if (format >= GR_FORMATS || !(ImgFmtClassify(format) & IMG_FMT_COMPRESSED) || !dims.x ||
        !dims.y || dims.x >= 65536 || dims.y >= 65536)
        return false;
    // The reader takes levels while either dimension shifted by the count is not zero, one
    // fewer than the image library's chain for sizes rounded up: a record past those is dead.
    uint32_t full = MathHighBitPos(std::max(dims.x, dims.y)) + 1;
    // Zero asks for the whole chain, and a larger count is cut to it: 256 by 64 has 9 levels,
    // since 256 >> 8 is still 1.
    if (!levels || levels > full)
        levels = full;
    uint8_t** bits = GrImageAlloc(format, dims, levels, nullptr);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(argb)};
    // Fills the first level from the source; the smaller levels are built from it next, so both
    // steps must come before the encoding.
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
    // Goes through a one-level ARGB image because the encoder starts from such pixels. The
    // source's own smaller levels are not carried over; the chain is built anew.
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
        // Stops at the first difference or at either end, so the names match only if both ended
        // together: a mere prefix fails, and case counts. The cast to uint8_t keeps a char above
        // 127 from being sign-extended.
        while (display[i] && name[i] && display[i] == char16_t(uint8_t(name[i])))
            ++i;
        if (!display[i] && !name[i])
            return format;
    }
    return GR_FORMATS;
}

namespace {
uint32_t TileHash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ h >> 15;
}

// Value noise in 0..1 over cells of `cell` texels, wrapping at the tile's side so tiles repeat
// without seams.
float TileNoise(uint32_t x, uint32_t y, uint32_t cell, uint32_t seed) {
    // The count by which the corner indexes wrap, so the last cell blends into the first. This
    // needs a cell size that divides the side.
    uint32_t cells = ATEX_TILE_SIDE / cell;
    uint32_t cx = x / cell, cy = y / cell;
    float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
    auto at = [&](uint32_t i, uint32_t j) {
        return float(TileHash(i % cells, j % cells, seed) & 0xFFFF) / 65535.0f;
    };
    // Eases the fraction so that its slope is zero at the cell's edges, which hides the grid: 0.25
    // becomes 0.156, while 0, 0.5 and 1 stay.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
    float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// How far inside the quadrant's shape a texel lies, in texels (negative outside).
float ShapeDepth(uint32_t quadrant, float u, float v) {
    // Quadrants 0 and 2 are the lower and the left half; 1 and 3 are discs of radius 88 about the
    // top right and bottom right corner.
    const float half = 64, corner = 88;
    switch (quadrant) {
        case 0:
            return v - half;
        case 1:
            return corner - std::hypot(127.0f - u, v);
        case 2:
            return half - u;
        default:
            return corner - std::hypot(127.0f - u, 127.0f - v);
    }
}
}   // namespace

std::vector<uint32_t> AtexToolTerrainTilePixels(uint32_t kind) {
    static const float colours[ATEX_TILE_KINDS][3] = {
        {214, 190, 140}, {84, 128, 52}, {124, 94, 64}, {128, 124, 118}};
    const float* base = colours[kind % ATEX_TILE_KINDS];
    std::vector<uint32_t> pixels(size_t(ATEX_TILE_SIDE) * ATEX_TILE_SIDE);
    for (uint32_t y = 0; y < ATEX_TILE_SIDE; ++y)
        for (uint32_t x = 0; x < ATEX_TILE_SIDE; ++x) {
            // The weights add up to 1, so the grain stays within 0..1 and the shade within
            // 0.7..1.3. The different seeds keep the octaves from repeating one another.
            float grain = 0.55f * TileNoise(x, y, 32, kind) + 0.3f * TileNoise(x, y, 8, kind + 7) +
                          0.15f * TileNoise(x, y, 2, kind + 13);
            float shade = 0.7f + 0.6f * grain;
            uint32_t q = (y / 128) * 2 + x / 128;
            // Moves the shape's edge by up to 5 texels either way, so that it looks ragged.
            float wobble = 10.0f * (TileNoise(x, y, 16, kind + 29) - 0.5f);
            float depth = ShapeDepth(q, float(x % 128), float(y % 128)) + wobble;
            // A soft edge 16 texels wide: depth -8 gives 0, the edge itself 0.5, and depth 4 gives
            // 0.75, stored as 191.
            float a = std::clamp(0.5f + depth / 16.0f, 0.0f, 1.0f);
            uint32_t channel[3];
            for (int c = 0; c < 3; ++c)
                channel[c] = uint32_t(std::clamp(base[c] * shade, 0.0f, 255.0f));
            pixels[size_t(y) * ATEX_TILE_SIDE + x] =
                uint32_t(a * 255.0f + 0.5f) << 24 | channel[0] << 16 | channel[1] << 8 | channel[2];
        }
    return pixels;
}

bool AtexToolTerrainTile(uint32_t kind, TArray<uint8_t>* out) {
    std::vector<uint32_t> pixels = AtexToolTerrainTilePixels(kind);
    // The 0 asks the encoder for the full chain of levels. DXT3 stores four bits of alpha for each
    // texel, so the soft edge keeps up to 16 steps.
    return AtexToolEncode(pixels.data(), {ATEX_TILE_SIDE, ATEX_TILE_SIDE}, GR_FORMAT_DXT3, 0,
                          ATTX_MAGIC, out);
}
