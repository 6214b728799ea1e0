#include "tools/map/TrnGenerate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/rtl/Bytes.h"
#include "base/rtl/Rand.h"
#include "engine/map/terrain/TrnCodec.h"
#include "engine/map/terrain/TrnShadow.h"
#include "tools/map/TrnNoise.h"
#include "tools/map/TrnWriter.h"

// The light elevation byte: 40 degrees, the terrain's default sun; the plateau's cliffs are
// steeper and cast the shadows.
constexpr uint32_t GENERATED_ELEVATION = 113;
constexpr float GENERATED_SHINE_NSCALE = 1.0f;
constexpr float GENERATED_SHINE_TILE = 512.0f;
constexpr float GENERATED_SHINE_STRENGTH = 0.6f;
constexpr uint32_t BITS_PER_CELL = 8;

namespace {
// Heights between samples, bilinear, at cell coordinates (clamped to the map).
float HeightAt(const TArray<float>& heights, uint32_t dimsX, uint32_t dimsY, float x, float y) {
    x = std::clamp(x, 0.0f, float(dimsX - 1));
    y = std::clamp(y, 0.0f, float(dimsY - 1));
    uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
    uint32_t x1 = std::min(x0 + 1, dimsX - 1), y1 = std::min(y0 + 1, dimsY - 1);
    float fx = x - float(x0), fy = y - float(y0);
    float top =
        heights[y0 * dimsX + x0] + (heights[y0 * dimsX + x1] - heights[y0 * dimsX + x0]) * fx;
    float bottom =
        heights[y1 * dimsX + x0] + (heights[y1 * dimsX + x1] - heights[y1 * dimsX + x0]) * fx;
    return top + (bottom - top) * fy;
}
}   // namespace

// The shadows the ground casts at 8 x 8 bits per cell: the sun stands towards -x at the
// elevation, where the baked intensities have it (ground facing -x is the brightest); a point is
// dark when ground towards the sun rises above its ray. One scan per bit row from the sunny edge
// carries the lowest ray height that the ground passed so far demands.
static std::vector<uint8_t> TrnBitShadows(const TArray<float>& heights, uint32_t dimsX,
                                          uint32_t dimsY) {
    const uint32_t w = dimsX * BITS_PER_CELL, h = dimsY * BITS_PER_CELL;
    const float step = 1.0f / BITS_PER_CELL;
    const float rise = std::tan(TrnElevationFromByte(GENERATED_ELEVATION)) * 96.0f * step;
    std::vector<uint8_t> shadow(size_t(w) * h, 0);
    std::vector<float> row(w);
    for (uint32_t by = 0; by < h; ++by) {
        float y = (float(by) + 0.5f) * step;
        for (uint32_t bx = 0; bx < w; ++bx)
            row[bx] = HeightAt(heights, dimsX, dimsY, (float(bx) + 0.5f) * step, y);
        float horizon = 1e30f;   // z grows downwards: the smallest z a ray must stay below
        for (uint32_t bx = 0; bx < w; ++bx) {
            if (bx)
                horizon = std::min(horizon, row[bx - 1]) + rise;
            if (row[bx] > horizon)
                shadow[size_t(by) * w + bx] = 1;
        }
    }
    return shadow;
}

