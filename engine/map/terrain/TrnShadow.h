// engine/map/terrain/TrnShadow.h: the shadow-run code of the terrain's 1-bit shadow images (bit 1
// shadowed, most significant bit the leftmost pixel). Any thread; no state.
#pragma once
#include <cstdint>

// The shadow image of one block: its 32 x 32 cells at 8 x 8 bits each, framed by 8 bits of the
// neighbouring blocks on every side.
constexpr uint32_t SHADOW_IMAGE_BITS = 272;
constexpr uint32_t SHADOW_IMAGE_STRIDE = 34;
constexpr uint32_t SHADOW_IMAGE_BYTES = SHADOW_IMAGE_STRIDE * SHADOW_IMAGE_BITS;
// The per-block mask of wholly dark cells: one bit per cell, rows of 4 bytes.
constexpr uint32_t SHADOW_MASK_BYTES = 128;

// Appends each row's runs to `output`; bytes past `capacity` are dropped and *count tells what
// was written.
bool ShadowEncode(const uint8_t* source, uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                  uint32_t capacity, uint8_t* output, uint32_t* count);
// Every bit of every row is written; false when a row's runs overshoot its width or the data
// ends first.
[[nodiscard]] bool ShadowDecode(uint32_t byteCount, const uint8_t* bytes, uint8_t* destination,
                                uint32_t bitsPerRow, uint32_t stride, uint32_t rows);
