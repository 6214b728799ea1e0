#include "tools/map/TrnGenerate.h"

#include <cmath>
#include <vector>

#include "base/rtl/Rand.h"
#include "engine/map/terrain/TrnCodec.h"
#include "engine/map/terrain/TrnShadow.h"
#include "tools/map/TrnNoise.h"
#include "tools/map/TrnWriter.h"

// The light elevation byte: about 23 degrees, a low sun, so that the ridge casts shadows.
constexpr uint32_t GENERATED_ELEVATION = 64;

// A cell is in shadow when the ground towards the light (the light comes from +x, at the
// elevation) rises above the ray from the cell's centre.
static std::vector<uint8_t> TrnCellShadows(const TArray<float>& heights, uint32_t dimsX,
                                           uint32_t dimsY) {
    float elevation = TrnElevationFromByte(GENERATED_ELEVATION);
    float rise = std::tan(elevation) * 96.0f;   // z units per cell along the ray
    std::vector<uint8_t> shadow(size_t(dimsX) * dimsY, 0);
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            float z = heights[y * dimsX + x];
            for (uint32_t step = 1; x + step < dimsX && step < 64; ++step)
                if (heights[y * dimsX + x + step] < z - rise * float(step)) {
                    shadow[y * dimsX + x] = 1;
                    break;
                }
        }
    return shadow;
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
                       TArray<float>* decoded) {
    if (!dimsX || !dimsY || dimsX % CHUNK_SIZE || dimsY % CHUNK_SIZE)
        return false;
    TArray<float> heights;
    TrnNoiseHeights(seed, dimsX, dimsY, TRN_GENERATED_HIGHEST, TRN_GENERATED_LOWEST, &heights);
    TrnAddPlateau(&heights, dimsX, dimsY);

    // Tile ids by height band: the valley floor 0 up to the ridge 3.
    std::vector<uint8_t> tiles(heights.Count());
    float band = (TRN_GENERATED_LOWEST - TRN_GENERATED_HIGHEST) / TRN_GENERATED_TILES;
    for (uint32_t i = 0; i < heights.Count(); ++i) {
        int id = int((TRN_GENERATED_LOWEST - heights[i]) / band);
        tiles[i] = uint8_t(id < 0 ? 0 : (id > 3 ? 3 : id));
    }
    std::vector<uint8_t> quarter(size_t(dimsX) / 4 * dimsY);
    CRandom random;
    random.Seed(int32_t(seed));
    for (uint8_t& q : quarter)
        q = uint8_t(random.Next());

    // Per block: the cells' shadows at 8 x 8 bits each, with an 8-bit frame of the neighbouring
    // cells' bits, and the mask of wholly dark cells.
    std::vector<uint8_t> shadow = TrnCellShadows(heights, dimsX, dimsY);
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
                    int32_t x = int32_t(bx * CHUNK_SIZE) + int32_t(column / 8) - 1;
                    int32_t y = int32_t(by * CHUNK_SIZE) + int32_t(row / 8) - 1;
                    if (x < 0 || y < 0 || x >= int32_t(dimsX) || y >= int32_t(dimsY) ||
                        !shadow[size_t(y) * dimsX + x])
                        continue;
                    image[row * SHADOW_IMAGE_STRIDE + column / 8] |= uint8_t(0x80 >> column % 8);
                }
            for (uint32_t cell = 0; cell < CHUNK_SIZE * CHUNK_SIZE; ++cell) {
                uint32_t x = bx * CHUNK_SIZE + cell % CHUNK_SIZE, y = by * CHUNK_SIZE + cell / 32;
                if (shadow[size_t(y) * dimsX + x])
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
    return TrnWriteStripped(terrain, out, decoded);
}