// Tile ids by height and slope: sand on the valley floor, grass above it, dirt towards the
// ridge, rock on the ridge and on every steep slope; the patches repaint by place before the
// slopes are judged.
static std::vector<uint8_t> TrnTileIds(const TArray<float>& heights, uint32_t dimsX, uint32_t dimsY,
                                       const TrnGeneratedPatch* patches, uint32_t patchCount) {
    std::vector<uint8_t> tiles(heights.Count());
    float band = (TRN_GENERATED_LOWEST - TRN_GENERATED_HIGHEST) / TRN_GENERATED_TILES;
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            float hc = heights[y * dimsX + x];
            float dx = heights[y * dimsX + std::min(x + 1, dimsX - 1)] -
                       heights[y * dimsX + (x ? x - 1 : 0)];
            float dy = heights[std::min(y + 1, dimsY - 1) * dimsX + x] -
                       heights[(y ? y - 1 : 0) * dimsX + x];
            float slope = std::sqrt(dx * dx + dy * dy) / (2 * 96.0f);
            int id = int((TRN_GENERATED_LOWEST - hc) / band);
            id = id < 0 ? 0 : (id > 3 ? 3 : id);
            for (uint32_t i = 0; i < patchCount; ++i) {
                const float px = float(x) - patches[i].x, py = float(y) - patches[i].y;
                if (px * px + py * py <= patches[i].radius * patches[i].radius)
                    id = patches[i].tile;
            }
            if (slope > 0.9f)
                id = 3;
            else if (slope > 0.55f && id < 2)
                id = 2;
            tiles[y * dimsX + x] = uint8_t(id);
        }
    return tiles;
}

// A plateau 400 units above the highest ground around it, with cliffs of one cell (steeper than
// 75 degrees) on all sides but where a ramp of 20 degrees at most runs down to the ground from its
// edge nearer the first row (the larger world y). A sixteenth of the map wide and 3/64 deep, east
// of the middle.
static void TrnAddPlateau(TArray<float>* heights, uint32_t dimsX, uint32_t dimsY) {
    constexpr float cell = 96.0f;
    constexpr float rise = 400.0f;
    constexpr uint32_t rampWidth = 4;
    const float rampSlope = std::tan(20.0f * 3.14159265f / 180);
    const uint32_t x0 = dimsX * 9 / 16, x1 = x0 + dimsX / 16;
    const uint32_t y0 = dimsY * 13 / 32, y1 = y0 + dimsY * 3 / 64;
    if (x1 - x0 < rampWidth + 2 || y1 <= y0)
        return;
    auto at = [&](uint32_t x, uint32_t y) -> float& { return (*heights)[y * dimsX + x]; };
    float highest = INFINITY;
    for (uint32_t y = y0 > 0 ? y0 - 1 : 0; y <= y1 && y < dimsY; ++y)
        for (uint32_t x = x0 - 1; x <= x1 && x < dimsX; ++x)
            highest = std::fmin(highest, at(x, y));
    const float top = highest - rise;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            at(x, y) = top;
    // The ramp's length in cells: long enough that in each of its columns the drop to the ground
    // at its foot stays under the slope.
    const uint32_t rampX = x0 + (x1 - x0 - rampWidth) / 2;
    auto steep = [&](uint32_t length) {
        for (uint32_t x = rampX; x < rampX + rampWidth; ++x)
            if (std::fabs(at(x, y0 - length) - top) > rampSlope * cell * float(length))
                return true;
        return false;
    };
    uint32_t length = 1;
    while (length < y0 && steep(length))
        ++length;
    for (uint32_t x = rampX; x < rampX + rampWidth; ++x) {
        const float drop = at(x, y0 - length) - top;
        for (uint32_t step = 1; step < length; ++step)
            at(x, y0 - step) = top + drop * float(step) / float(length);
    }
}

