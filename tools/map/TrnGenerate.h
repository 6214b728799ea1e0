// tools/map/TrnGenerate.h: the ground of a generated map as a Stripped Terrain chunk body: seeded
// value-noise heights with a ridge and a valley, a plateau with cliffs and a ramp, four tile ids by
// height and slope, a quarter map of tile variants, and the shadows the ground casts under its sun
// at 8 x 8 bits a cell. For the realm and tests; any thread, no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

constexpr uint32_t TRN_GENERATED_TILES = 4;
constexpr uint8_t TRN_GENERATED_GRASS = 1;          // the tile id above the sand
constexpr float TRN_GENERATED_HIGHEST = -1800.0f;   // z grows downwards: the ridge's top
constexpr float TRN_GENERATED_LOWEST = -100.0f;

// A disc of ground that takes one tile wherever its slope is gentle (the grass under a meadow),
// whatever its height; centre and radius in cells, x by columns, y by rows.
struct TrnGeneratedPatch {
    float x, y, radius;
    uint8_t tile;
};

// dims in cells (multiples of 32); `decoded` (when given) receives the heights the client will
// decode, row by row. The same seed writes the same bytes. A non-zero shineZ makes the ground
// below that z shine (wet sand along a water line), fading out over the few percent of its
// height above it. The patches, in order, repaint the tiles; steep slopes stay rock and dirt.
[[nodiscard]] bool TrnWriteGenerated(uint32_t seed, uint32_t dimsX, uint32_t dimsY,
                                     TArray<uint8_t>* out, TArray<float>* decoded, float shineZ = 0,
                                     const TrnGeneratedPatch* patches = nullptr,
                                     uint32_t patchCount = 0);
