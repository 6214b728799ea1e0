// tools/map/TrnNoise.h: seeded value-noise ground for generated maps and the codec's benchmark: a
// ridge and a valley across the map under rolling noise. Any thread; no state.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"

// dims.x x dims.y heights (z down: smaller is higher), row by row, between `highest` (the ridge's
// top, the smaller z) and `lowest`; the same seed gives the same ground.
void TrnNoiseHeights(uint32_t seed, uint32_t dimsX, uint32_t dimsY, float highest, float lowest,
                     TArray<float>* out);