bool TrnWriteGenerated(uint32_t seed, uint32_t dimsX, uint32_t dimsY, TArray<uint8_t>* out,
                       TArray<float>* decoded, float shineZ, const TrnGeneratedPatch* patches,
                       uint32_t patchCount) {
    if (!dimsX || !dimsY || dimsX % CHUNK_SIZE || dimsY % CHUNK_SIZE)
        return false;
    TArray<float> heights;
    TrnNoiseHeights(seed, dimsX, dimsY, TRN_GENERATED_HIGHEST, TRN_GENERATED_LOWEST, &heights);
    TrnAddPlateau(&heights, dimsX, dimsY);

    std::vector<uint8_t> tiles = TrnTileIds(heights, dimsX, dimsY, patches, patchCount);
    std::vector<uint8_t> quarter(size_t(dimsX) / 4 * dimsY);
    CRandom random;
    random.Seed(int32_t(seed));
    for (uint8_t& q : quarter)
        q = uint8_t(random.Next());

    // Per block: its cells' shadow bits with an 8-bit frame of the neighbouring cells' bits
    // (nothing past the map's edge), run-length coded, and the mask of wholly dark cells.
    std::vector<uint8_t> shadow = TrnBitShadows(heights, dimsX, dimsY);
    const uint32_t w = dimsX * BITS_PER_CELL;
    uint32_t blocksX = dimsX / CHUNK_SIZE, blocksY = dimsY / CHUNK_SIZE;
    std::vector<uint8_t> images(size_t(blocksX) * blocksY * SHADOW_IMAGE_BYTES, 0);
    std::vector<uint8_t> masks(size_t(blocksX) * blocksY * SHADOW_MASK_BYTES, 0);
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            size_t block = size_t(by) * blocksX + bx;
            uint8_t* image = images.data() + block * SHADOW_IMAGE_BYTES;
            uint8_t* mask = masks.data() + block * SHADOW_MASK_BYTES;
            for (uint32_t row = 0; row < SHADOW_IMAGE_BITS; ++row)
                for (uint32_t column = 0; column < SHADOW_IMAGE_BITS; ++column) {
                    int32_t x = int32_t(bx * CHUNK_SIZE * BITS_PER_CELL + column) - 8;
                    int32_t y = int32_t(by * CHUNK_SIZE * BITS_PER_CELL + row) - 8;
                    if (x < 0 || y < 0 || x >= int32_t(w) || y >= int32_t(dimsY * BITS_PER_CELL) ||
                        !shadow[size_t(y) * w + x])
                        continue;
                    image[row * SHADOW_IMAGE_STRIDE + column / 8] |= uint8_t(0x80 >> column % 8);
                }
            for (uint32_t cell = 0; cell < CHUNK_SIZE * CHUNK_SIZE; ++cell) {
                uint32_t c = cell % CHUNK_SIZE, r = cell / CHUNK_SIZE;
                bool dark = true;
                for (uint32_t k = 0; k < BITS_PER_CELL && dark; ++k)
                    dark = image[(8 + 8 * r + k) * SHADOW_IMAGE_STRIDE + 1 + c] == 0xFF;
                if (dark)
                    mask[cell / 8] |= uint8_t(0x80 >> cell % 8);
            }
        }

    const uint8_t types[TRN_GENERATED_TILES] = {0, 1, 2, 3};
    const uint8_t values[TRN_GENERATED_TILES] = {0, 1, 2, 3};
    TrnStrippedTerrain terrain;
    terrain.dimsX = dimsX;
    terrain.dimsY = dimsY;
    terrain.heights = heights.Ptr();
    terrain.tileIds = tiles.data();
    terrain.tileTypes = types;
    terrain.tileValues = values;
    terrain.tileCount = TRN_GENERATED_TILES;
    terrain.quarterMap = quarter.data();
    terrain.shadowImages = images.data();
    terrain.shadowMasks = masks.data();
    terrain.elevation = GENERATED_ELEVATION;
    // The shine record: a byte the client skips, then the normal scale, the shine height (up,
    // where z points down), the shine texture's tile size in world units and the strength.
    uint8_t shiny[TRN_SHINY_BYTES] = {};
    if (shineZ != 0) {
        const float values[4] = {GENERATED_SHINE_NSCALE, -shineZ, GENERATED_SHINE_TILE,
                                 GENERATED_SHINE_STRENGTH};
        for (uint32_t i = 0; i < 4; ++i)
            BytesPutLeF32(shiny + 1 + 4 * i, values[i]);
        terrain.shiny = shiny;
    }
    return TrnWriteStripped(terrain, out, decoded);
}
